#pragma once
// The waveform view: an audio document's audio between two frame positions (the document's view
// range), one lane per channel, with the selection, the selected channels and the play position over
// it. It binds by name to the document's position and selection elements, redraws the areas their
// changes touch, keeps the waveform in an off-screen image that it reuses, shifts or renders again,
// and selects frames and channels with the mouse as one undoable "Selection" step. Zoomed out it
// draws the overview outlines of the document's edits; zoomed in, past one overview point per pixel,
// it draws the samples themselves.
//
// Frames are 64-bit and the frame-to-pixel mapping is double precision, so positions past 2^24 map
// and select exactly. A message handler that fails leaves the view unbound instead of letting the
// exception out.
// Thread: the user-interface thread that drains the application's looper; element changes made
// elsewhere arrive as queued messages. The overviews build on their own threads and are never waited
// for: progress is shown, redrawn by a timer, until they are complete.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZVector.h"
#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZAppAudioDocument;
class ZAudioEDL;
class ZAudioEdit;
class ZBitmap;
class ZElement;
class ZRange;
class ZSelectAudioMemo;
class ZTransactionManager;

class ZAudioWaveformView : public ZView
{
public:
    // Reads "bgcolor" (the background of the image; white when absent), "waveedgecolor",
    // "wavefillcolor", "selectioncolor" and the attribute "sideoffset" (negative or absent: 0). The
    // preference "WaveformFillColor", when the application has it, replaces the fill colour.
    ZAudioWaveformView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Leaves the target list of every element it holds and of its document.
    ~ZAudioWaveformView() override;

    // ZDOCUMENTNEW and ZDOCUMENTCHANGED bind to the document they name; ZDOCUMENTCLOSED unbinds;
    // ZELEMENTCHANGED follows the bound elements; ZPREFSCHANGED re-reads the fill colour; the rest
    // goes to the view base. An exception from any of it unbinds the view and goes no further.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZAudioWaveformViewClass"); }
    // Binds the play position, view range, selection bounds ("SelectionInfoA" and "SelectionInfoB")
    // and channels of the view's document; the view's own binding on ZDOCUMENTNEW does not call it.
    void DocumentSet() override;
    void Draw(const ZRect& area) override;
    // The play cursor and the lane separators.
    void DrawOnChildren(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    // The vertical wheel zooms around the frame under the pointer (towards it by a factor of 1.25 per
    // step away from the user); the horizontal wheel, or the vertical one with Shift, scrolls by a
    // tenth of the visible span per step. The range stays inside the document.
    void MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta) override;
    bool Timer(unsigned long id) override;
    // Steered by a zoom scroll bar: the whole document is the zoomed content, W pixels wide at scale
    // 1. ZSCALEHORIZONTAL with "Scale" s makes the visible span the document's length / s (from the
    // same start); scrolling to x starts the range at x * length / W; the offset reported is the
    // start's pixel. The view's own bounds and scale factors never change.
    void ScrollTo(long x, long y) override;
    ZPoint ScrollOffset() override;
    void DetachedFromWindow() override;
    // Drops the image; the next draw makes one of the new size.
    void FrameResized() override;

    // Renders the waveform of the frames under `area` of the image into `bitmap`.
    virtual void DrawWaveform(boost::shared_ptr<ZBitmap> bitmap, const ZRect& area);
    // One tinted, outlined rectangle per selected channel over the visible part of the selection.
    virtual void DrawSelectionOverlay(ZRect area);
    // The range shown: the document's "ViewInfoBegin" and "ViewInfoEnd" (0 while unbound).
    virtual int64_t GetViewStartFrame();
    virtual int64_t GetViewEndFrame();

    // Frame and pixel mapping over the waveform's width W (the view less both side margins) and the
    // visible span, in exact 64-bit arithmetic: x(f) = side offset + trunc((f - start) * W / span),
    // frame(x) = start + trunc((x - side offset) * span / W). An empty or inverted range maps
    // everything to the left margin and frame start. PixelsPerFrame is W / span in double precision,
    // 0 for an empty range.
    double PixelsPerFrame();
    long FrameToX(int64_t frame);
    int64_t XToFrame(long x);
    // The image column of a frame offset from the view start, and the first frame of a column.
    long ColumnOf(int64_t offset);
    int64_t FirstFrameOfColumn(long column);

