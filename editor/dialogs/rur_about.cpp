#include "editor/dialogs/rur_about.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_task.h"

#include <algorithm>
#include "editor/common/rur_utils.h"

#include "platform/graphics/Quartz.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"
#include "platform/mp/timing.h"

int32_t gAboutPasses = 0;

namespace
{

constexpr int16_t kAboutDialogID = 531;
constexpr int16_t kAboutPictureID = 132;
constexpr int16_t kImageHeight = 800;
constexpr int16_t kImageWidth = 368;
constexpr int16_t kWindowRows = 100;
const Rect kTextWindow{220, 10, 320, 378};

struct Credit
{
    int16_t font; // 1 small system font, 4 emphasized
    const char* text;
};

const Credit kCredits[] = {
    {4, "Zeph™ 5"},
    {1, "A sound file editor"},
    {4, "Engineering"},
    {1, "The Orvel audio team"},
    {4, "Framework"},
    {1, "Tessel"},
    {4, "Equaliser"},
    {1, "Marlo"},
    {4, "Thanks"},
    {1, "Everyone who tried the betas"},
    {1, "-"},
};

// Waits one step for a mouse-down in the About box, running the idle pump meanwhile.
bool Clicked(uint32_t ticks)
{
    RUR_TaskManager();
    EventRecord e;
    return WaitNextEvent(mDownMask, &e, ticks, nullptr) && e.what == mouseDown;
}

} // namespace

void BuildCreditsImage()
{
    int16_t y = 10;
    for (size_t i = 0; kCredits[i].text[0] != '-'; ++i)
    {
        TextFont(0);
        TextSize(kCredits[i].font == 4 ? 13 : 11);
        TextFace(kCredits[i].font == 4 ? Style(1) : Style(0));
        Str255 line;
        PStrFromUTF8(kCredits[i].text, line);
        MoveTo(10, int16_t(y + 10));
        DrawString(line);
        y = int16_t(y + (kCredits[i + 1].font == 4 ? 20 : 15));
    }
}

void rur_doabout3(int16_t)
{
    gAboutPasses = 0;
    while (Button())
        RUR_TaskManager();
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef d = GetNewDialog(kAboutDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!d)
        return;
    WindowRef window = GetDialogWindow(d);
    SetPortDialogPort(d);
    ShowWindow(window);
    FixEditTextControls(d);
    PicHandle pict = GetPicture(kAboutPictureID);
    if (pict)
    {
        SetWindowPic(window, pict);
        DrawPicture(pict, &(*pict)->picFrame);
    }
    UpdateDialog(d, nullptr);

    Rect imageBounds{0, 0, kImageHeight, kImageWidth};
    GWorldPtr credits = nullptr;
    if (NewGWorld(&credits, 0, &imageBounds, nullptr, nullptr, 0) != noErr)
        credits = nullptr;
    if (credits)
    {
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&port, &device);
        SetGWorld(credits, nullptr);
        ForeColor(blackColor);
        BackColor(whiteColor);
        EraseRect(&imageBounds);
        BuildCreditsImage();
        SetGWorld(port, device);
    }
    auto show = [&](int16_t top)
    {
        if (!credits)
            return;
        SetPortDialogPort(d);
        const BitMap* src = GetPortBitMapForCopyBits(credits);
        const BitMap* dst = GetPortBitMapForCopyBits(GetDialogPort(d));
        if (top <= kImageHeight - kWindowRows)
        {
            Rect s{top, 0, int16_t(top + kWindowRows), kImageWidth};
            CopyBits(src, dst, &s, &kTextWindow, srcCopy, nullptr);
            return;
        }
        // The end of the image: blank rows, then the first rows again from the bottom of the window.
        int16_t blank = int16_t(std::min<int>(kImageHeight + kWindowRows - top, kWindowRows));
        Rect upper{kTextWindow.top, kTextWindow.left, int16_t(kTextWindow.top + blank), kTextWindow.right};
        EraseRect(&upper);
        if (blank < kWindowRows)
        {
            Rect s{0, 0, int16_t(kWindowRows - blank), kImageWidth};
            Rect lower{int16_t(kTextWindow.top + blank), kTextWindow.left, kTextWindow.bottom, kTextWindow.right};
            CopyBits(src, dst, &s, &lower, srcCopy, nullptr);
        }
    };
    show(0);
    QDFlushPortBuffer(GetDialogPort(d), nullptr);
    SelectWindow(window);

    bool done = false;
    uint32_t start = TickCount();
    while (!done && TickCount() - start < 240)
        done = Clicked(3);
    int16_t top = 0;
    while (!done)
    {
        done = Clicked(3);
        ++gAboutPasses;
        top = int16_t(top + 1);
        if (top > kImageHeight + kWindowRows)
            top = 0;
        show(top);
        QDFlushPortBuffer(GetDialogPort(d), nullptr);
    }
    HideWindow(window);
    if (credits)
        DisposeGWorld(credits);
    DisposeDialog(d);
    SetPort(saved);
    FlushEvents(everyEvent, 0);
}
