#pragma once
// One running copy of an application per user: the first launch listens on a per-user local socket,
// and a later launch hands the files it was given to that copy and ends, as the Finder sends a running
// application an open-documents event instead of starting it twice.
//
// The socket lives in $XDG_RUNTIME_DIR when that is a folder of this user that no one else can write
// to, else in a private folder /tmp/<name>-<uid> (made 0700, refused when it is not a plain folder of
// this user with that mode). The socket itself is 0600, and every connection's peer is checked with
// SO_PEERCRED: a process of another user is turned away. Messages are bounded (kMaxHandOffFiles paths
// of at most kMaxHandOffPath bytes each); a malformed or oversized message is dropped whole.
// The listener never waits on a peer: Poll takes what each open connection has sent so far and comes
// back, and a connection whose message is not complete within its deadline is dropped, so silent or
// slow peers cannot hold the loop that polls it.
// Thread: the thread that made the listener polls it.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::launch
{

constexpr size_t kMaxHandOffFiles = 256;
constexpr size_t kMaxHandOffPath = 4096;
// Connections held open at once while their messages arrive; a new one beyond this drops the oldest.
constexpr size_t kMaxHandOffPending = 64;
// How long a connection has to deliver its whole message, from the moment it is accepted.
constexpr std::chrono::milliseconds kHandOffMessageDeadline{2000};

// The X display named by DISPLAY as part of a file name: without its screen number, every character
// other than a letter, digit, '.', '-' or '_' as '_' (":0.0" gives "_0", "host:10.0" "host_10");
// empty when DISPLAY is unset or empty.
std::string HandOffDisplayTag();
// The socket path for an application name (letters, digits, '.', '-', '_') on the X display the
// program shows on: NAME.sock without a display, else NAME-TAG.sock (HandOffDisplayTag), in
// XDG_RUNTIME_DIR when that is a private folder, else in /tmp/NAME-UID (made private); empty with a
// reason in `error` when no safe folder exists.
std::string HandOffSocketPath(const std::string& name, std::string* error = nullptr);

// Sends the files (made absolute against the current folder) to the copy listening for `name`; true
// when it took them. False at once when none listens.
bool HandOffToRunningCopy(const std::string& name, const std::vector<std::string>& files);

class HandOffListener
{
public:
    HandOffListener() = default;
    ~HandOffListener();
    HandOffListener(const HandOffListener&) = delete;
    HandOffListener& operator=(const HandOffListener&) = delete;

    // Listens for `name`; false (with the reason in `error`) when the socket cannot be made or another
    // copy already listens there. A socket left by a copy that ended is replaced.
    bool Listen(const std::string& name, std::string* error = nullptr);
    bool Listening() const { return mFd >= 0; }
    // Accepts waiting connections and reads what every open one has sent, without waiting for more;
    // each complete message adds one list of files (possibly empty: a launch without files) to the
    // result, in the order the messages completed. Connections past their deadline are dropped.
    std::vector<std::vector<std::string>> Poll();
    // Stops listening, drops the open connections and removes the socket.
    void Close();
    // The deadline each connection gets for its message (kHandOffMessageDeadline unless set).
    void SetMessageDeadline(std::chrono::milliseconds deadline) { mDeadline = deadline; }
    // Connections accepted whose message has not arrived whole yet.
    size_t PendingConnections() const { return mPending.size(); }

private:
    struct Pending
    {
        int fd;
        std::string bytes;
        std::chrono::steady_clock::time_point deadline;
    };
    void Drop(size_t index);

    int mFd = -1;
    std::string mPath;
    std::chrono::milliseconds mDeadline = kHandOffMessageDeadline;
    std::vector<Pending> mPending;
};

// How far the bytes received so far on a connection go: a complete message of `*length` bytes at
// their start, a prefix that may still become one, or something no more bytes can make valid.
enum class HandOffProgress
{
    Incomplete,
    Complete,
    Malformed
};
HandOffProgress HandOffMessageProgress(const std::string& received, size_t* length);

// Encodes and decodes the message a launch sends; Decode is false for anything malformed or past the
// bounds. Exposed for tests.
std::string EncodeHandOff(const std::vector<std::string>& files);
bool DecodeHandOff(const std::string& message, std::vector<std::string>* files);

} // namespace platform::launch
