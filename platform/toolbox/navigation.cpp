// Navigation Services: each dialog is a Dialog Manager dialog built from item-list text, with the file
// list (its model in nav_file_list.cpp) as a user item drawn and clicked here. NavDialogRun runs its own loop
// so that every event, item hit, selection change and format change reaches the caller's event callback.

#include "platform/toolbox/Navigation.h"

#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/dialog_items.h"
#include "platform/toolbox/dialog_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/nav_dialog_state.h"
#include "platform/toolbox/nav_file_list.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform::toolbox;

namespace
{

enum class Kind
{
    Get,
    Put,
    ChooseFolder
};

// The dialog's own items, in order; the save items and the format items come only where they apply.
constexpr DialogItemIndex kDefaultItem = 1;
constexpr DialogItemIndex kCancelItem = 2;
constexpr DialogItemIndex kParentItem = 3;
constexpr DialogItemIndex kPathItem = 4;
constexpr DialogItemIndex kListItem = 5;
constexpr DialogItemIndex kNameItem = 7;   // save: after its "Save As:" label
constexpr DialogItemIndex kFormatItem = 9; // save with formats: after its "Format:" label

constexpr int16_t kNavDialogWidth = 560;
constexpr int16_t kRowHeight = 18;
constexpr int kVisibleRows = 12;
constexpr int16_t kMaxCustomWidth = 1000;
constexpr int16_t kMaxCustomHeight = 400;
constexpr MenuID kFormatMenuID = 32700; // a submenu of the format pop-up while a save dialog runs

using Entry = platform::toolbox::NavEntry;

} // namespace

// One dialog from creation to disposal. NavDialogRef values point here.
struct __NavDialog
{
    Kind kind = Kind::Get;
    NavDialogCreationOptions options{};
    NavEventUPP eventProc = nullptr;
    NavObjectFilterUPP filter = nullptr;
    void* clientData = nullptr;
    NavUserAction action = kNavUserActionNone;
    bool extensionHidden = false;
    bool ran = false;

    // While running (and the answer after it).
    DialogRef dialog = nullptr;
    MenuRef formatMenu = nullptr;
    DialogItemIndex ownItems = 0;
    Rect customRect{};
    Rect listBox{}; // local
    std::string folder;
    std::vector<Entry> entries;
    std::vector<int> selected; // entry indexes, in the order chosen
    int scroll = 0;
    std::string typed;      // the beginning of a name typed to select it, lower case
    uint32_t typedWhen = 0; // the ticks of its last key
    int16_t formatValue = 1;
    bool ended = false;
    int lastClickRow = -1;
    int anchor = -1; // the row a Shift-click's range starts from: the last one clicked alone or with Control
    uint32_t lastClickTicks = 0;
    std::string saveName; // UTF-8, as the dialog closed
    std::string chosenFolder;
};

namespace
{

std::vector<NavDialogRef>& LiveDialogs()
{
    static std::vector<NavDialogRef> sDialogs;
    return sDialogs;
}

NavDialogRef NavDialogOf(NavDialogRef ref)
{
    auto& live = LiveDialogs();
    return std::find(live.begin(), live.end(), ref) != live.end() ? ref : nullptr;
}

// Where the next dialog opens: the last folder a dialog was confirmed in, at first the working folder.
std::string& DefaultFolder()
{
    static std::string sFolder;
    if (sFolder.empty())
    {
        char buffer[4096];
        sFolder = getcwd(buffer, sizeof buffer) ? buffer : "/";
    }
    return sFolder;
}

NavDialogRef sRunning = nullptr;
NavDialogStartObserver sStartObserver = nullptr;
std::vector<std::string> sLastListing;

std::string CFText(CFStringRef s)
{
    return s ? platform::cf::ToUTF8(s) : std::string();
}

// A quoted item text: double quotes cannot appear inside one, so they become single quotes.
std::string Quote(const std::string& utf8)
{
    std::string q = utf8;
    std::replace(q.begin(), q.end(), '"', '\'');
    return "\"" + q + "\"";
}

// One line of item-list text; user items take no text, pop-ups their menu's ID.
std::string Line(const char* kind, const Rect& r, const std::string& text = {}, MenuID menu = 0)
{
    std::string line = std::string(kind) + " " + std::to_string(r.top) + " " + std::to_string(r.left) + " " +
                       std::to_string(r.bottom) + " " + std::to_string(r.right);
    if (std::strcmp(kind, "user") != 0)
        line += " " + Quote(text); // item texts are UTF-8
    if (menu)
        line += " " + std::to_string(menu);
    return line + "\n";
}

// Calls the caller's event callback; answers the custom area as the callback left it.
Rect Callback(NavDialogRef d, NavEventCallbackMessage selector, EventRecord* event, void* param, int16_t item)
{
    if (!d->eventProc)
        return d->customRect;
    NavCBRec rec{};
    rec.context = d;
    rec.window = d->dialog ? GetDialogWindow(d->dialog) : nullptr;
    rec.customRect = d->customRect;
    rec.eventData.eventDataParms.event = event;
    rec.eventData.eventDataParms.param = param;
    rec.eventData.itemHit = item;
    rec.userAction = d->action;
    d->eventProc(selector, &rec, d->clientData);
    return rec.customRect;
}

AEDesc RefDesc(const std::string& path)
{
    AEDesc desc{typeNull, nullptr};
    FSRef ref{};
    if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr)
        AECreateDesc(typeFSRef, &ref, sizeof ref, &desc);
    return desc;
}

// Whether the caller's filter (when there is one) lets an item be listed.
bool Passes(NavDialogRef d, const std::string& path, bool folder)
{
    if (!d->filter)
        return true;
    NavFileOrFolderInfo info{};
    info.isFolder = folder;
    info.visible = true;
    if (!folder)
    {
        FSSpec spec;
        FSRef ref{};
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr &&
            FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) == noErr)
            FSpGetFInfo(&spec, &info.fileAndFolder.fileInfo.finderInfo);
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            info.fileAndFolder.fileInfo.dataSize = uint64_t(st.st_size);
    }
    AEDesc item = RefDesc(path);
    Boolean pass = d->filter(&item, &info, d->clientData, kNavFilteringBrowserList);
    AEDisposeDesc(&item);
    return pass;
}

