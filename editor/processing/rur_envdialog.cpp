/*
 * Runs a modal editor for one envelope, from dialog creation to copying the result back.
 * DoEnvelopeDialog copies the caller's points into a local working envelope and publishes its
 * address with the box and scale in envDialog.sRun, which the filter and the drawing routines
 * read. The event filter turns clicks, drags and the Delete key into edits of the working points,
 * and the dialog loop handles the buttons, the presets and the files. Box pixels and curve values
 * are converted through PlotOf, so drawing and hit-testing agree. One sRun exists, so one such
 * dialog can run at a time.
 */
#include "editor/processing/rur_envdialog.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_key_colors.h"
#include "editor/documents/rur_win.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_envfiles.h"
#include "editor/processing/processing.h"
#include "editor/processing/processing_services.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int16_t kEnvelopeDialogID = 509;
constexpr MenuID kPresetsMenuID = 7799;
// Presets pop-up values: 1 the unsaved shape, 2 a separator, 3 on the files of the envelopes folder.
constexpr int16_t kFirstPresetValue = 3;
// Items 1 and 2 are not named here: the dialog loop tests for them as plain numbers. Both end it,
// and item 1 alone stores the edits.
enum : DialogItemIndex
{
    kBoxItem = 3,
    kLoadItem = 4,
    kAuditionItem = 5,
    kSaveItem = 6,
    kMirrorItem = 7,
    kResetItem = 8,
    kPresetsItem = 9,
    kCheckItem = 10,
};
// A virtual key code, compared with the key code bits of the event and not with its character, so
// the keyboard layout has no part in it.
constexpr uint8_t kDeleteKeyCode = 0x33;

// The part of the box the curve occupies, in dialog pixels. x0 is where position 0 lies and top is
// where level 1 lies.
struct Plot
{
    float x0, width, top, height;
};

// Takes a 4-pixel margin off each side and 32 more pixels on the left for the scale strip. A box
// from 10 to 400 across and 20 to 230 down gives x0 46, width 350, top 24 and height 202. Callers
// divide by width and height, so the box must be wider than 40 pixels and taller than 8.
Plot PlotOf(const Rect& box)
{
    const float left = float(box.left + 4), right = float(box.right - 4);
    const float top = float(box.top + 4), bottom = float(box.bottom - 4);
    const float x0 = left + 32.0f;
    return Plot{x0, right - x0, top, bottom - top};
}

// The index is clamped to the table, so a colour number out of range gives the first or last entry
// instead of a read past the end.
RGBColor TableColor(int16_t index)
{
    return waveColor[std::clamp<int16_t>(index, 0, kWaveColorCount - 1)];
}

// Event positions are global while the box is in dialog coordinates, so the content area's top
// left corner is subtracted. Point takes the vertical coordinate first.
Point LocalMouse(DialogRef dialog, Point global)
{
    Rect content{};
    GetWindowBounds(GetDialogWindow(dialog), kWindowContentRgn, &content);
    return Point{int16_t(global.v - content.top), int16_t(global.h - content.left)};
}

// Null when no window is open, when the current index is outside the open windows, or when the
// window has no edit list. Callers may use editList without a further test once they have a
// result.
RURWin* EnvelopeFrontDocument()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return nullptr;
    return &gafmWin[currRURWin];
}

