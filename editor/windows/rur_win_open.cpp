// Document windows: opening a record into a window with its controls, tool bars and drawer, binding it
// to its file, closing and switching, the Window menu's document items, the two tool bars' callbacks,
// recent files and aliases, and the tiling area.
#include "editor/windows/rur_win_open.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/ext_controls.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_newtoolbarCE.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_view_hooks.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/rur_save.h"
#include "editor/formats/rur_save_prompt.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/HIContentsList.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_contents_list.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_movie_window.h"
#include "editor/windows/rur_win_convert.h"
#include "editor/windows/rur_win_layout.h"
#include "editor/windows/rur_win_view.h"
#include "editor/windows/rur_window_events.h"
#include "editor/windows/windows_services.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

// Number of the next "Untitled-N" name. RUR_WinSetup raises it only for displayed documents
// without a file, so a document with noDisplay set uses the number without consuming it.
int16_t untitledCount = 1;
// Set when the document limit is first hit, so a batch of further opens is refused without
// repeating the message.
uint8_t gMaxFilesWarning = 0;
// Top first, then left: 16 pixels below and right of the reference document's content area, noted
// by RUR_WinNew before it adds a record.
int16_t lastCoords[2] = {0, 0};
// Raised when a window, its images or its record cannot be made. Nothing in these functions lowers
// it again, so a caller that tests it must clear it first.
uint8_t gOutOfMemoryError = 0;

