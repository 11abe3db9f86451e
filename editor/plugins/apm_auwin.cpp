// The Audio Unit slots' windows: the unit's view (its plug-in's own interface where it has one that
// can be embedded, else the generic view, ours) with the toolbar below it, the window's close
// handling, and the preset files.
//
// The generic view shows one row per parameter, as the VST generic editor does (its rows are drawn
// by the same routines): a slider over the parameter's range, its name, value and unit. Rows stack in
// columns of at most kRowsPerColumn, at most kColumns columns side by side, so that the window stays
// on the screen; a unit with more parameters than that shows the first ones.

#include "editor/common/GWslider.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/common/rur_zs.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/plugins/apm_au.h"
#include "editor/plugins/plugins_services.h"
#include "editor/plugins/rur_vstwin.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/cf/CFString.h"
#include "platform/files/files.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Added to the view's height when APM_InitAUGUI sizes the window. A view 300 high gives a window
// of 328, and APM_SetupAUWindow then puts the toolbar's top at 302, two below the view.
constexpr int16_t kToolbarHeight = 28;
// With kColumns this caps a generic view at 40 * 3 = 120 parameters. RowOrigin and the pane's size
// in CreateGenericView both work from it, so a change moves rows and window together.
constexpr int16_t kRowsPerColumn = 40;
constexpr int16_t kColumns = 3;
// One second, in the microseconds ZS_AcquireWithTimeout is given here for the plug-in lock.
constexpr int32_t kAUWindowLockTimeout = 1000000;
constexpr OSType kBypassItem = platform::FourCC("BYPA");
constexpr OSType kSaveItem = platform::FourCC("SAVE");
constexpr OSType kLoadItem = platform::FourCC("LOAD");
constexpr OSType kAUPresetType = platform::FourCC("AUpr");
constexpr OSType kAUPresetCreator = platform::FourCC("veVA");

// Guards the indexing of gAUWin only. The slot may still be empty or without a window, so callers
// test unit, active or window themselves.
bool ValidAUWindowSlot(int16_t slot)
{
    return slot >= 0 && slot < kVSTSlots;
}

// Copies the text and leaves ownership of s with the caller, who releases it where needed. Null
// gives an empty string, which the damaged-file message relies on when no reason came back. The
// buffer holds 255 bytes of UTF-8 and a terminator, so longer text does not come through whole.
std::string FromCF(CFStringRef s)
{
    if (!s)
        return {};
    char buffer[256] = {};
    CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

} // namespace

// One generic view: the unit's parameters, a slider each, in the window at origin.
struct AUGenericView
{
    // The key by which ViewOf and DisposeGenericView find this record again.
    AudioUnitCarbonView view = nullptr;
    AudioUnit unit = nullptr;
    WindowRef window = nullptr;
    ControlRef pane = nullptr;
    Point origin{};
    struct Parameter
    {
        AudioUnitParameterID id = 0;
        std::string name, label;
        AudioUnitParameterUnit unit = 0;
        // The range the slider's 0 to 100 is spread over. A maximum not above the minimum leaves
        // the slider at 0.
        float minimum = 0, maximum = 1;
        // Indexed from the parameter's minimum, not from zero: with a minimum of 1, the value 3
        // takes entry 2. Empty when the unit gives no names.
        std::vector<std::string> valueNames; // an indexed parameter's values, when it names them
    };
    std::vector<Parameter> parameters;
    // Sized once in CreateGenericView, before the first slider is set up, and not resized
    // afterwards, so the element addresses handed to the slider routines stay the same.
    std::vector<GWCControl> controls;
    // How many sliders were really set up, counted from row 0. It can be less than the number of
    // parameters when a slider could not be made, so loops over rows must stop here and not at
    // parameters.size().
    int16_t sliders = 0;
    AUParameterListenerRef listener = nullptr;
    EventHandlerRef clicks = nullptr;
};

