// The MIDI client, the "MIDI" keyboard window and the ways notes are played into Zeph.
#include "editor/windows/rur_midi_window.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_newtoolbarCE.h"
#include "editor/common/rur_upcalls.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_window_events.h"
#include "editor/windows/windows_upcalls.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/CarbonEvents.h"

#include <algorithm>
#include <chrono>
#include <thread>

// Turns clicks on an on-screen keyboard, typed characters and incoming MIDI packets into messages
// for the plug-in inserts, and lights the matching keys. Clicks and typed notes pass through
// NoteOn and NoteOff, which set the key state, send to destinations and inserts, then redraw;
// incoming messages go to the inserts alone and raise a flag instead of drawing. The three share
// mMIDIKeys, so a click on a key lit by a MIDI source releases it. The layout routine sets the
// note range and key rectangles that drawing and hit testing both read. RUR_MIDIWindowInitialize
// must run before the window or the destinations can be used.
zephMidi* gMIDI = nullptr;
WindowRef gMIDIKeyboard = nullptr;
// Indexed by note number, 1 while the note is down, whatever channel it came on. Atomic because
// the MIDI thread writes it while the main thread draws and tests clicks.
std::atomic<uint8_t> mMIDIKeys[128];
Rect mMIDIRects[128];
// The end is exclusive. These starting values equal the range RUR_MIDIKeyRange gives for the
// default content width of 356.
int16_t gMIDIStartKey = 48, gMIDIEndKey = 84;
Rect gMIDILastBoundsRect{};
const int16_t gMIDIWindowWidth = 300;
std::atomic<uint8_t> gMIDIKeysRedraw{0};
uint8_t gMIDIWindowHiding = 0;
int16_t gMIDIProgram = 0;
uint8_t gMIDIClicksInDialog = 0;

