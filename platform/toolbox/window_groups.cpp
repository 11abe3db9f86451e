// Window groups, sheets and drawers: windows attached to an owner or parent, layered and moved with it.

#include "platform/toolbox/display.h"

using namespace platform::toolbox;

// Ties windows together, either in a group with one owner or through the parent pointer of a sheet
// or drawer. A group lives by a reference count: SetWindowGroup takes a reference for the window
// that joins, and dropping the last one deletes the group. A sheet or drawer is given its parent,
// placed against it and then shown. From then on SetContent carries it along when the parent
// changes, calling PlaceDrawer again for an open drawer.
OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* group)
{
    if (!group)
        return paramErr;
    *group = new WindowGroup{attributes};
    return noErr;
}

OSStatus ReleaseWindowGroup(WindowGroupRef group)
{
    if (group && --group->refs == 0)
    {
        // Windows still naming the group are detached first, as their pointers would otherwise
        // outlive it.
        for (Window* w : WindowList())
            if (w->group == group)
                w->group = nullptr;
        delete group;
    }
    return noErr;
}

OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    // The new reference is taken before the old one is dropped, so setting the group a window is
    // already in cannot delete it: a count of 1 goes to 2 and back to 1.
    if (group)
        ++group->refs;
    if (window->group && --window->group->refs == 0)
        delete window->group;
    window->group = group;
    return noErr;
}

WindowGroupRef GetWindowGroup(WindowRef window)
{
    return IsAlive(window) ? window->group : nullptr;
}

OSStatus SetWindowGroupOwner(WindowGroupRef group, WindowRef owner)
{
    if (!group)
        return paramErr;
    group->owner = owner;
    return noErr;
}

OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parent)
{
    if (!IsAlive(sheet) || !IsAlive(parent))
        return errInvalidWindowRef;
    sheet->parent = parent;
    // A sheet hangs from the top of its parent's content, centred.
    int16_t width = int16_t(sheet->content.right - sheet->content.left);
    // A parent from 100 to 700 and a sheet 400 wide give 100 + (600 - 400) / 2 = 200. A sheet
    // wider than its parent sticks out equally on both sides.
    int16_t left = int16_t(parent->content.left + (parent->content.right - parent->content.left - width) / 2);
    MoveWindow(sheet, left, int16_t(parent->content.top + 1), false);
    ShowWindow(sheet);
    return noErr;
}

OSStatus HideSheetWindow(WindowRef sheet)
{
    if (!IsAlive(sheet))
        return errInvalidWindowRef;
    HideWindow(sheet);
    sheet->parent = nullptr;
    // HideWindow ran while the parent was still set, so activation is worked out again without it.
    UpdateActivation();
    return noErr;
}

OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* parent)
{
    if (!IsAlive(sheet) || !parent)
        return errInvalidWindowRef;
    *parent = sheet->parent;
    return noErr;
}

OSStatus SetDrawerParent(WindowRef drawer, WindowRef parent)
{
    if (!IsAlive(drawer))
        return errInvalidWindowRef;
    drawer->parent = parent;
    return noErr;
}

OSStatus SetDrawerPreferredEdge(WindowRef drawer, OptionBits edge)
{
    if (!IsAlive(drawer))
        return errInvalidWindowRef;
    drawer->drawerEdge = edge;
    return noErr;
}

// Places an open drawer against the chosen edge of its parent's frame; a drawer keeps its depth (the
// width for side edges, the height for top and bottom) and takes the parent's length.
void platform::toolbox::PlaceDrawer(Window* drawer)
{
    Window* parent = drawer->parent;
    Rect p = StructureOf(parent);
    Rect c = drawer->content;
    int16_t w = int16_t(c.right - c.left), h = int16_t(c.bottom - c.top);
    int16_t b = MetricsFor(kDrawerWindowClass).border;
    switch (drawer->drawerEdge)
    {
    case kWindowEdgeLeft:
        // With the parent's frame starting at 200, a width of 150 and a border of 1, the content
        // runs from 49 to 199, which leaves the border's width between them.
        c = Rect{int16_t(parent->content.top + 10), int16_t(p.left - w - b),
                 int16_t(parent->content.bottom - 10), int16_t(p.left - b)};
        break;
    case kWindowEdgeTop:
        c = Rect{int16_t(p.top - h - b), int16_t(p.left + 10), int16_t(p.top - b), int16_t(p.right - 10)};
        break;
    case kWindowEdgeBottom:
        c = Rect{int16_t(p.bottom + b), int16_t(p.left + 10), int16_t(p.bottom + b + h),
                 int16_t(p.right - 10)};
        break;
    default: // the right edge, as on a left-to-right system
        c = Rect{int16_t(parent->content.top + 10), int16_t(p.right + b),
                 int16_t(parent->content.bottom - 10), int16_t(p.right + b + w)};
        break;
    }
    Rect previous = drawer->content;
    drawer->content = c;
    bool sized = (c.right - c.left) != (previous.right - previous.left) ||
                 (c.bottom - c.top) != (previous.bottom - previous.top);
    ContentChanged(drawer, sized);
}

OSStatus OpenDrawer(WindowRef drawer, OptionBits edge, Boolean)
{
    if (!IsAlive(drawer) || !IsAlive(drawer->parent))
        return errInvalidWindowRef;
    // The default edge keeps the one already set; any other replaces it for later openings too.
    if (edge != kWindowEdgeDefault)
        drawer->drawerEdge = edge;
    drawer->drawerOpen = true;
    // Placed before it is shown, so it does not first appear in an old position.
    PlaceDrawer(drawer);
    ShowWindow(drawer);
    return noErr;
}

OSStatus CloseDrawer(WindowRef drawer, Boolean)
{
    if (!IsAlive(drawer))
        return errInvalidWindowRef;
    // Once this is cleared, SetContent leaves the drawer alone when its parent moves. The parent
    // and edge are kept for the next OpenDrawer.
    drawer->drawerOpen = false;
    HideWindow(drawer);
    return noErr;
}

WindowDrawerState GetDrawerState(WindowRef drawer)
{
    return IsAlive(drawer) && drawer->drawerOpen ? kWindowDrawerOpen : kWindowDrawerClosed;
}
