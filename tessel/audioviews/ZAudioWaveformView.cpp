/*
 * Draws the waveform of a document's edit list and lets the mouse select, scroll and zoom. The
 * view range, play position and selection live in document elements; the view registers as their
 * target, and a change message leads through HandleChange to an invalidated area and then to Draw.
 * Draw keeps the waveform in a bitmap that it reuses, shifts or renders anew, and puts the
 * selection on top, while DrawOnChildren adds the cursor and lane lines. Mouse handlers write back
 * to the elements, with a selection drag held in one open transaction from press to release. A
 * document must be bound before any of this has an effect.
 */
#include "tessel/audioviews/ZAudioWaveformView.h"

#include "platform/mp/timing.h"
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/audio/ZAudioEdit.h"
#include "tessel/audio/ZRedux.h"
#include "tessel/audiomemos/ZAudioMemos.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZPath.h"
#include "tessel/core/ZRange.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZTransactionManager.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZAppAudioDocument.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"
#include "tessel/views/ZMessageItems.h"
#include "tessel/views/ZWindow.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace orvel
{

namespace
{

// The four values are red, green, blue and alpha. An alpha below 255 lets what was drawn earlier
// show through, as with the cursor and the lane lines.
const ZColor kProgressColor{170, 170, 170, 255};
const ZColor kProgressTextColor{0, 0, 0, 128};
const ZColor kPlayCursorColor{128, 255, 128, 200};
const ZColor kLaneEdgeColor{80, 80, 80, 200};
const ZColor kLaneHighlightColor{255, 255, 255, 200};
const ZColor kSelectionEdgeColor{255, 0, 0, 150};

// The progress bar is redrawn this often while an overview builds.
constexpr unsigned long long kProgressRedrawMicroseconds = 100000;
// Frames per pixel from which a pixel column holds so many overview points that their outlines would
// rasterise to the pixel centres only: the column then shows the extremes of its points.
constexpr double kColumnExtremesFramesPerPixel = 8.0 * double(ZAudioEDL::kReduxReduceBy);
// Frames read from a source at a time when samples are drawn.
constexpr unsigned long kSampleChunk = 65536;

uint64_t NowMicroseconds()
{
    // The clock value arrives as two 32-bit halves. The high half is widened before the shift,
    // because shifting a 32-bit value by 32 would be undefined.
    UnsignedWide now{};
    Microseconds(&now);
    return (uint64_t(now.hi) << 32) | now.lo;
}

ZColor ChildColor(const boost::shared_ptr<ZXMLElement>& xml, const char* tag, ZColor fallback)
{
    if (!xml)
        return fallback;
    // The fallback serves both for absent XML and for XML without the tag, so a view built without
    // a description still gets usable colours.
    boost::shared_ptr<ZXMLElement> child = xml->GetChildElement(tag, 0);
    return child ? ZColor(child) : fallback;
}

bool SameColor(const ZColor& a, const ZColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// The lane centre of channel c in an area h pixels high holding n lanes.
long LaneCentre(long h, long n, long c)
{
    // The lanes share h less 5 pixels, and the added 0.5 picks the middle of a lane. With h 205
    // and two channels the centres are 200 / 2 * 0.5 = 50 and 200 / 2 * 1.5 = 150.
    return long((double(h) - 5.0) / double(n) * (double(c) + 0.5));
}

// The order must match the array of fields in BindDocument, which pairs names and members by
// index. A name inserted here without its field there would bind elements to the wrong members.
const char* const kBoundNames[] = {"PlayInfoPosition",      "ViewInfoBegin",        "ViewInfoEnd",
                                   "SelectionInfoBegin",    "SelectionInfoEnd",     "SelectionInfoChannels",
                                   "SelectionInfoPending",  "EdlAlteredState"};

} // namespace

ZAudioWaveformView::ZAudioWaveformView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    mWaveBackgroundColor = ChildColor(xml, "bgcolor", ZColor{255, 255, 255, 255});
    mWaveEdgeColor = ChildColor(xml, "waveedgecolor", ZColor{0, 0, 200, 255});
    mWaveFillColor = ChildColor(xml, "wavefillcolor", ZColor{0, 0, 255, 255});
    mSelectionColor = ChildColor(xml, "selectioncolor", ZColor{50, 50, 50, 255});
    // Runs after the XML colours are read, because a stored preference replaces the XML fill
    // colour and would otherwise be overwritten by it.
    ReadFillPreference(true);
    const long side = xml ? xml->GetInt32("sideoffset") : 0;
    // A negative offset would make the drawable width larger than the view, since the width is
    // computed as Width() - 2 * mSideOffset.
    mSideOffset = side < 0 ? 0 : side;
}

ZAudioWaveformView::~ZAudioWaveformView()
{
    // The timer and the element targets refer to this view from outside, so they are withdrawn
    // while the object is still whole. An unfinished selection drag is closed as well, so that its
    // transaction does not stay open on the document.
    StopProgressTimer();
    EndOpenGesture();
    ReleaseBindings();
}

void ZAudioWaveformView::EndOpenGesture()
{
    if (!mGestureTransactions)
        return;
    // A gesture cut short: its transaction closes without a memo and so records nothing.
    boost::shared_ptr<ZTransactionManager> open = mGestureTransactions;
    // The member is cleared before the transaction ends, and the local pointer keeps the manager
    // alive meanwhile. A nested call then finds no open gesture and cannot end the same
    // transaction twice.
    mGestureTransactions.reset();
    open->EndTransaction();
}

// ---------------------------------------------------------------------------------------------------
// Binding and messages

void ZAudioWaveformView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // The dispatch boundary: a failure leaves the view unbound and showing nothing of a document,
    // never an exception in the looper or the window.
    try
    {
        Dispatch(message);
    }
    catch (const ZException&)
    {
        Unbind();
    }
    catch (const std::exception&)
    {
        Unbind();
    }
}

// Sorts messages into document lifetime, zoom and element changes, and leaves the rest to ZView.
// It may throw, for example when a change message carries no element id; HandleZMessage catches
// that and unbinds the view.
void ZAudioWaveformView::Dispatch(const boost::shared_ptr<ZMessage>& message)
{
    switch (message->what)
    {
    case ZPREFSCHANGED:
        ReadFillPreference(false);
        return;
    case ZDOCUMENTNEW:
    {
        ZDocument* document = nullptr;
        boost::shared_ptr<ZDocument> held;
        // The held pointer is declared outside the call so that it lives to the end of the case,
        // and with it any reference the lookup stored there while the raw document pointer is in
        // use.
        if (!FindDocumentItem(message, "Document", document, held))
        {
            if (Document())
                DocumentAsElement(Document())->RemoveTarget(this);
            SetDocument(nullptr);
            return;
        }
        BindDocument(document);
        return;
    }
    case ZDOCUMENTCHANGED:
    {
        // The window follows another document (a single-document manager replaced its current one):
        // the view follows it too, so that it never keeps the replaced one.
        ZDocument* document = nullptr;
        boost::shared_ptr<ZDocument> held;
        // A message naming the document already shown is ignored, because binding again would
        // throw away the rendered image for nothing.
        if (FindDocumentItem(message, "NewDocument", document, held) && document != Document())
            BindDocument(document);
        return;
    }
    case ZDOCUMENTCLOSED:
    {
        ZDocument* closed = nullptr;
        boost::shared_ptr<ZDocument> held;
        const bool named = FindDocumentItem(message, "CloseDocument", closed, held);
        // A close message that names no document is taken to mean the one shown here. The close of
        // some other document leaves the binding alone.
        if (!named || closed == Document())
            Unbind();
        ZView::HandleZMessage(message);
        return;
    }
    case ZSCALEHORIZONTAL:
    {
        float scale = 0.0f;
        const int64_t total = TotalFrames();
        if (message->FindObject("Scale", scale) && scale > 0.0f && total > 0)
        {
            // The scale says how many times the whole length is magnified. With 80000 frames a
            // scale of 4 shows 20000, and a scale below 1 is held at the full 80000. The start
            // frame stays put unless the new range would run past the end.
            const int64_t span = std::clamp<int64_t>(std::llround(double(total) / double(scale)), 1, total);
            SetViewRange(GetViewStartFrame(), GetViewStartFrame() + span);
        }
        return;
    }
    case ZELEMENTCHANGED:
    {
        long id = 0;
        if (!message->FindObject("elementid", id))
            ZTHROW(-1, "Couldn't find changed element in msg");
        HandleChange(id);
        return;
    }
    default:
        ZView::HandleZMessage(message);
        return;
    }
}

