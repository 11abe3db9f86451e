#pragma once
// The linear slider: a control whose thumb travels along a straight track, horizontal or vertical,
// showing and editing the float value of its target element. Drawn from bitmaps named in its XML (a
// background, a thumb, a disabled thumb) or, without them, from lines: a grey track and a stroked
// triangle as thumb; optional scale marks and, on a vertical slider with a thumb bitmap, a coloured
// trail below the thumb. The user drags the thumb, clicks the track to make the thumb jump there,
// turns the wheel to step the value, or releases with Option to reset the element to its default.
// Made from XML as "ZSliderClass"; the base of the discrete, metal and meter sliders and the number
// display, which override its geometry, value and drawing operations.
// "Enabled" here is the target element's UI-enabled flag; the control's own flag plays no part.
// Thread: the user-interface thread.

#include "tessel/controls/ZControl.h"
#include "tessel/core/ZColor.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class ZSlider : public ZControl
{
public:
    // A slider with the ZSLIDER message; thumb size and height 0 until the caller sets them.
    ZSlider(const char* name, const ZRect& frame, bool vertical, ZLooper* looper);
    // Reads "thumbsize", "thumbheight", "numberscalemarks" (each -1 when absent), "drawscaletext",
    // "orient", the "bitmap" children (background, thumb, thumb_disabled) and the "color" children
    // (enabledtrail, disabledtrail), then runs TargetSet.
    ZSlider(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZSlider() override;

    // The control's header with "thumbsize", "thumbheight" and "orient"; the body adds the bitmaps.
    // Scale marks, "drawscaletext" and the trail colours are not written.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZSliderClass"); }
    // For the slider's own element: the track length, the value range and the cached value again, and
    // a redraw.
    void HandleElementChanged(long elementId) override;
    void TargetSet() override;
    // Track, scale, then thumb.
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    void MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta) override;
    void FrameResized() override;

    // Sets the element from a pointer position, clamped to the value range, and redraws.
    virtual void MoveThumb(const ZPoint& point, unsigned long modifiers);
    virtual float ValueRange() { return mMaxValue - mMinValue; }
    // The element's minimum and maximum; nothing without a target.
    virtual void SetValueRange();
    // The track length: the extent along the travel axis less twice the thumb size.
    virtual void SetThumbRange();
    virtual long ThumbOffset() { return mThumbOffset; }
    // The thumb's rectangle in view coordinates.
    virtual ZRect ThumbRect();
    // The four setters store only.
    virtual void SetThumbSize(long size) { mThumbSize = size; }
    virtual void SetThumbHeight(long height) { mThumbHeight = height; }
    virtual void SetThumbBitmap(boost::shared_ptr<ZBitmap> bitmap) { mThumbBitmap = bitmap; }
    virtual void SetNumberScaleMarks(long count) { mNumberScaleMarks = count; }
    virtual void DrawTrack(const ZRect& area);
    virtual void DrawThumb(const ZRect& area);
    virtual void DrawScale(const ZRect& area);

    // The thumb's position as a fraction of the track (the maximum at the top of a vertical slider);
    // 0 for an empty value range.
    float NormalValue();

    long ThumbRange() const { return mThumbRange; }
    long ThumbSize() const { return mThumbSize; }
    long ThumbHeight() const { return mThumbHeight; }
    bool IsVertical() const { return mVertical != 0; }
    float MinValue() const { return mMinValue; }
    float MaxValue() const { return mMaxValue; }
    float CachedValue() const { return mCachedValue; }
    long NumberScaleMarks() const { return mNumberScaleMarks; }

protected:
    // Whether the target exists and is enabled for the user interface.
    bool TargetEnabled();
    // The thumb's leading edge along the track in pixels: the track length times NormalValue(),
    // truncated (kept within a range an integer holds).
    long ThumbPosition();
    // The value at a distance d along the track from its start (the minimum end, or the top of a
    // vertical slider); a track of no length maps every distance to one of its ends.
    float ValueAtDistance(long d);
    // The wheel step and the reset of a release with Option, each written to the element as one
    // edit. The slider writes floats; a slider over another kind of element replaces them.
    virtual void StepValue(float step);
    virtual void ResetValue();
    // Ends the slider's mouse capture, if it holds it.
    void EndTracking();

    float mCachedValue = 0.0f;
    long mThumbRange = 0;
    boost::shared_ptr<ZBitmap> mBackgroundBitmap;
    boost::shared_ptr<ZBitmap> mThumbBitmap;
    boost::shared_ptr<ZBitmap> mDisabledThumbBitmap;
    long mVertical = 0;
    float mMinValue = 0.0f;
    float mMaxValue = 1.0f;
    long mThumbSize = 0;
    long mThumbHeight = 0;
    long mNumberScaleMarks = 0;
    long mDrawScaleText = 0;
    long mDrawTrail = 0;
    boost::shared_ptr<ZColor> mEnabledTrailColor;
    boost::shared_ptr<ZColor> mDisabledTrailColor;
    long mThumbOffset = 0;
};

} // namespace orvel
