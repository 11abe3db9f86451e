// The state of the Contents window and of the document drawers' lists that the windows share with the
// lists' handlers, the lists' item IDs and their columns.
#include "editor/windows/rur_contents_list.h"

#include "editor/common/rur_utils.h"
#include "editor/playlist/aps_edit.h"
#include "editor/windows/rur_window_events.h"
#include "editor/windows/windows_services.h"

#include <cstring>

WindowRef gRML = nullptr;
ControlRef gRMLBrowser = nullptr;
KTBToolbar* gRMLTB = nullptr;
int16_t gRMLMode = 0;
uint8_t gRMLInited = 0;
Rect gRMLLastBoundsRect{};
uint8_t gEditingTextInDrawer = 0;

// Both halves pass through uint16_t so that a negative value can't spill into the other half.
// Document 1, index 4 gives 65536 + 5 + 2000 = 67541; document 0 with index -1 gives 2000, the
// lowest ID for documents from 0 up.
uint32_t CreateID(int16_t document, int16_t index)
{
    return ((uint32_t(uint16_t(document)) << 16) | uint32_t(uint16_t(index + 1))) + 2000u;
}

OSErr DecodeID(uint32_t item, int16_t* document, int16_t* index)
{
    // The reverse of CreateID: 67541 - 2000 = 65541, whose low half 5 gives index 4 and whose high
    // half gives document 1. The signed shift brings a negative document back with its sign.
    const uint32_t v = item - 2000u;
    *index = int16_t(int32_t(v & 0xFFFF) - 1);
    *document = int16_t(int32_t(v) >> 16);
    return noErr;
}

void RUR_RebuildContentsList(WindowRef window, ControlRef* list, Boolean isContentsWindow, int16_t bottomInset)
{
    if (auto update = RUR_WindowEvents().updateContentsList)
        update(false, true, window, list, isContentsWindow, bottomInset, false);
}

CFStringRef SetupColumn(DataBrowserListViewColumnDesc* column, ConstStr255Param title, uint32_t property,
                        uint16_t minWidth, uint16_t maxWidth)
{
    // Fields not set below stay zero. The string returned is the one the description holds, so it
    // has to outlive the description's use.
    std::memset(column, 0, sizeof *column);
    column->propertyDesc.propertyID = property;
    column->propertyDesc.propertyType = kDataBrowserTextType;
    column->propertyDesc.propertyFlags = 1;
    column->headerBtnDesc.version = 0;
    column->headerBtnDesc.minimumWidth = minWidth;
    column->headerBtnDesc.maximumWidth = maxWidth;
    column->headerBtnDesc.titleOffset = 0;
    column->headerBtnDesc.titleString = RUR_CreateStringWithName(title);
    column->headerBtnDesc.initialOrder = 2;
    column->headerBtnDesc.btnFontStyle.flags = 0x41;
    column->headerBtnDesc.btnFontStyle.font = -2;
    column->headerBtnDesc.btnFontStyle.just = -2;
    column->headerBtnDesc.btnContentInfo = 0;
    return column->headerBtnDesc.titleString;
}

namespace
{

Boolean EditingTextInDrawer()
{
    return gEditingTextInDrawer != 0;
}

} // namespace

void RUR_InstallContentsListHooks(PlaylistUpcalls::Windows& playlist)
{
    // The flag is read at the time of the call, so later changes are seen without installing
    // again.
    playlist.drawerEditing = &EditingTextInDrawer;
}
