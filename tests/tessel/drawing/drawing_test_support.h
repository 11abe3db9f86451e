#pragma once
// An offscreen port with a drawing context over it, for tests that draw and read pixels back.

#include "platform/graphics/QuickDraw.h"
#include "platform/graphics/port.h"
#include "tessel/drawing/ZDrawingContext.h"

#include <boost/shared_ptr.hpp>
#include <cstdlib>

namespace orvel::testing
{

struct Canvas
{
    explicit Canvas(int16_t width = 100, int16_t height = 100)
    {
        Rect bounds{0, 0, height, width};
        NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0);
        dc.reset(new ZDrawingContext(port));
    }
    ~Canvas()
    {
        dc.reset();
        DisposeGWorld(port);
    }
    // Opens a pass with view (0, 0) at the top left.
    void Begin()
    {
        dc->BeginDrawing(nullptr);
        dc->AdjustCGOrigin();
    }
    void End() { dc->EndDrawing(ZRect()); }
    platform::graphics::Pixel At(int x, int y) const
    {
        return platform::graphics::ReadPixel(platform::graphics::PortSurface(port), x, y);
    }
    bool IsWhite(int x, int y) const
    {
        auto p = At(x, y);
        return p.r == 255 && p.g == 255 && p.b == 255;
    }

    GWorldPtr port = nullptr;
    boost::shared_ptr<ZDrawingContext> dc;
};

inline bool Near(int a, int b, int tolerance = 1)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace orvel::testing
