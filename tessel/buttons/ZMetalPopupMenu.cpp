/*
 * Paints the face of a popup menu in code: a rounded grey body, a darker strip at the right and
 * two small arrows in that strip. Draw() makes the bitmap when there is none and leaves the rest
 * of the drawing to ZPopupMenu. The painting goes from back to front under one rounded clip, and
 * narrower clips and transforms are confined to saved graphics states.
 */
#include "tessel/buttons/ZMetalPopupMenu.h"

#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/core/ZPath.h"
#include "tessel/drawing/ZBitmap.h"

namespace orvel
{

// One grey level for each line that ConstructMenuBitmap() strokes. Its loops count to a literal
// 18, so the length of both tables and those loops must change together.
const uint8_t ZMetalPopupMenu::kLabelBkgdColors[18] = {251, 249, 246, 245, 245, 245, 245, 245, 233,
                                                       233, 233, 233, 233, 234, 236, 239, 244, 134};
const uint8_t ZMetalPopupMenu::kTriangleBkgdColors[18] = {227, 209, 206, 201, 199, 194, 191, 186, 169,
                                                          154, 148, 142, 137, 132, 127, 124, 146, 137};

boost::shared_ptr<ZXMLElement> ZMetalPopupMenu::ExtractHeader()
{
    ZTHROW_FROM(-2, "Implement ExtractHeader\n", "tessel/common/ZMetalPopupMenu", 32);
}

void ZMetalPopupMenu::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW_FROM(-2, "Implement ExtractBody\n", "tessel/common/ZMetalPopupMenu", 33);
}

void ZMetalPopupMenu::Draw(const ZRect& area)
{
    // The bitmap is kept once made, so later draws reuse it. A view without area leaves the
    // pointer empty, and the next draw tries again.
    if (!mMenuBitmap)
        ConstructMenuBitmap();
    ZPopupMenu::Draw(area);
}

void ZMetalPopupMenu::ConstructMenuBitmap()
{
    const long w = Width();
    const long h = Height();
    if (w <= 0 || h <= 0)
        return;
    boost::shared_ptr<ZBitmap> face(new ZBitmap(w, h, DrawingContext(), true, false));
    auto P = [](long x, long y) { return ZPoint{int32_t(x), int32_t(y)}; };
    auto Grey = [](uint8_t g) { return ZColor{g, g, g, 255}; };

    face->SetBrushColor(ZColor{233, 233, 233, 255});
    face->SetAntiAliased(true);
    ZPath outline;
    outline.AddArc(P(6, 6), 6, 180, 90);
    outline.AddArc(P(w - 6, 6), 6, 270, 90);
    outline.AddArc(P(w - 6, h - 6), 6, 0, 90);
    outline.AddArc(P(6, h - 6), 6, 90, 90);
    face->SetClippingPath(outline);
    face->FillRect(ZRect(0, 0, int32_t(w), int32_t(h)));
    // The lines lie at y 1 to 18 whatever the height; a taller menu keeps the plain fill below
    // them.
    for (long i = 0; i < 18; i++)
    {
        face->SetPenColor(Grey(kLabelBkgdColors[i]));
        face->StrokeLine(P(0, i + 1), P(w, i + 1));
    }
    {
        // Limits the strip's clip to this block; left in force, it would cut the final border down
        // to the right-hand side.
        ZDrawingContext::ZSaveGraphicsState saved(face);
        ZPath strip;
        // The strip is 17 wide: in a menu 100 wide it runs from 83 to 100, with its right corners
        // following the outline.
        strip.MoveToPoint(P(w - 17, 0));
        strip.AddArc(P(w - 6, 6), 6, 270, 90);
        strip.AddArc(P(w - 6, h - 6), 6, 0, 90);
        strip.AddLine(P(w - 17, h));
        face->SetBrushColor(ZColor{176, 176, 176, 255});
        face->SetClippingPath(strip);
        face->FillRect(ZRect(0, 0, int32_t(w), int32_t(h)));
        for (long i = 0; i < 18; i++)
        {
            face->SetPenColor(Grey(kTriangleBkgdColors[i]));
            face->StrokeLine(P(w - 17, i + 1), P(w, i + 1));
        }
    }
    // An upward triangle 12 wide and 8 high with its tip at 6,0, used for both arrows.
    ZPath arrow;
    arrow.MoveToPoint(P(12, 8));
    arrow.AddLine(P(0, 8));
    arrow.AddLine(P(6, 0));
    arrow.AddLine(P(12, 8));
    {
        ZDrawingContext::ZSaveGraphicsState saved(face);
        // Halved in size, the arrow covers 6 by 4: in a menu 100 wide, x 87 to 93 and y 4 to 8.
        face->SetTranslation(P(w - 13, 4));
        face->SetScale(0.5f, 0.5f);
        face->SetBrushColor(ZColor{0, 0, 0, 255});
        face->ClearPath();
        face->AddPathToPath(arrow);
        face->FillPath();
    }
    {
        ZDrawingContext::ZSaveGraphicsState saved(face);
        face->SetTranslation(P(w - 13, 15));
        // The negative vertical scale turns the triangle over, so it extends upwards from y 15:
        // the base lies at 11 and the tip at 15.
        face->SetScale(0.5f, -0.5f);
        face->SetBrushColor(ZColor{0, 0, 0, 255});
        face->ClearPath();
        face->AddPathToPath(arrow);
        face->FillPath();
    }
    face->SetPenColor(ZColor{0, 0, 0, 128});
    // The outline is still the clip, so the outer half of this 2-wide stroke is cut off and about
    // one pixel shows inside the edge.
    face->SetPenWidth(2);
    face->ClearPath();
    face->AddPathToPath(outline);
    // Joins the last arc to the first; without it the left side would have no border.
    face->ClosePath();
    face->StrokePath();
    mMenuBitmap = face;
}

} // namespace orvel