// Behind the curve, when asked for and a document is open: the front document's selection (all of it
// when nothing is selected), one column of the plot a stretch of frames, drawn from its lowest to its
// highest sample around the box's middle; shaped by the working envelope when asked, so the box
// previews the result. Each column reads at most kProbes frames spread over its stretch.
void DrawSelectionWaveform()
{
    RURWin* w = EnvelopeFrontDocument();
    if (!TheProcessing().envDialog.sRun.showWaveform || !w || w->editList->length <= 0)
        return;
    const Plot p = PlotOf(TheProcessing().envDialog.sRun.box);
    const int columns = int(p.width);
    if (columns <= 0)
        return;
    // The samples are read once for each run of the dialog: sRun is replaced at opening, which
    // empties the cache, and later redraws find it filled. The envelope's gain is applied at
    // drawing, so dragging a point does not read the audio again.
    if (TheProcessing().envDialog.sRun.waveform.empty())
    {
        // The selection's ends may come in either order, so they are sorted first, then clamped to
        // the edit list's length.
        int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);
        if (start == end)
            start = 0, end = w->editList->length;
        start = std::clamp(start, 0, w->editList->length);
        end = std::clamp(end, start, w->editList->length);
        if (end <= start)
            return;
        const int channels = w->editList->channels == 2 ? 2 : 1;
        const int16_t mode = channels == 2 ? 2 : 0;
        const bool wide = w->bits > 16;
        // The divisor brings samples of each width to the range -1 to 1: 2 to the power 23 for 24
        // bits, 31 for 32 bits and 15 for the rest.
        const double full = w->bits == 24 ? 8388608.0 : w->bits == 32 ? 2147483648.0 : 32768.0;
        constexpr int32_t kProbes = 32;
        int32_t word[2] = {};
        int16_t half[2] = {};
        const double length = double(end - start);
        // Each column starts at 0 for both lowest and highest, so its line always touches the
        // middle, even where all its samples lie on one side.
        TheProcessing().envDialog.sRun.waveform.assign(size_t(columns), {0.0, 0.0});
        for (int x = 0; x < columns; ++x)
        {
            const int32_t from = start + int32_t(length * x / columns);
            // Every column gets at least one frame even when the plot is wider than the stretch.
            // With 10 frames over 40 columns, column 5 starts at frame 1 and its computed end is
            // also 1, so the end becomes 2. The products are taken in double, which keeps length
            // times column from overflowing 32 bits.
            const int32_t to = std::max(from + 1, start + int32_t(length * (x + 1) / columns));
            const int32_t span = std::min(to, end) - from;
            const int32_t n = std::min(span, kProbes);
            if (n <= 0)
                continue;
            // Spreads the probes evenly: a span of 100 frames gives n = 32 and a step of 3, so the
            // last probe is at offset 93. A span of 32 frames or fewer is read frame by frame.
            const int32_t step = span / n;
            auto& [low, high] = TheProcessing().envDialog.sRun.waveform[size_t(x)];
            for (int32_t k = 0; k < n; ++k)
            {
                const int32_t at = from + k * step;
                // One frame is read per call, into 32-bit words for documents above 16 bits and
                // 16-bit words otherwise. The buffers have two entries, since a stereo frame
                // delivers a sample for each channel; both channels share one low and high.
                if (wide)
                    RUR_LoadBuffer(w, reinterpret_cast<Ptr>(word), at, at + 1, mode, at + 1, 0, -1, false);
                else
                    RUR_LoadBuffer(w, reinterpret_cast<Ptr>(half), at, at + 1, mode, at + 1, 0, -1, false);
                for (int c = 0; c < channels; ++c)
                {
                    const double v = (wide ? double(word[c]) : double(half[c])) / full;
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
        }
    }
    const RGBColor ink = TableColor(ThePreferences().lastWaveColor);
    RGBForeColor(&ink);
    const double middle = double(p.top) + double(p.height) / 2.0, half = double(p.height) / 2.0;
    for (int x = 0; x < columns && size_t(x) < TheProcessing().envDialog.sRun.waveform.size(); ++x)
    {
        // On the -100 % to +100 % scale the middle leaves the audio as it is: the gain is twice the level.
        const double scale = TheProcessing().envDialog.sRun.scaleKind == kEnvelopeScaleBipolar ? 2.0 : 1.0;
        // On the bipolar scale a level of 0.5 gives a gain of 1 and a level of 1 gives 2. A
        // doubled peak can leave the -1 to 1 range, so the products are clamped below to keep the
        // line inside the plot.
        const double gain =
            TheProcessing().envDialog.sRun.shapeWaveform
                ? scale * double(GetEnvelopeMeasurement(TheProcessing().envDialog.sRun.working,
                                                        float(double(x) / columns)))
                : 1.0;
        const auto [low, high] = TheProcessing().envDialog.sRun.waveform[size_t(x)];
        const int16_t h = int16_t(p.x0 + float(x));
        MoveTo(h, int16_t(middle - std::clamp(high * gain, -1.0, 1.0) * half));
        LineTo(h, int16_t(middle - std::clamp(low * gain, -1.0, 1.0) * half));
    }
}

// The box's background and the scale strip with its ticks and labels.
void DrawShading()
{
    const Rect box = TheProcessing().envDialog.sRun.box;
    // The frame is two pixels thick and lies outside the box, so painting the box does not cover
    // it.
    Rect outer = box;
    InsetRect(&outer, -1, -1);
    RGBForeColor(&KeyFrameColorL1);
    FrameRect(&outer);
    InsetRect(&outer, -1, -1);
    FrameRect(&outer);
    const RGBColor back = TableColor(ThePreferences().lastBackColor);
    RGBForeColor(&back);
    PaintRect(&box);
    DrawSelectionWaveform();
    // The strip takes the front document's background colour, or table entry 0 when no document is
    // open.
    const int16_t documentBack =
        numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin ? gafmWin[currRURWin].backColorIndex : 0;
    const RGBColor stripColor = TableColor(documentBack);
    const Plot p = PlotOf(box);
    Rect strip{int16_t(p.top), int16_t(box.left + 4), int16_t(p.top + p.height), int16_t(p.x0)};
    RGBForeColor(&stripColor);
    PaintRect(&strip);
    // Ticks and labels in a colour that stands out from the strip.
    const bool darkStrip = int(stripColor.red) + stripColor.green + stripColor.blue < 3 * 32768;
    const RGBColor ink = darkStrip ? RGBColor{65535, 65535, 65535} : RGBColor{0, 0, 0};
    RGBForeColor(&ink);
    const int16_t tickRight = int16_t(p.x0 - 1);
    MoveTo(tickRight, int16_t(p.top));
    LineTo(tickRight, int16_t(p.top + p.height - 1));
    Str255 labels[11];
    for (int k = 0; k <= 10; ++k)
    {
        // Labels run from the top down. For k = 3, n is 30: the positive scale shows +70%, the
        // negative one -30%, the bipolar one +40%, and another kind shows n itself, +30%.
        const long n = long(100 * k / 10);
        long label = n;
        if (TheProcessing().envDialog.sRun.scaleKind == kEnvelopeScalePositive)
            label = 100 - n;
        else if (TheProcessing().envDialog.sRun.scaleKind == kEnvelopeScaleNegative)
            label = -n;
        else if (TheProcessing().envDialog.sRun.scaleKind == kEnvelopeScaleBipolar)
            label = 100 - 2 * n;
        char text[16];
        std::snprintf(text, sizeof text, "%+3ld%%", label);
        PStrFromUTF8(text, labels[k]);
    }
    // The labels end two columns before the ticks and start no further left than the box's inside
    // edge: "+100%" in the 9-point face is wider than that room, so the face gets as small as it
    // needs (down to 7 points) for the widest label to fit, and no label runs into the axis.
    const int16_t labelsEnd = int16_t(tickRight - 6), room = int16_t(labelsEnd - (box.left + 1));
    TextFont(kFontIDGeneva);
    int16_t size = 9;
    // Ends at 7 points at the latest, even if the widest label is still too wide. The left limit
    // used when drawing then keeps the label's start inside the box.
    for (;; --size)
    {
        TextSize(size);
        int16_t widest = 0;
        for (const Str255& label : labels)
            widest = std::max(widest, StringWidth(label));
        if (widest <= room || size == 7)
            break;
    }
    for (int k = 0; k <= 10; ++k)
    {
        // The last tick would fall one row below the strip, so it is held at height - 1.
        const int16_t v = int16_t(p.top + std::min(p.height - 1.0f, p.height * float(k) / 10.0f));
        MoveTo(int16_t(tickRight - 4), v);
        LineTo(tickRight, v);
        int16_t baseline = int16_t(v + 3);
        // The first and last labels are moved 7 pixels inwards, so that they stay beside the strip
        // instead of sticking out above or below it.
        if (k == 0)
            baseline = int16_t(baseline + 7);
        else if (k == 10)
            baseline = int16_t(baseline - 7);
        MoveTo(int16_t(std::max<int>(box.left + 1, labelsEnd - StringWidth(labels[k]))), baseline);
        DrawString(labels[k]);
    }
    TextSize(9);
}

// The curve (and its mirror image for a blend) and the points, the selected one with a black centre.
void DrawCurve()
{
    // Reads the working envelope through the pointer in sRun, so this must run only while the
    // dialog is open.
    const Envelope& e = *TheProcessing().envDialog.sRun.working;
    PenSize(2, 2);
    const RGBColor line = TableColor(ThePreferences().lastMarkerColor),
                   mirror = TableColor(ThePreferences().lastLoopColor);
    // The mirror image is pass 2 and is drawn first, so the real curve lies over it where they
    // cross.
    for (int pass = TheProcessing().envDialog.sRun.complement ? 2 : 1; pass > 0; --pass)
    {
        const bool mirrored = pass == 2;
        RGBForeColor(mirrored ? &mirror : &line);
        for (size_t i = 0; i < e.points.size(); ++i)
        {
            int16_t h = 0, v = 0;
            // Mirroring changes the drawing alone: a point at 0.25 appears at 0.75 while the
            // stored points stay as they are.
            const float position = mirrored ? 1.0f - e.points[i].position : e.points[i].position;
            GetSegmentPixels(TheProcessing().envDialog.sRun.box, position, e.points[i].level, &h, &v);
            if (i == 0)
                MoveTo(h, v);
            else
                LineTo(h, v);
        }
    }
    PenSize(1, 1);
    const RGBColor black{0, 0, 0};
    // The points come after both curves so that no line covers them. Only the real curve has
    // discs, since the mirror image cannot be dragged.
    for (size_t i = 0; i < e.points.size(); ++i)
    {
        int16_t h = 0, v = 0;
        GetSegmentPixels(TheProcessing().envDialog.sRun.box, e.points[i].position, e.points[i].level, &h, &v);
        Rect disc{int16_t(v - 3), int16_t(h - 3), int16_t(v + 3), int16_t(h + 3)};
        RGBForeColor(&mirror);
        PaintOval(&disc);
        // A lastSegment of -10 stands for no selection and matches no index.
        if (int16_t(i) == TheProcessing().envDialog.lastSegment)
        {
            InsetRect(&disc, 1, 1);
            RGBForeColor(&black);
            PaintOval(&disc);
        }
    }
    RGBForeColor(&black);
}

// Redraws everything in one fixed order: the dialog's items, then the box with its scale and
// waveform, then the curve. Each step paints over the one before. The caller's port is restored at
// the end, so this can be called from within the filter or a drag.
void FullDraw()
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(TheProcessing().envDialog.sRun.dialog);
    DrawDialog(TheProcessing().envDialog.sRun.dialog);
    DrawShading();
    DrawCurve();
    SetPort(saved);
}

