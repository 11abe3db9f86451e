/*
 * Shows a ruler over a visible range held in document elements and keeps that range in frames,
 * seconds and floats. A new document arrives through HandleZMessage, which binds the elements by
 * name; later changes lead to ReadElements, where SetFrames refreshes all three forms before a
 * repaint. Draw picks a list of marks by time format and PaintMarks paints it. A binding that
 * fails throws, and HandleZMessage answers by letting go of the document and its elements.
 */
#include "tessel/audioviews/ZTimelineView.h"

#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/elements/ZElement.h"
#include "tessel/views/ZMessageItems.h"

#include <cmath>

namespace orvel
{

namespace
{

constexpr ZColor kCodeColor{0, 255, 0, 255};
constexpr ZColor kMarkerStroke{55, 255, 55, 255};
constexpr ZColor kMarkerFill{55, 255, 55, 64};

} // namespace

// A ruler made in code draws its ticks, labels and top line in one opaque colour, while the XML
// constructor starts from mostly translucent greys.
ZTimelineView::ZTimelineView(const char* name, const ZRect& frame, ZLooper* looper)
    : ZTimeView(name, frame, looper), mTickColor(kCodeColor), mLabelColor(kCodeColor), mFrameTickColor(kCodeColor),
      mFrameLabelColor(kCodeColor), mTopLineColor(kCodeColor)
{
}

ZTimelineView::ZTimelineView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZTimeView(xml, looper), mTickColor(180, 180, 180, 64), mLabelColor(180, 180, 180, 128),
      mFrameTickColor(180, 180, 180, 50), mFrameLabelColor(180, 180, 180, 50), mTopLineColor(210, 210, 210, 255)
{
    // The float times start as an empty range at 0, and stay so until SetFrames supplies real
    // positions.
    mCurrentTime = mMinimumTime = mMaximumTime = mStartTime = mEndTime = 0.0f;
    mFollowMode = kFollowCentre;
    if (xml)
        ReadElementNames(xml);
}

// The elements hold this view as a target, so it must leave their lists before it goes away.
ZTimelineView::~ZTimelineView()
{
    ReleaseElements();
}

// Maps each child's "target" to the name of the element to look up later; nothing is bound yet. An
// unknown target is ignored, and a repeated one replaces the earlier name.
void ZTimelineView::ReadElementNames(const boost::shared_ptr<ZXMLElement>& xml)
{
    const long n = xml->NumChildElements("element");
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> child = xml->GetChildElement("element", int(i));
        if (!child)
            continue;
        boost::shared_ptr<ZString> name = child->GetZString("name");
        if (child->IsValue("target", "playpos"))
            mPlayPositionElementName = name;
        else if (child->IsValue("target", "viewstart"))
            mViewStartElementName = name;
        else if (child->IsValue("target", "viewend"))
            mViewEndElementName = name;
    }
}

boost::shared_ptr<ZXMLElement> ZTimelineView::ExtractHeader()
{
    return ZTimeView::ExtractHeader();
}

void ZTimelineView::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZTimeView::ExtractBody(element);
    const std::pair<const boost::shared_ptr<ZString>*, const char*> children[] = {
        {&mPlayPositionElementName, "playpos"},
        {&mViewStartElementName, "viewstart"},
        {&mViewEndElementName, "viewend"},
    };
    for (const auto& [name, target] : children)
    {
        // Names that were never set are left out, so reading the XML back leaves them unset as
        // well.
        if (!*name)
            continue;
        boost::shared_ptr<ZXMLElement> child(new ZXMLElement("element"));
        child->AddZString("name", *name);
        child->AddAttr("target", target);
        element->AddChildElement(child, 0);
    }
}

// ---- Binding ----

void ZTimelineView::ReleaseElements()
{
    boost::shared_ptr<ZElement>* fields[] = {&mPlayPositionElement, &mViewStartElement, &mViewEndElement,
                                             &mAudioFormatElement};
    for (boost::shared_ptr<ZElement>* field : fields)
    {
        // Leaving the target list comes first, because reset gives up the pointer needed to do it.
        if (*field)
            (*field)->RemoveTarget(this);
        field->reset();
    }
}

