#pragma once
// The insides of a control, shared by the Control Manager's sources: its kind, place, values, text and
// the state of the kinds that track the mouse themselves. Not for code above platform/.

#include "platform/toolbox/Controls.h"
#include "platform/toolbox/display.h"

#include <cairo.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class ControlType
{
    PushButton,
    CheckBox,
    RadioButton,
    StaticText,
    EditText,
    Popup,
    ScrollBar,
    Slider,
    ProgressBar,
    Disclosure,
    UserPane,
    Tabs,
};

// One tab of a tab control.
struct TabEntry
{
    std::string name; // UTF-8
    bool enabled = true;
};

// One control: its kind, place in the window, values and text.
struct OpaqueControlRef
{
    ControlType type = ControlType::PushButton;
    WindowRef window = nullptr;
    Rect bounds{};
    std::string title; // UTF-8: a button's title, a text control's text
    int32_t value = 0, min = 0, max = 1;
    ControlPartCode hilite = 0;
    bool visible = true;
    bool autoToggle = false;
    bool isDefault = false;
    long refCon = 0;
    MenuID menu = 0;
    ControlActionUPP action = nullptr;
    int32_t viewSize = 0;       // a scroll bar's visible span, for its thumb's length; 0 for a plain thumb
    bool liveTracking = false;  // the value follows the thumb while it is dragged
    bool indeterminate = false; // a progress bar that shows activity, not an amount
    uint32_t commandID = 0;
    ControlID id{};
    ControlKeyFilterUPP keyFilter = nullptr;
    int16_t selStart = 0, selEnd = 0; // an edit text's selection, in characters
    double textScroll = 0; // how far an edit text's line is scrolled left, in pixels, to show its caret
    int16_t fontID = 0;               // a text control's font as ControlFontStyleRec gives it
    bool classicEdit = false;         // an edit text of a dialog item list or NewControl: kind 'etxt'
    std::map<std::pair<OSType, OSType>, std::vector<uint8_t>> properties;
    // Embedding: the control this one lies in (null only for a window's root) and the controls lying
    // in it, bottom first. Bounds stay in the window's coordinates whatever the nesting.
    ControlRef super = nullptr;
    std::vector<ControlRef> subs;
    bool isRoot = false;
    bool embedder = false;      // takes sub-controls: the root, tab controls, user panes made to
    std::vector<TabEntry> tabs; // a tab control's tabs; its value is the one chosen, from 1
    bool smallTabs = false;
    // Where the control's Carbon events go (a user pane's draw event); its parent is the window's.
    // Its handlers go with the control.
    platform::toolbox::EventTarget target;
};

namespace platform::toolbox
{

bool IsControl(ControlRef c);
// Makes a visible control in the window, drawn at once; null when the window is not alive.
ControlRef AddControl(WindowRef window, const Rect* bounds, ControlType type, std::string title,
                      int32_t value, int32_t min, int32_t max);
void RedrawControl(ControlRef c);
// Whether the control and every control it lies in are visible, and active.
bool ShownInWindow(const OpaqueControlRef& c);
bool ActiveInWindow(const OpaqueControlRef& c);
// The window's local coordinates of the mouse now.
Point LocalMouse(ControlRef c);
// A pop-up's chosen item as its menu holds it (UTF-8), so a name in any script keeps its characters;
// empty without a menu or item.
std::string PopupItemText(const OpaqueControlRef& c);

// Scroll bars, sliders, progress bars and disclosure triangles: drawing, parts and tracking.
bool IsScrollKind(ControlType type);
void DrawScrollKind(cairo_t* cr, OpaqueControlRef& c);
ControlPartCode ScrollPartAt(const OpaqueControlRef& c, Point local);
ControlPartCode TrackScrollKind(ControlRef c, ControlPartCode part, Point start, ControlActionUPP action);

// Tab controls: drawing, the tab under a point (its number, from 1), tracking a click on a tab, the
// pane area, and the per-tab data tags.
void DrawTabs(cairo_t* cr, OpaqueControlRef& c);
ControlPartCode TabPartAt(const OpaqueControlRef& c, Point local);
ControlPartCode TrackTabs(ControlRef c, ControlPartCode part, Point start, ControlActionUPP action);
Rect TabContentRect(const OpaqueControlRef& c);
OSStatus SetTabData(ControlRef c, ControlPartCode part, ResType tag, Size size, const void* data);
OSStatus GetTabData(ControlRef c, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                    Size* actualSize);

} // namespace platform::toolbox

// What the Control Manager's own sources (controls.cpp, control_values.cpp, control_drawing.cpp)
// share.
namespace platform::toolbox::control_detail
{

// Each window's controls, the root first; the edit text that takes each window's keys.
std::map<WindowRef, std::vector<std::unique_ptr<OpaqueControlRef>>>& Controls();
std::map<WindowRef, ControlRef>& Focus();
// The window's content in its own coordinates: the root control's bounds.
Rect ContentSize(WindowRef window);
ControlRef RootOf(WindowRef window);
// The control and everything embedded in it, the control first.
void CollectTree(ControlRef c, std::vector<ControlRef>* out);
void Redraw(ControlRef c);
// Characters of UTF-8 text; the byte offset of character n (its end when n is past it).
size_t CharCount(const std::string& utf8);
size_t ByteOf(const std::string& utf8, size_t n);
// The selection pinned inside the text, start first.
void PinSelection(ControlRef c);

} // namespace platform::toolbox::control_detail
