#pragma once
// The Drag Manager calls our code makes: windows that take drops install a tracking handler (told as
// a drag enters, moves over and leaves a window) and a receive handler (called on the drop). A drag
// carries items, each offering its data in one or more flavours; a promised flavour's data is made by
// the sender only when the receiver asks for it. A drag comes from the live window's file drops or
// from test input (headless/test_input.h). Main thread only.

#include "platform/base/MacTypes.h"
#include "platform/base/byte_order.h"
#include "platform/files/files.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdint>

namespace platform::toolbox
{
struct Drag;
}
typedef platform::toolbox::Drag* DragRef;
typedef uint32_t DragItemRef;
typedef uint32_t FlavorType;
typedef uint32_t FlavorFlags;
typedef uint32_t DragAttributes;
typedef int16_t DragTrackingMessage;

constexpr OSErr badDragRefErr = -1850;
constexpr OSErr badDragItemErr = -1851;
constexpr OSErr badDragFlavorErr = -1852;
constexpr OSErr duplicateHandlerErr = -1855;
constexpr OSErr handlerNotFoundErr = -1856;
constexpr OSErr dragNotAcceptedErr = -1857;

constexpr OSErr duplicateFlavorErr = -1853;
constexpr OSErr cantGetFlavorErr = -1854;

// Flavour flags a sender gives.
constexpr FlavorFlags flavorSenderOnly = 1u << 0;
constexpr FlavorFlags flavorNotSaved = 1u << 2;

// Drag attributes.
constexpr DragAttributes kDragHasLeftSenderWindow = 1u << 0;
constexpr DragAttributes kDragInsideSenderApplication = 1u << 1;
constexpr DragAttributes kDragInsideSenderWindow = 1u << 2;

// Tracking messages, in the order a drag over a window sends them.
constexpr DragTrackingMessage kDragTrackingEnterHandler = 1;
constexpr DragTrackingMessage kDragTrackingEnterWindow = 2;
constexpr DragTrackingMessage kDragTrackingInWindow = 3;
constexpr DragTrackingMessage kDragTrackingLeaveWindow = 4;
constexpr DragTrackingMessage kDragTrackingLeaveHandler = 5;

constexpr FlavorType kDragFlavorTypeHFS = platform::FourCC("hfs ");
constexpr FlavorType kDragFlavorTypePromiseHFS = platform::FourCC("phfs");
constexpr FlavorType flavorTypeHFS = kDragFlavorTypeHFS;
constexpr FlavorType flavorTypePromiseHFS = kDragFlavorTypePromiseHFS;
constexpr DescType typeAlias = platform::FourCC("alis");

// The data of an 'hfs ' flavour: the dragged file.
struct HFSFlavor
{
    OSType fileType;
    OSType fileCreator;
    uint16_t fdFlags;
    FSSpec fileSpec;
};

// The data of a 'phfs' flavour: a file the sender makes on request; asking for the flavour named
// promisedFlavor gives its FSSpec.
struct PromiseHFSFlavor
{
    OSType fileType;
    OSType fileCreator;
    uint16_t fdFlags;
    FlavorType promisedFlavor;
};

typedef OSErr (*DragTrackingHandlerProcPtr)(DragTrackingMessage message, WindowRef window, void* refCon,
                                            DragRef drag);
typedef OSErr (*DragReceiveHandlerProcPtr)(WindowRef window, void* refCon, DragRef drag);
typedef DragTrackingHandlerProcPtr DragTrackingHandlerUPP;
typedef DragReceiveHandlerProcPtr DragReceiveHandlerUPP;
inline DragTrackingHandlerUPP NewDragTrackingHandlerUPP(DragTrackingHandlerProcPtr proc)
{
    return proc;
}
inline DragReceiveHandlerUPP NewDragReceiveHandlerUPP(DragReceiveHandlerProcPtr proc)
{
    return proc;
}
inline void DisposeDragTrackingHandlerUPP(DragTrackingHandlerUPP) {}
inline void DisposeDragReceiveHandlerUPP(DragReceiveHandlerUPP) {}

// A sender's routine that makes a flavour's data when the receiver asks for it (a flavour added without
// data): it answers with SetDragItemFlavorData.
typedef OSErr (*DragSendDataProcPtr)(FlavorType type, void* refCon, DragItemRef item, DragRef drag);
typedef DragSendDataProcPtr DragSendDataUPP;
inline DragSendDataUPP NewDragSendDataUPP(DragSendDataProcPtr proc)
{
    return proc;
}
inline void DisposeDragSendDataUPP(DragSendDataUPP) {}

// Handlers per window. A window has at most one handler of each kind for a given routine and
// reference value; installing the same routine again is duplicateHandlerErr. Removing one that is not
// installed is handlerNotFoundErr; a null window is paramErr (no application-wide handlers here).
OSErr InstallTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window, void* refCon);
OSErr InstallReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window, void* refCon);
OSErr RemoveTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window);
OSErr RemoveReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window);

// Reading a drag. Items are numbered from 1. A flavour an item does not have is badDragFlavorErr; a
// bad drag or item number is badDragRefErr or badDragItemErr. GetFlavorData copies at most *size
// bytes from dataOffset and sets *size to the bytes copied; for a promised flavour it first has the
// sender make the data.
OSErr GetDragAttributes(DragRef drag, DragAttributes* attributes);
OSErr CountDragItems(DragRef drag, uint16_t* numItems);
OSErr GetDragItemReferenceNumber(DragRef drag, uint16_t index, DragItemRef* item);
OSErr GetFlavorFlags(DragRef drag, DragItemRef item, FlavorType type, FlavorFlags* flags);
OSErr GetFlavorData(DragRef drag, DragItemRef item, FlavorType type, void* dataPtr, Size* size,
                    uint32_t dataOffset);
// Tells the sender where the drop went: a descriptor ('alis' for a folder) the drag keeps a copy of.
OSErr SetDropLocation(DragRef drag, const AEDesc* dropLocation);
OSErr GetDropLocation(DragRef drag, AEDesc* dropLocation);
OSErr ShowDragHilite(DragRef drag, void* hiliteShape, Boolean inside);
OSErr HideDragHilite(DragRef drag);

// Sending a drag. A new drag has no items; an item is made by its first flavour. A flavour added with
// null data is made on request by the drag's send routine. TrackDrag follows the drag until it is
// dropped: noErr when a receiver took it, userCanceledErr when it was dropped where nothing takes it
// (the headless screen drops it where test input says, see headless/test_input.h; without such a
// word the drag follows the pointer to the release and is dropped on the program's window there).
OSErr NewDrag(DragRef* drag);
OSErr DisposeDrag(DragRef drag);
OSErr AddDragItemFlavor(DragRef drag, DragItemRef item, FlavorType type, const void* data, Size size,
                        FlavorFlags flags);
// Replaces the flavour's data from dataOffset on (the data grows as needed).
OSErr SetDragItemFlavorData(DragRef drag, DragItemRef item, FlavorType type, const void* data, Size size,
                            uint32_t dataOffset);
OSErr SetDragSendProc(DragRef drag, DragSendDataUPP sendProc, void* refCon);
OSErr TrackDrag(DragRef drag, const EventRecord* event, RgnHandle region);
