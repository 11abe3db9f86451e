/*
 * Paints a metal button's state images in code and hands them to the bitmap button through its
 * image slots. The constructor gathers the label, frame and colours; AttachedToWindow() does the
 * painting, because the size and the window's drawing context are taken then. The off image is
 * painted first and copied for the over, on and disabled images, while the two pressed images are
 * built from the shared shadow mask and gradient. Labels go on last, once the copies exist.
 */
#include "tessel/buttons/ZMetalButton.h"

#include "tessel/buttons/ZButtonXMLReading.h"
#include "tessel/core/ZPath.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZShading.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

namespace
{

ZPoint P(long x, long y)
{
    return ZPoint{int32_t(x), int32_t(y)};
}

// A rounded rectangle of corner radius 2 around the four corner centres.
ZPath Rounded(long l, long t, long r, long b)
{
    ZPath path;
    // The arcs run clockwise from the top-left corner, each a quarter turn from its starting
    // angle. The centres must lie 2 inside the wanted edges, since the radius reaches back out to
    // them.
    path.AddArc(P(l, t), 2, 180, 90);
    path.AddArc(P(r, t), 2, 270, 90);
    path.AddArc(P(r, b), 2, 0, 90);
    path.AddArc(P(l, b), 2, 90, 90);
    return path;
}

void Stroke(ZBitmap& image, const ZPath& path, const ZColor& color)
{
    image.SetPenColor(color);
    image.AddPathToPath(path);
    image.StrokePath();
    // Empties the image's path so that the next stroke does not draw this one again in another
    // colour.
    image.ClearPath();
}

} // namespace