// Writes the readout for a pointer position in dialog coordinates. The values last shown are kept
// in lastTime and lastAmplitude, and an unchanged pair returns early, which avoids flicker because
// this is called for each event and each step of a drag.
void UpdateEnvelopeCoords(Point local)
{
    float position = 0, level = 0;
    TrackEnvelopeClick(TheProcessing().envDialog.sRun.box, local, &position, &level);
    if (position == TheProcessing().envDialog.lastTime && level == TheProcessing().envDialog.lastAmplitude)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(TheProcessing().envDialog.sRun.dialog);
    // A strip 10 pixels high and 175 wide under the box. It is erased before each text because a
    // shorter text would leave the end of a longer one visible.
    Rect readout{int16_t(TheProcessing().envDialog.sRun.box.bottom + 14),
                 TheProcessing().envDialog.sRun.box.left,
                 int16_t(TheProcessing().envDialog.sRun.box.bottom + 24),
                 int16_t(TheProcessing().envDialog.sRun.box.left + 175)};
    EraseRect(&readout);
    char text[128];
    EnvelopeReadoutText(position, level, TheProcessing().envDialog.sRun.scaleKind,
                        TheProcessing().envDialog.sRun.millisecondsScale, text, sizeof text);
    Str255 p;
    PStrFromUTF8(text, p);
    CA_DrawSmallAppTextL(p, int16_t(readout.left + 2), int16_t(readout.top + 8), false);
    TheProcessing().envDialog.lastTime = position;
    TheProcessing().envDialog.lastAmplitude = level;
    SetPort(saved);
}

