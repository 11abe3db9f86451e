#pragma once
// The state the Carbon event sources share: handler chains in dispatch, timers, the application and
// dispatcher targets, the running loops, and small helpers for making and sending events.

#include "platform/toolbox/display.h"

#include <map>
#include <memory>
#include <vector>

namespace platform::toolbox
{

struct HandlerCall
{
    struct Step
    {
        std::shared_ptr<HandlerEntry> handler; // or, when null, the standard handler of `target`
        EventTarget* target;
    };
    std::vector<Step> steps;
    size_t index = 0;
};

struct Timer
{
    double due;
    double interval;
    EventLoopTimerUPP proc;
    void* userData;
    bool pending = true;
    bool firing = false;
    bool removed = false;
};

struct CarbonState
{
    EventTarget application;
    EventTarget dispatcher;
    std::vector<std::unique_ptr<Timer>> timers;
    int firingDepth = 0;
    struct ModalLoop
    {
        Window* window;
        bool* quit;
    };
    std::vector<ModalLoop> modalLoops; // innermost last
    std::vector<bool*> loopQuitFlags;  // innermost last
    uint32_t lastClickTicks = 0;
    Point lastClickWhere{-100, -100};
    int16_t clickCount = 0;
    bool quitApplication = false;
};

CarbonState& C();

// Every installed handler and the target it is on, so that a handler reference is checked before it
// is used: one whose target has gone is simply not found.
std::map<EventHandlerRef, EventTarget*>& Installed();

// The standard handlers at the ends of the application's and the dispatcher's chains.
OSStatus ApplicationStandardHandler(EventTarget* target, EventRef event);
OSStatus DispatcherStandardHandler(EventTarget* target, EventRef event);

template <typename T> void SetParam(EventRef e, EventParamName name, EventParamType type, const T& value)
{
    SetEventParameter(e, name, type, sizeof(T), &value);
}

EventRef NewEvent(uint32_t eventClass, uint32_t kind);
OSStatus SendAndRelease(EventRef e, EventTarget* target);

} // namespace platform::toolbox