void List(NavDialogRef d)
{
    d->entries.clear();
    d->selected.clear();
    d->anchor = -1;
    d->typed.clear(); // a name typed in a new folder is a new name
    d->scroll = 0;
    d->entries =
        ListFolder(d->folder, d->options.optionFlags & kNavAllowInvisibleFiles, d->kind == Kind::ChooseFolder,
                   [d](const std::string& path, bool folder) { return Passes(d, path, folder); });
    sLastListing.clear();
    for (const Entry& e : d->entries)
        sLastListing.push_back(e.folder ? e.name + "/" : e.name);
}

void SetNavItemText(NavDialogRef d, DialogItemIndex item, const std::string& utf8)
{
    ControlRef c = nullptr;
    if (GetDialogItemAsControl(d->dialog, item, &c) != noErr)
        return;
    CFStringRef s = platform::cf::MakeStringFromUTF8(utf8);
    SetControlData(c, 0, kControlEditTextCFStringTag, sizeof(s), &s);
    CFRelease(s);
    Draw1Control(c);
}

std::string NavItemText(NavDialogRef d, DialogItemIndex item)
{
    ControlRef c = nullptr;
    CFStringRef s = nullptr;
    if (GetDialogItemAsControl(d->dialog, item, &c) != noErr ||
        GetControlData(c, 0, kControlEditTextCFStringTag, sizeof(s), &s, nullptr) != noErr)
        return {};
    std::string text = platform::cf::ToUTF8(s);
    CFRelease(s);
    return text;
}

// Selects the save name without its extension (up to its last dot; a leading dot does not count), as
// desktop save dialogs do: typing then replaces the name and keeps the extension.
void SelectBaseName(NavDialogRef d)
{
    ControlRef c = nullptr;
    if (GetDialogItemAsControl(d->dialog, kNameItem, &c) != noErr)
        return;
    const std::string name = NavItemText(d, kNameItem);
    const size_t dot = name.rfind('.');
    const size_t end = dot != std::string::npos && dot > 0 ? dot : name.size();
    // The selection counts characters; UTF-8 continuation bytes are not ones.
    const auto chars = std::count_if(name.begin(), name.begin() + ptrdiff_t(end),
                                     [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; });
    ControlEditTextSelectionRec selection{0, int16_t(std::min<ptrdiff_t>(chars, INT16_MAX))};
    SetControlData(c, 0, kControlEditTextSelectionTag, sizeof selection, &selection);
    Draw1Control(c);
}

bool Selected(NavDialogRef d, int row)
{
    return std::find(d->selected.begin(), d->selected.end(), row) != d->selected.end();
}

// The list's scroll bar, inside its frame at its right edge while the list holds more rows than it
// shows: an arrow box at each end and between them the track, with a thumb as long as the share of
// the rows shown and placed as far down as the list is scrolled.
constexpr int16_t kBarWidth = 15;
constexpr int kMinThumb = 16;

int MostScroll(NavDialogRef d)
{
    return std::max(0, int(d->entries.size()) - kVisibleRows);
}

struct BarParts
{
    Rect bar, up, down, track, thumb;
};

BarParts Bar(NavDialogRef d)
{
    const Rect& r = d->listBox;
    BarParts p;
    p.bar = Rect{int16_t(r.top + 1), int16_t(r.right - 1 - kBarWidth), int16_t(r.bottom - 1),
                 int16_t(r.right - 1)};
    p.up = Rect{p.bar.top, p.bar.left, int16_t(p.bar.top + kBarWidth), p.bar.right};
    p.down = Rect{int16_t(p.bar.bottom - kBarWidth), p.bar.left, p.bar.bottom, p.bar.right};
    p.track = Rect{p.up.bottom, p.bar.left, p.down.top, p.bar.right};
    const int length = p.track.bottom - p.track.top;
    const int thumb =
        std::clamp(length * kVisibleRows / std::max(1, int(d->entries.size())), kMinThumb, length);
    const int most = MostScroll(d);
    const int top = p.track.top + (most > 0 ? (length - thumb) * d->scroll / most : 0);
    p.thumb = Rect{int16_t(top), p.bar.left, int16_t(top + thumb), p.bar.right};
    return p;
}

void DrawBar(cairo_t* cr, NavDialogRef d)
{
    const BarParts p = Bar(d);
    auto fill = [&](const Rect& r, double grey)
    { FillGrey(cr, r.left, r.top, r.right - r.left, r.bottom - r.top, grey); };
    fill(p.bar, 0.93);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, p.bar.left + 0.5, p.bar.top);
    cairo_line_to(cr, p.bar.left + 0.5, p.bar.bottom);
    cairo_stroke(cr);
    // The arrows: a triangle pointing up in the top box, down in the bottom one.
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    for (const auto& [box, direction] : {std::pair{p.up, -1}, std::pair{p.down, 1}})
    {
        const double cx = (box.left + box.right) / 2.0 + 0.5, cy = (box.top + box.bottom) / 2.0;
        cairo_move_to(cr, cx - 4, cy - 2 * direction);
        cairo_line_to(cr, cx + 4, cy - 2 * direction);
        cairo_line_to(cr, cx, cy + 3 * direction);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    const Rect& t = p.thumb;
    fill(Rect{int16_t(t.top + 1), int16_t(t.left + 3), int16_t(t.bottom - 1), int16_t(t.right - 2)}, 0.62);
}

