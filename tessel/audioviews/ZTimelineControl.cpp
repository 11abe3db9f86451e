/*
 * Draws a strip for the visible range of a document's time and turns mouse gestures into frame
 * positions. DocumentSet finds the elements and registers the control as their target; their
 * messages then pass through HandleElementMessage, which refreshes rate and range, converts
 * positions to seconds and invalidates the changed area for Draw. The mouse handlers take the
 * reverse path: FrameAtX turns a pixel into a frame, SetIn and SetOut hold it, and WritePlay and
 * WriteSelection store it in the elements. Frames are the master values and seconds are derived
 * from them.
 */
#include "tessel/audioviews/ZTimelineControl.h"

#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/drawing/ZTimeValue.h"
#include "tessel/elements/ZElement.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

// Rectangles that meet at an edge both contain it, so the order of tests in MouseDown decides
// which one gets the click. With in and out both at x = 103 and a marker size of 3, the in
// rectangle spans 97 to 103 and the out rectangle 103 to 109; a click at 103 between their top and
// bottom picks the in marker.
bool TimelineContains(const ZPoint& p, const ZRect& r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The order must match the field arrays in ReadXML and ExtractBody, which pair entry i here with
// colour i there. Both loops run to a fixed 6, so a new colour type has to be added in all of
// these places.
const char* const kColorTypes[] = {"selectOn", "selectOff", "currentFill", "currentOutline", "inoutFill", "inoutOutline"};

} // namespace

ZTimelineControl::ZTimelineControl(const char* name, const ZRect& frame, ZLooper* looper)
    : ZTimelineView(name, frame, looper)
{
}

// The base constructor has already read the element names from the same XML; ReadXML then adds the
// strip's own attributes and colours. A null xml leaves the defaults given in the class.
ZTimelineControl::ZTimelineControl(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZTimelineView(xml, looper)
{
    if (xml)
        ReadXML(xml);
}

// Only the four elements declared by this class are released here, because the base destructor
// runs afterwards and releases the other four. RemoveTarget has to come before reset, while the
// field still leads to the element.
ZTimelineControl::~ZTimelineControl()
{
    boost::shared_ptr<ZElement>* own[] = {&mSelectionBeginElement, &mSelectionEndElement, &mSelectionGroupElement,
                                          &mEdlAlteredElement};
    for (boost::shared_ptr<ZElement>* field : own)
    {
        if (*field)
            (*field)->RemoveTarget(this);
        field->reset();
    }
}

// ---- XML ----

void ZTimelineControl::ReadXML(const boost::shared_ptr<ZXMLElement>& xml)
{
    // Every attribute is read, so an absent one gives the reader's value for absence.
    mTimeLabel = xml->GetBool("timelabel");
    // The cast cuts towards zero, so an offset of 8.7 becomes 8. ExtractHeader writes whole
    // numbers, so a fraction does not survive a round trip.
    mSelectionOffset = long(xml->GetZFloat("selectionoffset"));
    mSelectionHeight = long(xml->GetZFloat("selectionheight"));
    mSelectionOutline = xml->GetBool("selectionoutline");
    mSideOffset = xml->GetInt32("sideoffset");
    mInOut = xml->GetBool("inout");
    mInOutOffset = long(xml->GetZFloat("inoutoffset"));
    mCurrentWidth = xml->GetInt32("currentwidth");
    mCurrentHeight = xml->GetInt32("currentheight");
    ZColor* fields[] = {&mSelectOnColor, &mSelectOffColor, &mCurrentFillColor, &mCurrentOutlineColor,
                        &mInOutFillColor, &mInOutOutlineColor};
    for (const auto& child : xml->ChildElements("color"))
    {
        const ZColor color(child);
        // A colour with an unlisted type matches no entry and is ignored. When two children carry
        // the same type, the one visited later overwrites the earlier one.
        for (size_t i = 0; i < 6; i++)
            if (child->IsValue("type", kColorTypes[i]))
                *fields[i] = color;
    }
}

boost::shared_ptr<ZXMLElement> ZTimelineControl::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> header = ZTimelineView::ExtractHeader();
    // The three flags are written only when set; a cleared flag is simply absent from the header,
    // while the numbers are written whatever their value.
    if (mTimeLabel)
        header->AddAttr("timelabel", "true");
    header->AddInt32("selectionoffset", int32_t(mSelectionOffset));
    header->AddInt32("selectionheight", int32_t(mSelectionHeight));
    if (mSelectionOutline)
        header->AddAttr("selectionoutline", "true");
    header->AddInt32("sideoffset", int32_t(mSideOffset));
    if (mInOut)
        header->AddAttr("inout", "true");
    header->AddInt32("inoutoffset", int32_t(mInOutOffset));
    header->AddInt32("currentwidth", int32_t(mCurrentWidth));
    header->AddInt32("currentheight", int32_t(mCurrentHeight));
    return header;
}

