// The spectrogram: spectra turned into columns of brightness bytes in circular histories, copied into
// off-screen pictures column by column and drawn with the newest column at the right edge.

#include "tessel/audioviews/ZSpectrogramDataView.h"

#include "baylib/common/ZSignalLooper.h"
#include "platform/mp/timing.h"
#include "tessel/audiomgr/ZAudioMgr.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"
#include "tessel/views/ZWindow.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

// The frequency mapping of a maximum display frequency assumes 512 bins from 0 Hz to half the rate.
constexpr float kMappedBins = 512.0f;

const ZColor kInputColour(255, 255, 255, 255);
const ZColor kProcessedColour(255, 0, 0, 255);

// A whole number of bins from a float, kept within what a long holds; not-a-number gives 0.
long Bins(float v)
{
    // Without this test a not-a-number would come out as 1000000000, because fmin and fmax return
    // their other operand when one is not a number.
    if (std::isnan(v))
        return 0;
    // The clamp comes before the cast because converting a float that a long cannot hold is
    // undefined. The cast cuts towards zero, so 232.9 gives 232; callers that want rounding add
    // 0.5 first.
    return long(std::fmax(-1.0e9f, std::fmin(1.0e9f, v)));
}

} // namespace

ZSpectrogramDataView::ZSpectrogramDataView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZView(element, looper)
{
    mLastUpdate = ZSpectrogramDataView::Now();
    if (!element)
        return;
    for (const boost::shared_ptr<ZXMLElement>& child : element->ChildElements("element"))
    {
        if (const char* input = child->GetValue("inputdata"))
            mInput.name = input;
        if (const char* processed = child->GetValue("processeddata"))
            mProcessed.name = processed;
    }
    mMaxDisplayFrequency = element->GetFloat("maxdisplayfrequency");
}

ZSpectrogramDataView::~ZSpectrogramDataView()
{
    // The elements were given a bare pointer to this view as their target, so it has to be
    // withdrawn while the elements are still held, before the resets below.
    ZSpectrogramDataView::DetachFromElements();
    if (HasWindow())
        Window()->UnregisterFromIdle(this);
    mInput.bitmap.reset();
    mProcessed.bitmap.reset();
    mInput.element.reset();
    mProcessed.element.reset();
}

unsigned long long ZSpectrogramDataView::Now() const
{
    UnsignedWide now;
    Microseconds(&now);
    // The clock comes in two 32-bit halves. The high one is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined; hi 1 and lo 5 give 4294967301.
    return (static_cast<unsigned long long>(now.hi) << 32) | now.lo;
}

// Asked anew for each column and each drawing that has a maximum frequency, so a changed rate
// takes effect without any notification.
float ZSpectrogramDataView::SampleRate()
{
    ZApp* app = App();
    ZAudioManager* manager = app ? app->AudioManager() : nullptr;
    boost::shared_ptr<ZSignalLooper> looper = manager ? manager->SignalLooper() : boost::shared_ptr<ZSignalLooper>();
    return looper ? looper->SampleRate() : 44100.0f;
}

// ---- Elements ----

void ZSpectrogramDataView::Bind(Stream& stream)
{
    if (stream.name.empty() || !Document())
        return;
    boost::shared_ptr<ZElement> found;
    if (!Document()->GetElement(ZString(stream.name.c_str()), found) || !found)
        return;
    // Leaving the old element first keeps a repeated DocumentSet from registering the view twice
    // on the same element. A name that is not found returns above, so an earlier binding then
    // stays in place.
    if (stream.element)
        stream.element->RemoveTarget(this);
    stream.element = found;
    stream.element->AddTarget(this);
}

void ZSpectrogramDataView::DocumentSet()
{
    Bind(mInput);
    Bind(mProcessed);
}

// Releases only the elements. Pictures, histories and column positions stay, so after a new
// DocumentSet the columns continue where they stopped.
void ZSpectrogramDataView::DocumentClosed()
{
    for (Stream* s : {&mInput, &mProcessed})
    {
        if (s->element)
            s->element->RemoveTarget(this);
        s->element.reset();
    }
}

void ZSpectrogramDataView::DetachFromElements()
{
    ZView::DetachFromElements();
    for (Stream* s : {&mInput, &mProcessed})
        ZView::RemoveTarget(s->element);
}

// ---- Window ----

