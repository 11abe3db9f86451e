// The list-box control: a user pane that owns a List Manager list inside its frame. The list's scroll
// bar is made before the pane, so a click anywhere in the box finds the box first and goes to LClick,
// which tracks the scroll bar itself; a dialog then reports the box's item for every click in it.

#include "platform/toolbox/Lists.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/list_state.h"
#include "platform/toolbox/widgets.h"

#include <cstring>

using namespace platform::toolbox;

namespace
{

constexpr int16_t kScrollBarWidth = 16;

} // namespace

OSStatus CreateListBoxControl(WindowRef window, const Rect* boundsRect, Boolean, int16_t numRows,
                              int16_t numColumns, Boolean, Boolean vertScroll, int16_t cellHeight,
                              int16_t cellWidth, Boolean, const ListDefSpec* listDef, ControlRef* outControl)
{
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    if (!boundsRect || listDef || numRows < 0 || numColumns < 0)
        return paramErr;
    if (!IsAlive(window))
        return errInvalidWindowRef;
    // The view sits inside a one-pixel frame, the scroll bar inside its right edge.
    Rect view = *boundsRect;
    InsetRect(&view, 1, 1);
    if (vertScroll)
        view.right = int16_t(view.right - kScrollBarWidth);
    ListBounds data{0, 0, numRows, std::max<int16_t>(1, numColumns)};
    ListHandle list = NewListInThemeFont(view, data, Point{cellHeight, cellWidth}, window, vertScroll);
    if (!list)
        return paramErr;
    ControlRef box = nullptr;
    if (CreateUserPaneControl(window, boundsRect, 0, &box) != noErr)
    {
        LDispose(list);
        return paramErr;
    }
    list->box = box;
    Draw1Control(box);
    *outControl = box;
    return noErr;
}

namespace platform::toolbox
{

bool IsListBox(const OpaqueControlRef* control)
{
    return ListOwnedBy(control) != nullptr;
}

void DrawListBox(ControlRef control)
{
    ListHandle list = ListOwnedBy(control);
    if (!list || !control->visible)
        return;
    cairo_t* cr = graphics::BeginDraw(control->window->port.get());
    const Rect& b = control->bounds;
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, b.left + 0.5, b.top + 0.5, b.right - b.left - 1, b.bottom - b.top - 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    DrawList(list);
    if (list->scrollBar && list->drawing)
        Draw1Control(list->scrollBar);
}

ControlPartCode TrackListBox(ControlRef control, Point start)
{
    ListHandle list = ListOwnedBy(control);
    if (!list)
        return kControlNoPart;
    return LClick(start, Input().modifiers, list) ? kControlListBoxDoubleClickPart : kControlListBoxPart;
}

OSStatus ListBoxControlData(ControlRef control, ResType tag, Size bufferSize, void* buffer, Size* actualSize)
{
    ListHandle list = ListOwnedBy(control);
    if (!list || tag != kControlListBoxListHandleTag)
        return errDataNotSupported;
    if (actualSize)
        *actualSize = sizeof list;
    if (!buffer)
        return noErr;
    if (bufferSize < Size(sizeof list))
        return paramErr;
    std::memcpy(buffer, &list, sizeof list);
    return noErr;
}

void ForgetListBox(ControlRef control)
{
    if (ListHandle list = ListOwnedBy(control))
        LDispose(list);
}

} // namespace platform::toolbox