    // What tests and owners read.
    long SideOffset() const { return mSideOffset; }
    ZColor WaveBackgroundColor() const { return mWaveBackgroundColor; }
    ZColor WaveEdgeColor() const { return mWaveEdgeColor; }
    ZColor WaveFillColor() const { return mWaveFillColor; }
    ZColor SelectionColor() const { return mSelectionColor; }
    bool HasWaveformImage() const { return mWaveformBitmap != nullptr; }
    bool ProgressTimerRunning() const { return mProgressTimer != kNoViewTimer; }
    // How many times the image was rendered in full, and shifted: the cost a redraw paid.
    long FullRenders() const { return mFullRenders; }
    long ShiftRenders() const { return mShiftRenders; }
    long ProgressDraws() const { return mProgressDraws; }
    // The sub-pixel remainder carried over a run of scroll steps.
    double ScrollRemainder() const { return mDeltaError; }
    int64_t AnchorFrame() const { return mAnchorFrame; }
    long AnchorChannel() const { return mAnchorChannel; }
    boost::shared_ptr<ZElement> PlayPositionElement() const { return mPlayPositionElement; }
    boost::shared_ptr<ZElement> ViewBeginElement() const { return mViewBeginElement; }
    boost::shared_ptr<ZElement> ViewEndElement() const { return mViewEndElement; }
    boost::shared_ptr<ZElement> SelectionBeginElement() const { return mSelectionBeginElement; }
    boost::shared_ptr<ZElement> SelectionEndElement() const { return mSelectionEndElement; }
    boost::shared_ptr<ZElement> SelectionChannelsElement() const { return mSelectionChannelsElement; }

protected:
    // The document as the audio document the view shows, null when it is none.
    ZAppAudioDocument* AudioDocument();
    boost::shared_ptr<ZAudioEDL> AudioEDL();
    boost::shared_ptr<ZTransactionManager> AudioTransactionManager();
    // The document's length in frames, 0 without an edit list.
    int64_t TotalFrames();
    // Writes a new view range, kept inside [0, total] and at least one frame wide.
    void SetViewRange(int64_t begin, int64_t end);
    // Leaves every element and the document, drops the image and stops the progress timer.
    void Unbind();

    boost::shared_ptr<ZElement> mPlayPositionElement;
    boost::shared_ptr<ZElement> mViewBeginElement;
    boost::shared_ptr<ZElement> mViewEndElement;
    boost::shared_ptr<ZElement> mSelectionBeginElement;
    boost::shared_ptr<ZElement> mSelectionEndElement;
    boost::shared_ptr<ZElement> mSelectionChannelsElement;
    boost::shared_ptr<ZElement> mSelectionPendingElement;
    boost::shared_ptr<ZElement> mEdlAlteredElement;
    long mSideOffset = 0;
    ZPoint mDragPoint{0, 0};
    long mPlayPositionChanged = 0;
    long mViewChanged = 0;
    long mSelectionChanged = 0;
    int64_t mDrawnPlayPosition = 0;
    int64_t mPlayPosition = 0;
    int64_t mSelectionBegin = 0;
    int64_t mSelectionEnd = 0;
    ZVector<bool> mSelectedChannels;
    uint64_t mLastPlayRedraw = 0;
    uint64_t mPlayRedrawInterval = 66666;
    ZColor mWaveBackgroundColor{255, 255, 255, 255};
    ZColor mWaveEdgeColor{0, 0, 200, 255};
    ZColor mWaveFillColor{0, 0, 255, 255};
    ZColor mSelectionColor{50, 50, 50, 255};
    int64_t mAnchorFrame = 0;
    long mAnchorChannel = 0;
    boost::shared_ptr<ZSelectAudioMemo> mSelectionMemo;
    int64_t mBitmapViewStart = 0;
    int64_t mBitmapViewEnd = 0;
    boost::shared_ptr<ZBitmap> mWaveformBitmap;
    long mBitmapHeight = 0;
    long mBitmapWidth = 0;

private:
    enum class OverviewState
    {
        Complete,
        Building,
        Failed,
    };

    void Dispatch(const boost::shared_ptr<ZMessage>& message);
    void BindDocument(ZDocument* document);
    void ReleaseBindings();
    void EndOpenGesture();
    void HandleChange(long elementId);
    void ReadFillPreference(bool atConstruction);
    OverviewState OverviewStateOf(const boost::shared_ptr<ZAudioEDL>& edl, float& fraction);
    void StartProgressTimer();
    void StopProgressTimer();
    void InvalidateStrip(long left, long right, long bottom);
    // The lane under y: 0 .. channels - 1.
    long LaneAt(long y, long channels);
    // The drawing of one edit's visible span, from its overview or its samples.
    void DrawEditOutlines(ZBitmap* bitmap, const ZRect& area, const boost::shared_ptr<ZAudioEdit>& edit,
                          const boost::shared_ptr<ZRange>& span, long channels);
    void DrawEditSamples(ZBitmap* bitmap, const ZRect& area, const boost::shared_ptr<ZAudioEdit>& edit,
                         const boost::shared_ptr<ZRange>& span, long channels);

    // The sub-pixel remainder of a run of scroll steps of this view's image.
    bool mStartedMoving = false;
    double mDeltaError = 0.0;
    unsigned long mProgressTimer = kNoViewTimer;
    // The transaction manager of the gesture in progress, whose "Selection" transaction is open.
    boost::shared_ptr<ZTransactionManager> mGestureTransactions;
    long mFullRenders = 0;
    long mShiftRenders = 0;
    long mProgressDraws = 0;
};

} // namespace orvel