namespace
{

constexpr const char* kOpenOutOfMemory =
    "Zeph™ has run out of memory and is unable to perform the requested action.  Try increasing application "
    "memory from Finder or closing some audio document windows.";

MenuHandle WindowMenu()
{
    return RUR_Menu(kWindowMenuID);
}

void TwoBeeps()
{
    SysBeep(200);
    SysBeep(200);
}

// The content area in screen coordinates. GetWindowPortBounds gives the same area in the window's
// own coordinates, so the two must not be mixed when positions are compared.
Rect GlobalPortRect(WindowRef window)
{
    Rect r{};
    GetWindowBounds(window, kWindowContentRgn, &r);
    return r;
}

// Places a new window of the preferred size: below the main tool bar for the first document, else
// 16 pixels right of and below the last one, kept on the screen. It is never made smaller than a
// document window's smallest size, whatever size the preferences hold (a stored size of 0 or less
// left the window at the size it was made with) and however little room the screen leaves.
void PlaceWindow(WindowRef window)
{
    SizeWindow(window, std::max(ThePreferences().preferredDocumentSize[0], kMinDocumentWidth),
               std::max(ThePreferences().preferredDocumentSize[1], kMinDocumentHeight), false);
    int16_t top = 88, left = 8;
    if (numRURWin > 0 && gafmWin[numRURWin - 1].window)
    {
        const Rect last = GlobalPortRect(gafmWin[numRURWin - 1].window);
        top = int16_t(last.top + 16);
        left = int16_t(last.left + 16);
    }
    // The loop runs at most twice. If the first place runs off the screen, the second try goes
    // beside the first document's window, at its top and 16 pixels to the right, and is accepted
    // even if it is off too; the trimming below then deals with what sticks out.
    bool retried = false;
    for (;;)
    {
        top = std::max<int16_t>(top, 88);
        // A main tool bar that ends above 200 pushes the first document 28 pixels below it: a bar
        // ending at 70 gives a top of 98. A bar placed lower down is ignored and the top stays at
        // 88.
        if (numRURWin == 0 && TB)
        {
            const Rect bar = GlobalPortRect(TB);
            if (bar.bottom < 200)
                top = int16_t(bar.bottom + 28);
        }
        MoveWindow(window, left, top, false);
        Rect port{};
        GetWindowPortBounds(window, &port);
        const Rect global = GlobalPortRect(window);
        const bool off = port.right + left > gGrowBounds.right - 2 || global.bottom > gGrowBounds.bottom;
        if (off && !retried && numRURWin > 0 && gafmWin[0].window)
        {
            retried = true;
            const Rect first = GlobalPortRect(gafmWin[0].window);
            left = int16_t(first.left + 16);
            top = first.top;
            continue;
        }
        break;
    }
    Rect port{};
    GetWindowPortBounds(window, &port);
    int16_t width = int16_t(port.right - port.left), height = int16_t(port.bottom - port.top);
    const int16_t dragHeight = int16_t(gDragArea.bottom - gDragArea.top);
    // Only the excess is cut off. With a drag area 800 high the limit is 816, so a height of 700
    // at top 200 is 84 over and becomes 616.
    if (height + top > dragHeight + 16)
        height = int16_t(height - (height + top - (dragHeight + 16)));
    if (width + left > gDragArea.right - 8)
        width = int16_t(width - (width + left - (gDragArea.right - 8)));
    SizeWindow(window, std::max(width, kMinDocumentWidth), std::max(height, kMinDocumentHeight), false);
}

// The two offscreen images, 32 pixels wider and taller than the port; false when either cannot be made.
bool MakeOffscreens(WindowRef window, GWorldPtr* a, GWorldPtr* b)
{
    // The 32 spare pixels match the margin that AWM_ResizeWindow uses when it resizes these
    // images; change both together.
    Rect port{};
    GetWindowPortBounds(window, &port);
    const Rect r{0, 0, int16_t(port.bottom - port.top + 32), int16_t(port.right - port.left + 32)};
    *a = *b = nullptr;
    if (NewGWorld(a, 32, &r, nullptr, nullptr, 0) != noErr || !*a)
        return false;
    // The first image is released when the second fails, so the caller sees two null pointers and
    // can try again without leaking one.
    if (NewGWorld(b, 32, &r, nullptr, nullptr, 0) != noErr || !*b)
    {
        DisposeGWorld(*a);
        *a = nullptr;
        return false;
    }
    return true;
}

// The caller's drawing world is saved and put back, since SetGWorld redirects the drawing that
// follows. The painted world is left with black on white instead of the background colour.
void PaintBackground(GWorldPtr world, int16_t colorIndex)
{
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    Rect r{};
    GetPortBounds(world, &r);
    RGBForeColor(&waveColor[std::clamp<int16_t>(colorIndex, 0, kWaveColorCount - 1)]);
    PaintRect(&r);
    ForeColor(blackColor);
    BackColor(whiteColor);
    SetGWorld(savedPort, savedDevice);
}

// The controls are made where they belong: a control draws as it is made, and one made elsewhere
// and moved afterwards left its first drawing behind (the placards' titles, clipped, at the window's
// top left corner until the window was next drawn whole).
void MakeControls(RURWin* w)
{
    WindowRef window = w->window;
    Rect port{};
    GetWindowPortBounds(window, &port);
    Rect scroll{}, info{}, maxRect{};
    // The three rectangles are worked out before any control exists, because each control is
    // created directly in its final place.
    RUR_BottomStrip(port, 0, &scroll, &info, &maxRect);
    w->scrollActionUPP = NewControlActionUPP(dmyScrollAction);
    // The scroll bar carries a zeroed block of 12 bytes in its reference. The block belongs to the
    // document: RUR_WinKill fetches it from the control and frees it before it disposes of the
    // control.
    if (CreateScrollBarControl(window, &scroll, 0, 0, 0, 0, true, w->scrollActionUPP, &w->scrollBar) == noErr)
        SetControlReference(w->scrollBar, long(ZephNewPtrClear(12)));
    // The string comes from a Create call, so this function owns a reference and must release it
    // once the control has been made.
    CFStringRef text = CFStringCreateWithCString(nullptr, "Text", kCFStringEncodingMacRoman);
    CreateStaticTextControl(window, &info, text, nullptr, &w->infoText);
    CFRelease(text);
    CFStringRef max = CFStringCreateWithCString(nullptr, "Max", kCFStringEncodingMacRoman);
    CreateStaticTextControl(window, &maxRect, max, nullptr, &w->maxText);
    CFRelease(max);
    // The Max placard in the small system font: in the system font "Max: -10.8dB" is wider than its
    // 80 pixels.
    ControlFontStyleRec small{};
    small.flags = kControlUseFontMask;
    small.font = kControlFontSmallSystemFont;
    if (w->maxText)
        SetControlData(w->maxText, kControlNoPart, kControlFontStyleTag, sizeof small, &small);
    const Rect triangle{24, 0, 34, 12};
    // The triangle starts from the same preference that RUR_WinNew copies into showOverview, so
    // the control and the record agree from the start.
    CreateDisclosureTriangleControl(window, &triangle, 0, nullptr, ThePreferences().gShowOverview ? 1 : 0,
                                    false, true, &w->overviewTriangle);
    DrawControls(window);
}

// One button of a tool bar. The command and group are four-character strings, which Code turns
// into numbers when the button is added.
struct ToolbarItem
{
    const char* name;
    const char* command;
    const char* group;
    const char* help;
};

// MakeDrawerAndToolbars names some of these commands again (ARRW, BLEN, and REGN from the drawer's
// table) to set their first state, so a command changed here must be changed there too.
constexpr ToolbarItem kDocItems[] = {
    {"Pencil Tool", "PNCL", "TOOL", "Pencil Tool Mode"},
    {"Magnify Tool", "ZOOM", "TOOL", "Zoom Tool Mode"},
    {"Hand Tool", "HAND", "TOOL", "Hand Tool Mode"},
    {"Arrow Tool", "ARRW", "TOOL", "Cursor Mode"},
    {"Vertical Lock", "VLCK", "CURS", "Move All Items at Same Position Together"},
    {"Horizontal Lock", "HLCK", "CURS", "Move Region/Loop Points Together"},
    {"Blending", "BLEN", "BLEN", "Toggle Blending On/Off"},
};
constexpr ToolbarItem kDrawerItems[] = {
    {"History", "HIST", "TYPE", "Show History"},
    {"Loops", "LOOP", "TYPE", "Show Loops"},
    {"Regions", "REGN", "TYPE", "Show Regions"},
    {"Markers", "MARK", "TYPE", "Show Markers"},
};

// The first character goes into the highest byte: "TOOL" becomes 0x544F4F4C. The casts to unsigned
// keep a character above 127 from spreading its sign into the other bytes. The string must hold at
// least four characters.
OSType Code(const char* four)
{
    return OSType(uint8_t(four[0])) << 24 | OSType(uint8_t(four[1])) << 16 | OSType(uint8_t(four[2])) << 8 |
           uint8_t(four[3]);
}

// The table's length is taken from its type, so a row can be added without changing a count.
// Buttons are added in table order.
template <size_t N> void AddToolbarItems(KTBToolbar* toolbar, const ToolbarItem (&items)[N])
{
    for (const ToolbarItem& item : items)
        KTB_AddItemToToolbar(toolbar, item.name, Code(item.command), int32_t(Code(item.group)), item.help);
}

// A drawer that cannot be made does not stop the document from opening: the error is shown,
// w->drawer stays null and the document's own tool bar is still built. Code that uses the drawer
// must therefore test for null, as AWM_ResizeWindow and RUR_WinKill do.
void MakeDrawerAndToolbars(RURWin* w)
{
    WindowRef window = w->window;
    Rect port{};
    GetWindowPortBounds(window, &port);
    const Rect drawerBounds{0, 0, int16_t(port.bottom - port.top), 260};
    const OSStatus err = CreateNewWindow(kDrawerWindowClass,
                                         kWindowStandardHandlerAttribute | kWindowCompositingAttribute,
                                         &drawerBounds, &w->drawer);
    if (err != noErr || !w->drawer)
    {
        w->drawer = nullptr;
        // The call can report success and still give no window; memFullErr then stands in, so that
        // the message does not carry a zero code.
        FileErrorText(OSErr(err ? err : memFullErr), "Creating drawer.");
    }
    else
    {
        SetDrawerParent(w->drawer, window);
        SetDrawerPreferredEdge(w->drawer, kWindowEdgeRight);
        // The handler and its reference are kept in the record because RUR_WinKill has to remove
        // the handler before it disposes of the drawer.
        if (auto installHandler = RUR_WindowEvents().installDrawerHandler)
            installHandler(w->drawer, &w->drawerHandlerUPP, &w->drawerHandlerRef);
        w->drawerToolbar = KTB_NewToolbar(w->drawer, Point{120, 0}, false, false, false, 2, 1.0f,
                                          RUR_WindowEvents().drawerToolbarAction, long(w->drawer));
        AddToolbarItems(w->drawerToolbar, kDrawerItems);
        KTB_SetToolbarItemState(w->drawerToolbar, Code("REGN"), kKTBOn, false);
    }
    w->docToolbar = KTB_NewToolbar(window, Point{0, 17}, false, false, false, 1, 0.4f,
                                   RUR_WindowEvents().documentToolbarAction, long(window));
    AddToolbarItems(w->docToolbar, kDocItems);
    KTB_SetToolbarItemState(w->docToolbar, Code("ARRW"), kKTBOn, false);
    // RUR_WinNew must have filled in w->blending before this runs, or the button would not match
    // the document's state.
    if (w->blending)
        KTB_SetToolbarItemState(w->docToolbar, Code("BLEN"), kKTBOn, false);
}

// Releases whatever had been made when RUR_WinNew gave up; null images are skipped. The window is
// disposed of only when RUR_WinNew created it, as one handed in still belongs to the caller.
void FailNewWindow(WindowRef window, bool madeWindow, GWorldPtr a, GWorldPtr b)
{
    if (a)
        DisposeGWorld(a);
    if (b)
        DisposeGWorld(b);
    ErrMessText("Zeph does not have enough RAM to create another audio document.  Try increasing Zeph's "
                "application size from the Finder or close some windows.",
                0);
    gOutOfMemoryError = 1;
    if (madeWindow && window)
        DisposeWindow(window);
}

// A document's Window menu item reads its whole name (its display name, else its title), shortened in
// its middle as the File menu's recent documents are when it is wider than the menu takes. The items
// are found by their place, not their text, so a shortened text finds its document all the same.
void SetDocumentItem(MenuHandle menu, MenuItemIndex item, const RURWin* w, bool byDisplayName)
{
    // With byDisplayName set, w->displayName must not be null, since a string_view is built
    // straight from it. The callers derive the flag from that pointer.
    if (byDisplayName)
    {
        RUR_SetMenuItemName(menu, item, std::string_view(w->displayName));
        return;
    }
    CFStringRef title = RUR_CreateStringWithName(w->title);
    // If the title cannot be turned into a CFString, the item takes the raw title without
    // shortening, which is better than a blank item.
    if (!title)
    {
        SetMenuItemText(menu, item, w->title);
        return;
    }
    RUR_SetMenuItemName(menu, item, title);
    CFRelease(title);
}

// Keys go by menu position, so they are dealt out afresh after an item is deleted. Item 20 gets
// character 49, which is '1', and item 28 gets 57, which is '9'; later items get 0, which removes
// a key they may have had.
void SetCommandKeys(MenuHandle menu)
{
    const uint16_t n = CountMenuItems(menu);
    for (uint16_t item = kFirstWindowMenuDocument; item <= n; ++item)
        SetItemCmd(menu, MenuItemIndex(item), item <= 28 ? CharParameter(item + 29) : CharParameter(0));
}

} // namespace


