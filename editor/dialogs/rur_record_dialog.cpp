/*
 * Runs the record dialog and the Record Settings dialog, and saves or appends the take once
 * recording ends. RUR_DoRecordDialog prepares the input, then loops: a filter turns keys and idle
 * time into items, CheckLimits may turn an item into Stop, and StartTake or TogglePause acts on
 * it. Only after the dialog is gone does RUR_SGStopRecording finish the take and place its files.
 * The running take's state is in TheDialogs().record.sRun, the settings in ThePreferences(). Two
 * input paths exist, the audio driver and Sound Input, and nearly every step asks
 * RUR_RecordThroughDriver which one applies.
 */
#include "editor/dialogs/rur_record_dialog.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_driver_dialog.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_driver.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_record.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_midi_window.h"
#include "platform/base/utf8_cut.h"
#include "platform/cf/CFString.h"
#include "platform/files/resources.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Cursors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
constexpr int16_t kRecordDialogID = 520;
constexpr int16_t kSettingsDialogID = 553;

// Item numbers of the record dialog. The filter returns some of them for keys as well, and
// CheckLimits returns kStopItem to end a take, so the loop handles a click, a shortcut and a limit
// alike.
enum : DialogItemIndex
{
    kPanelItem = 1,
    kStopItem = 2,
    kPauseItem = 4,
    kRecordItem = 5,
    kSettingsLineItem = 6,
    kTimeLeftItem = 9,
    kRecordWaveItem = 10,
    kRecordSettingsItem = 11,
    kMovieItem = 14,
};

// Bytes that must stay free on the record disk; CheckLimits stops the take when less than this
// would remain.
constexpr int64_t kDiskReserve = 524288;

// Virtual key codes of the dialog's shortcuts.
enum : uint8_t
{
    kRecordKeyReturn = 36,
    kRecordKeySpace = 49,
    kRecordKeyPeriod = 47,
    kRecordKeyEnter = 52,
    kRecordKeyPadEnter = 76,
    kRecordKeyOne = 18,
};

void HiliteItem(DialogRef dialog, DialogItemIndex item, bool on)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) == noErr && control)
        HiliteControl(control, on ? kControlButtonPart : 0);
}

// Makes a menu with a UTF-8 title. It is not yet in the menu list, and the caller has to dispose
// of it.
MenuRef MakeRecordMenu(MenuID id, const char* title)
{
    Str255 p;
    PStrFromUTF8(title, p);
    return NewMenu(id, p);
}

// Bytes one frame takes on disk: 24-bit stereo is 24 / 8 * 2 = 6. The result is at least 1, even
// with a bit depth of 0, because FramesLeft divides by it.
int32_t BytesPerFrame()
{
    return std::max<int32_t>(1, ThePreferences().gSGRecordBits / 8 *
                                    std::max<int16_t>(ThePreferences().gSGRecordChannels, 1));
}

// Points into the gafmWin array, or is null when no window is current. A document found here may
// still have no edit list, which callers test for themselves.
RURWin* CurrentDocument()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin)
        return nullptr;
    return &gafmWin[currRURWin];
}

Rect ItemRect(DialogRef dialog, DialogItemIndex item)
{
    int16_t type = 0;
    Handle h = nullptr;
    Rect r{};
    GetDialogItem(dialog, item, &type, &h, &r);
    return r;
}

void DrawRecordText(const char* utf8, int16_t h, int16_t v)
{
    Str255 p;
    PStrFromUTF8(utf8, p);
    MoveTo(h, v);
    DrawString(p);
}

// The append checks against the current document; the refusal's message, or empty. A refused rate
// names both rates, the document's and the input's (the driver's device by its name), and the two ways
// on: a new document, or the document converted to the input's rate.
std::string AppendRefusal()
{
    // An empty string means that recording may go on; callers show any other text and stop there.
    // With the append choice off nothing is compared.
    if (!RUR_RecordFlag(RecordFlag::appendToDocument))
        return {};
    RURWin* doc = CurrentDocument();
    if (!doc || !doc->editList)
        return "The record settings are configured to append to an existing open audio document.  Please "
               "create a new audio document or open an existing document to record to before recording.";
    // An empty document has no samples to clash with, so depth and rate are not compared;
    // RUR_AppendRecordingToFile gives it the take's depth. The channel count must match even then.
    const bool empty = doc->editList->length == 0;
    if (doc->editList->channels != ThePreferences().gSGRecordChannels)
        return "You may not append a recording to an audio document with a different number of channels.  "
               "Please check your record settings and try again.";
    if (!empty && doc->bits != ThePreferences().gSGRecordBits)
        return "You may not append a recording to an audio document with a different bit depth.  Please "
               "check your record settings and try again.";
    // The document's rate is a floating value and the recording's a whole number, so it is rounded
    // first: 44099.9 compares equal to 44100.
    const long docRate = std::lround(doc->editList->rate);
    if (!empty && docRate != ThePreferences().gSGRecordRateL)
    {
        std::string input = "the input";
        // The device is named only when recording goes through the driver, a driver is current and
        // its name is not empty. In the other cases the text says "the input".
        if (const ASIODriverRecord* d = RUR_CurrentASIODriver(); RUR_RecordThroughDriver() && d && d->deviceName[0])
            input = std::string("the audio device (") + d->deviceName + ")";
        char more[512];
        std::snprintf(more, sizeof more,
                      "  This document's sample rate is %ld Hz; %s records at %ld Hz.  To record, switch off "
                      "appending to the open document in the Record Settings to record to a new document, or "
                      "convert this document to %ld Hz with Convert Sample Rate... and record again.",
                      docRate, input.c_str(), long(ThePreferences().gSGRecordRateL),
                      long(ThePreferences().gSGRecordRateL));
        return std::string("You may not append a recording to an audio document with a different sample rate.  "
                           "Please check your record settings and try again.") +
               more;
    }
    return {};
}

// The record disk: the chosen scratch disk, or the first that can be written.
int16_t RecordDisk()
{
    // The choice is the item number in the disk menu, where the first disk is item 3: choice 4
    // means drives[1]. A choice beyond the present disks falls back to gLargestRecDisk, so
    // RUR_DoRecordDialog sets that before calling here.
    const int16_t choice = RUR_RecordDiskChoice();
    if (choice >= 3 && choice - 3 < numDrives)
        return int16_t(choice - 3);
    return TheDialogs().record.gLargestRecDisk;
}

void DrawSettingsLine(DialogRef dialog)
{
    const Rect r = ItemRect(dialog, kSettingsLineItem);
    // Erased first, as the new text can be shorter than the one it replaces.
    EraseRect(&r);
    char text[128];
    std::snprintf(text, sizeof text, "Record %d-bit %dHz %s %s file.", int(ThePreferences().gSGRecordBits),
                  int(ThePreferences().gSGRecordRateL),
                  ThePreferences().gSGRecordChannels == 2 ? "Stereo" : "Mono",
                  RUR_RecordFileFormat() == 1 ? "AIFF" : "SD II");
    TextFont(kFontIDGeneva);
    TextSize(10);
    ForeColor(blackColor);
    DrawRecordText(text, r.left, int16_t(r.bottom - 4));
}

void PaintBlack(DialogRef dialog, DialogItemIndex item)
{
    const Rect r = ItemRect(dialog, item);
    ForeColor(blackColor);
    PaintRect(&r);
}

