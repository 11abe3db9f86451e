#pragma once
// A bitmap button that needs no image resources: each time it is attached to a window it paints its
// own state images in a metal look at the view's size (a grey face with 2 px corner arcs, a drop
// shadow and dark rims, a translucent red tint for the over, on and pressed states, a pressed form
// moved down and right, and the label) into the off, over, on, disabled-off, pressed-while-on and
// pressed-while-off slots. Everything else is the bitmap button's; it writes itself as one.
// Thread: the user-interface thread.

#include "tessel/buttons/ZBitmapButton.h"

namespace orvel
{

class ZMetalButton : public ZBitmapButton
{
public:
    // The bitmap button's vocabulary, then the first <label> ("text", "align"), the last
    // <rect name="buttonframe"> and the <color>s "labeloncolor", "labeloffcolor", "disabledcolor".
    // Makes no images.
    ZMetalButton(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZMetalButton() override = default;

    ZString classNameString() override { return ZString("ZMetalButtonClass"); }
    // Paints the six images for the window's drawing context, chooses the image on show, then
    // attaches as the bitmap button does.
    void AttachedToWindow() override;

    // Each paints the label into one image within the rectangle.
    virtual void DrawOffStateText(ZRect textRect);
    virtual void DrawOverStateText(ZRect textRect);
    virtual void DrawOnStateText(ZRect textRect);
    virtual void DrawDisabledOffStateText(ZRect textRect);

    ZRect ButtonFrame() const { return mButtonFrame; }
    ZStringAlign LabelAlign() const { return mLabelAlign; }
    ZColor LabelOffColor() const { return mLabelOffColor; }
    ZColor LabelOnColor() const { return mLabelOnColor; }
    ZColor DisabledColor() const { return mDisabledColor; }
    const ZString& Label() const { return mLabel; }

private:
    void DrawLabel(ZBitmap* image, ZRect textRect, const ZColor& color);

    ZString mLabel;
    ZStringAlign mLabelAlign = kZStringAlignCenter;
    ZRect mButtonFrame;
    ZColor mLabelOnColor{0, 0, 0, 255};
    ZColor mLabelOffColor{0, 0, 0, 255};
    ZColor mDisabledColor{0, 0, 0, 255};
};

} // namespace orvel
