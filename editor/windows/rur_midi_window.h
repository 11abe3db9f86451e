#pragma once
// Notes played into Zeph: the one MIDI client (`zephMidi`), the floating "MIDI" keyboard window whose
// keys light while their notes are down, clicks on it, the computer keyboard as two octaves of keys,
// and panic. Notes from the window and the computer keyboard go to the connected MIDI destinations and
// to the inserts; notes from the connected MIDI sources go to the inserts and light the keys.
//
// Threads: zephMidi::ZMListener runs on the MIDI client's thread and only writes the key state and
// gMIDIKeysRedraw and hands messages to the inserts' sink; every other routine runs on the main thread.

#include "editor/windows/windows_upcall_types.h"
#include "platform/toolbox/MacWindows.h"
#include "tessel/midi/ZMidi.h"

#include <atomic>
#include <cstdint>

class zephMidi : public orvel::ZMidi
{
public:
    ~zephMidi() override;
    // Every message of the packet, in order: running status is honoured, real-time bytes between data
    // bytes pass on their own, system-exclusive bytes are skipped (the inserts take short messages
    // only) and a message cut short by the packet's end is dropped. Note-ons and note-offs change the
    // key state (a note-on of velocity 0 becomes a note-off of its channel) and set gMIDIKeysRedraw.
    void ZMListener(orvel::midiData data) override;
};

extern zephMidi* gMIDI;
extern WindowRef gMIDIKeyboard;
extern std::atomic<uint8_t> mMIDIKeys[128];
extern Rect mMIDIRects[128];
extern int16_t gMIDIStartKey, gMIDIEndKey;
extern Rect gMIDILastBoundsRect;
extern const int16_t gMIDIWindowWidth;
extern std::atomic<uint8_t> gMIDIKeysRedraw;
extern uint8_t gMIDIWindowHiding;
extern int16_t gMIDIProgram;
// Set by a modal dialog that lets the keyboard window play while it is up (the Record dialog); other
// modal dialogs leave clicks on the window to themselves.
extern uint8_t gMIDIClicksInDialog;

// Messages for the inserted plug-ins go to the VST host's sink (WindowsUpcalls::Plugins, installed as
// the program starts); without one (a program or test that does not wire the plug-in layer) they end
// here. Hands one message to the inserts' sink, when one is installed; any thread.
void RUR_SendMIDIToInserts(uint8_t status, uint8_t data1, uint8_t data2, int32_t count);
// The sink installed now (null until the plug-in layer installs it).
RURInsertMIDISink RUR_InsertMIDISink();

// At start-up: makes the window (shown when gShowMIDI is set) and the MIDI object, and connects the
// sources and destinations the preferences name.
void RUR_MIDIWindowInitialize();
// Draws every shown key, lit or not.
void RUR_MIDIWindowDraw();
// Lays the keys out for a content width in pixels and redraws.
void RUR_ResizeMIDIWindow(int16_t width);
// The notes shown for a content width: start up to end - 1, from C or F to just before C or F.
void RUR_MIDIKeyRange(int16_t width, int16_t* start, int16_t* end);
// A click at a global point: plays the key under it (Shift holds the note; a click on a held note
// releases it) and follows the pointer over the keys while the button is down. 1 when a key was hit.
uint8_t RUR_MIDIClick(Point where);
// The computer keyboard as piano keys (A is note 60 ... ' is 77) and + / - as program change: 1 when
// the key was used.
uint8_t RUR_PlayMIDIKeys(char character, uint8_t down);
// All Notes Off on every channel, then a note-off for every note of every channel, to the inserts and
// to the connected destinations.
void RUR_MIDIPanic();
// 1 when the system listed at least one MIDI source or destination.
uint8_t RUR_IsMIDIAttached();
// Deletes the MIDI object and releases the key pictures, at quit.
void RUR_MIDIClose();
