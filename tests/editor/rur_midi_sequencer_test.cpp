// Zeph's MIDI object over the ALSA sequencer (the live MIDI backend): the test's own sequencer client
// offers a readable port ("test keys") and a writable one ("test synth"). Notes from the readable port
// must reach the inserts as every note-on and note-off (a note-on of velocity 0 as a note-off), and
// notes played on the computer keyboard must reach the writable port. Skipped where /dev/snd/seq
// cannot be opened; the loopback tests (rur_midi_window_test.cpp) cover the same routing elsewhere.
// No window is made: the screen backend is never touched.
#include "editor/windows/rur_midi_window.h"
#include "editor/windows/windows_upcalls.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// The backend is chosen once per process, on first use: this program asks for the live one first.
const bool kLive = [] { return setenv("ZEPH_BACKEND", "live", 1) == 0; }();

using Message = std::vector<int>;

std::mutex gLock;
std::vector<Message> gInserts;

void Sink(uint8_t status, uint8_t data1, uint8_t data2, int32_t count)
{
    std::lock_guard<std::mutex> hold(gLock);
    gInserts.push_back({status, data1, data2, count});
}

bool SequencerExists()
{
    const int fd = open("/dev/snd/seq", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

class Peer
{
public:
    Peer()
    {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        {
            seq = nullptr;
            return;
        }
        snd_seq_set_client_name(seq, "zeph midi peer");
        const unsigned int type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
        out = snd_seq_create_simple_port(seq, "test keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, type);
        in = snd_seq_create_simple_port(seq, "test synth", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, type);
    }
    ~Peer()
    {
        if (seq)
            snd_seq_close(seq);
    }
    void Note(bool on, int note, int velocity)
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, out);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        if (on)
            snd_seq_ev_set_noteon(&ev, 0, note, velocity);
        else
            snd_seq_ev_set_noteoff(&ev, 0, note, velocity);
        snd_seq_event_output_direct(seq, &ev);
    }
    // The note events that reached the writable port, as (status, note, velocity), waiting up to 30
    // seconds for `count` of them.
    std::vector<Message> Received(size_t count)
    {
        std::vector<Message> got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got.size() < count && std::chrono::steady_clock::now() < until)
        {
            snd_seq_event_t* ev = nullptr;
            if (snd_seq_event_input(seq, &ev) >= 0 && ev)
            {
                if (ev->type == SND_SEQ_EVENT_NOTEON)
                    got.push_back({0x90 | ev->data.note.channel, ev->data.note.note, ev->data.note.velocity});
                else if (ev->type == SND_SEQ_EVENT_NOTEOFF)
                    got.push_back({0x80 | ev->data.note.channel, ev->data.note.note, ev->data.note.velocity});
            }
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return got;
    }

    snd_seq_t* seq = nullptr;
    int out = -1, in = -1;
};

long Find(bool source, const char* name)
{
    const unsigned long count = source ? gMIDI->NumSources() : gMIDI->NumDestinations();
    for (unsigned long i = 0; i < count; ++i)
    {
        orvel::devicePortInfo info;
        const bool ok = source ? gMIDI->ZMGetSourceInfo(i, info) : gMIDI->ZMGetDestinationInfo(i, info);
        char text[256] = {};
        if (ok && info.name.GetANSIString(text) && std::string(text) == name)
            return info.index;
    }
    return -1;
}

TEST(MIDISequencer, NotesFromAPortReachTheInsertsAndTheKeyboardReachesAPort)
{
    ASSERT_TRUE(kLive);
    if (!SequencerExists())
        GTEST_SKIP() << "no ALSA sequencer here: /dev/snd/seq cannot be opened";
    Peer peer;
    ASSERT_NE(peer.seq, nullptr);
    gMIDI = new zephMidi;
    ASSERT_TRUE(gMIDI->HasClient());
    const RURInsertMIDISink installed = RUR_InsertMIDISink();
    ASSERT_TRUE(InstallWindowsUpcalls(WindowsUpcalls::Plugins{&Sink}));
    const long source = Find(true, "test keys"), destination = Find(false, "test synth");
    ASSERT_GE(source, 0);
    ASSERT_GE(destination, 0);
    gMIDI->ZMConnectSource(static_cast<unsigned long>(source));
    gMIDI->ZMConnectDestination(static_cast<unsigned long>(destination));

    peer.Note(true, 60, 100);
    peer.Note(false, 60, 0);
    peer.Note(true, 64, 0); // velocity 0: a note-off
    const std::vector<Message> expected = {{0x90, 60, 100, 3}, {0x80, 60, 0, 3}, {0x80, 64, 0, 3}};
    std::vector<Message> got;
    for (int i = 0; i < 3000; ++i)
    {
        {
            std::lock_guard<std::mutex> hold(gLock);
            got = gInserts;
        }
        if (got.size() >= expected.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, expected);

    RUR_PlayMIDIKeys('a', 1);
    RUR_PlayMIDIKeys('a', 0);
    EXPECT_EQ(peer.Received(2), (std::vector<Message>{{0x90, 60, 100}, {0x80, 60, 0}}));

    RUR_MIDIClose();
    if (installed)
        InstallWindowsUpcalls(WindowsUpcalls::Plugins{installed}); // the plug-in host's again
}

} // namespace
