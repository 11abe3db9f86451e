#pragma once
// A check box that heads a group frame: an etched frame with quarter-circle corners over the whole
// view, its top edge left open where the box's image and title sit at the top-left. Only a press on
// the heading toggles the element; child views inside the frame draw and take clicks themselves. The
// title comes from "title", a <label> child's "text" or, when the application's strings hold it, the
// localised text of the label's "key"; it is drawn in the "labelcolor" colour.
// Thread: the user-interface thread.

#include "tessel/buttons/ZCheckBox.h"

namespace orvel
{

class ZCheckBoxGroup : public ZCheckBox
{
public:
    // Throws ZException -1 for a <label> child without "text", besides the check box's own refusals.
    ZCheckBoxGroup(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZCheckBoxGroup() override = default;

    // The view's XML only.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override { return ZView::ExtractHeader(); }
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override { ZView::ExtractBody(element); }
    ZString classNameString() override { return ZString("ZCheckBoxGroupClass"); }
    // Keeps the frame of the XML: does nothing.
    void AttachedToWindow() override {}
    void Draw(const ZRect& area) override;
    // Toggles for a press on the heading: 0 <= y <= image height and 5 < x <= image width + title width
    // + 12.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;

    ZColor LabelColor() const { return mLabelColor; }
    // The frame's corner radius for bounds of that size.
    static long CornerRadius(long width, long height);

    static constexpr ZColor kHighlightColor{168, 168, 168, 255};
    static constexpr ZColor kLowlightColor{112, 112, 112, 255};

private:
    ZColor mLabelColor{0, 255, 0, 255};
};

} // namespace orvel