namespace
{

// Held by pointer because the sliders, the parameter listener and the click handler keep the raw
// address of an AUGenericView. Growing or erasing from this vector moves the pointers, not the
// views.
std::vector<std::unique_ptr<AUGenericView>> gViews;

// Null for a view that is not one of ours, such as a unit's own interface. APM_UpdateAUWindow uses
// that to draw rows only for generic views.
AUGenericView* ViewOf(AudioUnitCarbonView view)
{
    for (auto& v : gViews)
        if (v->view == view)
            return v.get();
    return nullptr;
}

// Fills a column downwards before starting the next one to the right. Row 45 is 45 % 40 = 5 rows
// down in column 45 / 40 = 1, one kGenericEditorWidth from the origin.
Point RowOrigin(const AUGenericView& v, int16_t i)
{
    return Point{int16_t(v.origin.v + kGenericEditorRow * (i % kRowsPerColumn)),
                 int16_t(v.origin.h + kGenericEditorWidth * (i / kRowsPerColumn))};
}

// Slider position 0 to 100 of a value of the parameter.
int32_t Position(const AUGenericView::Parameter& p, float value)
{
    // Written as a negation so that an empty range, a reversed one and a NaN limit all end here,
    // before the division below.
    if (!(p.maximum > p.minimum))
        return 0;
    // A value of 70 in a range of 20 to 220 gives 100 * 50 / 200 = 25. The result is not clamped:
    // a value outside the range gives a position outside 0 to 100.
    return int32_t(std::lround(100.0 * (double(value) - p.minimum) / (double(p.maximum) - p.minimum)));
}

// The inverse of Position, with the position clamped first so that the unit is not sent a value
// beyond the range: 25 in a range of 20 to 220 gives 70 again.
float ValueAt(const AUGenericView::Parameter& p, int32_t position)
{
    double v = p.minimum + (double(p.maximum) - p.minimum) * std::clamp(position, 0, 100) / 100.0;
    // Stepped parameters take whole values only. In a range of 0 to 3, position 50 works out at
    // 1.5 and becomes 2.
    if (p.unit == kAudioUnitParameterUnit_Indexed || p.unit == kAudioUnitParameterUnit_Boolean)
        v = std::round(v);
    return float(v);
}

std::string Display(const AUGenericView::Parameter& p, float value)
{
    if (p.unit == kAudioUnitParameterUnit_Indexed || p.unit == kAudioUnitParameterUnit_Boolean)
    {
        // The offset from the minimum picks the name. An offset outside the list, or an empty
        // list, falls through to On or Off for a boolean and to the rounded number for an indexed
        // parameter.
        const long k = std::lround(value - p.minimum);
        if (k >= 0 && size_t(k) < p.valueNames.size())
            return p.valueNames[size_t(k)];
        if (p.unit == kAudioUnitParameterUnit_Boolean)
            return value >= 0.5f ? "On" : "Off";
        char text[32];
        std::snprintf(text, sizeof text, "%ld", std::lround(value));
        return text;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(value));
    return text;
}

// Units with no case here get an empty label. Custom units do not depend on this table when they
// bring a name, because CreateGenericView takes that name first.
std::string UnitLabel(AudioUnitParameterUnit unit)
{
    switch (unit)
    {
    case kAudioUnitParameterUnit_Percent:
        return "%";
    case kAudioUnitParameterUnit_Seconds:
        return "s";
    case kAudioUnitParameterUnit_Hertz:
        return "Hz";
    case kAudioUnitParameterUnit_Decibels:
        return "dB";
    case kAudioUnitParameterUnit_Milliseconds:
        return "ms";
    default:
        return "";
    }
}

float Current(const AUGenericView& v, const AUGenericView::Parameter& p)
{
    // The call's status is not looked at, so a read that leaves value untouched shows as 0.
    AudioUnitParameterValue value = 0;
    AudioUnitGetParameter(v.unit, p.id, kAudioUnitScope_Global, 0, &value);
    return value;
}

// Draws row i from the unit's value and moves its slider there.
void DrawRow(AUGenericView& v, int16_t i, bool draw)
{
    // Tested against sliders, not parameters, because a parameter past the last slider has no
    // control to move.
    if (i < 0 || i >= v.sliders)
        return;
    const AUGenericView::Parameter& p = v.parameters[size_t(i)];
    const float value = Current(v, p);
    RURPortSaver port(v.window);
    if (draw)
        RUR_DrawGenericRowText(RowOrigin(v, i), p.name.c_str(), Display(p, value).c_str(), p.label.c_str());
    GWC_SetControlValue(Position(p, value), &v.controls[size_t(i)]);
}

// A slider moved: the parameter takes the value there; the slider follows what the unit kept.
void SliderMoved(int32_t* position, void* data, int32_t index)
{
    // The view and row number come back as CreateGenericView handed them to RUR_InitGenericSlider.
    auto* v = static_cast<AUGenericView*>(data);
    if (!v || !position || index < 0 || index >= v->sliders)
        return;
    const AUGenericView::Parameter& p = v->parameters[size_t(index)];
    AudioUnitSetParameter(v->unit, p.id, kAudioUnitScope_Global, 0, ValueAt(p, *position), 0);
    // The value is read back because ValueAt rounds stepped parameters and the unit may settle on
    // another value. In an indexed range of 0 to 3, a slider dropped at 50 sends 2, and the
    // position written back is 67, so the thumb snaps to the step.
    const float kept = Current(*v, p);
    *position = Position(p, kept);
    RURPortSaver port(v->window);
    RUR_DrawGenericRowText(RowOrigin(*v, int16_t(index)), p.name.c_str(), Display(p, kept).c_str(),
                           p.label.c_str());
}

// The unit's parameters changed (a preset was restored): every row shows them again.
void ParametersChanged(void* refCon, void*, const AudioUnitParameter*, AudioUnitParameterValue)
{
    // Which parameter changed is ignored: the listener is registered for any parameter, so one
    // notice may stand for a whole restored preset and each row is read from the unit again.
    auto* v = static_cast<AUGenericView*>(refCon);
    for (int16_t i = 0; i < v->sliders; ++i)
        DrawRow(*v, i, true);
}

// The view's clicks: a slider under the mouse is tracked.
OSStatus ViewClick(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* v = static_cast<AUGenericView*>(userData);
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    WindowRef hit = nullptr;
    // FindWindow takes the event's global point. Clicks in the title bar or in another window are
    // left to the other handlers.
    if (FindWindow(where, &hit) != inContent || hit != v->window)
        return eventNotHandledErr;
    if (hit != FrontWindow())
        SelectWindow(hit);
    RURPortSaver port(v->window);
    // The rows are laid out in window coordinates, so the hit test needs a local copy. The global
    // point is kept because the tracking call below is given that one.
    Point local = where;
    GlobalToLocal(&local);
    for (int16_t i = 0; i < v->sliders; ++i)
    {
        const Point row = RowOrigin(*v, i);
        // The row's height is tested half-open, so a point on the border of two rows belongs to
        // the lower one. Rows side by side in different columns share the same height, and row.h
        // tells them apart.
        if (local.v < row.v || local.v >= row.v + kGenericEditorRow || !RUR_GenericSliderHit(local, row.h))
            continue;
        GWC_TrackControl(&v->controls[size_t(i)], where);
        return noErr;
    }
    // A click beside the sliders is passed on, which leaves the toolbar and the standard handling
    // their turn.
    return eventNotHandledErr;
}

// The generic view's hooks: the view of a unit made in a window, and forgotten when closed.
OSStatus CreateGenericView(AudioUnitCarbonView view, AudioUnit unit, WindowRef window, ControlRef parent,
                           const Float32Point* location, const Float32Point*, ControlRef* outControl)
{
    if (!view || !unit || !window || !outControl)
        return paramErr;
    auto v = std::make_unique<AUGenericView>();
    v->view = view;
    v->unit = unit;
    v->window = window;
    // Every row and the pane's bounds are reckoned from this point. No location means the window's
    // top left corner.
    v->origin = Point{int16_t(location ? location->y : 0), int16_t(location ? location->x : 0)};
    uint32_t size = 0;
    Boolean writable = false;
    std::vector<AudioUnitParameterID> ids;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                 &writable) == noErr &&
        size > 0)
    {
        ids.resize(size / sizeof(AudioUnitParameterID));
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                 ids.data(), &size) != noErr)
            ids.clear();
        // The unit may return fewer bytes than it announced, and size then holds the real amount.
        // The list is cut to it so that no zero-filled entries are taken for parameter 0.
        ids.resize(std::min<size_t>(ids.size(), size / sizeof(AudioUnitParameterID)));
    }
    for (AudioUnitParameterID id : ids)
    {
        // Counts the parameters accepted so far, so one whose info cannot be read is skipped below
        // without using up a place.
        if (v->parameters.size() >= size_t(kRowsPerColumn * kColumns))
            break;
        AudioUnitParameterInfo info{};
        uint32_t infoSize = sizeof info;
        // For this property the parameter's id goes where the element number usually stands. The
        // value names below are asked for in the same way.
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                                 &infoSize) != noErr)
            continue;
        AUGenericView::Parameter p;
        p.id = id;
        // The CFString name is used only when the flag vouches for it and the pointer is set.
        // Otherwise the fixed array is read with strnlen, since a name filling it need not end in
        // a zero.
        p.name = (info.flags & kAudioUnitParameterFlag_HasCFNameString) && info.cfNameString
                     ? FromCF(info.cfNameString)
                     : std::string(info.name, strnlen(info.name, sizeof info.name));
        p.label = info.unit == kAudioUnitParameterUnit_CustomUnit && info.unitName ? FromCF(info.unitName)
                                                                                   : UnitLabel(info.unit);
        p.unit = info.unit;
        p.minimum = info.minValue;
        p.maximum = info.maxValue;
        if (info.cfNameString)
            CFRelease(info.cfNameString);
        if (info.unitName)
            CFRelease(info.unitName);
        CFArrayRef names = nullptr;
        uint32_t namesSize = sizeof names;
        // Names are optional. When the unit has none, valueNames stays empty and Display falls
        // back to text of its own.
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id,
                                 &names, &namesSize) == noErr &&
            names)
        {
            for (CFIndex k = 0; k < CFArrayGetCount(names); ++k)
                p.valueNames.push_back(FromCF(static_cast<CFStringRef>(CFArrayGetValueAtIndex(names, k))));
            CFRelease(names);
        }
        v->parameters.push_back(std::move(p));
    }
    const int16_t n = int16_t(v->parameters.size());
    // Rounds up: 40 parameters give one column and 41 give (41 + 39) / 40 = 2. A unit without
    // parameters still gets one column and one row, so the pane, and the window sized from it, is
    // not empty.
    const int16_t columns = int16_t(std::max(1, (n + kRowsPerColumn - 1) / kRowsPerColumn));
    const int16_t rows = int16_t(std::min<int>(std::max<int>(n, 1), kRowsPerColumn));
    const Rect bounds{v->origin.v, v->origin.h, int16_t(v->origin.v + kGenericEditorRow * rows),
                      int16_t(v->origin.h + kGenericEditorWidth * columns)};
    // The last way out with an error. Up to here no listener, handler or slider has been given the
    // view's address, so the unique_ptr can simply drop it.
    if (CreateUserPaneControl(window, &bounds, 0, &v->pane) != noErr || !v->pane)
        return memFullErr;
    if (parent)
        EmbedControl(v->pane, parent);
    v->controls.assign(size_t(n), GWCControl{});
    for (int16_t i = 0; i < n; ++i)
    {
        const AUGenericView::Parameter& p = v->parameters[size_t(i)];
        // Stops at the first slider that cannot be set up. The view is still usable with the rows
        // made so far, and sliders keeps the count for drawing, clicks and disposal.
        if (!RUR_InitGenericSlider(&v->controls[size_t(i)], window, RowOrigin(*v, i),
                                   Position(p, Current(*v, p)), &SliderMoved, v.get(), i))
            break;
        v->sliders = int16_t(i + 1);
    }
    // Restored presets and other changes of the unit's parameters redraw the rows.
    if (AUListenerCreate(&ParametersChanged, v.get(), &v->listener) == noErr)
        for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output})
        {
            // Covers element 0 of the three scopes. APM_RestoreAUPresetFrom notifies with the same
            // three combinations, so the two lists have to stay alike for a restored preset to
            // show.
            const AudioUnitParameter any{unit, kAUParameterListener_AnyParameter, scope, 0};
            AUListenerAddParameter(v->listener, nullptr, &any);
        }
    const EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseDown}};
    // The reference is kept in clicks because the handler holds the view's raw address and has to
    // be removed before the view is freed.
    InstallWindowEventHandler(window, NewEventHandlerUPP(&ViewClick), 1, kinds, v.get(), &v->clicks);
    *outControl = v->pane;
    // Only the pointer moves. The address already given out through v.get() is still that of the
    // same object, now owned by gViews.
    gViews.push_back(std::move(v));
    return noErr;
}