// Returns 1 with a new record in the table, or 0 with what it made released. The window and images
// are made before the record, so a failure there leaves the document table as it was. RUR_WinSetup
// comes next and works on whichever record currRURWin names, so nothing may change the current
// document in between.
int16_t RUR_WinNew(Boolean noDisplay, WindowRef window, Boolean invisible)
{
    if (numRURWin >= kMaxDocuments)
    {
        if (!gMaxFilesWarning)
            ErrMessText("Zeph™ cannot open any more than 500 audio documents.", 0);
        gMaxFilesWarning = 1;
        return 0;
    }
    GrafPtr savedPort = nullptr;
    GetPort(&savedPort);
    // Decides ownership for the rest of the function: a window passed in is neither placed nor
    // disposed of here, and its old controls are cleared out further down.
    const bool madeWindow = window == nullptr;
    if (madeWindow)
    {
        const Rect bounds{0, 100, 100, 200};
        WindowAttributes attributes = kWindowStandardDocumentAttributes | kWindowCompositingAttribute |
                                      kWindowStandardHandlerAttribute;
        if (ThePreferences().gAudioDocumentLiveResize)
            attributes |= kWindowLiveResizeAttribute;
        if (CreateNewWindow(kDocumentWindowClass, attributes, &bounds, &window) != noErr || !window)
            return 0;
        // The window stays hidden while it is filled. RUR_WinSetup marks it as pending and
        // RUR_ShowPendingWindows brings it into view.
        HideWindow(window);
    }
    SetPort(GetWindowPort(window));
    if (madeWindow)
        PlaceWindow(window);

    GWorldPtr offscreen = nullptr, offscreen2 = nullptr;
    if (!noDisplay)
    {
        int retries = 0;
        // Five attempts at most, each failure but the last cutting the preferred size by a
        // quarter: a width of 800 goes to 600, 450, 338 and 254, which PlaceWindow raises to 276.
        // The smaller size stays in the preferences, so later documents start from it as well.
        while (!MakeOffscreens(window, &offscreen, &offscreen2))
        {
            if (++retries > 4)
            {
                FailNewWindow(window, madeWindow, offscreen, offscreen2);
                SetPort(savedPort);
                return 0;
            }
            ThePreferences().preferredDocumentSize[0] = int16_t(
                ThePreferences().preferredDocumentSize[0] - ThePreferences().preferredDocumentSize[0] / 4);
            ThePreferences().preferredDocumentSize[1] = int16_t(
                ThePreferences().preferredDocumentSize[1] - ThePreferences().preferredDocumentSize[1] / 4);
            if (madeWindow)
                PlaceWindow(window);
        }
        // The pixel maps are locked once here, so that their memory stays in place while they are
        // drawn into.
        LockPixels(GetGWorldPixMap(offscreen));
        LockPixels(GetGWorldPixMap(offscreen2));
        PaintBackground(offscreen, 0);
    }

    // This runs before the new record is added, so the reference is an earlier document: the one
    // in the front window or, if the front window is not a document's, the current one.
    if (numRURWin > 0 && madeWindow)
    {
        WindowRef front = FrontNonFloatingWindow();
        int16_t index = front ? FindMyWindow(front) : -1;
        if (front && (index >= 0 || currRURWin >= 0))
        {
            const RURWin* ref = &gafmWin[index >= 0 ? index : currRURWin];
            if (ref->window)
            {
                const Rect r = GlobalPortRect(ref->window);
                lastCoords[0] = int16_t(r.top + 16);
                lastCoords[1] = int16_t(r.left + 16);
            }
        }
    }

    // Remembered so that a failed record leaves the same document current as before the call.
    const int16_t front = currRURWin;
    const int16_t index = RUR_WinNewRecord(noDisplay);
    if (index < 0)
    {
        if (!gafmWin || numRURWin < kMaxDocuments)
        {
            TwoBeeps();
            ErrMessText(kOpenOutOfMemory, 0);
            gOutOfMemoryError = 1;
        }
        // The images are freed by FailNewWindow, which is told of no window; the window is
        // disposed of just below, and only if this call made it.
        FailNewWindow(nullptr, false, offscreen, offscreen2);
        if (madeWindow)
            DisposeWindow(window);
        currRURWin = front;
        SetPort(savedPort);
        return 0;
    }
    // From here on the record owns the window and both images, and RUR_WinKill is what releases
    // them.
    RURWin* w = &gafmWin[index];
    w->window = window;
    w->offscreen = offscreen;
    w->offscreen2 = offscreen2;
    w->blending = kbdALPHA;
    w->showOverview = ThePreferences().gShowOverview;
    w->waveColorIndex = ThePreferences().lastWaveColor;
    w->backColorIndex = ThePreferences().lastBackColor;
    w->loopColorIndex = ThePreferences().lastLoopColor;
    w->markerColorIndex = ThePreferences().lastMarkerColor;
    w->regionColorIndex = ThePreferences().lastRegionColor;
    // Starting values for a document without a file: one channel at 44100 Hz, the root key at
    // middle C and the whole MIDI key range. RUR_WinSetup replaces the rate and channels when
    // there is a file.
    w->editList->channels = 1;
    w->editList->rate = 44100.0;
    w->editList->rootKey = 60;
    w->editList->lowKey = 0;
    w->editList->highKey = 127;

    if (!madeWindow)
    {
        ControlRef root = nullptr;
        if (GetRootControl(window, &root) == noErr && root)
        {
            uint16_t n = 0;
            CountSubControls(root, &n);
            // Counts down because disposing of a control renumbers those after it. Going up
            // through three controls, the old second would become the first and be skipped.
            for (uint16_t i = n; i >= 1; --i)
            {
                ControlRef child = nullptr;
                if (GetIndexedSubControl(root, i, &child) == noErr && child)
                    DisposeControl(child);
            }
        }
    }
    if (!noDisplay)
    {
        if (auto installHandler = RUR_WindowEvents().installWindowHandler)
            installHandler(window, &w->windowHandlerUPP, &w->windowHandlerRef);
        // An invisible document gets a scroll bar and placards but no drawer or tool bars, so its
        // drawer pointer stays null.
        if (!invisible)
            MakeDrawerAndToolbars(w);
        MakeControls(w);
    }
    GetWindowPortBounds(window, &w->contentRect);
    // Measured after placing and trimming, so the saved position and size are those the window
    // really has.
    AWM_GetWindowPosition(window, &w->savedLeft, &w->savedTop);
    AWM_GetWindowSize(window, &w->savedWidth, &w->savedHeight);
    SetPort(savedPort);
    return 1;
}

