#pragma once
// A vertical slider whose track is a level meter: it edits its target element like every slider and
// shows a second element, the meter element, as a green bar rising from the bottom of a meter frame;
// its thumb is a white box carrying the target's value as text with a fixed number of digits. With a
// background bitmap the track is that picture, in either orientation.
// Drawing never throws: a target that is missing or disabled for the user interface draws the meter
// frame and bar faded and the value box in its disabled colours; a horizontal slider without a
// background bitmap draws the slider's own track; a thumb bitmap draws as the slider's thumb.
// The view leaves the meter element's target list when it binds another one and when it goes.
// Made from XML as "ZComboSliderMeterClass"; it cannot write itself as XML.
// Thread: the user-interface thread; the meter element may be written on the audio thread and is read
// only while drawing.

#include "tessel/controls/ZSlider.h"

#include <string>

namespace orvel
{

class ZComboSliderMeter : public ZSlider
{
public:
    // The slider's vocabulary, then "trailingprecision", the "rect" children "meterframe" and
    // "thumbframe" (left, top, width, height) and the "meter" attribute of an "element" child.
    ZComboSliderMeter(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZComboSliderMeter() override;

    // Throw ZException -2 "Implement ExtractHeader\n" and "Implement ExtractBody\n".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZComboSliderMeterClass"); }
    // The meter element's changes redraw the view; the rest are the slider's.
    void HandleElementChanged(long elementId) override;
    // Leaves the meter element; the slider's target is the view's business.
    void DetachFromElements() override;
    // Binds the meter element of the document by name, leaving any earlier one first.
    void DocumentSet() override;
    // A closed document's meter element is left too.
    void DocumentClosed() override;
    void DrawTrack(const ZRect& area) override;
    void DrawThumb(const ZRect& area) override;

    ZRect MeterFrame() const { return mMeterFrame; }
    ZRect ThumbFrame() const { return mThumbFrame; }
    long TrailingPrecision() const { return mTrailingPrecision; }
    boost::shared_ptr<ZElement> MeterElement() const { return mMeterElement; }
    // The bar's top edge for the meter element's level: the meter frame's top plus the share of its
    // height by which the level lies below the maximum, held within the frame.
    long BarTop();

private:
    void LeaveMeter();

    ZRect mMeterFrame;
    ZRect mThumbFrame;
    long mTrailingPrecision = -1;
    std::string mMeterElementName;
    boost::shared_ptr<ZElement> mMeterElement;
};

} // namespace orvel