// Draws everything in layers: the dialog, the settings line, the button states from sRun, the
// black panels, their frames, and then the waveform. The waveform has to come after the black
// paint, which would cover it.
void RedrawRecord(DialogRef dialog, bool update)
{
    SetPortDialogPort(dialog);
    DrawDialog(dialog);
    DrawSettingsLine(dialog);
    SetDialogItemControlValue(dialog, kRecordItem, TheDialogs().record.sRun.recording ? 1 : 0);
    SetDialogItemControlValue(dialog, kPauseItem, TheDialogs().record.sRun.paused ? 1 : 0);
    // Stop is shown as set when nothing is recording, the opposite of Record.
    SetDialogItemControlValue(dialog, kStopItem, TheDialogs().record.sRun.recording ? 0 : 1);
    HiliteItem(dialog, kRecordItem, TheDialogs().record.sRun.recording);
    HiliteItem(dialog, kPauseItem, TheDialogs().record.sRun.paused);
    PaintBlack(dialog, kRecordWaveItem);
    PaintBlack(dialog, kPanelItem);
    (void)update; // both panels are painted on every redraw, an update's or not
    FrameRectWithShading(ItemRect(dialog, kRecordWaveItem));
    FrameRectWithShading(ItemRect(dialog, kPanelItem));
    if (TheDialogs().record.sRun.recording)
        DrawRecordingBuffer(dialog, ItemRect(dialog, kRecordWaveItem));
    // The last drawn count is forgotten, so RUR_UpdateTimeLeft draws the time again even though
    // the count itself may not have changed; the dialog's redraw has just wiped it.
    TheDialogs().record.gLastRecordDurationLeft = -1;
    RUR_UpdateTimeLeft(dialog);
}

// Prepares the input while the dialog is up and no take runs: the driver captures to monitor when the
// monitor choice is on, else only to meter; the Sound Input path previews with its level meter on, the
// play-through from the monitor choice and the automatic gain from the settings.
void PrepareInput()
{
    // Cleared whenever the input is set up again, so that metering starts afresh with the new
    // input.
    ThePlayback().record.gInputMetersInitialized = 0;
    if (RUR_RecordThroughDriver())
    {
        // Exactly one of the two arguments is true: capture to monitor, or capture just to meter.
        // The settings are determined after the capture has started.
        const Boolean monitor = RUR_RecordFlag(RecordFlag::monitorInput);
        RUR_ASIOStartRecording(monitor, !monitor);
        RUR_ASIODetermineRecordSettings();
        return;
    }
    // The hardware is prepared before the monitor and gain choices are applied, and the preview
    // starts last, with both already in place.
    PrepareRecordingHardware2();
    DoRecordMonitor(RUR_RecordFlag(RecordFlag::monitorInput));
    DoGainControl(RUR_RecordFlag(RecordFlag::autoGain));
    RUR_SGStartPreview();
}

int64_t FramesLeft()
{
    // The free space is the figure noted when the dialog opened or its settings changed, less what
    // the take has written. With 10,000,000 bytes free, 4,000,000 written and 6 bytes a frame,
    // 1,000,000 frames are left. The result can be negative.
    const int64_t left = int64_t(TheDialogs().record.sRun.freeBytes) - RUR_RecordBytesTotal();
    return left / BytesPerFrame();
}

void StartTake(DialogRef dialog)
{
    // Record pressed during a take does nothing; a second start would replace the running one.
    if (TheDialogs().record.sRun.recording)
        return;
    // The settings are read from the input again, because the append checks below compare them
    // with the document and must see what the take will really use.
    if (RUR_RecordThroughDriver())
        RUR_ASIODetermineRecordSettings();
    else
        RUR_DetermineRecordSettings();
    if (const std::string refusal = AppendRefusal(); !refusal.empty())
    {
        ErrMessText(refusal.c_str(), 0);
        return;
    }
    if (ThePreferences().gSGRecordBits == 8)
    {
        ErrMessText("Zeph™ does not support 8-bit recording through the Sound Manager.  Please change the "
                    "recording bit depth and try again.",
                    0);
        return;
    }
    const ScratchDisk& disk = drives[TheDialogs().record.sRun.diskIndex];
    // The transport is switched to recording before the start is tried, so a failure has to switch
    // it back with TransportStop.
    TransportRecord();
    const OSErr err = RUR_SGStartRecording(disk.vRefNum, disk.dirID);
    if (err != noErr)
    {
        // A take whose start failed is not a take: Stop then has nothing to save.
        TransportStop();
        // Of the driver's errors, paramErr gets a message about the bit depth. The three file
        // errors left out of the next test are returned without a message from here.
        if (err == paramErr && RUR_RecordThroughDriver())
            ErrMessText("The audio driver's input cannot give samples of this bit depth.  Please change the "
                        "recording bit depth and try again.",
                        0);
        else if (err != dupFNErr && err != fnfErr && err != dirNFErr)
            ErrMessText(
                "Zeph™ could not start recording because there was an error while trying to open a new "
                "sound channel.  Make sure no other applications are recording through QuickTime™ and "
                "try again.",
                0);
        return;
    }
    // Reached only after a successful start. sRun.recording decides later whether there is a take
    // to save, and RedrawRecord reads both flags for the buttons.
    ThePlayback().record.gInputMetersInitialized = 0;
    TheDialogs().record.sRun.recording = true;
    TheDialogs().record.sRun.paused = false;
    RedrawRecord(dialog, false);
}

void TogglePause(DialogRef dialog)
{
    if (!TheDialogs().record.sRun.recording)
        return;
    // The flag is flipped first and its new value passed on, so one routine serves both pausing
    // and resuming.
    TheDialogs().record.sRun.paused = !TheDialogs().record.sRun.paused;
    RUR_SGPauseRecording(TheDialogs().record.sRun.paused);
    if (!RUR_RecordThroughDriver())
    {
        // The Sound Input path applies monitoring and gain again after the change. The gain comes
        // from rpuGainControl, the live state, and not from the stored choice.
        DoRecordMonitor(RUR_RecordFlag(RecordFlag::monitorInput));
        DoGainControl(ThePlayback().record.rpuGainControl != 0);
    }
    if (TheDialogs().record.sRun.paused)
        TransportStop();
    else
        TransportRecord();
    RedrawRecord(dialog, false);
}

