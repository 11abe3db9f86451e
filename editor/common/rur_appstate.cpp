/*
 * Gives the event loop's shared state its starting values, and converts a Carbon mouse-down to an
 * old-style record, refreshing the global modifier-key flags as it does so.
 */
#include "editor/common/rur_appstate.h"

#include "editor/common/dialog_helpers.h"

uint8_t gAppHidden = 0, gTransportHiding = 0;
Str255 gTransportText = {0};
int16_t gAutoFront = -1;
uint32_t gAutoFrontTime = 0xFFFFFFFF;
uint8_t gDontAutoFront = 0;
int16_t gNBDelay = 0;
uint8_t kbdALPHA = 0;
Rect gScreenSpace{}, gDragArea{};

EventRecord RUR_MouseDownRecord(EventRef event, Point where)
{
    // Stays 0 if the event carries no modifiers, so all four key flags are then cleared.
    uint32_t modifiers = 0;
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                      &modifiers);
    EventRecord record{};
    record.what = mouseDown;
    record.where = where;
    // Seconds to ticks, rounded to the nearest: 2.51 s is 150.6, plus 0.5 is 151.1, cut to 151.
    record.when = uint32_t(GetEventTime(event) * 60 + 0.5);
    record.modifiers = EventModifiers(modifiers);
    kbdCMD = (modifiers & cmdKey) != 0;
    kbdOPT = (modifiers & optionKey) != 0;
    kbdSHIFT = (modifiers & shiftKey) != 0;
    kbdCTL = (modifiers & controlKey) != 0;
    return record;
}