// Binds the current document to a file, or names it "Untitled-N" when file is null. Returns 1, or
// 0 with the record still in the table and perhaps half set up; the caller has to close it then,
// as NewJoinedDocumentWindow does.
int16_t RUR_WinSetup(RURFile* file, Boolean invisible)
{
    if (currRURWin < 0 || currRURWin >= numRURWin)
        return 0;
    RURWin* w = &gafmWin[currRURWin];
    FSSpec spec{};
    if (file)
    {
        spec = file->spec;
        // An alias takes precedence over the file's own spec, so a file that was moved is named by
        // where it is now.
        if (w->fileAlias)
        {
            const OSErr err = RetrieveAliasToFSSpec(w->fileAlias, &spec);
            if (err != noErr)
            {
                FileErrorText(err, "Retrieving QuickTime™ document from alias.");
                return 0;
            }
        }
        FSpMakeFSRef(&spec, &w->fileRef);
        RUR_SetDisplayName(w, RUR_FileTitle(spec));
    }
    GrafPtr savedPort = nullptr;
    GetPort(&savedPort);
    if (w->window)
        SetPort(GetWindowPort(w->window));
    w->hidden = invisible;
    if (!file)
    {
        char title[64];
        std::snprintf(title, sizeof title, "Untitled-%d", untitledCount);
        PStrFromUTF8(title, w->title);
        RUR_SetDisplayName(w, title);
        if (w->window)
            SetWTitle(w->window, w->title);
    }
    else
    {
        // The edit list starts as a single edit that spans the whole file, from frame 0 to its
        // last frame.
        const AAMEdit edit{file, 0, file->frames, 0, file->frames};
        if (!AAM_AddEdit(w->editList, &edit, 0))
        {
            ErrMessText("There is not enough memory to complete this operation.", 0);
            SetPort(savedPort);
            return 0;
        }
        w->editList->length = file->frames;
        w->editList->rate = file->rate;
        w->editList->channels = file->channels;
        // A Str255 holds its length in the first byte, hence the one byte added to the copy. For
        // the three formats tested here the title is left alone, and the window takes its name
        // from the display name.
        if (file->format != kRURFileQuickTime && file->format != kRURFileAU && file->format != kRURFileSystem7)
            std::memcpy(w->title, spec.name, size_t(spec.name[0]) + 1);
        // The window shows the file's name (its whole name, else the one the FSSpec carries).
        if (!w->noDisplay && w->window && w->displayName)
            SetWindowTitleUTF8(w->window, w->displayName);
        w->selChannel = file->channels;
    }
    w->loopPlayback = 0;
    SetPort(savedPort);
    // Starts as an empty handle that RUR_WinKill disposes of. The undo pointers are cleared here
    // too, so a caller that closes the record after an earlier failure has to clear them itself.
    w->processQueue = NewHandle(0);
    w->processCount = 0;
    w->undoOlder = w->undoNewest = nullptr;
    w->showPending = 1;

    if (file && !w->noDisplay)
    {
        const OSType c = file->compressionType;
        // These four types hold plain samples; any other type goes to the decoder below. Plain
        // samples are converted only when they are 8-bit, or 24-bit in a PARIS file. The
        // conversions come after AAM_AddEdit because they replace the audio of a document that is
        // already set up.
        const bool linear = c == platform::FourCC("raw ") || c == platform::FourCC("NONE") ||
                            c == platform::FourCC("twos") || c == platform::FourCC("fl32");
        // A conversion into a scratch copy that failed: which file, and what usually stops it.
        const auto refuse = [file](const char* words)
        {
            ErrMessText(("\"" + RUR_WholeFileName(file->spec) + "\": " + words +
                         "  Its audio is copied to a scratch disk to be edited: make room there, or choose "
                         "another in Scratch Disks, then open it again.")
                            .c_str(),
                        0);
        };
        if (linear && file->bits == 8)
        {
            if (RUR_EightToSixteen(w, file) != 0)
            {
                refuse("Zeph™ was unable to import this 8-bit audio document.");
                return 0;
            }
        }
        else if (linear && file->bits == 24 && file->format == kRURFileParis)
        {
            if (RUR_ImportParis24(w, file) != 0)
            {
                refuse("Zeph™ was unable to import this Paris audio document.");
                return 0;
            }
        }
        else if (!linear)
        {
            // The frame count is held across the import and put back on success and failure alike,
            // so the file's record ends with the count it had before.
            const int32_t frames = file->frames;
            const int16_t result = RUR_ImportCompressedAIFF(w, file);
            file->frames = frames;
            if (result != 0)
            {
                refuse("Zeph™ was unable to import this compressed AIFF document.");
                return 0;
            }
        }
    }

    if (!w->noDisplay)
    {
        if (MenuHandle menu = WindowMenu())
        {
            // The item is appended as a single space and named afterwards by its position.
            // Appending at the end matches the new record's place in the table, which
            // RUR_DocumentForWindowMenuItem relies on.
            Str255 blank = {1, ' '};
            AppendMenuItemText(menu, blank);
            const uint16_t item = CountMenuItems(menu);
            SetDocumentItem(menu, item, w, file && w->displayName);
            // The same rule as in SetCommandKeys: items up to 28 get a digit key and later ones
            // get none.
            if (item < 29)
                SetItemCmd(menu, item, CharParameter(item + 29));
        }
        if (!file)
            ++untitledCount;
        RUR_SetWindowCheck(currRURWin);
        if (!w->hidden)
            KTB_ToolbarRefresh(w->docToolbar);
    }
    RUR_ResetDefaultRegionAndMarkerNames(w);
    SetThemeCursor(kThemeArrowCursor);
    return 1;
}