// A click in the box: drags the point under it (kept between its neighbours; the end points move only
// up and down), or adds a point there and drags that.
void HandleEnvelopeClick(Point local)
{
    Envelope& e = *TheProcessing().envDialog.sRun.working;
    Point mouse = local;
    for (;;)
    {
        const int16_t hit = DetermineEnvelopeClick(TheProcessing().envDialog.sRun.box, e, mouse);
        float position = 0, level = 0;
        TrackEnvelopeClick(TheProcessing().envDialog.sRun.box, mouse, &position, &level);
        if (hit < 0)
        {
            NewSegment(&e, position, level);
            FullDraw();
            continue; // hit-test again: the new point is dragged at once
        }
        // The grabbed point also becomes the selected one, which DrawCurve marks and the Delete
        // key removes.
        TheProcessing().envDialog.lastSegment = hit;
        // The index found by the hit test is used for the whole drag. That works because the
        // limits below never let the point pass a neighbour, so the order of the points cannot
        // change.
        for (;;)
        {
            UpdateEnvelopeCoords(mouse);
            TrackEnvelopeClick(TheProcessing().envDialog.sRun.box, mouse, &position, &level);
            const size_t i = size_t(hit);
            // With points at 0, 0.4, 0.7 and 1, dragging the second one to 0.8 stops it at 0.7.
            // Two points may share a position, which makes a vertical step.
            if (i > 0)
                position = std::max(position, e.points[i - 1].position);
            if (i + 1 < e.points.size())
                position = std::min(position, e.points[i + 1].position);
            // Comes after the neighbour limits so that it overrides them: an end point keeps its
            // own position and takes only the new level.
            if (i == 0 || i + 1 == e.points.size())
                position = e.points[i].position;
            e.points[i] = EnvelopeSegment{position, level};
            FullDraw();
            // Tested after the point is set and drawn, so even a short click moves the point to
            // the pointer once.
            if (!StillDown())
                return;
            GrafPtr saved = nullptr;
            GetPort(&saved);
            // GetMouse answers in the coordinates of the current port, so the dialog's port has to
            // be set around it.
            SetPortDialogPort(TheProcessing().envDialog.sRun.dialog);
            GetMouse(&mouse);
            SetPort(saved);
        }
    }
}