// Moves the view from its present document to another, or to none when given null. The view leaves
// the old root while Document() still returns it, and the old elements are released before the
// fields are filled again, so no former element keeps this view as a target.
void ZAudioWaveformView::BindDocument(ZDocument* document)
{
    if (Document())
        DocumentAsElement(Document())->RemoveTarget(this);
    SetDocument(document);
    ReleaseBindings();
    if (!document)
        return;
    ZElement* root = DocumentAsElement(document);
    root->AddTarget(this);
    boost::shared_ptr<ZElement>* fields[] = {&mPlayPositionElement,    &mViewBeginElement,
                                             &mViewEndElement,         &mSelectionBeginElement,
                                             &mSelectionEndElement,    &mSelectionChannelsElement,
                                             &mSelectionPendingElement, &mEdlAlteredElement};
    for (size_t i = 0; i < std::size(fields); i++)
    {
        boost::shared_ptr<ZElement> found;
        // An element the document does not have leaves its field null. The handlers and drawing
        // methods test for that, so a document with only some of the elements can still be shown.
        if (root->GetElement(ZString(kBoundNames[i]), found) && found)
        {
            *fields[i] = found;
            found->AddTarget(this);
        }
    }
    // The type is tested first because the position is read as a ZPOS value. An element of another
    // type leaves the former position in place.
    if (mPlayPositionElement && mPlayPositionElement->Type() == ZPOS)
        mPlayPosition = mPlayPositionElement->GetZPos();
    // The drawn position starts equal to the current one, so the first cursor move invalidates the
    // strip from here and not from a place in the former document.
    mDrawnPlayPosition = mPlayPosition;
    mSelectionChanged = 1;
    mPlayPositionChanged = 1;
    mViewChanged = 1;
    // The image showed the other document.
    mWaveformBitmap.reset();
    Invalidate();
}

void ZAudioWaveformView::DocumentSet()
{
    boost::shared_ptr<ZElement>* fields[] = {&mPlayPositionElement, &mViewBeginElement,     &mViewEndElement,
                                             &mSelectionBeginElement, &mSelectionEndElement, &mSelectionChannelsElement};
    const char* names[] = {"PlayInfoPosition", "ViewInfoBegin",  "ViewInfoEnd",
                           "SelectionInfoA",   "SelectionInfoB", "SelectionInfoChannels"};
    // The view withdraws from the old elements before the fields are looked up again; a field
    // overwritten while still registered would leave a target that nothing here could remove.
    for (auto* field : fields)
    {
        if (*field)
            (*field)->RemoveTarget(this);
        field->reset();
    }
    if (!Document())
        return;
    for (size_t i = 0; i < std::size(fields); i++)
    {
        boost::shared_ptr<ZElement> found;
        if (DocumentAsElement(Document())->GetElement(ZString(names[i]), found) && found)
        {
            *fields[i] = found;
            found->AddTarget(this);
        }
    }
}

// Withdraws from the bound elements and clears the fields. Null fields are skipped, so it can run
// repeatedly or before anything was bound, as BindDocument and the destructor need.
void ZAudioWaveformView::ReleaseBindings()
{
    boost::shared_ptr<ZElement>* fields[] = {&mPlayPositionElement,    &mViewBeginElement,
                                             &mViewEndElement,         &mSelectionBeginElement,
                                             &mSelectionEndElement,    &mSelectionChannelsElement,
                                             &mSelectionPendingElement, &mEdlAlteredElement};
    for (auto* field : fields)
    {
        if (*field)
            (*field)->RemoveTarget(this);
        field->reset();
    }
}

// Returns the view to its state without a document. The gesture and mouse tracking end first, and
// the root is left before SetDocument(nullptr), since Document() could not supply it afterwards.
// HandleZMessage also uses this after a failure, so it must work on a half-finished binding.
void ZAudioWaveformView::Unbind()
{
    EndOpenGesture();
    if (MouseTracking())
        SetMouseTracking(false, true);
    if (Document())
        DocumentAsElement(Document())->RemoveTarget(this);
    SetDocument(nullptr);
    ReleaseBindings();
    mWaveformBitmap.reset();
    mSelectionMemo.reset();
    StopProgressTimer();
    Invalidate();
}

void ZAudioWaveformView::ReadFillPreference(bool atConstruction)
{
    ZApp* app = App();
    if (!app)
        return;
    // An application without preferences keeps the colour the XML gave.
    ZPreferenceManager* preferences = nullptr;
    // Asking for the preference manager can throw. The exception is absorbed here because the
    // constructor also takes this path, and a missing manager should not stop the view from being
    // built.
    try
    {
        preferences = app->PreferenceManager();
    }
    catch (const ZException&)
    {
        return;
    }
    ZColor colour;
    if (!preferences || !preferences->FindPreferenceObject<ZColor>("WaveformFillColor", colour))
        return;
    // During construction there is no image yet that could be out of date, so the colour is stored
    // without discarding or invalidating anything.
    if (atConstruction)
    {
        mWaveFillColor = colour;
        return;
    }
    // The fill colour is painted into the cached image, so a real change costs a full render. An
    // unchanged colour returns before that, which matters because the message arrives for
    // preference changes in general.
    if (SameColor(colour, mWaveFillColor))
        return;
    mWaveFillColor = ZColor{colour.red, colour.green, colour.blue, 255};
    mWaveformBitmap.reset();
    Invalidate();
}

void ZAudioWaveformView::InvalidateStrip(long left, long right, long bottom)
{
    Invalidate(ZRect(left, 0, right, bottom));
}