void DrawList(NavDialogRef d)
{
    WindowRef w = GetDialogWindow(d->dialog);
    cairo_t* cr = platform::graphics::BeginDraw(w->port.get());
    const Rect& r = d->listBox;
    // The rows leave the scroll bar its room.
    const int bar = MostScroll(d) > 0 ? kBarWidth : 0;
    FillGrey(cr, r.left, r.top, r.right - r.left, r.bottom - r.top, 1.0);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (int i = 0; i < kVisibleRows && d->scroll + i < int(d->entries.size()); ++i)
    {
        int row = d->scroll + i;
        double y = r.top + 1 + i * kRowHeight;
        bool on = Selected(d, row);
        if (on)
        {
            HighlightColour(cr);
            cairo_rectangle(cr, r.left + 1, y, r.right - r.left - 2 - bar, kRowHeight);
            cairo_fill(cr);
        }
        const Entry& e = d->entries[size_t(row)];
        double grey = on ? 1.0 : 0.0;
        cairo_set_source_rgb(cr, grey, grey, grey);
        std::string text = platform::graphics::TruncateText(e.name, ThemeText(), r.right - r.left - 40 - bar,
                                                            platform::graphics::Truncation::Middle);
        platform::graphics::DrawTextLine(cr, text, ThemeText(), r.left + 8, y + 13);
        if (e.folder)
            platform::graphics::DrawTextLine(cr, "\u25B8", ThemeText(), r.right - 18 - bar, y + 13);
    }
    if (bar)
        DrawBar(cr, d);
    cairo_destroy(cr);
}

// The default button is live when it has something to act on.
void UpdateButtons(NavDialogRef d)
{
    bool enabled = true;
    if (d->kind == Kind::Get)
        enabled = !d->selected.empty();
    else if (d->kind == Kind::Put)
        enabled = !NavItemText(d, kNameItem).empty();
    ControlRef c = nullptr;
    if (GetDialogItemAsControl(d->dialog, kDefaultItem, &c) == noErr && IsControlActive(c) != enabled)
    {
        HiliteControl(c, enabled ? 0 : kControlInactivePart);
        Draw1Control(c);
    }
    if (GetDialogItemAsControl(d->dialog, kParentItem, &c) == noErr)
    {
        HiliteControl(c, d->folder == "/" ? kControlInactivePart : 0);
        Draw1Control(c);
    }
}

AEDescList SelectionList(NavDialogRef d)
{
    AEDescList list{typeNull, nullptr};
    AECreateList(nullptr, 0, false, &list);
    for (int row : d->selected)
    {
        AEDesc item = RefDesc(JoinPath(d->folder, d->entries[size_t(row)].name));
        AEPutDesc(&list, 0, &item);
        AEDisposeDesc(&item);
    }
    return list;
}

void SelectionChanged(NavDialogRef d)
{
    DrawList(d);
    UpdateButtons(d);
    AEDescList list = SelectionList(d);
    Callback(d, kNavCBSelectEntry, nullptr, &list, 0);
    AEDisposeDesc(&list);
}

void GoTo(NavDialogRef d, const std::string& folder)
{
    d->folder = folder;
    List(d);
    SetNavItemText(d, kPathItem, folder);
    DrawList(d);
    UpdateButtons(d);
    Callback(d, kNavCBNewLocation, nullptr, nullptr, 0);
}

// Selects a row. Where the dialog takes several files, as this desktop's lists do: `toggle` (a
// Control-click) adds the row's file to the selection or takes it out, `range` (a Shift-click) selects
// the files from the anchor row to this one; folders are never part of a selection of several.
void SelectNavRow(NavDialogRef d, int row, bool toggle, bool range = false)
{
    bool multiple = d->kind == Kind::Get && (d->options.optionFlags & kNavAllowMultipleFiles);
    if (range && multiple && d->anchor >= 0 && d->anchor < int(d->entries.size()))
    {
        d->selected.clear();
        const int step = row >= d->anchor ? 1 : -1;
        for (int r = d->anchor;; r += step)
        {
            if (!d->entries[size_t(r)].folder)
                d->selected.push_back(r);
            if (r == row)
                break;
        }
        if (d->selected.empty())
            d->selected = {row};
    }
    else if ((toggle || range) && multiple && !d->entries[size_t(row)].folder)
    {
        if (Selected(d, row))
            std::erase(d->selected, row);
        else
        {
            // A folder chosen alone gives way to the files.
            std::erase_if(d->selected, [d](int r) { return d->entries[size_t(r)].folder; });
            d->selected.push_back(row);
        }
        d->anchor = row;
    }
    else
    {
        d->selected = {row};
        d->anchor = row;
    }
    if (row < d->scroll)
        d->scroll = row;
    else if (row >= d->scroll + kVisibleRows)
        d->scroll = row - kVisibleRows + 1;
    SelectionChanged(d);
}

void End(NavDialogRef d, NavUserAction action)
{
    d->action = action;
    d->ended = true;
}

// Where a name typed into the save dialog puts the file. The name may carry a path: "sub/name" is
// taken from the folder shown, "/folder/name" from the root and "~/name" from the home folder; the
// folder it names must exist, and the file's own name is what follows the last "/", which is neither
// empty nor "." nor "..". False when the typed text names no file; when that is because its folder is
// not one that can be reached, badFolder holds that folder's path and problem why.
bool TypedSaveTarget(const std::string& shown, std::string typed, std::string* folder, std::string* name,
                     std::string* badFolder, int* problem)
{
    if (typed == "~" || typed.rfind("~/", 0) == 0)
    {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return false;
        typed = std::string(home) + typed.substr(1);
    }
    const size_t slash = typed.rfind('/');
    *name = slash == std::string::npos ? typed : typed.substr(slash + 1);
    if (name->empty() || *name == "." || *name == "..")
        return false;
    if (slash == std::string::npos)
    {
        *folder = shown;
        return true;
    }
    const std::string part = typed.substr(0, slash);
    const std::string path = typed[0] == '/' ? (part.empty() ? "/" : part) : JoinPath(shown, part);
    char resolved[PATH_MAX];
    errno = 0;
    if (!realpath(path.c_str(), resolved))
    {
        *badFolder = path;
        *problem = errno ? errno : ENOENT;
        return false;
    }
    if (!IsFolderPath(resolved))
    {
        *badFolder = path;
        *problem = ENOTDIR;
        return false;
    }
    *folder = resolved;
    return true;
}

