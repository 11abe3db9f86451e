#pragma once
// The audio overview strip: the waveform of a whole audio document with a translucent box (the thumb)
// over the part that the document's views show, "ViewInfoBegin" to "ViewInfoEnd". Dragging the box
// scrolls that range; dragging its left or right grip moves one end, which zooms. The strip writes the
// range into the two elements and every view bound to them follows. It never selects audio.
// The range it writes always lies inside the document and is at least one frame wide: the grips
// cannot cross.
// Thread: the user-interface thread, like every view.

#include "tessel/audioviews/ZAudioWaveformView.h"

namespace orvel
{

class ZAudioOverview : public ZAudioWaveformView
{
public:
    // The drag in progress: the whole box, the right grip or the left grip.
    enum : long
    {
        kDragBox = 0,
        kDragRightGrip = 1,
        kDragLeftGrip = 2,
    };

    ZAudioOverview(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);

    ZString classNameString() override { return ZString("ZAudioOverviewClass"); }
    // The waveform of the whole document with its selection and play position, then the thumb.
    void Draw(const ZRect& area) override;
    // A press on the box or a grip starts a drag of it; elsewhere it does nothing.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    // Does nothing: the strip always shows the whole document.
    void MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta) override;
    // 0 and the document's length: the strip shows all of it.
    int64_t GetViewStartFrame() override { return 0; }
    int64_t GetViewEndFrame() override;
    // Cursor 1004 over the box (and while dragging it), 1008 over a grip.
    virtual void SetCursorShape(const ZPoint& point);
    // The box that takes clicks and the two 5-pixel grips, in the view's pixels (the side offset plays
    // no part); a null pointer is skipped.
    virtual void CalculateThumbRects(ZRect* box, ZRect* leftGrip, ZRect* rightGrip);
    void DrawThumbBox(const ZRect& area);

    long DragPart() const { return mDragPart; }
    ZPoint DragPoint() const { return mDragPoint; }

private:
    // Pixels per frame of the whole document over the view's width; 0 for an empty document.
    double ThumbScale();

    long mDragPart = kDragBox;
};

} // namespace orvel