// Finds which bound element changed by its id and invalidates as little as that change allows: a
// strip for the cursor or the selection, the whole view for a new view range or an altered edit
// list. Ids that match no field are ignored.
void ZAudioWaveformView::HandleChange(long elementId)
{
    auto is = [elementId](const boost::shared_ptr<ZElement>& e) { return e && e->ElementID() == elementId; };
    if (is(mPlayPositionElement))
    {
        const uint64_t now = NowMicroseconds();
        // Cursor changes that come within mPlayRedrawInterval of the last accepted one are
        // dropped, which limits redraws during playback. The stored positions stay as they were,
        // so the next accepted change still covers the whole distance from the cursor last drawn.
        if (now - mLastPlayRedraw <= mPlayRedrawInterval)
            return;
        mPlayPosition = mPlayPositionElement->GetZPos();
        mPlayPositionChanged = 1;
        // The cursor may move either way, so the two positions are ordered first. The strip has to
        // hold both: the old line must be erased and the new one drawn, with a pixel to spare on
        // each side.
        const int64_t lo = std::min(mDrawnPlayPosition, mPlayPosition);
        const int64_t hi = std::max(mDrawnPlayPosition, mPlayPosition);
        mLastPlayRedraw = now;
        InvalidateStrip(FrameToX(lo) - 1, FrameToX(hi) + 1, Height() - 1);
        mDrawnPlayPosition = mPlayPosition;
        return;
    }
    if (is(mViewBeginElement) || is(mViewEndElement))
    {
        // The image is kept here on purpose of Draw, which compares its range with the new one and
        // can shift it when the span is unchanged.
        mViewChanged = 1;
        Invalidate();
        return;
    }
    if (is(mSelectionBeginElement) || is(mSelectionEndElement) || is(mSelectionChannelsElement))
    {
        // The old range is taken before the members change, because its area must be redrawn too;
        // otherwise the former highlight would stay on screen.
        const ZRange old(mSelectionBegin, mSelectionEnd);
        const int64_t a = mSelectionBeginElement ? mSelectionBeginElement->GetZPos() : mSelectionBegin;
        const int64_t b = mSelectionEndElement ? mSelectionEndElement->GetZPos() : mSelectionEnd;
        const boost::shared_ptr<ZRange> fresh(new ZRange(a, b));
        std::vector<bool> flags;
        if (mSelectionChannelsElement)
            for (long i = 0; i < mSelectionChannelsElement->CountDiscreteValues(); i++)
            {
                bool flag = false;
                mSelectionChannelsElement->GetDiscreteData<bool>(i, flag);
                flags.push_back(flag);
            }
        // Such an early time makes the elapsed time in the throttle above large, so the next
        // cursor change is let through at once, provided the clock has passed twice the interval.
        mLastPlayRedraw = mPlayRedrawInterval;
        mSelectionChanged = 1;
        const long bottom = Height() + 1;
        // Ranges that do not meet are invalidated as two strips, which spares the space between
        // them. Ranges that overlap get one strip from the lower start to the higher end. The 10
        // extra pixels on each side leave room for the edge lines.
        if (!old.GetIntersection(fresh))
        {
            InvalidateStrip(FrameToX(old.Start()) - 10, FrameToX(old.End()) + 10, bottom);
            InvalidateStrip(FrameToX(fresh->Start()) - 10, FrameToX(fresh->End()) + 10, bottom);
        }
        else
            InvalidateStrip(FrameToX(std::min(old.Start(), fresh->Start())) - 10,
                            FrameToX(std::max(old.End(), fresh->End())) + 10, bottom);
        mSelectionBegin = a;
        mSelectionEnd = b;
        mSelectedChannels.RemoveAll();
        for (bool flag : flags)
            mSelectedChannels.AddItem(flag);
        return;
    }
    if (is(mEdlAlteredElement))
    {
        // The image was rendered from the former edits, and neither its size nor its view range
        // would reveal that to Draw, so it has to be dropped explicitly.
        mWaveformBitmap.reset();
        Invalidate();
    }
}

void ZAudioWaveformView::FrameResized()
{
    mWaveformBitmap.reset();
    ZView::FrameResized();
}

int64_t ZAudioWaveformView::GetViewStartFrame()
{
    // Without the elements both ends read as 0. The span is then 0, which the mapping methods
    // treat as having no view range.
    return mViewBeginElement ? mViewBeginElement->GetZPos() : 0;
}

int64_t ZAudioWaveformView::GetViewEndFrame()
{
    return mViewEndElement ? mViewEndElement->GetZPos() : 0;
}

// ---------------------------------------------------------------------------------------------------
// The document

ZAppAudioDocument* ZAudioWaveformView::AudioDocument()
{
    // A document of another kind gives null here. The helpers below turn that into an empty
    // pointer or a length of 0, so callers need just one test.
    return dynamic_cast<ZAppAudioDocument*>(Document());
}

boost::shared_ptr<ZAudioEDL> ZAudioWaveformView::AudioEDL()
{
    ZAppAudioDocument* document = AudioDocument();
    return document ? document->GetAudioEDL() : boost::shared_ptr<ZAudioEDL>();
}

boost::shared_ptr<ZTransactionManager> ZAudioWaveformView::AudioTransactionManager()
{
    ZAppAudioDocument* document = AudioDocument();
    return document ? document->GetTransactionManager() : boost::shared_ptr<ZTransactionManager>();
}

int64_t ZAudioWaveformView::TotalFrames()
{
    boost::shared_ptr<ZAudioEDL> edl = AudioEDL();
    return edl ? edl->GetTotalFrames() : 0;
}

// Writes a view range to the document, keeping the span where possible and moving the start to
// fit. With 1000 frames a request for 900 to 1100 has span 200, so begin becomes 800 and end 1000.
// The span is at least 1, which keeps later divisions by it valid.
void ZAudioWaveformView::SetViewRange(int64_t begin, int64_t end)
{
    if (!mViewBeginElement || !mViewEndElement)
        return;
    const int64_t total = TotalFrames();
    int64_t span = end - begin;
    if (total > 0)
    {
        span = std::clamp<int64_t>(span, 1, total);
        begin = std::clamp<int64_t>(begin, 0, total - span);
    }
    else
        span = std::max<int64_t>(span, 1);
    end = begin + span;
    // Values that already hold are not written, so a scroll against the end of the document sets
    // nothing.
    if (mViewBeginElement->GetZPos() != begin)
        mViewBeginElement->SetZPos(begin);
    if (mViewEndElement->GetZPos() != end)
        mViewEndElement->SetZPos(end);
}

void ZAudioWaveformView::ScrollTo(long x, long)
{
    const int64_t total = TotalFrames();
    const long width = Width() - 2 * mSideOffset;
    if (total <= 0 || width <= 0)
        return;
    // Scroll positions use a scale on which the whole document is as wide as the view. With 80000
    // frames and a width of 800, x 200 gives frame 20000. The product is formed in 128 bits
    // because pixels times frames could exceed 64.
    const int64_t start = int64_t(__int128(std::max(x, 0L)) * total / width);
    int64_t span = GetViewEndFrame() - GetViewStartFrame();
    if (span <= 0)
        span = total;
    SetViewRange(start, start + span);
}

ZPoint ZAudioWaveformView::ScrollOffset()
{
    const int64_t total = TotalFrames();
    const long width = Width() - 2 * mSideOffset;
    if (total <= 0 || width <= 0)
        return ZPoint{0, 0};
    // This is the reverse of ScrollTo on the same scale: frame 20000 of 80000 at width 800 gives
    // 200. Both must use the same width, or a scroll bar would not stay where it was put.
    return ZPoint{int32_t(__int128(GetViewStartFrame()) * width / total), 0};
}

// ---------------------------------------------------------------------------------------------------
// Mapping

double ZAudioWaveformView::PixelsPerFrame()
{
    const int64_t span = GetViewEndFrame() - GetViewStartFrame();
    const long width = Width() - 2 * mSideOffset;
    // The result 0.0 stands for no valid mapping. DrawWaveform tests for it before anything
    // divides by the scale.
    if (span <= 0 || width <= 0)
        return 0.0;
    return double(width) / double(span);
}

long ZAudioWaveformView::FrameToX(int64_t frame)
{
    // ColumnOf counts from the left edge of the waveform image, so the side offset is added here
    // to get a view coordinate. Code that draws into the bitmap uses ColumnOf directly.
    return mSideOffset + ColumnOf(frame - GetViewStartFrame());
}