// Says why a folder typed into the save dialog cannot take the file, naming it; the dialog stays for
// another choice.
void ReportBadFolder(const std::string& path, int problem)
{
    const std::string title =
        problem == ENOENT    ? "The folder \"" + path + "\" does not exist."
        : problem == ENOTDIR ? "\"" + path + "\" is not a folder."
                             : "The folder \"" + path + "\" cannot be used: " + std::strerror(problem) + ".";
    CFStringRef error = CFStringCreateWithCString(nullptr, title.c_str(), kCFStringEncodingUTF8);
    DialogRef alert = nullptr;
    if (CreateStandardAlert(kAlertStopAlert, error,
                            CFSTR("Nothing has been saved. Please choose another folder, or type the path of "
                                  "one that exists."),
                            nullptr, &alert) == noErr)
        RunStandardAlert(alert, nullptr, nullptr);
    if (error)
        CFRelease(error);
}

// The default button, Return or a double click: opens a selected folder, otherwise answers.
void Accept(NavDialogRef d)
{
    if (d->kind != Kind::Put && d->selected.size() == 1 && d->entries[size_t(d->selected[0])].folder &&
        d->kind != Kind::ChooseFolder)
    {
        GoTo(d, JoinPath(d->folder, d->entries[size_t(d->selected[0])].name));
        return;
    }
    switch (d->kind)
    {
    case Kind::Get:
        if (d->selected.empty())
            return;
        End(d, kNavUserActionOpen);
        break;
    case Kind::Put:
    {
        std::string folder, name, badFolder;
        int problem = 0;
        if (!TypedSaveTarget(d->folder, NavItemText(d, kNameItem), &folder, &name, &badFolder, &problem))
        {
            if (badFolder.empty())
                SysBeep(1);
            else
                ReportBadFolder(badFolder, problem);
            return;
        }
        d->folder = folder;
        d->saveName = name;
        End(d, kNavUserActionSaveAs);
        break;
    }
    case Kind::ChooseFolder:
        d->chosenFolder = d->selected.size() == 1
                              ? JoinPath(d->folder, d->entries[size_t(d->selected[0])].name)
                              : d->folder;
        End(d, kNavUserActionChoose);
        break;
    }
    Callback(d, kNavCBAccept, nullptr, nullptr, 0);
}

void FormatChosen(NavDialogRef d)
{
    ControlRef c = nullptr;
    if (GetDialogItemAsControl(d->dialog, kFormatItem, &c) != noErr)
        return;
    int16_t value = GetControlValue(c);
    if (value == d->formatValue)
        return;
    d->formatValue = value;
    NavMenuItemSpec spec{};
    spec.menuCreator = kNavGenericSignature;
    spec.menuType = OSType(value - 1);
    GetMenuItemText(d->formatMenu, MenuItemIndex(value), spec.menuItemName);
    Callback(d, kNavCBPopupMenuSelect, nullptr, &spec, 0);
    // The program has given the name the format's extension: as when the dialog opened, the name
    // without it is selected in the focused field, so that typing replaces the name, not adds to it.
    if (d->kind == Kind::Put && !d->ended)
    {
        SetDialogFocusItem(d->dialog, kNameItem);
        SelectBaseName(d);
    }
}

void ScrollListTo(NavDialogRef d, int scroll)
{
    scroll = std::clamp(scroll, 0, MostScroll(d));
    if (scroll != d->scroll)
    {
        d->scroll = scroll;
        DrawList(d);
    }
}

// A press on the scroll bar. On the thumb, the thumb follows the pointer until the release; on an
// arrow the list scrolls a row, on the track beside the thumb a page (the rows shown but one), and
// either goes on while the button stays down there.
void BarClick(NavDialogRef d, Point local)
{
    WindowRef w = GetDialogWindow(d->dialog);
    auto localMouse = [&] {
        return Point{int16_t(Input().mouse.v - w->content.top), int16_t(Input().mouse.h - w->content.left)};
    };
    const BarParts p = Bar(d);
    if (PtInRect(local, &p.thumb))
    {
        const int room = (p.track.bottom - p.track.top) - (p.thumb.bottom - p.thumb.top);
        const int startScroll = d->scroll;
        while (Input().button)
        {
            const MouseTrackingResult r = NextMouseStep(-1);
            const int moved = localMouse().v - local.v;
            // The nearest row to where the thumb has been moved.
            if (room > 0)
                ScrollListTo(d, startScroll +
                                    (2 * moved * MostScroll(d) + (moved < 0 ? -room : room)) / (2 * room));
            PresentIfDue();
            if (r == kMouseTrackingMouseUp)
                break;
        }
        return;
    }
    const int page = kVisibleRows - 1;
    const int step = PtInRect(local, &p.up)     ? -1
                     : PtInRect(local, &p.down) ? 1
                     : local.v < p.thumb.top    ? -page
                                                : page;
    // Whether the pointer still asks for the step: on its arrow, or on the track on its side of the thumb.
    auto stillThere = [&](Point at) -> bool
    {
        const BarParts now = Bar(d);
        if (step == -1 || step == 1)
            return PtInRect(at, step < 0 ? &now.up : &now.down);
        return PtInRect(at, &now.track) && (step < 0 ? at.v < now.thumb.top : at.v >= now.thumb.bottom);
    };
    ScrollListTo(d, d->scroll + step);
    double next = Now() + 0.4;
    while (Input().button)
    {
        const MouseTrackingResult r = NextMouseStep(std::max(0.01, next - Now()));
        if (r == kMouseTrackingMouseUp || !Input().button)
            break;
        if (Now() >= next)
        {
            if (stillThere(localMouse()))
                ScrollListTo(d, d->scroll + step);
            next = Now() + 0.06;
        }
        PresentIfDue();
    }
}

// Letters typed into the list select the first name that begins with them, or else the first that
// sorts after them, without regard to case; keys typed more than a second apart start a new name.
void TypeSelect(NavDialogRef d, const EventRecord& e)
{
    if (e.when - d->typedWhen > 60)
        d->typed.clear();
    d->typedWhen = e.when;
    // Lower case as the list sorts its names: ASCII letters only.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (char c : TypedText(uint8_t((e.message & keyCodeMask) >> 8), uint8_t(e.message & charCodeMask)))
        d->typed += lower(c);
    int row = int(d->entries.size()) - 1;
    for (int i = 0; i < int(d->entries.size()); ++i)
    {
        std::string name = d->entries[size_t(i)].name;
        std::transform(name.begin(), name.end(), name.begin(), lower);
        if (name >= d->typed)
        {
            row = i;
            break;
        }
    }
    SelectNavRow(d, row, false);
}