// Sliders, listener and click handler all point into the view, so they are taken down before the
// erase frees it. A view not in the list is ignored.
void DisposeGenericView(AudioUnitCarbonView view)
{
    for (auto it = gViews.begin(); it != gViews.end(); ++it)
    {
        AUGenericView& v = **it;
        if (v.view != view)
            continue;
        for (int16_t i = 0; i < v.sliders; ++i)
            GWC_DisposeControl(&v.controls[size_t(i)]);
        if (v.listener)
            AUListenerDispose(v.listener);
        if (v.clicks)
            RemoveEventHandler(v.clicks);
        gViews.erase(it);
        return;
    }
}

// Handed to the platform by address, so it has to last as long as the program does.
const platform::audiounit::GenericViewHooks kGenericViewHooks{&CreateGenericView, &DisposeGenericView};

// The view tells of nothing the host acts on.
void EventListener(void*, AudioUnitCarbonView, const AudioUnitParameter*, AudioUnitCarbonViewEventID,
                   const void*)
{
}

// The window's own handling: only its close hides it and closes the view and the window; everything
// else goes on to the standard handlers.
OSStatus WindowHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    // The slot number itself travels in the user data pointer, as APM_SetupAUWindow installed it.
    // With no window in the slot, nothing is handled.
    const int16_t slot = int16_t(reinterpret_cast<intptr_t>(userData));
    if (!ValidAUWindowSlot(slot) || !gAUWin[slot].window)
        return eventNotHandledErr;
    AUInsertSlot& s = gAUWin[slot];
    bool close = GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowClose;
    if (GetEventClass(event) == kEventClassMouse && GetEventKind(event) == kEventMouseDown)
    {
        Point where{};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr,
                          &where);
        WindowRef hit = nullptr;
        // This handler is installed after the generic view's ViewClick and so sees mouse clicks
        // first. Anything but the close box has to be passed on, or the sliders would get no
        // clicks.
        if (FindWindow(where, &hit) != inGoAway || hit != s.window)
            return eventNotHandledErr;
        // When the mouse is let go outside the box the window stays open, but the click has been
        // used up, hence noErr.
        close = TrackGoAway(s.window, where);
        if (!close)
            return noErr;
    }
    if (!close)
        return eventNotHandledErr;
    HideWindow(s.window);
    s.shown = 0;
    // Takes down the view, toolbar, handler and window. The unit stays in its slot, and opening
    // the same one again only brings the window back.
    APM_SetupAUWindow(slot, true);
    return noErr;
}