// The conditions checked before each item: the timer, the size limit and the disk's room act as Stop.
DialogItemIndex CheckLimits(DialogItemIndex item)
{
    // Without a take there is nothing to limit, so the item passes through unchanged.
    if (!TheDialogs().record.sRun.recording)
        return item;
    // The writer gets its turn before the limits are tested, so the byte counts and the write
    // error read below are those it leaves behind.
    RUR_RecordWriter();
    // The number of finished segments is the index of the one being written. It is clamped to the
    // arrays' length before being used to read them.
    const int16_t segment = std::clamp<int16_t>(ThePlayback().record.gNumRecordedFiles, 0, kRecordSegments - 1);
    if (item == kFilterIdleItem)
    {
        // Seconds times the rate give the frames wanted: 10 seconds at 44100 Hz are 441000. The
        // product is formed in 64 bits because 32767 seconds at 192000 Hz would overflow 32.
        if (ThePreferences().gUseRecordTime &&
            ThePlayback().record.gSGRecordFrames[segment] >=
                int64_t(ThePlayback().record.gRecordingTime) * ThePreferences().gSGRecordRateL)
            return kStopItem;
        // A segment over the size limit is followed by a new one and the take goes on. An appended
        // take is stopped instead, since RUR_AppendRecordingToFile takes just the first file; the
        // test order keeps a new segment from being opened in that case.
        if (ThePlayback().record.gSGRecordBytes[segment] > ThePlayback().record.gMaxRecordBytes)
        {
            if (RUR_RecordFlag(RecordFlag::appendToDocument) || !RUR_SGNextSegment())
                return kStopItem;
        }
    }
    // Tested for every item and not just when idle. With 10,000,000 bytes free the take stops once
    // more than 9,475,712 are written.
    if (int64_t(TheDialogs().record.sRun.freeBytes) - RUR_RecordBytesTotal() < kDiskReserve)
        return kStopItem;
    // SGIdle is called here, as a side effect of the test, on each pass of a Sound Input take. An
    // error from it ends the take by the normal Stop, so what was recorded is still saved.
    if (!RUR_RecordThroughDriver() && ThePlayback().record.gSG && SGIdle(ThePlayback().record.gSG) != noErr)
    {
        ErrMessText(
            "The recording stopped because the sound input device went away.  What was recorded until "
            "then is kept.",
            0);
        return kStopItem;
    }
    // Like the other limits, a failed write returns Stop, and the loop then ends and offers the
    // take for saving.
    if (RUR_RecordWriteError() != noErr)
    {
        ErrMessText("The recording stopped because the record disk could not take more audio.  What was "
                    "recorded until then is kept.",
                    0);
        return kStopItem;
    }
    return item;
}

} // namespace

// Draws around the rectangle, not in it: two grey frames one and two pixels outside, then two
// lines along the bottom and the right edge, each a pixel further down and right. Up to four
// pixels beyond those edges are painted, so neighbouring items need that much room.
void FrameRectWithShading(Rect r)
{
    Rect outer = r;
    InsetRect(&outer, -1, -1);
    RGBColor key{0x8000, 0x8000, 0x8000};
    RGBForeColor(&key);
    FrameRect(&outer);
    InsetRect(&outer, -1, -1);
    FrameRect(&outer);
    RGBForeColor(&waveColor[10]);
    // The second pass shifts every point by one, which gives the shading its slanted ends at the
    // lower left and upper right corners.
    for (int16_t i = 0; i < 2; ++i)
    {
        MoveTo(int16_t(r.left - 2 + i), int16_t(r.bottom + 2 + i));
        LineTo(int16_t(r.right + 2 + i), int16_t(r.bottom + 2 + i));
        LineTo(int16_t(r.right + 2 + i), int16_t(r.top - 2 + i));
    }
    ForeColor(blackColor);
}

void RUR_UpdateTimeLeft(DialogRef dialog)
{
    // Called on each idle pass; an unchanged count returns at once, so the text does not flicker.
    const int64_t left = FramesLeft();
    if (left == TheDialogs().record.gLastRecordDurationLeft)
        return;
    char text[64];
    // The time shown does not go below zero, although the count kept for the comparison may.
    RUR_MakeTimeStringL(nullptr, double(ThePreferences().gSGRecordRateL), std::max<int64_t>(left, 0), false,
                        2, text, true);
    SetPortDialogPort(dialog);
    const Rect r = ItemRect(dialog, kTimeLeftItem);
    EraseRect(&r);
    TextFont(kFontIDGeneva);
    TextSize(10);
    if (left < 15)
    {
        RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
    }
    else
        ForeColor(blackColor);
    DrawRecordText((std::string(text) + " left").c_str(), int16_t(r.left + 2), int16_t(r.top + 12));
    ForeColor(blackColor);
    // Noted after drawing, so the next call compares with what is on the screen.
    TheDialogs().record.gLastRecordDurationLeft = left;
}

// Draws the latest buffer from the take's overview. The overview is a run of 32-bit values, a
// lowest and a highest for each channel in turn, so one entry has two values in mono and four in
// stereo.
void DrawRecordingBuffer(DialogRef dialog, Rect r)
{
    const int16_t channels = ThePreferences().gSGRecordChannels == 2 ? 2 : 1;
    const size_t entrySize = size_t(channels) * 2;
    // Without an overview, or with compressed input, the panel is left as it was painted before.
    if (!ThePlayback().record.gSGRecordOverview || ThePlayback().record.gSGRecordCompressor != kRawSoundFormat)
        return;
    // The count is in values, so it is divided by the entry size. With 4000 stereo values there
    // are 1000 entries; a buffer size of 4096 gives n = 16, and entries 984 to 999 are drawn.
    const int64_t end = ThePlayback().record.gSGRecordOverviewCount / int64_t(entrySize);
    // The handle is dereferenced once and the pointer used throughout the loop, so nothing in it
    // may resize or move the block.
    const auto* stored = reinterpret_cast<const int32_t*>(*ThePlayback().record.gSGRecordOverview);
    const int64_t n = ThePlayback().record.gSGLastBufferSize / 256;
    const int64_t start = end - n;
    // Early in a take there may be fewer entries than one buffer needs. Returning here also keeps
    // the division by n below from being by zero.
    if (n <= 0 || start < 0)
        return;
    SetPortDialogPort(dialog);
    // Both colour preferences are clamped to the table before they index it.
    const RGBColor& back =
        waveColor[std::clamp<int16_t>(ThePreferences().lastBackColor, 0, kWaveColorCount - 1)];
    const RGBColor& wave =
        waveColor[std::clamp<int16_t>(ThePreferences().lastWaveColor, 0, kWaveColorCount - 1)];
    RGBForeColor(&back);
    PaintRect(&r);
    const int height = r.bottom - r.top;
    // Pixels for one sample step, chosen by depth because the values are in the recording's own
    // range. A 16-bit value of 16384 in a panel 100 pixels high gives 16384 * 100 / 65536 = 25
    // pixels from the centre, half of the way to the edge.
    double scale = ThePreferences().gSGRecordBits <= 16   ? height / 65536.0
                   : ThePreferences().gSGRecordBits == 24 ? height / 8388607.0 / 2
                                                          : height / 2147483647.0 / 2;
    int centre[2];
    // In stereo each channel gets half the height, so the scale is halved and the centres lie at
    // one and three quarters: 25 and 75 pixels down in a panel 100 high. In mono both centres are
    // the middle.
    if (channels == 2)
    {
        scale /= 2;
        centre[0] = r.top + height / 4;
        centre[1] = centre[0] + 2 * (height / 4);
    }
    else
        centre[0] = centre[1] = r.top + height / 2;
    // The entries are spread over the full width: 16 entries in 320 pixels stand 20 apart. The
    // position is summed as a double, so fractions are not lost between entries.
    const double step = double(r.right - r.left) / double(n);
    RGBForeColor(&wave);
    double x = r.left;
    for (int64_t e = start; e < end; ++e, x += step)
    {
        const int16_t h = int16_t(x);
        for (int c = 0; c < channels; ++c)
        {
            // The lowest and highest values of channel c lie side by side: in stereo entry 10,
            // channel 1 is at 10 * 4 + 2 = 42 and 43.
            const int32_t lo = stored[size_t(e) * entrySize + size_t(c) * 2];
            const int32_t hi = stored[size_t(e) * entrySize + size_t(c) * 2 + 1];
            // Vertical coordinates grow downwards, so the highest value gives the top of the line.
            // Clamping keeps loud samples inside the panel.
            const int16_t top = int16_t(std::clamp<int>(centre[c] - int(hi * scale), r.top, r.bottom - 1));
            const int16_t bottom = int16_t(std::clamp<int>(centre[c] - int(lo * scale), r.top, r.bottom - 1));
            MoveTo(h, top);
            LineTo(h, bottom);
            // Mono lines are drawn two pixels wide, except where the second would fall outside the
            // right edge.
            if (channels == 1 && h + 1 < r.right)
            {
                MoveTo(int16_t(h + 1), top);
                LineTo(int16_t(h + 1), bottom);
            }
        }
    }
    ForeColor(blackColor);
}