// Writes the base class's children first, then one colour child per field, tagged with the type
// name that ReadXML looks for.
void ZTimelineControl::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZTimelineView::ExtractBody(element);
    const ZColor* fields[] = {&mSelectOnColor, &mSelectOffColor, &mCurrentFillColor, &mCurrentOutlineColor,
                              &mInOutFillColor, &mInOutOutlineColor};
    for (size_t i = 0; i < 6; i++)
    {
        boost::shared_ptr<ZXMLElement> color = fields[i]->Extract();
        color->AddAttr("type", kColorTypes[i]);
        element->AddChildElement(color, 0);
    }
}

// ---- Binding ----

void ZTimelineControl::ReleaseAll()
{
    // The base call releases the play position, both range elements and the audio format; the loop
    // does the same for the control's own four. Empty fields are skipped, so a second call changes
    // nothing.
    ReleaseElements();
    boost::shared_ptr<ZElement>* own[] = {&mSelectionBeginElement, &mSelectionEndElement, &mSelectionGroupElement,
                                          &mEdlAlteredElement};
    for (boost::shared_ptr<ZElement>* field : own)
    {
        if (*field)
            (*field)->RemoveTarget(this);
        field->reset();
    }
}

void ZTimelineControl::Unbind()
{
    // The elements go first, then the control leaves the document's own target list. That must
    // happen before SetDocument(nullptr), after which Document() no longer leads to the document
    // to unregister from.
    ReleaseAll();
    if (Document())
        DocumentAsElement(Document())->RemoveTarget(this);
    SetDocument(nullptr);
    Invalidate();
}

void ZTimelineControl::DocumentSet()
{
    // Releasing before the null check means that a change to no document also drops the old
    // elements. It also keeps a field from being overwritten while its old element still lists
    // this control as a target.
    ReleaseAll();
    ZDocument* document = Document();
    if (!document)
        return;
    ZElement* root = DocumentAsElement(document);
    // A name that is not found leaves its field empty and raises no error, unlike BindElements in
    // the base class. Code that uses the elements therefore tests them for null: the range falls
    // back to the play position's limits, and Draw shows the disabled strip.
    auto bind = [&](const ZString& name, boost::shared_ptr<ZElement>& field)
    {
        boost::shared_ptr<ZElement> found;
        if (root->GetElement(name, found) && found)
        {
            field = found;
            field->AddTarget(this);
        }
    };
    bind(ZString("audioformat"), mAudioFormatElement);
    if (mPlayPositionElementName)
        bind(*mPlayPositionElementName, mPlayPositionElement);
    if (mViewStartElementName)
        bind(*mViewStartElementName, mViewStartElement);
    if (mViewEndElementName)
        bind(*mViewEndElementName, mViewEndElement);
    bind(ZString("SelectionInfoGroup"), mSelectionGroupElement);
    bind(ZString("SelectionInfoBegin"), mSelectionBeginElement);
    bind(ZString("SelectionInfoEnd"), mSelectionEndElement);
    bind(ZString("EdlAlteredState"), mEdlAlteredElement);
}

void ZTimelineControl::DocumentClosed()
{
    ReleaseAll();
    Invalidate();
}

// Replaces only the play position; the range and selection elements stay bound. The old element is
// left before the new one is taken, so its later changes no longer arrive here.
void ZTimelineControl::TargetSet()
{
    if (mPlayPositionElement)
    {
        mPlayPositionElement->RemoveTarget(this);
        mPlayPositionElement.reset();
    }
    mPlayPositionElement = Target();
    if (!mPlayPositionElement)
        return;
    mPlayPositionElement->AddTarget(this);
    // Without a frame rate there are no seconds to compute, so the new position waits for a
    // message that brings the rate.
    if (mFrameRate <= 0)
        return;
    SetFrames(ViewStartFrames(), ViewEndFrames(), mPlayPositionElement->GetZPos());
}

