/*
 * Runs a modal dialog that shows and edits one audio document's sample rate, length, tempo, time
 * stamp, meter and MIDI keys, with a drawn keyboard that can be clicked and dragged.
 * RUR_EditAudioInfo fills the fields, then loops on ModalDialog, whose filter tracks drags on the
 * keyboard. The keys being shown live in TheDialogs().audioInfo, which the drawing, the hit test
 * and the fields share, so it must be loaded from the document before anything is drawn. Key
 * changes reach the document at once and are put back on Cancel; the other values are written only
 * after OK has passed the range checks.
 */
#include "editor/dialogs/rur_audioinfo.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_midi_names.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/dialogs_services.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_key_colors.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/rur_compression.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_win_view.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// The keys' colours (KeyFrameColorL2, the black keys' edge, is the lane frames' grey, in rur_key_colors.h).
constexpr RGBColor whiteKeyColor{0xEEEE, 0xEEEE, 0xEEEE};
constexpr RGBColor blackKeyColor{0x1111, 0x1111, 0x1111};
constexpr RGBColor KeyFrameColor{0x7777, 0x7777, 0x7777};
// The root key's colour wins over the range colours: DrawKey tests for the root first, so a root
// inside the low-to-high range still shows red.
constexpr RGBColor rootKeyColor{0xFFFF, 0, 0};
constexpr RGBColor whiteKeySelectColor{0x3333, 0xCCCC, 0xFFFF};
constexpr RGBColor blackKeySelectColor{0x3333, 0x6666, 0xCCCC};

constexpr int16_t kAudioInfoDialogID = 523;

// Item numbers of dialog 523, which must agree with its item list. Items 1 (OK) and 2 (Cancel) are
// written as plain numbers in the dialog loop.
enum : DialogItemIndex
{
    kRateItem = 3,
    kLengthItem = 4,
    kTempoItem = 5,
    kStampItem = 6,
    kBeatsItem = 7,
    kBeatUnitItem = 8,
    kRootItem = 9,
    kLowItem = 10,
    kHighItem = 11,
    kBaseItem = 12,
    kKeyboardItem = 13,
    kUnitsItem = 14,
    kNoteNamesItem = 15,
};

// The outline of one key as a polygon of up to eight corners, with the region of its pixels.
struct KeyShape
{
    // Eight is just enough for the white key notched on both sides (AIDrawMKey). Outline does not
    // check the count, so a shape with more corners or more than two rectangles would write past
    // these arrays.
    Point corners[8];
    int count = 0;
    Rect parts[2]; // the key's pixels: one or two rectangles
    int partCount = 0;
};

// Takes the horizontal coordinate first, while a QuickDraw Point stores the vertical one first;
// building points through this keeps the two from being swapped.
Point P(int h, int v)
{
    return Point{int16_t(v), int16_t(h)};
}