// A click in the list: selects the row under it; a second click on the same row soon after opens the
// folder or chooses the file.
void ListClick(NavDialogRef d, const EventRecord& e, Point local)
{
    int row = d->scroll + (local.v - d->listBox.top - 1) / kRowHeight;
    if (row < d->scroll || row >= int(d->entries.size()))
    {
        d->selected.clear();
        SelectionChanged(d);
        return;
    }
    bool twice = row == d->lastClickRow && e.when - d->lastClickTicks <= GetDblTime();
    d->lastClickRow = twice ? -1 : row;
    d->lastClickTicks = e.when;
    if (twice)
    {
        // A folder opens in every dialog (in a save dialog too, where Accept saves); a file is chosen.
        const Entry& entry = d->entries[size_t(row)];
        if (entry.folder)
            GoTo(d, JoinPath(d->folder, entry.name));
        else
        {
            d->selected = {row};
            Accept(d);
        }
        return;
    }
    SelectNavRow(d, row, (e.modifiers & cmdKey) != 0, (e.modifiers & shiftKey) != 0);
}

// Handles what the list and the keys mean to the dialog; answers the item hit (0 for none).
DialogItemIndex HandleEvent(NavDialogRef d, EventRecord& e)
{
    WindowRef w = GetDialogWindow(d->dialog);
    if (e.what == mouseDown)
    {
        WindowRef hit = nullptr;
        if (FindWindow(e.where, &hit) == inContent && hit == w)
        {
            Point local{int16_t(e.where.v - w->content.top), int16_t(e.where.h - w->content.left)};
            if (PtInRect(local, &d->listBox))
            {
                if (MostScroll(d) > 0 && local.h >= Bar(d).bar.left)
                {
                    BarClick(d, local);
                    return 0;
                }
                ListClick(d, e, local);
                return kListItem;
            }
        }
    }
    if ((e.what == keyDown || e.what == autoKey) && d->kind != Kind::Put && !d->entries.empty())
    {
        uint8_t key = uint8_t((e.message & keyCodeMask) >> 8);
        int now = d->selected.empty() ? -1 : d->selected.back();
        if (key == 0x7E || key == 0x7D) // up and down arrows
        {
            int row =
                std::clamp(key == 0x7E ? (now < 0 ? 0 : now - 1) : now + 1, 0, int(d->entries.size()) - 1);
            SelectNavRow(d, row, false);
            return 0;
        }
        const uint8_t ch = uint8_t(e.message & charCodeMask);
        if (!(e.modifiers & cmdKey) && (ch > 0x20 || (ch == 0x20 && !d->typed.empty())) && ch != 0x7F)
        {
            TypeSelect(d, e);
            return 0;
        }
    }
    if (e.what == updateEvt && reinterpret_cast<WindowRef>(e.message) == w)
    {
        BeginUpdate(w);
        DrawDialog(d->dialog);
        DrawList(d);
        EndUpdate(w);
        return 0;
    }
    DialogItemIndex item = DialogItemForEvent(d->dialog, e);
    if (item == kNameItem && d->kind == Kind::Put)
        UpdateButtons(d);
    return item;
}

OSStatus Create(Kind kind, const NavDialogCreationOptions* options, NavEventUPP eventProc,
                NavObjectFilterUPP filter, void* clientData, NavDialogRef* outDialog)
{
    if (!outDialog)
        return paramErr;
    *outDialog = nullptr;
    auto* d = new __NavDialog;
    d->kind = kind;
    if (options)
        d->options = *options;
    else
        NavGetDefaultDialogCreationOptions(&d->options);
    for (CFStringRef* s : {&d->options.clientName, &d->options.windowTitle, &d->options.actionButtonLabel,
                           &d->options.cancelButtonLabel, &d->options.saveFileName, &d->options.message})
        if (*s)
            CFRetain(*s);
    if (d->options.popupExtension)
        CFRetain(d->options.popupExtension);
    d->eventProc = eventProc;
    d->filter = filter;
    d->clientData = clientData;
    d->folder = DefaultFolder();
    LiveDialogs().push_back(d);
    *outDialog = d;
    return noErr;
}

std::vector<std::string> Formats(NavDialogRef d)
{
    std::vector<std::string> formats;
    CFArrayRef a = d->options.popupExtension;
    if (d->kind != Kind::Put || !a)
        return formats;
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i)
    {
        auto s = static_cast<CFStringRef>(CFArrayGetValueAtIndex(a, i));
        formats.push_back(CFGetTypeID(s) == CFStringGetTypeID() ? CFText(s) : std::string());
    }
    return formats;
}

// Lays out and shows the window: the custom area goes between the list (or the format pop-up) and
// the buttons, at the size the caller asked for when it was offered the area.
// The wheel over the dialog scrolls the file list, three rows a notch, never past its ends.
OSStatus ListWheel(EventHandlerCallRef, EventRef event, void* data)
{
    auto* d = static_cast<NavDialogRef>(data);
    EventMouseWheelAxis axis = kEventMouseWheelAxisY;
    GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr,
                      &axis);
    int32_t delta = 0;
    GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
    if (axis != kEventMouseWheelAxisY || !d->dialog)
        return eventNotHandledErr;
    const int most = std::max(0, int(d->entries.size()) - kVisibleRows);
    const int scroll = std::clamp(d->scroll - 3 * int(delta), 0, most);
    if (scroll != d->scroll)
    {
        d->scroll = scroll;
        DrawList(d);
    }
    return noErr;
}