namespace
{

constexpr int16_t kFirstKeyPicture = 8900;
constexpr int16_t kWindowHeight = 70;
constexpr int16_t kDefaultWidth = 356;

// Atomic because ZMListener reads it on the MIDI client's thread.
std::atomic<RURInsertMIDISink> sInsertSink{nullptr};
// Entries 0 to 3 are the unlit pictures in KeyKind's order and 4 to 7 the lit ones, so lighting a
// key adds 4 to its index. A null entry is skipped when drawing.
PicHandle sPictures[8] = {};
EventHandlerRef sHandlerRef = nullptr;

// Works on the semitone above C: 61 % 12 is 1, so note 61 is black.
bool IsBlack(int note)
{
    const int p = note % 12;
    return p == 1 || p == 3 || p == 6 || p == 8 || p == 10;
}

// The picture of an unlit key: 0 white with a black key to its right (C, F), 1 white between two black
// keys (D, G, A), 2 white with a black key to its left (E, B), 3 black.
int KeyKind(int note)
{
    switch (note % 12)
    {
    case 0:
    case 5:
        return 0;
    case 2:
    case 7:
    case 9:
        return 1;
    case 4:
    case 11:
        return 2;
    default:
        return 3;
    }
}

// Notes outside 0 to 127 are ignored. Relaxed order is enough because each flag stands alone and
// publishes no other data.
void SetKey(int note, bool down)
{
    if (note >= 0 && note < 128)
        mMIDIKeys[note].store(down ? 1 : 0, std::memory_order_relaxed);
}

// One message to the connected destinations and to the inserts.
void SendBoth(uint8_t status, uint8_t data1, uint8_t data2, int32_t count)
{
    // The status goes in the low byte: note 60 at velocity 127 is sent as 0x7F3C90. The
    // destinations get no byte count; the count is for the inserts.
    if (gMIDI)
        gMIDI->ZMOutShortMessage(status | unsigned(data1) << 8 | unsigned(data2) << 16);
    RUR_SendMIDIToInserts(status, data1, data2, count);
}

// The state is set before the redraw, which reads it to choose the lit picture. Status 0x90 puts
// the note on the first MIDI channel.
void NoteOn(int note, uint8_t velocity)
{
    SetKey(note, true);
    SendBoth(0x90, uint8_t(note), velocity, 3);
    RUR_MIDIWindowDraw();
}

void NoteOff(int note)
{
    SetKey(note, false);
    SendBoth(0x80, uint8_t(note), 0, 3);
    RUR_MIDIWindowDraw();
}

int16_t Width(const Rect& r)
{
    return int16_t(r.right - r.left);
}

// Without a window the result is an empty rectangle, so its width is 0.
Rect ContentBounds()
{
    Rect r{};
    if (gMIDIKeyboard)
        GetWindowBounds(gMIDIKeyboard, kWindowContentRgn, &r);
    return r;
}

// Gives coordinates from the content's top left corner, the origin mMIDIRects uses: with the
// content at left 400, a global h of 410 becomes 10.
Point ToLocal(Point global)
{
    const Rect c = ContentBounds();
    return Point{int16_t(global.v - c.top), int16_t(global.h - c.left)};
}

// Right and bottom edges are excluded, so two white keys that share an edge never both match, and
// an empty rectangle matches nothing.
bool Inside(Point p, const Rect& r)
{
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// The shown note under a local point, -1 for none. The first sample of a click takes a black key over
// the white key beneath it, since the black key is drawn on top; later samples take the lowest note
// after a move to the right and the highest otherwise.
int KeyAt(Point local, bool first, bool movedRight)
{
    // A point can lie in a white key and in the black key that overlaps it, so the scan keeps both
    // ends of the matches. With 60 and 61 under the first sample of a click the answer is 61.
    int lowest = -1, highest = -1, black = -1;
    for (int n = gMIDIStartKey; n < gMIDIEndKey; ++n)
    {
        if (!Inside(local, mMIDIRects[n]))
            continue;
        if (lowest < 0)
            lowest = n;
        highest = n;
        if (IsBlack(n))
            black = n;
    }
    if (first)
        return black >= 0 ? black : lowest;
    return movedRight ? lowest : highest;
}

// The next pointer sample while the button is held: false when the button was released.
bool NextSample(Point* local)
{
    Point global{};
    uint32_t modifiers = 0;
    MouseTrackingResult result = 0;
    TrackMouseLocationWithOptions(nullptr, 0, 0.001, &global, &modifiers, &result);
    if (result == kMouseTrackingMouseUp || result == kMouseTrackingUserCancelled)
        return false;
    // On a timeout the caller's point keeps its last value and the result is still true, so
    // callers simply loop again.
    if (result != kMouseTrackingTimedOut)
        *local = ToLocal(global);
    return true;
}

// Used after a click has released a held note: it consumes the rest of the drag, so keys passed on
// the way are not played.
void WaitForRelease()
{
    Point ignored{};
    while (NextSample(&ignored))
    {
    }
}

OSStatus MIDIWindowEventHandler(EventHandlerCallRef, EventRef event, void*)
{
    const uint32_t cls = GetEventClass(event), kind = GetEventKind(event);
    if (cls == kEventClassMouse && kind == kEventMouseDown)
    {
        if (IsDialogUp() && !gMIDIClicksInDialog)
            return eventNotHandledErr;
        Point where{};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
        RUR_MouseDownRecord(event, where); // notes the modifier keys for the rest of the application
        // A click that misses the keys is passed on, so the standard handler can still act on it.
        if (RUR_MIDIClick(where))
            return noErr;
        return eventNotHandledErr;
    }
    if (cls != kEventClassWindow)
        return eventNotHandledErr;
    switch (kind)
    {
    case kEventWindowDrawContent:
        RUR_MIDIWindowDraw();
        return eventNotHandledErr;
    case kEventWindowHidden:
        gMIDIWindowHiding = 1;
        return eventNotHandledErr;
    case kEventWindowBoundsChanging:
    {
        Rect bounds{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof bounds, nullptr, &bounds);
        // The height is fixed from the top edge and the width is held to its minimum: a proposed
        // width of 250 at left 400 gets a right edge of 700. The event must be given the corrected
        // rectangle, or the window would take the proposed one.
        bounds.bottom = int16_t(bounds.top + kWindowHeight);
        if (Width(bounds) < gMIDIWindowWidth)
            bounds.right = int16_t(bounds.left + gMIDIWindowWidth);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof bounds, &bounds);
        // The layout depends on the width alone, so a plain move costs no new layout.
        if (Width(bounds) != Width(gMIDILastBoundsRect))
            RUR_ResizeMIDIWindow(Width(bounds));
        return noErr;
    }
    case kEventWindowBoundsChanged:
    {
        const Rect c = ContentBounds();
        // Repeats the test against the width the window really has, which also covers changes
        // whose proposed bounds were not laid out.
        if (Width(c) != Width(gMIDILastBoundsRect))
            RUR_ResizeMIDIWindow(Width(c));
        return noErr;
    }
    case kEventWindowClose:
        // Answering noErr keeps the standard handler from disposing of the window, so
        // gMIDIKeyboard stays valid; the upcall, when installed, receives the command instead.
        if (auto windowMenu = RUR_WindowEvents().windowMenu)
            windowMenu(kWindowMenuMIDIKeyboard);
        RUR_MaintainMenus();
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

} // namespace

zephMidi::~zephMidi()
{
    // Called here and not left to the base class, because once this destructor has finished a
    // virtual call no longer reaches this class's ZMListener.
    Close();
}

void zephMidi::ZMListener(orvel::midiData data)
{
    // Local to the call, so running status is not carried from one packet to the next.
    uint8_t running = 0; // the channel status data bytes continue, 0 for none
    int32_t i = 0;
    // Keeps a negative or oversized length from driving reads outside the packet's array.
    const int32_t length = std::clamp<int32_t>(data.length, 0, orvel::midiData::kBytes);
    while (i < length)
    {
        uint8_t status = data.data[i];
        if (status >= 0xF8)
        {
            // Real-time: one byte, anywhere, leaving running status alone.
            RUR_SendMIDIToInserts(status, 0, 0, 1);
            ++i;
            continue;
        }
        if (status == 0xF0)
        {
            // System exclusive: skipped up to its end byte (or the next status byte that cuts it short).
            running = 0;
            ++i;
            while (i < length && data.data[i] < 0x80)
                ++i;
            if (i < length && data.data[i] == 0xF7)
                ++i;
            continue;
        }
        if (status == 0xF7)
        {
            // An end of system exclusive with no start: nothing to hand on.
            running = 0;
            ++i;
            continue;
        }
        int32_t first = i + 1;
        if (status < 0x80)
        {
            if (!running)
            {
                ++i; // a data byte with no status to continue
                continue;
            }
            // With running status there is no status byte to step over, so the data starts at i
            // itself: 90 3C 64 40 64 gives two note-ons, for notes 60 and 64.
            status = running;
            first = i;
        }
        int32_t dataBytes = 0;
        if (status < 0xF0)
        {
            running = status;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel messages two.
            dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        }
        else
        {
            // System common messages cancel running status. Song position (0xF2) has two data
            // bytes, 0xF1 and 0xF3 have one, the rest none.
            running = 0;
            dataBytes = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
        }
        uint8_t bytes[2] = {0, 0};
        int32_t got = 0;
        int32_t j = first;
        while (got < dataBytes && j < length && data.data[j] < 0x80)
            bytes[got++] = data.data[j++];
        i = j;
        if (got < dataBytes)
            continue; // cut short: dropped
        const uint8_t kind = status & 0xF0;
        if (kind == 0x90 && bytes[1] == 0)
        {
            SetKey(bytes[0], false);
            // Subtracting 0x10 turns note-on into note-off and keeps the channel: 0x93 becomes
            // 0x83.
            status = uint8_t(status - 0x10);
            gMIDIKeysRedraw.store(1);
        }
        else if (kind == 0x90)
        {
            SetKey(bytes[0], true);
            gMIDIKeysRedraw.store(1);
        }
        else if (kind == 0x80)
        {
            SetKey(bytes[0], false);
            gMIDIKeysRedraw.store(1);
        }
        // The count includes the status byte, so a note message is handed on as 3 and a program
        // change as 2.
        RUR_SendMIDIToInserts(status, bytes[0], bytes[1], 1 + dataBytes);
    }
}

bool InstallWindowsUpcalls(const WindowsUpcalls::Plugins& plugins)
{
    // When the sink is missing, the one already stored stays in place.
    if (!UpcallCheck("the windows' upcalls from plugins").Need(plugins.insertMIDISink, "insertMIDISink").Passed())
        return false;
    sInsertSink.store(plugins.insertMIDISink);
    return true;
}

RURInsertMIDISink RUR_InsertMIDISink()
{
    return sInsertSink.load();
}

void RUR_SendMIDIToInserts(uint8_t status, uint8_t data1, uint8_t data2, int32_t count)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // stores a new one in between.
    if (RURInsertMIDISink sink = sInsertSink.load())
        sink(status, data1, data2, count);
}

void RUR_MIDIWindowInitialize()
{
    if (!gMIDIKeyboard)
    {
        Rect bounds{};
        // Both coordinates at -1 mean no position is saved. The default is then 356 by 70 pixels,
        // 10 in from the right edge of the available area.
        if (ThePreferences().gMIDIWindowPosition.h == -1 && ThePreferences().gMIDIWindowPosition.v == -1)
        {
            Rect screen{};
            GetAvailableWindowPositioningBounds(GetMainDevice(), &screen);
            bounds = Rect{100, int16_t(screen.right - 366), 170, int16_t(screen.right - 10)};
        }
        else
            bounds = Rect{ThePreferences().gMIDIWindowPosition.v, ThePreferences().gMIDIWindowPosition.h,
                          int16_t(ThePreferences().gMIDIWindowPosition.v + 70),
                          int16_t(ThePreferences().gMIDIWindowPosition.h + kDefaultWidth)};
        const WindowAttributes attributes = kWindowCloseBoxAttribute | kWindowResizableAttribute |
                                            kWindowCompositingAttribute | kWindowHideOnSuspendAttribute |
                                            kWindowStandardHandlerAttribute | kWindowLiveResizeAttribute;
        if (CreateNewWindow(kFloatingWindowClass, attributes, &bounds, &gMIDIKeyboard) != noErr)
            gMIDIKeyboard = nullptr;
        if (gMIDIKeyboard)
        {
            // A saved position under the menu bar or off the screen is brought back into reach.
            ConstrainWindowToScreen(gMIDIKeyboard, kWindowStructureRgn,
                                    kWindowConstrainAllowPartial | kWindowConstrainMoveRegardlessOfFit,
                                    nullptr, nullptr);
            SetWTitle(gMIDIKeyboard, reinterpret_cast<const unsigned char*>("\x04MIDI"));
            static const EventTypeSpec kinds[] = {
                {kEventClassMouse, kEventMouseDown},             {kEventClassWindow, kEventWindowDrawContent},
                {kEventClassWindow, kEventWindowHidden},         {kEventClassWindow, kEventWindowBoundsChanging},
                {kEventClassWindow, kEventWindowBoundsChanged}, {kEventClassWindow, kEventWindowClose}};
            InstallWindowEventHandler(gMIDIKeyboard, MIDIWindowEventHandler, sizeof kinds / sizeof kinds[0], kinds,
                                      nullptr, &sHandlerRef);
        }
    }
    if (!gMIDI)
    {
        gMIDI = new zephMidi;
        for (int i = 0; i < 32; ++i)
        {
            // An entry of -1 is an empty slot; other values are passed on as the number of the
            // source or destination.
            if (ThePreferences().gMIDIInputPrefs[i] != -1)
                gMIDI->ZMConnectSource(static_cast<unsigned long>(ThePreferences().gMIDIInputPrefs[i]));
            if (ThePreferences().gMIDIOutputPrefs[i] != -1)
                gMIDI->ZMConnectDestination(static_cast<unsigned long>(ThePreferences().gMIDIOutputPrefs[i]));
        }
    }
    for (auto& key : mMIDIKeys)
        key.store(0);
    for (int i = 0; i < 8; ++i)
    {
        // A repeated call loads the pictures again, so the earlier ones are released first.
        if (sPictures[i])
            KillPicture(sPictures[i]);
        sPictures[i] = GetPicture(int16_t(kFirstKeyPicture + i));
    }
    // If the window could not be made, the MIDI object above still exists, and typed notes still
    // reach destinations and inserts.
    if (!gMIDIKeyboard)
        return;
    if (ThePreferences().gShowMIDI)
        ShowWindow(gMIDIKeyboard);
    // Runs after the pictures are loaded, because their frames give the key sizes.
    RUR_ResizeMIDIWindow(Width(ContentBounds()));
}

void RUR_MIDIKeyRange(int16_t width, int16_t* start, int16_t* end)
{
    // Allows 1.75 notes for each 16-pixel white key, close to the 12 notes per 7 white keys of an
    // octave. Both divisions truncate: a width of 356 gives 21 white keys and k = 36, so the range
    // begins as 46 to 82, centred on 64.
    const int k = int(1.75 * ((width - 20) / 16));
    int s = 64 - k / 2, e = 64 + k / 2;
    // Shifts both ends together, so the span is kept while the start climbs to a C or F: 46 to 82
    // becomes 48 to 84.
    while (s % 12 != 0 && s % 12 != 5)
    {
        ++s;
        ++e;
    }
    // The end only moves down, so the aligned range never needs more room than the shifted one.
    // For width 300, 53 to 81 becomes 53 to 77.
    while (e % 12 != 0 && e % 12 != 5)
        --e;
    *start = int16_t(std::max(s, 0));
    *end = int16_t(std::min(e, 128));
}

void RUR_ResizeMIDIWindow(int16_t width)
{
    gMIDILastBoundsRect = ContentBounds();
    RUR_MIDIKeyRange(width, &gMIDIStartKey, &gMIDIEndKey);
    // Sizes used when the white or black picture is not loaded.
    Rect white{0, 0, 64, 16}, black{0, 0, 40, 12};
    if (sPictures[0])
        white = (*sPictures[0])->picFrame;
    if (sPictures[3])
        black = (*sPictures[3])->picFrame;
    const int w = white.right - white.left, h = white.bottom - white.top;
    const int bw = black.right - black.left, bh = black.bottom - black.top;
    // Clears the notes of the former range, so those no longer shown are left with empty
    // rectangles.
    for (auto& r : mMIDIRects)
        r = Rect{};
    int j = -1;
    for (int n = gMIDIStartKey; n < gMIDIEndKey; ++n)
    {
        if (!IsBlack(n))
        {
            ++j;
            mMIDIRects[n] = Rect{0, int16_t(6 + j * w), int16_t(h), int16_t(6 + j * w + w)};
        }
        else if (j >= 0)
        {
            // j is the white key just placed, so a black key starts one pixel past that key's
            // middle and reaches over the next: with 16-pixel white keys, the first black key
            // starts at x = 15.
            const int x = 6 + j * w + w / 2 + 1;
            mMIDIRects[n] = Rect{0, int16_t(x), int16_t(bh), int16_t(x + bw)};
        }
    }
    RUR_MIDIWindowDraw();
}

void RUR_MIDIWindowDraw()
{
    if (!gMIDIKeyboard || !IsWindowVisible(gMIDIKeyboard))
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(gMIDIKeyboard));
    // White keys are drawn in the first pass and black keys in the second, since a white picture
    // drawn later would cover the black key overlapping it.
    for (int pass = 0; pass < 2; ++pass)
        for (int n = gMIDIStartKey; n < gMIDIEndKey; ++n)
        {
            if (IsBlack(n) != (pass == 1))
                continue;
            const int index = KeyKind(n) + (mMIDIKeys[n].load(std::memory_order_relaxed) ? 4 : 0);
            if (sPictures[index])
                DrawPicture(sPictures[index], &mMIDIRects[n]);
        }
    QDFlushPortBuffer(GetWindowPort(gMIDIKeyboard), nullptr);
    SetPort(saved);
}