// Takes left, top, right, bottom, whereas a QuickDraw Rect is laid out top, left, bottom, right.
Rect R(int left, int top, int right, int bottom)
{
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// Fills and frames one key, and tells whether point lies in it.
int16_t DrawKey(const KeyShape& shape, bool white, int16_t note, Boolean inRange, Boolean* hit, Point point,
                int16_t advance)
{
    // The one or two rectangles are joined into a single region, so that the fill and the hit test
    // cover the same pixels. For a notched white key the notch belongs to the neighbouring black
    // key and does not count as a hit.
    RgnHandle region = NewRgn();
    RgnHandle part = NewRgn();
    for (int i = 0; i < shape.partCount; ++i)
    {
        RectRgn(part, &shape.parts[i]);
        UnionRgn(region, part, region);
    }
    DisposeRgn(part);
    if (hit)
        *hit = PtInRgn(point, region);

    // Notes past 127 are not MIDI notes. They are painted and framed in the white key colour,
    // which wipes out any key drawn there before the keyboard was scrolled to another base.
    const bool blank = note >= 128;
    const RGBColor* fill = white ? &whiteKeyColor : &blackKeyColor;
    if (blank)
        fill = &whiteKeyColor;
    else if (note == TheDialogs().audioInfo.AIrootKey)
        fill = &rootKeyColor;
    else if (inRange)
        fill = white ? &whiteKeySelectColor : &blackKeySelectColor;
    RGBForeColor(fill);
    PaintRgn(region);
    DisposeRgn(region);

    if (white || blank)
    {
        RGBForeColor(blank ? &whiteKeyColor : &KeyFrameColor);
        PolyHandle poly = OpenPoly();
        MoveTo(shape.corners[0].h, shape.corners[0].v);
        for (int i = 1; i < shape.count; ++i)
            LineTo(shape.corners[i].h, shape.corners[i].v);
        LineTo(shape.corners[0].h, shape.corners[0].v);
        ClosePoly();
        FramePoly(poly);
        KillPoly(poly);
    }
    else
    {
        // A black key gets only a light edge down its left side and across its foot.
        const int16_t h = shape.parts[0].left, v = shape.parts[0].top;
        // Only the left side and two pixels of the foot are drawn, from the top left corner of the
        // key: for a key at (6, 0) the line runs to (6, 15) and then to (8, 15).
        RGBForeColor(&KeyFrameColorL2);
        MoveTo(h, v);
        LineTo(h, int16_t(v + 15));
        LineTo(int16_t(h + 2), int16_t(v + 15));
    }
    // Puts the port's pen back to black, so that text and lines drawn after a key do not take its
    // colour.
    ForeColor(blackColor);
    return advance;
}

KeyShape Outline(std::initializer_list<Point> corners, std::initializer_list<Rect> parts)
{
    KeyShape s;
    for (Point c : corners)
        s.corners[s.count++] = c;
    for (const Rect& r : parts)
        s.parts[s.partCount++] = r;
    return s;
}

void ItemText(DialogRef dialog, DialogItemIndex item, const char* text)
{
    SetETToString(dialog, item, text);
}

// Writes the note as a name or as a number, following the Note Names setting. The buffer must hold
// at least 16 characters, the limit given to snprintf.
void KeyText(int16_t note, char* text)
{
    if (TheDialogs().audioInfo.gNoteDisplayPref == 1)
        MIDINoteToKey(note, text);
    else
        std::snprintf(text, 16, "%d", int(note));
}

// Reads a key field in the notation KeyText writes. A typed number is clamped before it is
// narrowed to 16 bits, so 70000 becomes 32767 and does not wrap round to 4464. The result may
// still lie outside 0 to 127; callers that store a key clamp it again.
int16_t ReadKey(DialogRef dialog, DialogItemIndex item)
{
    char text[256];
    GetETToString(dialog, item, text);
    if (TheDialogs().audioInfo.gNoteDisplayPref == 1)
        return RUR_MIDINoteToNumber(text);
    return int16_t(std::clamp(std::atol(text), -32768L, 32767L));
}

// Each pattern is used as a printf format with the bit depth and then the four-character
// compression code, so a new entry must take exactly one %d followed by one %s. A type not listed
// gives null, which FullDraw shows as "Unknown".
const char* FormatName(int16_t type)
{
    switch (type)
    {
    case 0: return "%d-bit %s Audio Interchange File Format";
    case 1: return "%d-bit %s Sound Designer Type II";
    case 2: return "%d-bit %s .WAVE";
    case 3: return "%d-bit %s QuickTime™";
    case 4: return "%d-bit %s Redbook";
    case 5: return "%d-bit %s System 7";
    case 6: return "%d-bit %s Sonic Solutions AIFF File Format";
    case 7: return "%d-bit %s PARIS";
    case 8: return "%d-bit %s JAM Image";
    case 9: return "%d-bit %s .au File Format";
    default: return nullptr;
    }
}

void DrawInfoText(const char* utf8, int16_t h, int16_t v)
{
    Str255 p;
    PStrFromUTF8(utf8, p);
    CA_DrawSmallAppTextL(p, h, v, false);
}

// The dialog's state while it runs.
struct AudioInfoRun
{
    RURWin* w = nullptr;
    DialogRef dialog = nullptr;
    // The unit in which the length field is written and read. WriteLength and ReadLength must use
    // the same one, or the text would be taken for a different time.
    int16_t unit = kUnitHMS;
    // The length in frames as the field's text gives it when the dialog opens, which rounding in
    // the text can make differ from the document's own length.
    int32_t openingLength = 0;
};

void WriteLength(AudioInfoRun& run)
{
    char text[256] = "";
    RUR_MakeTimeString(run.w, run.w->editList->rate, run.w->editList->length, false, run.unit, text, false);
    ItemText(run.dialog, kLengthItem, text);
}

// Turns the typed time into frames at the given rate, rounded to the nearest: 1.5 seconds at 44100
// gives 66150.5, which is cut to 66150. The clamp keeps a negative or huge time from overflowing
// the 32-bit result.
int32_t ReadLength(AudioInfoRun& run, double rate)
{
    char text[256];
    GetETToString(run.dialog, kLengthItem, text);
    const double seconds = AWM_ReadTime(run.w, rate, text, run.unit, 0.0);
    return int32_t(std::clamp(seconds * rate + 0.5, 0.0, 2147483647.0));
}

// Writes the fields from the shared key state and not from their old text, so after the notation
// changes all four, the keyboard's base included, appear in the new one.
void WriteKeys(AudioInfoRun& run)
{
    char text[16];
    KeyText(TheDialogs().audioInfo.AIrootKey, text);
    ItemText(run.dialog, kRootItem, text);
    KeyText(TheDialogs().audioInfo.AIlowKey, text);
    ItemText(run.dialog, kLowItem, text);
    KeyText(TheDialogs().audioInfo.AIhighKey, text);
    ItemText(run.dialog, kHighItem, text);
    KeyText(TheDialogs().audioInfo.AIlowerLimit, text);
    ItemText(run.dialog, kBaseItem, text);
}

// Works out the last note to draw from the window's width, so it must run again whenever
// AIlowerLimit changes. An octave takes 56 pixels, about 4.7 a key; dividing by 5 gives slightly
// fewer notes than would fill the width. A window 400 wide with base 36 gives 36 + 80 = 116.
void SetUpperLimit(DialogRef dialog)
{
    Rect content = *CA_GetPortRect(GetDialogWindow(dialog));
    TheDialogs().audioInfo.AIupperLimit =
        int16_t(TheDialogs().audioInfo.AIlowerLimit + (content.right - content.left) / 5);
}

void FullDraw(AudioInfoRun& run)
{
    RURWin* w = run.w;
    DialogRef dialog = run.dialog;
    WindowRef window = GetDialogWindow(dialog);
    // The dialog's own items are drawn between BeginUpdate and EndUpdate, which limit drawing to
    // the part needing an update. The header, labels and keyboard come after, so that they are
    // drawn whole whatever part was uncovered.
    BeginUpdate(window);
    UpdateDialog(dialog, nullptr);
    EndUpdate(window);
    SetPortDialogPort(dialog);
    Rect content = *CA_GetPortRect(window);
    // The top 56 rows hold the name, the rule and three lines of text. They are erased first
    // because the new text would otherwise be drawn over the old.
    Rect header = R(0, 0, content.right, 56);
    EraseRect(&header);
    ForeColor(blackColor);
    // The document's name as a person reads it (a file's name is UTF-8), on one line above the rule:
    // a name too long for it is shortened in its middle rather than wrapped onto the lines below. The
    // line ends on the rule, so that what hangs below the baseline ("_", "g") is drawn whole.
    if (CFStringRef name = RUR_CopyDocumentName(w))
    {
        Rect box = R(10, 2, content.right - 10, 16);
        CFMutableStringRef shown = CFStringCreateMutableCopy(nullptr, 0, name);
        CFRelease(name);
        if (shown)
        {
            // Shortens the mutable copy in place, which is why the name was copied before it was
            // released.
            TruncateThemeText(shown, kThemeSmallSystemFont, kThemeStateActive, int16_t(box.right - box.left),
                              truncMiddle, nullptr);
            Point line{0, 0};
            if (GetThemeTextDimensions(shown, kThemeSmallSystemFont, kThemeStateActive, false, &line,
                                       nullptr) == noErr &&
                line.v > 0)
                box.top = int16_t(std::max(0, box.bottom - line.v));
            DrawThemeTextBox(shown, kThemeSmallSystemFont, kThemeStateActive, false, &box, teFlushLeft,
                             nullptr);
            CFRelease(shown);
        }
    }
    MoveTo(5, 16);
    LineTo(int16_t(content.right - 4), 16);

    const AAMEditList* list = w->editList;
    char format[160];
    if (list->editCount > 0)
    {
        const char* pattern = FormatName(w->fileType);
        char compression[8];
        // The compression type packs four characters into one integer, the first in the highest
        // byte. They are printed in that order, so 0x4E4F4E45 reads "NONE".
        std::snprintf(compression, sizeof compression, "%1c%1c%1c%1c", char(w->compressionType >> 24),
                      char(w->compressionType >> 16), char(w->compressionType >> 8), char(w->compressionType));
        if (pattern)
            std::snprintf(format, sizeof format, pattern, int(w->bits), compression);
        else
            std::snprintf(format, sizeof format, "Unknown");
    }
    else
        std::snprintf(format, sizeof format, "<no file type set>");
    char line[256];
    std::snprintf(line, sizeof line, "%s %s audio document.", list->channels > 1 ? "Stereo" : "Mono", format);
    DrawInfoText(line, 15, 28);

    if (list->editCount > 0)
    {
        float ratio = 1.0f;
        Boolean options = false;
        // When no ratio can be had for this compression, the size is estimated as if the audio
        // were stored uncompressed.
        if (!RUR_GetCompressionRatio(w->compressionType, w->bits, w->bits, list->rate, list->rate, list->channels,
                                     list->channels, &ratio, &options))
            ratio = 1.0f;
        const double kb = AudioInfoKilobytes(list->length, list->channels, w->bits, ratio);
        // The estimate is in kilobytes; from 1024 up it is shown in megabytes with two decimals,
        // so 1724 reads as 1.68MB.
        if (kb < 1024)
            std::snprintf(line, sizeof line, "Approximately %ldk of disk space", long(kb));
        else
            std::snprintf(line, sizeof line, "Approximately %5.2fMB of disk space", kb / 1024.0);
        DrawInfoText(line, 15, 40);
    }
    DrawInfoText(AudioInfoContentsLine(w->markerCount, w->loopCount, w->regionCount).c_str(), 15, 52);

    // The fields' labels, right-aligned against the left edge of their fields.
    static const struct
    {
        DialogItemIndex item;
        const char* text;
    } kLabels[] = {{kRateItem, "Sample Rate:"}, {kLengthItem, "Audio Document Length:"},
                   {kTempoItem, "Tempo:"},      {kStampItem, "Time Stamp:"},
                   {kBeatsItem, "Meter:"},      {kRootItem, "Root Key:"},
                   {kLowItem, "Low Key:"},      {kHighItem, "High Key:"},
                   {kBaseItem, "Keys Base:"}};
    for (const auto& label : kLabels)
    {
        Rect box;
        GetDialogItem(dialog, label.item, nullptr, nullptr, &box);
        Str255 text;
        PStrFromUTF8(label.text, text);
        CA_DrawSmallAppTextRJ(text, box.left, int16_t(box.top + 11), false);
    }

    // A small arrow beside "Keys Base:" pointing up at the keyboard.
    Rect base;
    GetDialogItem(dialog, kBaseItem, nullptr, nullptr, &base);
    const int16_t ah = int16_t(base.right + 10), av = int16_t(base.top + 2);
    MoveTo(ah, int16_t(av + 12));
    LineTo(ah, av);
    MoveTo(int16_t(ah - 3), int16_t(av + 3));
    LineTo(ah, av);
    LineTo(int16_t(ah + 3), int16_t(av + 3));

    char rate[64];
    std::snprintf(rate, sizeof rate, "%6.04lf", list->rate);
    ItemText(dialog, kRateItem, rate);
    WriteKeys(run);
    WriteLength(run);
    // The point (-1000, -1000) lies outside every key, so this draws the keyboard without changing
    // a key, whatever the mode.
    AIDrawRange(dialog, false, P(-1000, -1000), 0);
}

// Copies the shared key state into the document during a drag, before OK or Cancel is known;
// RUR_EditAudioInfo keeps the opening values to undo this.
void ApplyKeysToDocument(RURWin* w)
{
    w->editList->rootKey = TheDialogs().audioInfo.AIrootKey;
    w->editList->lowKey = TheDialogs().audioInfo.AIlowKey;
    w->editList->highKey = TheDialogs().audioInfo.AIhighKey;
}

// Whether the values typed for OK can be taken: the sample rate within what a sound file may declare
// (the range Convert Sample Rate asks for), a meter of 1 to 64 beats per bar on a beat unit that is a
// whole note or one of its halvings down to a 64th (the bars-and-beats read-outs divide by both), and
// keys that are MIDI notes (0 to 127). The first value that is not is refused with an alert giving its
// range, its field selected for another value; nothing is clamped or dropped unseen.
bool TypedInfoInRange(DialogRef dialog)
{
    char typed[256];
    double value = 0;
    GetETToString(dialog, kRateItem, typed);
    if (!RUR_TypedNumberInRange("The sample rate", typed, kLowestFileRate, kHighestFileRate, "Hz", nullptr))
    {
        SelectEditTextItem(dialog, kRateItem);
        return false;
    }
    GetETToString(dialog, kBeatsItem, typed);
    if (!RUR_TypedNumberInRange("The beats per bar", typed, 1, 64, "", nullptr))
    {
        SelectEditTextItem(dialog, kBeatsItem);
        return false;
    }
    GetETToString(dialog, kBeatUnitItem, typed);
    // The range check alone would let through 3 or 5.5, so the value it hands back is compared
    // with the powers of two as well.
    value = 0;
    const bool unitInRange = RUR_TypedNumberInRange("The beat unit", typed, 1, 64, "", &value);
    if (!unitInRange || (value != 1 && value != 2 && value != 4 && value != 8 && value != 16 && value != 32 &&
                         value != 64))
    {
        // Text outside 1 to 64 has already been refused with its own alert; this message is only
        // for a number within the range that is not a power of two, so the user sees one alert and
        // not two.
        if (unitInRange)
        {
            const std::string message = "The beat unit must be 1, 2, 4, 8, 16, 32 or 64: " + std::string(typed) +
                                        " cannot be used.";
            ErrMessText(message.c_str(), 0);
        }
        SelectEditTextItem(dialog, kBeatUnitItem);
        return false;
    }
    static const struct
    {
        DialogItemIndex item;
        const char* field;
    } kKeys[] = {{kRootItem, "The root key"}, {kLowItem, "The low key"}, {kHighItem, "The high key"}};
    for (const auto& key : kKeys)
    {
        GetETToString(dialog, key.item, typed);
        // A note name is read as its number; a number is read as typed (never wrapped or clamped first).
        const bool ok = TheDialogs().audioInfo.gNoteDisplayPref == 1
                            ? RUR_TypedValueInRange(key.field, RUR_MIDINoteToNumber(typed), 0, 127, "")
                            : RUR_TypedNumberInRange(key.field, typed, 0, 127, "", nullptr);
        if (!ok)
        {
            SelectEditTextItem(dialog, key.item);
            return false;
        }
    }
    return true;
}

} // namespace

