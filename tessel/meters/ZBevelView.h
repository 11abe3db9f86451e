#pragma once
// Two decorative leaf views that take no input and watch no element.
//
// ZBevelView draws a box edge as a bevel: with "radius" 0 (the square style) "bevelsize" graded lines
// per edge whose colours run from the highlight (top and left) or the lowlight (bottom and right)
// towards the base colour; with any other radius a fixed translucent recessed outline with rounded
// corners. Made from XML as "ZBevelViewClass"; it cannot be written back.
//
// ZMetalDividerView draws a groove across the middle of the view, a faint dark line beside a faint
// light one: vertical when the view is taller than wide, horizontal otherwise. Made from XML as
// "ZMetalDividerViewClass".
// Thread: the user-interface thread.

#include "tessel/core/ZColor.h"
#include "tessel/views/ZView.h"

#include <cstdint>

namespace orvel
{

class ZBevelView : public ZView
{
public:
    // The view's vocabulary, "bevelsize", "radius" and the <color> children named "bevelhighlight",
    // "bevellowlight" and "bevelbase".
    ZBevelView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZBevelView() override;

    // Both throw ZException -2: a bevel view cannot be written back to XML.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZBevelViewClass"); }
    void Draw(const ZRect& area) override;

    // Each draws its style over the view's whole bounds.
    virtual void DrawSquareBox(const ZRect& area);
    virtual void DrawRoundedBox(const ZRect& area);

    int32_t BevelSize() const { return mBevelSize; }
    int32_t Radius() const { return mRadius; }
    ZColor HighlightColor() const { return mHighlightColor; }
    ZColor LowlightColor() const { return mLowlightColor; }
    ZColor BaseColor() const { return mBaseColor; }
    // The corner radius the rounded style uses for the current bounds.
    long CornerRadius() const;

private:
    int32_t mBevelSize = 0;
    int32_t mRadius = 0;
    ZColor mHighlightColor{0, 255, 0, 255};
    ZColor mLowlightColor{0, 255, 0, 255};
    ZColor mBaseColor{0, 255, 0, 255};
};

class ZMetalDividerView : public ZView
{
public:
    ZMetalDividerView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZMetalDividerView() override;

    ZString classNameString() override { return ZString("ZMetalDividerViewClass"); }
    void Draw(const ZRect& area) override;
};

} // namespace orvel