// Derives the default marker and region names from the highest number found in the existing ones.
// Markers named "Verse2", "Hook9" and "Verse4" give "Hook 9". The default holds the highest number
// in use, not the next one.
void RUR_ResetDefaultRegionAndMarkerNames(RURWin* win)
{
    // Reads the number that starts at the first digit of the name. A name without digits has
    // nothing to read, so the scan fails and the name is passed over.
    auto best = [](const char* name, long* number) -> bool
    {
        const char* digit = name;
        while (*digit && (*digit < '0' || *digit > '9'))
            ++digit;
        const char* from = *digit ? digit : name;
        return std::sscanf(from, "%ld", number) == 1;
    };
    auto rebuild = [&](auto nameOf, int count, Str255 out)
    {
        // Starting at -1 lets a name numbered 0 count. Because the test below is strictly greater,
        // the first of several names with the same number is the one kept.
        int16_t top = -1;
        int kept = -1;
        for (int i = 0; i < count; ++i)
        {
            const char* name = nameOf(i);
            long number = 0;
            if (!name || !best(name, &number))
                continue;
            if (int16_t(number) > top)
            {
                top = int16_t(number);
                kept = i;
            }
        }
        // With no numbered name, or no names at all, the default that is already there stays.
        if (kept < 0)
            return;
        const char* name = nameOf(kept);
        const char* digit = name;
        while (*digit && (*digit < '0' || *digit > '9'))
            ++digit;
        char text[300];
        // The text before the first digit, a space and the number: "Verse12" gives "Verse 12", and
        // anything after the digits is dropped. snprintf cuts a very long name to fit the buffer.
        std::snprintf(text, sizeof text, "%.*s %d", int(digit - name), name, int(top));
        PStrCopyUTF8(text, out);
    };
    rebuild([&](int i) -> const char* { return win->markers[i].name; }, win->markerCount, win->defaultMarkerName);
    rebuild([&](int i) -> const char* { return win->regions[i].name; }, win->regionCount, win->defaultRegionName);
}

void RUR_SetWindowCheck(int16_t index)
{
    MenuHandle menu = WindowMenu();
    if (!menu)
        return;
    // Only the document items: the fixed items' marks (Tile, Stack, Hide All...) are MaintainMenus's.
    const uint16_t n = CountMenuItems(menu);
    // The test for index >= 0 matters: an item without a document yields -1, which would otherwise
    // match an index of -1 and be checked. Passing -1 therefore clears the marks.
    for (uint16_t item = kFirstWindowMenuDocument; item <= n; ++item)
        CheckMenuItem(menu, MenuItemIndex(item), index >= 0 && RUR_DocumentForWindowMenuItem(int16_t(item)) == index);
}

// Finds the document by counting only displayed ones. With a table of A, B (noDisplay) and C, the
// second document item is C, index 2. This holds only while items are added and removed in step
// with the table. Items before the first document or past the last give -1.
int16_t RUR_DocumentForWindowMenuItem(int16_t item)
{
    // Document items follow the table order of the displayed documents.
    int16_t position = int16_t(item - kFirstWindowMenuDocument);
    if (position < 0)
        return -1;
    for (int16_t i = 0; i < numRURWin; ++i)
    {
        if (gafmWin[i].noDisplay)
            continue;
        if (position-- == 0)
            return i;
    }
    return -1;
}

// Must run while the document is still in the table, because its item is found by table order.
// RUR_WinKill calls it before removing the record for that reason.
void RUR_RemoveFromWindowMenu(int16_t index)
{
    MenuHandle menu = WindowMenu();
    if (!menu)
        return;
    for (int16_t item = kFirstWindowMenuDocument; item <= int16_t(CountMenuItems(menu)); ++item)
        if (RUR_DocumentForWindowMenuItem(item) == index)
        {
            DeleteMenuItem(menu, MenuItemIndex(item));
            break;
        }
    // The items after the deleted one have moved up a place, so their digit keys are dealt out
    // again.
    SetCommandKeys(menu);
}

// Clearing the pointer makes a second call harmless; both AWM_ResizeWindow and RUR_WinKill come
// here.
void RUR_DisposeGradient(RURWin* win)
{
    if (!win->gradientWorld)
        return;
    UnlockPixels(GetGWorldPixMap(win->gradientWorld));
    DisposeGWorld(win->gradientWorld);
    win->gradientWorld = nullptr;
}

void RUR_FlushBuffer(WindowRef window)
{
    if (window)
        QDFlushPortBuffer(GetWindowPort(window), nullptr);
}