int64_t ZAudioWaveformView::XToFrame(long x)
{
    const int64_t start = GetViewStartFrame();
    const int64_t span = GetViewEndFrame() - start;
    const long width = Width() - 2 * mSideOffset;
    if (span <= 0 || width <= 0)
        return start;
    // Exact: (x - side offset) * span / width, truncated toward zero.
    return start + int64_t(__int128(x - mSideOffset) * span / width);
}

long ZAudioWaveformView::ColumnOf(int64_t offset)
{
    const int64_t span = GetViewEndFrame() - GetViewStartFrame();
    const long width = Width() - 2 * mSideOffset;
    if (span <= 0 || width <= 0)
        return 0;
    // Exact: offset * width / span, truncated toward zero; far outside the view a position still maps
    // to a pixel far outside it.
    const __int128 column = __int128(offset) * width / span;
    // The limit keeps the result within 32 bits, since columns are later stored in int32_t point
    // coordinates. An unclamped column from a tiny span in a long document could wrap to a wrong
    // place.
    const __int128 limit = 1000000000;
    return long(std::clamp(column, -limit, limit));
}

int64_t ZAudioWaveformView::FirstFrameOfColumn(long column)
{
    const int64_t start = GetViewStartFrame();
    const int64_t span = GetViewEndFrame() - start;
    const long width = Width() - 2 * mSideOffset;
    if (span <= 0 || width <= 0)
        return start;
    // The least offset f with f * width / span >= column: ceil(column * span / width).
    const __int128 product = __int128(column) * span;
    const __int128 quotient = product / width;
    // Truncated division is raised by one when a remainder is left. With width 800 and span 1000,
    // column 3 gives 3000 / 800 = 3.75 and so frame 4. ColumnOf agrees: frame 4 lies at 3.2, in
    // column 3, while frame 3 lies at 2.4, in column 2.
    return start + int64_t(quotient * width < product ? quotient + 1 : quotient);
}

long ZAudioWaveformView::LaneAt(long y, long channels)
{
    if (channels <= 0)
        return 0;
    // With a height of 200 and two channels, y 150 falls in lane 1. A drag can leave the view
    // above or below, so the result is clamped to the nearest lane. A view with fewer pixels than
    // channels gives lane 0 and avoids a division by zero.
    const long height = Height() / channels;
    const long lane = height > 0 ? y / height : 0;
    return std::clamp<long>(lane, 0, channels - 1);
}

// ---------------------------------------------------------------------------------------------------
// Drawing

ZAudioWaveformView::OverviewState ZAudioWaveformView::OverviewStateOf(const boost::shared_ptr<ZAudioEDL>& edl,
                                                                      float& fraction)
{
    // Both an edit list without edits and a finished overview count as complete. The sources are
    // examined for failure just when the overview is unfinished, so a failed one does not hold up
    // a list that reports itself done.
    fraction = 1.0f;
    const long edits = edl->CountEdits();
    if (edits == 0)
        return OverviewState::Complete; // nothing to build: the empty document draws at once
    fraction = edl->GetReduxPercentDone();
    if (fraction >= 1.0f)
        return OverviewState::Complete;
    // An overview whose source could not be read never completes: waiting on it would spin forever.
    for (long i = 0; i < edits; i++)
    {
        boost::shared_ptr<ZAudioEdit> edit = edl->EditAtLayer(i);
        boost::shared_ptr<ZRedux> redux = edit ? edit->GetReduxSource() : boost::shared_ptr<ZRedux>();
        if (redux && redux->HasFailed())
            return OverviewState::Failed;
    }
    return OverviewState::Building;
}

void ZAudioWaveformView::StartProgressTimer()
{
    // Draw calls this on every progress pass, so the test for a running timer keeps a second one
    // from being added. Without a window there is nothing to add the timer to, and the id stays
    // kNoViewTimer.
    if (mProgressTimer == kNoViewTimer && Window())
        mProgressTimer = reinterpret_cast<unsigned long>(Window()->AddTimer(kProgressRedrawMicroseconds));
}

void ZAudioWaveformView::StopProgressTimer()
{
    if (mProgressTimer != kNoViewTimer && Window())
        Window()->RemoveTimer(reinterpret_cast<EventLoopTimerRef>(mProgressTimer));
    // The id is forgotten even when no window is left to remove the timer from, so a later start
    // is not blocked by a stale id.
    mProgressTimer = kNoViewTimer;
}

bool ZAudioWaveformView::Timer(unsigned long id)
{
    // The result tells whether the timer was this view's own. The second test matters when no
    // timer runs: an id equal to kNoViewTimer would otherwise match.
    if (id != mProgressTimer || id == kNoViewTimer)
        return false;
    Invalidate();
    return true;
}

void ZAudioWaveformView::DetachedFromWindow()
{
    // A detached view gets no further progress passes and no mouse release, so both the timer and
    // an unfinished drag are ended here.
    StopProgressTimer();
    EndOpenGesture();
}