// Picks the key's shape from its place in the octave: 0 for E and B (black key on the left only),
// 1 for C and F (on the right only), 2 for D, G and A (both sides), 3 for the black keys. For
// example note 64 is 5 * 12 + 4, an E, shape 0. A negative note is returned as it is, which
// AIDrawRange treats as a gap.
int16_t WhichKeyShape(int16_t note)
{
    if (note < 0)
        return note;
    switch (note % 12)
    {
    case 4:
    case 11:
        return 0;
    case 0:
    case 5:
        return 1;
    case 2:
    case 7:
    case 9:
        return 2;
    default:
        return 3;
    }
}

// A white key with a notch 2 wide and 16 high at its upper left, for the black key before it. It
// advances the full 8 pixels because another white key follows.
int16_t AIDrawLKey(Point tl, int16_t note, Boolean inRange, Boolean* hit, Point point)
{
    const int h = tl.h, v = tl.v;
    return DrawKey(Outline({P(h, v + 16), P(h, v + 28), P(h + 8, v + 28), P(h + 8, v), P(h + 2, v), P(h + 2, v + 16)},
                           {R(h + 2, v, h + 8, v + 16), R(h, v + 16, h + 8, v + 28)}),
                   true, note, inRange, hit, point, 8);
}

// A white key notched at its upper right. It advances 6 of its 8 pixels, so that the black key
// after it starts in the notch.
int16_t AIDrawRKey(Point tl, int16_t note, Boolean inRange, Boolean* hit, Point point)
{
    const int h = tl.h, v = tl.v;
    return DrawKey(Outline({P(h, v), P(h, v + 28), P(h + 8, v + 28), P(h + 8, v + 16), P(h + 6, v + 16), P(h + 6, v)},
                           {R(h, v, h + 6, v + 16), R(h, v + 16, h + 8, v + 28)}),
                   true, note, inRange, hit, point, 6);
}

