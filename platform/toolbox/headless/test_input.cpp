// Test input for the headless backend: events are queued as device input would be, in order, with the
// time they were posted.

#include "platform/toolbox/headless/test_input.h"

#include "platform/files/Aliases.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Notification.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/cursor_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/drag_state.h"
#include "platform/toolbox/menu_state.h"
#include "platform/toolbox/nav_dialog_state.h"

#include <cstring>

namespace platform::toolbox::test
{

namespace
{

// Queues a record stamped with the current tick count, with kind and button left at their
// defaults. PostQueued adds the sequence number by which a stale key release is later told from a
// current one.
void PostClassic(EventKind what, uintptr_t message, Point where, EventModifiers modifiers)
{
    QueuedEvent q;
    q.record = EventRecord{what, message, Ticks(), where, modifiers};
    PostQueued(std::move(q));
}

// The message holds the key code in bits 8 to 15 and the character in the low byte: key 53 with
// character 27 gives 0x351B. The cast to uint8_t keeps a character above 127 from sign-extending
// over the key code. The place is the mouse as the queue has been consumed so far, not where
// movements still queued will take it.
void PostKey(EventKind what, uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    PostClassic(what, (uintptr_t(keyCode) << 8) | uint8_t(charCode), Input().mouse, modifiers);
}

// The file specification of `path`, whose folder must exist but which need not itself.
OSErr SpecOfPath(const std::string& path, FSSpec* spec)
{
    const size_t slash = path.rfind('/');
    // Str63 has room for a length byte and 63 characters. For "/a/b.txt" the slash is at 2 and the
    // leaf is 8 - 2 - 1 = 5 long.
    if (slash == std::string::npos || path.size() - slash - 1 > 63)
        return bdNamErr;
    // For an item directly in the root the part before the slash is empty, so the root itself is
    // named.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    FSRef ref;
    OSErr err = FSPathMakeRef(reinterpret_cast<const uint8_t*>(folder.c_str()), &ref, nullptr);
    FSSpec folderSpec;
    if (err == noErr)
        err = FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &folderSpec, nullptr);
    if (err != noErr)
        return err;
    // folderSpec names the folder by its parent's ID, but the leaf needs the folder's own ID. With
    // index 0 the call looks the folder up by name and leaves that ID in ioDirID.
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = folderSpec.name;
    pb.hFileInfo.ioVRefNum = folderSpec.vRefNum;
    pb.hFileInfo.ioDirID = folderSpec.parID;
    pb.hFileInfo.ioFDirIndex = 0;
    if ((err = PBGetCatInfoSync(&pb)) != noErr)
        return err;
    Str63 leaf;
    leaf[0] = uint8_t(path.size() - slash - 1);
    std::memcpy(leaf + 1, path.data() + slash + 1, leaf[0]);
    err = FSMakeFSSpec(folderSpec.vRefNum, pb.hFileInfo.ioDirID, leaf, spec);
    // fnfErr only says that the leaf does not exist yet; the specification is filled in all the
    // same.
    return err == fnfErr ? noErr : err;
}

// The folder an 'alis' drop location names; "" for none.
std::string DropFolder(toolbox::Drag& drag)
{
    if (drag.dropLocationType != typeAlias || drag.dropLocation.empty())
        return {};
    Handle h = NewHandle(Size(drag.dropLocation.size()));
    if (!h)
        return {};
    std::memcpy(*h, drag.dropLocation.data(), drag.dropLocation.size());
    FSRef ref;
    uint8_t path[1024];
    std::string folder;
    if (FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(h), &ref, nullptr) == noErr &&
        FSRefMakePath(&ref, path, sizeof path) == noErr)
        folder = reinterpret_cast<const char*>(path);
    // Reached whether or not the alias resolved, so the handle is released either way and a
    // failure returns the empty string.
    DisposeHandle(h);
    return folder;
}

// The script OnNextFileDialog queued for the next file dialog.
std::function<void()>& NextDialogScript()
{
    static std::function<void()> script;
    return script;
}

// Runs as every file dialog starts: takes the queued script (a dialog the script opens runs without
// it) and runs it.
void RunNextDialogScript()
{
    if (!NextDialogScript())
        return;
    // The script is moved to a local before it runs, so it may queue another with OnNextFileDialog
    // without destroying itself. The slot is then cleared explicitly, because a moved-from
    // std::function need not be empty.
    auto script = std::move(NextDialogScript());
    NextDialogScript() = nullptr;
    script();
}

} // namespace