// ---- Messages ----

int64_t ZTimelineControl::ViewStartFrames() const
{
    // A bound range element wins; otherwise the play position's lower limit serves as the start.
    // With neither, both ends are 0, an empty range for which FrameAtX gives 0 at any pixel.
    if (mViewStartElement)
        return mViewStartElement->GetZPos();
    return mPlayPositionElement ? mPlayPositionElement->GetMinPos() : 0;
}

int64_t ZTimelineControl::ViewEndFrames() const
{
    if (mViewEndElement)
        return mViewEndElement->GetZPos();
    return mPlayPositionElement ? mPlayPositionElement->GetMaxPos() : 0;
}

// Keeps the three forms of the in point in step, so it should be changed through here and not
// field by field. At a rate of 48000, frame 72000 gives 1.5 seconds; with no rate yet, the seconds
// become 0.
void ZTimelineControl::SetIn(int64_t frame)
{
    mInFrame = frame;
    mInSeconds = Seconds(frame);
    mInTime = float(mInSeconds);
}

void ZTimelineControl::SetOut(int64_t frame)
{
    mOutFrame = frame;
    mOutSeconds = Seconds(frame);
    mOutTime = float(mOutSeconds);
}

// The caller must have checked mAudioFormatElement, which is used here without a test. The scale
// counts only the pixels between the side margins: a width of 206 with margins of 3 leaves 200
// pixels, and a range of 1000 frames then gives 0.2 pixels per frame.
double ZTimelineControl::RefreshRange()
{
    if (boost::shared_ptr<ZMessage> format = mAudioFormatElement->GetValue())
    {
        long rate = 0;
        // The rate changes only when the format names one, so a format without "Framerate" keeps
        // the last known rate.
        if (format->FindObject("Framerate", rate))
            mFrameRate = rate;
    }
    const int64_t start = ViewStartFrames();
    const int64_t end = ViewEndFrames();
    // A rate of 0 converts nothing: the times stay.
    if (mFrameRate > 0)
        SetFrames(start, end, mPlayFrame);
    else
    {
        mViewStartFrame = start;
        mViewEndFrame = end;
    }
    const double span = double(end - start);
    // The zero test avoids a division by zero; a scale of 0 then places every frame at the left
    // margin.
    return span != 0.0 ? double(Width() - 2 * mSideOffset) / span : 0.0;
}

void ZTimelineControl::HandleElementMessage(const boost::shared_ptr<ZMessage>& message)
{
    long id = 0;
    if (!message->FindObject("elementid", id))
        ZTHROW(-1, "Couldn't find changed element in msg");
    // Without the audio format element RefreshRange cannot run, so the message is dropped before
    // any state changes.
    if (!mAudioFormatElement)
        return;
    const double scale = RefreshRange();
    const double startFrames = double(mViewStartFrame);
    // Gives pixels from the start of the visible range, without the side margin; the rectangles
    // below add it themselves.
    auto px = [&](double frames) { return long(scale * (frames - startFrames)); };
    if (mEdlAlteredElement && id == mEdlAlteredElement->ElementID())
        Invalidate();
    if (mPlayPositionElement && id == mPlayPositionElement->ElementID())
    {
        const int64_t position = mPlayPositionElement->GetZPos();
        if (mFrameRate > 0)
            SetFrames(mViewStartFrame, mViewEndFrame, position);
        // The time label drawn during a drag reaches 70 pixels to either side of the triangle, so
        // dragging the current time needs the wider margin to repaint it fully.
        const long margin = mDragMode == kDragCurrentTime ? 100 : 30;
        // The area spans the old and the new position, so the old triangle is erased too. With a
        // scale of 0.2, a range from 0, a side offset of 3 and a move from frame 400 to 600,
        // pixels 80 and 120 give an area from 53 to 153 at a margin of 30.
        const int64_t lo = std::min(position, mLastPlayFrame), hi = std::max(position, mLastPlayFrame);
        Invalidate(ZRect(int32_t(px(double(lo)) - margin + mSideOffset), 0,
                         int32_t(mSideOffset + px(double(hi)) + margin), int32_t(Height())));
        mLastPlayFrame = position;
    }
    const bool begin = mSelectionBeginElement && id == mSelectionBeginElement->ElementID();
    const bool end = mSelectionEndElement && id == mSelectionEndElement->ElementID();
    if (begin || end)
    {
        int64_t spanStart = mLastInFrame;
        // Starts from the selection as last reported, with a reversed one counted as empty at its
        // in point, and then widens it to the new position. Growing from 100-200 to an out point
        // of 300 repaints 100-300; shrinking to 150 still repaints 100-200, which clears the part
        // no longer selected.
        int64_t spanEnd = mLastInFrame + std::max<int64_t>(mLastOutFrame - mLastInFrame, 0);
        // Either flag being set guarantees that the element chosen here exists. If both were set,
        // the begin element would win.
        const int64_t position = (begin ? mSelectionBeginElement : mSelectionEndElement)->GetZPos();
        spanStart = std::min(spanStart, position);
        spanEnd = std::max(spanEnd, position);
        if (begin)
        {
            SetIn(position);
            mLastInFrame = position;
        }
        else
        {
            SetOut(position);
            mLastOutFrame = position;
        }
        Invalidate(ZRect(int32_t(px(double(spanStart)) + mSideOffset - 30), 0,
                         int32_t(mSideOffset + px(double(spanEnd - 1)) + 30), int32_t(Height() + 1)));
    }
}

