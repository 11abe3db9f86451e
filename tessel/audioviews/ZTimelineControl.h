#pragma once
// The interactive time strip of an audio document: the visible stretch of time as a horizontal
// strip with the selection filled in, an in marker and an out marker under it and a current-time
// triangle at the top. The user drags the current time, either marker, or a new selection; every
// gesture writes frames into the document's position elements (play position, "SelectionInfoBegin",
// "SelectionInfoEnd"), and the control redraws when their changes come back to it.
// Made in code by name and frame, or from XML as "ZTimelineControlClass": the ruler's vocabulary plus
// the attributes "timelabel", "selectionoffset", "selectionheight", "selectionoutline", "sideoffset",
// "inout", "inoutoffset", "currentwidth", "currentheight" and "color" children typed "selectOn",
// "selectOff", "currentFill", "currentOutline", "inoutFill" and "inoutOutline".
// Pixels map to 64-bit frames in double precision, so a click lands on the same frame however far
// into the document the visible range lies; an empty range or a strip without width maps every
// pixel to the range's start.
// Thread: the thread that drains the view's looper.

#include "tessel/audioviews/ZTimelineView.h"

namespace orvel
{

class ZTimelineControl : public ZTimelineView
{
public:
    enum ztimelinedragmode : long
    {
        kDragSelection = 0,
        kDragCurrentTime = 1,
        kDragInPoint = 2,
        kDragOutPoint = 3,
    };

    ZTimelineControl(const char* name, const ZRect& frame, ZLooper* looper);
    ZTimelineControl(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Leaves the target lists of every element it holds.
    ~ZTimelineControl() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZELEMENTCHANGED and ZELEMENTATTACHED refresh the range and request repaints, ZSELECTALL and
    // ZENABLE / ZDISABLE are handled here; every other code goes to the plain view. A message without
    // "elementid", or an element that cannot be read as a position, does not leave the handler: the
    // control lets go of its document and elements and shows the disabled strip.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZTimelineControlClass"); }
    // Binds the document's elements: audio format, the three named ruler elements, the selection's
    // begin, end and group and "EdlAlteredState". Any earlier binding is left first.
    void DocumentSet() override;
    // A closed document leaves the control without elements.
    void DocumentClosed() override;
    // The view's target element becomes the play position.
    void TargetSet() override;
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    // The current-time triangle, and its time as text while a drag is under way.
    void DrawCurrentTime() override;

    // Keep the ruler's hooks in view beside the control's own.
    using ZTimelineView::DrawSelectionArea;
    using ZTimelineView::DrawSelectionInOutMarkers;
    virtual void DrawSelectionArea();
    virtual void DrawDisabledSelectionArea();
    virtual void DrawSelectionInOutMarkers();

    // t limited to the visible range (the end wins when the range is reversed).
    float ConstrainToTimerange(float t) const;
    // Hit rectangles, all four edges included: the current-time triangle, the in and out markers and
    // the strip.
    boost::shared_ptr<ZRect> PlayPositionRect() const;
    boost::shared_ptr<ZRect> InPositionRect() const;
    boost::shared_ptr<ZRect> OutPositionRect() const;
    boost::shared_ptr<ZRect> SelectionAreaRect() const;
    // The pixel of a time in seconds, and the frame under a pixel (limited to the visible range).
    long XForSeconds(double seconds) const;
    int64_t FrameAtX(long x) const;

    long DragMode() const { return mDragMode; }
    bool IsEnabled() const { return mEnabled; }
    boost::shared_ptr<ZElement> SelectionBeginElement() const { return mSelectionBeginElement; }
    boost::shared_ptr<ZElement> SelectionEndElement() const { return mSelectionEndElement; }
    boost::shared_ptr<ZElement> EdlAlteredElement() const { return mEdlAlteredElement; }
    ZColor SelectOffColor() const { return mSelectOffColor; }
    ZColor CurrentFillColor() const { return mCurrentFillColor; }
    ZColor CurrentOutlineColor() const { return mCurrentOutlineColor; }
    ZColor InOutFillColor() const { return mInOutFillColor; }
    ZColor InOutOutlineColor() const { return mInOutOutlineColor; }
    long CurrentWidth() const { return mCurrentWidth; }
    long CurrentHeight() const { return mCurrentHeight; }
    long InOutOffset() const { return mInOutOffset; }
    bool SelectionOutline() const { return mSelectionOutline; }
    bool TimeLabel() const { return mTimeLabel; }

    // Set directly by the element tree's rows (no notice, no repaint).
    long mSideOffset = 3;
    ZColor mSelectOnColor{255, 255, 0, 255};
    long mSelectionOffset = 8;
    long mSelectionHeight = 8;
    bool mInOut = false;

protected:
    boost::shared_ptr<ZElement> mSelectionBeginElement;
    boost::shared_ptr<ZElement> mSelectionEndElement;
    boost::shared_ptr<ZElement> mSelectionGroupElement;
    boost::shared_ptr<ZElement> mEdlAlteredElement;
    ZColor mOutlineColor{255, 255, 255, 255};
    ZColor mCurrentOutlineColor{255, 255, 255, 255};
    ZColor mCurrentFillColor{0, 0, 0, 255};
    ZColor mInOutOutlineColor{255, 255, 255, 255};
    ZColor mInOutFillColor{255, 255, 0, 255};
    ZColor mSelectOffColor{0, 0, 0, 255};
    long mCurrentWidth = 5;
    long mCurrentHeight = 9;
    long mMarkerSize = 3;
    long mInOutOffset = 1;
    int64_t mLastPlayFrame = 0;
    int64_t mLastInFrame = 0;
    int64_t mLastOutFrame = 0;
    bool mSelectionOutline = false;
    bool mTimeLabel = true;
    long mDragThreshold = 2;
    long mDragMode = kDragSelection;
    // The play position at the mouse-down of an in or out drag, where its release puts it back.
    int64_t mSavedFrame = 0;
    bool mEnabled = true;
    // The selection's in and out points in frames and seconds (-1 s until known); the ruler's float
    // copies mInTime and mOutTime follow them.
    int64_t mInFrame = 0;
    int64_t mOutFrame = 0;
    double mInSeconds = -1.0;
    double mOutSeconds = -1.0;

private:
    void ReadXML(const boost::shared_ptr<ZXMLElement>& xml);
    void ReleaseAll();
    void Unbind();
    void HandleElementMessage(const boost::shared_ptr<ZMessage>& message);
    // The common refresh of every element message: the frame rate and the visible range; the scale
    // in pixels per frame (0 for an empty range).
    double RefreshRange();
    int64_t ViewStartFrames() const;
    int64_t ViewEndFrames() const;
    void SetIn(int64_t frame);
    void SetOut(int64_t frame);
    bool MouseAllowed() const;
    void WritePlay(int64_t frame);
    void WriteSelection(bool begin, bool end);
};

} // namespace orvel
