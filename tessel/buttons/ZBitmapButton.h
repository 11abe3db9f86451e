#pragma once
// The framework's button: a control that shows one of up to ten images by its state (off or on, held
// down, pointer over it, disabled) and, when clicked, switches its target element between 0 and 1 or,
// in momentary mode with a momentary command, runs that command.
//
// A toggle button acts on the press: it runs its turn-on or turn-off command and writes the other
// state into its element. A momentary button shows its pressed look while the mouse is held on it and
// acts on a release inside it: it runs its momentary command or, without one, turns over as a toggle
// button does. Either way the button holds the mouse from the press to the release, so a plug-in host
// hears of every click as one edit (touched at the press, released at the release, whatever happens
// in between: a drag off the button, the element or the control being disabled, the button being
// detached or destroyed). The button does not change its look when it writes its element: it follows
// the element's change notice when it comes back through the looper.
//
// A press is accepted only while the control is enabled and its element (when it has one) is
// enabled for the user; the command that the click would run must be enabled too.
// Thread: the user-interface thread. Commands run synchronously inside the mouse event.

#include "tessel/controls/ZControl.h"

namespace orvel
{

class ZBitmap;
class ZCommand;

class ZBitmapButton : public ZControl
{
public:
    // Loads the "off" and "on" images from the PNG resources of those names (a null name gives no
    // image) and takes the off image's size.
    ZBitmapButton(const char* name, ZString& offName, ZString& onName, ZLooper* looper);
    // Shares the two images (either may be empty) and takes the off image's size.
    ZBitmapButton(const char* name, boost::shared_ptr<ZBitmap> off, boost::shared_ptr<ZBitmap> on,
                  ZLooper* looper);
    // Reads the "bitmap" children (type and PNG "id"), the "action" children ("when" OnMomentaryClick,
    // OnTurnOn or OnTurnOff with a "command" of the application's command list) and "momentary". The
    // frame takes the off image's size. Throws ZException -1 for a "bitmap" child of a known type
    // without "id", and the command list's exception when an action names a command and the
    // application has no command list.
    ZBitmapButton(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    // Ends a gesture under way and leaves the momentary command's targets.
    ~ZBitmapButton() override;

    // The control's header, with "momentary"="true" for a momentary button.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    // The control's body, then the images set and the commands held.
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // Change notices re-choose the image, the momentary command's too, which carry no "elementid";
    // everything else is the control's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZBitmapButtonClass"); }
    void HandleElementChanged(long elementId) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void DocumentSet() override;
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    void MouseEntered(const ZPoint& point) override;
    void MouseLeft() override;
    void Idle() const override;
    void SetEnabled(bool enabled) override;

    // Stores the mode and chooses the image again.
    virtual void SetMomentary(bool momentary);
    // Holds the command (leaving the targets of the one held before), switches momentary mode on and
    // joins the new command's targets. An empty command only leaves the old one.
    virtual void SetMomentaryCommand(boost::shared_ptr<ZCommand> command);
    // Each replaces the image it names and chooses the image on show again; no resize, no redraw.
    virtual void SetOffBitmap(boost::shared_ptr<ZBitmap> bitmap);
    virtual void SetOnBitmap(boost::shared_ptr<ZBitmap> bitmap);
    virtual void SetPressedBitmap(boost::shared_ptr<ZBitmap> bitmap);
    virtual void SetDisabledOff(boost::shared_ptr<ZBitmap> bitmap);
    virtual void SetDisabledOn(boost::shared_ptr<ZBitmap> bitmap);
    // The target element's value is above 0; false without an element.
    virtual bool On();
    virtual bool HeldDown() { return mHeldDown; }
    // Inverted drawing: an on button shows its image with inverted colours.
    virtual void SetInvertedMode(bool inverted) { mInvertedMode = inverted; }
    // Chooses the image on show from the state; draws nothing.
    virtual void SetCurrent();

    bool IsMomentary() const { return mMomentary; }
    bool MouseOver() const { return mMouseOver; }
    // Enabled, and the momentary command (when held) enabled too: the state the images show.
    bool EffectivelyEnabled();
    boost::shared_ptr<ZBitmap> CurrentBitmap() const { return mCurrentBitmap; }
    // The image of an XML "type" ("off", "on", "press", ...); empty for another word.
    boost::shared_ptr<ZBitmap> Bitmap(const char* type) const;
    boost::shared_ptr<ZCommand> MomentaryCommand() const { return mMomentaryCommand; }
    boost::shared_ptr<ZCommand> TurnOnCommand() const { return mTurnOnCommand; }
    boost::shared_ptr<ZCommand> TurnOffCommand() const { return mTurnOffCommand; }

protected:
    // Runs the turn-off or turn-on command and writes 0 or 1 into the element.
    void TurnOver();
    // Whether a press may act now (see the class comment).
    bool PressAllowed();
    // Ends the press's hold on the mouse, which tells a plug-in host the edit ended.
    void EndGesture();
    // Takes the off image's size, when there is one.
    void SizeToOffBitmap();

    bool mMomentary = false;
    bool mHeldDown = false;
    bool mInvertedMode = false;
    bool mMouseOver = false;
    boost::shared_ptr<ZBitmap> mOffBitmap;
    boost::shared_ptr<ZBitmap> mOnBitmap;
    boost::shared_ptr<ZBitmap> mPressedBitmap;
    boost::shared_ptr<ZBitmap> mPressedWhileOnBitmap;
    boost::shared_ptr<ZBitmap> mPressedWhileOffBitmap;
    boost::shared_ptr<ZBitmap> mDisabledOffBitmap;
    boost::shared_ptr<ZBitmap> mDisabledOnBitmap;
    boost::shared_ptr<ZBitmap> mCurrentBitmap;
    boost::shared_ptr<ZBitmap> mOverBitmap;
    boost::shared_ptr<ZBitmap> mOverWhileOnBitmap;
    boost::shared_ptr<ZBitmap> mOverWhileOffBitmap;
    boost::shared_ptr<ZCommand> mMomentaryCommand;
    boost::shared_ptr<ZCommand> mTurnOnCommand;
    boost::shared_ptr<ZCommand> mTurnOffCommand;

private:
    // The image member of an XML "type"; null for another word.
    boost::shared_ptr<ZBitmap>* Slot(const char* type);
    // The inverted copy of the image on show, remade when that image changes.
    boost::shared_ptr<ZBitmap> mInvertedImage;
    ZBitmap* mInvertedSource = nullptr;
};

// The ten image types in the order they are read and written.
extern const char* const kButtonImageTypes[10];

} // namespace orvel