// The start and end of the view are required: a missing name or element throws. The audio format
// and play position may be absent. On a throw the elements found so far stay bound, and the catch
// in HandleZMessage releases them.
void ZTimelineView::BindElements(ZDocument* document)
{
    ReleaseElements();
    if (!document)
        return;
    ZElement* root = DocumentAsElement(document);
    auto bind = [&](const boost::shared_ptr<ZString>& name, boost::shared_ptr<ZElement>& field)
    {
        boost::shared_ptr<ZElement> found;
        // The name is tested before it is dereferenced, so a target missing from the XML counts as
        // not found.
        if (name && root->GetElement(*name, found) && found)
        {
            field = found;
            field->AddTarget(this);
        }
    };
    bind(boost::shared_ptr<ZString>(new ZString("audioformat")), mAudioFormatElement);
    bind(mPlayPositionElementName, mPlayPositionElement);
    bind(mViewStartElementName, mViewStartElement);
    if (!mViewStartElement)
        ZTHROW(-1, "Couldn't find the PlayInfoPosition target element");
    bind(mViewEndElementName, mViewEndElement);
    if (!mViewEndElement)
        ZTHROW(-1, "Couldn't find the PlayInfoPosition target element");
}

void ZTimelineView::DocumentSet()
{
    BindElements(Document());
}

void ZTimelineView::DocumentClosed()
{
    ReleaseElements();
}

// A rate of 0 or less gives 0 instead of a division by zero. At a rate of 44100, 441000 frames are
// 10 seconds.
double ZTimelineView::Seconds(int64_t frames) const
{
    return mFrameRate > 0 ? double(frames) / double(mFrameRate) : 0.0;
}

// The one place that sets the range and the play position in all their forms, so they cannot drift
// apart. It neither writes to the elements nor asks for a repaint; callers do that where needed.
// The floats are coarse: near 1000 seconds their step is about 0.00006 seconds, almost 3 frames at
// a rate of 48000, so exact work belongs on the frames or doubles.
void ZTimelineView::SetFrames(int64_t start, int64_t end, int64_t play)
{
    mViewStartFrame = start;
    mViewEndFrame = end;
    mPlayFrame = play;
    mStartSeconds = Seconds(start);
    mEndSeconds = Seconds(end);
    mCurrentSeconds = Seconds(play);
    mStartTime = float(mStartSeconds);
    mEndTime = float(mEndSeconds);
    mCurrentTime = float(mCurrentSeconds);
}

void ZTimelineView::ReadElements()
{
    // Without a source for an end of the range (only after a failed binding) the range stays.
    if (!mViewStartElement && !mPlayPositionElement)
        return;
    if (!mViewEndElement && !mPlayPositionElement)
        return;
    // The two tests above make sure that whenever a range element is missing, the play position is
    // there to supply its limit.
    const int64_t start = mViewStartElement ? mViewStartElement->GetZPos() : mPlayPositionElement->GetMinPos();
    const int64_t end = mViewEndElement ? mViewEndElement->GetZPos() : mPlayPositionElement->GetMaxPos();
    const int64_t play = mPlayPositionElement ? mPlayPositionElement->GetZPos() : 0;
    if (!mAudioFormatElement)
        return;
    if (boost::shared_ptr<ZMessage> format = mAudioFormatElement->GetValue())
    {
        long rate = 0;
        // A format without a "Framerate" keeps the rate already known.
        if (format->FindObject("Framerate", rate))
            mFrameRate = rate;
    }
    // A rate of 0 (or less) converts nothing: the ruler keeps the times it has.
    if (mFrameRate <= 0)
        return;
    SetFrames(start, end, play);
}

// ---- Messages ----

void ZTimelineView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    try
    {
        switch (message->what)
        {
        case ZDOCUMENTNEW:
        {
            ZDocument* document = nullptr;
            boost::shared_ptr<ZDocument> held;
            // A message without a document item is ignored, and the present binding stays.
            if (!FindDocumentItem(message, "Document", document, held))
                return;
            // The old document is left before SetDocument replaces it, since Document() is the way
            // to reach it.
            if (Document())
                DocumentAsElement(Document())->RemoveTarget(this);
            SetDocument(document);
            if (document)
                DocumentAsElement(document)->AddTarget(this);
            // Runs last, because it may throw: by then the new document is set and this view is
            // its target, so the catch below can undo both.
            BindElements(document);
            return;
        }
        case ZELEMENTCHANGED:
            // Reads every element again, whichever one changed, so range, position and rate come
            // from the same moment.
            ReadElements();
            Invalidate();
            return;
        default:
            // The view's path, inside the guard: a changed document binds through DocumentSet.
            ZTimeView::HandleZMessage(message);
            return;
        }
    }
    catch (const ZException&)
    {
        // The ruler cannot show this document: it lets go of the document and everything it was
        // bound to, so no later change reaches it half bound, and the dispatch that called it goes on.
        ReleaseElements();
        if (Document())
            DocumentAsElement(Document())->RemoveTarget(this);
        SetDocument(nullptr);
        Invalidate();
    }
}

// ---- Range write-back and mouse ----

void ZTimelineView::SetValue()
{
    // Both ends are needed; with only one bound, neither is written, so the document does not
    // receive half a range.
    if (!mViewStartElement || !mViewEndElement)
        return;
    mViewStartElement->SetZPos(mViewStartFrame);
    mViewEndElement->SetZPos(mViewEndFrame);
}

