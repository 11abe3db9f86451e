// The Drag Manager: handlers per window, reading a drag's items and flavours, the drop location, and
// delivering a drag to the window under a point.

#include "platform/toolbox/display.h"
#include "platform/toolbox/drag_state.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Navigation.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace platform::toolbox
{

namespace
{

// Keeps the tracking and receive handlers installed for each window, and carries a drag from
// creation to drop. A sender makes a drag with NewDrag, adds items and flavours, and hands it to
// TrackDrag, which passes it to a tracker if one is set or else follows the mouse itself and calls
// DeliverDrop. The receive handlers called there read the drag back through the flavour calls,
// which make promised or sender-supplied data on demand. The handler table and the tracker are
// process-wide state kept without locks. TrackDrag does not free the drag: it lives until
// DisposeDrag.
struct Handlers
{
    std::vector<std::pair<DragTrackingHandlerUPP, void*>> tracking;
    std::vector<std::pair<DragReceiveHandlerUPP, void*>> receive;
};

// Built on first use, so a call made during static initialisation still finds a constructed table.
std::map<WindowRef, Handlers>& HandlerTable()
{
    static std::map<WindowRef, Handlers> table;
    return table;
}

// The handler alone is the key: installing it again with another refCon is refused and the first
// refCon stays. DeliverDrop calls handlers in the order they were added here.
template <class List, class Proc> OSErr Install(List& list, Proc handler, void* refCon)
{
    for (const auto& entry : list)
        if (entry.first == handler)
            return duplicateHandlerErr;
    list.emplace_back(handler, refCon);
    return noErr;
}

// `which` selects the tracking or the receive list by pointer to member, so both public Remove
// calls share this lookup.
template <class List, class Proc> OSErr Remove(WindowRef window, List Handlers::*which, Proc handler)
{
    auto found = HandlerTable().find(window);
    if (found == HandlerTable().end())
        return handlerNotFoundErr;
    List& list = found->second.*which;
    auto at =
        std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == handler; });
    if (at == list.end())
        return handlerNotFoundErr;
    list.erase(at);
    // A window keeps its entry only while it has a handler of either kind. `list` refers into that
    // entry, so neither it nor `found` may be used after the erase.
    if (found->second.tracking.empty() && found->second.receive.empty())
        HandlerTable().erase(found);
    return noErr;
}

std::function<OSErr(Drag&)>& Tracker()
{
    static std::function<OSErr(Drag&)> tracker;
    return tracker;
}

// The result points into drag->items, which may move when an item is added: look the item up again
// after running code that can add one.
DragItemData* FindItem(DragRef drag, DragItemRef item)
{
    for (DragItemData& data : drag->items)
        if (data.ref == item)
            return &data;
    return nullptr;
}

} // namespace

// An empty function takes the tracker away, and TrackDrag goes back to following the mouse.
void SetDragTracker(std::function<OSErr(Drag& drag)> tracker)
{
    Tracker() = std::move(tracker);
}

// `flavor` is written only once the file has been found; both early returns leave it as it was.
// Its flags and fromSender are not set here, so they keep the caller's values.
bool MakeHFSFlavor(const char* path, DragFlavorData* flavor)
{
    FSRef ref;
    Boolean isDirectory = false;
    if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path), &ref, &isDirectory) != noErr)
        return false;
    HFSFlavor hfs{};
    if (FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &hfs.fileSpec, nullptr) != noErr)
        return false;
    // For a folder, or when FSpGetFInfo fails, the type, creator and Finder flags stay zero and
    // the flavour is still made.
    FInfo info{};
    if (!isDirectory && FSpGetFInfo(&hfs.fileSpec, &info) == noErr)
    {
        hfs.fileType = info.fdType;
        hfs.fileCreator = info.fdCreator;
        hfs.fdFlags = info.fdFlags;
    }
    flavor->type = kDragFlavorTypeHFS;
    flavor->data.resize(sizeof hfs);
    std::memcpy(flavor->data.data(), &hfs, sizeof hfs);
    flavor->promise = nullptr;
    return true;
}

