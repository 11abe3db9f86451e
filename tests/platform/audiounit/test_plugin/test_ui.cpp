// A stand-in interface for the test plug-in: an X11 interface in its description that opens no window.
// It keeps what the host told it (port events, idle calls) for the tests to read through the
// functions it exports, and writes a control value to the host when a test asks it to, as a control
// moved in a real interface would.

#include <cstdint>
#include <cstring>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

namespace
{

constexpr uint32_t kPorts = 16;

struct StandIn
{
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    int events[kPorts] = {};
    float last[kPorts] = {};
    int idles = 0;
};

// One interface at a time is open in the tests.
StandIn* sOpen = nullptr;

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const*)
{
    auto* ui = new StandIn;
    ui->write = write;
    ui->controller = controller;
    *widget = nullptr;
    sOpen = ui;
    return ui;
}

void Cleanup(LV2UI_Handle handle)
{
    if (sOpen == handle)
        sOpen = nullptr;
    delete static_cast<StandIn*>(handle);
}

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    auto* ui = static_cast<StandIn*>(handle);
    if (port >= kPorts || format != 0 || size != sizeof(float))
        return;
    ++ui->events[port];
    std::memcpy(&ui->last[port], buffer, sizeof(float));
}

int Idle(LV2UI_Handle handle)
{
    ++static_cast<StandIn*>(handle)->idles;
    return 0;
}

const void* ExtensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idle{&Idle};
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
}

const LV2UI_Descriptor kDescriptor{"urn:zeph-test:unit#ui", &Instantiate, &Cleanup, &PortEvent,
                                   &ExtensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}

// How many port events the open interface was given for port, and the last value (-1 when none is open).
extern "C" LV2_SYMBOL_EXPORT int zeph_test_ui_events(uint32_t port, float* last)
{
    if (!sOpen || port >= kPorts)
        return -1;
    if (last)
        *last = sOpen->last[port];
    return sOpen->events[port];
}

// How many times the open interface's idle routine ran (-1 when none is open).
extern "C" LV2_SYMBOL_EXPORT int zeph_test_ui_idles()
{
    return sOpen ? sOpen->idles : -1;
}

// A control of the open interface moved: it writes the value to the host.
extern "C" LV2_SYMBOL_EXPORT void zeph_test_ui_write(uint32_t port, float value)
{
    if (sOpen && sOpen->write)
        sOpen->write(sOpen->controller, port, sizeof value, 0, &value);
}