// The toolbar: bypass, save and load a preset.
void myAUTBCB(OSType command, long refCon, KTBToolbar* toolbar, int16_t state)
{
    (void)refCon;
    // The slot is found by the toolbar's address, so a toolbar no longer held by a slot is
    // ignored.
    int16_t slot = -1;
    for (int16_t k = 0; k < kVSTSlots; ++k)
        if (gAUWin[k].toolbar == toolbar)
            slot = k;
    if (slot < 0)
        return;
    if (command == kBypassItem)
    {
        // APM_BypassAU toggles, so it is called only when the button's new state and the slot's
        // flag differ.
        const bool want = state == kKTBOn;
        if ((gAUWin[slot].bypass.load() != 0) != want)
            APM_BypassAU(slot);
        // Shows what the slot now holds, not what was asked for. When the plug-in lock could not
        // be had the flag has not changed, and the button goes back.
        KTB_SetToolbarItemState(toolbar, kBypassItem, gAUWin[slot].bypass.load() ? kKTBOn : kKTBOff, false);
    }
    else if (command == kLoadItem || command == kSaveItem)
    {
        if (command == kLoadItem)
            APM_RestoreAUPreset(slot);
        else
            APM_SaveAUPreset(slot);
        // Taken from the slot again, not from the argument, because the window may have been
        // closed while the file dialog was up. Save and Load do not stay pressed, so the button is
        // switched off.
        if (gAUWin[slot].toolbar)
            KTB_SetToolbarItemState(gAUWin[slot].toolbar, command, kKTBOff, false);
    }
}

