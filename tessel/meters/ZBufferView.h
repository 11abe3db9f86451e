#pragma once
// A graph view that plots the first 129 samples of a float buffer against 129 x positions spread
// evenly from 0 towards 22,050. The buffer comes from the view's target element: a buffer element's
// own samples, or for any other element the ZBuffer pointer under the item "ZBuffer" of the message
// its GetValue answers. The axes, grid, background and plot are the graph view's drawing. Made from
// XML as "ZBufferViewClass"; it reads no vocabulary of its own.
// Thread: the user-interface thread; the samples are copied from the buffer without a lock.

#include "tessel/views/ZGraphView.h"

namespace orvel
{

class ZBuffer;

class ZBufferView : public ZGraphView
{
public:
    static constexpr unsigned long kPoints = 129;

    ZBufferView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZBufferView() override;

    // ZELEMENTCHANGED replots from the target's current buffer and redraws; the rest goes to the view.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZBufferViewClass"); }
    // The graph's surfaces, then the plot area: the bounds less 2 at the left and top, 6 at the
    // right and bottom.
    void AttachedToWindow() override;
    // Sets the x positions and a ramp of y values, then plots the target's buffer when it has one.
    void TargetSet() override;
    void Draw(const ZRect& area) override;
    // Child views of a buffer view are never drawn.
    void DrawOnChildren(const ZRect& area) override {}
    // A press starts mouse tracking and a release ends it; a move does nothing.
    void MouseDown(const ZPoint& where, unsigned long modifiers) override;
    void MouseUp(const ZPoint& where, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& where, unsigned long modifiers) override {}

    // Copies the first 129 samples, plots them and redraws; nothing for a null buffer. A buffer of
    // fewer samples throws ZException -1 before anything changes.
    void SetBuffer(ZBuffer* buffer);

    const float* XValues() const { return mXValues; }
    const float* YValues() const { return mYValues; }

private:
    // The buffer the target offers; null without a target or a buffer.
    ZBuffer* TargetBuffer();

    float mYValues[kPoints] = {};
    float mXValues[kPoints] = {};
};

} // namespace orvel