uint8_t RUR_MIDIClick(Point where)
{
    if (!gMIDIKeyboard)
        return 0;
    Point local = ToLocal(where), previous = local;
    bool first = true, played = false, hit = false;
    for (;;)
    {
        const int note = KeyAt(local, first, !first && local.h > previous.h);
        first = false;
        if (note >= 0)
        {
            hit = true;
            played = true;
            // The key may be down from an earlier Shift click, a typed note or a MIDI source; in
            // each case this click, or a drag arriving here, releases it and plays nothing.
            if (mMIDIKeys[note].load())
            {
                NoteOff(note);
                WaitForRelease();
                return 1;
            }
            NoteOn(note, 127);
            // Returning here skips the NoteOff below, so the note keeps sounding until a later
            // click on the key, or a panic, ends it.
            if (kbdSHIFT)
                return 1;
            bool down = true;
            Point p = local;
            for (;;)
            {
                previous = p;
                if (!NextSample(&p))
                {
                    down = false;
                    break;
                }
                if (KeyAt(p, false, p.h > previous.h) != note)
                    break;
            }
            NoteOff(note);
            if (!down)
                return 1;
            // previous still holds the sample before p, so the next KeyAt sees the same direction
            // and finds the same note that ended the inner loop.
            local = p;
            continue;
        }
        // A press that starts off the keys ends at once with 0. After a note has played, the
        // pointer may leave the keys and come back while the button is down.
        if (!played)
            return hit ? 1 : 0;
        previous = local;
        if (!NextSample(&local))
            return 1;
    }
}

