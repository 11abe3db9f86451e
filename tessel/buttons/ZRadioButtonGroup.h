#pragma once
// A control bound to a discrete element that shows one radio button per choice, in choice order, in a
// "radiobox" view that lays them out in a row or a column, centred along it. It keeps exactly the
// button of the element's current choice on: a press on a button writes that button's index into the
// element (ZRADIOBUTTONPRESSED, through the looper), and the element's change message comes back to
// the group, which turns every button off and the chosen one on. The group paints nothing itself.
// Thread: the user-interface thread.

#include "tessel/buttons/ZRadioButton.h"

namespace orvel
{

// The box that holds a group's buttons: lays its children out one after the other along its
// orientation in child order, each keeping its size, the run centred along the axis with no gap and
// each child centred across it; again whenever it is resized or attached.
class ZRadioBox : public ZView
{
public:
    ZRadioBox(const char* name, const ZRect& frame, ZBoxOrient orientation, ZLooper* looper);
    void AttachedToWindow() override { Layout(); }
    void FrameResized() override { Layout(); }
    void Layout();
    ZBoxOrient Orientation() const { return mOrientation; }

private:
    ZBoxOrient mOrientation;
};

class ZRadioButtonGroup : public ZControl
{
public:
    // Reads "orient", "labellocation", the "bitmap" children ("off", "on", "disabled_off",
    // "disabled_on", "pressed", "over") and the last <rect name="buttonbounds">. Throws ZException -1
    // without an "off" image (every button sizes itself from it) or for a child without "id".
    ZRadioButtonGroup(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    // Loads the off and on images from the two names; vertical, labels right, buttons of size 0.
    ZRadioButtonGroup(const char* name, boost::shared_ptr<ZMessage> message, boost::shared_ptr<ZString> offName,
                      boost::shared_ptr<ZString> onName, ZLooper* looper);
    ~ZRadioButtonGroup() override;

    // The control's header with "orient" and "labellocation".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    // The control's body, the images set and the button bounds.
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZRadioButtonGroupClass"); }
    void AttachedToWindow() override;
    // Replaces the box and its buttons with one off button per choice of the new element. Throws
    // ZException -1 when the element has choices and the group has no off image.
    void TargetSet() override;
    void Draw(const ZRect&) override {}

    boost::shared_ptr<ZRadioBox> Box() const { return mBox; }
    // The button of choice i; empty when there is none.
    boost::shared_ptr<ZRadioButton> Button(long i) const;
    ZBoxOrient Orientation() const { return mOrientation; }
    ZLabelLocation LabelLocation() const { return mLabelLocation; }
    ZRect ButtonBounds() const { return mButtonBounds; }
    boost::shared_ptr<ZBitmap> Bitmap(const char* type) const;

private:
    // Turns every button off, the current choice's on, and gives every button the element's
    // user-interface enabled state.
    void Synchronise();
    // Writes a pressed button's index, when it names one of the element's choices.
    void Pressed(const boost::shared_ptr<ZMessage>& message);

    boost::shared_ptr<ZRadioBox> mBox;
    boost::shared_ptr<ZBitmap> mOffBitmap;
    boost::shared_ptr<ZBitmap> mOnBitmap;
    boost::shared_ptr<ZBitmap> mDisabledOffBitmap;
    boost::shared_ptr<ZBitmap> mDisabledOnBitmap;
    boost::shared_ptr<ZBitmap> mOverBitmap;
    boost::shared_ptr<ZBitmap> mPressedBitmap;
    ZBoxOrient mOrientation = kBoxVertical;
    ZRect mButtonBounds{0, 0, 0, 0};
    ZLabelLocation mLabelLocation = kLabelRight;
};

} // namespace orvel