// The window's frame while it is built, and the generic view's place in it.
constexpr Rect kFrame{100, 100, 500, 500};

// Whether the unit offers a list of views of its own; with first, the list's first view goes there.
bool UnitViewList(AudioUnit unit, ComponentDescription* first)
{
    uint32_t size = 0;
    Boolean writable = false;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0,
                                 &size, &writable) != noErr ||
        size < sizeof(ComponentDescription))
        return false;
    if (first)
    {
        std::vector<ComponentDescription> list(size / sizeof(ComponentDescription));
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0,
                                 list.data(), &size) == noErr &&
            !list.empty())
            *first = list[0];
    }
    // Rests on the size query alone. When fetching the list fails, first keeps what the caller put
    // there, which in APM_InitAUGUI is the generic view.
    return true;
}

} // namespace

// The null test matters: slots without a window hold null, and a null w would match the first of
// them.
int16_t APM_SlotOfAUWindow(WindowRef w)
{
    if (!w)
        return -1;
    for (int16_t k = 0; k < kVSTSlots; ++k)
        if (gAUWin[k].window == w)
            return k;
    return -1;
}

// An existing window is always taken down first, and a new one follows only when closeOnly is
// false and the slot holds a listed unit. An empty slot is no error and gives 0.
int16_t APM_SetupAUWindow(int16_t slot, Boolean closeOnly)
{
    if (!ValidAUWindowSlot(slot))
        return -1;
    AUInsertSlot& s = gAUWin[slot];
    if (s.window)
    {
        if (s.view)
        {
            // The view is closed while its window still exists, because the sliders and the click
            // handler of a generic view belong to that window.
            CloseComponent(s.view);
            s.view = nullptr;
            s.viewControl = nullptr;
        }
        if (s.toolbar)
        {
            KTB_DisposeToolbar(s.toolbar);
            s.toolbar = nullptr;
        }
        if (s.handlerRef)
            RemoveEventHandler(s.handlerRef);
        s.handlerRef = nullptr;
        DisposeWindow(s.window);
        s.window = nullptr;
        s.shown = 0;
    }
    if (closeOnly || !s.unit || s.unitIndex < 0 || s.unitIndex >= gNumAU)
        return 0;
    WindowRef w = nullptr;
    // UnitViewList is called with null here because only the answer counts, not the view itself.
    const uint32_t attributes = 0x2000009u | (UnitViewList(s.unit, nullptr) ? 0u : 0x80000u);
    CreateNewWindow(ThePreferences().gFloatVSTPref ? kFloatingWindowClass : kDocumentWindowClass, attributes,
                    &kFrame, &w);
    if (!w)
        return -1;
    SetWTitle(w, gAU[size_t(s.unitIndex)].name);
    // Has to be set before the next call, since APM_InitAUGUI finds the window through the slot.
    // On failure it disposes the window and clears this field, so the return below has nothing to
    // clean up.
    s.window = w;
    if (APM_InitAUGUI(slot) != 0)
        return -1;
    Rect viewBounds{};
    GetControlBounds(s.viewControl, &viewBounds);
    const int16_t height = int16_t(viewBounds.bottom - viewBounds.top);
    const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowUpdate},
                                   {kEventClassWindow, kEventWindowDrawContent},
                                   {kEventClassWindow, kEventWindowHandleContentClick},
                                   {kEventClassWindow, kEventWindowClickContentRgn},
                                   {kEventClassWindow, kEventWindowClose},
                                   {kEventClassMouse, kEventMouseDown}};
    s.handlerUPP = NewEventHandlerUPP(&WindowHandler);
    InstallWindowEventHandler(w, s.handlerUPP, sizeof kinds / sizeof kinds[0], kinds,
                              reinterpret_cast<void*>(intptr_t(slot)), &s.handlerRef);
    ShowWindow(w);
    s.shown = 1;
    s.toolbar =
        KTB_NewToolbar(w, Point{int16_t(height + 2), 4}, false, false, false, 0, 0.6f, &myAUTBCB, slot);
    if (s.toolbar)
    {
        const int32_t group = int32_t(platform::FourCC("AUPI"));
        KTB_AddItemToToolbar(s.toolbar, "PIBypass", kBypassItem, group, "Toggle plug-in bypass");
        KTB_AddItemToToolbar(s.toolbar, "Spacer", kKTBSpacer, group, nullptr);
        KTB_AddItemToToolbar(s.toolbar, "PISave", kSaveItem, group, "Save plug-in preset");
        KTB_AddItemToToolbar(s.toolbar, "PILoad", kLoadItem, group, "Load plug-in preset");
        // The bypass flag belongs to the slot and outlives the window, so a reopened window must
        // take the button's state from it.
        KTB_SetToolbarItemState(s.toolbar, kBypassItem, s.bypass.load() ? kKTBOn : kKTBOff, false);
    }
    APM_UpdateAUWindow(slot, false);
    return 0;
}