// Called by ModalDialog for its events, null events included, which is how the readout follows a
// pointer that is merely moving. An edit made here returns true with kEnvelopeChangedItem, and the
// dialog loop then redraws. Whatever is not handled here goes on to myAboutFilter.
Boolean myEnvelopeFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    if (dialog == TheProcessing().envDialog.sRun.dialog)
    {
        UpdateEnvelopeCoords(LocalMouse(dialog, event->where));
        if (event->what == mouseDown)
        {
            const Point local = LocalMouse(dialog, event->where);
            if (PtInRect(local, &TheProcessing().envDialog.sRun.box))
            {
                HandleEnvelopeClick(local);
                *itemHit = kEnvelopeChangedItem;
                return true;
            }
        }
        else if (event->what == keyDown || event->what == autoKey)
        {
            const uint8_t key = uint8_t((event->message & keyCodeMask) >> 8);
            Envelope& e = *TheProcessing().envDialog.sRun.working;
            const int16_t count = int16_t(e.points.size());
            // Only a middle point of this envelope is deleted (the selection may be left from another).
            if (key == kDeleteKeyCode && TheProcessing().envDialog.lastSegment > 0 &&
                TheProcessing().envDialog.lastSegment < count - 1)
            {
                e.points.erase(e.points.begin() + TheProcessing().envDialog.lastSegment);
                // The selection moves to the point before the deleted one: deleting index 2 of 5
                // selects index 1. If that is index 0, a further Delete does nothing, as end
                // points are not deleted. When only the two end points remain, the selection is
                // cleared.
                TheProcessing().envDialog.lastSegment =
                    count - 1 > 2 ? int16_t(TheProcessing().envDialog.lastSegment - 1) : int16_t(-10);
                *itemHit = kEnvelopeChangedItem;
                return true;
            }
        }
    }
    return myAboutFilter(dialog, event, itemHit);
}

// The dialog's title up to its first ':', then ':' and the file's name, which keeps its characters in
// any script (titles and file names are UTF-8).
void Retitle(DialogRef dialog, const FSSpec& file)
{
    WindowRef window = GetDialogWindow(dialog);
    std::string text;
    CFStringRef old = nullptr;
    if (CopyWindowTitleAsCFString(window, &old) == noErr && old)
    {
        text = platform::cf::ToUTF8(old);
        CFRelease(old);
    }
    // Everything from the first ':' on is dropped before the new name is added, so repeated loads
    // replace the name instead of piling names up. A title without a ':' is kept whole.
    text = text.substr(0, text.find(':')) + ":";
    CFStringRef head = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    CFMutableStringRef title = CFStringCreateMutableCopy(nullptr, 0, head ? head : CFSTR(":"));
    if (head)
        CFRelease(head);
    // If no string can be made from the file's name, the title simply ends with the ':'. Strings
    // from the create and copy calls belong to this routine, so each is released here.
    if (CFStringRef name = RUR_CreateStringWithName(file.name))
    {
        CFStringAppend(title, name);
        CFRelease(name);
    }
    SetWindowTitleWithCFString(window, title);
    CFRelease(title);
}

// The presets pop-up (item 9): "Current Envelope", a separator, then the envelope files of the
// envelopes folder, read again from disk; the pop-up shows the first.
void BuildPresetsPopup(DialogRef dialog)
{
    // The pop-up control finds its menu by ID: the presets menu is made once and inserted as a
    // hierarchical menu, or is the one the resources already gave.
    MenuRef menu = GetMenuHandle(kPresetsMenuID);
    if (!menu)
    {
        Str255 title;
        PStrFromUTF8("Envelope Presets:", title);
        menu = NewMenu(kPresetsMenuID, title);
        if (!menu)
            return;
        InsertMenu(menu, hierMenu);
    }
    // The menu outlives the dialog and is also rebuilt after a save, so the old items go first.
    // The presets are appended in the order of sRun.presets, which makes menu value 3 the entry at
    // index 0; the load and save cases rely on that match.
    DeleteMenuItems(menu, 1, CountMenuItems(menu));
    TheProcessing().envDialog.sRun.presets = FindEnvelopePresets();
    // Pascal strings, with the length in the first byte. "(-" is the Menu Manager's notation for a
    // dividing line.
    static const unsigned char kSpace[] = {1, ' '}, kSeparator[] = {2, '(', '-'};
    Str255 text;
    AppendMenu(menu, kSpace);
    PStrFromUTF8("Current Envelope", text);
    SetMenuItemText(menu, 1, text);
    AppendMenu(menu, kSeparator);
    for (const EnvelopePreset& preset : TheProcessing().envDialog.sRun.presets)
    {
        // The name is set after the item is made, so characters such as '(' or '/' show as they are,
        // and from its UTF-8, so a name in any script keeps its characters.
        AppendMenu(menu, kSpace);
        if (CFStringRef name = CFStringCreateWithCString(nullptr, preset.name.c_str(), kCFStringEncodingUTF8))
        {
            SetMenuItemTextWithCFString(menu, CountMenuItems(menu), name);
            CFRelease(name);
        }
        else
        {
            // Reached when the name is not valid UTF-8: its bytes are used as they are, cut to the
            // 255 a Pascal string can hold.
            text[0] = uint8_t(std::min<size_t>(preset.name.size(), 255));
            std::memcpy(text + 1, preset.name.data(), text[0]);
            SetMenuItemText(menu, CountMenuItems(menu), text);
        }
    }
    AssignPopup(dialog, kPresetsItem, menu, 0, 1);
}