// Delivers one drag with an item for each path, numbered from 1. A path that yields no HFS flavor
// ends the call with fnfErr before anything is delivered.
OSErr DropFiles(Point where, const std::vector<std::string>& paths, uint32_t attributes)
{
    toolbox::Drag drag;
    drag.attributes = attributes | kDragHasLeftSenderWindow;
    for (const std::string& path : paths)
    {
        DragItemData item;
        item.ref = DragItemRef(drag.items.size() + 1);
        DragFlavorData flavor;
        if (!MakeHFSFlavor(path.c_str(), &flavor))
            return fnfErr;
        item.flavors.push_back(std::move(flavor));
        drag.items.push_back(std::move(item));
    }
    return DeliverDrop(drag, where);
}

OSErr DropFlavor(Point where, uint32_t flavorType, const std::string& bytes)
{
    toolbox::Drag drag;
    drag.attributes = kDragHasLeftSenderWindow;
    DragFlavorData flavor;
    flavor.type = flavorType;
    // The bytes go in unchanged, zero bytes included, with no terminator added.
    flavor.data.assign(bytes.begin(), bytes.end());
    drag.items.push_back(DragItemData{1, {std::move(flavor)}});
    return DeliverDrop(drag, where);
}

// Offers one item with two flavors: the HFS promise, which names promisedType, and promisedType
// itself, which has no data but a callback. A receiver reads the first to learn which flavor to
// ask for, and asking for that one makes the file.
OSErr DropPromisedFile(Point where, uint32_t promisedType,
                       std::function<OSErr(const std::string& dropFolder, std::string* made)> make)
{
    toolbox::Drag drag;
    drag.attributes = kDragHasLeftSenderWindow;
    PromiseHFSFlavor promise{};
    promise.promisedFlavor = promisedType;
    DragFlavorData phfs;
    phfs.type = kDragFlavorTypePromiseHFS;
    phfs.data.resize(sizeof promise);
    std::memcpy(phfs.data.data(), &promise, sizeof promise);
    DragFlavorData promised;
    promised.type = promisedType;
    // DropFolder reads the drop location out of the drag, so the receiver must have set it before
    // asking; otherwise `make` is given an empty folder. The answer is the FSSpec of the made
    // file, as raw bytes.
    promised.promise = [make](toolbox::Drag& d, std::vector<uint8_t>* data) -> OSErr
    {
        std::string made;
        OSErr err = make(DropFolder(d), &made);
        if (err != noErr)
            return err;
        FSSpec spec;
        if ((err = SpecOfPath(made, &spec)) != noErr)
            return err;
        data->resize(sizeof spec);
        std::memcpy(data->data(), &spec, sizeof spec);
        return noErr;
    };
    drag.items.push_back(DragItemData{1, {std::move(phfs), std::move(promised)}});
    return DeliverDrop(drag, where);
}

// Each movement is queued as its own entry, so a tracking loop sees every step.
void MouseMove(Point where, EventModifiers modifiers)
{
    QueuedEvent q;
    q.kind = Queued::Move;
    q.record = EventRecord{osEvt, uintptr_t(mouseMovedMessage) << 24, Ticks(), where, modifiers};
    PostQueued(std::move(q));
}

void MouseDown(Point where, EventModifiers modifiers, EventMouseButton button)
{
    QueuedEvent q;
    q.record = EventRecord{mouseDown, 0, Ticks(), where, modifiers};
    q.button = button;
    PostQueued(std::move(q));
}
void MouseUp(Point where, EventModifiers modifiers)
{
    PostClassic(mouseUp, 0, where, modifiers);
}

// Both events are queued before either is taken, so a tracking loop that the press starts finds
// the release already waiting.
void Click(Point where, EventModifiers modifiers)
{
    MouseDown(where, modifiers);
    MouseUp(where, modifiers);
}

void Drag(Point from, Point to, int steps, EventModifiers modifiers)
{
    MouseDown(from, modifiers);
    // At least one step avoids a division by zero and ensures a movement to the end point.
    // Multiplying before dividing makes the last step land exactly on it: from 0 to 10 in 3 steps
    // gives 3, 6, 10.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        MouseMove(Point{int16_t(from.v + (to.v - from.v) * i / steps),
                        int16_t(from.h + (to.h - from.h) * i / steps)},
                  modifiers);
    MouseUp(to, modifiers);
}

