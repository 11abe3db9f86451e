#pragma once
// The cursor the program last set, as the backend shows it and tests read it; and where cursor
// resources come from.

#include "platform/toolbox/Cursors.h"

#include <vector>

namespace platform::toolbox
{

struct CursorInfo
{
    int32_t id = 0; // a cursor resource ID, or a theme cursor number when theme is set
    bool theme = true;
    bool visible = true;
};

const CursorInfo& CurrentCursorInfo();

// Where cursor resources come from when a loader is installed (tests and tools): 16x16 premultiplied
// ARGB pixels and the hot spot; false when there is no such cursor. Without one, black-and-white
// cursors are read from 'CURS' resources and there are no colour cursors.
using CursorLoader = bool (*)(int16_t id, bool colour, uint32_t pixels[256], Point* hotSpot);
void SetCursorLoader(CursorLoader loader);

} // namespace platform::toolbox