// The two-point shape the reset gives the caller's envelope.
void ResetShape(Envelope* working, const Envelope* caller)
{
    float first = 0.0f, last = 1.0f;
    if (caller == &ThePreferences().fadeOutEnvelope)
        first = 1.0f, last = 0.0f;
    else if (caller == &ThePreferences().fadeInEnvelope || caller == &ThePreferences().blendEnvelope)
        first = 0.0f, last = 1.0f;
    else if (caller == &ThePreferences().VSTEnvelope)
        first = 1.0f, last = 1.0f;
    else if (caller == &ThePreferences().pannerEnvelope ||
             caller == &ThePreferences().gMeterCalibrationEnvelope)
        first = 0.5f, last = 0.5f;
    else if (!caller->points.empty() && caller->points.back().level < caller->points.front().level)
        first = 1.0f, last = 0.0f;
    NewEnvelope(working);
    NewSegment(working, 0.0f, first);
    NewSegment(working, 1.0f, last);
}

} // namespace

// On the positive scale a level reads as its own percentage, so level 1 at the top is +100% and
// level 0 at the bottom is +0%.
int16_t EditPlaylistFade(Envelope* envelope, const char* title, int32_t millisecondsScale)
{
    return DoEnvelopeDialog(envelope, title, nullptr, millisecondsScale, false, false, false, kEnvelopeScalePositive,
                            nullptr);
}

// The vertical axis is turned over, as level 1 is at the top. In a box from 10 to 400 across and
// 20 to 230 down, position 0.5 and level 0.25 give h = 46 + 175 = 221 and v = 24 + 151.5, cut to
// 175.
void GetSegmentPixels(const Rect& box, float position, float level, int16_t* h, int16_t* v)
{
    const Plot p = PlotOf(box);
    *h = int16_t(std::trunc(p.x0 + position * p.width));
    *v = int16_t(std::trunc(p.top + (1.0f - level) * p.height));
}

// The inverse of GetSegmentPixels, as near as whole pixels allow: in a box from 10 to 400 across
// and 20 to 230 down, pixel 221, 175 gives position 0.5 and level 0.2525. A pointer outside the
// plot gives the nearest edge, so a drag may leave the box.
void TrackEnvelopeClick(const Rect& box, Point where, float* position, float* level)
{
    const Plot p = PlotOf(box);
    *position = std::clamp((float(where.h) - p.x0) / p.width, 0.0f, 1.0f);
    *level = std::clamp(1.0f - (float(where.v) - p.top) / p.height, 0.0f, 1.0f);
}

// Where the squares of several points overlap, the one with the lowest index is taken.
int16_t DetermineEnvelopeClick(const Rect& box, const Envelope& envelope, Point where)
{
    for (size_t i = 0; i < envelope.points.size(); ++i)
    {
        int16_t h = 0, v = 0;
        GetSegmentPixels(box, envelope.points[i].position, envelope.points[i].level, &h, &v);
        if (where.h >= h - 6 && where.h < h + 6 && where.v >= v - 6 && where.v < v + 6)
            return int16_t(i);
    }
    return -1;
}

void EnvelopeReadoutText(float position, float level, int16_t scaleKind, int32_t millisecondsScale, char* out,
                         size_t size)
{
    // The distance below the top in percent, which each scale then converts. Level 0.75 starts as
    // 25 and reads +75% on the positive scale, -25% on the negative one and +50% on the bipolar
    // one.
    float percent = (1.0f - level) * 100.0f;
    if (scaleKind == kEnvelopeScalePositive)
        percent = 100.0f - percent;
    else if (scaleKind == kEnvelopeScaleNegative)
        percent = -percent;
    else if (scaleKind == kEnvelopeScaleBipolar)
        percent = 100.0f - 2.0f * percent;
    if (std::fabs(percent) < 0.005f)
        percent = 0.0f; // the top of the fade scale is 0 %, not "-0.00%"
    // The decibels are those of the gain the envelope applies at this level: on the -100 % to +100 %
    // scale twice the level (its middle, 0 %, leaves the audio as it is; -100 % silences it), on the
    // others the level itself. No gain is minus infinity.
    const double gain = (scaleKind == kEnvelopeScaleBipolar ? 2.0 : 1.0) * double(level);
    char db[16];
    // A gain of 0 has no logarithm, so it gets its own text, written as UTF-8. Level 0.75 gives
    // -2.50 dB on the plain scales and, with a gain of 1.5, +3.52 dB on the bipolar one.
    if (gain <= 0.0)
        std::snprintf(db, sizeof db, "-\xE2\x88\x9E");
    else
    {
        double value = 20.0 * std::log10(gain);
        if (std::fabs(value) < 0.005)
            value = 0.0; // no "-0.00" for a hair below unity
        std::snprintf(db, sizeof db, "%+.2f", value);
    }
    const float time = position * float(millisecondsScale);
    // With a scale of 4000 ms, position 0.1 reads as 400 msec and position 0.5 as 2.0000 sec;
    // exactly 1000 still reads as msec. A time scale of 0 gives 0 msec at every position.
    if (time <= 1000.0f)
        std::snprintf(out, size, "(%6.0fmsec, %+3.2f%% %sdB)", double(time), double(percent), db);
    else
        std::snprintf(out, size, "(%4.4f sec, %+3.2f%% %sdB)", double(time) / 1000.0, double(percent), db);
}