uint8_t RUR_PlayMIDIKeys(char character, uint8_t down)
{
    int note = -1;
    switch (character)
    {
    // Both cases of a letter are listed, so a note started with Shift down is still released if
    // Shift changes before the key comes up.
    case 'a': case 'A': note = 60; break;
    case 'w': case 'W': note = 61; break;
    case 's': case 'S': note = 62; break;
    case 'e': case 'E': note = 63; break;
    case 'd': case 'D': note = 64; break;
    case 'f': case 'F': note = 65; break;
    case 't': case 'T': note = 66; break;
    case 'g': case 'G': note = 67; break;
    // Both letters give 68, so the key between T and U works on QWERTY and QWERTZ layouts alike.
    case 'y': case 'Y': case 'z': case 'Z': note = 68; break;
    case 'h': case 'H': note = 69; break;
    case 'u': case 'U': note = 70; break;
    case 'j': case 'J': note = 71; break;
    case 'k': case 'K': note = 72; break;
    case 'o': case 'O': note = 73; break;
    case 'l': case 'L': note = 74; break;
    case 'p': case 'P': note = 75; break;
    case ';': case ':': note = 76; break;
    case '\'': case '"': note = 77; break;
    default: break;
    }
    if (note >= 0)
    {
        if (down)
            NoteOn(note, 100);
        else
            NoteOff(note);
        return 1;
    }
    if (!down)
        return 0;
    // The program wraps within 0 to 127: up from 127 gives 0, down from 0 gives 127. Releases of
    // these keys have already been answered with 0.
    if (character == '+' || character == '=')
        gMIDIProgram = int16_t(gMIDIProgram >= 127 ? 0 : gMIDIProgram + 1);
    else if (character == '-')
        gMIDIProgram = int16_t(gMIDIProgram <= 0 ? 127 : gMIDIProgram - 1);
    else
        return 0;
    if (gMIDI)
        gMIDI->ZMOutShortMessage(0xC0u | unsigned(gMIDIProgram) << 8);
    RUR_SendMIDIToInserts(0xC0, uint8_t(gMIDIProgram), 0, 2);
    return 1;
}

void RUR_MIDIPanic()
{
    // Controller 123 is All Notes Off, sent once on each of the 16 channels.
    for (int c = 0; c < 16; ++c)
        SendBoth(uint8_t(0xB0 + c), 123, 0, 3);
    // Eight ticks for the receivers to act on All Notes Off before the single note-offs follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(8 * 1000 / 60));
    // Sends 2048 single note-offs for receivers that ignore controller 123.
    for (int c = 0; c < 16; ++c)
        for (int n = 0; n < 128; ++n)
            SendBoth(uint8_t(0x80 + c), uint8_t(n), 0, 3);
    for (auto& key : mMIDIKeys)
        key.store(0);
    RUR_MIDIWindowDraw();
}

uint8_t RUR_IsMIDIAttached()
{
    return gMIDI && (gMIDI->NumSources() > 0 || gMIDI->NumDestinations() > 0) ? 1 : 0;
}

void RUR_MIDIClose()
{
    // Deleted before the pictures go. The pointer and the pictures are then nulled, so later sends
    // skip the destinations and later draws skip the keys.
    delete gMIDI;
    gMIDI = nullptr;
    for (auto& picture : sPictures)
    {
        if (picture)
            KillPicture(picture);
        picture = nullptr;
    }
}