// Chooses how to bring the cached image up to date, does so, and copies the requested area to the
// screen. The image covers the view without its side margins and holds just the waveform, so
// cursor and selection changes never force a render.
void ZAudioWaveformView::Draw(const ZRect& area)
{
    boost::shared_ptr<ZAudioEDL> edl = AudioEDL();
    if (!edl)
    {
        StopProgressTimer();
        return;
    }
    const long w = Width() - 2 * mSideOffset;
    const long h = Height();
    float fraction = 1.0f;
    const OverviewState state = OverviewStateOf(edl, fraction);
    const int64_t start = GetViewStartFrame();
    const int64_t end = GetViewEndFrame();

    enum class Action
    {
        Progress,
        Render,
        Scroll,
        Reuse,
    };
    Action action = Action::Reuse;
    int64_t delta = 0;
    // The span of frames the cached image shows. A shifted image is valid just when this equals
    // the new span, because a different span means a different scale.
    const int64_t cachedSpan = mBitmapViewEnd - mBitmapViewStart;
    // The order of the tests matters. An unfinished overview comes before everything else, and
    // sizes are checked before ranges, since an image of the wrong size is useless even when its
    // range fits.
    if (state == OverviewState::Building)
        action = Action::Progress;
    else if (w <= 0 || h <= 0)
        action = Action::Reuse;
    else if (!mWaveformBitmap || mBitmapWidth != w || mBitmapHeight != h)
        action = Action::Render;
    else if (mBitmapViewStart == start && mBitmapViewEnd == end)
        action = Action::Reuse;
    else if (cachedSpan != end - start)
        action = Action::Render;
    else
    {
        // The rounding error belongs to one unbroken series of shifts. It starts at zero here, and
        // any pass that does not shift ends the series below.
        if (!mStartedMoving)
        {
            mDeltaError = 0.0;
            mStartedMoving = true;
        }
        // Positive when the view moved to earlier frames, so the picture must move right. A move
        // of a whole span or more leaves nothing to reuse and leads to a full render.
        delta = mBitmapViewStart - start;
        action = (delta == 0 || delta >= cachedSpan || -delta >= cachedSpan) ? Action::Render : Action::Scroll;
    }
    if (action != Action::Scroll)
        mStartedMoving = false;
    if (state != OverviewState::Building)
    {
        // The progress covered the whole view, and this pass may draw only part of it: a pass of the
        // window that another view's progress timer asked for draws that view's part alone. This
        // view's own timer, which would have asked for all of it, stops here, so all of it is asked for.
        if (mProgressTimer != kNoViewTimer)
            Invalidate();
        StopProgressTimer();
    }

    boost::shared_ptr<ZDrawingContext> context = DrawingContext();
    // Render and Scroll share this so that their images have the same size. When there is no
    // drawing context the bitmap is created without one.
    auto newImage = [&]() {
        return context ? boost::shared_ptr<ZBitmap>(new ZBitmap(w, h, context, true, false))
                       : boost::shared_ptr<ZBitmap>(new ZBitmap(w, h, nullptr, true, true));
    };

    switch (action)
    {
    case Action::Render:
        mBitmapWidth = w;
        mBitmapHeight = h;
        mWaveformBitmap = newImage();
        DrawWaveform(mWaveformBitmap, ZRect(0, 0, w, h));
        mBitmapViewStart = start;
        mBitmapViewEnd = end;
        mFullRenders++;
        break;
    case Action::Scroll:
    {
        // The shift in pixels is rarely whole, so the part cut off is saved in mDeltaError. With
        // span 1000, width 800 and 16 frames a step, each shift is 12.8: the first step moves 12
        // and keeps 0.8, the second reaches 1.6, moves 13 and keeps 0.6. Without this the image
        // would drift away from the frames.
        const double shift = double(delta) / double(cachedSpan) * double(w);
        long s = long(shift);
        mDeltaError += shift - double(s);
        if (mDeltaError > 1.0)
        {
            mDeltaError -= 1.0;
            s += 1;
        }
        if (mDeltaError < -1.0)
        {
            mDeltaError += 1.0;
            s -= 1;
        }
        // The shifted picture goes into a new bitmap because the old one is still being read.
        boost::shared_ptr<ZBitmap> moved = newImage();
        ZRect strip;
        // A negative shift moves the picture left and uncovers a strip on the right. With width
        // 800 and s -12, columns 12 to 800 are copied to 0 to 788, and 788 to 800 remain to be
        // drawn.
        if (s < 0)
        {
            const long q = -s;
            moved->DrawBitmap(mWaveformBitmap.get(), ZRect(q, 0, w, h), ZRect(0, 0, w - q, h), 1.0f);
            strip = ZRect(w - q, 0, w, h);
        }
        else
        {
            moved->DrawBitmap(mWaveformBitmap.get(), ZRect(0, 0, w - s, h), ZRect(s, 0, w, h), 1.0f);
            strip = ZRect(0, 0, s, h);
        }
        mWaveformBitmap = moved;
        // The new strip is drawn for the range the image now shows.
        mBitmapViewStart = start;
        mBitmapViewEnd = end;
        // A move of less than a pixel gives an empty strip and no drawing. The recorded range has
        // still advanced, and mDeltaError carries the fraction to a later step.
        if (strip.right > strip.left)
            DrawWaveform(mWaveformBitmap, strip);
        mShiftRenders++;
        break;
    }
    case Action::Progress:
    {
        SetBrushColor(kProgressColor);
        FillRect(ZRect(0, 0, long(fraction * float(Width())), h));
        SetPenColor(kProgressTextColor);
        DrawString(ZString("Creating overview ..."), ZRect(0, 0, Width(), h), false, kZStringAlignLeft, true);
        // The timer asks for another pass until Draw finds the overview no longer building and
        // stops it, so the bar moves on without any other event.
        StartProgressTimer();
        mProgressDraws++;
        break;
    }
    case Action::Reuse:
        break;
    }

    if (mWaveformBitmap)
    {
        // The image has no side margins, so its column 0 belongs at view x mSideOffset. The source
        // rectangle is the target area moved left by that offset.
        const ZRect source(int32_t(area.left - mSideOffset), area.top, int32_t(area.right - mSideOffset), area.bottom);
        DrawBitmap(mWaveformBitmap.get(), source, area);
    }
    // The selection goes on after the image and never into it, which lets it change without a new
    // render.
    DrawSelectionOverlay(area);
    mSelectionChanged = 0;
    mPlayPositionChanged = 0;
    mViewChanged = 0;
}

// Renders one area of the image, either all of it or a strip uncovered by a shift. It fills the
// background, then walks the edits from left to right and has each visible stretch drawn as
// outlines or as samples. The area is in bitmap coordinates, so the side offset plays no part.
void ZAudioWaveformView::DrawWaveform(boost::shared_ptr<ZBitmap> bitmap, const ZRect& area)
{
    boost::shared_ptr<ZAudioEDL> edl = AudioEDL();
    if (!bitmap || !edl)
        return;
    bitmap->SetAntiAliased(false);
    bitmap->SetBrushColor(mWaveBackgroundColor);
    bitmap->FillRect(area);
    const long n = edl->GetNumChannels();
    const double ppf = PixelsPerFrame();
    if (n <= 0 || ppf <= 0.0 || area.right <= area.left)
        return;
    const int64_t total = edl->GetTotalFrames();
    // The frames whose pixels lie in the area, and one more on each side so that joins are drawn.
    const int64_t first = std::max<int64_t>(0, FirstFrameOfColumn(area.left) - 1);
    const int64_t last = std::min<int64_t>(total, FirstFrameOfColumn(area.right) + 1);
    int64_t pos = first;
    // Each pass handles one stretch that has a single topmost edit, or one gap. Every branch
    // leaves next greater than pos, so the loop ends even if a returned range were empty.
    while (pos < last)
    {
        boost::shared_ptr<ZAudioEdit> edit;
        boost::shared_ptr<ZRange> span;
        edl->GetTopEditAtPosition(pos, edit, span);
        int64_t next = pos + 1;
        if (edit && span)
        {
            const int64_t spanEnd = std::min(span->End(), last);
            const boost::shared_ptr<ZRange> visible(new ZRange(pos, spanEnd));
            // The overview holds one point per kReduxReduceBy frames. When a pixel spans at least
            // that many frames the overview is detailed enough; closer in, the points would lie
            // more than a pixel apart, so the samples themselves are read.
            if (1.0 / ppf >= double(ZAudioEDL::kReduxReduceBy))
                DrawEditOutlines(bitmap.get(), area, edit, visible, n);
            else
                DrawEditSamples(bitmap.get(), area, edit, visible, n);
            next = std::max(spanEnd, pos + 1);
        }
        else
        {
            // A gap between edits: on to the next edit that starts after it; the gap keeps the
            // background.
            next = last;
            for (long i = 0; i < edl->CountEdits(); i++)
            {
                boost::shared_ptr<ZAudioEdit> e = edl->EditInStartOrder(i);
                boost::shared_ptr<ZRange> dest = e ? e->GetDestRange() : boost::shared_ptr<ZRange>();
                if (dest && dest->Start() > pos && dest->Start() < next)
                    next = dest->Start();
            }
        }
        pos = next;
    }
}

