#pragma once
// The framework's MIDI hub: a MIDI client (ZMidi) that turns every channel message it receives into
// one message of the ZMIDI* family (codes ZMIDINOTEON to ZMIDIPITCHBEND, items "Channel", "Which",
// "Amount", "BigAmount" and "Timestamp") and posts it to each of its target handlers through the
// handler's own looper, and that sends notes, controllers, program changes and pitch bends to the
// connected destinations.
//
// A packet is read message by message: running status, interleaved real-time bytes and system
// messages are honoured, and a message cut short by the end of the packet is dropped, not guessed.
// Targets are plain pointers that the manager does not own: a target leaves with RemoveTarget before
// it is destroyed. The list is locked while it changes and while a packet's messages are posted, so
// once RemoveTarget returns no post reaches that handler.
// Thread: ZMListener on the client's MIDI thread; targets handle the messages on the threads that
// drain their loopers. Everything else from any thread.

#include "tessel/core/ZList.h"
#include "tessel/midi/ZMidi.h"

#include <boost/shared_ptr.hpp>
#include <mutex>

namespace orvel
{

class ZHandler;
class ZMessage;

class ZMidiManager : public ZMidi
{
public:
    ZMidiManager();
    // Ends the input first, so no packet is read while the targets go.
    ~ZMidiManager() override;

    // One message per complete channel message of the packet; system and system-exclusive bytes
    // yield none.
    void ZMListener(midiData packet) override;

    // Note on (status 0x90 + channel, note, velocity) or note off (0x80 + channel, note, 0).
    virtual long PlayNote(bool on, unsigned char note, unsigned char channel, unsigned char velocity);
    virtual long Controller(unsigned char controller, unsigned char channel, unsigned char value);
    // Sends the two bytes of a program change; `extra` does not reach the wire.
    virtual long ProgramChange(unsigned char program, unsigned char channel, unsigned char extra);
    // `which` is not used; the 14-bit value gives the low seven bits, then the high seven bits.
    virtual long PitchBend(unsigned char which, unsigned char channel, unsigned short value);

    // Appends the handler (duplicates and null allowed; a null entry is skipped at delivery).
    void AddTarget(ZHandler* handler);
    // Removes every entry equal to the handler.
    void RemoveTarget(ZHandler* handler);
    void RemoveAllTargets();
    long CountTargets();
    // The entry at a position; null outside the list.
    ZHandler* Target(long index);
    // Posts the one message to every non-null target, in list order.
    void PostMessageToTargets(boost::shared_ptr<ZMessage> message);

private:
    std::mutex mTargetsLock; // held while the list changes and while it is walked
    ZList<ZHandler*> mTargets;
};

} // namespace orvel
