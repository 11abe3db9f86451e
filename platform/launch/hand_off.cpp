// The per-user hand-off socket: a Unix stream socket; one connection carries one message, "ZHO1", a
// big-endian uint32 file count, then each file as a big-endian uint32 length and its bytes. The
// listener answers one byte, 'K', once it has taken the message.

#include "platform/launch/hand_off.h"

#include "platform/base/byte_order.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::launch
{

namespace
{

constexpr char kMagic[4] = {'Z', 'H', 'O', '1'};
constexpr size_t kMaxMessage = 8 + kMaxHandOffFiles * (4 + kMaxHandOffPath);
constexpr int kTimeoutMs = 2000;
// The running copy answers from its main loop, which may still be starting up: a launch waits longer
// for the answer than the running copy waits for a message.
constexpr int kAnswerTimeoutMs = 10000;

void Say(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

bool NameIsPlain(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

// A folder of this user that no one else can write to (and not a symbolic link).
bool FolderIsPrivate(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void PutU32(std::string& out, uint32_t v)
{
    uint8_t bytes[4];
    platform::WriteBE32(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

uint32_t GetU32(const std::string& in, size_t at)
{
    return platform::ReadBE32(reinterpret_cast<const uint8_t*>(in.data()), at);
}

bool MakeAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits for the descriptor to be ready; false on time-out or error.
bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;)
    {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && (p.revents & (events | POLLHUP)) != 0;
    }
}

bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        if (!WaitFor(fd, POLLOUT, kTimeoutMs))
            return false;
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Reads exactly `count` more bytes onto `out`; false on time-out, end or error.
bool ReceiveExactly(int fd, size_t count, std::string& out, int timeoutMs = kTimeoutMs)
{
    char buffer[4096];
    while (count > 0)
    {
        if (!WaitFor(fd, POLLIN, timeoutMs))
            return false;
        ssize_t n = ::recv(fd, buffer, std::min(count, sizeof buffer), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        out.append(buffer, size_t(n));
        count -= size_t(n);
    }
    return true;
}

int ConnectTo(const std::string& path)
{
    sockaddr_un address;
    if (!MakeAddress(path, &address))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool PeerIsThisUser(int fd)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == getuid();
}

} // namespace

HandOffProgress HandOffMessageProgress(const std::string& received, size_t* length)
{
    const size_t have = received.size();
    if (std::memcmp(received.data(), kMagic, std::min<size_t>(have, 4)) != 0)
        return HandOffProgress::Malformed;
    if (have < 8)
        return HandOffProgress::Incomplete;
    const uint32_t count = GetU32(received, 4);
    if (count > kMaxHandOffFiles)
        return HandOffProgress::Malformed;
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (have - at < 4)
            return HandOffProgress::Incomplete;
        const uint32_t itemLength = GetU32(received, at);
        at += 4;
        if (itemLength == 0 || itemLength > kMaxHandOffPath || at + itemLength > kMaxMessage)
            return HandOffProgress::Malformed;
        if (have - at < itemLength)
            return HandOffProgress::Incomplete;
        at += itemLength;
    }
    if (length)
        *length = at;
    return HandOffProgress::Complete;
}

std::string EncodeHandOff(const std::vector<std::string>& files)
{
    std::string out(kMagic, 4);
    PutU32(out, uint32_t(files.size()));
    for (const std::string& f : files)
    {
        PutU32(out, uint32_t(f.size()));
        out += f;
    }
    return out;
}

bool DecodeHandOff(const std::string& message, std::vector<std::string>* files)
{
    if (message.size() < 8 || message.size() > kMaxMessage || std::memcmp(message.data(), kMagic, 4) != 0)
        return false;
    uint32_t count = GetU32(message, 4);
    if (count > kMaxHandOffFiles)
        return false;
    std::vector<std::string> out;
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (message.size() - at < 4)
            return false;
        uint32_t length = GetU32(message, at);
        at += 4;
        if (length == 0 || length > kMaxHandOffPath || message.size() - at < length)
            return false;
        std::string path = message.substr(at, length);
        // Only absolute paths without embedded zero bytes name a file the same way in both processes.
        if (path[0] != '/' || path.find('\0') != std::string::npos)
            return false;
        out.push_back(std::move(path));
        at += length;
    }
    if (at != message.size())
        return false;
    *files = std::move(out);
    return true;
}

std::string HandOffDisplayTag()
{
    const char* display = std::getenv("DISPLAY");
    std::string tag = display ? display : "";
    // ":0.1" and ":0" are screens of one display: the screen number after the display's is dropped.
    const size_t colon = tag.rfind(':');
    if (colon != std::string::npos)
        if (const size_t dot = tag.find('.', colon); dot != std::string::npos)
            tag.erase(dot);
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    // A display named by a long socket path keeps its end, which holds the display's number, so that
    // the socket's path stays within the length a socket address holds.
    constexpr size_t kLongest = 40;
    if (tag.size() > kLongest)
        tag.erase(0, tag.size() - kLongest);
    return tag;
}

std::string HandOffSocketPath(const std::string& name, std::string* error)
{
    if (!NameIsPlain(name))
    {
        Say(error, "the application name is not a plain file name");
        return {};
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && runtime[0] == '/' && FolderIsPrivate(runtime))
        folder = runtime;
    else
    {
        folder = "/tmp/" + name + "-" + std::to_string(getuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            Say(error, "cannot make " + folder + ": " + std::strerror(errno));
            return {};
        }
        struct stat st;
        // Made by someone else, a link, or open to others: not ours to trust.
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
            (st.st_mode & 0777) != 0700)
        {
            Say(error, folder + " is not a private folder of this user");
            return {};
        }
    }
    // One socket for each X display: a launch on another display (another person's, or a second
    // screen of one's own) starts a copy there instead of handing its files to a window it cannot see.
    const std::string tag = HandOffDisplayTag();
    std::string path = folder + "/" + name + (tag.empty() ? "" : "-" + tag) + ".sock";
    sockaddr_un probe;
    if (!MakeAddress(path, &probe))
    {
        Say(error, "the socket path " + path + " is too long");
        return {};
    }
    return path;
}

bool HandOffToRunningCopy(const std::string& name, const std::vector<std::string>& files)
{
    if (files.size() > kMaxHandOffFiles)
        return false;
    std::vector<std::string> absolute;
    for (const std::string& f : files)
    {
        std::error_code ec;
        std::string path = std::filesystem::absolute(f, ec).string();
        if (ec || path.empty() || path.size() > kMaxHandOffPath)
            return false;
        absolute.push_back(path);
    }
    std::string path = HandOffSocketPath(name);
    if (path.empty())
        return false;
    int fd = ConnectTo(path);
    if (fd < 0)
        return false;
    bool ok = PeerIsThisUser(fd) && SendAll(fd, EncodeHandOff(absolute));
    std::string answer;
    ok = ok && ReceiveExactly(fd, 1, answer, kAnswerTimeoutMs) && answer == "K";
    ::close(fd);
    return ok;
}

HandOffListener::~HandOffListener()
{
    Close();
}

bool HandOffListener::Listen(const std::string& name, std::string* error)
{
    Close();
    std::string path = HandOffSocketPath(name, error);
    if (path.empty())
        return false;
    sockaddr_un address;
    MakeAddress(path, &address);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
        {
            Say(error, std::string("socket: ") + std::strerror(errno));
            return false;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        {
            ::chmod(path.c_str(), 0600);
            if (::listen(fd, 16) != 0)
            {
                Say(error, std::string("listen: ") + std::strerror(errno));
                ::close(fd);
                ::unlink(path.c_str());
                return false;
            }
            mFd = fd;
            mPath = path;
            return true;
        }
        int bindError = errno;
        ::close(fd);
        if (bindError != EADDRINUSE)
        {
            Say(error, "bind " + path + ": " + std::strerror(bindError));
            return false;
        }
        // Someone answers there: another copy runs. Otherwise the socket was left by one that ended.
        int probe = ConnectTo(path);
        if (probe >= 0)
        {
            ::close(probe);
            Say(error, "another copy already listens at " + path);
            return false;
        }
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid())
        {
            Say(error, path + " is in the way and is not a socket of this user");
            return false;
        }
        ::unlink(path.c_str());
    }
    Say(error, "cannot take over " + path);
    return false;
}

void HandOffListener::Drop(size_t index)
{
    ::close(mPending[index].fd);
    mPending.erase(mPending.begin() + std::ptrdiff_t(index));
}

std::vector<std::vector<std::string>> HandOffListener::Poll()
{
    std::vector<std::vector<std::string>> out;
    if (mFd < 0)
        return out;
    const auto now = std::chrono::steady_clock::now();
    // The connections waiting now are taken, a bounded number per call so that a flood of them cannot
    // hold the caller; beyond the bound of open ones the oldest, most likely a silent one, makes room.
    // An idle listener is only looked at: the kernel makes (and frees) a socket for every accept, even
    // one that finds no connection, and the event loop polls many times a second.
    pollfd waiting{mFd, POLLIN, 0};
    const bool connecting = ::poll(&waiting, 1, 0) != 0;
    for (size_t accepted = 0; connecting && accepted < kMaxHandOffPending; ++accepted)
    {
        const int fd = ::accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;
        }
        if (!PeerIsThisUser(fd))
        {
            ::close(fd);
            continue;
        }
        if (mPending.size() >= kMaxHandOffPending)
            Drop(0);
        mPending.push_back(Pending{fd, {}, now + mDeadline});
    }
    for (size_t i = 0; i < mPending.size();)
    {
        Pending& p = mPending[i];
        // What has arrived so far, never more than one message may hold.
        bool ended = false;
        char buffer[4096];
        for (;;)
        {
            const size_t room = kMaxMessage - std::min(kMaxMessage, p.bytes.size());
            if (room == 0)
                break;
            const ssize_t n = ::recv(p.fd, buffer, std::min(room, sizeof buffer), 0);
            if (n > 0)
            {
                p.bytes.append(buffer, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        size_t length = 0;
        const HandOffProgress progress = HandOffMessageProgress(p.bytes, &length);
        if (progress == HandOffProgress::Complete)
        {
            std::vector<std::string> files;
            if (length == p.bytes.size() && DecodeHandOff(p.bytes, &files))
            {
                // One byte into an empty socket buffer: it goes at once or the peer has gone.
                ::send(p.fd, "K", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                out.push_back(std::move(files));
            }
            Drop(i);
            continue;
        }
        if (progress == HandOffProgress::Malformed || ended || now >= p.deadline)
        {
            Drop(i);
            continue;
        }
        ++i;
    }
    return out;
}

void HandOffListener::Close()
{
    while (!mPending.empty())
        Drop(mPending.size() - 1);
    if (mFd < 0)
        return;
    ::close(mFd);
    mFd = -1;
    // Only a socket this copy made is removed.
    struct stat st;
    if (lstat(mPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(mPath.c_str());
    mPath.clear();
}

} // namespace platform::launch