void ZTimelineControl::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    try
    {
        switch (message->what)
        {
        case ZELEMENTCHANGED:
        case ZELEMENTATTACHED:
            HandleElementMessage(message);
            return;
        case ZSELECTALL:
            if (mAudioFormatElement)
            {
                if (boost::shared_ptr<ZMessage> format = mAudioFormatElement->GetValue())
                {
                    long rate = 0;
                    if (format->FindObject("Framerate", rate))
                        mFrameRate = rate;
                }
                SetOut(0);
            }
            Invalidate();
            return;
        case ZENABLE:
            // The flag only gates the mouse handlers, through MouseAllowed; Draw does not look at
            // it.
            mEnabled = true;
            return;
        case ZDISABLE:
            mEnabled = false;
            return;
        default:
            // The plain view's path: drawing, mouse, document and target messages.
            ZView::HandleZMessage(message);
            return;
        }
    }
    catch (const ZException&)
    {
        // A message the control cannot take, or an element it cannot read, leaves it unbound: the
        // dispatch that called it goes on, and the control shows its disabled strip.
        Unbind();
    }
}

// ---- Geometry ----

float ZTimelineControl::ConstrainToTimerange(float t) const
{
    // The end is tested last, which decides a reversed range: with a start of 5 and an end of 2, t
    // = 3 is raised to 5 and then lowered to 2.
    if (t < mStartTime)
        t = mStartTime;
    if (t > mEndTime)
        t = mEndTime;
    return t;
}

// Linear map from the visible range to the pixels between the margins. With a width of 206,
// margins of 3 and a range of 10 to 20 seconds, 15 seconds falls on pixel 103. Times outside the
// range give pixels outside the strip, so the drawing code limits the result itself.
long ZTimelineControl::XForSeconds(double seconds) const
{
    const double range = mEndSeconds - mStartSeconds;
    const double track = double(Width() - 2 * mSideOffset);
    // Written as a negated comparison so that an empty, reversed or NaN range takes this branch
    // and never reaches the division.
    if (!(range > 0.0))
        return mSideOffset;
    return long(double(mSideOffset) + track * (seconds - mStartSeconds) / range);
}

int64_t ZTimelineControl::FrameAtX(long x) const
{
    const int64_t span = mViewEndFrame - mViewStartFrame;
    const long track = Width() - 2 * mSideOffset;
    if (span <= 0 || track <= 0)
        return mViewStartFrame;
    // With 1000 visible frames from 5000 and a track of 200 pixels behind a margin of 3, x = 103
    // gives 100 * 1000 / 200 = 500 and so frame 5500. A pixel left of the margin gives a negative
    // offset, which the next line raises to 0. The end frame itself can be returned.
    const double offset = double(x - mSideOffset) * double(span) / double(track);
    const double clamped = std::min(std::max(offset, 0.0), double(span));
    return mViewStartFrame + int64_t(clamped);
}