// The filter for both the record and the settings dialog. Returning true ends the ModalDialog call
// with the item set here; item 0 matches no case in either loop, so it swallows an event. Events
// not used go on to myAboutFilter.
Boolean myRecordFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* item)
{
    // Taken from the message of every event but meaningful for key events alone; the other cases
    // do not read it.
    const uint8_t keyCode = uint8_t((event->message & keyCodeMask) >> 8);
    const bool command = (event->modifiers & cmdKey) != 0;
    switch (event->what)
    {
    case nullEvent:
        // With null events wanted, idle time comes back as kFilterIdleItem, which drives the
        // waveform, the time left and the idle limits. Otherwise, as in the settings dialog, idle
        // time goes to looking for changed disks.
        if (gMDWantsNullEvents)
        {
            RUR_TaskManager();
            *item = kFilterIdleItem;
            return true;
        }
        RUR_UpdateDisks();
        break;
    case keyDown:
        // The computer keyboard plays notes while the dialog is up, as in the main loop.
        if (ThePreferences().gKeyboardMIDI && RUR_PlayMIDIKeys(char(event->message & charCodeMask), 1))
        {
            *item = 0;
            return true;
        }
        // Shift and the 1 key silence the MIDI notes. The test stands after the note keys, so a
        // key that played a note does not get here.
        if (keyCode == kRecordKeyOne && (event->modifiers & shiftKey))
        {
            RUR_MIDIPanic();
            *item = 0;
            return true;
        }
        // Taken before myAboutFilter sees it, so Return and both Enter keys mean Record here and
        // not the dialog's default button.
        if (keyCode == kRecordKeyReturn || keyCode == kRecordKeyEnter || keyCode == kRecordKeyPadEnter)
        {
            *item = kRecordItem;
            return true;
        }
        if (keyCode == kRecordKeySpace && TheDialogs().record.gRecordDialogUp)
        {
            *item = kPauseItem;
            return true;
        }
        // Command-period gives item 2, which is Stop in the record dialog and Cancel in the
        // settings dialog.
        if (command && keyCode == kRecordKeyPeriod)
        {
            *item = kStopItem;
            return true;
        }
        break;
    // Releases the note that the matching key press began; a key that plays nothing goes on to the
    // shared filter.
    case keyUp:
        if (ThePreferences().gKeyboardMIDI && RUR_PlayMIDIKeys(char(event->message & charCodeMask), 0))
        {
            *item = 0;
            return true;
        }
        break;
    default:
        break;
    }
    return myAboutFilter(dialog, event, item);
}

void MyModalRecordDialog(DialogItemIndex* item, DialogRef)
{
    // Keys lit or unlit by MIDI input are drawn here while the dialog keeps the main loop away.
    if (gMIDIKeysRedraw.exchange(0))
        RUR_MIDIWindowDraw();
    ModalDialog(myRecordFilter, item);
}

void RUR_DoRecordDialog()
{
    ThePlayback().record.gInputMetersInitialized = 0;
    // Refused while audio plays, before any recording channel is taken.
    if (RUR_AQCount() > 0)
    {
        ErrMessText("You cannot configure the record settings while Zeph™ is playing audio.  Please stop the "
                    "current audio and try again.",
                    0);
        return;
    }
    if (RUR_RecordThroughDriver())
        RUR_ASIODetermineRecordSettings();
    else if (RUR_SGSetupSoundChannel() != noErr)
    {
        ErrMessText(
            "Zeph™ was unable to obtain a recording channel.  Make sure no other applications are Record "
            "Enabled on this recording device and then try again.",
            0);
        return;
    }
    else
        RUR_DetermineRecordSettings();
    // Checked once the input's settings are known, because the refusal compares them with the
    // document.
    if (const std::string refusal = AppendRefusal(); !refusal.empty())
    {
        ErrMessText(refusal.c_str(), 0);
        return;
    }
    TheDialogs().record.gLastRecordDurationLeft = -1;
    GrafPtr savedPort = nullptr;
    GetPort(&savedPort);
    TransportStop();
    RUR_UpdateDisks();
    // -1 stands for no disk found. The loop stops at the first disk without noPermission set;
    // RecordDisk falls back on this index, so it must be valid before the call below.
    TheDialogs().record.gLargestRecDisk = -1;
    for (int16_t i = 0; i < numDrives; ++i)
        if (!drives[i].noPermission)
        {
            TheDialogs().record.gLargestRecDisk = i;
            break;
        }
    if (TheDialogs().record.gLargestRecDisk < 0)
    {
        ErrMessText("Unable to find a drive to record to.", 0);
        return;
    }
    // The run starts from a clean state: neither recording nor paused. The disk is picked before
    // its free space is read, since the index selects the entry.
    TheDialogs().record.sRun = RecordRun{};
    TheDialogs().record.sRun.diskIndex = RecordDisk();
    TheDialogs().record.sRun.freeBytes = drives[TheDialogs().record.sRun.diskIndex].freeBytes;
    DialogRef dialog = GetNewDialog(kRecordDialogID, nullptr, WindowRef(-1));
    if (!dialog)
        return;
    // Set only after the dialog exists, so the returns above need no cleaning up. Each flag raised
    // from here on is lowered again after the loop.
    TheDialogs().record.gRecordDialogUp = 1;
    gMIDIClicksInDialog = 1;
    InitCursor();
    // The movie option stays off and dimmed: playing the document's movie along with the take needs a
    // movie that runs on its own clock (StartMovie, StopMovie), and the platform's movies only show
    // the frame at the time they are given, following the document's playback (RUR_MovieFollow).
    DisableAControl(dialog, kMovieItem);
    PrepareInput();
    // From now on the filter returns idle items. Without them the take's time and size limits
    // would not be tested while the user does nothing.
    gMDWantsNullEvents = 1;
    ThePlayback().record.gMeteringInput = 1;
    ShowWindow(GetDialogWindow(dialog));
    RedrawRecord(dialog, false);

    DialogItemIndex item = 0;
    for (;;)
    {
        MyModalRecordDialog(&item, dialog);
        // Whatever the user did, the limits have the last word: the item may come back as Stop.
        item = CheckLimits(item);
        if (item == kStopItem)
            break;
        switch (item)
        {
        case kFilterIdleItem:
            if (TheDialogs().record.sRun.recording)
                DrawRecordingBuffer(dialog, ItemRect(dialog, kRecordWaveItem));
            RUR_UpdateTimeLeft(dialog);
            break;
        case kRecordItem:
            StartTake(dialog);
            break;
        case kPauseItem:
            TogglePause(dialog);
            break;
        case kRecordSettingsItem:
            // The settings stay fixed during a take, whose file was opened with the present
            // format.
            if (TheDialogs().record.sRun.recording)
            {
                ErrMessText(
                    "You may not change the Record Settings during recording.  Please stop the recording "
                    "first before configuring the Record Settings.",
                    0);
                break;
            }
            // The channel is given up before the settings dialog, which opens and disposes of its
            // own. It must therefore be set up again afterwards, as below.
            RUR_SGDisposeSoundChannel();
            DoRecordSettingsDialog();
            if (RUR_RecordThroughDriver())
                PrepareInput();
            else if (RUR_SGSetupSoundChannel() != noErr)
            {
                ErrMessText(
                    "Zeph™ was unable to obtain a recording channel.  Make sure no other applications are "
                    "Record Enabled on this recording device and then try again.",
                    0);
                // This break leaves just the switch. Setting the item to Stop lets the test after
                // the switch end the loop.
                item = kStopItem;
                break;
            }
            else
            {
                RUR_DetermineRecordSettings();
                PrepareInput();
            }
            // A refusal is shown and the dialog stays up: the person can change the settings again or
            // close it; Record refuses the same way until the settings fit.
            if (const std::string refusal = AppendRefusal(); !refusal.empty())
                ErrMessText(refusal.c_str(), 0);
            // The settings may name another disk, so both the index and the free space are taken
            // again; the time left depends on them.
            TheDialogs().record.sRun.diskIndex = RecordDisk();
            TheDialogs().record.sRun.freeBytes = drives[TheDialogs().record.sRun.diskIndex].freeBytes;
            RedrawRecord(dialog, false);
            break;
        case kFilterRedrawItem:
            RedrawRecord(dialog, true);
            break;
        default:
            break;
        }
        if (item == kStopItem)
            break;
    }
    TransportStop();
    // Copied now because the saving below comes after the dialog's end, and sRun is reset on the
    // way out. A paused take still counts, as pausing leaves recording set.
    const bool tookPlace = TheDialogs().record.sRun.recording;
    if (tookPlace)
        TheDialogs().record.gMadeRecording = 1;
    DisposeDialog(dialog);
    // The Sound Input path's play-through goes off; the driver's capture for metering stops (a take's
    // capture stops with the take).
    if (!RUR_RecordThroughDriver())
        DoRecordMonitor(false);
    else if (!tookPlace)
        RUR_ASIOStopRecording();
    ThePlayback().record.gMeteringInput = 0;
    gMDWantsNullEvents = 0;
    // Saving begins only here, with the record dialog gone and idle events off, because it puts up
    // dialogs of its own. The channel is disposed of after the take is finished.
    if (tookPlace)
        RUR_SGStopRecording();
    RUR_SGDisposeSoundChannel();
    SetPort(savedPort);
    TheDialogs().record.gRecordDialogUp = 0;
    gMIDIClicksInDialog = 0;
    TheDialogs().record.sRun = RecordRun{};
}

