#pragma once
// A check box for a discrete element: an off or on image with a title to its right. A click anywhere
// in the view switches the element between 0 and 1 (any value above 0 counts as on); the box repaints
// when the element's change comes back through the looper. It is a plain view: no enabled state and
// no value of its own. While the mouse button is down the box holds the mouse, so that a plug-in host
// hears of the click as one edit of the element (touched at the press, released at the release).
// Thread: the user-interface thread.

#include "tessel/views/ZView.h"

namespace orvel
{

class ZBitmap;

class ZCheckBox : public ZView
{
public:
    // Reads "title" and the "bitmap" children of type "off" and "on" (each with the PNG resource's
    // "id"). Throws ZException -1 when no "off" image is named or a "bitmap" child of either type has
    // no "id": the box's height and the title's place come from the off image.
    ZCheckBox(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    // Shares the two bitmaps; either may be empty, in which case that state draws no image.
    ZCheckBox(const char* name, const ZString& title, boost::shared_ptr<ZBitmap> off, boost::shared_ptr<ZBitmap> on,
              ZLooper* looper);
    // Loads each image from the PNG resource of that name; a null name leaves that image empty.
    ZCheckBox(const char* name, const ZString& title, const ZString& offName, const ZString& onName,
              ZLooper* looper);
    ~ZCheckBox() override;

    // ZELEMENTCHANGED repaints; everything else is the view's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZCheckBoxClass"); }
    // Takes the off image's height; the width stays.
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;

    // The element's value is above 0; false without an element.
    bool On();

    boost::shared_ptr<ZBitmap> OffBitmap() const { return mOffBitmap; }
    boost::shared_ptr<ZBitmap> OnBitmap() const { return mOnBitmap; }
    const ZString& Title() const { return mTitle; }

protected:
    // Writes the other state into the element (1 when off, 0 when on), with notification.
    void Toggle();
    // The press's hold on the mouse, started by a toggling press and ended by the release, by
    // detaching or by destruction, so the host always hears the release of what it was told was
    // touched.
    void BeginGesture();
    void EndGesture();
    // The image for the state drawn: the on image for a value of exactly 1.
    ZBitmap* ImageToDraw();

    boost::shared_ptr<ZBitmap> mOffBitmap;
    boost::shared_ptr<ZBitmap> mOnBitmap;
    ZString mTitle;
};

// Loads the image of a "bitmap" child from its "id" for the view's application; throws ZException -1
// naming the class and the type when the child has no "id".
boost::shared_ptr<ZBitmap> LoadNamedBitmap(const boost::shared_ptr<ZXMLElement>& child, const ZApp* app,
                                           const char* className, const char* type);

} // namespace orvel