// The box around the triangle that DrawCurrentTime paints: at x = 103 with the default sizes it
// runs from 98 to 108 across and 1 to 9 down. It overlaps the top of the strip, which is why
// MouseDown tests it first.
boost::shared_ptr<ZRect> ZTimelineControl::PlayPositionRect() const
{
    const long x = XForSeconds(mCurrentSeconds);
    return boost::shared_ptr<ZRect>(
        new ZRect(int32_t(x - mCurrentWidth), 1, int32_t(x + mCurrentWidth), int32_t(mCurrentHeight)));
}

// The in marker lies left of its time and the out marker right of it, so both can still be grabbed
// when the selection is empty. With the defaults they start at y = 8 + 8 + 1 = 17 and end at 24.
boost::shared_ptr<ZRect> ZTimelineControl::InPositionRect() const
{
    const long x = XForSeconds(mInSeconds);
    const long y0 = mSelectionOffset + mSelectionHeight + mInOutOffset;
    return boost::shared_ptr<ZRect>(
        new ZRect(int32_t(x - 2 * mMarkerSize), int32_t(y0), int32_t(x), int32_t(y0 + 2 * mMarkerSize + 1)));
}

boost::shared_ptr<ZRect> ZTimelineControl::OutPositionRect() const
{
    const long x = XForSeconds(mOutSeconds);
    const long y0 = mSelectionOffset + mSelectionHeight + mInOutOffset;
    return boost::shared_ptr<ZRect>(
        new ZRect(int32_t(x), int32_t(y0), int32_t(x + 2 * mMarkerSize), int32_t(y0 + 2 * mMarkerSize + 1)));
}

boost::shared_ptr<ZRect> ZTimelineControl::SelectionAreaRect() const
{
    return boost::shared_ptr<ZRect>(new ZRect(int32_t(mSideOffset), int32_t(mSelectionOffset),
                                              int32_t(Width() - mSideOffset),
                                              int32_t(mSelectionOffset + mSelectionHeight)));
}

// ---- Drawing ----

void ZTimelineControl::Draw(const ZRect&)
{
    // The selection needs all three elements; if one is missing the plain strip is drawn instead.
    // The current time needs only the play position, so it can appear on a disabled strip.
    const bool complete = mPlayPositionElement && mSelectionBeginElement && mSelectionEndElement;
    if (complete)
        DrawSelectionArea();
    else
        DrawDisabledSelectionArea();
    if (mSelectionOutline)
    {
        const long L = mSideOffset, R = Width() - mSideOffset;
        const long T = mSelectionOffset, B = mSelectionOffset + mSelectionHeight;
        SetPenWidth(1);
        SetPenColor(mOutlineColor);
        // The horizontal lines run at T - 1 and B, rows 7 and 16 with the default offset and
        // height of 8.
        StrokeLine(L, T - 1, R - 1, T - 1);
        StrokeLine(L, B, R - 1, B);
        StrokeLine(L, T - 1, L, B);
        StrokeLine(R - 1, T - 1, R - 1, B);
    }
    if (complete)
        DrawSelectionInOutMarkers();
    if (mPlayPositionElement)
        DrawCurrentTime();
}

void ZTimelineControl::DrawDisabledSelectionArea()
{
    SetAntiAliased(false);
    SetBrushColor(mSelectOffColor);
    FillRect(*SelectionAreaRect());
}

void ZTimelineControl::DrawSelectionArea()
{
    const long L = mSideOffset, R = Width() - mSideOffset;
    const long T = mSelectionOffset, B = mSelectionOffset + mSelectionHeight;
    SetAntiAliased(false);
    ClearPath();
    // A faint three-pixel line along the bottom edge, shifted two pixels right, acts as a shadow.
    // It is painted before the strip so that the strip covers the part they share.
    MoveToPoint(ZPoint{int32_t(L + 2), int32_t(B)});
    AddLineToPath(ZPoint{int32_t(L + 2), int32_t(B)}, ZPoint{int32_t(R + 2), int32_t(B)});
    ClosePath();
    SetPenWidth(3);
    SetPenColor(ZColor(0, 0, 0, 50));
    StrokePath();
    SetBrushColor(mSelectOffColor);
    FillRect(ZRect(int32_t(L), int32_t(T), int32_t(R), int32_t(B)));
    const long xIn = XForSeconds(mInSeconds), xOut = XForSeconds(mOutSeconds);
    SetBrushColor(mSelectOnColor);
    // A selection may start before or end after the visible range, so its left edge is held at L
    // and its right edge at R to keep the colour off the margins.
    FillRect(ZRect(int32_t(std::max(L, xIn)), int32_t(T), int32_t(std::min(R, xOut)), int32_t(B)));
}