void ZAudioWaveformView::DrawEditOutlines(ZBitmap* bitmap, const ZRect& area, const boost::shared_ptr<ZAudioEdit>& edit,
                                          const boost::shared_ptr<ZRange>& span, long channels)
{
    // Without a usable overview the edit is left out, and its place keeps the background that
    // DrawWaveform painted.
    boost::shared_ptr<ZRedux> redux = edit->GetReduxSource();
    if (!redux || redux->HasFailed())
        return;
    const double ppf = PixelsPerFrame();
    const int64_t start = GetViewStartFrame();
    const long h = area.bottom - area.top;
    // Pixels per unit of amplitude, half a lane high. With a height of 200 and two channels it is
    // 200 / 4 = 50, so a sample of 1.0 reaches 50 pixels from the centre.
    const double vertical = double(h) / (2.0 * double(channels));
    const boost::shared_ptr<ZRange> source = edit->MapDestRangeToSource(span);
    if (!source || source->Length() <= 0)
        return;

    if (1.0 / ppf >= kColumnExtremesFramesPerPixel)
    {
        // Many overview points per pixel: each column shows the lowest and highest of the points
        // whose frames fall in it, so no peak between two pixel centres is lost.
        const int64_t reduce = redux->GetReduceBy();
        const int64_t offset = span->Start() - source->Start(); // destination = source + offset
        const long x0 = std::max<long>(area.left, ColumnOf(span->Start() - start));
        // The end of the span is exclusive, so the last frame is End() - 1, and x1 lies one past
        // its column. Using End() itself could touch a column that belongs to the next edit.
        const long x1 = std::min<long>(area.right, ColumnOf(span->End() - 1 - start) + 1);
        bitmap->SetBrushColor(mWaveFillColor);
        for (long c = 0; c < channels && c < redux->Channels(); c++)
        {
            const long centre = area.top + LaneCentre(h, channels, c);
            for (long x = x0; x < x1; x++)
            {
                // The destination frames of column x, as source frames inside this edit.
                int64_t from = FirstFrameOfColumn(x);
                int64_t to = FirstFrameOfColumn(x + 1);
                from = std::max(from, span->Start()) - offset;
                to = std::min(to, span->End()) - offset;
                // At the border of an edit a column may hold none of its frames after clipping,
                // and then there is nothing to show.
                if (to <= from)
                    continue;
                float lo = std::numeric_limits<float>::max();
                float hi = -std::numeric_limits<float>::max();
                // Rounding down to a multiple of reduce starts at the overview point that contains
                // the first frame. With a reduce of 100, frame 1050 starts at 1000. Starting at
                // 1050 and stepping by 100 could skip the last point touched by the column.
                for (int64_t f = from - from % reduce; f < to; f += reduce)
                {
                    lo = std::min(lo, redux->GetMinBySourceIndex(c, f));
                    hi = std::max(hi, redux->GetMaxBySourceIndex(c, f));
                }
                // Pixel rows grow downwards, so the highest value gives the top. With centre 50
                // and vertical 50, extremes of 0.5 and -0.5 fill rows 25 to 75. The added 1 makes
                // the bottom exclusive, so silence still leaves a line one pixel high.
                const long top = long(std::floor(double(centre) - double(hi) * vertical));
                const long bottom = long(std::floor(double(centre) - double(lo) * vertical)) + 1;
                bitmap->FillRect(ZRect(x, top, x + 1, bottom));
            }
        }
        return;
    }

    ZVector<boost::shared_ptr<ZRange>> ranges;
    ZVector<boost::shared_ptr<ZPath>> maxima;
    ZVector<boost::shared_ptr<ZPath>> minima;
    ZVector<boost::shared_ptr<ZPath>> fills;
    // The state saver needs a shared pointer, but the bitmap belongs to the caller. The empty
    // deleter keeps this pointer from destroying it.
    boost::shared_ptr<ZDrawingContext> context(bitmap, [](ZDrawingContext*) {});
    for (long c = 0; c < channels; c++)
    {
        if (!redux->GetPathsInSourceRange(source, c, ranges, maxima, minima, fills))
            continue;
        const long y = area.top + LaneCentre(h, channels, c);
        // The four lists run in parallel: entry k of the maxima, minima and fills belongs to range
        // k.
        for (long k = 0; k < ranges.CountItems(); k++)
        {
            const boost::shared_ptr<ZRange> dest = edit->MapSourceRangeToDest(ranges.ItemAt(k));
            const long x = ColumnOf(dest->Start() - start);
            {
                ZDrawingContext::ZSaveGraphicsState saved(context);
                // Whole paths are drawn even when a strip needs just part of them. The clip, set
                // before the translation and scale, keeps them out of columns that are already
                // finished.
                bitmap->SetClippingRect(area);
                bitmap->SetTranslation(ZPoint{int32_t(x), int32_t(y)});
                // The paths are scaled from frames to pixels across and from amplitude to half a
                // lane down, so the same paths serve any zoom. The translation puts their origin
                // at the start of the range on the lane centre.
                bitmap->SetScale(float(ppf), float(vertical));
                bitmap->ClearPath();
                bitmap->SetPenWidth(1);
                bitmap->SetBrushColor(mWaveFillColor);
                bitmap->AddPathToPath(*fills.ItemAt(k));
                bitmap->FillPath();
                // The edges are stroked after the fill, which would otherwise cover them.
                bitmap->SetPenColor(mWaveEdgeColor);
                bitmap->ClearPath();
                bitmap->AddPathToPath(*maxima.ItemAt(k));
                bitmap->StrokePath();
                bitmap->ClearPath();
                bitmap->AddPathToPath(*minima.ItemAt(k));
                bitmap->StrokePath();
            }
            // The restored state undoes the scale; the context's remembered factors go back too, so
            // that later pen widths are not divided by them.
            bitmap->SetScale(1.0f, 1.0f);
        }
    }
}