void ZSpectrogramDataView::AttachedToWindow()
{
    // A stream needs its element before it can get a picture, so DocumentSet has to run before the
    // attachment that is to create it. A stream that already has a picture is skipped, which
    // preserves its history when the view is attached again.
    const long W = Width(), H = Height();
    boost::shared_ptr<ZDrawingContext> context = Window() ? Window()->GetDrawingContext() : DrawingContext();
    for (Stream* s : {&mInput, &mProcessed})
    {
        // A view of no size has nowhere to put a history; it gets one at a later attachment.
        if (s->bitmap || !s->element || W <= 0 || H <= 0 || !context)
            continue;
        s->bitmap.reset(new ZBitmap(W, H, context, false, true));
        s->history.assign(size_t(W) * size_t(H), 0);
        s->width = W;
        s->height = H;
        s->column = 0;
        s->drawnColumn = 0;
        s->fresh = false;
    }
    if (Window() && Window()->SupportsIdle())
        Window()->RegisterForIdle(this);
}

void ZSpectrogramDataView::DetachedFromWindow()
{
    if (Window() && Window()->SupportsIdle())
        Window()->UnregisterFromIdle(this);
}

// Requests a redraw at each idle call, whether or not a column was added; Draw then uses the fresh
// flag to skip the pixel copying.
void ZSpectrogramDataView::Idle() const
{
    Invalidate();
}

// ---- Messages ----

void ZSpectrogramDataView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZELEMENTCHANGED && message->what != ZELEMENTATTACHED)
    {
        ZView::HandleZMessage(message);
        return;
    }
    long id = 0;
    if (!message->FindObject("elementid", id))
        return;
    const unsigned long long now = Now();
    // One time stamp serves both spectra. When both elements report within the same interval, the
    // first due message writes a column for each and the second is dropped.
    const bool due = now - mLastUpdate > kUpdateInterval;
    if (due)
        mLastUpdate = now;
    if (!mPlayback || !due)
        return;
    const bool ours = (mInput.element && mInput.element->ElementID() == id) ||
                      (mProcessed.element && mProcessed.element->ElementID() == id);
    if (ours)
    {
        for (Stream* s : {&mInput, &mProcessed})
        {
            if (!s->element)
                continue;
            try
            {
                WriteSpectralDataToHistory(*s);
            }
            catch (const ZException&)
            {
                // An element that holds no spectrum gives no column; the other stream still gets its.
                continue;
            }
            s->fresh = true;
            // The column index names the slot to be written next, so it moves on only after the
            // write and wraps to 0 at the history's width.
            if (s->width > 0)
                s->column = (s->column + 1) % s->width;
        }
    }
    // Windows with idle support are redrawn through Idle; the others need the request here.
    if (HasWindow() && !Window()->SupportsIdle())
        Invalidate();
}

uint8_t ZSpectrogramDataView::Brightness(float m)
{
    // Written as a negated comparison so that not-a-number also gives 0, as zero and negative
    // powers do; the logarithm below therefore gets positive values only.
    if (!(m > 0.0f))
        return 0;
    // The level is held upside down: v is 0 at -96 dB and -96 at 0 dB. A power of 0.001 is -30 dB,
    // so v is -66 and the result is 66 / 96 * 255, cut to 175.
    const float v = -96.0f - float(10.0 * std::log10(double(m)));
    // Above 0 dB the level stays at full brightness, below -96 dB at none, instead of wrapping.
    if (!(v > -96.0f))
        return 255;
    if (v >= 0.0f)
        return 0;
    return uint8_t(std::fabs(v / 96.0f) * 255.0f);
}

void ZSpectrogramDataView::WriteSpectralDataToHistory(Stream& s)
{
    ZBuffer* buffer = s.element->GetZBuffer();
    if (!buffer || s.history.empty() || buffer->Count() == 0)
        return;
    const long N = long(buffer->Count());
    // The history's own height: the view may have been resized since it was made.
    const long H = s.height;
    long T = 0, B = 1;
    if (mMaxDisplayFrequency > 0.0f)
    {
        // At 44100 Hz a bin is about 43.07 Hz wide, so a maximum of 10000 Hz gives bin 232.
        // DrawSpectralBitmap repeats this mapping to choose its rows, so the two must change
        // together.
        const float binWidth = (SampleRate() * 0.5f) * (1.0f / kMappedBins);
        T = binWidth > 0.0f ? Bins(mMaxDisplayFrequency / binWidth) : 0;
        // Never past the spectrum's last bin.
        T = std::clamp(T, 0L, N - 1);
    }
    else
    {
        T = N - 1;
        // B is the number of bins averaged into one row, rounded to the nearest whole number and
        // at least 1. With 512 bins and 200 rows, 511 / 200 + 0.5 is 3.055, so B is 3.
        B = std::max(1L, Bins(float(T) / float(H) + 0.5f));
    }
    // R is the row of the highest group, chosen so that the lowest group lands on the bottom row.
    // In the example above R is 199 - 170 = 29, and the groups fill rows 29 to 199.
    const long R = H - 1 - T / B;
    const float* bins = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (long i = T; i >= 0; i -= B)
    {
        const long row = R + (T - i) / B;
        // Groups that would lie above the top row have no place in the history.
        if (row < 0)
            continue;
        // The lowest group may hold fewer than B bins: with T 511 and B 3 it starts at bin 1 and
        // covers bins 1 and 0. The mean therefore divides by the bins actually summed.
        const long last = std::max(0L, i - B + 1);
        float sum = 0.0f;
        for (long j = i; j >= last; j--)
            sum += bins[j];
        const float mean = sum / float(i - last + 1);
        s.history[size_t(row * s.width + s.column)] = Brightness(mean);
    }
}