void ZTimelineControl::DrawSelectionInOutMarkers()
{
    const long L = mSideOffset, s = mMarkerSize;
    const long y0 = mSelectionOffset + mSelectionHeight + mInOutOffset;
    const long y1 = y0 + 2 * s + 1;
    SetAntiAliased(true);
    // x is the apex at the top; a, b and c are points on the base line, and the fill closes the
    // outline from c back to a. For an in point at 50 and a size of 3 the base runs from 44 to 50
    // with the apex at 50, a right-angled triangle whose upright edge marks the time.
    auto triangle = [&](long x, long a, long b, long c)
    {
        ClearPath();
        const ZPoint p0{int32_t(a), int32_t(y1)};
        MoveToPoint(p0);
        const ZPoint p1{int32_t(b), int32_t(y1)}, p2{int32_t(x), int32_t(y0)}, p3{int32_t(c), int32_t(y1)};
        AddLineToPath(p0, p1);
        AddLineToPath(p1, p2);
        AddLineToPath(p2, p3);
        SetBrushColor(mInOutFillColor);
        FillPath();
    };
    const long xIn = std::max(L, XForSeconds(mInSeconds));
    triangle(xIn, xIn - s, xIn, xIn - 2 * s);
    const long xOut = std::max(L, XForSeconds(mOutSeconds));
    triangle(xOut, xOut, xOut + 2 * s, xOut);
}

void ZTimelineControl::DrawCurrentTime()
{
    // Holds the triangle at the left margin when the current time lies before the visible range.
    const long x = std::max(long(mSideOffset), XForSeconds(mCurrentSeconds));
    const long cw = mCurrentWidth, ch = mCurrentHeight;
    auto path = [&](long apex)
    {
        ClearPath();
        const ZPoint a{int32_t(x - cw), 1}, b{int32_t(x + cw), 1}, c{int32_t(x), int32_t(apex)};
        MoveToPoint(a);
        AddLineToPath(a, b);
        AddLineToPath(b, c);
        AddLineToPath(c, a);
        ClosePath();
    };
    path(ch);
    SetAntiAliased(true);
    SetPenWidth(1);
    SetBrushColor(mCurrentFillColor);
    FillPath();
    // The path is built again with its apex one pixel lower, so the outline's tip sits just below
    // the filled shape.
    path(ch + 1);
    SetPenColor(mCurrentOutlineColor);
    StrokePath();
    if (!MouseTracking() || !mTimeLabel)
        return;
    boost::shared_ptr<ZString> label = ZTimeValue(mCurrentTime).FractTimeString(1);
    if (Font())
        Font()->SetHeight(9);
    SetPenColor(ZColor(255, 255, 255, 255));
    const long R = Width() - mSideOffset;
    // Near the right end the label moves to the other side of the triangle. With a width of 206
    // and margins of 3, R is 203: x = 142 still puts the text on the right, x = 143 puts it on the
    // left.
    if (x < R - 60)
        DrawString(*label, ZRect(int32_t(x + 5), 0, int32_t(x + 70), 20), false, 1, true);
    else
        DrawString(*label, ZRect(int32_t(x - 70), 0, int32_t(x - 5), 20), false, 2, true);
}

// ---- Mouse ----

bool ZTimelineControl::MouseAllowed() const
{
    // Also guarantees that a play position exists, which WritePlay relies on. Every mouse handler
    // asks here before it writes.
    return mEnabled && mPlayPositionElement && mPlayPositionElement->IsUIEnabled();
}

void ZTimelineControl::WritePlay(int64_t frame)
{
    mPlayPositionElement->SetZPos(frame);
}

// Writes the stored in and out frames, so callers must run SetIn or SetOut first. An element that
// is not bound is skipped.
void ZTimelineControl::WriteSelection(bool begin, bool end)
{
    if (begin && mSelectionBeginElement)
        mSelectionBeginElement->SetZPos(mInFrame);
    if (end && mSelectionEndElement)
        mSelectionEndElement->SetZPos(mOutFrame);
}