// Puts the take into the current document without copying its samples: a workspace is made, its
// own file is exchanged for the take's, and the document accepts it. A false result makes
// RUR_SGStopRecording offer the save dialog.
Boolean RUR_AppendRecordingToFile()
{
    RURWin* doc = CurrentDocument();
    if (!doc || !doc->editList)
        return false;
    if (doc->editList->length == 0)
        doc->bits = ThePreferences().gSGRecordBits;
    // Just the first segment is taken, which is why CheckLimits does not start a second one while
    // appending.
    const int32_t frames = int32_t(ThePlayback().record.gSGRecordFrames[0]);
    const int16_t slot = APM_MakeWorkspace(doc, 0, 0, frames, ThePreferences().gSGRecordBits);
    if (slot < 0)
    {
        ErrMessText("An error occurred attempting to append the recording into the audio document.", 0);
        return false;
    }
    RURFile* ws = &availRUR[slot];
    // The workspace takes the take's file over; its samples begin after the AIFF header.
    FSClose(ws->dataRef);
    // The workspace came with a file of its own. It is closed and deleted before the spec is
    // overwritten, since afterwards nothing here would name it.
    FSpDelete(&ws->spec);
    ws->spec = ThePlayback().record.gSGRecordFile[0];
    ws->dataRef = 0;
    if (FSpOpenDF(&ws->spec, fsRdWrPerm, &ws->dataRef) != noErr)
    {
        ws->dataRef = 0;
        APM_DeleteWorkspace(ws);
        ErrMessText("An error occurred attempting to append the recording into the audio document.", 0);
        return false;
    }
    ws->resRef = -1;
    // The fields describe the take's file as it was recorded. The offset makes reading start at
    // the samples and not at the file's first byte.
    ws->dataOffset = RUR_RecordDataOffset();
    ws->frames = frames;
    ws->bits = ThePreferences().gSGRecordBits;
    ws->channels = ThePreferences().gSGRecordChannels;
    ws->rate = ThePreferences().gSGRecordRateL;
    // Kept before the edit, which may move the selection; the undo entry below needs the place
    // where the take went in.
    const int32_t start = doc->selStart;
    if (APM_AcceptWorkspace(doc, ws, true, 0, -1, -1, doc->selStart, doc->selEnd) != 0)
    {
        ErrMessText("An error occurred while attempting to append the recording to the audio document.", 0);
        return false;
    }
    RUR_WinMakeUndoable(doc, "Append Recording", start, frames, true);
    doc->redrawMode = -1;
    if (WindowRef w = doc->window)
        InvalWindowRect(w, CA_GetPortRect(w));
    // The file belongs to the document now.
    ThePlayback().record.gSGRecordFile[0].name[0] = 0;
    return true;
}

namespace
{
// The name a segment is saved under, as a length-prefixed name (RUR_RecordingFileName).
void SavedName(const std::string& chosen, int16_t side, bool split, Str255 out)
{
    // The name is at most 255 bytes long, so its length fits the first byte of the Str255 and the
    // copy fits behind it.
    const std::string name = RUR_RecordingFileName(chosen, side, split);
    out[0] = uint8_t(name.size());
    std::memcpy(out + 1, name.data(), name.size());
}

// The name typed in the save dialog, whole: its FSSpec carries a name of 64 bytes or
// more only in its catalog form.
std::string ChosenName(const StandardFileReply& reply)
{
    // The full name is preferred when the reply has one. RUR_SGStopRecording calls this before
    // releasing sfReserved1; the other order would read a freed string.
    if (reply.sfReserved1)
        if (std::string typed = platform::cf::ToUTF8(reply.sfReserved1); !typed.empty())
            return typed;
    return std::string(reinterpret_cast<const char*>(reply.sfFile.name + 1), reply.sfFile.name[0]);
}

} // namespace

std::string RUR_RecordingFileName(const std::string& chosen, int16_t side, bool split)
{
    // Room for the side's ending is set aside before the name is cut, and the cut falls between
    // whole UTF-8 characters. A name of 300 plain letters becomes 253 letters and ".L", 255 bytes,
    // so the two sides keep different names.
    const size_t suffix = split ? 2 : 0;
    std::string name = chosen.substr(0, platform::UTF8PrefixLength(chosen, 255 - suffix));
    if (split)
        name += side ? ".R" : ".L";
    return name;
}

