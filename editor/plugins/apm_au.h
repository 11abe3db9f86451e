#pragma once
// The Audio Unit host: the units installed (the platform's effect, instrument and generator plug-ins,
// found through the Component Manager at start-up), their slot menus sorted by maker, one unit per
// insert slot beside the slot's VST effect, opened and removed under the plug-in lock, rendered in
// place by the insert chain, its window (the unit's view and a small toolbar: bypass, save and load
// preset), its latency, MIDI and presets. Units are offered only while the output device is the
// audio driver.
// Every change of a slot's unit on the main thread (opening, removing, resetting it on un-bypassing,
// restoring a preset, a new sample rate) happens under the plug-in lock with a 1-second time-out;
// the chain renders a slot only while it holds the lock, so the audio side never sees a unit half
// set up or reset under it.
// Thread: main thread, except APM_ProcessAU, APM_OurRenderer and APM_DeliverAUMIDI (the audio side,
// inside the chain, holding the plug-in lock) and the host callbacks (whatever thread the unit calls
// them from).

#include "editor/common/rur_newtoolbar.h"
#include "editor/plugins/rur_insert_slots.h"
#include "platform/audiounit/AudioUnit.h"
#include "platform/files/files.h"
#include "platform/sound/Components.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Menus.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One installed unit.
struct AUComponentRecord
{
    Component component = nullptr;
    OSType type = 0, subType = 0, manufacturer = 0;
    Str255 name{};                 // "Maker: Model"; "Unknown: Unknown" once the menus are built when empty
    int16_t manufacturerIndex = 0; // position in AUManufList
    uint8_t receivesMIDI = 0;
    uint8_t pullsDocumentInput = 0; // a format converter fed from the playing document, not the chain
};

// A maker's name, a C string.
struct AUManufName
{
    char name[256];
};

extern std::vector<AUComponentRecord> gAU;
extern int32_t gNumAU;
extern std::vector<AUManufName> AUManufList;
extern int16_t gNumAUManuf;

// The first menu ID a maker's submenu may get.
constexpr int16_t kAUSubMenuFirstID = 2700;
// The Audio Unit menus of the five slots (Insert n > Audio Unit), and the fixed items they begin with.
constexpr int16_t kAUSlotMenuFirstID = 173;
enum : int16_t
{
    kAUItemNone = 1,
    kAUItemBypass = 3,
    kAUItemLoadPreset = 5,
    kAUItemSavePreset = 6,
    kAUFixedItems = 7,
};
// A unit item's command ID is (slot << 16) | (kAUCommandBase + unit index).
constexpr uint32_t kAUCommandBase = 0x4000;

struct AUInsertSlot
{
    std::atomic<uint8_t> active{0};
    uint8_t shown = 0;
    std::atomic<uint8_t> bypass{0};
    std::atomic<uint8_t> stereo{1}; // render two channels; 0 for a mono unit of the maker 'ksWV'
    int16_t unitIndex = -1;
    KTBToolbar* toolbar = nullptr;
    AudioUnit unit = nullptr;
    double sampleRate = 44100.0; // the rate last set on the unit
    AURenderCallbackStruct renderCallback{};
    AudioUnitCarbonView view = nullptr;
    ControlRef viewControl = nullptr;
    WindowRef window = nullptr;
    EventHandlerUPP handlerUPP = nullptr;
    EventHandlerRef handlerRef = nullptr;
    AudioBufferList* bufferList = nullptr; // a cleared 8192-byte block
    int32_t maxFrames = 0;                 // the most frames one render of the unit may ask for
};
extern AUInsertSlot gAUWin[kVSTSlots];
extern HostCallbackInfo gAUHostCallbacks;

// ---- The list and the menus ----

// Start-up: fills the host callbacks, prepares the five slots and starts the platform's scan; once the
// scan has ended (at once when it already has, else at APM_ServeAUScan) lists the installed units
// sorted by name and builds the maker submenus of the five slot menus (Insert n > Audio Unit).
// Bundles the platform could not read are named in one message then. Never waits for the scan.
void APM_ScanForAU();
// The main loop's poll: when APM_ScanForAU left the list to make and the platform's scan has ended
// (with wait, after waiting for it), lists the units into the menus and shows the message. True when
// no list is left to make.
bool APM_ServeAUScan(bool wait);
// All of it at once, waiting for the scan, into the given slot menus (each beginning with the fixed
// items, which a bare menu gets), for count slots; no message.
void APM_ScanForAUInto(MenuRef slotMenus[], int16_t count);
// Appends one record for the component.
void APM_RegisterAU(Component component, uint8_t receivesMIDI, uint8_t pullsDocumentInput);
// Sorts gAU by name: the first characters compared upper-cased (ASCII), the rest as they are.
void APM_AlphabetizeAUList();
// True when a sorts after b by that rule.
bool APM_AUNameAfter(ConstStr255Param a, ConstStr255Param b);
// Names the unnamed units "Unknown: Unknown", gives every unit its maker, sorts the makers and
// appends one item with a submenu of that maker's units to each of count slot menus.
void APM_BuildAUMenus(MenuRef slotMenus[], int16_t count);
// Frees the list and the slots' blocks (quit).
void APM_FreeAU();

