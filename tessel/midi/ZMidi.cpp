/*
 * Connects the program to Core MIDI through one client with an input and an output port.
 * Initialization creates the client and copies the descriptions of sources and destinations into
 * fixed tables, which the info queries read and source connections search. Incoming packets arrive
 * in ZMSysReadProc, which finds the object and passes them to ZMReadProc; there each becomes a
 * midiData record for ZMListener. Outgoing short messages are built in a shared packet buffer and
 * sent to the connected destinations, with mSendLock covering both the buffer and that list.
 */
#include "tessel/midi/ZMidi.h"

#include "platform/cf/CFBase.h"
#include "platform/midi/HostTime.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstring>

namespace orvel
{

namespace
{

// The string property, or "Unknown" when the endpoint has none.
ZString EndpointProperty(MIDIEndpointRef endpoint, CFStringRef property)
{
    CFStringRef text = nullptr;
    if (MIDIObjectGetStringProperty(endpoint, property, &text) != noErr || !text)
        return ZString("Unknown");
    ZString out(text, -1);
    // The property call hands its caller a reference, so it is released here once the ZString has
    // been built.
    CFRelease(text);
    return out;
}

void FillInfo(devicePortInfo& info, MIDIEndpointRef endpoint, unsigned long index, bool source)
{
    info.name = EndpointProperty(endpoint, kMIDIPropertyName);
    info.manufacturer = EndpointProperty(endpoint, kMIDIPropertyManufacturer);
    info.model = EndpointProperty(endpoint, kMIDIPropertyModel);
    info.index = int32_t(index);
    info.isSource = source ? 1 : 0;
    info.isDestination = source ? 0 : 1;
}

void CopyInfo(const devicePortInfo& from, devicePortInfo& to)
{
    to.name = from.name;
    to.manufacturer = from.manufacturer;
    to.model = from.model;
    to.index = from.index;
    to.isSource = from.isSource;
    to.isDestination = from.isDestination;
}

// The bytes of the message a status byte starts; 0 for a byte that starts none.
unsigned long MessageLength(unsigned char status)
{
    // Data bytes lie below 0x80 and cannot start a message; ZMOutShortMessage turns the 0 into
    // paramErr.
    if (status < 0x80)
        return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    // Only 0xC0 to 0xDF get this far, program change and channel pressure, which carry one data
    // byte. So 0x90 gives 3 and 0xC5 gives 2.
    if (status < 0xE0)
        return 2;
    switch (status)
    {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    default:
        return 1;
    }
}

} // namespace

ZMidi::ZMidi()
{
    MacZMInitialize();
}

ZMidi::~ZMidi()
{
    Close();
}

void ZMidi::Close()
{
    if (mClient)
        MIDIClientDispose(mClient);
    // Disposing the client disposes its ports too, so all three references are cleared together. A
    // second Close, such as the destructor's after an explicit one, then finds nothing to dispose.
    mClient = 0;
    mInputPort = 0;
    mOutputPort = 0;
}

void ZMidi::MacZMInitialize()
{
    mHostTicksPerSecond = uint64_t(AudioGetHostClockFrequency());
    // No notify procedure is passed, so a device plugged in later does not change the tables
    // filled below. On failure mClient must be 0, because Close and ZMConnectDestination test it.
    if (MIDIClientCreate(CFSTR("ORVEL MIDI 4"), nullptr, nullptr, &mClient) != noErr)
    {
        mClient = 0;
        SysBeep(200);
        return;
    }
    mNumDevices = uint32_t(MIDIGetNumberOfDevices());
    // The object itself is the refCon, from which ZMSysReadProc gets back to the instance.
    MIDIInputPortCreate(mClient, CFSTR("Input Port"), ZMSysReadProc, this, &mInputPort);
    // Only as many as the table holds are listed.
    mNumSources = uint32_t(std::min<ItemCount>(MIDIGetNumberOfSources(), kMaxSources));
    for (unsigned long i = 0; i < mNumSources; i++)
        FillInfo(mSourceInfo[i], MIDIGetSource(i), i, true);
    MIDIOutputPortCreate(mClient, CFSTR("Output Port"), &mOutputPort);
    mNumConnectedDestinations = 0;
    mNumDestinations = uint32_t(std::min<ItemCount>(MIDIGetNumberOfDestinations(), kMaxDestinations));
    for (unsigned long i = 0; i < mNumDestinations; i++)
        FillInfo(mDestinationInfo[i], MIDIGetDestination(i), i, false);
}

bool ZMidi::ZMGetSourceInfo(unsigned long i, devicePortInfo& info)
{
    // On false, info is left untouched.
    if (i >= mNumSources)
        return false;
    CopyInfo(mSourceInfo[i], info);
    return true;
}

bool ZMidi::ZMGetDestinationInfo(unsigned long i, devicePortInfo& info)
{
    if (i >= mNumDestinations)
        return false;
    CopyInfo(mDestinationInfo[i], info);
    return true;
}

void ZMidi::ZMConnectSource(unsigned long index)
{
    // FillInfo stored each slot's own number as its index, so an index beyond the table matches
    // nothing and no connection is made.
    for (unsigned long j = 0; j < mNumSources; j++)
        if (mSourceInfo[j].index == int32_t(index))
            MIDIPortConnectSource(mInputPort, MIDIGetSource(j), nullptr);
}

void ZMidi::ZMDisconnectSource(unsigned long index)
{
    for (unsigned long j = 0; j < mNumSources; j++)
        if (mSourceInfo[j].index == int32_t(index))
            MIDIPortDisconnectSource(mInputPort, MIDIGetSource(j));
}

void ZMidi::ZMConnectDestination(unsigned long index)
{
    // Without a client there is no output port to send through.
    const MIDIEndpointRef destination = mClient ? MIDIGetDestination(index) : 0;
    if (!destination)
        return;
    std::lock_guard<std::mutex> hold(mSendLock);
    // A full table ignores the new destination without telling the caller.
    if (mNumConnectedDestinations >= kMaxConnectedDestinations)
        return;
    mConnectedDestinations[mNumConnectedDestinations++] = destination;
}

void ZMidi::ZMDisconnectDestination(unsigned long position)
{
    std::lock_guard<std::mutex> hold(mSendLock);
    if (mNumConnectedDestinations <= 0)
        return;
    // The argument is a place in the connected list, not a device index. Removing position 0 from
    // A, B, C leaves B, C with a count of 2 and clears slot 2, so later positions drop by one.
    for (unsigned long i = position; i + 1 < static_cast<unsigned long>(mNumConnectedDestinations); i++)
        mConnectedDestinations[i] = mConnectedDestinations[i + 1];
    mNumConnectedDestinations--;
    mConnectedDestinations[mNumConnectedDestinations] = 0;
}

long ZMidi::NumConnectedDestinations()
{
    std::lock_guard<std::mutex> hold(mSendLock);
    return mNumConnectedDestinations;
}

long ZMidi::ZMOutShortMessage(unsigned long message)
{
    // The status byte is the lowest one: 0x643C90 goes out as 90 3C 64, a note-on for key 60 with
    // velocity 100. For two-byte messages the third byte is not sent.
    const unsigned char bytes[3] = {static_cast<unsigned char>(message & 0xFF),
                                    static_cast<unsigned char>((message >> 8) & 0xFF),
                                    static_cast<unsigned char>((message >> 16) & 0xFF)};
    const unsigned long length = MessageLength(bytes[0]);
    if (length == 0)
        return paramErr;
    // Held from building the list to the last send, since every call reuses mPacketList and the
    // destinations must not shift during the loop.
    std::lock_guard<std::mutex> hold(mSendLock);
    auto* list = reinterpret_cast<MIDIPacketList*>(mPacketList);
    MIDIPacketListAdd(list, sizeof mPacketList, MIDIPacketListInit(list), 0, length, bytes);
    long status = 0;
    for (long i = 0; i < mNumConnectedDestinations; i++)
        status = MIDISend(mOutputPort, mConnectedDestinations[i], list);
    return status;
}

void ZMidi::ZMListener(midiData)
{
    SysBeep(200);
}

void ZMidi::ZMSysReadProc(const MIDIPacketList* list, void* refCon, void* connRefCon)
{
    // Core MIDI calls this on its own receive thread, so ZMListener runs there as well.
    if (refCon)
        static_cast<ZMidi*>(refCon)->ZMReadProc(list, refCon, connRefCon);
}

void ZMidi::ZMReadProc(const MIDIPacketList* list, void*, void*)
{
    if (!list)
        return;
    const MIDIPacket* packet = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; i++)
    {
        midiData data;
        // A packet longer than the record (a long system-exclusive message) is cut to it.
        const long length = std::min<long>(packet->length, midiData::kBytes);
        data.length = int32_t(length);
        std::memcpy(data.data, reinterpret_cast<const unsigned char*>(packet) + offsetof(MIDIPacket, data),
                    size_t(length));
        // Host ticks become nanoseconds, then whole milliseconds: 2,500,900,000 ns gives 2500.
        data.timeStamp = AudioConvertHostTimeToNanos(packet->timeStamp) / 1000000;
        ZMListener(data);
        // Packets vary in length, so the next one has to be found from the current one rather than
        // by array index.
        packet = MIDIPacketNext(packet);
    }
}

} // namespace orvel
