/*
 * Shows a splash while the program starts, as three calls sharing TheDialogs().aboutBox. AboutBox
 * opens the dialog, draws its picture and keeps a second copy off screen; AboutMessage restores a
 * strip from that copy and writes the new text over it; AboutBoxGoodbye releases all of it. A null
 * adlg means no splash is open, and the last two then return without drawing or freeing.
 */
#include "editor/dialogs/about_box.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int16_t kSplashDialogID = 531;
constexpr int16_t kSplashPictureID = 132;

} // namespace

void AboutBox(int16_t mode)
{
    if (mode != 2)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    TheDialogs().aboutBox.adlg = GetNewDialog(kSplashDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!TheDialogs().aboutBox.adlg)
        return;
    WindowRef window = GetDialogWindow(TheDialogs().aboutBox.adlg);
    SetPortDialogPort(TheDialogs().aboutBox.adlg);
    ShowWindow(window);
    FixEditTextControls(TheDialogs().aboutBox.adlg);
    InitCursor();
    TheDialogs().aboutBox.hPict2 = GetPicture(kSplashPictureID);
    Rect content = *CA_GetPortRect(window);
    if (TheDialogs().aboutBox.hPict2)
    {
        // With the picture attached, the Window Manager can repaint the window's content itself;
        // the draw after it shows the picture at once.
        SetWindowPic(window, TheDialogs().aboutBox.hPict2);
        DrawPicture(TheDialogs().aboutBox.hPict2, &(*TheDialogs().aboutBox.hPict2)->picFrame);
    }
    UpdateDialog(TheDialogs().aboutBox.adlg, nullptr);
    // Drawing goes to the port's buffer, so it is flushed here to reach the screen without waiting
    // for an event loop.
    QDFlushPortBuffer(GetDialogPort(TheDialogs().aboutBox.adlg), nullptr);
    // The off-screen world takes the window's own content rectangle as its bounds, so one
    // rectangle names the same pixels in both when AboutMessage copies.
    if (NewGWorld(&TheDialogs().aboutBox.aboutOffscreen, 0, &content, nullptr, nullptr, 0) == noErr &&
        TheDialogs().aboutBox.aboutOffscreen)
    {
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&port, &device);
        SetGWorld(TheDialogs().aboutBox.aboutOffscreen, nullptr);
        EraseRect(&content);
        if (TheDialogs().aboutBox.hPict2)
            DrawPicture(TheDialogs().aboutBox.hPict2, &content);
        SetGWorld(port, device);
    }
    else
        TheDialogs().aboutBox.aboutOffscreen = nullptr;
    SetPort(saved);
}

void AboutMessage(const char* text)
{
    if (!TheDialogs().aboutBox.adlg)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(TheDialogs().aboutBox.adlg);
    Str255 line;
    PStrFromUTF8(text, line);
    Rect content = *CA_GetPortRect(GetDialogWindow(TheDialogs().aboutBox.adlg));
    // A strip 14 rows high across the full width: with a content bottom of 300 it covers rows 280
    // to 294, and the text is placed at row 288.
    Rect strip{int16_t(content.bottom - 20), content.left, int16_t(content.bottom - 6), content.right};
    ForeColor(blackColor);
    BackColor(whiteColor);
    // Copying the clean picture erases the previous text however long it was; without the copy the
    // strip is erased to white.
    if (TheDialogs().aboutBox.aboutOffscreen)
        CopyBits(GetPortBitMapForCopyBits(TheDialogs().aboutBox.aboutOffscreen),
                 GetPortBitMapForCopyBits(GetDialogPort(TheDialogs().aboutBox.adlg)), &strip, &strip, srcCopy,
                 nullptr);
    else
        EraseRect(&strip);
    CA_DrawSmallAppTextL(line, int16_t(strip.left + 8), int16_t(strip.top + 8), false);
    QDFlushPortBuffer(GetDialogPort(TheDialogs().aboutBox.adlg), nullptr);
    SetPort(saved);
}

void AboutBoxGoodbye()
{
    if (!TheDialogs().aboutBox.adlg)
        return;
    // The window lets go of the picture before it is killed, so it never refers to a released
    // handle.
    SetWindowPic(GetDialogWindow(TheDialogs().aboutBox.adlg), nullptr);
    if (TheDialogs().aboutBox.hPict2)
        KillPicture(TheDialogs().aboutBox.hPict2);
    TheDialogs().aboutBox.hPict2 = nullptr;
    if (TheDialogs().aboutBox.aboutOffscreen)
        DisposeGWorld(TheDialogs().aboutBox.aboutOffscreen);
    TheDialogs().aboutBox.aboutOffscreen = nullptr;
    DisposeDialog(TheDialogs().aboutBox.adlg);
    TheDialogs().aboutBox.adlg = nullptr;
    // Drops clicks queued up to the first key press, which stops the flush and stays in the queue.
    FlushEvents(mDownMask | mUpMask, keyDownMask);
}