// The record is a null event, so Apply takes only the mouse position from it. The wheel's axis and
// delta reach handlers through DispatchQueued; WaitNextEvent does not return the event.
void Wheel(Point where, int32_t delta, EventMouseWheelAxis axis)
{
    QueuedEvent q;
    q.kind = Queued::Wheel;
    q.record = EventRecord{nullEvent, 0, Ticks(), where, 0};
    q.axis = axis;
    q.wheelDelta = delta;
    PostQueued(std::move(q));
}

void KeyDown(uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    PostKey(keyDown, keyCode, charCode, modifiers);
}
void KeyUp(uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    PostKey(keyUp, keyCode, charCode, modifiers);
}
// Apply treats a repeat like a press and records its newer sequence number, so a key whose press
// was spent counts as held again in GetKeys.
void AutoKey(uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    PostKey(autoKey, keyCode, charCode, modifiers);
}

void Type(uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    KeyDown(keyCode, charCode, modifiers);
    KeyUp(keyCode, charCode, modifiers);
}

// Each character becomes a press and a release with kTypedTextKeyCode. One that MacRoman lacks has
// '?' as its character code, while the press still carries its UTF-8 text.
void TypeText(const std::string& utf8, EventModifiers modifiers)
{
    PostTypedText(utf8, modifiers);
}

void Suspend()
{
    // Suspend and resume share one message and differ only in resumeFlag, which is clear here.
    PostClassic(osEvt, uintptr_t(suspendResumeMessage) << 24, Input().mouse, 0);
}
void Resume()
{
    PostClassic(osEvt, (uintptr_t(suspendResumeMessage) << 24) | resumeFlag, Input().mouse, 0);
}

// The ID is split with its high half in v and its low half in h: 'odoc' gives 0x6F64 and 0x6F63.
// When the event is taken from the queue, its files replace those LastHighLevelFiles returns, so a
// quit request leaves that list empty.
static void PostAppleEvent(uint32_t eventID, const std::vector<std::string>& files)
{
    QueuedEvent q;
    // A high-level event carries its class in the message and its ID in the where field.
    q.record = EventRecord{kHighLevelEvent, platform::FourCC("aevt"), Ticks(),
                           Point{int16_t(eventID >> 16), int16_t(eventID & 0xFFFF)}, 0};
    q.files = files;
    PostQueued(std::move(q));
}

void OpenDocuments(const std::vector<std::string>& files)
{
    PostAppleEvent(platform::FourCC("odoc"), files);
}
void RequestQuit()
{
    PostAppleEvent(platform::FourCC("quit"), {});
}

// At least one pass runs, even with maxSeconds 0. A timer due later does not count as work, but a
// window whose update region is never emptied keeps the loop going until the deadline.
void RunUntilIdle(double maxSeconds)
{
    double deadline = Now() + maxSeconds;
    for (;;)
    {
        // One short pass of the loop dispatches what is there and fires the timers that are due.
        RunCurrentEventLoop(0);
        EventRecord r;
        // Both calls only look: the activate event is left in its list by passing false, and the
        // update event stays pending until the window is updated.
        bool busy = !Queue().empty() || TakeActivateEvent(&r, false) || TakeUpdateEvent(&r) ||
                    NextTimerDue() <= Now();
        if (!busy || Now() >= deadline)
            break;
    }
    PresentIfDue(true);
}

bool SaveScreenPNG(const std::string& path)
{
    return graphics::WritePNG(CompositeScreen(), path.c_str());
}

bool SaveWindowPNG(WindowRef window, const std::string& path)
{
    if (!IsAlive(window))
        return false;
    // The window as it shows on the screen, frame included.
    cairo_surface_t* screen = CompositeScreen();
    Rect s = StructureOf(window);
    int w = s.right - s.left, h = s.bottom - s.top;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    // The shift brings the window's top left corner to the origin: with left at 100, screen column
    // 100 lands in column 0.
    cairo_set_source_surface(cr, screen, -s.left, -s.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    bool ok = graphics::WritePNG(out, path.c_str());
    // Only the copy is released here; the surface from CompositeScreen is left alone, as in
    // PresentIfDue.
    cairo_surface_destroy(out);
    return ok;
}

// The title last handed to the backend. Idle brings it up to date, so a change to the document
// since then does not show yet.
std::string ScreenWindowTitle()
{
    return GivenDesktopTitle();
}

std::string MenuItemShortcutText(MenuRef menu, MenuItemIndex item)
{
    // The item is looked up only once the menu is known to be one; a bad menu or a missing item
    // gives an empty string.
    const MenuItemData* data = menu_detail::IsMenu(menu) ? menu_detail::Item(menu, item) : nullptr;
    return data ? menu_detail::MenuShortcutLabel(*data) : std::string();
}

graphics::Pixel ScreenPixel(Point where)
{
    return graphics::ReadPixel(CompositeScreen(), where.h, where.v);
}

CursorState CurrentCursor()
{
    const CursorInfo& c = CurrentCursorInfo();
    return CursorState{c.id, c.theme, c.visible};
}

namespace
{
std::vector<DraggedItem>& Dragged()
{
    static std::vector<DraggedItem> items;
    return items;
}

// The drop location of a folder: an 'alis' descriptor of it.
OSErr FolderLocation(const std::string& path, AEDesc* desc)
{
    FSRef ref;
    Boolean isDirectory = false;
    OSErr err = FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, &isDirectory);
    if (err != noErr)
        return err;
    if (!isDirectory)
        return dirNFErr;
    FSSpec spec;
    if ((err = FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr)) != noErr)
        return err;
    AliasHandle alias = nullptr;
    if ((err = NewAlias(nullptr, &spec, &alias)) != noErr)
        return err;
    Handle h = reinterpret_cast<Handle>(alias);
    // AECreateDesc copies the alias's bytes, so the handle can go whatever the result. The caller
    // disposes of the descriptor.
    err = AECreateDesc(typeAlias, *h, GetHandleSize(h), desc);
    DisposeHandle(h);
    return err;
}
} // namespace