OSErr DeliverDrop(Drag& drag, Point where)
{
    WindowRef window = nullptr;
    // The part code is dropped: a release on the title bar counts as much as one in the content.
    FindWindow(where, &window);
    if (!window || !IsAlive(window))
        return dragNotAcceptedErr;
    auto found = HandlerTable().find(window);
    if (found == HandlerTable().end())
        return dragNotAcceptedErr;
    // Handlers may remove themselves while called: work on copies.
    const auto tracking = found->second.tracking;
    const auto receive = found->second.receive;
    auto track = [&](DragTrackingMessage message)
    {
        for (const auto& [handler, refCon] : tracking)
            handler(message, window, refCon, &drag);
    };
    // The handlers hear of the whole visit at drop time, one message straight after the other, and
    // their answers are not looked at.
    track(kDragTrackingEnterHandler);
    track(kDragTrackingEnterWindow);
    track(kDragTrackingInWindow);
    // A window with tracking handlers alone still gets the messages but answers
    // dragNotAcceptedErr. When several receive handlers all refuse, the error of the last one
    // called is returned.
    OSErr result = receive.empty() ? dragNotAcceptedErr : noErr;
    for (const auto& [handler, refCon] : receive)
    {
        result = handler(window, refCon, &drag);
        if (result == noErr)
            break;
    }
    track(kDragTrackingLeaveWindow);
    track(kDragTrackingLeaveHandler);
    return result;
}

void ForgetDragHandlers(WindowRef window)
{
    HandlerTable().erase(window);
}

// Clears the handlers only; a tracker set with SetDragTracker stays.
void ResetDragHandlers()
{
    HandlerTable().clear();
}

} // namespace platform::toolbox

using namespace platform::toolbox;

OSErr InstallTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window, void* refCon)
{
    if (!handler || !window)
        return paramErr;
    // The subscript creates the window's entry on its first install. The argument check comes
    // before it, so a refused call leaves no empty entry behind.
    return Install(HandlerTable()[window].tracking, handler, refCon);
}

OSErr InstallReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window, void* refCon)
{
    if (!handler || !window)
        return paramErr;
    return Install(HandlerTable()[window].receive, handler, refCon);
}

// A null handler is not a paramErr here: none can have been installed, so the search ends in
// handlerNotFoundErr.
OSErr RemoveTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window)
{
    if (!window)
        return paramErr;
    return Remove(window, &Handlers::tracking, handler);
}

OSErr RemoveReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window)
{
    if (!window)
        return paramErr;
    return Remove(window, &Handlers::receive, handler);
}

OSErr GetDragAttributes(DragRef drag, DragAttributes* attributes)
{
    if (!drag || !attributes)
        return badDragRefErr;
    *attributes = drag->attributes;
    return noErr;
}

OSErr CountDragItems(DragRef drag, uint16_t* numItems)
{
    if (!drag || !numItems)
        return badDragRefErr;
    *numItems = uint16_t(drag->items.size());
    return noErr;
}

OSErr GetDragItemReferenceNumber(DragRef drag, uint16_t index, DragItemRef* item)
{
    if (!drag || !item)
        return badDragRefErr;
    // Indexes count from 1: with three items, 3 reads items[2], while 0 and 4 give badDragItemErr.
    if (index < 1 || index > drag->items.size())
        return badDragItemErr;
    *item = drag->items[index - 1].ref;
    return noErr;
}

// Answers from the stored flags, so asking does not run a promise or the send routine.
OSErr GetFlavorFlags(DragRef drag, DragItemRef item, FlavorType type, FlavorFlags* flags)
{
    if (!drag || !flags)
        return badDragRefErr;
    DragItemData* data = FindItem(drag, item);
    if (!data)
        return badDragItemErr;
    for (const DragFlavorData& flavor : data->flavors)
        if (flavor.type == type)
        {
            *flags = flavor.flags;
            return noErr;
        }
    return badDragFlavorErr;
}

