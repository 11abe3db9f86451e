#pragma once
// A horizontal bar that shows where its target element's value lies within the element's range: a
// "done" part from the bar's left end up to the value's position and a "todo" part for the rest, over
// a faint drop shadow. It only shows the value and never changes the element. Made from XML as
// "ZProgressBarClass" ("sideoffset", "offset", "height" and <color> children of type "done" and
// "todo"); it cannot be written back.
// Thread: the user-interface thread; the value is read from the element at each redraw.

#include "tessel/controls/ZControl.h"
#include "tessel/core/ZColor.h"

#include <cstdint>

namespace orvel
{

class ZProgressBar : public ZControl
{
public:
    // The vertical flag has no effect: the bar is always horizontal. The bar's top offset and height
    // start at 0 (an empty bar) until set.
    ZProgressBar(const char* name, const ZRect& frame, bool vertical, ZLooper* looper);
    ZProgressBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZProgressBar() override;

    // Both throw ZException -2: a progress bar cannot be written back to XML.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZELEMENTCHANGED and ZELEMENTATTACHED re-read the range and redraw; the rest goes to the control.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZProgressBarClass"); }
    void TargetSet() override;
    void Draw(const ZRect& area) override;
    void FrameResized() override;

    // The bar's length: the view's width less twice the side offset.
    virtual void SetProgressRange();

    float ValueRange() const { return mMax - mMin; }
    // Where the value lies in the range, unclamped; 0 for an empty range.
    float NormalValue();
    // Takes the target element's minimum and maximum; nothing without a target.
    void SetValueRange();
    void DrawProgress();

    int32_t ProgressRange() const { return mProgressRange; }
    int32_t SideOffset() const { return mSideOffset; }
    int32_t Offset() const { return mOffset; }
    int32_t BarHeight() const { return mHeight; }
    ZColor DoneColor() const { return mDoneColor; }
    ZColor TodoColor() const { return mTodoColor; }
    float RangeMin() const { return mMin; }
    float RangeMax() const { return mMax; }
    // The x where the done part ends.
    long DoneEdge();

private:
    void Refresh();

    int32_t mProgressRange = 0;
    ZColor mDoneColor{0, 255, 0, 255};
    ZColor mTodoColor{0, 255, 0, 255};
    float mMin = 0.0f;
    float mMax = 1.0f;
    int32_t mSideOffset = 0;
    int32_t mOffset = 0;
    int32_t mHeight = 0;
};

} // namespace orvel
