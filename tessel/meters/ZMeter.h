#pragma once
// The segmented level meter: a value control that shows the level of one to eight channels as strips
// of lit and unlit segments, with a clip lamp per channel, an optional dB scale and, on vertical
// meters, a glass cover over the strips. The strips come from PNG images named in the XML, from the
// bitmap setters, or are composed from the segment sizes and colours of the XML when the meter is
// attached to a window.
//
// One channel shows the control's own target element, which notifies the meter. Two to eight
// channels show the document elements named by the target name followed by the channel number
// ("OutPeakChannel0", ...); the meter polls them on every animation frame and every redraw. A level
// follows a rise at once and falls towards a lower value over the decay time, measured from the last
// rise of any channel. Reaching the top of the range latches the channel's clip lamp; a click on the
// meter clears the lamps, and a click in the top 11 rows of the meter rectangle also resets the clip
// counts (through the document's meter bay of the same name when there is one).
//
// Made from a <view> element through the class registry as "ZMeterClass"; it cannot be written back.
// Thread: the user-interface thread. The level elements are written by the audio thread and read
// here without a lock (one aligned float each).

#include "tessel/controls/ZControl.h"
#include "tessel/core/ZColor.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZBitmap;
class ZMeterBay;

extern const int32_t kMeterTopGap;
extern const int32_t kMeterBottomGap;
extern const int32_t kLeftSideGlassCoverOffsets[8];
extern const int32_t kRightSideGlassCoverOffsets[8];
extern const ZColor kGlassHighlightColors[8];

class ZMeter : public ZControl
{
public:
    static constexpr long kMaxChannels = 8;

