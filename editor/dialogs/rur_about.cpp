#include "editor/dialogs/rur_about.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_playqueue.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int16_t kAboutDialogID = 531;
constexpr int16_t kAboutPictureID = 132;
constexpr int16_t kMaskPictureID = 14005;
constexpr int16_t kImageHeight = 800;
constexpr int16_t kImageWidth = 368;
constexpr int16_t kWindowRows = 100;
const Rect kTextWindow{220, 10, 320, 378};

// One entry of the credits table: a theme font (1 the small system font, 4 the emphasized system
// font for headings) and a Pascal string of at most 255 characters. The entry whose text begins with
// "-" ends the table and is not drawn.
struct Credit
{
    uint16_t font;
    Str255 text;
};

Credit MakeCredit(uint16_t font, const char* utf8)
{
    Credit c{font, {}};
    PStrFromUTF8(utf8, c.text);
    return c;
}

const std::vector<Credit>& Credits()
{
    // Enough lines to fill the 800-row image: the last one ends a little above its end, so that the
    // gap before the credits come round again is about the 100 blank rows past the image.
    static const std::vector<Credit> table = {
        MakeCredit(4, "Zeph™ 5"),
        MakeCredit(1, "A sound file editor"),
        MakeCredit(1, "for people who listen closely"),
        MakeCredit(4, "Engineering"),
        MakeCredit(1, "The Orvel audio team"),
        MakeCredit(1, "Editing, playback and file formats"),
        MakeCredit(1, "Edit decision lists and overviews"),
        MakeCredit(1, "Markers, regions and playlists"),
        MakeCredit(1, "Scrubbing and the play queue"),
        MakeCredit(4, "Framework"),
        MakeCredit(1, "Tessel: windows, views and documents"),
        MakeCredit(1, "Signal bays: meters, transport and plug-ins"),
        MakeCredit(1, "Controls, dialogs and menus"),
        MakeCredit(1, "Preferences and resources"),
        MakeCredit(4, "Equaliser"),
        MakeCredit(1, "Marlo"),
        MakeCredit(1, "Four bands, six filter types"),
        MakeCredit(1, "Its editor and presets"),
        MakeCredit(4, "Audio drivers"),
        MakeCredit(1, "JACK, ALSA and the null device"),
        MakeCredit(1, "Sample-rate conversion"),
        MakeCredit(1, "Dither and noise shaping"),
        MakeCredit(4, "Interface"),
        MakeCredit(1, "Pictures, meters and tool bar"),
        MakeCredit(1, "The Transport and its digits"),
        MakeCredit(1, "The About box and its credits"),
        MakeCredit(4, "File formats"),
        MakeCredit(1, "AIFF, AIFF-C and WAVE"),
        MakeCredit(1, "Sound Designer II"),
        MakeCredit(1, "Paris and resource sounds"),
        MakeCredit(4, "Documentation"),
        MakeCredit(1, "Help texts and tips"),
        MakeCredit(1, "Keyboard shortcuts"),
        MakeCredit(4, "Testing"),
        MakeCredit(1, "Everyone who tried the betas"),
        MakeCredit(1, "and told us what broke"),
        MakeCredit(1, "The crash reporters"),
        MakeCredit(1, "The long-file torturers"),
        MakeCredit(4, "Localisation"),
        MakeCredit(1, "Menus and messages"),
        MakeCredit(1, "Mac Roman and Unicode text"),
        MakeCredit(4, "Support"),
        MakeCredit(1, "The mailing list"),
        MakeCredit(1, "The forum's regulars"),
        MakeCredit(4, "Thanks"),
        MakeCredit(1, "To our families, for their patience"),
        MakeCredit(1, "To the coffee machine"),
        MakeCredit(1, "And to you, for listening"),
        MakeCredit(1, "-"),
    };
    return table;
}

} // namespace

CreditsWindowRows CreditsRowsAt(int16_t top)
{
    // Up to row 800 the window shows image rows; from there on the rows past the image (up to row
    // 900) are blank and the image's first rows follow below them, so the text comes round again
    // after a gap of 100 rows.
    if (top <= kImageHeight - kWindowRows)
        return {0, top, kWindowRows};
    if (top < kImageHeight)
        return {0, top, int16_t(kImageHeight - top)}; // the image's last rows, then white below
    const int16_t blank = int16_t(std::clamp<int>(kImageHeight + kWindowRows - top, 0, kWindowRows));
    return {blank, 0, int16_t(kWindowRows - blank)};
}