bool OpenNavDialog(NavDialogRef d)
{
    std::vector<std::string> formats = Formats(d);
    // Ask the caller for its custom area: the top left is given, the caller fills in bottom and right.
    d->customRect = Rect{0, 16, 0, 0};
    d->customRect = Callback(d, kNavCBCustomize, nullptr, nullptr, 0);
    int16_t customW =
        std::clamp<int16_t>(int16_t(d->customRect.right - d->customRect.left), 0, kMaxCustomWidth);
    int16_t customH =
        std::clamp<int16_t>(int16_t(d->customRect.bottom - d->customRect.top), 0, kMaxCustomHeight);
    int16_t width = std::max<int16_t>(kNavDialogWidth, int16_t(customW + 32));

    const char* action = d->kind == Kind::Get ? "Open" : d->kind == Kind::Put ? "Save" : "Choose";
    std::string actionText = d->options.actionButtonLabel ? CFText(d->options.actionButtonLabel) : action;
    std::string cancelText = d->options.cancelButtonLabel ? CFText(d->options.cancelButtonLabel) : "Cancel";

    std::string items;
    int16_t y = 12;
    int16_t messageTop = -1;
    if (d->options.message)
    {
        messageTop = y;
        y += 24;
    }
    int16_t nameTop = y;
    if (d->kind == Kind::Put)
        y += 30;
    int16_t pathTop = y;
    y += 30;
    d->listBox = Rect{y, 16, int16_t(y + kVisibleRows * kRowHeight + 2), int16_t(width - 16)};
    y = int16_t(d->listBox.bottom + 10);
    int16_t formatTop = y;
    if (!formats.empty())
        y += 30;
    if (customH > 0)
    {
        d->customRect = Rect{y, 16, int16_t(y + customH), int16_t(16 + customW)};
        y = int16_t(y + customH + 10);
    }
    else
        d->customRect = Rect{y, 16, y, 16};
    int16_t buttonsTop = y;
    int16_t height = int16_t(y + 20 + 16);

    // The buttons are 90 wide, or as wide as a caller's longer label needs.
    auto buttonWidth = [](const std::string& text)
    {
        const double measured = platform::graphics::MeasureText(text, ThemeText()).width;
        return int16_t(std::clamp(int(measured) + 24, 90, 240));
    };
    const int16_t actionLeft = int16_t(width - 16 - buttonWidth(actionText));
    const int16_t cancelLeft = int16_t(actionLeft - 6 - buttonWidth(cancelText));
    items += Line("button", Rect{buttonsTop, actionLeft, int16_t(buttonsTop + 20), int16_t(width - 16)},
                  actionText);
    items += Line("button", Rect{buttonsTop, cancelLeft, int16_t(buttonsTop + 20), int16_t(actionLeft - 6)},
                  cancelText);
    items +=
        Line("button", Rect{pathTop, int16_t(width - 76), int16_t(pathTop + 20), int16_t(width - 16)}, "Up");
    items += Line("static", Rect{int16_t(pathTop + 2), 16, int16_t(pathTop + 20), int16_t(width - 84)}, " ");
    items += Line("user", d->listBox);
    if (d->kind == Kind::Put)
    {
        items += Line("static", Rect{int16_t(nameTop + 2), 16, int16_t(nameTop + 20), 84}, "Save As:");
        items += Line("edit", Rect{nameTop, 88, int16_t(nameTop + 20), int16_t(width - 16)}, " ");
    }
    if (!formats.empty())
    {
        d->formatMenu = NewMenu(kFormatMenuID, reinterpret_cast<const unsigned char*>("\x00"));
        for (const std::string& f : formats)
        {
            CFStringRef s = platform::cf::MakeStringFromUTF8(f.empty() ? " " : f);
            AppendMenuItemTextWithCFString(d->formatMenu, s, 0, 0, nullptr);
            CFRelease(s);
        }
        InsertMenu(d->formatMenu, hierMenu);
        items += Line("static", Rect{int16_t(formatTop + 2), 16, int16_t(formatTop + 20), 84}, "Format:");
        items += Line("popup", Rect{formatTop, 88, int16_t(formatTop + 20), 340}, {}, kFormatMenuID);
    }
    if (d->options.message)
        items += Line("static", Rect{messageTop, 16, int16_t(messageTop + 20), int16_t(width - 16)},
                      CFText(d->options.message));

    int16_t left = int16_t(std::max(0, (ScreenWidth() - width) / 2));
    Rect bounds{60, left, int16_t(60 + height), int16_t(left + width)};
    // Without a title or a client name of the caller's, the window is titled by what it does.
    CFStringRef title = d->options.windowTitle  ? d->options.windowTitle
                        : d->options.clientName ? d->options.clientName
                        : d->kind == Kind::Get  ? CFSTR("Open")
                        : d->kind == Kind::Put  ? CFSTR("Save")
                                                : CFSTR("Choose a Folder");
    d->dialog = NewDialogFromItemText(bounds, title, items);
    if (!d->dialog)
        return false;
    d->ownItems = CountDITL(d->dialog);
    SetDialogDefaultItem(d->dialog, kDefaultItem);
    SetDialogCancelItem(d->dialog, kCancelItem);
    if (d->kind == Kind::Put)
    {
        SetNavItemText(d, kNameItem, CFText(d->options.saveFileName));
        SetDialogFocusItem(d->dialog, kNameItem);
        SelectBaseName(d);
    }
    else
        SetDialogFocusItem(d->dialog, 0);
    static const EventTypeSpec kWheel = {kEventClassMouse, kEventMouseWheelMoved};
    InstallWindowEventHandler(GetDialogWindow(d->dialog), NewEventHandlerUPP(&ListWheel), 1, &kWheel, d,
                              nullptr);
    GoTo(d, d->folder);
    return true;
}

void CloseNavDialog(NavDialogRef d)
{
    if (d->dialog)
    {
        if (d->kind == Kind::Put && d->saveName.empty())
            d->saveName = NavItemText(d, kNameItem);
        DisposeDialog(d->dialog);
        d->dialog = nullptr;
    }
    if (d->formatMenu)
    {
        DeleteMenu(kFormatMenuID);
        DisposeMenu(d->formatMenu);
        d->formatMenu = nullptr;
    }
}

} // namespace

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions)
{
    if (!outOptions)
        return paramErr;
    *outOptions = NavDialogCreationOptions{};
    outOptions->optionFlags = kNavDefaultNavDlogOptions;
    outOptions->location = Point{-1, -1};
    outOptions->modality = kWindowModalityAppModal;
    return noErr;
}

OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle,
                                NavEventUPP inEventProc, NavPreviewUPP, NavObjectFilterUPP inFilterProc,
                                void* inClientData, NavDialogRef* outDialog)
{
    return Create(Kind::Get, inOptions, inEventProc, inFilterProc, inClientData, outDialog);
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType, OSType,
                                NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog)
{
    return Create(Kind::Put, inOptions, inEventProc, nullptr, inClientData, outDialog);
}

OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
                                     NavObjectFilterUPP inFilterProc, void* inClientData,
                                     NavDialogRef* outDialog)
{
    return Create(Kind::ChooseFolder, inOptions, inEventProc, inFilterProc, inClientData, outDialog);
}

OSStatus NavDialogRun(NavDialogRef inDialog)
{
    NavDialogRef d = NavDialogOf(inDialog);
    if (!d || d->ran || sRunning)
        return paramErr; // each dialog runs once, and one at a time
    d->ran = true;
    d->action = kNavUserActionNone;
    if (!OpenNavDialog(d))
    {
        CloseNavDialog(d);
        return memFullErr;
    }
    sRunning = d;
    Callback(d, kNavCBStart, nullptr, nullptr, 0);
    if (sStartObserver)
        sStartObserver();
    // An update of another window (the dialog that opened this one) stays pending for its owner: the
    // next wait leaves update events out, so the loop idles (and the screen shows what the dialog drew)
    // instead of taking that update again at once, round after round.
    bool otherUpdate = false;
    while (!d->ended && d->dialog && GetDialogWindow(d->dialog))
    {
        EventRecord e{};
        const EventMask mask = otherUpdate ? EventMask(everyEvent & ~updateMask) : EventMask(everyEvent);
        if (!WaitNextEvent(mask, &e, 1, nullptr))
            e.what = nullEvent;
        otherUpdate =
            e.what == updateEvt && reinterpret_cast<WindowRef>(e.message) != GetDialogWindow(d->dialog);
        DialogItemIndex item = HandleEvent(d, e);
        if (d->ended)
            break;
        Callback(d, kNavCBEvent, &e, nullptr, item);
        if (d->ended || !GetDialogWindow(d->dialog))
            break;
        // Placed and filled: the caller sets its own controls up as the first event reaches it.
        platform::toolbox::RecordDialogLayout(d->dialog);
        switch (item)
        {
        case kDefaultItem:
            Accept(d);
            break;
        case kCancelItem:
            End(d, kNavUserActionCancel);
            Callback(d, kNavCBCancel, nullptr, nullptr, 0);
            break;
        case kParentItem:
            GoTo(d, ParentFolder(d->folder));
            break;
        case kFormatItem:
            if (d->formatMenu)
                FormatChosen(d);
            break;
        default:
            break;
        }
    }
    if (!d->ended)
        d->action = kNavUserActionCancel; // the window went away under the dialog
    if (d->action != kNavUserActionCancel)
        DefaultFolder() = d->folder;
    Callback(d, kNavCBTerminate, nullptr, nullptr, 0);
    sRunning = nullptr;
    CloseNavDialog(d);
    return noErr;
}

NavUserAction NavDialogGetUserAction(NavDialogRef inDialog)
{
    NavDialogRef d = NavDialogOf(inDialog);
    return d ? d->action : kNavUserActionNone;
}

OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply)
{
    NavDialogRef d = NavDialogOf(inDialog);
    if (!d || !outReply)
        return paramErr;
    *outReply = NavReplyRecord{};
    outReply->selection = AEDesc{typeNull, nullptr};
    if (d->action == kNavUserActionNone || d->action == kNavUserActionCancel)
        return userCanceledErr;
    AECreateList(nullptr, 0, false, &outReply->selection);
    auto add = [&](const std::string& path)
    {
        AEDesc item = RefDesc(path);
        if (item.descriptorType == typeFSRef)
            AEPutDesc(&outReply->selection, 0, &item);
        AEDisposeDesc(&item);
    };
    switch (d->kind)
    {
    case Kind::Get:
    {
        // In the list's order, not the order of the clicks: a caller opens the files one by one, and
        // what it says of each then comes down the list as the person sees it.
        std::vector<int> rows = d->selected;
        std::sort(rows.begin(), rows.end());
        for (int row : rows)
            add(JoinPath(d->folder, d->entries[size_t(row)].name));
        break;
    }
    case Kind::Put:
    {
        add(d->folder);
        outReply->saveFileName = platform::cf::MakeStringFromUTF8(d->saveName);
        struct stat st;
        outReply->replacing = lstat(JoinPath(d->folder, d->saveName).c_str(), &st) == 0;
        outReply->saveFileExtensionHidden = d->extensionHidden;
        break;
    }
    case Kind::ChooseFolder:
        add(d->chosenFolder);
        break;
    }
    long count = 0;
    AECountItems(&outReply->selection, &count);
    outReply->validRecord = count > 0;
    return noErr;
}

OSStatus NavDisposeReply(NavReplyRecord* inReply)
{
    if (!inReply)
        return paramErr;
    AEDisposeDesc(&inReply->selection);
    if (inReply->saveFileName)
        CFRelease(inReply->saveFileName);
    inReply->saveFileName = nullptr;
    inReply->validRecord = false;
    return noErr;
}

WindowRef NavDialogGetWindow(NavDialogRef inDialog)
{
    NavDialogRef d = NavDialogOf(inDialog);
    return d && d->dialog ? GetDialogWindow(d->dialog) : nullptr;
}

Boolean NavDialogGetSaveFileExtensionHidden(NavDialogRef inDialog)
{
    NavDialogRef d = NavDialogOf(inDialog);
    return d && d->extensionHidden;
}

OSStatus NavDialogSetSaveFileExtensionHidden(NavDialogRef inDialog, Boolean inHidden)
{
    NavDialogRef d = NavDialogOf(inDialog);
    if (!d || d->kind != Kind::Put)
        return paramErr;
    d->extensionHidden = inHidden;
    return noErr;
}

CFStringRef NavDialogCopySaveFileName(NavDialogRef inDialog)
{
    NavDialogRef d = NavDialogOf(inDialog);
    if (!d || !d->dialog || d->kind != Kind::Put)
        return nullptr;
    return platform::cf::MakeStringFromUTF8(NavItemText(d, kNameItem));
}