// A white key notched on both sides, leaving an upper part 4 wide. Like AIDrawRKey it advances 6,
// to where the next black key begins.
int16_t AIDrawMKey(Point tl, int16_t note, Boolean inRange, Boolean* hit, Point point)
{
    const int h = tl.h, v = tl.v;
    return DrawKey(Outline({P(h + 2, v), P(h + 2, v + 16), P(h, v + 16), P(h, v + 28), P(h + 8, v + 28), P(h + 8, v + 16),
                            P(h + 6, v + 16), P(h + 6, v)},
                           {R(h + 2, v, h + 6, v + 16), R(h, v + 16, h + 8, v + 28)}),
                   true, note, inRange, hit, point, 6);
}

// A black key, 4 wide and 16 high, that advances only 2. With the 6 of the white key before it
// that makes 8, one white key's width: C at 0 puts C sharp at 6 and D at 8, whose notch ends at
// 10, where C sharp does.
int16_t AIDrawBKey(Point tl, int16_t note, Boolean inRange, Boolean* hit, Point point)
{
    const int h = tl.h, v = tl.v;
    return DrawKey(Outline({P(h, v), P(h + 4, v), P(h + 4, v + 16), P(h, v + 16)}, {R(h, v, h + 4, v + 16)}), false,
                   note, inRange, hit, point, 2);
}