OSStatus DrawSmallAppText(ConstStr255Param text, ThemeFontID font, int16_t h, int16_t v, Boolean)
{
    CFStringRef s = CFStringCreateWithPascalString(kCFAllocatorDefault, text, kCFStringEncodingMacRoman);
    if (!s)
        return paramErr;
    Point size{0, 0};
    int16_t baseline = 0;
    OSStatus err = GetThemeTextDimensions(s, font, kThemeStateActive, false, &size, &baseline);
    if (err == noErr)
    {
        const Rect box{v, h, int16_t(v + size.v), int16_t(h + size.h)};
        err = DrawThemeTextBox(s, font, kThemeStateActive, false, &box, 0, nullptr);
    }
    CFRelease(s);
    return err;
}

OSStatus BuildCreditsImage()
{
    const std::vector<Credit>& credits = Credits();
    OSStatus result = noErr;
    int16_t y = 10;
    for (size_t i = 0; i < credits.size() && credits[i].text[0] > 0 && credits[i].text[1] != '-'; ++i)
    {
        result = DrawSmallAppText(credits[i].text, credits[i].font, 10, y, false);
        if (i + 1 < credits.size())
            y = int16_t(y + (credits[i + 1].font == 4 ? 20 : 15));
    }
    return result;
}

void doIdleStuff()
{
    RUR_TaskManager();
    if (RUR_AQCount() > 0 && RUR_AQCurrent() >= 0 && RUR_AQCurrent() < kMaxAQEvents &&
        !AQIsPlaylist(RUR_AQEntry(RUR_AQCurrent())))
    {
        if (RURWin* w = AQDocument(RUR_AQEntry(RUR_AQCurrent())))
            FollowAudio(RUR_AQCurrent(), w);
    }
}

Boolean NewButton(DialogRef dialog)
{
    Point where{0, 0};
    MouseTrackingResult result = 0;
    TrackMouseLocationWithOptions(reinterpret_cast<GrafPtr>(GetDialogPort(dialog)), 0, 0.001, &where, nullptr,
                                  &result);
    // A press taken just now counts even when its release is already queued behind it (a quick click
    // made while the box was busy between two looks).
    return result == kMouseTrackingMouseDown || Button();
}