int16_t APM_InitAUGUI(int16_t slot)
{
    if (!ValidAUWindowSlot(slot) || !gAUWin[slot].window)
        return -1;
    AUInsertSlot& s = gAUWin[slot];
    // The unit's own view, the first of its list, else the generic one.
    ComponentDescription viewDescription{kAudioUnitCarbonViewComponentType, kAUCarbonViewSubType_Generic,
                                         kAudioUnitManufacturer_Apple, 0, 0};
    // Replaces the generic description above with the unit's first own view when there is one. The
    // result also decides whether a second attempt with the generic view makes sense.
    const bool ownViews = UnitViewList(s.unit, &viewDescription);
    WindowRef w = s.window;
    ControlRef root = nullptr;
    if (GetRootControl(w, &root) != noErr || !root)
        CreateRootControl(w, &root);
    // Without a root control the view is offered the size of the window's frame, 500 - 100 = 400
    // each way.
    Rect rootBounds{0, 0, int16_t(kFrame.bottom - kFrame.top), int16_t(kFrame.right - kFrame.left)};
    if (root)
        GetControlBounds(root, &rootBounds);
    const Float32Point origin{0, 0};
    const Float32Point extent{Float32(rootBounds.right - rootBounds.left),
                              Float32(rootBounds.bottom - rootBounds.top)};
    ComponentInstance view = nullptr;
    ControlRef control = nullptr;
    // Leaves its results in view and control. The component may have been opened although making
    // the view in it failed, so view can be set alongside an error and has to be closed by whoever
    // gives up.
    const auto create = [&](ComponentDescription description)
    {
        const Component component = FindNextComponent(nullptr, &description);
        OSStatus err = component ? OSStatus(OpenAComponent(component, &view)) : OSStatus(invalidComponentID);
        if (err == noErr && view)
            err = AudioUnitCarbonViewCreate(view, s.unit, w, root, &origin, &extent, &control);
        return err;
    };
    OSStatus err = create(viewDescription);
    // A unit's own view that cannot be shown here (no X11 display to embed it in, or an interface
    // that fails to load) gives way to the generic view.
    if (ownViews && (err != noErr || !view || !control))
    {
        if (view)
            CloseComponent(view);
        view = nullptr;
        control = nullptr;
        err = create(ComponentDescription{kAudioUnitCarbonViewComponentType, kAUCarbonViewSubType_Generic,
                                          kAudioUnitManufacturer_Apple, 0, 0});
    }
    // Also reached when the first attempt was already the generic view. The slot's view fields
    // have not been set yet, so disposing the window and clearing its field undoes everything.
    if (err != noErr || !view || !control)
    {
        if (view)
            CloseComponent(view);
        DisposeWindow(w);
        s.window = nullptr;
        return -1;
    }
    s.view = view;
    s.viewControl = control;
    AudioUnitCarbonViewSetEventListener(view, &EventListener, nullptr);
    // The window takes the view's size and the toolbar under it; it is never narrower than the
    // toolbar's items.
    Rect viewBounds{};
    GetControlBounds(control, &viewBounds);
    // A view 120 wide gets a window 160 wide, and a wider one keeps its own width.
    const int16_t width = int16_t(std::max(viewBounds.right - viewBounds.left, 160));
    const int16_t height = int16_t(viewBounds.bottom - viewBounds.top);
    SizeWindow(w, width, int16_t(height + kToolbarHeight), true);
    return 0;
}