namespace
{
// Gives a take's file the name in the folder of target: a new file there takes the take's contents
// over (one volume: nothing is copied), then gets the name. noErr, or the error after its message.
OSErr MoveTakeFile(int16_t slot, const FSSpec& target, ConstStr255Param name, FSSpec* saved)
{
    char tempName[40];
    // The slot is added to the tick count, so the two sides of a split take get different names
    // even within one tick.
    std::snprintf(tempName, sizeof tempName, "Temp Rec File %ld", long(TickCount()) + slot);
    Str255 ptemp;
    PStrFromUTF8(tempName, ptemp);
    FSSpec made{};
    FSMakeFSSpec(target.vRefNum, target.parID, ptemp, &made);
    OSErr err = FSpCreate(&made, platform::FourCC("veVA"), RUR_RecordFileType(), 0);
    if (FileErrorText(err, "Creating the new audio file."))
        return err;
    // After the exchange the new file holds the take, and the recording's temporary file holds the
    // empty contents. That one goes later, with the take's other files.
    err = FSpExchangeFiles(&ThePlayback().record.gSGRecordFile[slot], &made);
    if (err != noErr)
    {
        // The new file is still empty when the exchange fails, so it is removed; the take stays in
        // its temporary file for another try.
        FSpDelete(&made);
        if (err == paramErr || err == -1303)
            ErrMessText("You must save the new audio recording to the volume that you recorded onto.", 0);
        else
            ErrMessText("Zeph™ was unable to save the recording because of an error.  Would you like to try "
                        "saving it again?",
                        0);
        return err;
    }
    err = FSpRename(&made, name);
    if (FileErrorText(err, "Giving the file its name."))
        return err;
    // The spec is made again from the final name, so the caller gets the file as it is called now.
    FSMakeFSSpec(target.vRefNum, target.parID, name, saved);
    return noErr;
}

} // namespace

void RUR_SGStopRecording()
{
    // Finishing the take comes first and tells how many segments there are. Zero or less means
    // there is nothing to save.
    const int16_t segments = RUR_SGFinishTake();
    if (segments <= 0)
        return;
    const bool split = RUR_RecordIsSplit() != 0;
    // A split take is never appended: the append choice is off while split stereo is on.
    bool append = RUR_RecordFlag(RecordFlag::appendToDocument) != 0 && !split;
    for (int16_t i = 0; i < segments; ++i)
    {
        // Only the first segment can go into the document. If that fails the append choice is
        // dropped and the same segment falls through to the save dialog, so the recording is not
        // lost.
        if (append && i == 0)
        {
            if (RUR_AppendRecordingToFile())
                continue;
            append = false;
        }
        // A split segment consists of two files, left and right, saved under one chosen name.
        const int16_t sides = split ? 2 : 1;
        // The dialog starts where the user saves files, not in the scratch folder the take was recorded
        // into: the temporary files there are no place to browse.
        StandardFileReply reply{};
        RUR_UserSaveFolder(&reply.sfFile);
        FSSpec opened{};
        bool saved = false;
        for (;;)
        {
            Str255 name, prompt;
            const bool sd2 = RUR_RecordFileType() != platform::FourCC("AIFF");
            PStrFromUTF8(sd2 ? "Audio Recording.sd2" : "Audio Recording.aif", name);
            PStrFromUTF8("Save recording as..", prompt);
            // The reply is reused on each pass so that the folder last chosen is kept. sfGood is
            // cleared so that an accepted answer from an earlier pass cannot pass for a new one.
            reply.sfGood = 0;
            RUR_SaveGenericDocument(&reply, name, prompt, kNotSavedRecording, RUR_RecordFileType(),
                                    platform::FourCC("veVA"));
            const std::string chosen = ChosenName(reply);
            if (reply.sfReserved1)
            {
                // The full name is handed over anew on each pass, so it is released on each pass,
                // and set to null so that the next one does not find a freed string.
                CFRelease(reply.sfReserved1);
                reply.sfReserved1 = nullptr;
            }
            if (!reply.sfGood)
                break;
            // MoveTakeFile exchanges file contents, which works within one volume only. This is
            // tested before any existing file is deleted.
            if (reply.sfFile.vRefNum != ThePlayback().record.gSGRecordFile[RUR_RecordFileSlot(i, 0)].vRefNum)
            {
                ErrMessText("You must save the new audio recording to the volume that you recorded onto.", 0);
                continue;
            }
            // All sides are checked and cleared before the first file is moved. If the right
            // side's name is refused, the left side has not been moved yet and both can be given
            // another name.
            bool refused = false;
            for (int16_t side = 0; side < sides && !refused; ++side)
            {
                Str255 final;
                SavedName(chosen, side, split, final);
                FSSpec target{};
                FSMakeFSSpec(reply.sfFile.vRefNum, reply.sfFile.parID, final, &target);
                if (RUR_FileInUse(&target, nullptr))
                {
                    ErrMessText("Zeph™ cannot replace an audio document that is already open.  Please choose "
                                "another name or destination folder for the new audio recording.",
                                0);
                    refused = true;
                    break;
                }
                Boolean overwrite = false;
                // A file already there must be approved for replacement and then deleted; a
                // refusal or a failed deletion brings the save dialog up again.
                if (!RUR_FileExistsReplace(&target, &overwrite) ||
                    (overwrite && FileErrorText(FSpDelete(&target), "Deleting existing file before write.")))
                    refused = true;
            }
            if (refused)
                continue;
            bool moved = true;
            for (int16_t side = 0; side < sides && moved; ++side)
            {
                Str255 final;
                SavedName(chosen, side, split, final);
                FSSpec done{};
                moved = MoveTakeFile(RUR_RecordFileSlot(i, side), reply.sfFile, final, &done) == noErr;
                // The left side's file is kept for opening. Without a split it is the only side.
                if (moved && side == 0)
                    opened = done;
            }
            if (!moved)
                continue;
            saved = true;
            break;
        }
        // The inner loop ends in two ways, saved or cancelled, and sfGood is clear just after a
        // cancel.
        if (!reply.sfGood)
        {
            // A cancel discards the segments not yet saved.
            break;
        }
        // A split segment opens by its left file.
        if (saved && ThePreferences().gOpenAfterSaveRec && TheDialogs().record.sOpener)
            TheDialogs().record.sOpener(opened);
    }
    // Removes the temporary files that remain, including those of cancelled segments. An appended
    // take had its file name cleared beforehand, so the document keeps that file.
    RUR_SGDeleteTakeFiles(0);
    RUR_UpdateDisks();
    RUR_DisposeLiveRedux();
}

