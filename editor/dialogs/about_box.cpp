#include "editor/dialogs/about_box.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "editor/common/rur_utils.h"

#include <algorithm>
#include <cstring>

DialogRef adlg = nullptr;

namespace
{

constexpr int16_t kSplashDialogID = 531;
constexpr int16_t kSplashPictureID = 132;

PicHandle hPict2 = nullptr;
// The picture at the dialog's size: the clean background the progress line is drawn over.
GWorldPtr aboutOffscreen = nullptr;

} // namespace

void AboutBox(int16_t mode)
{
    if (mode != 2)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    adlg = GetNewDialog(kSplashDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!adlg)
        return;
    WindowRef window = GetDialogWindow(adlg);
    SetPortDialogPort(adlg);
    ShowWindow(window);
    FixEditTextControls(adlg);
    InitCursor();
    hPict2 = GetPicture(kSplashPictureID);
    Rect content = *CA_GetPortRect(window);
    if (hPict2)
    {
        SetWindowPic(window, hPict2);
        DrawPicture(hPict2, &(*hPict2)->picFrame);
    }
    UpdateDialog(adlg, nullptr);
    QDFlushPortBuffer(GetDialogPort(adlg), nullptr);
    if (NewGWorld(&aboutOffscreen, 0, &content, nullptr, nullptr, 0) == noErr && aboutOffscreen)
    {
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&port, &device);
        SetGWorld(aboutOffscreen, nullptr);
        EraseRect(&content);
        if (hPict2)
            DrawPicture(hPict2, &content);
        SetGWorld(port, device);
    }
    else
        aboutOffscreen = nullptr;
    SetPort(saved);
}

void AboutMessage(const char* text)
{
    if (!adlg)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(adlg);
    Str255 line;
    PStrFromUTF8(text, line);
    Rect content = *CA_GetPortRect(GetDialogWindow(adlg));
    Rect strip{int16_t(content.bottom - 20), content.left, int16_t(content.bottom - 6), content.right};
    ForeColor(blackColor);
    BackColor(whiteColor);
    // Copying the clean picture erases the previous text however long it was; without the copy the
    // strip is erased to white.
    if (aboutOffscreen)
        CopyBits(GetPortBitMapForCopyBits(aboutOffscreen), GetPortBitMapForCopyBits(GetDialogPort(adlg)),
                 &strip, &strip, srcCopy, nullptr);
    else
        EraseRect(&strip);
    CA_DrawSmallAppTextL(line, int16_t(strip.left + 8), int16_t(strip.top + 8), false);
    QDFlushPortBuffer(GetDialogPort(adlg), nullptr);
    SetPort(saved);
}

void AboutBoxGoodbye()
{
    if (!adlg)
        return;
    SetWindowPic(GetDialogWindow(adlg), nullptr);
    if (hPict2)
        KillPicture(hPict2);
    hPict2 = nullptr;
    if (aboutOffscreen)
        DisposeGWorld(aboutOffscreen);
    aboutOffscreen = nullptr;
    DisposeDialog(adlg);
    adlg = nullptr;
    FlushEvents(mDownMask | mUpMask, keyDownMask);
}