// Refusals come first and the teardown after them, so a refused close leaves the document's window
// and data in place. Returns -1 when refused or cancelled and 0 when closed; if Option was down
// after the save question, -3 means closed with saving and -2 closed without. The force flag skips
// the playlist check and the save question, but not the check for running processes.
int16_t RUR_WinKill(int16_t index, Boolean freeEditList, Boolean force, Boolean disposeWindow)
{
    if (index < 0 || index >= numRURWin)
        return -1;
    const bool wasHidden = gafmWin[index].hidden;
    // Looks at the other documents' processes; this document's own count is simply reset below.
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].processCount > 0 && i != index)
        {
            ErrMessText("This window may not be closed because there are DSP Processes still computing.  Please "
                        "wait for these to finish before closing this audio document.",
                        0);
            return -1;
        }
    gafmWin[index].processCount = 0;
    if (!force && APS_WinRelatedToPlaylist(currPL, &gafmWin[index]))
    {
        ErrMessText("This window may not be closed because there is a playlist associated with it.  Please close the "
                    "playlist you are working with before closing this window.",
                    0);
        return -1;
    }
    bool saved = false, option = false;
    if (!force && gafmWin[index].modified)
    {
        // Answer 1 means saved and 2 cancelled; any other closes without saving. Option is read
        // straight away, as the key may be released during the teardown.
        const int16_t answer = RUR_PromptSaveChanges(index);
        option = kbdOPT != 0;
        if (answer == 2)
            return -1;
        saved = answer == 1;
        // A save can reopen its document, so the place in the table is taken again from the
        // current document. The record pointer below is fetched only after this for the same
        // reason.
        if (saved && currRURWin >= 0 && currRURWin < numRURWin)
            index = currRURWin;
    }
    RURWin* w = &gafmWin[index];
    if (w->drawer)
    {
        CloseDrawer(w->drawer, false);
        // The drawer's list goes with its own record, not only its control; a cell open for editing
        // goes with it, and so does the editing state the keys go by.
        if (w->drawerList && HIContentsList_EditingList() == w->drawerList)
            gEditingTextInDrawer = 0;
        if (w->drawerList)
            HIContentsList_Dispose(w->drawerList);
        KTB_DisposeToolbar(w->drawerToolbar);
        if (w->drawerHandlerRef)
            RemoveEventHandler(w->drawerHandlerRef);
        DisposeWindow(w->drawer);
        w->drawer = nullptr;
        w->drawerList = nullptr;
        w->drawerToolbar = nullptr;
        w->drawerHandlerRef = nullptr;
    }
    if (w->scrollBar)
    {
        // Frees the block that MakeControls attached. It can only be reached through the control,
        // so it has to go first.
        if (Ptr block = reinterpret_cast<Ptr>(GetControlReference(w->scrollBar)))
            ZephDisposePtr(block);
        DisposeControl(w->scrollBar);
        w->scrollBar = nullptr;
    }
    for (ControlRef* c : {&w->infoText, &w->maxText, &w->overviewTriangle})
        if (*c)
        {
            DisposeControl(*c);
            *c = nullptr;
        }
    KTB_DisposeToolbar(w->docToolbar);
    w->docToolbar = nullptr;
    if (w->processQueue)
        DisposeHandle(w->processQueue);
    w->processQueue = nullptr;
    if (w->windowHandlerRef)
        RemoveEventHandler(w->windowHandlerRef);
    w->windowHandlerRef = nullptr;
    // When the caller keeps the window, it stays open without its controls, ready to be passed to
    // RUR_WinNew again, and no other document is made current below.
    if (disposeWindow && w->window)
    {
        DisposeWindow(w->window);
        w->window = nullptr;
    }
    RUR_DisposeGradient(w);
    // A document with noDisplay set has neither a menu item nor images, so there is nothing of
    // either to remove.
    if (!w->noDisplay)
    {
        RUR_RemoveFromWindowMenu(index);
        if (w->offscreen)
            DisposeGWorld(w->offscreen);
        if (w->offscreen2)
            DisposeGWorld(w->offscreen2);
        w->offscreen = w->offscreen2 = nullptr;
    }
    // The movie window shows this document's movie: it goes with the document.
    if (w->showsMovie)
        RUR_CloseMovieWindow();
    if (w->fileAlias)
        DisposeHandle(reinterpret_cast<Handle>(w->fileAlias));
    w->fileAlias = nullptr;
    RUR_ClearDisplayName(w);
    if (!freeEditList)
        w->editList = nullptr; // the caller keeps the edit list and its files
    // From here w must not be used: its record is gone, and documents after it have moved down one
    // place in the table.
    RUR_WinKillRecord(index);
    // With no current document, ChangeCurrRURWin does not dim the scroll bar of whichever record
    // now sits at the old index, and it sees a real change and redraws. The last document in the
    // table becomes current, which need not be the one whose window was next in front.
    currRURWin = -1;
    if (numRURWin > 0 && disposeWindow)
        ChangeCurrRURWin(int16_t(numRURWin - 1));
    // The "Contents" list names documents by their place in the table, which the close has changed:
    // its rows are made again (a closed document's row would stay, and later ones would point one
    // place too far).
    if (gRML && !wasHidden)
        RUR_RebuildContentsList(gRML, &gRMLBrowser, true, 0);
    if (option)
        return saved ? -3 : -2;
    return 0;
}

// Makes a document current, or none with -1. The old scroll bar is dimmed before the new one is
// lit, so passing the current index again leaves it lit. The index is stored as given, so it must
// be -1 or a valid place in the table.
int16_t ChangeCurrRURWin(int16_t index)
{
    if (currRURWin >= 0 && currRURWin < numRURWin && gafmWin[currRURWin].scrollBar)
        HiliteControl(gafmWin[currRURWin].scrollBar, kControlInactivePart);
    if (index >= 0 && index < numRURWin)
    {
        // A window that is still hidden is not selected; RUR_ShowPendingWindows takes care of its
        // order when it is shown.
        if (gafmWin[index].window && IsWindowVisible(gafmWin[index].window))
            SelectWindow(gafmWin[index].window);
        if (gafmWin[index].scrollBar)
            HiliteControl(gafmWin[index].scrollBar, kControlNoPart);
    }
    const int16_t old = currRURWin;
    currRURWin = index;
    gPlaylistIsFront = 0;
    // Choosing the document that is already current does not redraw it.
    if (old != index && index >= 0 && index < numRURWin && !gafmWin[index].noDisplay)
        UpdateWindow(index, 1);
    if (currRURWin >= 0)
        RUR_SetWindowCheck(currRURWin);
    return 0;
}

// The drawing port is saved around ShowCoords, so the caller's drawing continues in its own
// window.
void RUR_UpdateDrawerState(int16_t index)
{
    if (index < 0 || index >= numRURWin)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    ShowCoords(&gafmWin[index], false, true, false, -1, false, Point{0, 0});
    SetPort(saved);
}

void UpdateInsertionPoint(int16_t index)
{
    if (index >= 0 && index < numRURWin && !gafmWin[index].noDisplay)
        UpdateWindow(index, 0);
}

// Hands the front position back from the drawer to the current document's window, then refreshes
// the drawer and the window.
void AWM_FinishDrawerText()
{
    if (numRURWin <= 0 || currRURWin < 0)
        return;
    if (gafmWin[currRURWin].window)
        SelectWindow(gafmWin[currRURWin].window);
    ShowCoords(&gafmWin[currRURWin], false, true, false, -1, false, Point{0, 0});
    UpdateWindow(currRURWin, 1);
}

