#pragma once
// A small view that stands for an element's value and opens a horizontal slider on demand: a press on
// the view puts a slider named "popupslider", bound to the same element, into the window right below
// the view and aligned with its right edge, with a rounded light-grey frame and a drop shadow. The
// slider stays open after the drag and closes at the next press anywhere in the window outside it;
// that press goes on to whatever lies under it. A handler registered with the window for ZMOUSEDOWN
// while the slider is open watches for that press. The view draws only what the view base draws from
// its XML. Detached or destroyed while open, it closes the slider first, so neither the slider nor the
// handler stays behind in the window. The class writes no XML.
// Thread: the user-interface thread.

#include "tessel/views/ZView.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

class ZDropShadowAdornment;
class ZPopupSlider;
class ZSlider;

// The window's handler of presses while a pop-up slider is open; refers to the pop-up slider without
// owning it, and is cut loose when the slider closes.
class ZPSSpecialMsgHandler : public ZSpecialMessageHandler
{
public:
    explicit ZPSSpecialMsgHandler(ZPopupSlider* popupSlider) : mPopupSlider(popupSlider) {}
    ~ZPSSpecialMsgHandler() override = default;
    // Hands the press to the pop-up slider's ExternalMouseDown; nothing once cut loose.
    void Invoke(boost::shared_ptr<ZMessage> message) override;

    ZPopupSlider* mPopupSlider;
};

class ZPopupSlider : public ZView
{
public:
    // Reads the last <rect name="sliderframe">, the last <bitmap type="thumb"> (an "id" is required),
    // "thumbsize", "thumbheight" and "numberscalemarks", and makes and styles the slider.
    ZPopupSlider(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZPopupSlider() override;

    // Not available: ZException -2 (source "tessel/common/ZPopupSlider").
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZPopupSliderClass"); }
    // Makes the shadow once, for the window's drawing context.
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    // Binds the slider to the same element.
    void TargetSet() override;
    // Opens the slider.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    // A press in the window while open: closes the slider unless the press lies inside it (edges
    // included). Throws ZException -1 "Couldn't find ClickPoint in Message" without a "ClickPoint".
    virtual void ExternalMouseDown(boost::shared_ptr<ZMessage> message);

    bool IsOpen() const { return mOpenWindow != nullptr; }
    boost::shared_ptr<ZSlider> Slider() const { return mSlider; }
    ZRect SliderFrame() const { return mSliderFrame; }
    boost::shared_ptr<ZPSSpecialMsgHandler> MsgHandler() const { return mMsgHandler; }
    boost::shared_ptr<ZDropShadowAdornment> Shadow() const { return mShadow; }

private:
    // Undoes the opening: the handler leaves the window's table and is cut loose, the slider leaves
    // the window and loses its shadow, and the window is redrawn.
    void Close();

    ZRect mSliderFrame{0, 0, 0, 0};
    boost::shared_ptr<ZSlider> mSlider;
    boost::shared_ptr<ZPSSpecialMsgHandler> mMsgHandler;
    boost::shared_ptr<ZDropShadowAdornment> mShadow;
    // The window the slider is open in; null while closed.
    ZWindow* mOpenWindow = nullptr;
};

} // namespace orvel
