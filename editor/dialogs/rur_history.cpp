/*
 * Lists a document's chain of undo snapshots and moves the document along that chain. A row and
 * its snapshot share one index, so the distance between the selected row and the current one is
 * the number of undo or redo calls to make. The chain is read again for each fill and each move,
 * because a move changes which snapshot is current. While the modal loop runs, the list is also
 * held in global variables, which are cleared once it ends.
 */
#include "editor/dialogs/rur_history.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/documents/rur.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/windows/rur_win_view.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Lists.h"

#include <ctime>
#include <vector>

namespace
{

constexpr int16_t kHistoryDialog = 540;
constexpr int16_t kMonaco = 4;

// The document's snapshots from the oldest, and the index of the current one (-1 without a chain).
std::vector<RURWin*> Steps(RURWin* w, int32_t* current)
{
    std::vector<RURWin*> steps;
    *current = -1;
    // On a snapshot, undoNewest leads to the next newer one; on the document it is the snapshot
    // the document stands on, hence the comparison below. The cap keeps indices at 32766 or less,
    // within the int16_t rows of the list.
    for (RURWin* s = RUR_GetFirstEdit(w); s && steps.size() < 32767; s = s->undoNewest)
    {
        if (s == w->undoNewest)
            *current = int32_t(steps.size());
        steps.push_back(s);
    }
    return steps;
}

void Fill(RURWin* w, ListHandle list)
{
    // Drawing stays off while the rows are replaced, so the list does not flicker; callers follow
    // with DrawListDialog to show the result.
    LSetDrawingMode(false, list);
    // A count of 0 deletes all rows, so a refill does not add to the old ones.
    LDelRow(0, 0, list);
    int32_t current = -1;
    const std::vector<RURWin*> steps = Steps(w, &current);
    int16_t unit = kUnitSamples;
    // A preference outside the run of units from samples to CD frames falls back to samples.
    if (ThePreferences().mousePosMode >= kUnitSamples && ThePreferences().mousePosMode <= kUnitCDFrames)
        unit = ThePreferences().mousePosMode;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const std::string text = RUR_EDLRowText(w, steps[i], int32_t(i) == current, unit);
        // Cells hold Mac Roman text.
        Str255 cell;
        PStrFromUTF8(text.c_str(), cell);
        const int16_t row = LAddRow(1, int16_t(i), list);
        LSetCell(cell + 1, cell[0], Cell{row, 0}, list);
    }
    if (current >= 0)
        LSetSelect(true, Cell{int16_t(current), 0}, list);
    LSetDrawingMode(true, list);
}

} // namespace

std::string RUR_EDLRowText(RURWin* w, const RURWin* step, bool current, int16_t unit)
{
    const std::time_t made = std::time_t(step->undoTime);
    char stamp[64] = "";
    // ctime returns null for a time it cannot express, which leaves the stamp empty. Its text sits
    // in a shared static buffer, so it is copied at once.
    if (const char* text = std::ctime(&made))
        std::snprintf(stamp, sizeof stamp, "%s", text);
    const double rate = w->editList ? w->editList->rate : 44100.0;
    char start[256] = "", end[256] = "";
    RUR_MakeTimeString(w, rate, step->undoStart, false, unit, start, false);
    std::string row = current ? "•" : "+";
    row += " ";
    row += stamp;
    // ctime's text ends in a newline: it becomes a space.
    const size_t newline = row.find('\n');
    if (newline != std::string::npos)
        row[newline] = ' ';
    row += ": ";
    row += step->undoName;
    if (step->undoLength == 0)
        row += std::string(" at ") + start;
    else
    {
        // The sum is made in 64 bits, so it cannot overflow before it is narrowed. A start of
        // 44100 and a length of 22050 give an end of 66150.
        RUR_MakeTimeString(w, rate, int32_t(int64_t(step->undoStart) + step->undoLength), false, unit, end, false);
        row += std::string(" from ") + start + " to " + end;
    }
    return row;
}

Boolean RUR_EDLDialog(RURWin* w)
{
    if (!w || gPlaylistIsFront)
        return false;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = GetNewDialog(kHistoryDialog, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return false;
    WindowRef window = GetDialogWindow(dialog);
    SetPortDialogPort(dialog);
    ShowWindow(window);
    FixEditTextControls(dialog);
    SetThemeCursor(kThemeArrowCursor);

    ListHandle list = CA_NewMonacoList(dialog, 3);
    if (!list)
    {
        DisposeDialog(dialog);
        SetPort(saved);
        return false;
    }
    SetListSelectionFlags(list, lOnlyOne);
    theList = list;
    gListActive = 1;
    gListFont = kMonaco;

    // The document's name as its window shows it, in any script, and " Edits".
    CFStringRef name = RUR_CopyDocumentName(w);
    CFMutableStringRef title = CFStringCreateMutableCopy(nullptr, 0, name ? name : CFSTR(""));
    if (name)
        CFRelease(name);
    CFStringAppend(title, CFSTR(" Edits"));
    SetWindowTitleWithCFString(window, title);
    CFRelease(title);
    Fill(w, list);
    DrawListDialog(dialog, list, true);

    DialogItemIndex item = 0;
    while (item != 2)
    {
        ModalDialog(ListDialogFilter, &item);
        switch (item)
        {
        // A click in the list only switches button 1, which needs a selected row to act on.
        case 3:
        {
            int16_t row = 0;
            if (ListSelectedRow(list, &row))
                EnableAControl(dialog, 1);
            else
                DisableAControl(dialog, 1);
            break;
        }
        case 1:
        case kFilterListDoubleItem:
        {
            int16_t row = 0;
            if (!ListSelectedRow(list, &row))
                break;
            // The position is read afresh, since an earlier pass may have moved the document. With
            // current 5 and row 2, undo runs for p = 5, 4 and 3; with current 2 and row 5, redo
            // runs for p = 2, 3 and 4. At most one loop runs, and neither does when the row is
            // already current or there is no chain.
            int32_t current = -1;
            Steps(w, &current);
            for (int32_t p = current; p > row; --p)
                if (RUR_WinUndo(w) != 0)
                    break;
            for (int32_t p = current; p >= 0 && p < row; ++p)
                if (RUR_WinRedo(w) != 0)
                    break;
            w->drawnStart = w->drawnEnd = -1;
            w->redrawMode = -1;
            if (w->window)
                RUR_ForceRedraw(w, false);
            SetPortDialogPort(dialog);
            Fill(w, list);
            DrawListDialog(dialog, list, true);
            break;
        }
        case kFilterRedrawItem:
            DrawListDialog(dialog, list, true);
            break;
        default:
            break;
        }
    }
    // The list goes before the dialog, because its scroll bar belongs to the dialog's window and
    // would be disposed with it.
    LDispose(list);
    theList = nullptr;
    DisposeDialog(dialog);
    SetPort(saved);
    gListActive = 0;
    gListFont = 0;
    SetThemeCursor(kThemeArrowCursor);
    return false;
}