// The press position is recorded in every mouse mode; only the two zoom modes go on to change the
// range.
void ZTimelineView::MouseDown(const ZPoint& point, unsigned long)
{
    mMouseDownX = point.x;
    if (mMouseMode != kTimelineMouseZoomIn && mMouseMode != kTimelineMouseZoomOut)
        return;
    const double factor = mMouseMode == kTimelineMouseZoomIn ? 1.1 : 0.9;
    // The zoom works on the frames, in double precision, so the range written back is exact.
    const double span = double(mViewEndFrame - mViewStartFrame);
    // The range shrinks or grows about its middle. Zooming in on 1000 to 2100 gives a centre of
    // 1550 and a half width of 1100 / 1.1 / 2 = 500, so 1050 to 2050 stays visible.
    const double centre = (double(mViewEndFrame) + double(mViewStartFrame)) / 2.0;
    const double half = span / factor / 2.0;
    // The casts drop the fraction, which can close a very short range. Zooming in on 10 to 11
    // gives about 10.05 and 10.95, both cut to 10, and the test below refuses it.
    const int64_t start = int64_t(centre - half);
    const int64_t end = int64_t(centre + half);
    // A zoom that would leave less than one frame visible is refused.
    if (end <= start)
        return;
    SetFrames(start, end, mPlayFrame);
    if (mMouseMode == kTimelineMouseZoomIn)
        SetValue();
    Invalidate();
}

// ---- Drawing ----

void ZTimelineView::Draw(const ZRect& area)
{
    // Set once for all formats, since PaintMarks changes only the colour. A format not listed
    // below draws nothing.
    SetPenWidth(1);
    switch (mTimeFormat)
    {
    case kTimelineFractSeconds:
        DrawFractTimeline(area);
        break;
    case kTimelineFrames24:
        DrawFramesTimeline(area, 24.0);
        break;
    case kTimelineFrames25:
        DrawFramesTimeline(area, 25.0);
        break;
    case kTimelineFrames2997:
        DrawFramesTimeline(area, 29.97);
        break;
    case kTimelineDropFrame2997:
        DrawDropframeTimeline(area);
        break;
    case kTimelineFrames30:
        DrawFramesTimeline(area, 30.0);
        break;
    default:
        break;
    }
}

void ZTimelineView::DrawCurrentTime()
{
    const double range = mEndSeconds - mStartSeconds;
    // The right edge is widened to long before the subtraction, so where long is 64 bits wide,
    // extreme bounds do not overflow. The negated tests after it reject an empty range or a view
    // without width before the division.
    const double w = double(long(Bounds().right) - Bounds().left);
    if (!(range > 0.0) || !(w > 0.0))
        return;
    // With 400 pixels showing 10 to 20 seconds, a current time of 12.5 gives x = 100 and a box
    // from 98 to 102. The result is not limited, so a time outside the range puts the box outside
    // the view.
    const long x = long(w * (mCurrentSeconds - mStartSeconds) / range);
    const ZRect box(int32_t(x - 2), 0, int32_t(x + 2), 20);
    SetPenColor(kMarkerStroke);
    StrokeRect(box);
    SetBrushColor(kMarkerFill);
    FillRect(box);
}

void ZTimelineView::DrawFramesTimeline(const ZRect&, double framesPerSecond)
{
    // The marks go first so that the current-time marker lies on top of them.
    PaintMarks(FramesMarks(framesPerSecond));
    DrawCurrentTime();
}

void ZTimelineView::DrawFractTimeline(const ZRect& area)
{
    PaintMarks(FractMarks(area.top));
}

void ZTimelineView::DrawDropframeTimeline(const ZRect&)
{
    PaintMarks(DropframeMarks());
}

// Paints in list order, so a later mark covers an earlier one where they overlap. The four
// coordinates have two uses: the end points of a line, or the left, top, right and bottom of a
// text box.
void ZTimelineView::PaintMarks(const std::vector<ZTimelineMark>& marks)
{
    for (const ZTimelineMark& m : marks)
    {
        SetPenColor(m.color);
        if (m.kind == ZTimelineMark::kLine)
            StrokeLine(ZPoint{int32_t(m.x1), int32_t(m.y1)}, ZPoint{int32_t(m.x2), int32_t(m.y2)});
        else
        {
            // A view can be without a font; the height is then left alone and the text is still
            // drawn.
            if (Font())
                Font()->SetHeight(m.fontHeight);
            DrawString(ZString(m.text.c_str()),
                       ZRect(int32_t(m.x1), int32_t(m.y1), int32_t(m.x2), int32_t(m.y2)), false, 1, true);
        }
    }
}

} // namespace orvel
