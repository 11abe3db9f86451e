/*
 * Turns control or document values into levels between -1 and 1 and paints them as strips, lamps,
 * scale and glass cover. The constructors fix the orientation and pictures, DocumentSet binds the
 * elements of meters with two or more channels, and AttachedToWindow composes strips once a window
 * is there. HandleElementChanged, Animate and Draw each go through UpdateLevel, which keeps the
 * levels, held levels, clip latches and the shared time of the last rise; drawing then reads them.
 * A nonzero mSegmentWidth marks strips the meter composes itself: made on attaching, dropped on
 * detaching, and measured by segment size instead of bitmap size.
 */
#include "tessel/meters/ZMeter.h"

#include "platform/mp/timing.h"
#include "signalbays/common/ZMeterBay.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZAudioDocument.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZShading.h"
#include "tessel/elements/ZElement.h"
#include "tessel/views/ZWindow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvel
{

// A composed vertical strip is shorter than the meter rectangle by both gaps, 25 pixels together.
// CreateBitmaps and DrawVerticalChannel must use the same two values, or the lit part would be
// stretched when drawn.
const int32_t kMeterTopGap = 22;
const int32_t kMeterBottomGap = 3;
// The three tables are read with one index i, for the line at column i + 2 and the line at row i +
// 2 of the glass cover. These two hold how far the line stays short of its near and far end.
const int32_t kLeftSideGlassCoverOffsets[8] = {9, 7, 6, 5, 4, 4, 5, 6};
const int32_t kRightSideGlassCoverOffsets[8] = {10, 9, 8, 6, 7, 8, 9, 10};
// White throughout; the alpha gives the highlight its shape, rising to 74 at the third line and
// fading to 13 at the eighth.
const ZColor kGlassHighlightColors[8] = {{255, 255, 255, 28}, {255, 255, 255, 66}, {255, 255, 255, 74},
                                         {255, 255, 255, 71}, {255, 255, 255, 66}, {255, 255, 255, 54},
                                         {255, 255, 255, 36}, {255, 255, 255, 13}};

namespace
{

unsigned long long SystemMicroseconds()
{
    UnsignedWide now;
    Microseconds(&now);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // With hi = 1 and lo = 5 the result is 4294967301.
    return (static_cast<unsigned long long>(now.hi) << 32) | now.lo;
}

ZRect Rect(long left, long top, long right, long bottom)
{
    return ZRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
}

ZPoint Pt(long x, long y)
{
    return ZPoint{int32_t(x), int32_t(y)};
}

boost::shared_ptr<ZMessage> MeterMessage()
{
    return boost::shared_ptr<ZMessage>(new ZMessage(ZMETER));
}

// One channel of a ramp colour: base + trunc(((target - base) / 255) * t * 255), wrapped to 8 bits.
uint8_t RampChannel(uint8_t base, uint8_t target, float t)
{
    // The difference is signed, so a channel can fall as well as rise. From 0 to 255 at t = 0.5
    // the step is 127.5, which the cast cuts to 127.
    const float step = (float(int(target) - int(base)) / 255.0f) * t * 255.0f;
    return uint8_t(int(base) + int(step));
}

ZColor Ramp(const ZColor& base, const ZColor& target, float t)
{
    // A ramp position that is no number (a transition of 0 or 1 meeting its edge) starts the ramp.
    if (!(t == t))
        t = 0.0f;
    return ZColor{RampChannel(base.red, target.red, t), RampChannel(base.green, target.green, t),
                  RampChannel(base.blue, target.blue, t), RampChannel(base.alpha, target.alpha, t)};
}

// Converting a float that does not fit into an integer is undefined, so large values stop at one
// thousand million either way, which fits a 32-bit long, and a value that is no number becomes 0.
long Truncate(float value)
{
    if (!(value == value))
        return 0;
    if (value > 1e9f)
        return 1000000000;
    if (value < -1e9f)
        return -1000000000;
    return long(value);
}

} // namespace

// A replacement must not run backwards: UpdateLevel subtracts unsigned times, so a reading earlier
// than the last rise would wrap to a huge age.
unsigned long long (*ZMeter::sClock)() = SystemMicroseconds;

ZMeter::ZMeter(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZControl(xml, looper)
{
    // Strictly narrower than high, so a square view is horizontal. This is taken before ReadXML,
    // where an unlit bitmap may resize the view; mVertical keeps the orientation of the original
    // size.
    mVertical = Width() < Height();
    ReadXML(xml);
    SetAnimated(true);
}

// This constructor and the two after it leave mSegmentWidth at 0, so attaching to a window
// composes nothing, and the strips are those passed in or given through the setters.
ZMeter::ZMeter(const char* name, const ZRect& rect, bool vertical, ZLooper* looper)
    : ZControl(name, MeterMessage(), looper)
{
    mVertical = vertical;
    Resize(long(rect.right) - rect.left, long(rect.bottom) - rect.top);
    SetAnimated(true);
}

ZMeter::ZMeter(const char* name, boost::shared_ptr<ZBitmap> unlit, boost::shared_ptr<ZBitmap> lit, bool vertical,
               ZLooper* looper)
    : ZControl(name, MeterMessage(), looper)
{
    mVertical = vertical;
    mUnlit = unlit;
    mLit = lit;
    // Without an unlit strip the view keeps the size it has; the lit strip does not influence the
    // size.
    if (mUnlit)
        Resize(mUnlit->Width(), mUnlit->Height());
    SetAnimated(true);
}

ZMeter::ZMeter(const char* name, ZString& unlitName, ZString& litName, bool vertical, ZLooper* looper)
    : ZControl(name, MeterMessage(), looper)
{
    mVertical = vertical;
    if (unlitName.Length() > 0)
    {
        mUnlit.reset(new ZBitmap(unlitName, App()));
        Resize(mUnlit->Width(), mUnlit->Height());
    }
    if (litName.Length() > 0)
        mLit.reset(new ZBitmap(litName, App()));
    SetAnimated(true);
}

ZMeter::~ZMeter()
{
    mMeterBay.reset();
    mScaleBitmap.reset();
}

void ZMeter::ReadXML(const boost::shared_ptr<ZXMLElement>& xml)
{
    mNumberScaleMarks = xml->GetInt32("numberscalemarks");
    mDrawScaleText = xml->IsValue("drawscaletext", "true");
    // The stored number is the position in this list plus one: left 1, right 2, below 3, above 4,
    // and 0 when the attribute matches none. DrawScale tests for 1 and 2, so the order must stay.
    const char* locations[4] = {"left", "right", "below", "above"};
    for (int i = 0; i < 4; i++)
        if (xml->IsValue("scalelocation", locations[i]))
        {
            mScaleLocation = i + 1;
            break;
        }
    // Without the attribute the count keeps its initial 1. The upper limit protects the
    // per-channel arrays, which have kMaxChannels entries and are indexed by loops up to
    // mNumChannels.
    if (xml->HasAttr("numchannels"))
    {
        const int32_t channels = xml->GetInt32("numchannels");
        if (channels > kMaxChannels)
            ZTHROW(-1, "Maximum Number of channels per meter exceeded");
        // A negative count would make the channel spacing divide by zero: it shows no channel.
        mNumChannels = channels < 0 ? 0 : channels;
    }
    // When several elements carry the attribute, the last one wins.
    for (const auto& element : xml->ChildElements("element"))
        if (const char* clip = element->GetValue("ClipCount"))
            mClipCountName.AssignFrom(clip);
    // The last <rect> decides. One with another name takes the view's bounds as they are at this
    // moment, before an unlit bitmap below may resize the view.
    for (const auto& r : xml->ChildElements("rect"))
    {
        if (r->IsValue("name", "meter"))
        {
            const long left = r->GetInt32("left"), top = r->GetInt32("top");
            // The attributes give a size, while the rectangle stores edges: left 10 with width 40
            // makes right 50.
            mMeterRect = Rect(left, top, left + r->GetInt32("width"), top + r->GetInt32("height"));
        }
        else
            mMeterRect = Bounds();
    }
    // A single <bitmap> child is enough to skip the segment attributes and colours. mSegmentWidth
    // then stays 0, which keeps AttachedToWindow from replacing the loaded strips with composed
    // ones.
    const auto bitmaps = xml->ChildElements("bitmap");
    if (!bitmaps.empty())
    {
        for (const auto& b : bitmaps)
        {
            // A bitmap without "id" names no image and is skipped.
            const char* id = b->GetValue("id");
            if (!id)
                continue;
            if (b->IsValue("type", "unlit"))
            {
                mUnlit.reset(new ZBitmap(ZString(id), App()));
                Resize(mUnlit->Width(), mUnlit->Height());
            }
            if (b->IsValue("type", "lit"))
                mLit.reset(new ZBitmap(ZString(id), App()));
            if (b->IsValue("type", "clipunlit"))
                mClipUnlit.reset(new ZBitmap(ZString(id), App()));
            if (b->IsValue("type", "cliplit"))
                mClipLit.reset(new ZBitmap(ZString(id), App()));
        }
    }
    else
    {
        const char* width = xml->GetValue("segmentwidth");
        const char* height = xml->GetValue("segmentheight");
        const char* transition = xml->GetValue("metertransition");
        // The defaults apply to absent attributes only. Text without a number reads as 0, and a
        // width of 0 switches composing off.
        mSegmentWidth = width ? std::atoi(width) : 5;
        mSegmentHeight = height ? std::atoi(height) : 2;
        mMeterTransition = transition ? float(std::atof(transition)) : 0.7f;
        for (const auto& color : xml->ChildElements("color"))
        {
            if (color->IsValue("name", "unlit"))
                mUnlitColor = ZColor(color);
            else if (color->IsValue("name", "stage1"))
                mStageColors[0] = ZColor(color);
            else if (color->IsValue("name", "stage2"))
                mStageColors[1] = ZColor(color);
            else if (color->IsValue("name", "stage3"))
                mStageColors[2] = ZColor(color);
        }
    }
    for (long i = 0; i < mNumChannels; i++)
    {
        mClipped[i] = 0;
        mLevels[i] = 0.0f;
        mHeldLevels[i] = 0.0f;
    }
}

boost::shared_ptr<ZXMLElement> ZMeter::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZMeter::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// ---- Levels ----

float ZMeter::ConvertElementFromRange(boost::shared_ptr<ZElement> element, float value)
{
    if (!element)
        return value;
    const float range = element->Range();
    // An element with one value only sits at the bottom of the strip.
    if (range == 0.0f)
        return 0.0f;
    // With a minimum of -90 and a range of 90, the value -45 gives 45 / 90 = 0.5. The result is
    // not limited here; UpdateLevel does that and handles a result that is no number.
    return (value - element->Min()) / range;
}

// A value at or above the held level is taken at once; a lower one pulls the held level towards it
// by the share of the decay time that has passed. mHeldLevels carries the fall from one call to
// the next, while mLevels is its limited copy for drawing.
void ZMeter::UpdateLevel(long i)
{
    if (i < 0 || i >= kMaxChannels)
        return;
    float v;
    if (mNumChannels < 2)
    {
        // The control's own value is limited to 0..1 before the comparison with the held level.
        // The negated test for the lower end also catches a value that is no number, for which
        // every ordered comparison is false.
        v = ConvertFromRange(Value());
        if (v > 1.0f)
            v = 1.0f;
        else if (!(v >= 0.0f))
            v = 0.0f;
    }
    else
    {
        // A channel whose element the document lacks shows an empty strip.
        if (!mLevelElements[i])
        {
            mLevels[i] = 0.0f;
            mHeldLevels[i] = 0.0f;
            return;
        }
        v = ConvertElementFromRange(mLevelElements[i], mLevelElements[i]->GetZFloat());
        // Left in place, a value that is no number would fail the comparison below and then spoil
        // the held level for later updates.
        if (!(v == v))
            v = 0.0f;
    }
    const unsigned long long now = sClock();
    // Equality counts as a rise, so a steady signal keeps renewing mLastRiseTime. That time is
    // shared, so one steady channel also restarts the fall of the others.
    if (v >= mHeldLevels[i])
    {
        // The held level takes the value before limiting. A channel at 1.5 therefore shows 1.0
        // until its held level has fallen below 1.
        mHeldLevels[i] = v;
        float level = v < -1.0f ? -1.0f : v;
        if (level >= 1.0f)
        {
            level = 1.0f;
            mClipped[i] = 1;
        }
        mLevels[i] = level;
        mLastRiseTime = now;
        return;
    }
    // The age counts from the last rise, not from the last update, so successive updates take
    // growing shares. With a decay of 2000000, a held level of 1.0 and v = 0.2, an update after
    // 0.5 s gives 1.0 - 0.25 * 0.8 = 0.8, and one after 1 s gives 0.8 - 0.5 * 0.6 = 0.5.
    const float f = float(double(now - mLastRiseTime) / double(mDecayTime));
    float d = v;
    // The test fails when f is no number, as 0 / 0 is with a decay time of zero; the level then
    // drops straight to v.
    if (f >= 0.0f)
        d = mHeldLevels[i] - f * (mHeldLevels[i] - v);
    // The limits are needed on the way down too, since a held level above 1 may still be above it.
    // The clip latch is then set again, even if a click has just cleared it.
    float level = d < -1.0f ? -1.0f : d;
    if (level >= 1.0f)
    {
        level = 1.0f;
        mClipped[i] = 1;
    }
    mLevels[i] = level;
    mHeldLevels[i] = d;
}

// The held level and the rise time stay untouched, so the next UpdateLevel works from the old held
// level and overwrites what is set here. The clip latch, however, remains set until a click.
void ZMeter::SetLevel(float level, long channel)
{
    if (channel < 0 || channel >= kMaxChannels)
        return;
    if (level < -1.0f)
        level = -1.0f;
    if (level >= 1.0f)
    {
        level = 1.0f;
        mClipped[channel] = 1;
    }
    mLevels[channel] = level;
}

void ZMeter::HandleElementChanged(long)
{
    // The element id is ignored: every channel is refreshed, whichever element reported the
    // change.
    for (long i = 0; i < mNumChannels; i++)
        UpdateLevel(i);
    if (Window() && !Window()->SupportsIdle())
        Invalidate();
}

void ZMeter::Animate()
{
    for (long i = 0; i < mNumChannels; i++)
        UpdateLevel(i);
    Invalidate();
}

void ZMeter::Idle() const
{
    // Only a redraw is requested, as Draw itself updates the levels before painting them.
    Invalidate();
}

void ZMeter::MouseDown(const ZPoint& point, unsigned long)
{
    for (long i = 0; i < mNumChannels; i++)
    {
        // The clip elements are bound by DocumentSet for two or more channels, so a single-channel
        // meter merely clears its latch. The bay is preferred for the reset; without one, zero is
        // written straight into the count element.
        if (point.y < mMeterRect.top + 11 && mClipElements[i])
        {
            if (mMeterBay)
                mMeterBay->ResetClipCount((unsigned long)i);
            else
                mClipElements[i]->SetZFloat(0.0f, false, nullptr);
        }
        mClipped[i] = 0;
    }
}

void ZMeter::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Other messages go on to the base class. A slider message must carry a float named
    // SliderValue, and without it the method throws before the value or the display changes.
    if (message->what != ZSLIDER)
    {
        ZControl::HandleZMessage(message);
        return;
    }
    float value = 0.0f;
    if (!message->FindObject("SliderValue", value))
        ZTHROW(-1, "Couldn't find SliderValue in message");
    SetValue(value);
    Invalidate();
}

void ZMeter::AttachedToWindow()
{
    if (Window() && Window()->SupportsIdle())
        Window()->RegisterForIdle(this);
    // Composing waits until here so that the bitmaps can be made for the window's drawing context.
    // Each attachment builds the strips anew from the stored sizes and colours.
    if (mSegmentWidth != 0)
        CreateBitmaps(Width() < Height());
}

void ZMeter::DetachedFromWindow()
{
    if (Window() && Window()->SupportsIdle())
        Window()->UnregisterFromIdle(this);
    // Only composed strips are dropped, since the next attachment can rebuild them. Loaded or
    // passed-in strips have no such source here and must stay.
    if (mSegmentWidth != 0)
    {
        mLit.reset();
        mUnlit.reset();
    }
}

void ZMeter::DocumentSet()
{
    ZDocument* document = Document();
    // A single channel reads the control's own value in UpdateLevel and needs no bindings.
    if (mNumChannels < 2 || !document)
        return;
    ZElement* root = DocumentAsElement(document);
    for (long i = 0; i < mNumChannels; i++)
    {
        char name[512];
        boost::shared_ptr<ZElement> found;
        // Without a target name there is no base to number: the levels stay unbound.
        if (mTargetName)
        {
            std::snprintf(name, sizeof name, "%s%ld", mTargetName, i);
            if (root && root->GetElement(ZString(name), found) && found)
                mLevelElements[i] = found;
        }
        if (mClipCountName.Length() > 0)
        {
            Zboost_char_array base(mClipCountName);
            std::snprintf(name, sizeof name, "%s%ld", base.get() ? base.get() : "", i);
            // The variable may still hold the level element found above; clearing it keeps that
            // element from being taken for the clip count.
            found.reset();
            if (root && root->GetElement(ZString(name), found) && found)
                mClipElements[i] = found;
        }
        // The bay comes from the document's output bay and is looked up by the meter's own name. A
        // missing name, or a bay of another type, leaves the pointer null, and MouseDown then
        // writes to the count elements.
        if (auto* audio = dynamic_cast<ZAudioDocument*>(document))
            if (boost::shared_ptr<ZSignalBay> output = audio->GetOutputSignalBay())
                mMeterBay = mName ? boost::dynamic_pointer_cast<ZMeterBay>(output->FindBay(mName))
                                  : boost::shared_ptr<ZMeterBay>();
    }
}

// ---- Segment strips ----

boost::shared_ptr<ZDrawingContext> ZMeter::BitmapParent() const
{
    if (mWindow && mWindow->GetDrawingContext())
        return mWindow->GetDrawingContext();
    return mDrawingContext;
}

boost::shared_ptr<ZBitmap> ZMeter::MakeBitmap(long width, long height) const
{
    // A null result is a normal outcome for a rectangle that is too small, so callers must test
    // for it unless they have checked the size, as BuildFromSegments does.
    if (width <= 0 || height <= 0)
        return {};
    return boost::shared_ptr<ZBitmap>(new ZBitmap(width, height, BitmapParent(), true, false));
}

void ZMeter::CreateBitmaps(bool vertical)
{
    // A vertical strip is one segment wide and fills the rectangle between the gaps: a rectangle
    // 125 high gives a strip of 100. A horizontal strip runs the whole width of the view.
    const long stripWidth = vertical ? mSegmentWidth : Width();
    const long stripHeight =
        vertical ? long(mMeterRect.bottom) - mMeterRect.top - kMeterTopGap - kMeterBottomGap : mSegmentHeight;
    // A meter rectangle too short for a strip gets none.
    mUnlit = MakeBitmap(stripWidth, stripHeight);
    mLit = MakeBitmap(stripWidth, stripHeight);
    if (mUnlit && mLit)
    {
        const ZColor black{0, 0, 0, 255};
        // Both strips start opaque black. Segments are placed one pixel further apart than their
        // size, so this black remains visible as the line between them.
        for (ZBitmap* strip : {mUnlit.get(), mLit.get()})
        {
            strip->SetBrushColor(black);
            strip->FillRect(strip->Bounds());
        }
        mUnlit->SetBrushColor(mUnlitColor);
        const long pitch = long(mSegmentHeight) + 1;
        const long length = vertical ? mLit->Height() : Width();
        // A negative segment height from the XML can make the pitch zero or less; no segments are
        // drawn then, and the division is avoided.
        const long n = pitch > 0 ? length / pitch : 0;
        const float nf = float(n), T = mMeterTransition;
        for (long k = 1; k <= n; k++)
        {
            ZRect r;
            long v;
            if (vertical)
            {
                r = Rect(0, k * pitch, mSegmentWidth, k * pitch + mSegmentHeight);
                // The rank v counts along the level, not along the bitmap: in a vertical strip the
                // top segment has rank n and the bottom one 1, while a horizontal strip counts
                // from 0 at the left.
                v = n + 1 - k;
            }
            else
            {
                r = Rect(k * pitch, 0, k * pitch + mSegmentHeight, mSegmentWidth);
                v = k - 1;
            }
            const float vf = float(v);
            bool upper;
            if (vertical)
                upper = vf > nf * T;
            else
                upper = !(v < Truncate(nf * T));
            // Each side of the transition has its own ramp from 0 to 1. With ten vertical segments
            // and a transition of 0.7 the border is at 7: rank 7 gives 7 / 7 = 1, the second stage
            // colour, and rank 10 gives about 3 / 3 = 1, the third.
            const float t = upper ? (vf - nf * T) / (nf * (1.0f - T)) : vf / (nf * T);
            const ZColor colour = upper ? Ramp(mStageColors[1], mStageColors[2], t) : Ramp(mStageColors[0], mStageColors[1], t);
            mUnlit->FillRect(r);
            mLit->SetBrushColor(colour);
            mLit->FillRect(r);
        }
    }
    if (!vertical)
        return;
    const long W = long(mMeterRect.right) - mMeterRect.left, H = long(mMeterRect.bottom) - mMeterRect.top;
    mGlassCover = MakeBitmap(W, H);
    if (!mGlassCover)
        return;
    for (int i = 0; i < 8; i++)
    {
        mGlassCover->SetPenColor(kGlassHighlightColors[i]);
        const long L = kLeftSideGlassCoverOffsets[i], R = kRightSideGlassCoverOffsets[i];
        // One vertical and one horizontal line per index, each a pixel further in than the last,
        // build up the highlight along the left and top edges.
        mGlassCover->StrokeLine(Pt(i + 2, L), Pt(i + 2, H - R));
        mGlassCover->StrokeLine(Pt(L, i + 2), Pt(W - R, i + 2));
    }
    // The clip confines both gradients to a narrow band between y 13 and 15, although they are
    // drawn over the full bounds. It stays set on the bitmap, so anything painted after this point
    // would be cut to the same band.
    mGlassCover->SetClippingRect(Rect(1, 13, W - 2, 15));
    // The two gradients meet at the middle with the same grey, 105, so the band brightens towards
    // the centre and darkens again without a visible seam.
    const ZShader left(Pt(1, 0), Pt((W - 2) / 2, 0),
                       ZLinearGradientShader::Create(ZColor{58, 58, 57, 255}, ZColor{105, 105, 104, 255}, 0.5f, 0.5f));
    mGlassCover->DrawShading(left, mGlassCover->Bounds());
    const ZShader right(Pt((W - 2) / 2, 0), Pt(W - 1, 0),
                        ZLinearGradientShader::Create(ZColor{105, 105, 104, 255}, ZColor{53, 53, 53, 255}, 0.5f, 0.5f));
    mGlassCover->DrawShading(right, mGlassCover->Bounds());
}

void ZMeter::BuildFromSegments(boost::shared_ptr<ZBitmap> image, long count)
{
    if (!image)
        ZTHROW(-1, "BuildFromSegments needs a segment image");
    // The lamp and the two end pieces share the view's length with the strip, so each one present
    // is taken off along the meter's direction.
    long stripWidth = Width(), stripHeight = Height();
    for (const auto& piece : {mClipUnlit, mStart, mEnd})
        if (piece)
        {
            if (mVertical)
                stripHeight -= piece->Height();
            else
                stripWidth -= piece->Width();
        }
    const long w = image->Width(), h = image->Height();
    const long along = mVertical ? h : w;
    const long stripLength = mVertical ? stripHeight : stripWidth;
    const long step = count >= 2 ? along / count : 0;
    // Checked before anything changes: each division below needs a step and a band of one or more.
    if (count < 2 || step < 1 || stripWidth <= 0 || stripHeight <= 0 || stripLength / (step * (count - 1)) < 1)
        ZTHROW(-1, "BuildFromSegments needs two or more segment pictures and a strip of at least one band");
    mBuiltFromSegments = 1;
    mSegmentUnlit = MakeBitmap(stripWidth, stripHeight);
    mSegmentLit = MakeBitmap(stripWidth, stripHeight);
    const long dx = mVertical ? 0 : step, dy = mVertical ? step : 0;
    const long steps = stripLength / step;
    // The last picture is kept for the unlit strip, so the length is divided among count - 1 lit
    // pictures. Four pictures in an image 40 long and a strip of 100 give step 10, steps 10 and
    // band 100 / 30 = 3.
    const long band = stripLength / (step * (count - 1));
    const ZRect start = mVertical ? Rect(0, 0, w, dy) : Rect(0, 0, dx, h);
    image->Load(App());
    ZRect source = start, destination = start;
    long stage = 0;
    for (long k = 0; k < steps; k++)
    {
        mSegmentLit->DrawBitmap(image.get(), source, destination, 1.0f);
        destination = Rect(destination.left + dx, destination.top + dy, destination.right + dx, destination.bottom + dy);
        // In that example picture 0 fills step 0, picture 1 steps 1 to 3, and picture 2 steps 4 to
        // 9. The limit count - 2 stops the source before the last, unlit picture.
        if (k % band == 0)
        {
            if (stage < count - 2)
                source = Rect(source.left + dx, source.top + dy, source.right + dx, source.bottom + dy);
            stage++;
        }
    }
    // The loop above has advanced the source to the last lit picture, because steps is at least
    // band * (count - 1). One more step therefore reaches the unlit picture, which is repeated
    // along the whole second strip.
    source = Rect(source.left + dx, source.top + dy + 1, source.right + dx, source.bottom + dy + 1);
    destination = start;
    for (long k = 0; k < steps; k++)
    {
        mSegmentUnlit->DrawBitmap(image.get(), source, destination, 1.0f);
        destination = Rect(destination.left + dx, destination.top + dy, destination.right + dx, destination.bottom + dy);
    }
    // The strips are complete, so the image's pixels may go now; a bitmap keeps them (Unload throws
    // -2) until its last holder releases it.
    try
    {
        image->Unload();
    }
    catch (const ZException& e)
    {
        if (e.Code() != -2)
            throw;
    }
}

// ---- Drawing ----

long ZMeter::StripThickness() const
{
    if (mSegmentWidth != 0)
        return mVertical ? mSegmentWidth : mSegmentHeight;
    if (!mLit)
        return 0;
    return mVertical ? mLit->Width() : mLit->Height();
}

long ZMeter::CalcMeterSpacing()
{
    const long n = mNumChannels;
    if (n + 1 == 0)
        return 0;
    const long thickness = StripThickness();
    const long across = mVertical ? long(mMeterRect.right) - mMeterRect.left : long(mMeterRect.bottom) - mMeterRect.top;
    // Gaps lie on both outer sides as well as between the strips, hence n + 1 of them. Two strips
    // of 5 in a rectangle 40 across leave 30 / 3 = 10 each, and the strips start at 10 and 25.
    return (across - n * thickness) / (n + 1);
}

void ZMeter::Draw(const ZRect& area)
{
    if (!mDrawingContext)
        return;
    const long thickness = StripThickness();
    const long spacing = CalcMeterSpacing();
    // The order is the stacking: background, red clip band, strips, peak, and the glass cover last
    // so that it lies over everything else.
    DrawMeterBackground(area);
    DrawMeterClipBackground(area);
    for (long i = 0; i < mNumChannels; i++)
    {
        // Updating here keeps the fall going on redraws that no animation frame or element change
        // has caused.
        UpdateLevel(i);
        if (mVertical)
            DrawVerticalChannel(i, thickness, spacing, area);
        else
            DrawHorizontalChannel(i, thickness);
    }
    DrawPeak(area);
    if (mGlassCover)
        ZView::DrawBitmap(mGlassCover, ZPoint{mMeterRect.left, mMeterRect.top});
}

void ZMeter::DrawVerticalChannel(long i, long t, long s, const ZRect& area)
{
    const long x = s + mMeterRect.left + i * (s + t);
    long y = mMeterRect.top;
    const boost::shared_ptr<ZBitmap>& lamp = mClipped[i] ? mClipLit : mClipUnlit;
    if (lamp)
    {
        ZView::DrawBitmap(lamp.get(), x, y);
        y += lamp->Height();
    }
    if (mStart)
    {
        ZView::DrawBitmap(mStart.get(), x, y);
        y += mStart->Height();
    }
    // An unchanged y means that no lamp or start piece was drawn, so the fixed gap takes their
    // place above the strip.
    if (y == mMeterRect.top)
        y += kMeterTopGap;
    // Without a lit strip there is no strip length: only the lamps, pieces and scale show.
    long H = mLit ? mLit->Height() : 0;
    if (mEnd)
    {
        ZView::DrawBitmap(mEnd.get(), x, H - mEnd->Height());
        H -= mEnd->Height();
    }
    // A negative level gives a negative length, and the test below then draws no lit part. With H
    // = 100 and a level of 0.25, L is 25: the unlit strip shows in its upper 75 rows and the lit
    // one from row 75 down.
    const long L = Truncate(mLevels[i] * float(H));
    DrawScale(area);
    if (mUnlit)
    {
        // The saved state limits the clipping to this block; left active, it would also cut off
        // the lit part drawn next.
        ZDrawingContext::ZSaveGraphicsState saved(mDrawingContext);
        mDrawingContext->SetClippingRect(Rect(x, y, x + t, y + H - L));
        ZView::DrawBitmap(mUnlit.get(), x, y);
    }
    if (mLit && L > 0)
        ZView::DrawBitmap(mLit.get(), Rect(0, H - L, t, H),
                          Rect(x, mMeterRect.top + kMeterTopGap + H - L, x + t, mMeterRect.bottom - kMeterBottomGap));
}

void ZMeter::DrawHorizontalChannel(long i, long t)
{
    long R = Width();
    // Pieces are placed from the right edge inwards, and R is what remains of the width for the
    // level.
    if (mClipLit)
    {
        ZView::DrawBitmap(mClipLit.get(), R - mClipLit->Width(), 0);
        R -= mClipLit->Width();
    }
    if (mStart)
    {
        ZView::DrawBitmap(mStart.get(), R - mStart->Width(), 0);
        R -= mStart->Width();
    }
    long E = 0;
    if (mEnd)
    {
        E = mEnd->Width();
        ZView::DrawBitmap(mEnd.get(), 0, 0);
    }
    const long L = Truncate(mLevels[i] * float(R));
    if (mUnlit)
    {
        ZDrawingContext::ZSaveGraphicsState saved(mDrawingContext);
        mDrawingContext->SetClippingRect(Rect(L, 0, R, t));
        ZView::DrawBitmap(mUnlit.get(), L, 0);
    }
    // The level is measured from the view's left edge, so the end piece covers its first E pixels.
    // With R = 100, E = 10 and a level of 0.5, columns 0 to 40 of the strip go to 10 to 50; at 10
    // pixels or fewer no lit part shows.
    if (mLit && L > E)
        ZView::DrawBitmap(mLit.get(), Rect(0, 0, L - E, t), Rect(E, 0, L, t));
}

void ZMeter::DrawMeterBackground(const ZRect&)
{
    const long w = long(mMeterRect.right) - mMeterRect.left, h = long(mMeterRect.bottom) - mMeterRect.top;
    SetAntiAliased(true);
    ClearPath();
    // The corner radius is 4 but never more than half of the inner height or width, so the arcs
    // cannot overlap. A rectangle 6 wide and 8 high gives 3 from the height, then 2 from the
    // width.
    long r = h - 2 >= 8 ? 4 : (h - 2) / 2;
    if (w - 2 < 2 * r)
        r = (w - 2) / 2;
    const long c = r + 1;
    // Three paths in coordinates relative to the meter rectangle: a body with round top corners
    // and square bottom ones, a dark edge on the left and a light edge on the right and bottom,
    // which together make it look sunken.
    ZPath fill, shadow, light;
    fill.MoveToPoint(Pt(1, c));
    fill.AddArc(Pt(c, c), r, 180, 90);
    fill.AddArc(Pt(w - 1 - r, c), r, 270, 90);
    fill.AddLine(Pt(w - 1, h - 1));
    fill.AddLine(Pt(1, h - 1));
    fill.AddLine(Pt(1, c));
    shadow.MoveToPoint(Pt(1, c));
    shadow.AddArc(Pt(c, c), r, 180, 90);
    shadow.MoveToPoint(Pt(1, h - 1));
    shadow.AddLine(Pt(1, c));
    light.AddArc(Pt(w - 1 - r, c), r, 270, 90);
    light.AddLine(Pt(w - 1, h - 1));
    light.AddLine(Pt(1, h - 1));
    {
        // The translation moves the relative paths to the rectangle and ends with this block, so
        // the strips drawn later are not shifted.
        ZDrawingContext::ZSaveGraphicsState saved(mDrawingContext);
        SetTranslation(ZPoint{mMeterRect.left, mMeterRect.top});
        ClearPath();
        AddPathToPath(fill);
        SetBrushColor(ZColor{0, 0, 0, 255});
        FillPath();
        SetPenColor(ZColor{0, 0, 0, 48});
        SetPenWidth(1);
        AddPathToPath(shadow);
        StrokePath();
        SetPenColor(ZColor{187, 187, 187, 171});
        AddPathToPath(light);
        StrokePath();
    }
    ClearPath();
    SetAntiAliased(false);
}

void ZMeter::DrawMeterClipBackground(const ZRect&)
{
    // The counts of channels 0 and 1 decide: both elements must be bound, and one nonzero count is
    // enough to show the band.
    if (!mClipElements[0] || !mClipElements[1])
        return;
    if (mClipElements[0]->GetZFloat() == 0.0f && mClipElements[1]->GetZFloat() == 0.0f)
        return;
    const long w = long(mMeterRect.right) - mMeterRect.left, h = long(mMeterRect.bottom) - mMeterRect.top;
    SetAntiAliased(true);
    ClearPath();
    // The same radius rule as for the background, with an inset of 3 pixels on each side, hence 6
    // off each size. The band ends at y 14, within the gap above the strips.
    long r = h - 6 >= 8 ? 4 : (h - 6) / 2;
    if (w - 6 < 2 * r)
        r = (w - 6) / 2;
    const long c = r + 3, R = w - 3;
    ZPath band;
    band.AddArc(Pt(c, c), r, 180, 90);
    band.AddArc(Pt(R - r, c), r, 270, 90);
    band.AddLine(Pt(R, 14));
    band.AddLine(Pt(3, 14));
    band.AddLine(Pt(3, c));
    {
        ZDrawingContext::ZSaveGraphicsState saved(mDrawingContext);
        SetTranslation(ZPoint{mMeterRect.left, mMeterRect.top});
        AddPathToPath(band);
        SetBrushColor(ZColor{255, 0, 0, 255});
        FillPath();
    }
    ClearPath();
    SetAntiAliased(false);
}

void ZMeter::DrawScale(const ZRect&)
{
    // The scale is painted once and reused, as this method runs for each vertical channel on each
    // redraw. Marks, font, dB limits and sizes are read at that first painting, so changes made
    // afterwards do not alter the stored picture.
    if (!mScaleBitmap)
    {
        mScaleBitmap.reset(new ZBitmap(Width(), Height(), mDrawingContext, true, false));
        mScaleBitmap->SetAntiAliased(false);
        if (!mVertical)
            ZTHROW(-2, "Implement Horizontal Meter scale drawing");
        // With text, a mark is a 4-pixel tick beside the rectangle; without text it runs to the
        // edge of the view. For other locations both ends stay 0 and no text is drawn.
        long x0 = 0, x1 = 0;
        if (mScaleLocation == 2)
        {
            x0 = mMeterRect.right;
            x1 = mDrawScaleText ? x0 + 4 : mScaleBitmap->Width();
        }
        else if (mScaleLocation == 1)
        {
            x0 = mMeterRect.left;
            x1 = mDrawScaleText ? x0 - 4 : 0;
        }
        mScaleBitmap->SetPenWidth(1);
        mScaleBitmap->SetFont(Font());
        if (mScaleTextHeight == 0)
            mScaleTextHeight = int32_t(mScaleBitmap->StringHeight(ZString("99")) + 1);
        const long marks = mNumberScaleMarks;
        const long rectWidth = long(mMeterRect.right) - mMeterRect.left;
        const long rectHeight = long(mMeterRect.bottom) - mMeterRect.top;
        // A single mark has no spacing: it stands at the top of the scale with the top value.
        const long spacing = marks > 1 ? (rectHeight - 27) / (marks - 1) : 0;
        const float valueStep = marks > 1 ? (mMaxDB - mMinDB) / float(marks - 1) : 0.0f;
        for (long i = 0; i < marks; i++)
        {
            const long y = mMeterRect.top + 26 + i * spacing;
            if (mDrawScaleText && (mScaleLocation == 1 || mScaleLocation == 2))
            {
                const float value = mMaxDB - float(i) * valueStep;
                char text[64];
                std::snprintf(text, sizeof text, "%.0f", double(value));
                const long th = mScaleTextHeight;
                // Half the text height is taken off so that the label is centred on its mark, not
                // hung below it.
                const long top = y - th / 2 - 1;
                ZRect box = mScaleLocation == 2 ? Rect(rectWidth, top, mScaleBitmap->Width(), top + th)
                                                : Rect(0, top, mScaleBitmap->Width() - rectWidth, top + th);
                mScaleBitmap->SetPenColor(ZColor{51, 51, 51, 255});
                mScaleBitmap->DrawString(ZString(text), box, false,
                                         mScaleLocation == 2 ? kZStringAlignRight : kZStringAlignLeft, true);
            }
            // A dark line with a faint light one directly beneath it makes each mark look
            // engraved.
            mScaleBitmap->SetPenColor(ZColor{0, 0, 0, 117});
            mScaleBitmap->StrokeLine(Pt(x0, y), Pt(x1, y));
            mScaleBitmap->SetPenColor(ZColor{255, 255, 255, 28});
            mScaleBitmap->StrokeLine(Pt(x0, y + 1), Pt(x1, y + 1));
        }
    }
    ZView::DrawBitmap(mScaleBitmap, ZPoint{0, 0});
}

} // namespace orvel
