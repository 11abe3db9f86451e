// A unit's own interface: the plug-in's LV2 UI, loaded through suil and embedded in an X11 window (the
// native child over the unit window's content). Control values go both ways: what the interface
// writes becomes the unit's parameter (an atomic store the next render copies in, never a lock), and
// the unit's control values that changed since the interface last heard of them (a restored preset, a
// parameter set by the host, the plug-in's control outputs) reach it as port events. Atom messages go
// both ways too: what the interface writes to an atom input reaches the plug-in at the next render, and
// what the plug-in writes to its atom outputs (curves, spectra, its state) reaches the interface as
// event-transfer port events. The interface's idle routine and those port events run from a timer of
// the main event loop. Main thread.

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/lv2_world.h"
#include "platform/audiounit/unit_instance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/native_child.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <memory>
#include <suil/suil.h>
#include <vector>

struct platform::audiounit::PluginInterface
{
    UnitInstance* unit = nullptr;
    SuilHost* host = nullptr;
    SuilInstance* ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    AUParameterListenerRef listener = nullptr;
    WindowRef window = nullptr; // the window whose native child holds the interface, when any
    int width = 0, height = 0;  // as the interface asked for them
    // The last value each control port had when the interface was told of it or wrote it.
    std::vector<float> told;
    std::vector<bool> toldOnce;
    // One message of the plug-in's atom outputs: 4 bytes, the port's index, then the atom 8 bytes in.
    std::vector<uint64_t> message;
    uint32_t eventTransfer = 0, atomTransfer = 0;
    // What the interface wrote to the atom inputs while it opened (from its instantiation to its first
    // idle): an interface greets the plug-in once (asks for its state, says it listens), and a new
    // instance of the plug-in (a reset, a new sample rate) is greeted again with the same records, as
    // the port's index then the atom, so that it answers the interface as the first one did.
    // An instance that has not yet taken the greeting from the ring (no render since it was queued) is
    // not greeted twice.
    bool opening = false;
    std::vector<std::vector<uint8_t>> greeting;
    size_t greetingBytes = 0;
    size_t greetingQueued = 0; // the ring's written count before the greeting's first record
    // The features given to the interface.
    LV2UI_Resize resize{};
    LV2_Feature parentFeature{}, resizeFeature{}, idleFeature{}, mapFeature{}, unmapFeature{};
    const LV2_Feature* features[6]{};
};

