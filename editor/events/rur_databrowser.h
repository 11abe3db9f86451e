#pragma once
// The regions, markers and loops of the open documents as a list: the floating "Contents" window holds
// every open document as a container row of its regions, markers or loops; each document's drawer lists
// that document's regions, markers, loops or edit history. Rows are renamed and retimed in place,
// double-clicked to select what they name, Control-selected to play it, and dragged out: to the
// playlist by item ID, and, as regions, to a folder, where each becomes an AIFF file of its own,
// written later from the main loop. Main thread only.

#include "editor/common/rur_types.h"
#include "editor/windows/HIContentsList.h"
#include "editor/windows/rur_contents_list.h"

// The frame a row stands for: a region's start, a marker's position, loop 0's start.
int32_t GetItemTime(ControlRef list, int16_t document, int16_t index);
// The row's name ('datn') or time text; the caller releases it.
CFStringRef CreateCellLabelText(ControlRef list, uint32_t item, uint32_t property);

OSStatus HIContentsList_itemDataCallback(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property,
                                         void* value, Boolean setValue);
void HIContentsList_itemNotificationCallback(ControlRef list, DataBrowserItemID item,
                                             DataBrowserItemNotification message);
Boolean itemCompareCallback(ControlRef list, DataBrowserItemID one, DataBrowserItemID two,
                            DataBrowserPropertyID property);
void HandleItemSelected(ControlRef list, DataBrowserItemID item);
void HandleItemDoubleClicked(ControlRef list, DataBrowserItemID item);
void HandleEditStarted(DataBrowserItemID item);
void HandleEditStopped(DataBrowserItemID item);
void HandleContainerOpened(ControlRef list, DataBrowserItemID container, Boolean isDataBrowser);

// Makes the window's list when *list is null, rebuilds its rows (and keeps which documents were open,
// the selected row and the scroll position) when asked, and draws it.
void AWM_UpdateRMLWindow(Boolean inUpdate, Boolean rebuild, WindowRef window, ControlRef* list,
                         Boolean isContentsWindow, int16_t bottomInset, Boolean forceDataBrowser);
// Makes the "Contents" window (once, at start-up) with its handler and tool bar.
void RUR_MakeContentsWindow();
void RUR_InstallRMLWindowHandler();
OSStatus RUR_RMLWindowEventHandler(EventHandlerCallRef callRef, EventRef event, void* window);

// Dragging rows. The add-drag-item routine of both lists: every row carries its item ID; while the
// list shows regions a row also promises a file.
Boolean addDragItemCallback(ControlRef list, DragRef drag, DataBrowserItemID item, DragItemRef* itemRef);
// Answers a drop's request for the promised file: queues the export and hands back the file's spec.
OSErr DragSendProc(FlavorType type, void* refCon, DragItemRef item, DragRef drag);
// "Item N" for 'datn' (or 8), else "N, " and the property's four characters.
void GenerateString(int32_t item, OSType property, Str255 out);
// Appends source to destination; false, with nothing changed, past 255 characters.
Boolean AppendString(Str255 destination, ConstStr255Param source);

