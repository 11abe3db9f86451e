#pragma once
// The horizontal time ruler of an audio document: seconds and their fractions, SMPTE timecode at 24,
// 25, 29.97 or 30 frames per second, or 29.97 drop-frame timecode, over the visible range of the
// document. It binds by name to the document's play position, view start and view end (position
// elements, 64-bit frames) and to its "audioformat" element, and re-reads all of them on every change.
// In a zoom mouse mode a click narrows (or widens) the range about its centre; zooming in writes the
// new range back into the view elements, which moves every view bound to them.
// Made from XML as "ZTimelineViewClass": the view vocabulary plus <element name=".." target=".."/>
// children whose target is "playpos", "viewstart" or "viewend".
// Positions are kept as 64-bit frame counts and converted with double precision, so the ruler, its
// zoom and what it writes back stay exact far past 2^24 frames; the float seconds of the time view
// are copies for drawing.
// Thread: the thread that drains the view's looper.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZString.h"
#include "tessel/views/ZTimeView.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace orvel
{

class ZElement;

// One stroke or one text of a ruler, in view coordinates, as the ruler paints it.
struct ZTimelineMark
{
    enum Kind : int
    {
        kLine,
        kLabel,
    };
    Kind kind = kLine;
    // A line from (x1, y1) to (x2, y2); a label's rectangle is (x1, y1, x2, y2).
    long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ZColor color;
    std::string text;
    // The font height a label is drawn with; 0 for lines.
    int32_t fontHeight = 0;
};

class ZTimelineView : public ZTimeView
{
public:
    enum ztimelineformat : long
    {
        kTimelineFractSeconds = 0,
        kTimelineFrames24 = 1,
        kTimelineFrames25 = 2,
        kTimelineFrames2997 = 3,
        kTimelineDropFrame2997 = 4,
        kTimelineFrames30 = 5,
    };
    enum ztimelinemousemode : long
    {
        kTimelineMouseNone = 0,
        kTimelineMouseZoomIn = 2,
        kTimelineMouseZoomOut = 3,
    };

    ZTimelineView(const char* name, const ZRect& frame, ZLooper* looper);
    ZTimelineView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Leaves the target lists of every element it holds.
    ~ZTimelineView() override;

    // The view's XML, then one "element" child per element name that is set (playpos, viewstart,
    // viewend); a missing name writes no child.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZDOCUMENTNEW binds the document, ZELEMENTCHANGED re-reads the range; both stop here. Every other
    // code goes to the view. An error of the ruler's own handling (an element that cannot be found or
    // is not a position element) does not leave the handler: the ruler lets go of its document and
    // its elements and draws nothing until a document binds it again.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZTimelineViewClass"); }
    // A changed document (ZDOCUMENTCHANGED) binds anew; a closed one leaves the ruler unbound.
    void DocumentSet() override;
    void DocumentClosed() override;
    void Draw(const ZRect& area) override;
    // Records the x of the point; in a zoom mode zooms by 1.1 (in, written back) or 0.9 (out, shown
    // only until the next element change).
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    // Do nothing.
    void MouseUp(const ZPoint& point, unsigned long modifiers) override {}
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override {}

    // The current-time marker: a 4-pixel box 20 high at the current time. The frames ruler ends with it.
    virtual void DrawCurrentTime();
    // Do nothing: hooks for subclasses that show a selection.
    virtual void DrawSelectionArea(const ZRect& area) {}
    virtual void DrawSelectionInOutMarkers(const ZRect& area) {}

    // Each keeps a second reference to the string; it takes effect at the next binding.
    void SetPlayPositionElementName(boost::shared_ptr<ZString>& name) { mPlayPositionElementName = name; }
    void SetViewStartElementName(boost::shared_ptr<ZString>& name) { mViewStartElementName = name; }
    void SetViewEndElementName(boost::shared_ptr<ZString>& name) { mViewEndElementName = name; }

    // Writes the visible range (the frames of the last element change or zoom) into the view-start and
    // view-end elements; nothing unless both are bound.
    void SetValue();

    // The three rulers: each paints the marks below, the frames ruler then the current-time marker.
    void DrawFramesTimeline(const ZRect& area, double framesPerSecond);
    void DrawFractTimeline(const ZRect& area);
    void DrawDropframeTimeline(const ZRect& area);
    // What the rulers paint, in painting order; empty for an empty range or a view without width.
    // `top` is the top of the area being redrawn (the fractional ruler hangs from it).
    std::vector<ZTimelineMark> FramesMarks(double framesPerSecond) const;
    std::vector<ZTimelineMark> FractMarks(long top) const;
    std::vector<ZTimelineMark> DropframeMarks() const;

    // Which ruler Draw paints (values outside 0-5 paint nothing) and what a click does.
    void SetTimeFormat(long format) { mTimeFormat = format; }
    long TimeFormat() const { return mTimeFormat; }
    void SetMouseMode(long mode) { mMouseMode = mode; }
    long MouseMode() const { return mMouseMode; }

    long FrameRate() const { return mFrameRate; }
    float InTime() const { return mInTime; }
    float OutTime() const { return mOutTime; }
    long MouseDownX() const { return mMouseDownX; }
    int64_t ViewStartFrame() const { return mViewStartFrame; }
    int64_t ViewEndFrame() const { return mViewEndFrame; }
    int64_t PlayFrame() const { return mPlayFrame; }
    boost::shared_ptr<ZElement> AudioFormatElement() const { return mAudioFormatElement; }
    boost::shared_ptr<ZElement> PlayPositionElement() const { return mPlayPositionElement; }
    boost::shared_ptr<ZElement> ViewStartElement() const { return mViewStartElement; }
    boost::shared_ptr<ZElement> ViewEndElement() const { return mViewEndElement; }

protected:
    // Leaves the target lists of the four elements and empties them.
    void ReleaseElements();
    // Binds the four elements of the document (audio format, play position, view start, view end);
    // a missing view start or view end throws ZException -1.
    void BindElements(ZDocument* document);
    // Re-reads the range, the play position and the frame rate (the ruler's element change).
    void ReadElements();
    // Seconds of a frame count at the current rate; 0 at a rate of 0.
    double Seconds(int64_t frames) const;
    // The visible range and current time in seconds, double precision, from the frame copies.
    double StartSeconds() const { return mStartSeconds; }
    double EndSeconds() const { return mEndSeconds; }
    double CurrentSeconds() const { return mCurrentSeconds; }
    // Stores the range and time as frames and as seconds (double and the time view's float copies).
    void SetFrames(int64_t start, int64_t end, int64_t play);

    boost::shared_ptr<ZElement> mAudioFormatElement;
    boost::shared_ptr<ZElement> mPlayPositionElement;
    boost::shared_ptr<ZElement> mViewStartElement;
    boost::shared_ptr<ZElement> mViewEndElement;
    boost::shared_ptr<ZString> mPlayPositionElementName;
    boost::shared_ptr<ZString> mViewStartElementName;
    boost::shared_ptr<ZString> mViewEndElementName;
    long mTimeFormat = kTimelineFractSeconds;
    long mMouseMode = kTimelineMouseNone;
    long mFrameRate = 44000;
    float mInTime = -1.0f;
    float mOutTime = -1.0f;
    long mMouseDownX = 0;
    ZColor mTickColor;
    ZColor mLabelColor;
    ZColor mFrameTickColor;
    ZColor mFrameLabelColor;
    ZColor mTopLineColor;
    int64_t mViewStartFrame = 0;
    int64_t mViewEndFrame = 0;
    int64_t mPlayFrame = 0;
    double mStartSeconds = 0.0;
    double mEndSeconds = 0.0;
    double mCurrentSeconds = 0.0;

private:
    void ReadElementNames(const boost::shared_ptr<ZXMLElement>& xml);
    // Paints the marks through the view's pen, font and drawing operations.
    void PaintMarks(const std::vector<ZTimelineMark>& marks);
};

} // namespace orvel
