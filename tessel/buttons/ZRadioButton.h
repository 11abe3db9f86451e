#pragma once
// One choice of a radio-button group: a small control that shows its state image (on or off, held
// down, under the pointer, enabled or disabled) with the choice's text beside or below it. It holds
// no element of its own: a press posts its message (the group's ZRADIOBUTTONPRESSED with "button",
// the choice's index) to the group, which writes the element; the element's change comes back through
// the group, which turns the buttons off (ZRADIOOFF) and the chosen one on. Made only by its group.
// For a plug-in host a press is an edit of the group's element, from the press to the release.
// Thread: the user-interface thread.

#include "tessel/controls/ZControl.h"

namespace orvel
{

class ZBitmap;
class ZRadioButtonGroup;

typedef long ZBoxOrient; // 0 horizontal, 1 vertical
typedef long ZLabelLocation; // 0 below, 1 right
enum : long
{
    kBoxHorizontal = 0,
    kBoxVertical = 1,
    kLabelBelow = 0,
    kLabelRight = 1,
};

class ZRadioButton : public ZControl
{
public:
    // The form the group uses: shares the six images (the fifth is the over image, the sixth the
    // pressed one). `group` must be live: the button takes its width (vertical) or height
    // (horizontal) from it, and the other side from the off image.
    ZRadioButton(const char* name, boost::shared_ptr<ZMessage> message, const ZString& label,
                 boost::shared_ptr<ZBitmap> off, boost::shared_ptr<ZBitmap> on, boost::shared_ptr<ZBitmap> disabledOff,
                 boost::shared_ptr<ZBitmap> disabledOn, boost::shared_ptr<ZBitmap> over,
                 boost::shared_ptr<ZBitmap> pressed, ZRadioButtonGroup* group, ZBoxOrient orientation,
                 ZLabelLocation labelLocation, ZLooper* looper);
    // Loads the four images from the PNG resources of those names.
    ZRadioButton(const char* name, boost::shared_ptr<ZMessage> message, const ZString& label, const ZString& off,
                 const ZString& on, const ZString& disabledOff, const ZString& disabledOn, ZRadioButtonGroup* group,
                 ZBoxOrient orientation, ZLabelLocation labelLocation, ZLooper* looper);
    // From a view element's "bitmap" children (the ten button types); no message, no label, vertical
    // with the label right. Throws ZException -1 without an "off" image or for a child without "id".
    ZRadioButton(boost::shared_ptr<ZXMLElement> element, ZRadioButtonGroup* group, ZLooper* looper);
    ~ZRadioButton() override;

    // Not available: ZException -2 (source "tessel/common/ZRadioButton").
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZRADIOOFF turns the button off; everything else is the control's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZRadioButtonClass"); }
    // The group's element: what a press edits.
    boost::shared_ptr<ZElement> Target() override;
    void DetachedFromWindow() override;
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseEntered(const ZPoint& point) override;
    void MouseLeft() override;
    void SetEnabled(bool enabled) override;
    virtual void SetCurrent();

    void SetOn(bool on);
    // Ends a gesture under way and forgets the group, which is going.
    void LeaveGroup();
    bool IsOn() const { return mOn; }
    bool HeldDown() const { return mHeldDown; }
    const ZString& Label() const { return mLabel; }
    boost::shared_ptr<ZBitmap> CurrentBitmap() const { return mCurrentBitmap; }
    // Where Draw puts the image and the label.
    ZPoint BitmapOrigin();
    ZRect LabelRect();

private:
    void SizeToGroup();
    void EndGesture();

    bool mOn = false;
    ZRadioButtonGroup* mGroup;
    ZString mLabel;
    bool mMouseOver = false;
    bool mHeldDown = false;
    boost::shared_ptr<ZBitmap> mOffBitmap;
    boost::shared_ptr<ZBitmap> mOnBitmap;
    boost::shared_ptr<ZBitmap> mDisabledOffBitmap;
    boost::shared_ptr<ZBitmap> mDisabledOnBitmap;
    boost::shared_ptr<ZBitmap> mPressedBitmap;
    boost::shared_ptr<ZBitmap> mPressedWhileOnBitmap;
    boost::shared_ptr<ZBitmap> mPressedWhileOffBitmap;
    boost::shared_ptr<ZBitmap> mCurrentBitmap;
    boost::shared_ptr<ZBitmap> mOverBitmap;
    boost::shared_ptr<ZBitmap> mOverWhileOnBitmap;
    boost::shared_ptr<ZBitmap> mOverWhileOffBitmap;
    ZBoxOrient mOrientation = kBoxVertical;
    ZLabelLocation mLabelLocation = kLabelRight;
};

} // namespace orvel