void ZTimelineControl::MouseDown(const ZPoint& point, unsigned long)
{
    if (!MouseAllowed())
        return;
    mMouseDownX = point.x;
    const int64_t clicked = FrameAtX(point.x);
    if (TimelineContains(point, *PlayPositionRect()))
        mDragMode = kDragCurrentTime;
    else if (TimelineContains(point, *InPositionRect()))
    {
        // Saved before WritePlay below moves the play position to the click; MouseUp needs the old
        // value to put it back after a marker drag.
        mSavedFrame = mPlayFrame;
        mDragMode = kDragInPoint;
    }
    else if (TimelineContains(point, *OutPositionRect()))
    {
        mSavedFrame = mPlayFrame;
        mDragMode = kDragOutPoint;
    }
    else if (TimelineContains(point, *SelectionAreaRect()))
        mDragMode = kDragSelection;
    else
        mDragMode = kDragCurrentTime;
    WritePlay(clicked);
    SetMouseTracking(true, true);
}

void ZTimelineControl::MouseMoved(const ZPoint& point, unsigned long)
{
    if (!MouseAllowed() || !MouseTracking())
        return;
    const int64_t frame = FrameAtX(point.x);
    switch (mDragMode)
    {
    case kDragCurrentTime:
        WritePlay(frame);
        break;
    case kDragInPoint:
        SetIn(frame);
        // When the in point is dragged past the out point, the drag carries on with the other
        // marker. With out at 200, a move to 210 writes 210 as the in point and later moves set
        // the out point, so the pointer keeps hold of an end of the selection.
        if (mInSeconds > mOutSeconds)
            mDragMode = kDragOutPoint;
        WritePlay(frame);
        WriteSelection(true, false);
        break;
    case kDragOutPoint:
        SetOut(frame);
        if (mOutSeconds < mInSeconds)
            mDragMode = kDragInPoint;
        WritePlay(frame);
        WriteSelection(false, true);
        break;
    case kDragSelection:
    {
        const long d = mMouseDownX;
        // Up to the threshold the movement counts as a click. With a press at 50 and a threshold
        // of 2, pixels 48 to 52 change nothing, 53 selects to the right and 47 to the left; the
        // press is always the fixed end, so the in point never ends up after the out point here.
        if (point.x > d + mDragThreshold)
        {
            SetOut(frame);
            SetIn(FrameAtX(d));
        }
        else if (point.x < d - mDragThreshold)
        {
            SetIn(frame);
            SetOut(FrameAtX(d));
        }
        else
            break;
        WritePlay(frame);
        WriteSelection(true, true);
        break;
    }
    default:
        break;
    }
}

void ZTimelineControl::MouseUp(const ZPoint& point, unsigned long)
{
    if (MouseAllowed())
    {
        const int64_t frame = FrameAtX(point.x);
        switch (mDragMode)
        {
        case kDragCurrentTime:
            // MouseDown already wrote the frame under this pixel, so a release in the same column
            // writes nothing more.
            if (point.x != mMouseDownX)
                WritePlay(frame);
            break;
        case kDragInPoint:
            SetIn(frame);
            // The play position followed the marker during the drag as a preview of the spot; the
            // release returns it to where it stood before the press.
            WritePlay(mSavedFrame);
            WriteSelection(true, false);
            break;
        case kDragOutPoint:
            SetOut(frame);
            WritePlay(mSavedFrame);
            WriteSelection(false, true);
            break;
        case kDragSelection:
        {
            const long d = mMouseDownX;
            if (point.x > d + mDragThreshold)
            {
                SetIn(FrameAtX(d));
                SetOut(frame);
            }
            else if (point.x < d - mDragThreshold)
            {
                SetIn(frame);
                SetOut(FrameAtX(d));
            }
            else
            {
                // The pointer came back to within the threshold, so this is a plain click: only
                // the play position is written and the selection elements are left alone.
                WritePlay(frame);
                break;
            }
            WriteSelection(true, true);
            // After a new selection the play position goes to its start, whichever way the user
            // dragged.
            WritePlay(mInFrame);
            break;
        }
        default:
            break;
        }
    }
    // The release always ends the capture, also while the control is disabled: a capture kept past
    // the release would take every later click in the window.
    if (MouseTracking())
        SetMouseTracking(false, true);
}

} // namespace orvel
