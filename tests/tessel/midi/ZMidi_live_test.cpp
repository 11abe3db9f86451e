// The MIDI client under the live backend, over the ALSA sequencer. The test makes a second sequencer
// client of its own with a readable and a writable port: the first must appear among the client's
// sources and deliver the notes sent from it, the second among its destinations and receive what
// the client sends. Where the sequencer does not exist (/dev/snd/seq cannot be opened), the test
// skips.

#include "tessel/midi/ZMidi.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvel;

namespace
{

// The backend is chosen once per process, on first use: this program asks for the live one before
// anything runs.
const bool kLive = [] { return setenv("ZEPH_BACKEND", "live", 1) == 0; }();

bool SequencerExists()
{
    const int fd = open("/dev/snd/seq", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::string Text(const ZString& s)
{
    Zboost_char_array bytes(s);
    return bytes.get() ? bytes.get() : "";
}

class RecordingMidi : public ZMidi
{
public:
    ~RecordingMidi() override { Close(); }
    void ZMListener(midiData packet) override
    {
        std::lock_guard<std::mutex> hold(lock);
        packets.emplace_back(packet.data, packet.data + packet.length);
    }
    std::vector<std::vector<uint8_t>> Packets()
    {
        std::lock_guard<std::mutex> hold(lock);
        return packets;
    }
    std::mutex lock;
    std::vector<std::vector<uint8_t>> packets;
};

// The test's own sequencer client, made with raw sequencer calls.
class TestClient
{
public:
    TestClient()
    {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        {
            seq = nullptr;
            return;
        }
        snd_seq_set_client_name(seq, "midi test peer");
        const unsigned int type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
        out = snd_seq_create_simple_port(seq, "test keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, type);
        in = snd_seq_create_simple_port(seq, "test synth", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, type);
    }
    ~TestClient()
    {
        if (seq)
            snd_seq_close(seq);
    }
    void NoteOn(int note, int velocity)
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, out);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_ev_set_noteon(&ev, 0, note, velocity);
        snd_seq_event_output_direct(seq, &ev);
    }
    // The next note-on that reaches the writable port, as "note velocity", within 30 seconds.
    std::string NextNoteOn()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        snd_seq_nonblock(seq, 1);
        while (std::chrono::steady_clock::now() < until)
        {
            snd_seq_event_t* ev = nullptr;
            if (snd_seq_event_input(seq, &ev) >= 0 && ev && ev->type == SND_SEQ_EVENT_NOTEON)
                return std::to_string(ev->data.note.note) + " " + std::to_string(ev->data.note.velocity);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "(none)";
    }

    snd_seq_t* seq = nullptr;
    int out = -1;
    int in = -1;
};

template <typename Get> long FindByName(ZMidi& midi, Get get, unsigned long count, const char* name)
{
    for (unsigned long i = 0; i < count; i++)
    {
        devicePortInfo info;
        if ((midi.*get)(i, info) && Text(info.name) == name)
            return info.index;
    }
    return -1;
}

TEST(ZMidiLive, ASequencerPortOfAnotherClientIsListedAndDeliversItsNotes)
{
    ASSERT_TRUE(kLive);
    if (!SequencerExists())
        GTEST_SKIP() << "no ALSA sequencer here: /dev/snd/seq cannot be opened";
    TestClient peer;
    ASSERT_NE(peer.seq, nullptr);
    RecordingMidi midi;
    ASSERT_TRUE(midi.HasClient());
    const long source = FindByName(midi, &ZMidi::ZMGetSourceInfo, midi.NumSources(), "test keys");
    ASSERT_GE(source, 0);
    midi.ZMConnectSource(static_cast<unsigned long>(source));
    peer.NoteOn(60, 100);
    peer.NoteOn(62, 90);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (midi.Packets().size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(midi.Packets(), (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}, {0x90, 62, 90}}));

    const long destination = FindByName(midi, &ZMidi::ZMGetDestinationInfo, midi.NumDestinations(), "test synth");
    ASSERT_GE(destination, 0);
    midi.ZMConnectDestination(static_cast<unsigned long>(destination));
    EXPECT_EQ(midi.ZMOutShortMessage(0x403C90), 0);
    EXPECT_EQ(peer.NextNoteOn(), "60 64");
}

} // namespace
