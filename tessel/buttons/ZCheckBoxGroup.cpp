/*
 * Draws a check box as the heading of a frame and limits toggling to that heading. The base
 * constructor reads the images and title first, then a label child may replace the title. Draw()
 * and MouseDown() both measure the off image and the title, so their offsets must change together
 * or the clickable area drifts from what is drawn.
 */
#include "tessel/buttons/ZCheckBoxGroup.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZPath.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <cstdlib>

namespace orvel
{

ZCheckBoxGroup::ZCheckBoxGroup(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZCheckBox(element, looper)
{
    if (boost::shared_ptr<ZXMLElement> label = element->GetChildElement("label", 0))
    {
        boost::shared_ptr<ZString> text = label->GetZString("text");
        if (!text)
            ZTHROW(-1, "ZCheckBoxGroup: the label has no \"text\"");
        mTitle = *text;
        if (const char* key = label->GetValue("key"))
        {
            // The lookup fills a separate string, so a failed one leaves the label's own text in
            // place. A key that is not a number becomes 0 through atol.
            ZString localised;
            if (App() && App()->GetLocalizedString(std::atol(key), localised))
                mTitle = localised;
        }
    }
    const long colors = element->NumChildElements("color");
    for (long i = 0; i < colors; i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("color", int(i));
        if (child && child->IsValue("name", "labelcolor"))
            mLabelColor = ZColor(child);
    }
}

long ZCheckBoxGroup::CornerRadius(long width, long height)
{
    // Keeps the radius within half of either side, so opposite corners do not overlap: 100 by 40
    // gives 5, 100 by 7 gives 3 and 4 by 40 gives 2.
    long r = height >= 10 ? 5 : height / 2;
    if (width < 2 * r)
        r = width / 2;
    return r;
}

void ZCheckBoxGroup::Draw(const ZRect&)
{
    const ZRect b = Bounds();
    const long L = b.left, T = b.top, R = b.right, B = b.bottom;
    const long bw = mOffBitmap ? mOffBitmap->Width() : 0;
    const long bh = mOffBitmap ? mOffBitmap->Height() : 0;
    const long tw = StringWidth(mTitle);
    const long th = StringHeight(mTitle);
    auto P = [](long x, long y) { return ZPoint{int32_t(x), int32_t(y)}; };

    SetAntiAliased(true);
    const long r = CornerRadius(R - L, B - T);

    ZPath left;
    // The frame's top lies 6 below the bounds, level with the heading. This half runs from the
    // bottom-left corner up to the top-left one.
    left.AddArc(P(L + r, B - r), r, 90, 90);
    left.AddArc(P(L + r, T + r + 6), r, 180, 90);
    ZPath right;
    // The right and bottom edges sit one pixel inside the bounds.
    right.AddArc(P(R - r - 1, T + r + 6), r, 270, 90);
    right.AddArc(P(R - r - 1, B - r - 1), r, 0, 90);
    right.AddLine(P(L + r, B - 1));

    SetPenColor(kLowlightColor);
    SetPenWidth(1);
    ClearPath();
    AddPathToPath(left);
    StrokePath();
    ClearPath();
    // The top edge resumes 6 past the title: with L 0, an image 16 wide and a title 60 wide, the
    // title spans 28 to 88 and the line starts at 94.
    StrokeLine(P(L + bw + tw + 18, T + 6), P(R - r, T + 6));
    SetPenColor(kHighlightColor);
    AddPathToPath(right);
    StrokePath();
    ClearPath();

    if (ZBitmap* image = ImageToDraw())
        DrawBitmap(image, ZPoint{6, 0});
    SetPenColor(mLabelColor);
    // Centres the title on the image's height: an image 16 high and text 12 high put it 2 below
    // the top.
    DrawString(mTitle, ZRect(int32_t(L + bw + 12), int32_t(T + (bh - th) / 2), int32_t(R), int32_t(B)), false,
               kZStringAlignLeft, true);
}

void ZCheckBoxGroup::MouseDown(const ZPoint& point, unsigned long)
{
    const long bw = mOffBitmap ? mOffBitmap->Width() : 0;
    const long bh = mOffBitmap ? mOffBitmap->Height() : 0;
    const long tw = StringWidth(mTitle);
    // A press elsewhere starts no gesture, so the inherited MouseUp() then finds no tracking to
    // end.
    if (point.y >= 0 && point.y <= bh && point.x > 5 && point.x <= bw + tw + 12)
        Toggle();
}

} // namespace orvel