ZMetalButton::ZMetalButton(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZBitmapButton(element, looper), mLabel("")
{
    if (boost::shared_ptr<ZXMLElement> label = element->GetChildElement("label", 0))
    {
        if (boost::shared_ptr<ZString> text = label->GetZString("text"))
            mLabel = *text;
        ReadLabelAlign(*label, mLabelAlign);
    }
    // The whole view is the default and must be set first, because ReadNamedRect() leaves the
    // rectangle alone when there is no "buttonframe" child.
    mButtonFrame = Bounds();
    ReadNamedRect(*element, "buttonframe", mButtonFrame);
    ReadLabelColors(*element, mLabelOnColor, mLabelOffColor, mDisabledColor);
}

void ZMetalButton::DrawLabel(ZBitmap* image, ZRect textRect, const ZColor& color)
{
    // The state text methods are public and can be called before attachment has made the images.
    if (!image)
        return;
    image->SetPenColor(color);
    // Each image is a drawing target of its own, so the view's font has to be set on it before the
    // text is drawn.
    image->SetFont(Font());
    image->DrawString(mLabel, textRect, true, mLabelAlign, true);
}

void ZMetalButton::DrawOffStateText(ZRect textRect)
{
    DrawLabel(mOffBitmap.get(), textRect, mLabelOffColor);
}

void ZMetalButton::DrawOverStateText(ZRect textRect)
{
    DrawLabel(mOverBitmap.get(), textRect, mLabelOffColor);
}

void ZMetalButton::DrawOnStateText(ZRect textRect)
{
    DrawLabel(mOnBitmap.get(), textRect, mLabelOffColor);
}

void ZMetalButton::DrawDisabledOffStateText(ZRect textRect)
{
    DrawLabel(mDisabledOffBitmap.get(), textRect, mDisabledColor);
}

void ZMetalButton::AttachedToWindow()
{
    boost::shared_ptr<ZDrawingContext> dc = Window() ? Window()->GetDrawingContext() : nullptr;
    const long W = Width(), H = Height();
    const long l = mButtonFrame.left, t = mButtonFrame.top, r = mButtonFrame.right, b = mButtonFrame.bottom;
    const ZRect F = mButtonFrame;
    // The frame moved by one pixel right and down, for the pressed images.
    const ZRect F1(F.left + 1, F.top + 1, F.right + 1, F.bottom + 1);
    // A view without area has no images to paint.
    if (W > 0 && H > 0)
    {
        // For a frame from 0,0 to 80,20 the corner centres are 2,2 and 78,18, so the arcs touch
        // the frame's edges.
        const ZPath outline = Rounded(l + 2, t + 2, r - 2, b - 2);
        // The outline is stroked in two parts to give it two greys: this one goes down the right
        // side, round the bottom and up the left side, and topRim closes it across the top.
        ZPath lowerRim;
        lowerRim.MoveToPoint(P(r, t + 2));
        lowerRim.AddLine(P(r, b - 2));
        lowerRim.AddArc(P(r - 2, b - 2), 2, 0, 90);
        lowerRim.AddArc(P(l + 2, b - 2), 2, 90, 90);
        lowerRim.AddLine(P(l, t + 2));
        ZPath topRim;
        topRim.AddArc(P(l + 2, t + 2), 2, 180, 90);
        topRim.AddArc(P(r - 2, t + 2), 2, 270, 90);
        ZPath bottomLine;
        bottomLine.MoveToPoint(P(r - 1, b - 1));
        bottomLine.AddLine(P(l + 1, b - 1));
        const ZPath pressedOutline = Rounded(l + 3, t + 3, r - 1, b - 1);
        // Starts one pixel lower than pressedOutline, which leaves a row of flat grey along the
        // pressed button's top edge.
        const ZPath pressedFace = Rounded(l + 3, t + 4, r - 1, b - 1);

        auto NewImage = [&] { return boost::shared_ptr<ZBitmap>(new ZBitmap(W, H, dc, true, false)); };

        // Holds a black silhouette of the button that serves just to derive the shadow mask; it is
        // not shown itself.
        ZBitmap scratch(W, H, dc, true, true);
        scratch.SetBrushColor(ZColor{0, 0, 0, 255});
        scratch.SetClippingPath(outline);
        scratch.FillRect(Bounds());
        boost::shared_ptr<ZBitmap> mask = scratch.CreateShadowMask(0, 2, 2, ZColor{0, 0, 0, 255});
        const ZShader face(P(l, b), P(l, t),
                           ZLinearGradientShader::Create(ZColor{137, 137, 137, 255}, ZColor{193, 193, 193, 255},
                                                         0.5f, 0.5f));

        boost::shared_ptr<ZBitmap> off = NewImage();
        // The shadow goes down before the clipping path is set, as the clip would cut away the
        // part that falls outside the outline.
        off->DrawBitmap(mask.get(), P(0, 0), 0.3f);
        off->SetBrushColor(ZColor{170, 170, 170, 255});
        off->SetClippingPath(outline);
        off->FillRect(F);
        off->DrawShading(face, off->Bounds());
        Stroke(*off, lowerRim, ZColor{0, 0, 0, 255});
        Stroke(*off, topRim, ZColor{45, 45, 45, 255});
        Stroke(*off, bottomLine, ZColor{57, 57, 57, 125});
        mOffBitmap = off;

        // Copies the finished off image and lays red over it, so it must run after the rims are
        // stroked and before any label is drawn. Alpha 25 of 255 is about a tenth, 89 about a
        // third.
        auto Tinted = [&](uint8_t alpha)
        {
            boost::shared_ptr<ZBitmap> image = NewImage();
            image->DrawBitmap(off.get(), P(0, 0), 1.0f);
            image->SetClippingPath(outline);
            image->SetBrushColor(ZColor{255, 0, 0, alpha});
            image->FillRect(F);
            return image;
        };
        mOverBitmap = Tinted(25);
        mOnBitmap = Tinted(89);
        boost::shared_ptr<ZBitmap> disabled = NewImage();
        disabled->DrawBitmap(off.get(), P(0, 0), 1.0f);
        mDisabledOffBitmap = disabled;

        // Built from the mask instead of the off image because the shape is shifted; the shadow is
        // stronger here, at 0.45 against 0.3.
        auto Pressed = [&](uint8_t alpha)
        {
            boost::shared_ptr<ZBitmap> image = NewImage();
            image->DrawBitmap(mask.get(), P(0, 0), 0.45f);
            image->SetBrushColor(ZColor{170, 170, 170, 255});
            image->SetClippingPath(pressedOutline);
            image->FillRect(F1);
            image->SetClippingPath(pressedFace);
            image->DrawShading(face, image->Bounds());
            image->SetBrushColor(ZColor{255, 0, 0, alpha});
            image->FillRect(F1);
            return image;
        };
        mPressedWhileOnBitmap = Pressed(89);
        mPressedWhileOffBitmap = Pressed(25);

        // The font must be set before StringHeight(), or the label would be measured in a
        // different one.
        off->SetFont(Font());
        const long h = off->StringHeight(mLabel);
        // Centres one line of text in the frame: top 0, bottom 20 and a text height of 12 give a
        // rectangle from 4 to 16.
        const int32_t top = int32_t(t + ((b - t) - h) / 2);
        const ZRect R(F.left, top, F.right, int32_t(top + h));
        // These four are virtual, so a subclass can paint a state's text its own way. They run
        // after the copies were taken; a label drawn on the off image earlier would show beneath
        // the others' own.
        DrawOffStateText(R);
        DrawOverStateText(R);
        DrawOnStateText(R);
        DrawDisabledOffStateText(R);
        // The pressed label moves by 2 pixels, although the pressed shape moves by 1.
        const ZRect R2(R.left + 2, R.top + 2, R.right + 2, R.bottom + 2);
        for (ZBitmap* image : {mPressedWhileOnBitmap.get(), mPressedWhileOffBitmap.get()})
            DrawLabel(image, R2, mLabelOffColor);
    }
    // The slots now hold new bitmaps, so the image on show is chosen again before the base class
    // attaches.
    SetCurrent();
    ZBitmapButton::AttachedToWindow();
}

} // namespace orvel