// Shows the windows that RUR_WinSetup marked. One that is held back, because it is hidden, all
// windows are hidden or a dialog is up, keeps its mark and is tried again on the next call.
// Returns true if at least one was shown.
bool RUR_ShowPendingWindows()
{
    bool shown = false;
    for (int16_t i = 0; i < numRURWin; ++i)
    {
        RURWin* w = &gafmWin[i];
        if (!w->showPending || !w->window)
            continue;
        if (w->hidden || ThePreferences().gHideAll || IsDialogUp())
            continue;
        w->showPending = 0;
        ShowWindow(w->window);
        // A source document that the playlist reader opened shows behind the playlist's window, which
        // stays in front; any other document comes forward.
        if (currPL && currPL->window && IsWindowVisible(currPL->window) && APS_WinRelatedToPlaylist(currPL, w))
            SendBehind(w->window, currPL->window);
        else if (i == currRURWin)
            SelectWindow(w->window);
        else if (currRURWin >= 0 && currRURWin < numRURWin && gafmWin[currRURWin].window &&
                 IsWindowVisible(gafmWin[currRURWin].window))
            // Another document came forward while this one waited to be shown (a launch that names a
            // new file and one already open): that one stays in front, as the menus act on it.
            SendBehind(w->window, gafmWin[currRURWin].window);
        w->redrawMode = -1;
        w->drawnStart = w->drawnEnd = -1;
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        RUR_DrawSamplesInWindow(w, w->window, &port, w->viewStart, w->viewEnd, w->editList->channels, nullptr);
        UpdateWindow(i, 1);
        shown = true;
    }
    // A document that has just come into view joins the "Contents" list.
    if (shown && gRML)
        RUR_RebuildContentsList(gRML, &gRMLBrowser, true, 0);
    return shown;
}

// ---- Recent files and aliases.

OSErr RetrieveAliasToFSSpec(AliasHandle alias, FSSpec* spec)
{
    FSRef ref{};
    Boolean changed = false;
    OSErr err = FSResolveAlias(nullptr, alias, &ref, &changed);
    if (err == fnfErr && alias && *alias)
    {
        // The file is not at its path any more: look for it by name in the folders of that path,
        // nearest first, and bring the alias up to date when it is found.
        const AliasRecord* record = *alias;
        // The path's bytes follow the record directly, and their number comes from pathLength and
        // not from a terminator.
        std::filesystem::path path(std::string(reinterpret_cast<const char*>(record + 1), record->pathLength));
        const std::string name = path.filename().string();
        std::error_code ec;
        // For /a/b/c/x.aif the search tries /a/b/c, then /a/b, then /a, and stops before the root.
        // Folders that no longer exist are passed over, so a renamed folder does not end the
        // search.
        for (std::filesystem::path folder = path.parent_path(); !folder.empty() && folder != folder.parent_path();
             folder = folder.parent_path())
        {
            if (!std::filesystem::is_directory(folder, ec))
                continue;
            const std::filesystem::path candidate = folder / name;
            if (std::filesystem::is_regular_file(candidate, ec))
            {
                Boolean directory = false;
                err = FSPathMakeRef(reinterpret_cast<const uint8_t*>(candidate.c_str()), &ref, &directory);
                // Marks the alias as out of date, so that the code below rewrites it for the place
                // found.
                changed = err == noErr;
                break;
            }
        }
    }
    if (err != noErr)
        return err;
    err = FSGetCatalogInfo(&ref, 0, nullptr, nullptr, spec, nullptr);
    if (err == noErr && changed)
    {
        AliasHandle fresh = nullptr;
        const OSErr update = NewAlias(nullptr, spec, &fresh);
        if (update == noErr && fresh)
        {
            const Size size = GetHandleSize(reinterpret_cast<Handle>(fresh));
            // The new contents are copied into the existing handle, so those who hold that handle
            // see the update without being told. If it cannot be resized, the old contents stay
            // and the call still succeeds with the spec it found.
            SetHandleSize(reinterpret_cast<Handle>(alias), size);
            if (MemError() == noErr)
                std::memcpy(*alias, *fresh, size_t(size));
            DisposeHandle(reinterpret_cast<Handle>(fresh));
        }
        else
            FileErrorText(update, "Updating alias.");
        err = update;
    }
    return err;
}

void CopyFSSpec(FSSpec* dst, FSSpec src)
{
    dst->vRefNum = src.vRefNum;
    dst->parID = src.parID;
    // Copies the length byte and the characters in use; bytes beyond them in dst->name keep what
    // they held.
    std::memcpy(dst->name, src.name, size_t(src.name[0]) + 1);
}

void AWM_NewFrequentOpenFile(FSSpec spec, std::optional<std::string> name)
{
    AliasHandle alias = nullptr;
    const OSErr err = NewAlias(nullptr, &spec, &alias);
    if (err != noErr || !alias)
    {
        FileErrorText(err ? err : memFullErr, "Creating alias for frequent file menu items.");
        return;
    }
    // Known aliases are resolved before comparing, so a file that moved is still recognised. A
    // file already listed keeps its place in the list and the new alias is thrown away. An alias
    // that does not resolve is no match, but stays listed.
    for (int i = 0; i < kRecentDocuments; ++i)
    {
        if (!ThePreferences().lastDocument[i])
            continue;
        FSSpec known{};
        if (RetrieveAliasToFSSpec(reinterpret_cast<AliasHandle>(ThePreferences().lastDocument[i]), &known) ==
                noErr &&
            RUR_SameFile(known, spec))
        {
            DisposeHandle(reinterpret_cast<Handle>(alias));
            return;
        }
    }
    // The last handle is about to be overwritten by the shift, so it must be freed first.
    if (ThePreferences().lastDocument[kRecentDocuments - 1])
        DisposeHandle(ThePreferences().lastDocument[kRecentDocuments - 1]);
    // Runs from the end so that no entry is overwritten before it is moved. The swaps carry the
    // dropped name to slot 0: names A, B, C become C, A, B, and the new name then replaces C.
    for (int i = kRecentDocuments - 1; i > 0; --i)
    {
        ThePreferences().lastDocument[i] = ThePreferences().lastDocument[i - 1];
        ThePreferences().lastDocumentName[i].swap(ThePreferences().lastDocumentName[i - 1]);
    }
    // The preferences own the alias from here on.
    ThePreferences().lastDocument[0] = reinterpret_cast<Handle>(alias);
    ThePreferences().lastDocumentName[0] = std::move(name);
    RUR_UpdateRecentFileItems();
}

namespace
{

// The document's name (its display name, else its title) in its window's title and in its own item of
// the Window menu.
void ShowNameInTitleAndWindowMenu(RURWin* w, int16_t index)
{
    if (w->displayName)
        SetWindowTitleUTF8(w->window, w->displayName);
    else
        SetWTitle(w->window, w->title);
    if (MenuHandle menu = WindowMenu())
        for (int16_t item = kFirstWindowMenuDocument; item <= int16_t(CountMenuItems(menu)); ++item)
            if (RUR_DocumentForWindowMenuItem(item) == index)
            {
                // The item is found by table position, so the rename works whatever text the item
                // showed before.
                SetDocumentItem(menu, MenuItemIndex(item), w, w->displayName != nullptr);
                break;
            }
}

} // namespace