// `size` goes in as the room at dataPtr and comes out as the number of bytes from dataOffset that
// fit in it. With a null dataPtr nothing is copied but the count is still set.
OSErr GetFlavorData(DragRef drag, DragItemRef item, FlavorType type, void* dataPtr, Size* size,
                    uint32_t dataOffset)
{
    if (!drag || !size)
        return badDragRefErr;
    DragItemData* data = FindItem(drag, item);
    if (!data)
        return badDragItemErr;
    for (DragFlavorData& flavor : data->flavors)
    {
        if (flavor.type != type)
            continue;
        if (flavor.promise)
        {
            // The promise fills a separate vector, so a refusal leaves the flavour unchanged and
            // the next request asks again. After a success the bytes are kept and the promise is
            // cleared, so later reads at other offsets use the same data.
            std::vector<uint8_t> made;
            OSErr err = flavor.promise(*drag, &made);
            if (err != noErr)
                return err;
            flavor.data = std::move(made);
            flavor.promise = nullptr;
        }
        if (flavor.fromSender)
        {
            if (!drag->sendProc)
                return cantGetFlavorErr;
            const OSErr err = drag->sendProc(type, drag->sendRefCon, item, drag);
            if (err != noErr)
                return err;
            // The routine may have added flavours: find this one again.
            data = FindItem(drag, item);
            auto again = std::find_if(data->flavors.begin(), data->flavors.end(),
                                      [type](const DragFlavorData& f) { return f.type == type; });
            // The send routine delivers through SetDragItemFlavorData, which clears fromSender. If
            // the flag is still set, the routine answered noErr without supplying the data.
            if (again == data->flavors.end() || again->fromSender)
                return cantGetFlavorErr;
            // An offset at or past the end gives 0 instead of letting the unsigned subtraction
            // wrap. With 100 bytes, offset 90 and *size 32, 10 bytes are available and 10 are
            // copied; a negative *size counts as 0.
            const size_t available = dataOffset < again->data.size() ? again->data.size() - dataOffset : 0;
            const size_t count = std::min(available, size_t(std::max<Size>(*size, 0)));
            if (count && dataPtr)
                std::memcpy(dataPtr, again->data.data() + dataOffset, count);
            *size = Size(count);
            return noErr;
        }
        const size_t available = dataOffset < flavor.data.size() ? flavor.data.size() - dataOffset : 0;
        const size_t count = std::min(available, size_t(std::max<Size>(*size, 0)));
        if (count && dataPtr)
            std::memcpy(dataPtr, flavor.data.data() + dataOffset, count);
        *size = Size(count);
        return noErr;
    }
    return badDragFlavorErr;
}

OSErr SetDropLocation(DragRef drag, const AEDesc* dropLocation)
{
    if (!drag || !dropLocation)
        return badDragRefErr;
    // Read into a local first, so a failed read leaves the earlier drop location in place.
    std::vector<uint8_t> bytes(size_t(AEGetDescDataSize(dropLocation)));
    if (!bytes.empty())
    {
        OSErr err = AEGetDescData(dropLocation, bytes.data(), Size(bytes.size()));
        if (err != noErr)
            return err;
    }
    drag->dropLocationType = dropLocation->descriptorType;
    drag->dropLocation = std::move(bytes);
    return noErr;
}

OSErr GetDropLocation(DragRef drag, AEDesc* dropLocation)
{
    if (!drag || !dropLocation)
        return badDragRefErr;
    // typeNull is what a new Drag starts with: no location set yet is a success with a null
    // descriptor, not an error.
    if (drag->dropLocationType == typeNull)
    {
        *dropLocation = AEDesc{typeNull, nullptr};
        return noErr;
    }
    return AECreateDesc(drag->dropLocationType, drag->dropLocation.data(), Size(drag->dropLocation.size()),
                        dropLocation);
}

OSErr ShowDragHilite(DragRef drag, void*, Boolean)
{
    if (!drag)
        return badDragRefErr;
    drag->hilited = true;
    return noErr;
}

OSErr HideDragHilite(DragRef drag)
{
    if (!drag)
        return badDragRefErr;
    drag->hilited = false;
    return noErr;
}