// ---- Drawing ----

void ZSpectrogramDataView::UpdateSpectralBitmap(Stream& s, ZColor colour)
{
    const long last = s.drawnColumn, cur = s.column;
    ZBitmap* bitmap = s.bitmap.get();
    const long H = std::min(s.height, bitmap->Height());
    // Copies history columns from "from" up to but not including "to". SetPixel is given x counted
    // from the left edge of the locked strip, while the history is read at from + x. Brightness
    // goes into the alpha, so silence is transparent and lets the other spectrum show.
    auto copy = [&](long from, long to) {
        bitmap->LockPixels(ZRect(int32_t(from), 0, int32_t(to), int32_t(bitmap->Height())));
        for (long y = 0; y < H; y++)
            for (long x = 0; x < to - from; x++)
                bitmap->SetPixel(x, y, ZColor(colour.red, colour.green, colour.blue, s.At(y, from + x)));
        bitmap->UnlockPixels();
    };
    // Several columns may have been written since the last drawing, so the whole span is copied.
    // After a wrap it has two parts: width 100, last 98 and current 2 copy columns 98 to 99, then
    // 0 to 1.
    if (last < cur)
        copy(last, cur);
    else if (cur < last)
    {
        copy(last, s.width);
        copy(0, cur);
    }
    s.drawnColumn = cur;
}

void ZSpectrogramDataView::DrawSpectralBitmap(const Stream& s)
{
    ZBitmap* bitmap = s.bitmap.get();
    const long W = bitmap->Width(), Hb = bitmap->Height();
    const long Hv = long(Bounds().bottom) - Bounds().top;
    long Y = 0;
    if (mMaxDisplayFrequency > 0.0f)
    {
        const float binWidth = (SampleRate() * 0.5f) * (1.0f / kMappedBins);
        // Picks the first picture row to show, cutting off the rows above the maximum frequency.
        // With a picture 300 high and bin 232, Y is 68. The clamp leaves at least one row.
        Y = binWidth > 0.0f ? Hb - Bins(mMaxDisplayFrequency / binWidth) : 0;
        Y = std::clamp(Y, 0L, Hb - 1);
    }
    // Unrolls the circular picture into older columns on the left and newer ones on the right.
    // With W 100 and column 30, picture columns 31 to 99 go to x 0 to 68, and columns 0 to 29 go
    // to x 70 to 99.
    const long column = s.column;
    if (column + 1 < W)
        DrawBitmap(bitmap, ZRect(int32_t(column + 1), int32_t(Y), int32_t(W), int32_t(Hb)),
                   ZRect(0, 0, int32_t(W - column - 1), int32_t(Hv)));
    if (column > 0)
        DrawBitmap(bitmap, ZRect(0, int32_t(Y), int32_t(column), int32_t(Hb)),
                   ZRect(int32_t(W - column), 0, int32_t(W), int32_t(Hv)));
}

void ZSpectrogramDataView::Draw(const ZRect&)
{
    struct
    {
        Stream* stream;
        ZColor colour;
    } streams[] = {{&mInput, kInputColour}, {&mProcessed, kProcessedColour}};
    for (auto& [s, colour] : streams)
    {
        if (!s->bitmap)
            continue;
        if (s->fresh)
        {
            UpdateSpectralBitmap(*s, colour);
            s->fresh = false;
        }
        DrawSpectralBitmap(*s);
    }
}

// The blanked columns do not come back at the next drawing, because UpdateSpectralBitmap copies
// only from drawnColumn onwards. Columns written but not yet drawn still appear.
void ZSpectrogramDataView::ClearHistory()
{
    for (Stream* s : {&mInput, &mProcessed})
    {
        if (!s->bitmap)
            continue;
        s->bitmap->LockPixels();
        s->bitmap->FillPixels(ZColor(0, 0, 0, 0));
        s->bitmap->UnlockPixels();
    }
}

// Pausing stops the column writes in HandleZMessage only. Drawing goes on, and the picture stands
// still because the column index no longer moves.
void ZSpectrogramDataView::SetPlayback(bool playback)
{
    mPlayback = playback;
}

} // namespace orvel
