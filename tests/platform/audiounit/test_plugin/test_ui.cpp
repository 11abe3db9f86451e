// A stand-in interface for the test plug-in: an X11 interface in its description that opens no window.
// It keeps what the host told it (control port events, atom:Float port events, idle calls) for the
// tests to read through the functions it exports, and writes a control value or an atom:Float to the
// host when a test asks it to, as a control moved in a real interface would.

#include <cstdint>
#include <cstring>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

namespace
{

constexpr uint32_t kPorts = 16;

struct StandIn
{
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    int events[kPorts] = {};
    float last[kPorts] = {};
    int atomEvents[kPorts] = {};
    float lastAtom[kPorts] = {};
    int idles = 0;
    // atom:Chunk events: how many, the last one's size, and how many did not hold byte i = i mod 251.
    int chunks[kPorts] = {};
    uint32_t lastChunkSize[kPorts] = {};
    int damagedChunks[kPorts] = {};
    LV2_URID eventTransfer = 0, floatType = 0, intType = 0, chunkType = 0;
};

// One interface at a time is open in the tests.
StandIn* sOpen = nullptr;

// What the next interface sends to the plug-in as it opens (an atom:Float to an atom input), as a real
// interface asks the plug-in for its state; none when the port is kNoGreeting.
constexpr uint32_t kNoGreeting = 0xFFFFFFFF;
uint32_t sGreetingPort = kNoGreeting;
float sGreeting = 0;

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    auto* ui = new StandIn;
    for (int i = 0; features && features[i]; ++i)
        if (!std::strcmp(features[i]->URI, LV2_URID__map))
        {
            auto* map = static_cast<LV2_URID_Map*>(features[i]->data);
            ui->eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
            ui->floatType = map->map(map->handle, LV2_ATOM__Float);
            ui->intType = map->map(map->handle, LV2_ATOM__Int);
            ui->chunkType = map->map(map->handle, LV2_ATOM__Chunk);
        }
    ui->write = write;
    ui->controller = controller;
    *widget = nullptr;
    sOpen = ui;
    if (sGreetingPort != kNoGreeting)
    {
        const LV2_Atom_Float atom{{sizeof(float), ui->floatType}, sGreeting};
        write(controller, sGreetingPort, sizeof atom, ui->eventTransfer, &atom);
    }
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
    if (port < kPorts && format != 0 && format == ui->eventTransfer && size >= sizeof(LV2_Atom))
    {
        LV2_Atom head;
        std::memcpy(&head, buffer, sizeof head);
        if (head.type == ui->chunkType && head.size == size - sizeof head)
        {
            const auto* bytes = static_cast<const uint8_t*>(buffer) + sizeof head;
            bool intact = true;
            for (uint32_t i = 0; i < head.size && intact; ++i)
                intact = bytes[i] == uint8_t(i % 251);
            ++ui->chunks[port];
            ui->lastChunkSize[port] = head.size;
            ui->damagedChunks[port] += intact ? 0 : 1;
            return;
        }
    }
    if (port < kPorts && format != 0 && format == ui->eventTransfer && size == sizeof(LV2_Atom_Float))
    {
        LV2_Atom_Float atom;
        std::memcpy(&atom, buffer, sizeof atom);
        if (atom.atom.type == ui->floatType && atom.atom.size == sizeof(float))
        {
            ++ui->atomEvents[port];
            ui->lastAtom[port] = atom.body;
        }
        return;
    }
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

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}

// How many port events the open interface was given for port, and the last value (-1 when none is open).
LV2_SYMBOL_EXPORT int zeph_test_ui_events(uint32_t port, float* last)
{
    if (!sOpen || port >= kPorts)
        return -1;
    if (last)
        *last = sOpen->last[port];
    return sOpen->events[port];
}

// How many times the open interface's idle routine ran (-1 when none is open).
LV2_SYMBOL_EXPORT int zeph_test_ui_idles()
{
    return sOpen ? sOpen->idles : -1;
}

// A control of the open interface moved: it writes the value to the host.
LV2_SYMBOL_EXPORT void zeph_test_ui_write(uint32_t port, float value)
{
    if (sOpen && sOpen->write)
        sOpen->write(sOpen->controller, port, sizeof value, 0, &value);
}

// How many atom:Float events the open interface was given for port, and the last one's value (-1 when
// none is open).
LV2_SYMBOL_EXPORT int zeph_test_ui_atom_events(uint32_t port, float* last)
{
    if (!sOpen || port >= kPorts)
        return -1;
    if (last)
        *last = sOpen->lastAtom[port];
    return sOpen->atomEvents[port];
}

// The open interface sends an atom:Float to the plug-in's atom input port, as an event.
LV2_SYMBOL_EXPORT void zeph_test_ui_write_atom(uint32_t port, float value)
{
    if (!sOpen || !sOpen->write)
        return;
    const LV2_Atom_Float atom{{sizeof(float), sOpen->floatType}, value};
    sOpen->write(sOpen->controller, port, sizeof atom, sOpen->eventTransfer, &atom);
}

// The interfaces opened from now on send value to port's atom input as they open (~0u: nothing).
LV2_SYMBOL_EXPORT void zeph_test_ui_greet(uint32_t port, float value)
{
    sGreetingPort = port;
    sGreeting = value;
}

// How many atom:Chunk events the open interface was given for port, the last one's size and how many
// were damaged (-1 when none is open).
LV2_SYMBOL_EXPORT int zeph_test_ui_chunks(uint32_t port, uint32_t* lastSize, int* damaged)
{
    if (!sOpen || port >= kPorts)
        return -1;
    *lastSize = sOpen->lastChunkSize[port];
    *damaged = sOpen->damagedChunks[port];
    return sOpen->chunks[port];
}

// The open interface sends an atom:Int to the plug-in's atom input port, as an event.
LV2_SYMBOL_EXPORT void zeph_test_ui_write_int(uint32_t port, int32_t value)
{
    if (!sOpen || !sOpen->write)
        return;
    const LV2_Atom_Int atom{{sizeof(int32_t), sOpen->intType}, value};
    sOpen->write(sOpen->controller, port, sizeof atom, sOpen->eventTransfer, &atom);
}