void rur_doabout3(int16_t)
{
    TheDialogs().about.gAboutPasses = 0;
    RGBColor savedFore, savedBack;
    GetForeColor(&savedFore);
    GetBackColor(&savedBack);
    while (Button())
        RUR_TaskManager();
    GrafPtr saved = nullptr;
    GetPort(&saved);

    DialogRef d = GetNewDialog(kAboutDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!d)
        return;
    WindowRef window = GetDialogWindow(d);
    SetPortDialogPort(d);
    ForeColor(whiteColor);
    BackColor(blackColor);
    PenNormal();
    ShowWindow(window);
    FixEditTextControls(d);
    Rect frame{0, 0, 300, 440};
    PicHandle pict = GetPicture(kAboutPictureID);
    if (pict)
    {
        frame = (*pict)->picFrame;
        SetWindowPic(window, pict);
        DrawPicture(pict, &frame);
    }
    UpdateDialog(d, nullptr);

    // The credits, rendered once: black text on white.
    Rect imageBounds{0, frame.left, kImageHeight, kImageWidth};
    GWorldPtr mCreditsImage = nullptr;
    if (NewGWorld(&mCreditsImage, 0, &imageBounds, nullptr, nullptr, 0) != noErr)
        mCreditsImage = nullptr;
    // The text window's rows for one pass, composed from the credits and the blank after them.
    Rect windowBounds{0, 0, kWindowRows, kImageWidth};
    GWorldPtr windowImage = nullptr;
    if (NewGWorld(&windowImage, 0, &windowBounds, nullptr, nullptr, 0) != noErr)
        windowImage = nullptr;
    // The mask the text window is seen through, at the text window's height and the picture's width.
    Rect maskBounds{0, frame.left, kWindowRows, frame.right};
    GWorldPtr mMaskImage = nullptr;
    PicHandle maskPict = GetPicture(kMaskPictureID);
    if (maskPict && NewGWorld(&mMaskImage, 0, &maskBounds, nullptr, nullptr, 0) != noErr)
        mMaskImage = nullptr;

    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    if (mCreditsImage)
    {
        SetGWorld(mCreditsImage, nullptr);
        ForeColor(blackColor);
        BackColor(whiteColor);
        EraseRect(&imageBounds);
        BuildCreditsImage();
    }
    if (mMaskImage)
    {
        SetGWorld(mMaskImage, nullptr);
        ForeColor(blackColor);
        BackColor(whiteColor);
        EraseRect(&maskBounds);
        DrawPicture(maskPict, &maskBounds);
    }
    SetGWorld(port, device);

    auto show = [&](int16_t top)
    {
        if (!mCreditsImage || !windowImage)
            return;
        const CreditsWindowRows rows = CreditsRowsAt(top);
        const BitMap* credits = GetPortBitMapForCopyBits(mCreditsImage);
        const BitMap* composed = GetPortBitMapForCopyBits(windowImage);
        SetGWorld(windowImage, nullptr);
        ForeColor(blackColor);
        BackColor(whiteColor);
        EraseRect(&windowBounds);
        if (rows.imageRows > 0)
        {
            const Rect from{rows.imageTop, 0, int16_t(rows.imageTop + rows.imageRows), kImageWidth};
            const Rect to{rows.blankRows, 0, int16_t(rows.blankRows + rows.imageRows), kImageWidth};
            CopyBits(credits, composed, &from, &to, srcCopy, nullptr);
        }
        SetGWorld(port, device);
        SetPortDialogPort(d);
        // The picture under the text window again first: the mask blends the credits over whatever
        // is there, and the last pass's copy must not show through the fades.
        if (pict)
        {
            RgnHandle clip = NewRgn();
            GetClip(clip);
            ClipRect(&kTextWindow);
            DrawPicture(pict, &frame);
            SetClip(clip);
            DisposeRgn(clip);
        }
        // Black and white, so that the copy leaves the credits' colours as they are.
        ForeColor(blackColor);
        BackColor(whiteColor);
        const BitMap* dst = GetPortBitMapForCopyBits(GetDialogPort(d));
        const Rect maskRect{0, frame.left, kWindowRows, int16_t(frame.left + kImageWidth)};
        CopyDeepMask(composed, mMaskImage ? GetPortBitMapForCopyBits(mMaskImage) : nullptr, dst,
                     &windowBounds, mMaskImage ? &maskRect : nullptr, &kTextWindow, srcCopy, nullptr);
        ForeColor(whiteColor);
        BackColor(blackColor);
    };
    show(0);

    TextFace(0);
    TextFont(0);
    TextSize(12);
    ForeColor(blackColor);
    QDFlushPortBuffer(GetDialogPort(d), nullptr);
    SelectWindow(window);

    // The pause: four seconds, or until a click.
    bool done = false;
    const uint32_t start = TickCount();
    while (!done && TickCount() - start < 240)
    {
        done = NewButton(d);
        if (!done)
            doIdleStuff();
    }
    // The scroll: one row a pass, each pass three ticks of idle time; the pass that found the button
    // down is the last.
    int16_t top = 0;
    while (!done)
    {
        done = NewButton(d);
        const uint32_t passStart = TickCount();
        do
            doIdleStuff();
        while (TickCount() - passStart < 3);
        top = int16_t(top + 1);
        if (top > kImageHeight + kWindowRows)
            top = 0;
        show(top);
        QDFlushPortBuffer(GetDialogPort(d), nullptr);
        ++TheDialogs().about.gAboutPasses;
        if (TheDialogs().about.gAboutPassObserver)
            TheDialogs().about.gAboutPassObserver(d, top);
    }

    HideWindow(window);
    if (mCreditsImage)
        DisposeGWorld(mCreditsImage);
    if (windowImage)
        DisposeGWorld(windowImage);
    if (mMaskImage)
        DisposeGWorld(mMaskImage);
    DisposeDialog(d);
    if (maskPict)
        KillPicture(maskPict);
    if (pict)
        KillPicture(pict);
    SetPort(saved);
    RGBForeColor(&savedFore);
    RGBBackColor(&savedBack);
    FlushEvents(everyEvent, 0);
}