namespace platform::audiounit
{
namespace
{

std::vector<PluginInterface*>& Open()
{
    static std::vector<PluginInterface*> open;
    return open;
}

EventLoopTimerRef sIdleTimer = nullptr;

bool IsControl(const UnitEntry& entry, uint32_t port)
{
    return port < entry.ports.size() &&
           (entry.ports[port].kind == PortKind::ControlIn || entry.ports[port].kind == PortKind::ControlOut);
}

// Tells the interface of every control value that changed since it last heard of it.
void TellChanges(PluginInterface& pi)
{
    if (!pi.unit || !pi.ui)
        return;
    const UnitEntry& entry = *pi.unit->entry;
    for (uint32_t port = 0; port < entry.ports.size(); ++port)
    {
        if (!IsControl(entry, port))
            continue;
        const float value = pi.unit->values[port].load(std::memory_order_relaxed);
        if (pi.toldOnce[port] && std::memcmp(&value, &pi.told[port], sizeof value) == 0)
            continue;
        pi.told[port] = value;
        pi.toldOnce[port] = true;
        suil_instance_port_event(pi.ui, port, sizeof value, 0, &value);
    }
    // What the plug-in wrote to its atom outputs since the last time.
    uint32_t size = 0;
    while (pi.unit->toInterface.Peek(&size))
    {
        pi.message.resize(size_t(size) / 8 + 2);
        auto* bytes = reinterpret_cast<uint8_t*>(pi.message.data());
        pi.unit->toInterface.Read(bytes + 4);
        uint32_t port = 0;
        std::memcpy(&port, bytes + 4, sizeof port);
        const auto* atom = reinterpret_cast<const LV2_Atom*>(bytes + 8);
        if (size >= sizeof port + sizeof(LV2_Atom) && atom->size <= size - sizeof port - sizeof(LV2_Atom))
            suil_instance_port_event(pi.ui, port, uint32_t(sizeof(LV2_Atom)) + atom->size, pi.eventTransfer,
                                     atom);
    }
}

// An atom the interface wrote to an atom input: kept for the next render, which puts it in the port's
// sequence (left out when the render has not taken what came before).
void WriteAtomFromInterface(PluginInterface& pi, uint32_t port, uint32_t size, const void* buffer)
{
    if (!buffer || size < sizeof(LV2_Atom) || port >= pi.unit->entry->ports.size() ||
        pi.unit->entry->ports[port].kind != PortKind::AtomIn)
        return;
    LV2_Atom atom{};
    std::memcpy(&atom, buffer, sizeof atom);
    if (atom.size > size - sizeof(LV2_Atom))
        return;
    const uint32_t bytes = uint32_t(sizeof(LV2_Atom)) + atom.size;
    pi.unit->fromInterface.Write(&port, sizeof port, buffer, bytes);
    if (pi.opening && pi.greetingBytes + sizeof port + bytes <= UnitInstance::kRingBytes / 2)
    {
        std::vector<uint8_t>& record = pi.greeting.emplace_back(sizeof port + bytes);
        std::memcpy(record.data(), &port, sizeof port);
        std::memcpy(record.data() + sizeof port, buffer, bytes);
        pi.greetingBytes += record.size();
    }
}

// The interface moved a control: the parameter takes the value (within its range) for the next render.
void WriteFromInterface(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol,
                        const void* buffer)
{
    auto* pi = static_cast<PluginInterface*>(controller);
    if (pi && pi->unit && protocol != 0 && (protocol == pi->eventTransfer || protocol == pi->atomTransfer))
        return WriteAtomFromInterface(*pi, port, size, buffer);
    if (!pi || !pi->unit || protocol != 0 || size != sizeof(float) || !buffer ||
        port >= pi->unit->entry->ports.size() || pi->unit->entry->ports[port].kind != PortKind::ControlIn)
        return;
    float value = 0;
    std::memcpy(&value, buffer, sizeof value);
    if (!std::isfinite(value))
        return;
    const UnitInstance::Range range = pi->unit->ParameterRange(port);
    value = std::clamp(value, range.minimum, range.maximum);
    pi->unit->SetValue(port, value);
    // The interface shows what it wrote; other listeners (the host's views) hear of the change.
    pi->told[port] = value;
    pi->toldOnce[port] = true;
    const AudioUnitParameter parameter{pi->unit, port, kAudioUnitScope_Global, 0};
    AUParameterListenerNotify(pi->listener, nullptr, &parameter);
}

uint32_t PortIndex(SuilController controller, const char* symbol)
{
    auto* pi = static_cast<PluginInterface*>(controller);
    if (pi && pi->unit && symbol)
        for (uint32_t port = 0; port < pi->unit->entry->ports.size(); ++port)
            if (pi->unit->entry->ports[port].symbol == symbol)
                return port;
    return LV2UI_INVALID_PORT_INDEX;
}

int ResizeFromInterface(LV2UI_Feature_Handle handle, int width, int height)
{
    auto* pi = static_cast<PluginInterface*>(handle);
    if (!pi || width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return 1;
    pi->width = width;
    pi->height = height;
    if (pi->window)
        platform::toolbox::CreateNativeChildWindow(pi->window, int16_t(width), int16_t(height));
    return 0;
}

// The host changed parameters (a preset was restored): the interface shows them.
void ParametersChanged(void* refCon, void*, const AudioUnitParameter*, AudioUnitParameterValue)
{
    TellChanges(*static_cast<PluginInterface*>(refCon));
}

void IdleTimer(EventLoopTimerRef, void*)
{
    IdlePluginInterfaces();
}

// The size of an X11 interface's window, when the interface did not say.
void MeasureWidget(PluginInterface& pi)
{
    const auto widget = reinterpret_cast<uintptr_t>(suil_instance_get_widget(pi.ui));
    if (!widget || (pi.width > 0 && pi.height > 0))
        return;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(display, ::Window(widget), &root, &x, &y, &width, &height, &border, &depth))
    {
        pi.width = int(width);
        pi.height = int(height);
    }
    XCloseDisplay(display);
}

} // namespace

const UnitEntry::Interface* FindEmbeddableInterface(UnitEntry* entry)
{
    if (!entry || !entry->plugin)
        return nullptr;
    if (!entry->uiLooked)
    {
        entry->uiLooked = true;
        LilvWorld* world = TheWorld().world;
        LilvNode* host = lilv_new_uri(world, LV2_UI__X11UI);
        LilvUIs* uis = lilv_plugin_get_uis(entry->plugin);
        unsigned best = 0;
        LILV_FOREACH(uis, i, uis)
        {
            const LilvUI* ui = lilv_uis_get(uis, i);
            const LilvNode* type = nullptr;
            const unsigned quality = lilv_ui_is_supported(ui, suil_ui_supported, host, &type);
            // 1 is the interface's own kind, better than one wrapped into X11.
            if (!quality || !type || (best && quality >= best))
                continue;
            char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
            char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
            if (bundle && binary)
            {
                entry->ui = {lilv_node_as_uri(lilv_ui_get_uri(ui)), lilv_node_as_uri(type), bundle, binary};
                best = quality;
            }
            lilv_free(bundle);
            lilv_free(binary);
        }
        lilv_uis_free(uis);
        lilv_node_free(host);
    }
    return entry->ui.uri.empty() ? nullptr : &entry->ui;
}

PluginInterface* OpenPluginInterface(AudioUnit unit, uintptr_t parent, WindowRef window, OSStatus* outError)
{
    OSStatus ignored = noErr;
    OSStatus& err = outError ? *outError : ignored;
    UnitInstance* instance =
        unit && platform::sound::IsOpenComponent(unit) ? dynamic_cast<UnitInstance*>(unit) : nullptr;
    if (!instance)
        return err = badComponentInstance, nullptr;
    const UnitEntry::Interface* found = FindEmbeddableInterface(instance->entry);
    if (!found)
        return err = kAudioUnitErr_InvalidProperty, nullptr;
    static const bool sInitialised = (suil_init(nullptr, nullptr, SUIL_ARG_NONE), true);
    (void)sInitialised;
    auto pi = std::make_unique<PluginInterface>();
    pi->unit = instance;
    pi->window = window;
    pi->told.assign(instance->entry->ports.size(), 0.0f);
    pi->toldOnce.assign(instance->entry->ports.size(), false);
    pi->eventTransfer = Map(LV2_ATOM__eventTransfer);
    pi->atomTransfer = Map(LV2_ATOM__atomTransfer);
    pi->resize = LV2UI_Resize{pi.get(), &ResizeFromInterface};
    size_t n = 0;
    pi->mapFeature = LV2_Feature{LV2_URID__map, UridMap()};
    pi->features[n++] = &pi->mapFeature;
    pi->unmapFeature = LV2_Feature{LV2_URID__unmap, UridUnmap()};
    pi->features[n++] = &pi->unmapFeature;
    pi->resizeFeature = LV2_Feature{LV2_UI__resize, &pi->resize};
    pi->features[n++] = &pi->resizeFeature;
    pi->idleFeature = LV2_Feature{LV2_UI__idleInterface, nullptr};
    pi->features[n++] = &pi->idleFeature;
    if (parent)
    {
        pi->parentFeature = LV2_Feature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        pi->features[n++] = &pi->parentFeature;
    }
    pi->features[n] = nullptr;
    pi->host = suil_host_new(&WriteFromInterface, &PortIndex, nullptr, nullptr);
    pi->opening = true;
    pi->greetingQueued = instance->fromInterface.Written();
    if (pi->host)
        pi->ui = suil_instance_new(pi->host, pi.get(), LV2_UI__X11UI, instance->entry->uri.c_str(),
                                   found->uri.c_str(), found->typeUri.c_str(), found->bundlePath.c_str(),
                                   found->binaryPath.c_str(), pi->features);
    if (!pi->ui)
    {
        if (pi->host)
            suil_host_free(pi->host);
        err = kAudioUnitErr_FailedInitialization;
        return nullptr;
    }
    pi->idle =
        static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(pi->ui, LV2_UI__idleInterface));
    // The interface starts from the unit's values, and hears of the host's changes at once; the
    // plug-in's messages are kept for it from now on (those left from an interface closed before are
    // dropped).
    if (instance->interfacesListening.fetch_add(1) == 0)
        for (uint32_t size = 0; instance->toInterface.Peek(&size);)
        {
            pi->message.resize(size_t(size) / 8 + 2);
            instance->toInterface.Read(reinterpret_cast<uint8_t*>(pi->message.data()) + 4);
        }
    TellChanges(*pi);
    if (AUListenerCreate(&ParametersChanged, pi.get(), &pi->listener) == noErr)
        for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output})
        {
            const AudioUnitParameter any{unit, kAUParameterListener_AnyParameter, scope, 0};
            AUListenerAddParameter(pi->listener, nullptr, &any);
        }
    if (pi->idle)
        pi->idle->idle(suil_instance_get_handle(pi->ui));
    pi->opening = false;
    if (parent)
        MeasureWidget(*pi);
    Open().push_back(pi.get());
    if (!sIdleTimer)
        InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 30, kEventDurationSecond / 30,
                              NewEventLoopTimerUPP(&IdleTimer), nullptr, &sIdleTimer);
    err = noErr;
    return pi.release();
}