    // Reads the vocabulary of the meter: "numberscalemarks", "drawscaletext", "scalelocation",
    // "numchannels" (above 8 throws ZException -1; a negative count is taken as 0, a meter without
    // channels), the "ClipCount" of the <element> children, the <rect> named "meter", the <bitmap>
    // children ("unlit", "lit", "clipunlit", "cliplit") and, without bitmaps, "segmentwidth",
    // "segmentheight", "metertransition" and the <color> children ("unlit", "stage1".."stage3").
    ZMeter(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Sized to the rectangle's width and height; its position is not used.
    ZMeter(const char* name, const ZRect& rect, bool vertical, ZLooper* looper);
    // Takes the two strips and the size of the unlit one.
    ZMeter(const char* name, boost::shared_ptr<ZBitmap> unlit, boost::shared_ptr<ZBitmap> lit, bool vertical,
           ZLooper* looper);
    // The two strings name the PNG images of the unlit and lit strips, loaded from the application's
    // resources; the view takes the size of the unlit strip (an empty name loads nothing).
    ZMeter(const char* name, ZString& unlitName, ZString& litName, bool vertical, ZLooper* looper);
    ~ZMeter() override;

    // A meter cannot be written back to XML: both throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZSLIDER ("SliderValue") sets the target's value and redraws; the rest goes to the control.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZMeterClass"); }
    // Updates every channel, then redraws unless the window redraws idle views itself.
    void HandleElementChanged(long elementId) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    // Binds the level and clip-count elements and the meter bay of a multi-channel meter.
    void DocumentSet() override;
    void Draw(const ZRect& area) override;
    // Clears every clip latch; in the clip area also resets the clip counts.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void Idle() const override;
    void Animate() override;

    // The level as a fraction of the element's range; the value unchanged without an element, and 0
    // for an element whose range is empty.
    virtual float ConvertElementFromRange(boost::shared_ptr<ZElement> element, float value);
    // The gap between channel strips in pixels.
    virtual long CalcMeterSpacing();
    virtual float GetMaxDB() { return mMaxDB; }
    virtual void SetMaxDB(float db) { mMaxDB = db; }
    virtual float GetMinDB() { return mMinDB; }
    virtual void SetMinDB(float db) { mMinDB = db; }
    virtual void DrawScale(const ZRect& area);
    virtual void DrawMeterBackground(const ZRect& area);
    virtual void DrawMeterClipBackground(const ZRect& area);
    // Does nothing in this class.
    virtual void DrawPeak(const ZRect& area) {}
    virtual void UpdateLevel(long channel);

    void SetUnlit(boost::shared_ptr<ZBitmap> bitmap) { mUnlit = bitmap; }
    void SetLit(boost::shared_ptr<ZBitmap> bitmap) { mLit = bitmap; }
    void SetClipUnlit(boost::shared_ptr<ZBitmap> bitmap) { mClipUnlit = bitmap; }
    void SetClipLit(boost::shared_ptr<ZBitmap> bitmap) { mClipLit = bitmap; }
    void SetStart(boost::shared_ptr<ZBitmap> bitmap) { mStart = bitmap; }
    void SetEnd(boost::shared_ptr<ZBitmap> bitmap) { mEnd = bitmap; }

    // Composes the unlit and lit strips (and the glass cover of a vertical meter) from the segment
    // sizes and colours. Needs a drawing context: the window's, or the view's own outside a window.
    void CreateBitmaps(bool vertical);
    // Composes mSegmentLit and mSegmentUnlit from `count` segment pictures laid side by side along
    // the meter in `image`. Refuses, with ZException -1 and nothing changed, fewer than two pictures, a
    // picture shorter than a pixel or a strip too short for one band.
    void BuildFromSegments(boost::shared_ptr<ZBitmap> image, long count);
    void SetDecayTime(unsigned long long microseconds) { mDecayTime = microseconds; }
    // Shows a level directly until the channel's next update.
    void SetLevel(float level, long channel);

    // Read access for the owner and the tests.
    long NumChannels() const { return mNumChannels; }
    bool IsVertical() const { return mVertical != 0; }
    bool IsBuiltFromSegments() const { return mBuiltFromSegments != 0; }
    bool IsClipped(long channel) const { return mClipped[channel] != 0; }
    float Level(long channel) const { return mLevels[channel]; }
    float HeldLevel(long channel) const { return mHeldLevels[channel]; }
    unsigned long long LastRiseTime() const { return mLastRiseTime; }
    unsigned long long DecayTime() const { return mDecayTime; }
    long SegmentWidth() const { return mSegmentWidth; }
    long SegmentHeight() const { return mSegmentHeight; }
    float MeterTransition() const { return mMeterTransition; }
    ZColor UnlitColor() const { return mUnlitColor; }
    ZColor StageColor(int stage) const { return mStageColors[stage]; }
    ZRect MeterRect() const { return mMeterRect; }
    long NumberScaleMarks() const { return mNumberScaleMarks; }
    bool DrawsScaleText() const { return mDrawScaleText != 0; }
    long ScaleLocation() const { return mScaleLocation; }
    const ZString& ClipCountName() const { return mClipCountName; }
    boost::shared_ptr<ZElement> LevelElement(long channel) const { return mLevelElements[channel]; }
    boost::shared_ptr<ZElement> ClipElement(long channel) const { return mClipElements[channel]; }
    boost::shared_ptr<ZMeterBay> MeterBay() const { return mMeterBay; }
    boost::shared_ptr<ZBitmap> Unlit() const { return mUnlit; }
    boost::shared_ptr<ZBitmap> Lit() const { return mLit; }
    boost::shared_ptr<ZBitmap> ClipUnlit() const { return mClipUnlit; }
    boost::shared_ptr<ZBitmap> ClipLit() const { return mClipLit; }
    boost::shared_ptr<ZBitmap> SegmentUnlit() const { return mSegmentUnlit; }
    boost::shared_ptr<ZBitmap> SegmentLit() const { return mSegmentLit; }
    boost::shared_ptr<ZBitmap> GlassCover() const { return mGlassCover; }
    boost::shared_ptr<ZBitmap> ScaleBitmap() const { return mScaleBitmap; }

    // The clock the meters measure their fall with, in microseconds since start-up. Tests replace it
    // to run the meters on a fixed clock.
    static unsigned long long (*sClock)();

protected:
    int32_t mNumChannels = 1;
    boost::shared_ptr<ZElement> mLevelElements[kMaxChannels];
    boost::shared_ptr<ZElement> mClipElements[kMaxChannels];
    int32_t mVertical = 0;
    int32_t mBuiltFromSegments = 0;
    int32_t mClipped[kMaxChannels] = {};
    boost::shared_ptr<ZBitmap> mUnlit;
    boost::shared_ptr<ZBitmap> mLit;
    boost::shared_ptr<ZBitmap> mClipUnlit;
    boost::shared_ptr<ZBitmap> mClipLit;
    boost::shared_ptr<ZBitmap> mStart;
    boost::shared_ptr<ZBitmap> mEnd;
    boost::shared_ptr<ZBitmap> mSegmentUnlit;
    boost::shared_ptr<ZBitmap> mSegmentLit;
    boost::shared_ptr<ZBitmap> mGlassCover;
    float mLevels[kMaxChannels] = {};
    float mHeldLevels[kMaxChannels] = {};
    unsigned long long mLastRiseTime = 0;
    unsigned long long mDecayTime = 2000000;
    int32_t mSegmentHeight = 0;
    int32_t mSegmentWidth = 0;
    float mMeterTransition = 0.7f;
    ZColor mUnlitColor{0, 255, 0, 255};
    ZColor mStageColors[3] = {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}};
    ZRect mMeterRect{0, 0, 0, 0};
    int32_t mNumberScaleMarks = 0;
    int32_t mDrawScaleText = 0;
    int32_t mScaleLocation = 0;
    float mMaxDB = 0.0f;
    float mMinDB = -90.0f;
    int32_t mScaleTextHeight = 0;
    boost::shared_ptr<ZBitmap> mScaleBitmap;
    ZString mClipCountName;
    boost::shared_ptr<ZMeterBay> mMeterBay;

private:
    void ReadXML(const boost::shared_ptr<ZXMLElement>& xml);
    // The drawing context new bitmaps are made compatible with: the window's, else the view's own.
    boost::shared_ptr<ZDrawingContext> BitmapParent() const;
    // The thickness of a channel's strip: the segment size, or for strips that were not composed
    // the lit strip's own width (vertical) or height (horizontal).
    long StripThickness() const;
    // A new transparent bitmap compatible with the window, or null for an empty size.
    boost::shared_ptr<ZBitmap> MakeBitmap(long width, long height) const;
    void DrawVerticalChannel(long channel, long thickness, long spacing, const ZRect& area);
    void DrawHorizontalChannel(long channel, long thickness);
};

} // namespace orvel