// Draws the keyboard from AIlowerLimit to one note past AIupperLimit, and gives the key under
// point to the high key (mode 0), the low key (1) or the root (-1). Other modes, such as 2, only
// draw. Returns 1 only when a root was picked, and leaves the caller's port current.
int16_t AIDrawRange(DialogRef dialog, Boolean, Point point, int16_t mode)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    Rect content = *CA_GetPortRect(GetDialogWindow(dialog));
    Point at = P(7, content.bottom - 98);
    int16_t result = 0;
    // Counted in 32 bits because the base can be typed as high as 32767: a 16-bit counter could
    // never pass a limit of 32768, and the loop would not end.
    for (int32_t note = TheDialogs().audioInfo.AIlowerLimit;
         note <= int32_t(TheDialogs().audioInfo.AIupperLimit) + 1; ++note)
    {
        const int16_t n = int16_t(note);
        // Tested afresh for each key, while a hit changes the range only after its own key is
        // drawn. Raising the low key from 40 to 60 therefore leaves 40 to 59 coloured as selected
        // in this pass; the next pass, or the full redraw after the drag, puts them right.
        const Boolean inRange = TheDialogs().audioInfo.AIlowKey <= n && n <= TheDialogs().audioInfo.AIhighKey;
        Boolean hit = false;
        int16_t advance = 10;
        switch (WhichKeyShape(n))
        {
        case 0: advance = AIDrawLKey(at, n, inRange, &hit, point); break;
        case 1: advance = AIDrawRKey(at, n, inRange, &hit, point); break;
        case 2: advance = AIDrawMKey(at, n, inRange, &hit, point); break;
        case 3: advance = AIDrawBKey(at, n, inRange, &hit, point); break;
        default: break; // a negative note: a gap, nothing drawn
        }
        if (hit)
        {
            if (mode == 0)
                TheDialogs().audioInfo.AIhighKey = n;
            else if (mode == 1)
                TheDialogs().audioInfo.AIlowKey = n;
            else if (mode == -1)
            {
                TheDialogs().audioInfo.AIrootKey = n;
                result = 1;
            }
        }
        at.h = int16_t(at.h + advance);
    }
    // Pushes the buffered drawing to the screen now, since the mouse loop in the filter calls this
    // again and again without going back to the event loop.
    QDFlushPortBuffer(GetDialogPort(dialog), nullptr);
    SetPort(saved);
    return result;
}

