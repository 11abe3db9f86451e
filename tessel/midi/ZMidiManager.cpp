/*
 * Parses received packets into framework messages and packs outgoing notes, controllers, programs
 * and bends into words for ZMidi to send. On input, ZMListener walks the bytes, MidiDataBytes
 * tells it how many data bytes a status needs, MidiChannelMessage builds the message and
 * PostMessageToTargets delivers it under mTargetsLock. Output goes straight to ZMOutShortMessage
 * without that lock. The parser's state is local to one call, so neither running status nor a
 * half-read message carries over into the next packet.
 */
#include "tessel/midi/ZMidiManager.h"

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/midi/channel_messages.h"

#include <algorithm>

namespace orvel
{

namespace
{

unsigned long Word(unsigned char status, unsigned char data1, unsigned char data2)
{
    // The status lands in the low byte, where ZMOutShortMessage looks for it: 0x90, 60, 100 pack
    // to 0x643C90.
    return static_cast<unsigned long>(status) | (static_cast<unsigned long>(data1) << 8) |
           (static_cast<unsigned long>(data2) << 16);
}

unsigned char Status(unsigned char base, unsigned char channel)
{
    // The mask keeps a large channel from carrying into the status kind: channel 17 on base 0x90
    // gives 0x91, not 0xA1.
    return static_cast<unsigned char>(base + (channel & 0x0F));
}

} // namespace

ZMidiManager::ZMidiManager() : mTargets("") {}

ZMidiManager::~ZMidiManager()
{
    // The listener walks the targets: the input ends before they go.
    Close();
}

void ZMidiManager::ZMListener(midiData packet)
{
    const long length = std::clamp<long>(packet.length, 0, midiData::kBytes);
    const unsigned char* bytes = packet.data;
    unsigned char running = 0; // the status that data bytes without their own continue
    long i = 0;
    while (i < length)
    {
        const unsigned char b = bytes[i];
        if (b >= 0xF8)
        {
            // Real-time bytes may stand anywhere and leave running status alone.
            i++;
            continue;
        }
        if (b >= 0xF0)
        {
            // System messages end running status; their bytes make no message.
            running = 0;
            i++;
            if (b == 0xF0)
            {
                while (i < length)
                {
                    const unsigned char c = bytes[i];
                    if (c == 0xF7)
                    {
                        i++;
                        break;
                    }
                    // The new status stays unread, so the outer loop starts on it; real-time bytes
                    // (0xF8 and up) fall through and are skipped as part of the exclusive data.
                    if (c >= 0x80 && c < 0xF8)
                        break; // a new status ends an unterminated exclusive message
                    i++;
                }
            }
            else
            {
                while (i < length && bytes[i] < 0x80)
                    i++;
            }
            continue;
        }
        unsigned char status;
        if (b >= 0x80)
        {
            status = b;
            // Later messages may omit the status: 90 3C 64 40 64 yields note-ons for 60 and 64.
            running = b;
            i++;
        }
        else if (running)
            status = running;
        else
        {
            i++; // a data byte with no status to continue
            continue;
        }
        unsigned char data[2] = {0, 0};
        const int need = MidiDataBytes(status);
        int got = 0;
        while (got < need && i < length)
        {
            const unsigned char c = bytes[i];
            if (c >= 0xF8)
            {
                i++;
                continue;
            }
            // Leaves the status byte for the outer loop: in 90 3C 80 3C 00 the unfinished note-on
            // goes, and the note-off behind it is still read.
            if (c >= 0x80)
                break;
            data[got++] = c;
            i++;
        }
        // A message cut short by the packet's end or by another status byte is dropped.
        if (got < need)
            continue;
        if (boost::shared_ptr<ZMessage> message = MidiChannelMessage(status, data[0], data[1]))
        {
            // Added before posting, because a target's looper may handle the message on another
            // thread as soon as it is queued.
            message->AddObject("Timestamp", static_cast<unsigned long long>(packet.timeStamp));
            PostMessageToTargets(message);
        }
    }
}

long ZMidiManager::PlayNote(bool on, unsigned char note, unsigned char channel, unsigned char velocity)
{
    if (on)
        return ZMOutShortMessage(Word(Status(0x90, channel), note, velocity));
    return ZMOutShortMessage(Word(Status(0x80, channel), note, 0));
}

long ZMidiManager::Controller(unsigned char controller, unsigned char channel, unsigned char value)
{
    return ZMOutShortMessage(Word(Status(0xB0, channel), controller, value));
}

long ZMidiManager::ProgramChange(unsigned char program, unsigned char channel, unsigned char extra)
{
    return ZMOutShortMessage(Word(Status(0xC0, channel), program, extra));
}

long ZMidiManager::PitchBend(unsigned char, unsigned char channel, unsigned short value)
{
    // Splits 14 bits into two 7-bit data bytes: 8192, the centre, becomes 0x00 and 0x40. Bits
    // above the fourteenth are dropped.
    return ZMOutShortMessage(Word(Status(0xE0, channel), static_cast<unsigned char>(value & 0x7F),
                                  static_cast<unsigned char>((value >> 7) & 0x7F)));
}

void ZMidiManager::AddTarget(ZHandler* handler)
{
    std::lock_guard<std::mutex> hold(mTargetsLock);
    mTargets.AddItem(handler);
}

void ZMidiManager::RemoveTarget(ZHandler* handler)
{
    std::lock_guard<std::mutex> hold(mTargetsLock);
    mTargets.RemoveItem(handler);
}

void ZMidiManager::RemoveAllTargets()
{
    std::lock_guard<std::mutex> hold(mTargetsLock);
    mTargets.RemoveAll();
}

long ZMidiManager::CountTargets()
{
    std::lock_guard<std::mutex> hold(mTargetsLock);
    return mTargets.CountItems();
}

ZHandler* ZMidiManager::Target(long index)
{
    std::lock_guard<std::mutex> hold(mTargetsLock);
    // Checked under the same lock as the read, so the list cannot shrink between the two.
    if (index < 0 || index >= mTargets.CountItems())
        return nullptr;
    return mTargets.ItemAt(index);
}

// All targets share the one message object. The mutex is not recursive, so nothing called during
// the walk may add, remove or count targets on this thread.
void ZMidiManager::PostMessageToTargets(boost::shared_ptr<ZMessage> message)
{
    // Held across the posts: a target that RemoveTarget has taken out is never posted to after.
    std::lock_guard<std::mutex> hold(mTargetsLock);
    mTargets.ForEach(
        [&](ZHandler* handler)
        {
            if (handler)
                handler->PostZMessage(message);
            return true;
        });
}

} // namespace orvel