namespace
{
// Entry i is item i + 1 of the rate menu, both when the menu is built and when the choice is
// stored. 44100 is item 3, the default in MakeSettingsMenus, so an entry added before it changes
// that number.
constexpr int32_t kSettingsRates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// The Record Settings dialog's pop-up menus, in the menu list while the dialog is up, and the items
// they start at.
struct SettingsMenus
{
    MenuRef disks, formats, rates, bits, chans, plugs;
    int16_t diskChoice, rateValue;
};

void AppendItems(MenuRef menu, std::initializer_list<const char*> items)
{
    Str255 text;
    for (const char* item : items)
    {
        PStrFromUTF8(item, text);
        AppendMenuItemText(menu, text);
    }
}

// Disks: "Largest drive", a separator, then each scratch disk, those that cannot be written disabled.
MenuRef MakeDiskMenu()
{
    // The disks are looked up again first, so that the item numbers fit the present list.
    RUR_UpdateDisks();
    MenuRef disks = MakeRecordMenu(3213, "Disks:");
    // These two items put drive i at item i + 3, the offset that RecordDisk takes off again.
    AppendItems(disks, {"Largest drive", "-"});
    DisableMenuItem(disks, 2);
    for (int16_t i = 0; i < numDrives; ++i)
    {
        AppendMenuItemText(disks, drives[i].name);
        // A disk that cannot be written is dimmed and not left out; leaving it out would shift the
        // numbers of those after it.
        if (drives[i].noPermission)
            DisableMenuItem(disks, MenuItemIndex(i + 3));
    }
    return disks;
}

SettingsMenus MakeSettingsMenus()
{
    SettingsMenus m{};
    m.disks = MakeDiskMenu();
    m.formats = MakeRecordMenu(2021, "Format:");
    AppendItems(m.formats, {"AIFF", "Sound Designer II"});
    // A stored disk that is no longer there is shown as item 1, the largest drive.
    m.diskChoice =
        RUR_RecordDiskChoice() >= 3 && RUR_RecordDiskChoice() - 3 < numDrives ? RUR_RecordDiskChoice() : 1;
    m.rates = MakeRecordMenu(3215, "Rates:");
    // Used when the recording's rate is not in the table.
    m.rateValue = 3;
    for (size_t i = 0; i < std::size(kSettingsRates); ++i)
    {
        char r[16];
        std::snprintf(r, sizeof r, "%d Hz", int(kSettingsRates[i]));
        AppendItems(m.rates, {r});
        if (kSettingsRates[i] == ThePreferences().gSGRecordRateL)
            m.rateValue = int16_t(i + 1);
    }
    m.bits = MakeRecordMenu(3216, "Bits:");
    AppendItems(m.bits, {"16-bit", "24-bit", "32-bit"});
    m.chans = MakeRecordMenu(3217, "Channels:");
    AppendItems(m.chans, {"Mono", "Stereo"});
    m.plugs = MakeRecordMenu(3214, "Plugs:");
    // The pop-ups of the dialog find their menus in the menu list.
    for (MenuRef menu : {m.disks, m.formats, m.rates, m.bits, m.chans, m.plugs})
        InsertMenu(menu, hierMenu);
    return m;
}

void DisposeSettingsMenus(const SettingsMenus& m)
{
    // Taken out of the menu list before it is disposed of, so the list does not keep a menu that
    // no longer exists.
    for (MenuRef menu : {m.disks, m.formats, m.rates, m.bits, m.chans, m.plugs})
    {
        DeleteMenu(GetMenuID(menu));
        DisposeMenu(menu);
    }
}

// The input: metered while the dialog is up, and heard when the monitor choice is on (the Sound
// Input path's play-through, the driver's copy to its outputs).
void StartSettingsInput(bool driver)
{
    ThePlayback().record.gInputMetersInitialized = 0;
    if (driver)
    {
        // The driver is started just when it is to be heard. The Sound Input path below starts its
        // preview either way, and so has levels to show.
        if (RUR_RecordFlag(RecordFlag::monitorInput))
            RUR_ASIOStartRecording(true, true);
    }
    else
    {
        PrepareRecordingHardware2();
        DoRecordMonitor(RUR_RecordFlag(RecordFlag::monitorInput));
        RUR_SGStartPreview();
    }
    ThePlayback().record.gMeteringInput = 1;
}

// While split stereo is on, the append choice is disabled and shown off.
void ShowAppendChoice(DialogRef dialog, bool split, int16_t append)
{
    // The append argument is the choice to show again once split stereo is off; the box itself
    // cannot hold it, being cleared while split is on.
    if (split)
    {
        DisableAControl(dialog, 20);
        SetDialogItemControlValue(dialog, 20, 0);
    }
    else
    {
        EnableAControl(dialog, 20);
        SetDialogItemControlValue(dialog, 20, append);
    }
}

// Items: 1 OK, 2 Cancel, 6 Disk, 12 automatic gain, 14 file format, 16 plug-in, 18 split stereo,
// 19 monitor, 20 append, 21 timed recording, 22 through the inserts, 23 open after save; 24-26 the
// input's rate, bits and channels.
void SetSettingsItems(DialogRef dialog, const SettingsMenus& m, bool driver)
{
    AssignPopup(dialog, 6, m.disks, 0, m.diskChoice);
    AssignPopup(dialog, 14, m.formats, 0, int16_t(RUR_RecordFileFormat() == 1 ? 1 : 2));
    AssignPopup(dialog, 16, m.plugs, 0, 1);
    AssignPopup(dialog, 24, m.rates, 0, m.rateValue);
    // Depths are shown by position: 16 is item 1, 24 item 2 and 32 item 3. Any other depth shows
    // as 16-bit.
    AssignPopup(dialog, 25, m.bits, 0,
                int16_t(ThePreferences().gSGRecordBits == 32   ? 3
                        : ThePreferences().gSGRecordBits == 24 ? 2
                                                               : 1));
    AssignPopup(dialog, 26, m.chans, 0, int16_t(ThePreferences().gSGRecordChannels == 2 ? 2 : 1));
    // The plug-in menu has no items, so its pop-up is dimmed.
    DisableAControl(dialog, 16);
    // The driver records at its own rate.
    if (driver)
        DisableAControl(dialog, 24);
    StartSettingsInput(driver);
    // Automatic gain: only a device that answers for it (neither SDL2 capture nor the headless input
    // does: the box stays disabled).
    if (driver || !RUR_DeviceHasGainControl())
        DisableAControl(dialog, 12);
    SetDialogItemControlValue(dialog, 12, RUR_RecordFlag(RecordFlag::autoGain));
    SetDialogItemControlValue(dialog, 19, RUR_RecordFlag(RecordFlag::monitorInput));
    DisableAControl(dialog, 7);
    // Recording through the inserts: the driver's path only.
    if (!driver)
        DisableAControl(dialog, 22);
    SetDialogItemControlValue(dialog, 22, ThePreferences().gRecordWithVST);
    SetDialogItemControlValue(dialog, 18, RUR_RecordFlag(RecordFlag::splitStereo));
    SetDialogItemControlValue(dialog, 20, RUR_RecordFlag(RecordFlag::appendToDocument));
    // Comes after the plain values are set, because split stereo overrides the append box.
    ShowAppendChoice(dialog, RUR_RecordFlag(RecordFlag::splitStereo),
                     RUR_RecordFlag(RecordFlag::appendToDocument));
    SetDialogItemControlValue(dialog, 21, ThePreferences().gUseRecordTime);
    SetDialogItemControlValue(dialog, 23, ThePreferences().gOpenAfterSaveRec);
}

// The monitor choice: the input is heard, or no longer, at once.
void ToggleSettingsMonitor(DialogRef dialog, bool driver)
{
    // The new state is the opposite of what the box shows now.
    const bool on = GetDialogItemControlValue(dialog, 19) == 0;
    SetDialogItemControlValue(dialog, 19, on ? 1 : 0);
    if (driver)
    {
        // Captured again: to monitor and meter, or, the monitor off, only to meter.
        RUR_SetRecordFlag(RecordFlag::monitorInput, on);
        RUR_ASIOStartRecording(on, true);
    }
    else
        DoRecordMonitor(on);
    ThePlayback().record.gInputMetersInitialized = 0;
}

// Timed recording goes off at once, and on once the number of seconds is accepted.
void ToggleTimedRecording(DialogRef dialog)
{
    if (ThePreferences().gUseRecordTime)
        ThePreferences().gUseRecordTime = 0;
    else
    {
        // The stored time is brought into 1 to 32767, the same range the question accepts, so a
        // time of 0 is offered as 1.
        int32_t seconds = std::clamp<int32_t>(ThePlayback().record.gRecordingTime, 1, 32767);
        if (APM_PollUser("Recording Time", "Record for:", "sec.",
                         "You can instruct Zeph™ to record for a specified number of seconds by typing into "
                         "this dialog.  For example, type 600 for 10 minutes of recording.  Zeph will stop "
                         "the recording after this duration of audio has been recorded.",
                         "", "", "", 1, 32767, seconds, &seconds) == 0)
        {
            ThePlayback().record.gRecordingTime = seconds;
            ThePreferences().gUseRecordTime = 1;
        }
        // The question covered part of this dialog and drew in its own port, so the port is set
        // again and the dialog redrawn.
        SetPortDialogPort(dialog);
        DrawDialog(dialog);
    }
    SetDialogItemControlValue(dialog, 21, ThePreferences().gUseRecordTime);
}

// Runs the dialog until OK (1) or Cancel (2), which it returns; the items that act at once do so.
DialogItemIndex RunSettingsDialog(DialogRef dialog, bool driver)
{
    DialogItemIndex item = 0;
    // Remembers the append choice while split stereo hides it. Turning split on and off again
    // brings back what the user had set.
    int16_t appendChoice = RUR_RecordFlag(RecordFlag::appendToDocument);
    for (;;)
    {
        MyModalRecordDialog(&item, dialog);
        if (item == 1 || item == 2)
            return item;
        switch (item)
        {
        case 19:
            ToggleSettingsMonitor(dialog, driver);
            break;
        case 12: // automatic gain on the device at once
            // Switches the live gain state and shows it in the box; the stored flag follows on OK.
            ThePlayback().record.rpuGainControl = ThePlayback().record.rpuGainControl ? 0 : 1;
            DoGainControl(ThePlayback().record.rpuGainControl != 0);
            SetDialogItemControlValue(dialog, 12, ThePlayback().record.rpuGainControl);
            break;
        case 3: // the device's own settings
            if (driver)
                RUR_ASIOHardwareSettings();
            else
            {
                DoRecordingOptions();
                RUR_DetermineRecordSettings();
            }
            SetPortDialogPort(dialog);
            DrawDialog(dialog);
            break;
        case 22:
            ThePreferences().gRecordWithVST = ThePreferences().gRecordWithVST ? 0 : 1;
            SetDialogItemControlValue(dialog, 22, ThePreferences().gRecordWithVST);
            break;
        case 18:
            SetDialogItemControlValue(dialog, 18, GetDialogItemControlValue(dialog, 18) ? 0 : 1);
            ShowAppendChoice(dialog, GetDialogItemControlValue(dialog, 18) != 0, appendChoice);
            break;
        case 20:
        case 23:
            SetDialogItemControlValue(dialog, item, GetDialogItemControlValue(dialog, item) ? 0 : 1);
            // Noted on each click on the append box, so that ShowAppendChoice has the latest
            // choice to put back.
            if (item == 20)
                appendChoice = GetDialogItemControlValue(dialog, 20);
            if (item == 23)
                ThePreferences().gOpenAfterSaveRec = uint8_t(GetDialogItemControlValue(dialog, 23));
            break;
        case 21:
            ToggleTimedRecording(dialog);
            break;
        case kFilterRedrawItem:
            DrawDialog(dialog);
            break;
        default:
            break;
        }
    }
}

// OK keeps the dialog's choices.
void StoreSettingsChoices(DialogRef dialog)
{
    // The boxes are read as they stand. With split stereo on, the append box shows off, so the two
    // choices are not stored together.
    RUR_SetRecordFlag(RecordFlag::monitorInput, GetDialogItemControlValue(dialog, 19) != 0);
    RUR_SetRecordFlag(RecordFlag::autoGain, GetDialogItemControlValue(dialog, 12) != 0);
    RUR_SetRecordFlag(RecordFlag::appendToDocument, GetDialogItemControlValue(dialog, 20) != 0);
    RUR_SetRecordFlag(RecordFlag::splitStereo, GetDialogItemControlValue(dialog, 18) != 0);
    RUR_SetRecordFileFormat(GetDialogItemControlValue(dialog, 14) == 2 ? 2 : 1);
    // Stored as the menu's item number: 1 for the largest drive, 3 and up for a disk.
    RUR_SetRecordDiskChoice(GetDialogItemControlValue(dialog, 6));
    const int16_t rate = GetDialogItemControlValue(dialog, 24);
    // An item outside the table leaves the rate as it was and is not used as an index.
    if (rate >= 1 && rate <= int16_t(std::size(kSettingsRates)))
        ThePreferences().gSGRecordRateL = kSettingsRates[rate - 1];
    const int16_t depth = GetDialogItemControlValue(dialog, 25);
    ThePreferences().gSGRecordBits = depth == 3 ? 32 : depth == 2 ? 24 : 16;
    ThePreferences().gSGRecordChannels = GetDialogItemControlValue(dialog, 26) == 2 ? 2 : 1;
}

} // namespace