void ClosePluginInterface(PluginInterface* pi)
{
    if (!pi)
        return;
    auto& open = Open();
    open.erase(std::remove(open.begin(), open.end(), pi), open.end());
    if (open.empty() && sIdleTimer)
    {
        RemoveEventLoopTimer(sIdleTimer);
        sIdleTimer = nullptr;
    }
    if (pi->listener)
        AUListenerDispose(pi->listener);
    if (pi->unit)
        pi->unit->interfacesListening.fetch_sub(1);
    if (pi->ui)
        suil_instance_free(pi->ui);
    if (pi->host)
        suil_host_free(pi->host);
    if (pi->window)
        platform::toolbox::DisposeNativeChildWindow(pi->window);
    delete pi;
}

void IdlePluginInterfaces()
{
    // A copy: an interface's idle may not close another, but the list must not move under the loop.
    const std::vector<PluginInterface*> open = Open();
    for (PluginInterface* pi : open)
    {
        if (!pi->ui)
            continue;
        TellChanges(*pi);
        if (pi->idle)
            pi->idle->idle(suil_instance_get_handle(pi->ui));
    }
}

void GreetAgainFromInterfacesOf(UnitInstance* unit)
{
    for (PluginInterface* pi : Open())
        if (pi->unit == unit && !pi->greeting.empty() && unit->fromInterface.Taken() > pi->greetingQueued)
        {
            pi->greetingQueued = unit->fromInterface.Written();
            for (const std::vector<uint8_t>& record : pi->greeting)
                unit->fromInterface.Write(record.data(), uint32_t(record.size()));
        }
}