void ZAudioWaveformView::DrawEditSamples(ZBitmap* bitmap, const ZRect& area, const boost::shared_ptr<ZAudioEdit>& edit,
                                         const boost::shared_ptr<ZRange>& span, long channels)
{
    boost::shared_ptr<ZAudioData> audio = edit->GetAudioSource();
    const boost::shared_ptr<ZRange> source = edit->MapDestRangeToSource(span);
    if (!audio || !source || source->Length() <= 0)
        return;
    const long sourceChannels = audio->GetNumChannels();
    // The edit list and the source may differ in channel count. The common number is drawn, while
    // lane heights still follow the edit list, so the lanes line up from edit to edit.
    const long drawn = std::min(channels, sourceChannels);
    if (drawn <= 0)
        return;
    const double ppf = PixelsPerFrame();
    const int64_t start = GetViewStartFrame();
    const long h = area.bottom - area.top;
    const double vertical = double(h) / (2.0 * double(channels));
    const int64_t offset = span->Start() - source->Start();
    // At one frame or more per pixel each column gets a bar from its lowest to its highest sample.
    // With more pixels than frames the samples become points joined by lines.
    const bool columns = ppf <= 1.0;

    // Per column the lowest and highest sample, or per frame the point, of each channel.
    const long width = area.right - area.left;
    // The starting values are reversed, lowest at the largest float and highest at the smallest,
    // so the first sample replaces both. A column that no sample reached keeps high below low and
    // is recognised by that later.
    std::vector<std::vector<float>> lows(size_t(drawn), std::vector<float>(size_t(width), std::numeric_limits<float>::max()));
    std::vector<std::vector<float>> highs(size_t(drawn), std::vector<float>(size_t(width), -std::numeric_limits<float>::max()));
    std::vector<std::vector<ZPoint>> points(static_cast<size_t>(drawn));

    std::vector<std::unique_ptr<ZBuffer>> buffers;
    std::vector<ZBuffer*> pointers;
    // The read fills an array with one buffer per source channel, so buffers are made for all of
    // them even when fewer are drawn. The raw pointers stay valid because the owning vector
    // outlives the loop.
    for (long c = 0; c < sourceChannels; c++)
    {
        buffers.emplace_back(new ZBuffer(kSampleChunk, "ZBuffer"));
        pointers.push_back(buffers.back().get());
    }
    // Reading in chunks bounds the memory by kSampleChunk per channel, however long the stretch
    // is. The last chunk is cut to the frames that remain.
    for (int64_t pos = source->Start(); pos < source->End(); pos += int64_t(kSampleChunk))
    {
        const unsigned long frames = (unsigned long)std::min<int64_t>(kSampleChunk, source->End() - pos);
        unsigned long got = 0;
        try
        {
            got = audio->PeekBufferArray(pointers.data(), sourceChannels, frames, pos);
        }
        catch (const ZException&)
        {
            return; // an unreadable source keeps the background
        }
        for (long c = 0; c < drawn; c++)
        {
            const float* samples = pointers[size_t(c)]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            const long centre = area.top + LaneCentre(h, channels, c);
            // The loop runs to the number of frames actually delivered, since a read may return
            // fewer than asked and the rest of the buffer would hold no samples of this chunk.
            for (unsigned long i = 0; i < got; i++)
            {
                const int64_t frame = pos + int64_t(i) + offset;
                if (columns)
                {
                    const long column = ColumnOf(frame - start) - area.left;
                    // DrawWaveform asks for an extra frame on each side, and such a frame can fall
                    // outside the area. It is dropped here because the column indexes the arrays.
                    if (column < 0 || column >= width)
                        continue;
                    lows[size_t(c)][size_t(column)] = std::min(lows[size_t(c)][size_t(column)], samples[i]);
                    highs[size_t(c)][size_t(column)] = std::max(highs[size_t(c)][size_t(column)], samples[i]);
                }
                else
                    points[size_t(c)].push_back(ZPoint{int32_t(ColumnOf(frame - start)),
                                                       int32_t(std::floor(double(centre) - double(samples[i]) * vertical))});
            }
        }
    }

    // Drawing waits until all chunks are read, so a column whose samples span two chunks is
    // complete. It also means that a failed read leaves the edit undrawn and not half drawn.
    for (long c = 0; c < drawn; c++)
    {
        const long centre = area.top + LaneCentre(h, channels, c);
        if (columns)
        {
            bitmap->SetBrushColor(mWaveFillColor);
            for (long i = 0; i < width; i++)
            {
                if (highs[size_t(c)][size_t(i)] < lows[size_t(c)][size_t(i)])
                    continue;
                const long top = long(std::floor(double(centre) - double(highs[size_t(c)][size_t(i)]) * vertical));
                const long bottom = long(std::floor(double(centre) - double(lows[size_t(c)][size_t(i)]) * vertical)) + 1;
                bitmap->FillRect(ZRect(area.left + i, top, area.left + i + 1, bottom));
            }
            continue;
        }
        // Fewer frames than pixels: the samples joined by straight lines.
        const std::vector<ZPoint>& line = points[size_t(c)];
        if (line.empty())
            continue;
        boost::shared_ptr<ZDrawingContext> context(bitmap, [](ZDrawingContext*) {});
        ZDrawingContext::ZSaveGraphicsState saved(context);
        // The extra frames on each side let lines run on past the area, and the clip cuts them at
        // its edge. Their slope there is then right, and a strip joins its neighbour without a
        // break.
        bitmap->SetClippingRect(area);
        bitmap->SetPenColor(mWaveEdgeColor);
        bitmap->SetPenWidth(1);
        bitmap->ClearPath();
        bitmap->MoveToPoint(line.front());
        for (size_t i = 1; i < line.size(); i++)
            bitmap->AddLineToPath(line[i - 1], line[i]);
        // One lone sample has no second point to connect to, so it gets a line one pixel long to
        // be visible at all.
        if (line.size() == 1)
            bitmap->AddLineToPath(line.front(), ZPoint{line.front().x + 1, line.front().y});
        bitmap->StrokePath();
    }
}

// Draws what lies above the image and changes independently of it: the play cursor and the lines
// between lanes. Nothing is cached, so a cursor move costs just a copy of the image strip and
// these few lines.
void ZAudioWaveformView::DrawOnChildren(const ZRect&)
{
    if (!DrawingContext())
        return;
    boost::shared_ptr<ZAudioEDL> edl = AudioEDL();
    SetAntiAliased(false);
    SetPenWidth(1);
    if (mPlayPositionElement)
    {
        SetPenColor(kPlayCursorColor);
        // The position is read from the element and not from mPlayPosition, which may lag behind
        // when changes were dropped by the throttle.
        const long x = FrameToX(mPlayPositionElement->GetZPos());
        StrokeLine(x, 0, x, Height() - 1);
    }
    if (!edl || edl->GetNumChannels() <= 0)
        return;
    const long n = edl->GetNumChannels();
    const long height = Height();
    for (long k = 0; k < n; k++)
    {
        SetPenColor(kLaneEdgeColor);
        // Neighbouring lanes meet in a dark line with a light one below it. With a height of 200
        // and two channels, lane 0 ends with its dark line at 100 and lane 1 begins with its light
        // line at 101.
        const long lower = long(double(height) / double(n) * double(k + 1));
        StrokeLine(mSideOffset, lower, Width() - mSideOffset, lower);
        SetPenColor(kLaneHighlightColor);
        const long upper = long(double(height) / double(n) * double(k)) + 1;
        StrokeLine(mSideOffset, upper, Width() - mSideOffset - 1, upper);
    }
}

// ---------------------------------------------------------------------------------------------------
// Selection

void ZAudioWaveformView::DrawSelectionOverlay(ZRect)
{
    if (!DrawingContext() || !mSelectionBeginElement || !mSelectionEndElement || !mSelectionChannelsElement)
        return;
    // The number of lanes comes from the selection element, which holds one flag per channel. Zero
    // flags return here, before the lane height is divided by it.
    const long lanes = mSelectionChannelsElement->CountDiscreteValues();
    if (lanes <= 0)
        return;
    const int64_t start = GetViewStartFrame();
    const int64_t end = GetViewEndFrame();
    const ZRange selection(mSelectionBeginElement->GetZPos(), mSelectionEndElement->GetZPos());
    const boost::shared_ptr<ZRange> view(new ZRange(start, end));
    // A selection wholly outside the view has no intersection and draws nothing. Otherwise the
    // clipped range keeps the pixel coordinates within the view.
    const boost::shared_ptr<ZRange> visible = selection.GetIntersection(view);
    if (!visible)
        return;
    ZDrawingContext::ZSaveGraphicsState saved(DrawingContext());
    SetAntiAliased(false);
    // The lanes span the whole view, whatever part of it is being redrawn, so that partial redraws
    // line up with full ones.
    const long laneHeight = Height() / lanes;
    const long x0 = FrameToX(visible->Start());
    const long x1 = FrameToX(visible->End());
    for (long i = 0; i < lanes; i++)
    {
        bool selected = false;
        mSelectionChannelsElement->GetDiscreteData<bool>(i, selected);
        if (!selected)
            continue;
        const long y0 = i * laneHeight;
        const long y1 = y0 + laneHeight;
        SetBrushColor(mSelectionColor);
        FillRect(ZRect(x0, y0, x1, y1));
        SetPenColor(kSelectionEdgeColor);
        SetPenWidth(1);
        StrokeLine(x0, y0 + 2, x1, y0 + 2);
        StrokeLine(x0, y1 - 2, x1, y1 - 2);
        // A side line marks a true end of the selection, not the place where the view cuts it off.
        // For a view from 1000 to 2000 and a selection from 500 to 1500, just the right side is
        // drawn.
        if (start <= selection.Start() && selection.Start() < end)
            StrokeLine(x0, y0 + 2, x0, y1 - 2);
        if (start <= selection.End() && selection.End() < end)
            StrokeLine(x1, y0 + 2, x1, y1 - 2);
    }
}