// Estimates the size on disk in kilobytes. The byte count is 64-bit, as a long stereo document
// would overflow 32 bits; whole kilobytes are scaled by the ratio and 2 are added. Ten seconds of
// 16-bit stereo at 44100 is 1764000 bytes, 1722 whole kilobytes, so 1724 at ratio 1. A channel
// count below 1 counts as one.
double AudioInfoKilobytes(int32_t frames, int16_t channels, int16_t bits, double ratio)
{
    // Bytes per sample as stored: 8-bit 1, 16-bit 2, 24-bit 3, 32-bit 4.
    const int64_t bytes = int64_t(frames) * std::max<int16_t>(channels, 1) * std::clamp((bits + 7) / 8, 1, 4);
    return ratio * double(bytes / 1024) + 2.0;
}

// Only a count of exactly 1 takes the singular, so 1, 0 and 2 give "Contains 1 marker, 0 loops,
// and 2 regions."
std::string AudioInfoContentsLine(int markers, int loops, int regions)
{
    const auto counted = [](int count, const char* one, const char* more)
    { return std::to_string(count) + " " + (count == 1 ? one : more); };
    return "Contains " + counted(markers, "marker", "markers") + ", " + counted(loops, "loop", "loops") + ", and " +
           counted(regions, "region", "regions") + ".";
}

// Handles a mouse press on the keyboard by itself, tracking it until the button is released or the
// mouse leaves the keyboard. Every other event, and a press while no document window is current,
// goes on to myAboutFilter.
Boolean myAudioInfoFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    if (event->what == mouseDown && dialog && currRURWin >= 0 && currRURWin < numRURWin)
    {
        WindowRef window = GetDialogWindow(dialog);
        Rect content;
        GetWindowBounds(window, kWindowContentRgn, &content);
        // The event gives the mouse in screen coordinates; taking away the content area's origin
        // makes it local to the dialog, as the item rectangles are.
        Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
        Rect keyboard;
        GetDialogItem(dialog, kKeyboardItem, nullptr, nullptr, &keyboard);
        if (PtInRect(local, &keyboard))
        {
            // Option sets the root key, Shift the high key and a plain click the low key. Option
            // is tested first, so it wins when both are held.
            const int16_t mode = (event->modifiers & optionKey) ? -1 : (event->modifiers & shiftKey) ? 0 : 1;
            // A drag writes to the current window's document, while the dialog loop reads the keys
            // back from the document it was opened for, so the dialog relies on the two being the
            // same.
            RURWin* w = &gafmWin[currRURWin];
            bool ran = false;
            Point mouse = local;
            // Follows the mouse while the button is down inside the keyboard: the first pass takes the
            // click itself, later ones the mouse's position.
            while (PtInRect(mouse, &keyboard))
            {
                ran = true;
                const int16_t root = TheDialogs().audioInfo.AIrootKey;
                AIDrawRange(dialog, false, mouse, mode);
                ApplyKeysToDocument(w);
                // The picked key was painted before it became the root, so a second pass, which
                // changes nothing, shows it in red and clears the old root.
                if (TheDialogs().audioInfo.AIrootKey != root)
                    AIDrawRange(dialog, false, P(-1000, -1000), 2);
                if (!StillDown())
                    break;
                // GetMouse answers in the current port's coordinates, so the dialog's port is made
                // current just for the call.
                GrafPtr saved = nullptr;
                GetPort(&saved);
                SetPortDialogPort(dialog);
                GetMouse(&mouse);
                SetPort(saved);
            }
            // Returning true ends this ModalDialog call with the drag's item code, on which
            // RUR_EditAudioInfo reloads the keys from the document and redraws the whole dialog.
            if (ran)
            {
                *itemHit = kAudioInfoKeyboardDragItem;
                return true;
            }
        }
    }
    return myAboutFilter(dialog, event, itemHit);
}