OSErr DoRecordSettingsDialog()
{
    if (RUR_AQCount() > 0)
    {
        ErrMessText("You cannot configure the record settings while Zeph™ is playing audio.  Please stop the "
                    "current audio and try again.",
                    0);
        return paramErr;
    }
    const bool driver = RUR_RecordThroughDriver();
    // Only the Sound Input path needs a channel; the test order keeps the driver path from asking
    // for one.
    if (!driver && RUR_SGSetupSoundChannel() != noErr)
    {
        ErrMessText(
            "Zeph™ could not start recording because there was an error while trying to open a new sound "
            "channel.  Make sure no other applications are recording through QuickTime™ and try again.",
            0);
        return paramErr;
    }
    // 0 stands for a format never chosen; it becomes 1, AIFF.
    if (RUR_RecordFileFormat() == 0)
        RUR_SetRecordFileFormat(1);
    // The rate shown is the one the driver records at: the device's own.
    if (driver)
        RUR_ASIODetermineRecordSettings();
    GrafPtr savedPort = nullptr;
    GetPort(&savedPort);
    // Kept because its check box writes the preference at the click; Cancel puts this value back.
    const Boolean openAfterSaveAtOpening = ThePreferences().gOpenAfterSaveRec;
    // Made before the dialog, whose pop-ups look for their menus in the list. If the dialog cannot
    // be made, the menus must be disposed of all the same.
    const SettingsMenus menus = MakeSettingsMenus();
    DialogRef dialog = GetNewDialog(kSettingsDialogID, nullptr, WindowRef(-1));
    if (!dialog)
    {
        DisposeSettingsMenus(menus);
        return resNotFound;
    }
    // Noted before SetSettingsItems, which starts the input and turns metering on.
    const uint8_t wasMetering = ThePlayback().record.gMeteringInput;
    SetSettingsItems(dialog, menus, driver);
    ShowWindow(GetDialogWindow(dialog));
    SetPortDialogPort(dialog);
    DrawDialog(dialog);
    // Idle items are switched off while this dialog runs and the former setting is put back, as
    // the record dialog may be waiting beneath it with idle items on.
    const uint8_t wantedNulls = gMDWantsNullEvents;
    gMDWantsNullEvents = 0;
    if (RunSettingsDialog(dialog, driver) == 1)
        StoreSettingsChoices(dialog);
    else
        ThePreferences().gOpenAfterSaveRec = openAfterSaveAtOpening;
    gMDWantsNullEvents = wantedNulls;
    // The dialog goes before its menus, since its pop-ups still refer to them.
    DisposeDialog(dialog);
    DisposeSettingsMenus(menus);
    SetPort(savedPort);
    // The capture of the dialog ends; a new format takes a new channel.
    if (driver)
        RUR_ASIOStopRecording();
    else
        DoRecordMonitor(false);
    ThePlayback().record.gMeteringInput = wasMetering;
    // The channel is disposed of on both paths. A caller that wants to go on recording sets it up
    // again, as the record dialog does. OK and Cancel both return noErr.
    RUR_SGDisposeSoundChannel();
    return noErr;
}