// Starts a selection gesture: opens a transaction, moves the play position to the pointer and sets
// the anchor that MouseMoved extends from. MouseUp completes it. A press while a gesture is open
// is refused, as it would replace the pending transaction.
void ZAudioWaveformView::MouseDown(const ZPoint& point, unsigned long modifiers)
{
    boost::shared_ptr<ZAudioEDL> edl = AudioEDL();
    boost::shared_ptr<ZTransactionManager> transactions = AudioTransactionManager();
    if (!edl || !transactions || !mPlayPositionElement || !mSelectionBeginElement || !mSelectionEndElement ||
        !mSelectionChannelsElement || mGestureTransactions)
        return;
    const long n = edl->GetNumChannels();
    if (n <= 0)
        return;
    const int64_t total = edl->GetTotalFrames();
    // A selection never reaches before the first frame or past the end.
    const int64_t frame = std::clamp<int64_t>(XToFrame(point.x), 0, std::max<int64_t>(total, 0));
    const long channel = LaneAt(point.y, n);

    // The memo first: it records the selection before the gesture, and a selection it cannot read
    // then leaves no transaction open.
    boost::shared_ptr<ZSelectAudioMemo> memo(
        new ZSelectAudioMemo(mSelectionBeginElement, mSelectionEndElement, mSelectionChannelsElement));
    transactions->BeginTransaction(boost::shared_ptr<ZString>(new ZString("Selection")));
    mGestureTransactions = transactions;
    mPlayPositionElement->SetZPos(frame);
    if (mSelectionPendingElement && mSelectionPendingElement->Type() == ZDISCRETE)
        mSelectionPendingElement->SetDiscrete(1, false, nullptr);
    mSelectionMemo = memo;

    int64_t b = mSelectionBeginElement->GetZPos();
    int64_t q = mSelectionEndElement->GetZPos();
    // The stored ends may be in either order, and the comparisons below rely on b not being
    // greater than q.
    if (q < b)
        std::swap(b, q);
    int64_t newBegin = frame;
    int64_t newEnd = frame;
    // A plain press starts afresh with an empty selection at the pointer, in the channel under it.
    // With modifier bit 2 set, the existing selection is extended instead.
    if (!(modifiers & 2))
    {
        mSelectedChannels.RemoveAll();
        for (long c = 0; c < n; c++)
            mSelectedChannels.AddItem(c == channel);
        mAnchorChannel = channel;
        mAnchorFrame = frame;
    }
    else
    {
        // The list may be shorter than the channel count, and SetItemAt below needs the entry for
        // the pressed channel to exist.
        while (mSelectedChannels.CountItems() < n)
            mSelectedChannels.AddItem(false);
        newBegin = b;
        newEnd = q;
        // A press in another lane adds that channel. The range grows only if the pointer is
        // outside it; a press inside leaves both ends and the anchor frame unchanged.
        if (channel != mAnchorChannel)
        {
            mSelectedChannels.SetItemAt(channel, true);
            if (frame < b)
            {
                newBegin = frame;
                mAnchorFrame = q;
            }
            else if (frame > q)
            {
                newEnd = frame;
                mAnchorFrame = b;
            }
        }
        else
        {
            // Inside the selection the nearer end moves and the other becomes the anchor. For 1000
            // to 2000, a press at 1200 moves the start and anchors at 2000, while one at 1700
            // moves the end and anchors at 1000. A press exactly on an end changes nothing.
            const int64_t middle = b + int64_t(double(q - b) / 2.0);
            if (frame < b || (frame > b && frame < q && frame <= middle))
            {
                newBegin = frame;
                mAnchorFrame = q;
            }
            else if (frame > q || (frame > b && frame < q))
            {
                newEnd = frame;
                mAnchorFrame = b;
            }
        }
    }
    // The first update is sent at once, so a press without any movement also changes the
    // selection. Tracking is turned on last, when the memo, anchor and transaction are in place
    // for MouseMoved.
    mSelectionMemo->LiveTrack(newBegin, newEnd, ZVector<bool>(mSelectedChannels));
    SetMouseTracking(true, true);
}

void ZAudioWaveformView::MouseMoved(const ZPoint& point, unsigned long)
{
    if (!MouseTracking() || !mSelectionMemo || !mGestureTransactions)
        return;
    boost::shared_ptr<ZAudioEDL> edl = AudioEDL();
    if (!edl || !mPlayPositionElement)
        return;
    const long n = edl->GetNumChannels();
    const int64_t total = edl->GetTotalFrames();
    const int64_t frame = std::clamp<int64_t>(XToFrame(point.x), 0, std::max<int64_t>(total, 0));
    mPlayPositionElement->SetZPos(frame);
    const long channel = LaneAt(point.y, n);
    // The channels from the anchor lane to the pointer's lane are selected, whichever is higher.
    // The flags are built anew on each move, so lanes the pointer has left drop out again.
    const long low = std::min(mAnchorChannel, channel);
    const long high = std::max(mAnchorChannel, channel);
    ZVector<bool> flags;
    for (long c = 0; c < n; c++)
        flags.AddItem(c >= low && c <= high);
    // The lower of anchor and pointer becomes the start, so dragging back across the anchor turns
    // the range round without changing the anchor.
    mSelectionMemo->LiveTrack(std::min(mAnchorFrame, frame), std::max(mAnchorFrame, frame), flags);
}

void ZAudioWaveformView::MouseUp(const ZPoint&, unsigned long)
{
    if (MouseTracking() && mSelectionMemo && mGestureTransactions)
    {
        boost::shared_ptr<ZTransactionManager> transactions = mGestureTransactions;
        // Cleared before the transaction is finished, so that EndOpenGesture, should it run in the
        // course of this, does not end it a second time.
        mGestureTransactions.reset();
        if (mSelectionPendingElement && mSelectionPendingElement->Type() == ZDISCRETE)
            mSelectionPendingElement->SetDiscrete(0, false, nullptr);
        // The memo is applied and added before the transaction ends, because a transaction without
        // a memo records nothing. The whole drag thus becomes one recorded step.
        mSelectionMemo->Apply();
        transactions->AddMemo(mSelectionMemo);
        transactions->EndTransaction();
    }
    // Tracking is turned off even when there was no gesture to finish, so a stray release cannot
    // leave the mouse captured.
    SetMouseTracking(false, true);
}

void ZAudioWaveformView::MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis,
                                         long delta)
{
    if (!mViewBeginElement || !mViewEndElement || delta == 0)
        return;
    const int64_t total = TotalFrames();
    if (total <= 0)
        return;
    const int64_t start = GetViewStartFrame();
    // An empty or reversed range counts as the whole document, which gives scrolling and zooming a
    // positive span to work from.
    int64_t span = GetViewEndFrame() - start;
    if (span <= 0)
        span = total;
    // Axis 0 scrolls, and modifier bit 2 makes the other axis scroll too. Without it the other
    // axis zooms around the pointer.
    const bool scroll = axis == 0 || (modifiers & 2);
    if (scroll)
    {
        // A turn towards the user (negative) moves on to later frames.
        const int64_t step = std::max<int64_t>(1, span / 10);
        SetViewRange(start - step * delta, start - step * delta + span);
        return;
    }
    const int64_t anchor = std::clamp<int64_t>(XToFrame(point.x), start, start + span);
    // Each notch changes the span by a factor of 1.25, and a negative delta gives a factor below 1
    // and so a wider view. From span 1000, delta 1 gives 800 and delta -1 gives 1250, held between
    // one frame and the whole document.
    const double factor = std::pow(1.25, double(delta));
    const int64_t newSpan = std::clamp<int64_t>(int64_t(std::llround(double(span) / factor)), 1, total);
    // The frame under the pointer stays under it.
    const int64_t newStart = anchor - int64_t(std::llround(double(anchor - start) * double(newSpan) / double(span)));
    SetViewRange(newStart, newStart + newSpan);
}

} // namespace orvel