void ForgetPluginInterfacesOf(UnitInstance* unit)
{
    for (PluginInterface* pi : Open())
        if (pi->unit == unit)
        {
            // The interface outlives its unit only until its view closes: it goes now.
            if (pi->ui)
                suil_instance_free(pi->ui);
            pi->ui = nullptr;
            pi->idle = nullptr;
            pi->unit = nullptr;
        }
}

OSStatus CreatePluginInterfaceView(ViewInstance* view, UnitInstance* unit, WindowRef window,
                                   ControlRef parentControl, const Float32Point* location,
                                   ControlRef* outControl)
{
    (void)location; // the native child sits at the content's top-left corner
    if (!view || !unit || !window || !outControl)
        return paramErr;
    if (view->pluginInterface)
        return kAudioUnitErr_Initialized;
    constexpr int16_t kFirstWidth = 320, kFirstHeight = 200;
    const uintptr_t parent = platform::toolbox::CreateNativeChildWindow(window, kFirstWidth, kFirstHeight);
    if (!parent)
        return kAudioUnitErr_CannotDoInCurrentContext; // headless, or a display that is not X11
    OSStatus err = noErr;
    PluginInterface* pi = OpenPluginInterface(unit, parent, window, &err);
    if (!pi)
    {
        platform::toolbox::DisposeNativeChildWindow(window);
        return err;
    }
    if (pi->width <= 0 || pi->height <= 0)
        pi->width = kFirstWidth, pi->height = kFirstHeight;
    const int16_t width = int16_t(std::min(pi->width, 4000)), height = int16_t(std::min(pi->height, 3000));
    platform::toolbox::CreateNativeChildWindow(window, width, height);
    const Rect bounds{0, 0, height, width};
    ControlRef pane = nullptr;
    if (CreateUserPaneControl(window, &bounds, 0, &pane) != noErr || !pane)
    {
        ClosePluginInterface(pi);
        return memFullErr;
    }
    if (parentControl)
        EmbedControl(pane, parentControl);
    view->pluginInterface = pi;
    *outControl = pane;
    return noErr;
}

} // namespace platform::audiounit