void APM_UpdateAUWindow(int16_t slot, Boolean isUpdate)
{
    if (!ValidAUWindowSlot(slot) || !gAUWin[slot].window)
        return;
    AUInsertSlot& s = gAUWin[slot];
    RURPortSaver port(s.window);
    // BeginUpdate limits drawing to the part of the window that needs it and clears that region.
    // Outside an update event the pair is left out, so the whole window is painted.
    if (isUpdate)
        BeginUpdate(s.window);
    Rect bounds{};
    GetWindowPortBounds(s.window, &bounds);
    // The background goes first, as it would cover the rows and the toolbar if painted later.
    RUR_PaintGenericArea(bounds);
    if (AUGenericView* v = ViewOf(s.view))
        for (int16_t i = 0; i < v->sliders; ++i)
        {
            DrawRow(*v, i, true);
            GWC_DrawControl(&v->controls[size_t(i)]);
        }
    if (s.toolbar)
        KTB_ToolbarRefresh(s.toolbar);
    if (isUpdate)
        EndUpdate(s.window);
    // Puts the drawing on the screen at once, which matters when the call does not come from an
    // update event.
    QDFlushPortBuffer(GetWindowPort(s.window), nullptr);
}

// ---- Presets ----

OSStatus APM_SaveAUPresetTo(int16_t slot, const FSSpec& target)
{
    if (!ValidAUWindowSlot(slot) || !gAUWin[slot].active.load() || !gAUWin[slot].unit)
        return paramErr;
    CFPropertyListRef state = nullptr;
    uint32_t size = sizeof state;
    // The unit hands back a property list that the caller owns. It is released below as soon as
    // the XML has been made from it, whether or not that worked.
    OSStatus err = AudioUnitGetProperty(gAUWin[slot].unit, kAudioUnitProperty_ClassInfo,
                                        kAudioUnitScope_Global, 0, &state, &size);
    CFDataRef xml = err == noErr && state ? CFPropertyListCreateXMLData(nullptr, state) : nullptr;
    if (state)
        CFRelease(state);
    if (err == noErr && !xml)
        err = kAudioUnitErr_InvalidPropertyValue;
    if (err != noErr)
    {
        FileErrorText(OSErr(err), "Saving AU preset.");
        return err;
    }
    err = RUR_WriteFileReplacing(target, CFDataGetBytePtr(xml), size_t(CFDataGetLength(xml)), kAUPresetType,
                                 kAUPresetCreator);
    CFRelease(xml);
    FileErrorText(OSErr(err), "Saving AU preset.");
    return err;
}