void RUR_EditAudioInfo(RURWin* w)
{
    if (!w || !w->editList)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = GetNewDialog(kAudioInfoDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return;
    WindowRef window = GetDialogWindow(dialog);
    SetPortDialogPort(dialog);
    ShowWindow(window);
    FixEditTextControls(dialog);
    SetThemeCursor(kThemeArrowCursor);
    AAMEditList* list = w->editList;
    // Kept for Cancel, because typing in the key fields or dragging on the keyboard changes the
    // document's keys while the dialog is still open.
    const double keptRate = list->rate;
    const int16_t keptRoot = list->rootKey, keptLow = list->lowKey, keptHigh = list->highKey;
    TheDialogs().audioInfo.AIrootKey = keptRoot;
    TheDialogs().audioInfo.AIlowKey = keptLow;
    TheDialogs().audioInfo.AIhighKey = keptHigh;
    Str255 title;
    PStrFromUTF8("Audio Info", title);
    SetWTitle(window, title);
    // Needs the window for its width and must come before the first FullDraw, which draws up to
    // this limit. The base itself is not reset here, so the keyboard opens at the base last used.
    SetUpperLimit(dialog);

    AudioInfoRun run;
    run.w = w;
    run.dialog = dialog;
    run.unit = kUnitHMS;
    // The mouse position preference is taken only if it is one of the units the popup offers;
    // otherwise hours, minutes and seconds stay.
    if (ThePreferences().mousePosMode >= kUnitSamples && ThePreferences().mousePosMode <= kUnitCDFrames)
        run.unit = ThePreferences().mousePosMode;
    AssignPopup(dialog, kUnitsItem, GetMenuHandle(kUnitsMenuID), 0, run.unit);
    static const struct
    {
        DialogItemIndex item;
        const char* label;
    } kLabels[] = {{kRateItem, "Sample Rate:"}, {kLengthItem, "Audio Document Length:"}, {kTempoItem, "Tempo:"},
                   {kStampItem, "Time Stamp:"},  {kBeatsItem, "Meter:"},                  {kRootItem, "Root Key:"},
                   {kLowItem, "Low Key:"},       {kHighItem, "High Key:"},                {kBaseItem, "Keys Base:"}};
    char text[64];
    std::snprintf(text, sizeof text, "%6.2f", list->rate);
    ItemText(dialog, kRateItem, text);
    WriteLength(run);
    std::snprintf(text, sizeof text, "%f", double(w->tempo));
    ItemText(dialog, kTempoItem, text);
    std::snprintf(text, sizeof text, "%f", double(w->timeOffset));
    ItemText(dialog, kStampItem, text);
    SetETToLong(dialog, kBeatsItem, w->beatsPerBar);
    SetETToLong(dialog, kBeatUnitItem, w->beatUnit);
    WriteKeys(run);
    SetBooleanControl(dialog, kNoteNamesItem, TheDialogs().audioInfo.gNoteDisplayPref == 1);
    // Read back from the field as written, so that a length left unchanged compares equal on OK.
    run.openingLength = ReadLength(run, list->rate);
    for (const auto& l : kLabels)
    {
        Str255 label;
        PStrFromUTF8(l.label, label);
        LabelEditTextItem(dialog, l.item, label);
    }
    FullDraw(run);

    // Made once and kept for later openings of the dialog, so it is not disposed of at the end.
    static const ModalFilterUPP filter = NewModalFilterUPP(myAudioInfoFilter);
    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(filter, &item);
        switch (item)
        {
        case kAudioInfoKeyboardDragItem:
            TheDialogs().audioInfo.AIrootKey = list->rootKey;
            TheDialogs().audioInfo.AIlowKey = list->lowKey;
            TheDialogs().audioInfo.AIhighKey = list->highKey;
            FullDraw(run);
            break;
        case kFilterRedrawItem:
            FullDraw(run);
            break;
        case kNoteNamesItem:
            TheDialogs().audioInfo.gNoteDisplayPref = ToggleControl(dialog, kNoteNamesItem) ? 1 : 0;
            FullDraw(run);
            break;
        case kRateItem:
        {
            char typed[256];
            GetETToString(dialog, kRateItem, typed);
            const double newRate = std::atof(typed);
            // Written as a negated comparison so that a NaN is turned away too, along with zero,
            // negative numbers and text that is no number. This guards the division below while a
            // rate is half typed.
            if (!(newRate > 0.0))
                break;
            const int32_t frames = ReadLength(run, list->rate);
            // Previews how long the same frames would last at the typed rate. The count is scaled
            // and then formatted at the old rate: 441000 frames at 44100 with 22050 typed become
            // 882000, shown as 20 seconds instead of 10. Nothing is stored yet.
            const int32_t scaled = int32_t(std::clamp(double(frames) * list->rate / newRate, 0.0, 2147483647.0));
            SetPortDialogPort(dialog);
            Rect content = *CA_GetPortRect(window);
            Rect band = R(254, 64, content.right, 75);
            EraseRect(&band);
            DrawInfoText("Duration", 262, 72);
            char duration[64] = "";
            RUR_MakeTimeString(w, list->rate, scaled, false, kUnitHMS, duration, false);
            DrawInfoText(duration, 312, 72);
            break;
        }
        case kBaseItem:
            // The base is not clamped to the MIDI range: notes below 0 leave gaps 10 pixels wide,
            // and notes above 127 are drawn blank.
            TheDialogs().audioInfo.AIlowerLimit = ReadKey(dialog, kBaseItem);
            SetUpperLimit(dialog);
            AIDrawRange(dialog, false, P(-1000, -1000), 2);
            break;
        case kRootItem:
        case kLowItem:
        case kHighItem:
            // A change in any one key field rereads all three. The clamp applies only to the
            // stored keys and the drawing; the field keeps its text, so a typed 300 shows as 127
            // on the keyboard but is still refused by TypedInfoInRange on OK.
            list->highKey = std::clamp<int16_t>(ReadKey(dialog, kHighItem), 0, 127);
            list->lowKey = std::clamp<int16_t>(ReadKey(dialog, kLowItem), 0, 127);
            list->rootKey = std::clamp<int16_t>(ReadKey(dialog, kRootItem), 0, 127);
            TheDialogs().audioInfo.AIrootKey = list->rootKey;
            TheDialogs().audioInfo.AIlowKey = list->lowKey;
            TheDialogs().audioInfo.AIhighKey = list->highKey;
            AIDrawRange(dialog, false, P(-1000, -1000), 2);
            break;
        case kUnitsItem:
        {
            const int16_t unit = GetDialogItemControlValue(dialog, kUnitsItem);
            if (unit >= kUnitSamples && unit <= kUnitCDFrames)
                run.unit = unit;
            WriteLength(run);
            break;
        }
        case 1:
            if (!TypedInfoInRange(dialog))
                item = 0; // the dialog stays up with the refused value selected
            break;
        default:
            break;
        }
    }

    if (item == 1)
    {
        char typed[256];
        GetETToString(dialog, kTempoItem, typed);
        w->tempo = float(std::atof(typed));
        GetETToString(dialog, kStampItem, typed);
        w->timeOffset = float(std::atof(typed));
        // TypedInfoInRange has already held both meter values to 1 to 64, so narrowing them to 16
        // bits loses nothing.
        w->beatsPerBar = int16_t(GetETToLong(dialog, kBeatsItem));
        w->beatUnit = int16_t(GetETToLong(dialog, kBeatUnitItem));
        list->highKey = std::clamp<int16_t>(ReadKey(dialog, kHighItem), 0, 127);
        list->lowKey = std::clamp<int16_t>(ReadKey(dialog, kLowItem), 0, 127);
        list->rootKey = std::clamp<int16_t>(ReadKey(dialog, kRootItem), 0, 127);

        GetETToString(dialog, kRateItem, typed);
        const double newRate = std::atof(typed);
        // Read at the old rate first, since openingLength was too. At the new rate an untouched
        // length would look edited: 10 seconds is 441000 frames at 44100 but 480000 at 48000. A
        // length shown in bars is never taken as an edit.
        int32_t length = ReadLength(run, list->rate);
        if (length != run.openingLength && run.unit != kUnitBars)
        {
            if (newRate > 0.0)
                list->rate = newRate;
            // Now that the new rate is set, the typed time is turned into frames at that rate: 12
            // seconds at 48000 gives 576000.
            length = ReadLength(run, list->rate);
            const int32_t oldLength = list->length;
            if (length > oldLength)
            {
                // A longer document needs audio for the added part, so a workspace of just the
                // missing frames is made and joined on at the old end. A negative slot means none
                // could be had, and the length then stays as it was.
                const int16_t slot = APM_MakeWorkspace(w, 2, 0, length - oldLength, w->bits);
                if (slot >= 0)
                {
                    w->selStart = w->selEnd = oldLength;
                    const int16_t accepted =
                        APM_AcceptWorkspace(w, &availRUR[slot], true, 0, -1, -1, oldLength, oldLength);
                    // Accepting gives 0 on success. On failure the undo step is recorded with the
                    // old length as its end, so it covers no added frames.
                    RUR_WinMakeUndoable(w, "Extend", oldLength, accepted == 0 ? length : oldLength, 1);
                }
            }
            else
                list->length = length;
        }
        // Sets the rate also when the length was not edited, in which case the frames stay the
        // same and only the playing time changes.
        if (newRate > 0.0)
            list->rate = newRate;
        RUR_WinMakeUndoable(w, "Audio Info", 0, list->length, 0);
        w->drawnStart = w->drawnEnd = -1;
        RUR_ForceRedraw(w, false);
    }
    else
    {
        // Tempo, time stamp, meter and length need no restoring, as they are written only in the
        // OK branch.
        list->rate = keptRate;
        list->rootKey = keptRoot;
        list->lowKey = keptLow;
        list->highKey = keptHigh;
    }
    DisposeDialog(dialog);
    // The dialog's port goes away with the dialog, so the port that was current before it opened
    // is put back after the disposal.
    SetPort(saved);
    SetThemeCursor(kThemeArrowCursor);
    // The chosen unit is remembered after Cancel as well as after OK.
    ThePreferences().preferredUnits = run.unit;
}