// A new drag counts as inside the sender's window; TrackDrag changes that when it hands the drag
// to a tracker.
OSErr NewDrag(DragRef* drag)
{
    if (!drag)
        return paramErr;
    *drag = new Drag;
    (*drag)->attributes = kDragInsideSenderApplication | kDragInsideSenderWindow;
    return noErr;
}

OSErr DisposeDrag(DragRef drag)
{
    if (!drag)
        return badDragRefErr;
    delete drag;
    return noErr;
}

// An unknown item reference creates the item, so items come into being with their first flavour.
// With null data the size is not used and the flavour waits for the send routine.
OSErr AddDragItemFlavor(DragRef drag, DragItemRef item, FlavorType type, const void* data, Size size,
                        FlavorFlags flags)
{
    if (!drag || size < 0)
        return badDragRefErr;
    DragItemData* found = FindItem(drag, item);
    if (!found)
    {
        drag->items.push_back(DragItemData{item, {}});
        found = &drag->items.back();
    }
    for (const DragFlavorData& flavor : found->flavors)
        if (flavor.type == type)
            return duplicateFlavorErr;
    DragFlavorData flavor;
    flavor.type = type;
    flavor.flags = flags;
    if (data)
        flavor.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    else
        flavor.fromSender = true;
    found->flavors.push_back(std::move(flavor));
    return noErr;
}

// Writes at an offset and grows the data when needed, so a sender can deliver in pieces: 4 bytes
// at offset 8 of an empty flavour make it 12 long, with bytes 0 to 7 zero.
OSErr SetDragItemFlavorData(DragRef drag, DragItemRef item, FlavorType type, const void* data, Size size,
                            uint32_t dataOffset)
{
    if (!drag || size < 0)
        return badDragRefErr;
    DragItemData* found = FindItem(drag, item);
    if (!found)
        return badDragItemErr;
    for (DragFlavorData& flavor : found->flavors)
        if (flavor.type == type)
        {
            if (flavor.data.size() < dataOffset + size_t(size))
                flavor.data.resize(dataOffset + size_t(size));
            if (size && data)
                std::memcpy(flavor.data.data() + dataOffset, data, size_t(size));
            // Cleared even for a size of 0, so an empty delivery satisfies the check in
            // GetFlavorData.
            flavor.fromSender = false;
            return noErr;
        }
    return badDragFlavorErr;
}

OSErr SetDragSendProc(DragRef drag, DragSendDataUPP sendProc, void* refCon)
{
    if (!drag)
        return badDragRefErr;
    drag->sendProc = sendProc;
    drag->sendRefCon = refCon;
    return noErr;
}

OSErr TrackDrag(DragRef drag, const EventRecord*, RgnHandle)
{
    if (!drag)
        return badDragRefErr;
    if (!Tracker())
    {
        // A drag inside the program: follow the pointer until the button comes up and drop the drag
        // on the window there (its receive handlers decide). A release over no taker cancels it.
        drag->attributes |= kDragInsideSenderApplication;
        Point where{};
        MouseTrackingResult result = 0;
        do
        {
            // The null port keeps `where` in global coordinates, as FindWindow needs. The short
            // timeout brings the loop round to poll the button even when no mouse event arrives.
            TrackMouseLocationWithOptions(nullptr, 0, 0.05, &where, nullptr, &result);
            // The release may have been read by someone else already: the pointer is where it ended.
            if (!Button())
                result = kMouseTrackingMouseUp;
        } while (result != kMouseTrackingMouseUp && result != kMouseTrackingUserCancelled);
        if (result != kMouseTrackingMouseUp)
            return userCanceledErr;
        const OSErr err = DeliverDrop(*drag, where);
        // A drop that nothing accepts is reported as a cancel; other errors from the receive
        // handlers pass through.
        return err == dragNotAcceptedErr ? OSErr(userCanceledErr) : err;
    }
    // Changed before the tracker runs, so handlers it calls see a drag from outside through
    // GetDragAttributes.
    drag->attributes |= kDragHasLeftSenderWindow;
    drag->attributes &= ~DragAttributes(kDragInsideSenderWindow | kDragInsideSenderApplication);
    // The tracker may start another drag: call a copy.
    const auto tracker = Tracker();
    return tracker(*drag);
}