// Uses the whole rectangle without the margins of PlotOf, so its pixels do not match those of the
// editor's box. A null envelope draws no curve, and the pen colour is left black.
void DrawEnvelopeBox(const Envelope* envelope, Rect box, Boolean fill, int16_t colorIndex)
{
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    if (fill)
        PaintRect(&box);
    const RGBColor colour = TableColor(colorIndex);
    RGBForeColor(&colour);
    if (envelope)
        for (size_t i = 0; i < envelope->points.size(); ++i)
        {
            const EnvelopeSegment& s = envelope->points[i];
            const int16_t x = int16_t(std::trunc(float(box.left) + s.position * float(box.right - box.left)));
            const int16_t y = int16_t(std::trunc(float(box.bottom) - s.level * float(box.bottom - box.top)));
            if (i == 0)
                MoveTo(x, y);
            else
                LineTo(x, y);
        }
    RGBForeColor(&black);
}

int16_t DoEnvelopeDialog(Envelope* envelope, const char* title, const char* auditionName, int32_t millisecondsScale,
                         Boolean complement, Boolean showWaveform, Boolean shapeWaveform, int16_t scaleKind,
                         Boolean* checkBox)
{
    if (!envelope)
        return -1;
    // All edits go to this copy, so leaving with anything but item 1 needs no undoing. The
    // caller's envelope keeps its points during the run, which ResetShape depends on when it looks
    // at their levels.
    Envelope working;
    NewEnvelope(&working);
    for (const EnvelopeSegment& s : envelope->points)
        NewSegment(&working, s.position, s.level);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = GetNewDialog(kEnvelopeDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return -1;
    // From here the filter and the drawing routines can reach the dialog and the working copy. The
    // stored pointer refers to a local variable, so sRun has to be cleared before this function
    // returns.
    TheProcessing().envDialog.sRun =
        EnvelopeRun{dialog,       &working,      envelope, {}, scaleKind, complement, millisecondsScale,
                    showWaveform, shapeWaveform, {},       {}};
    // No point is selected at opening: an index left from another envelope would name a point the user
    // never chose, and Delete would remove it.
    TheProcessing().envDialog.lastSegment = -10;
    // The box must be known before the first drawing and before any event is filtered, as all the
    // geometry starts from it.
    GetDialogItem(dialog, kBoxItem, nullptr, nullptr, &TheProcessing().envDialog.sRun.box);
    SetPortDialogPort(dialog);
    ShowWindow(GetDialogWindow(dialog));
    if (title)
    {
        Str255 t;
        PStrFromUTF8(title, t);
        SetWTitle(GetDialogWindow(dialog), t);
    }
    FixEditTextControls(dialog);
    SetThemeCursor(kThemeArrowCursor);
    // Stays null if the dialog has no such control, and the later uses test for that.
    ControlRef check = nullptr;
    if (GetDialogItemAsControl(dialog, kCheckItem, &check) == noErr && check)
    {
        if (checkBox)
            SetControlValue(check, *checkBox ? 1 : 0);
        else
            HideControl(check);
    }
    BuildPresetsPopup(dialog);
    if (auditionName)
    {
        ControlRef audition = nullptr;
        if (GetDialogItemAsControl(dialog, kAuditionItem, &audition) == noErr && audition)
        {
            CFStringRef t = platform::cf::MakeStringFromUTF8(std::string("Audition ") + auditionName);
            SetControlTitleWithCFString(audition, t);
            CFRelease(t);
        }
    }
    else
        DisableAControl(dialog, kAuditionItem);
    FullDraw();

    // Made once and kept for later openings, so it is not disposed of with the dialog.
    static const ModalFilterUPP filter = NewModalFilterUPP(myEnvelopeFilter);
    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(filter, &item);
        switch (item)
        {
        // Turning the positions round also reverses their order, while drawing and dragging expect
        // ascending positions, so the points are sorted again. Points at 0, 0.25 and 1 become 1,
        // 0.75 and 0, then 0, 0.75 and 1.
        case kMirrorItem:
            for (EnvelopeSegment& s : working.points)
                s.position = 1.0f - s.position;
            std::stable_sort(working.points.begin(), working.points.end(),
                             [](const EnvelopeSegment& a, const EnvelopeSegment& b) { return a.position < b.position; });
            FullDraw();
            break;
        case kResetItem:
            ResetShape(&working, envelope);
            // The selected index belonged to the old shape, so it is dropped with it.
            TheProcessing().envDialog.lastSegment = -10;
            FullDraw();
            break;
        case kLoadItem:
        case kPresetsItem:
        {
            // A file read whole replaces the working shape; one that cannot be read leaves it.
            FSSpec file{};
            // Stands for nothing loaded, and stays so when the pop-up is on the unsaved shape or
            // the separator, or when the preset's file cannot be located.
            int16_t loaded = 1;
            if (item == kLoadItem)
            {
                StandardFileReply reply{};
                reply.sfFile.vRefNum = -999;
                loaded = LoadEnvelope(&working, reply, &file);
            }
            else
            {
                ControlRef popup = nullptr;
                const int16_t value = GetDialogItemAsControl(dialog, kPresetsItem, &popup) == noErr && popup
                                          ? GetControlValue(popup)
                                          : 0;
                // For values 1 and 2 the subtraction is negative and wraps to a huge index. The
                // comparison of value comes first in the test, and the index is checked against
                // the list as well, so neither reaches the presets.
                const size_t index = size_t(value - kFirstPresetValue);
                if (value >= kFirstPresetValue && index < TheProcessing().envDialog.sRun.presets.size())
                {
                    StandardFileReply reply{};
                    int16_t vRefNum = 0;
                    int32_t dirID = 0;
                    Str255 name{};
                    name[0] = uint8_t(
                        std::min<size_t>(TheProcessing().envDialog.sRun.presets[index].name.size(), 255));
                    std::memcpy(name + 1, TheProcessing().envDialog.sRun.presets[index].name.data(), name[0]);
                    if (FindEnvelopesFolder(&vRefNum, &dirID) &&
                        FSMakeFSSpec(vRefNum, dirID, name, &reply.sfFile) == noErr)
                    {
                        // The reply is filled in as if the user had picked this file, so presets
                        // and chosen files take the same path through LoadEnvelope.
                        reply.sfGood = true;
                        reply.sfType = TheProcessing().envDialog.sRun.presets[index].type;
                        loaded = LoadEnvelope(&working, reply, &file);
                    }
                }
            }
            if (loaded == 0)
            {
                TheProcessing().envDialog.lastSegment = -10;
                Retitle(dialog, file);
            }
            FullDraw();
            break;
        }
        case kSaveItem:
        {
            // Proposed under the pop-up's current name: the unsaved shape, or the preset it came from.
            ControlRef popup = nullptr;
            const int16_t value =
                GetDialogItemAsControl(dialog, kPresetsItem, &popup) == noErr && popup ? GetControlValue(popup) : 1;
            const size_t index = size_t(value - kFirstPresetValue);
            // A copy of the name, not a reference, because the rebuild after saving replaces the
            // list of presets it came from.
            const std::string name =
                value >= kFirstPresetValue && index < TheProcessing().envDialog.sRun.presets.size()
                    ? TheProcessing().envDialog.sRun.presets[index].name
                    : std::string("Current Envelope");
            FSSpec file{};
            if (SaveEnvelope(&working, name.c_str(), &file) == 0)
            {
                Retitle(dialog, file);
                // Reads the folder again so that the file just saved is in the menu. This also
                // sets the pop-up back to its first item.
                BuildPresetsPopup(dialog);
            }
            FullDraw();
            break;
        }
        case kCheckItem:
            // The Dialog Manager reports a click on a check box but does not change its value, so
            // it is switched by hand.
            if (check)
                SetControlValue(check, GetControlValue(check) ? 0 : 1);
            break;
        case kEnvelopeChangedItem:
        case kFilterRedrawItem:
            FullDraw();
            break;
        default:
            break;
        }
    }
    // Read before DisposeDialog, which destroys the control. After Cancel the caller's value is
    // left alone.
    if (item == 1 && checkBox && check)
        *checkBox = GetControlValue(check) ? 1 : 0;
    DisposeDialog(dialog);
    // Clears the pointers to the disposed dialog and to the working copy, which ends with this
    // function.
    TheProcessing().envDialog.sRun = EnvelopeRun{};
    SetPort(saved);
    SetThemeCursor(kThemeArrowCursor);
    if (item != 1)
        return 1;
    // Reached after OK alone: the caller's envelope is started anew and takes the edited points in
    // their order.
    NewEnvelope(envelope);
    for (const EnvelopeSegment& s : working.points)
        NewSegment(envelope, s.position, s.level);
    return 0;
}
