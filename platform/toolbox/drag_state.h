#pragma once
// Inside the Drag Manager: what a drag carries and how one is delivered to the window under a point.
// Test input and the live backend build drags here. Main thread only.

#include "platform/toolbox/Drag.h"

#include <functional>
#include <vector>

namespace platform::toolbox
{

struct DragFlavorData
{
    FlavorType type = 0;
    std::vector<uint8_t> data;
    // Set for a promised flavour: makes the data when the receiver asks for it (after it may have set
    // the drop location); an error refuses the data.
    std::function<OSErr(Drag& drag, std::vector<uint8_t>* data)> promise;
    FlavorFlags flags = 0;
    // Added without data: the drag's send routine makes it when the receiver asks.
    bool fromSender = false;
};

struct DragItemData
{
    DragItemRef ref = 0;
    std::vector<DragFlavorData> flavors;
};

struct Drag
{
    DragAttributes attributes = 0;
    std::vector<DragItemData> items;
    DescType dropLocationType = typeNull;
    std::vector<uint8_t> dropLocation;
    bool hilited = false;
    DragSendDataUPP sendProc = nullptr;
    void* sendRefCon = nullptr;
};

// Where TrackDrag takes a drag: set by test input (or a backend) for the drags that follow; without
// one a drag is dropped where nothing takes it. The answer is TrackDrag's.
void SetDragTracker(std::function<OSErr(Drag& drag)> tracker);

// An 'hfs ' flavour for the file at `path`; false when there is no such file.
bool MakeHFSFlavor(const char* path, DragFlavorData* flavor);

// Moves the drag onto the window under `where` and drops it there: the window's tracking handlers are
// told enter handler, enter window and in window, its receive handlers get the drop (the first that
// answers noErr takes it), then the tracking handlers are told leave window and leave handler.
// Returns the receive handlers' answer, or dragNotAcceptedErr when no window there takes drops.
OSErr DeliverDrop(Drag& drag, Point where);

// A disposed window's handlers go with it; Reset forgets every window's.
void ForgetDragHandlers(WindowRef window);
void ResetDragHandlers();

} // namespace platform::toolbox