// ---- A slot's unit ----

// Opens unit index into slot (0 to 4); the same unit already there only gets its window back.
// 1 when the unit is in the slot, 0 otherwise (the reason shown).
int16_t APM_InstantiateAU(int16_t slot, int16_t index);
// Removes the slot's unit; with closeWindow its window goes too. 1 when removed.
int16_t APM_DeinstantiateAU(int16_t slot, Boolean closeWindow);
// Toggles bypass; switching it off resets the unit (under the plug-in lock). 1 when toggled, 0 when
// the slot is empty or the lock could not be had ("Processor overload.").
int16_t APM_BypassAU(int16_t slot);
// Saves the slot's unit state to a preset file the user names; restores one the user chooses.
void APM_SaveAUPreset(int16_t slot);
void APM_RestoreAUPreset(int16_t slot);
// A preset file holds the unit's state (its class info) as property-list XML (Finder type 'AUpr').
// The same with the file given (no dialog): noErr, else an error code (already reported). A file is
// read whole and checked before the unit is touched; the unit's state is set under the plug-in lock
// ("Processor overload." when it is not free within a second, and nothing changes).
OSStatus APM_SaveAUPresetTo(int16_t slot, const FSSpec& target);
OSStatus APM_RestoreAUPresetFrom(int16_t slot, const FSSpec& source);
// Builds the slot's window (its view and toolbar), or with closeOnly closes it; 0, or -1 on failure.
int16_t APM_SetupAUWindow(int16_t slot, Boolean closeOnly);
// The view of the slot's new window (gAUWin[slot].window): the first view of the unit's view list (its
// own interface), else the generic view, made in the window's root control at the origin with the
// root control's size; the window is then sized to the view's width (at least the toolbar's) and its
// height plus 28 for the toolbar. An own view that cannot be shown here gives way to the generic view.
// 0; on failure the window is disposed and -1.
int16_t APM_InitAUGUI(int16_t slot);
// The slot (0 to 4) whose window is w, -1 for any other window.
int16_t APM_SlotOfAUWindow(WindowRef w);
// Redraws the slot's window; with isUpdate inside BeginUpdate and EndUpdate.
void APM_UpdateAUWindow(int16_t slot, Boolean isUpdate);
// Moves the slot's check mark in its Audio Unit menu and submenus to the item (menu null: clears).
void DoAUCheckmark(MenuRef menu, int16_t item, int16_t slot);
// A choice in a slot's Audio Unit menu (menuID kAUSlotMenuFirstID + slot) or in a maker submenu.
void APM_DoAUMenu(int16_t menuID, int16_t item);
// True for the menus APM_DoAUMenu answers.
bool APM_IsAUMenu(int16_t menuID);

// Tells every active unit the sample rate (a new rate uninitialises it, sets it and initialises it
// again) and resets it, and reads its channels again: what a unit renders is never taken from its
// opening alone. The caller holds the plug-in lock.
void APM_SetAUFormat(double sampleRate);
// Resets every active unit (its rate kept), so that what it renders next starts from a fresh state, and
// reads its channels again. The caller holds the plug-in lock.
void APM_ResetAUs();
// The slot's latency in frames: the unit's latency in seconds times the slot's rate, rounded, read
// from the unit at every ask.
int32_t APM_ReportAULatency(int16_t slot);
// True when any slot holds an active unit.
bool APM_AnyAUActive();
// Sets gInsertsActive when any slot holds an active VST effect or Audio Unit; the audio side runs the
// chain only then.
void RUR_UpdateInsertsActive();

// ---- The audio side ----

// Renders the slot's unit in place over buffers[0] and buffers[1] (frames samples each).
OSStatus APM_ProcessAU(int16_t slot, int32_t frames, int32_t sampleTime, int16_t channels, float** buffers);
// One MIDI message for every active unit that receives MIDI (the chain calls it, holding the lock).
void APM_SendAUMIDI(uint8_t status, uint8_t data1, uint8_t data2, int16_t length);
// The units' input: the chain's channels, or the playing document for a unit that pulls it.
OSStatus APM_OurRenderer(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         uint32_t bus, uint32_t frames, AudioBufferList* data);

// ---- Host callbacks ----
OSStatus APM_HCB_GetBeatAndTempo(void* userData, Float64* currentBeat, Float64* tempo);
OSStatus APM_HCB_GetMusicalTimeLocation(void* userData, uint32_t* deltaSampleOffsetToNextBeat,
                                        Float32* timeSigNumerator, uint32_t* timeSigDenominator,
                                        Float64* currentMeasureDownBeat);
OSStatus APM_HCB_GetTransportState(void* userData, Boolean* isPlaying, Boolean* transportStateChanged,
                                   Float64* currentSampleInTimeLine, Boolean* isCycling,
                                   Float64* cycleStartBeat, Float64* cycleEndBeat);