void RUR_WinShowSavedFile(RURWin* w)
{
    int16_t index = -1;
    // The pointer is checked against the table, and this also yields the index that the menu
    // lookup needs.
    for (int16_t i = 0; i < numRURWin && index < 0; ++i)
        if (&gafmWin[i] == w)
            index = i;
    if (index < 0)
        return; // not an open document's record
    if (!w->noDisplay && w->window)
        ShowNameInTitleAndWindowMenu(w, index);
    // Documents without a display are recorded as recent too, though they have no title or menu
    // item to change.
    AWM_NewFrequentOpenFile(w->fileSpec, RUR_DocumentName(w));
}

void RUR_GetLargestWorkspace(Rect* area)
{
    Rect main{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &main);
    const Rect S = main;
    // One screen here: the Transport window and the tool bar are placed on it when shown.
    const bool transportShown = false; // the Transport window comes with playback
    const bool barShown = ThePreferences().gShowToolbar && TB;
    Rect T{}, B{};
    if (barShown)
        B = GlobalPortRect(TB);
    // A bar narrower than it is tall counts as vertical. The free area then lies beside it instead
    // of below it.
    const bool vertical = barShown && (B.right - B.left) < (B.bottom - B.top);
    const bool transportAbove = transportShown && barShown && T.top < B.top;
    const bool nearTop = transportShown && barShown && T.top - B.bottom < 100 && B.bottom < S.top + 200;
    if (vertical)
    {
        area->left = int16_t(B.right + 8);
        area->right = int16_t(S.right - 8);
        // A bar on the right half of the screen leaves the area to its left. On a screen 1440
        // wide, a bar from 1380 to 1430 gives an area from 8 to 1376.
        if (B.right > (S.right - S.left) / 2)
        {
            area->left = int16_t(S.left + 8);
            area->right = int16_t(B.left - 4);
        }
        area->top = transportAbove ? int16_t(T.bottom + 16) : int16_t(S.top + 24);
        area->bottom = transportAbove ? int16_t(S.bottom - 8) : int16_t(T.top - 8);
    }
    else
    {
        area->left = int16_t(S.left + 8);
        area->right = int16_t(S.right - 8);
        area->top = transportAbove ? int16_t(T.bottom + 32) : int16_t(B.bottom + 32);
        area->bottom = transportAbove ? int16_t(B.top - 8) : int16_t(T.top - 8);
    }
    // With no Transport window T is an empty rectangle, so the bottoms derived from it above are
    // replaced by the screen's bottom less 8.
    if (!transportShown)
        area->bottom = int16_t(S.bottom - 8);
    if (nearTop)
    {
        area->top = int16_t(T.bottom + 32);
        if (!transportAbove)
            area->bottom = int16_t(S.bottom - 8);
    }
    else if (!barShown)
        area->top = int16_t(S.top + 24);
}

namespace
{

// The window of a document joined from a dual mono pair: made and set up as an empty document, which
// puts it in the Window menu (in table order, as every displayed document is) and makes it current.
int16_t NewJoinedDocumentWindow(Boolean batching)
{
    if (!RUR_WinNew(false, nullptr, batching))
        return -1;
    // Noted before the setup, so that a failed setup closes exactly this record.
    const int16_t index = currRURWin;
    if (!RUR_WinSetup(nullptr, batching))
    {
        // The setup may have failed before it cleared these, and the close must not follow stale
        // undo pointers. The close is forced, so it asks nothing.
        gafmWin[index].undoOlder = gafmWin[index].undoNewest = nullptr;
        RUR_WinKill(index, 1, 1, 1);
        return -1;
    }
    return index;
}

// A joined document takes the name of its file (the pair's left one) in its window title and its Window
// menu item, its markers and regions in order, and its view drawn.
void ShowJoinedDocument(int16_t index)
{
    // The joined document's fileSpec must be filled in before this call, because the file
    // reference and the name both come from it.
    if (index < 0 || index >= numRURWin)
        return;
    RURWin* w = &gafmWin[index];
    FSpMakeFSRef(&w->fileSpec, &w->fileRef);
    RUR_SetDisplayName(w, RUR_FileTitle(w->fileSpec));
    RUR_SortMarkers(w);
    RUR_SortRegions(w);
    RUR_ResetDefaultRegionAndMarkerNames(w);
    if (w->noDisplay || !w->window)
        return;
    ShowNameInTitleAndWindowMenu(w, index);
    RUR_SetWindowCheck(index);
    // A document made while batching is hidden and was created without a drawer, so it has no
    // lists to refresh.
    if (!w->hidden)
        RUR_ViewUpdateLists(w);
    w->redrawMode = -1;
    w->drawnStart = w->drawnEnd = -1;
    Rect port{};
    GetWindowPortBounds(w->window, &port);
    RUR_DrawSamplesInWindow(w, w->window, &port, w->viewStart, w->viewEnd, w->editList->channels, nullptr);
}

// A joined document whose joining failed goes without a question: nothing of it is worth keeping.
void CloseJoinedDocument(int16_t index)
{
    if (index < 0 || index >= numRURWin)
        return;
    gafmWin[index].modified = 0;
    gafmWin[index].undoOlder = gafmWin[index].undoNewest = nullptr;
    RUR_WinKill(index, 1, 1, 1);
}

} // namespace

// Fills in the four calls through which the formats code reaches document windows: one after a
// save, and three that create, show or discard a joined document. Install them before a save or a
// join can run.
void RUR_InstallWinOpenHooks(FormatsUpcalls::Windows& formats)
{
    // A save that reopens its document names the window after the saved file and records it as recent.
    formats.savedFile = RUR_WinShowSavedFile;
    formats.newDocumentWindow = NewJoinedDocumentWindow;
    formats.showJoinedDocument = ShowJoinedDocument;
    formats.closeDocumentWindow = CloseJoinedDocument;
}

// The position is in screen coordinates, taken from the content area and not from the title bar.
void AWM_GetWindowPosition(WindowRef window, int16_t* left, int16_t* top)
{
    Rect r{};
    GetWindowBounds(window, kWindowContentRgn, &r);
    *left = r.left;
    *top = r.top;
}

void AWM_GetWindowSize(WindowRef window, int16_t* width, int16_t* height)
{
    Rect r{};
    GetWindowPortBounds(window, &r);
    *width = int16_t(r.right - r.left);
    *height = int16_t(r.bottom - r.top);
}
