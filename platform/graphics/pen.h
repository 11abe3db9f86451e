#pragma once
// How QuickDraw's pen and transfer modes become cairo sources and operators. Shared by the shape,
// region and text drawing of this layer.

#include "platform/graphics/port.h"

namespace platform::graphics
{

// Sets cr's source and operator to draw `pat` in transfer mode `mode` with the port's colours.
// Pattern modes and source modes are treated alike (patCopy as srcCopy, and so on).
void SetPenSource(cairo_t* cr, const Port* port, const Pattern& pat, int16_t mode);

// The same for erasing: the background pattern in the background colour, copied.
void SetEraseSource(cairo_t* cr, const Port* port);

// Whether every bit of the pattern is set (solid foreground).
bool IsSolid(const Pattern& pat);

} // namespace platform::graphics