// The tracker stays in place for later drags until an empty path or Reset removes it, which is why
// it holds its own copy of the path.
void DropDragsOnFolder(const std::string& path)
{
    if (path.empty())
    {
        SetDragTracker(nullptr);
        return;
    }
    SetDragTracker(
        [path](toolbox::Drag& drag) -> OSErr
        {
            AEDesc location{typeNull, nullptr};
            OSErr err = FolderLocation(path, &location);
            if (err != noErr)
                return err;
            // The location must be set before any promised flavor is asked for, since the sender
            // reads from it where to make the file.
            err = SetDropLocation(&drag, &location);
            AEDisposeDesc(&location);
            if (err != noErr)
                return err;
            // Items by reference: the send routine may add flavours while it is asked.
            std::vector<DragItemRef> refs;
            for (const DragItemData& item : drag.items)
                refs.push_back(item.ref);
            OSErr result = noErr;
            for (DragItemRef ref : refs)
            {
                PromiseHFSFlavor promise{};
                Size size = sizeof promise;
                // An item without an HFS promise, or with one of another size, has no file to ask
                // for and is passed over.
                if (GetFlavorData(&drag, ref, kDragFlavorTypePromiseHFS, &promise, &size, 0) != noErr ||
                    size != Size(sizeof promise))
                    continue;
                FSSpec made{};
                size = sizeof made;
                // Asking for the promised flavor is what makes the sender produce the file. The
                // first error is kept and the remaining items are still asked: if the second of
                // three fails, the third is tried and the second's error is returned.
                if (const OSErr e = GetFlavorData(&drag, ref, promise.promisedFlavor, &made, &size, 0);
                    e != noErr && result == noErr)
                    result = e;
            }
            // Recorded after the promises were asked for, so flavors added meanwhile are included.
            // The early returns above leave the previous drag's record as it was.
            Dragged().clear();
            for (const DragItemData& item : drag.items)
            {
                DraggedItem copy{item.ref, {}};
                for (const DragFlavorData& flavor : item.flavors)
                    copy.flavors.push_back(DraggedFlavor{
                        flavor.type, flavor.flags, std::string(flavor.data.begin(), flavor.data.end())});
                Dragged().push_back(std::move(copy));
            }
            return result;
        });
}

std::vector<DraggedItem> LastDraggedItems()
{
    return Dragged();
}

// A second call before a dialog starts replaces the waiting script. The observer stays set
// afterwards and does nothing while no script waits.
void OnNextFileDialog(std::function<void()> script)
{
    NextDialogScript() = std::move(script);
    SetNavDialogStartObserver(&RunNextDialogScript);
}

Point FileDialogPoint(FileDialogPart part, int row)
{
    return NavDialogPartPoint(part, row);
}

std::vector<std::string> FileDialogListing()
{
    return NavDialogListing();
}

void SetFileDialogFolder(const std::string& path)
{
    SetNavDialogFolder(path);
}

std::vector<std::string> ShownNotices()
{
    return ShownNoticeTexts();
}

void Reset()
{
    SetDragTracker(nullptr);
    Dragged().clear();
    ResetDisplay();
    ResetNotices();
    ResetAppleEventHandlers();
    ResetDragHandlers();
}

} // namespace platform::toolbox::test