OSStatus NavDialogSetSaveFileName(NavDialogRef inDialog, CFStringRef inName)
{
    NavDialogRef d = NavDialogOf(inDialog);
    if (!d || !d->dialog || d->kind != Kind::Put || !inName)
        return paramErr;
    SetNavItemText(d, kNameItem, CFText(inName));
    UpdateButtons(d);
    return noErr;
}

void NavDialogDispose(NavDialogRef inDialog)
{
    NavDialogRef d = NavDialogOf(inDialog);
    if (!d || d == sRunning)
        return;
    CloseNavDialog(d);
    for (CFStringRef s : {d->options.clientName, d->options.windowTitle, d->options.actionButtonLabel,
                          d->options.cancelButtonLabel, d->options.saveFileName, d->options.message})
        if (s)
            CFRelease(s);
    if (d->options.popupExtension)
        CFRelease(d->options.popupExtension);
    std::erase(LiveDialogs(), d);
    delete d;
}

OSStatus NavCustomControl(NavDialogRef inDialog, NavCustomControlMessage inSelector, void* ioParms)
{
    NavDialogRef d = NavDialogOf(inDialog);
    if (!d)
        return paramErr;
    bool running = d->dialog != nullptr;
    switch (inSelector)
    {
    case kNavCtlGetFirstControlID:
        if (!ioParms || !running)
            return kNavCustomControlMessageFailedErr;
        *static_cast<int16_t*>(ioParms) = d->ownItems;
        return noErr;
    case kNavCtlAddControlList:
    {
        Handle h = static_cast<Handle>(ioParms);
        if (!h || !*h || !running)
            return kNavCustomControlMessageFailedErr;
        std::string text(*h, size_t(GetHandleSize(h)));
        Point origin{d->customRect.top, d->customRect.left};
        if (!AppendDialogItemText(d->dialog, text, origin))
            return kNavCustomControlMessageFailedErr;
        DrawList(d);
        return noErr;
    }
    case kNavCtlSelectCustomType:
    {
        auto* spec = static_cast<NavMenuItemSpec*>(ioParms);
        ControlRef c = nullptr;
        if (!spec || !running || !d->formatMenu ||
            GetDialogItemAsControl(d->dialog, kFormatItem, &c) != noErr ||
            spec->menuType >= CountMenuItems(d->formatMenu))
            return kNavCustomControlMessageFailedErr;
        d->formatValue = int16_t(spec->menuType + 1);
        SetControlValue(c, d->formatValue);
        Draw1Control(c);
        return noErr;
    }
    case kNavCtlGetEditFileName:
        if (!ioParms || !running || d->kind != Kind::Put)
            return kNavCustomControlMessageFailedErr;
        UTF8ToPascal(NavItemText(d, kNameItem), static_cast<unsigned char*>(ioParms));
        return noErr;
    case kNavCtlSetEditFileName:
        if (!ioParms || !running || d->kind != Kind::Put)
            return kNavCustomControlMessageFailedErr;
        SetNavItemText(d, kNameItem, PascalToUTF8(static_cast<const unsigned char*>(ioParms)));
        UpdateButtons(d);
        return noErr;
    case kNavCtlSetLocation:
    {
        auto* desc = static_cast<AEDesc*>(ioParms);
        AEDesc asRef{typeNull, nullptr};
        FSRef ref{};
        uint8_t path[4096];
        if (!desc || AECoerceDesc(desc, typeFSRef, &asRef) != noErr)
            return kNavCustomControlMessageFailedErr;
        bool ok = AEGetDescDataSize(&asRef) == Size(sizeof ref) &&
                  AEGetDescData(&asRef, &ref, sizeof ref) == noErr &&
                  FSRefMakePath(&ref, path, sizeof path) == noErr;
        AEDisposeDesc(&asRef);
        if (!ok)
            return kNavCustomControlMessageFailedErr;
        // A file stands for the folder it is in.
        std::string folder = reinterpret_cast<const char*>(path);
        if (!IsFolderPath(folder))
            folder = ParentFolder(folder);
        if (running)
            GoTo(d, folder);
        else
            d->folder = folder;
        return noErr;
    }
    case kNavCtlAccept:
        if (!running)
            return kNavCustomControlMessageFailedErr;
        Accept(d);
        return noErr;
    case kNavCtlCancel:
        if (!running)
            return kNavCustomControlMessageFailedErr;
        End(d, kNavUserActionCancel);
        return noErr;
    default:
        return kNavInvalidCustomControlMessageErr;
    }
}

namespace platform::toolbox
{

void SetNavDialogStartObserver(NavDialogStartObserver observer)
{
    sStartObserver = observer;
}

Point NavDialogPartPoint(NavDialogPart part, int row)
{
    NavDialogRef d = sRunning;
    if (!d || !d->dialog)
        return Point{-1, -1};
    WindowRef w = GetDialogWindow(d->dialog);
    Rect box{};
    if (part == NavDialogPart::Row)
    {
        int16_t top = int16_t(d->listBox.top + 1 + (row - d->scroll) * kRowHeight);
        box = Rect{top, d->listBox.left, int16_t(top + kRowHeight), d->listBox.right};
    }
    else
    {
        DialogItemIndex item = part == NavDialogPart::DefaultButton  ? kDefaultItem
                               : part == NavDialogPart::CancelButton ? kCancelItem
                               : part == NavDialogPart::ParentButton ? kParentItem
                               : part == NavDialogPart::NameField    ? kNameItem
                                                                     : kFormatItem;
        if (item > d->ownItems)
            return Point{-1, -1};
        int16_t type = 0;
        Handle h = nullptr;
        GetDialogItem(d->dialog, item, &type, &h, &box);
    }
    // A pop-up's menu opens at the pop-up's left edge and may be narrower than the pop-up.
    int16_t h =
        part == NavDialogPart::FormatPopup ? int16_t(box.left + 10) : int16_t((box.left + box.right) / 2);
    return Point{int16_t(w->content.top + (box.top + box.bottom) / 2), int16_t(w->content.left + h)};
}

std::vector<std::string> NavDialogListing()
{
    return sLastListing;
}

void SetNavDialogFolder(const std::string& path)
{
    DefaultFolder() = path;
}

} // namespace platform::toolbox