OSStatus APM_RestoreAUPresetFrom(int16_t slot, const FSSpec& source)
{
    if (!ValidAUWindowSlot(slot) || !gAUWin[slot].active.load() || !gAUWin[slot].unit)
        return paramErr;
    AUInsertSlot& s = gAUWin[slot];
    std::vector<uint8_t> bytes;
    // No preset is larger than 64 MB.
    OSErr err =
        RUR_ReadFileWhole(source, 64 * 1024 * 1024, &bytes, "Opening AU preset.", "Reading AU preset.");
    if (err != noErr)
        return err;
    // The file is read whole and checked before the unit is touched.
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    CFStringRef why = nullptr;
    // On failure why receives a text to be released here, after it has gone into the message.
    CFPropertyListRef state = data ? CFPropertyListCreateFromXMLData(nullptr, data, 0, &why) : nullptr;
    if (data)
        CFRelease(data);
    if (!state)
    {
        const std::string text = "This AU preset file is damaged: " + FromCF(why) + ". Nothing was loaded.";
        if (why)
            CFRelease(why);
        ErrMessText(text.c_str(), 0);
        return kAudioUnitErr_InvalidFile;
    }
    // Any result but 0 means the lock was not obtained. The parsed state is dropped and the unit
    // keeps its settings.
    if (ZS_AcquireWithTimeout(0, kAUWindowLockTimeout) != 0)
    {
        CFRelease(state);
        ErrMessText("Processor overload.", 0);
        return kAudioUnitErr_CannotDoInCurrentContext;
    }
    const OSStatus set = AudioUnitSetProperty(s.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                              &state, sizeof state);
    CFRelease(state);
    if (set == noErr)
        for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output})
        {
            // The first two arguments name a sender to leave out. Both are null, so every listener
            // for these parameters is told, among them the generic view's ParametersChanged, which
            // redraws its rows.
            const AudioUnitParameter any{s.unit, kAUParameterListener_AnyParameter, scope, 0};
            AUParameterListenerNotify(nullptr, nullptr, &any);
        }
    // Given back before any error message, so that the chain is not kept from rendering while the
    // message is shown.
    ZS_Release(0);
    if (set != noErr)
    {
        // The unit's refusal of the state as a value is reported as a preset for another unit, and
        // other errors go out as file errors.
        if (set == kAudioUnitErr_InvalidPropertyValue)
            ErrMessText("This preset is for a different Audio Unit.", 0);
        else
            FileErrorText(OSErr(set), "Reading AU preset.");
    }
    return set;
}

void APM_SaveAUPreset(int16_t slot)
{
    if (!ValidAUWindowSlot(slot) || !gAUWin[slot].active.load())
        return;
    StandardFileReply reply{};
    Str255 name, prompt;
    PStrFromUTF8("Untitled User Preset.aupreset", name);
    PStrFromUTF8("Save this preset as:", prompt);
    if (RUR_SaveGenericDocument(&reply, name, prompt, kNotSavedPreset, kAUPresetType, kAUPresetCreator) !=
            noErr ||
        !reply.sfGood)
        return;
    // The slot is checked again in there, including that it still has a unit, since the dialog has
    // been up in between.
    APM_SaveAUPresetTo(slot, reply.sfFile);
}

void APM_RestoreAUPreset(int16_t slot)
{
    if (!ValidAUWindowSlot(slot) || !gAUWin[slot].active.load())
        return;
    StandardFileReply reply{};
    // A cancelled dialog leaves sfGood false and ends here without a message.
    if (RUR_GenericOpenDocument(&reply, kAUPresetType, FSSpec{}) != noErr || !reply.sfGood)
        return;
    APM_RestoreAUPresetFrom(slot, reply.sfFile);
}

// Has to run before APM_InitAUGUI first needs a generic view, because CreateGenericView is
// reachable only through this table.
void APM_InstallGenericViewHooks()
{
    platform::audiounit::SetGenericViewHooks(&kGenericViewHooks);
}
