/*
 * Draws a document's waveform with its scales, ruler, selection, markers and edits, using two
 * offscreen images kept with the window record. The plain wave goes into offscreen, which is kept
 * between calls so that scrolling can move it; it is copied to offscreen2, where the overlays are
 * added, and that composed image goes to the window. RUR_DrawSamplesInWindow runs these steps in
 * order. The record also carries the state between calls: the range last drawn, the pens of the
 * lanes, the redraw mode and the selection's last pixel columns, from which RUR_DrawSelection2
 * later updates just the changed columns.
 */
#include "editor/windows/rur_draw.h"

#include "editor/common/apm_envelope.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_key_colors.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_view_hooks.h"
#include "editor/documents/rur_win.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/Quartz.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---- Waveform drawing ----

uint8_t gDontDrawZCAxis = 0;
// Read where gDontDrawZCAxis is set: the markers are then drawn as bare lines, without flags or
// labels, and the 16 rows below them are not held back.
uint8_t gDontDrawLoopText = 0;
// The area the markers are laid out in when gDontDrawZCAxis is set; RUR_DrawSamplesInWindow
// doesn't read it otherwise.
Rect gAreaRect{};
// While this is not null, DrawLoops walks the whole marker list instead of asking for the markers
// in view.
DialogRef gThreshDlg = nullptr;
// When set, DrawLoops moves its markers 16 pixels to the right.
uint8_t gNudgeRegionsDrawing = 0;
// The marker being dragged and whether a selection is being made: the mouse tracking sets them, the
// drawing reads them.
int16_t gMarkerInMotion = -1;
uint8_t gMakingSelection = 0;

namespace
{

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kYellow{0xFFFF, 0xFFFF, 0};

// QuickDraw coordinates are 16 bits wide. A plain cast would wrap 40000 to -25536 and put a point
// far right of the view on its left; pinned to 32767 it stays on the right.
int16_t Px(int64_t v)
{
    return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

// Truncation of a double towards zero into a 64-bit integer, pinned so that huge values cannot
// overflow the conversion.
int64_t Trunc64(double v)
{
    // NaN is the one value that differs from itself, and converting it to an integer is undefined,
    // so it becomes 0.
    if (!(v == v))
        return 0;
    // The limit lies a little below 2 to the 63rd (about 9.22e18), so what passes both tests fits
    // the cast. Within it the fraction is dropped: -2.7 gives -2, not -3.
    if (v >= 9.0e18)
        return int64_t(9000000000000000000LL);
    if (v <= -9.0e18)
        return -int64_t(9000000000000000000LL);
    return int64_t(v);
}

// Frames are worked out in 64 bits here but passed on in 32; a value out of range goes to the
// nearest end instead of wrapping to the other sign.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The index is held within the colour table, so a stored index out of range picks the first or
// last colour instead of reading past the table. BackColour and ColourAt do the same.
const RGBColor& WaveColour(const RURWin* w)
{
    return waveColor[std::clamp<int16_t>(w->waveColorIndex, 0, kWaveColorCount - 1)];
}
const RGBColor& BackColour(const RURWin* w)
{
    return waveColor[std::clamp<int16_t>(w->backColorIndex, 0, kWaveColorCount - 1)];
}
const RGBColor& ColourAt(int16_t index)
{
    return waveColor[std::clamp<int16_t>(index, 0, kWaveColorCount - 1)];
}

// The port's foreground colour is left at c, so a caller that draws in another colour afterwards
// has to set it again.
void PaintIn(const Rect& r, const RGBColor& c)
{
    RGBForeColor(&c);
    PaintRect(&r);
}

// The pen is left at the second point; the lane frames rely on this to go on around a corner with
// LineTo.
void Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    MoveTo(x0, y0);
    LineTo(x1, y1);
}

// Where the first n characters of a text end: of UTF-8 whole characters, so that a cut never splits
// one; of bytes that are not UTF-8 (a name read from an older file) n bytes, a character each.
size_t CharactersEnd(const std::string& text, size_t n)
{
    // The string is made just to test the bytes: creation gives null when they aren't valid UTF-8,
    // and the cut then counts bytes.
    CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (!s)
        return std::min(n, text.size());
    CFRelease(s);
    size_t i = 0;
    // Continuation bytes (binary 10xxxxxx) aren't counted, so the cut falls before a lead byte.
    // With "aé b" and n = 2 the bytes of "a" and "é" take offsets 0 to 2 and the result is 3. A
    // text of n characters or fewer gives its full size, which callers read as "no cut needed".
    for (size_t count = 0; i < text.size(); ++i)
        if ((uint8_t(text[i]) & 0xC0) != 0x80 && count++ == n)
            break;
    return i;
}

// A C string as a length-prefixed one (at most 255 characters).
void DrawToPascal(const char* text, Str255 out)
{
    // The length has to fit the one byte in front, hence the limit of 255; no terminating zero is
    // written.
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
}

// The width in bits of a sample's whole range, which Geometry spreads over the lane's height. It
// has to agree with HeldSample: 8-bit samples count as 16 because they are scaled up there, while
// samples of 17 to 24 bits keep a 24-bit range although they're read from 32-bit words.
int32_t FullScaleBits(const RURWin* w)
{
    return w->bits <= 16 ? 16 : (w->bits <= 24 ? 24 : 32);
}

// One sample of the document buffer as drawing values: 16-bit values for documents of 16 bits or
// less (8-bit samples held as bytes are scaled up to them), 32-bit words above.
inline int32_t HeldSample(const char* p, int16_t bits, int32_t index)
{
    // -128 becomes -32768 and 127 becomes 32512, so 8-bit samples fill the same range as 16-bit
    // ones.
    if (bits <= 8)
        return int32_t(reinterpret_cast<const int8_t*>(p)[index]) * 256;
    if (bits <= 16)
    {
        // The bytes are copied out because a char pointer promises no alignment for wider types.
        int16_t s;
        std::memcpy(&s, p + size_t(index) * 2, 2);
        return s;
    }
    int32_t s;
    std::memcpy(&s, p + size_t(index) * 4, 4);
    return s;
}

// The lanes of one pass and the mapping of sample values to rows.
struct PassGeometry
{
    // With one lane, both entries hold the same rectangle. The lanes of a mono document reach 16
    // rows below the rectangle given, into the ruler.
    Rect lane[2];
    int16_t centre[2];
    int16_t lanes;
    double scale; // pixels per sample unit
    int32_t columns;
    // Decides how a column is drawn: up to 1 a line between samples, below 256 the extremes of the
    // frames themselves, from 256 the stored overview.
    double framesPerColumn;

    int16_t Row(int k, double value) const
    {
        // Rows grow downwards, so a positive value is subtracted. In a 16-bit lane 200 rows high
        // at zoom 1, 32767 comes 99 rows above the centre and -32768 comes 100 below. The clamp
        // keeps peaks magnified by the vertical zoom from running into the other lane.
        const int64_t y = int64_t(centre[k]) - Trunc64(value * scale);
        return Px(std::clamp<int64_t>(y, lane[k].top, lane[k].bottom));
    }
};

PassGeometry Geometry(const RURWin* w, const Rect& r, int64_t start, int64_t end, int16_t channels)
{
    PassGeometry g{};
    const int16_t h = int16_t(r.bottom - r.top);
    g.lanes = channels == 2 ? 2 : 1;
    int16_t laneHeight;
    int16_t H;
    if (g.lanes == 2)
    {
        // The upper lane takes the odd row: 101 rows give a height of 51, and the second lane
        // starts right below it with the same height.
        g.lane[0] = Rect{r.top, r.left, int16_t(r.bottom - h / 2), r.right};
        const int16_t lh = int16_t(g.lane[0].bottom - g.lane[0].top);
        g.lane[1] = Rect{int16_t(g.lane[0].top + lh), r.left, int16_t(g.lane[0].bottom + lh), r.right};
        H = int16_t(h / 2);
        laneHeight = lh;
    }
    else
    {
        // The 16 rows added for the ruler count towards the centre but not the scale. With 200
        // rows from row 0 the centre is row 108, and full scale at zoom 1 covers rows 8 to 208.
        // The "0" label in DrawScalesAndRuler moves down 8 rows for the same reason.
        g.lane[0] = Rect{r.top, r.left, int16_t(r.bottom + 16), r.right};
        g.lane[1] = g.lane[0];
        H = int16_t(h + 16);
        laneHeight = h;
    }
    g.centre[0] = int16_t(r.top + H / 2);
    g.centre[1] = int16_t(g.centre[0] + H);
    // Two to the power of the bits is the distance from the lowest to the highest sample, so at
    // zoom 1 full scale fills the lane's height exactly.
    const double fullScale = std::ldexp(1.0, FullScaleBits(w));
    g.scale = double(laneHeight) / fullScale * double(w->verticalZoom);
    // The 32 columns on the left belong to the amplitude scale. At least one column is kept, so a
    // very narrow area can't cause a division by zero in the next line.
    g.columns = std::max<int32_t>(r.right - (r.left + 32), 1);
    g.framesPerColumn = double(end - start) / double(g.columns);
    return g;
}

// Four numbers are kept per lane: column and row of the last maximum, then column and row of the
// last minimum. Starting both at the centre row makes the first line of a fresh image rise from
// silence.
void ResetPens(RURWin* w, const PassGeometry& g, int16_t x)
{
    for (int k = 0; k < 2; ++k)
    {
        const int16_t y = g.centre[k];
        w->lanePens[4 * k + 0] = x;
        w->lanePens[4 * k + 1] = y;
        w->lanePens[4 * k + 2] = x;
        w->lanePens[4 * k + 3] = y;
    }
    MoveTo(x, g.centre[0]);
}

// The furniture of a full redraw: lane frames, amplitude scales, the dashed centre lines and the time
// ruler under the last lane.
void DrawScalesAndRuler(RURWin* w, const Rect& r, int16_t lanes, Boolean overviewPass, const Envelope* envelope,
                        const PassGeometry& g)
{
    const RGBColor& wave = WaveColour(w);
    const RGBColor& back = BackColour(w);
    RGBColor halfWave;
    ShadeRGBColor(&wave, &halfWave, 0.5f);
    TextFont(kFontIDGeneva);
    TextSize(9);
    TextFace(normal);

    const int16_t T = r.top, L = r.left, B = r.bottom, R = r.right;
    // These match Geometry's lanes except that the last one always has 16 more rows for the ruler,
    // in stereo as well as mono.
    Rect laneRect[2];
    if (lanes == 2)
    {
        laneRect[0] = Rect{T, L, int16_t(B - (B - T) / 2), R};
        const int16_t lh = int16_t(laneRect[0].bottom - laneRect[0].top);
        laneRect[1] = Rect{laneRect[0].bottom, L, int16_t(laneRect[0].bottom + lh + 16), R};
    }
    else
        laneRect[0] = Rect{T, L, int16_t(B + 16), R};

    for (int k = 0; k < lanes; ++k)
    {
        const Rect& lane = laneRect[k];
        const bool last = k == lanes - 1;
        // The overview has its colours swapped, the wave colour being its ground, so its ruler
        // band is painted in that colour too. The band is painted after the wave and covers
        // whatever reached into it.
        if (last)
            PaintIn(Rect{int16_t(lane.bottom - 16), lane.left, lane.bottom, lane.right}, overviewPass ? wave : back);

        RGBForeColor(&KeyFrameColorL2);
        // The top edge runs from right to left so that the pen ends in the corner from which the
        // next call draws the left edge.
        Line(int16_t(R - 1), lane.top, L, lane.top);
        LineTo(L, lane.bottom);
        RGBForeColor(&KeyFrameColorL1);
        Line(int16_t(L + 1), lane.bottom, R, lane.bottom);

        Rect strip{lane.top, L, lane.bottom, int16_t(L + 31)};
        PaintIn(strip, back);
        strip.right = int16_t(L + 29);
        if (!overviewPass)
        {
            // The last lane's rectangle includes the ruler, which has to be left out here or its
            // scale would be stretched by 16 rows.
            if (last)
                strip.bottom = int16_t(strip.bottom - 16);
            RGBForeColor(&KeyFrameColorL1);
            Line(int16_t(L + 31), strip.top, int16_t(L + 31), strip.bottom);

            RGBForeColor(&wave);
            // Ticks stand an eighth of the strip apart, every 25 rows in a strip of 200. The
            // middle one is left out, since the zero label stands there.
            const double e = (strip.bottom - strip.top) * 0.125;
            for (int i = 0; i <= 8; ++i)
                if (i != 4)
                {
                    const int16_t y = int16_t(Trunc64(strip.top + i * e));
                    Line(int16_t(L + 29), y, int16_t(L + 24), y);
                }
            char text[32];
            Str255 a, q, zero;
            Str255 belowA, belowQ;
            // The labels give the percentage of full scale that the edge and the halfway rows
            // stand for at this zoom. A zoom of 2 gives 50 and 25; a zoom of 3 gives 33 and 16,
            // the fraction being dropped.
            std::snprintf(text, sizeof text, "%ld ", long(Trunc64(100.0 / w->verticalZoom)));
            DrawToPascal(text, a);
            std::snprintf(text, sizeof text, "%ld ", long(Trunc64(50.0 / w->verticalZoom)));
            DrawToPascal(text, q);
            // Below the centre line the levels are negative, and their labels say so.
            std::snprintf(text, sizeof text, "-%ld ", long(Trunc64(100.0 / w->verticalZoom)));
            DrawToPascal(text, belowA);
            std::snprintf(text, sizeof text, "-%ld ", long(Trunc64(50.0 / w->verticalZoom)));
            DrawToPascal(text, belowQ);
            DrawToPascal("0 ", zero);
            const int16_t sh = int16_t(strip.bottom - strip.top);
            // Right-aligned to L + 25, but never starting left of the strip: the image ends at L and
            // a wide label ("-100 ") would lose its first characters.
            // A label goes only where it overprints none drawn before it and stays inside its strip: in
            // a short lane (a small window, the overview shown) the top, zero and bottom places lie
            // within a text line of each other, and "100", "0" and "-100" were drawn over one another.
            // The full-scale labels come first, then zero, then the quarters.
            constexpr int kLabelRows = 10; // a 9-point line: the ascent and a row between labels
            // The baselines of the labels drawn so far in this lane, which later labels are tested
            // against.
            std::vector<int> drawn;
            auto label = [&](ConstStr255Param s, int v)
            {
                // A label's row is its baseline, with the digits reaching about 8 rows above it.
                // The full-scale label at row 9 of the strip passes, as 9 - 10 + 2 is 1.
                if (v - kLabelRows + 2 < strip.top || v > strip.bottom)
                    return;
                // In a stereo strip of 30 rows the full-scale labels take rows 9 and 26; zero
                // would go to 19, only 7 from the lower one, and is dropped. At 40 rows they take
                // 9 and 36, and zero fits at 24.
                for (int u : drawn)
                    if (std::abs(u - v) < kLabelRows)
                        return;
                drawn.push_back(v);
                const int x = std::max(L + 1, L + 25 - CA_SmallAppTextWidth(s));
                CA_DrawSmallAppTextL(s, int16_t(x), int16_t(v), false);
            };
            label(a, strip.top + 9);
            label(belowA, strip.bottom - 4);
            // Four rows below the centre line, so that the digit sits across it.
            label(zero, strip.top + sh / 2 + 4 + (lanes == 1 ? 8 : 0));
            if (sh > 75)
            {
                // Halfway between the edge and the middle, plus the same 4 rows: a strip of 200
                // puts these at rows 54 and 154.
                label(q, strip.top + (sh / 2) / 2 + 4);
                label(belowQ, strip.bottom - (sh / 2) / 2 + 4);
            }
        }

        // Dashes cover 4 of every 8 columns. They're drawn after the wave, so they show on top of
        // it, and they're left out of images made with an envelope.
        if (!overviewPass && !envelope && !gDontDrawZCAxis)
        {
            RGBForeColor(&wave);
            const int16_t y = g.centre[k];
            for (int x = L + 23; x < R; x += 8)
                Line(int16_t(x), y, int16_t(x + 3), y);
        }

        if (last)
        {
            // A rate of 0 or less would make the times below infinite or negative, so 44100 stands
            // in for it.
            const double rate = w->editList->rate > 0 ? w->editList->rate : 44100.0;
            const double s = double(int64_t(w->viewEnd) - w->viewStart) / rate;
            const double t0 = w->viewStart / rate, t1 = w->viewEnd / rate;
            const bool bars = ThePreferences().mousePosMode == kUnitBars;
            const double bpm = w->tempo;
            double step = 0, first = 0;
            // The tests for shorter spans come one after another and overwrite the choice of the
            // one before. A view of half a second starting at 1.234 s first gets step 0.5 from
            // 1.3, then step 0.1 from 1.24, and keeps the latter because it isn't below 0.0999.
            // Rounding the start up puts the first tick inside the view on a round time.
            if (s <= 2)
            {
                step = bars ? 60.0 / bpm : 0.5;
                first = std::ceil(10 * t0) / 10;
                if (s < 0.9999)
                {
                    step = 0.1;
                    first = std::ceil(100 * t0) / 100;
                }
                if (s < 0.0999)
                {
                    step = bars ? 60.0 / bpm / 480 : 0.01;
                    first = std::ceil(1000 * t0) / 1000;
                }
                if (s < 0.0099)
                {
                    step = bars ? 60.0 / bpm / 480 : 0.001;
                    first = std::ceil(1000 * t0) / 1000;
                }
            }
            else if (s <= 60)
            {
                step = bars ? 60.0 / bpm : 1;
                first = std::floor(t0);
            }
            else if (s < 3600)
            {
                step = bars ? bpm : 60;
                first = t0;
            }
            else
            {
                step = bars ? 60 * bpm : 360;
                first = t0;
            }

            // Lines and labels need to stand out from the band painted above, so the two colours
            // swap here as well. Each line gets a half-bright companion one pixel below or to the
            // right.
            const RGBColor& baseColour = overviewPass ? back : wave;
            const int16_t bottom = lane.bottom;
            RGBForeColor(&baseColour);
            Line(int16_t(L + 32), int16_t(bottom - 12), R, int16_t(bottom - 12));
            RGBForeColor(&halfWave);
            Line(int16_t(L + 32), int16_t(bottom - 11), R, int16_t(bottom - 11));

            // A tempo of 0 or less gives no step in bars and beats; and a span of nothing has no ticks.
            // Both leave the ruler without ticks rather than looping without end.
            if (step > 0 && s > 0 && std::isfinite(step))
            {
                // Far enough to the left for the first tick to get its label, unless the label is
                // very wide.
                int64_t lastLabel = -150;
                const double width = R - L - 32;
                // Never more ticks than columns: a step far below the column width adds nothing.
                const int64_t maxTicks = int64_t(width) * 4 + 16;
                int64_t n = 0;
                // Each time is worked out from the first one instead of adding up steps, so
                // rounding errors don't pile up along the ruler.
                for (double t = first; t < t1 && n < maxTicks; t = first + double(++n) * step)
                {
                    const int32_t frame = Clamp32(Trunc64(t * rate));
                    char text[64] = "";
                    RUR_RulerLabel(w, rate, frame, text, sizeof text);
                    Str255 label;
                    DrawToPascal(text, label);
                    // A tick's place is its share of the span: with 800 columns and a view of 2
                    // seconds, half-second steps come 200 pixels apart.
                    const int64_t x = L + 32 + Trunc64((t - t0) * width / s);
                    const int16_t px = Px(x);
                    RGBForeColor(&baseColour);
                    Line(px, int16_t(bottom - 14), px, int16_t(bottom - 12));
                    RGBForeColor(&halfWave);
                    Line(int16_t(px + 1), int16_t(bottom - 14), int16_t(px + 1), int16_t(bottom - 12));
                    // A label needs about one and a half times its own width since the last
                    // labelled tick. One 40 pixels wide is drawn when its tick lies more than 60
                    // pixels further on; ticks without a label stay short.
                    if (x > lastLabel + 3 * (CA_SmallAppTextWidth(label) / 2))
                    {
                        RGBForeColor(&baseColour);
                        CA_DrawSmallAppTextL(label, px, int16_t(bottom - 2), false);
                        lastLabel = x;
                        Line(px, int16_t(bottom - 16), px, int16_t(bottom - 12));
                        RGBForeColor(&halfWave);
                        Line(int16_t(px + 1), int16_t(bottom - 16), int16_t(px + 1), int16_t(bottom - 12));
                    }
                }
            }
        }
    }
    // Puts back the colour and font that drawing after this expects, the system font at 12 points.
    RGBForeColor(&kBlack);
    TextFace(normal);
    TextSize(12);
    TextFont(systemFont);
}

} // namespace

// Each component is multiplied, cut to a whole number and held between 0 and 65535: 49152 becomes
// 24576 at factor 0.5, but 65535 at 1.5, where the product would be 73728. A component is read
// before it is written, so in and out may be the same colour.
void ShadeRGBColor(const RGBColor* in, RGBColor* out, float factor)
{
    auto shade = [factor](uint16_t c)
    { return uint16_t(std::clamp<double>(std::trunc(double(float(c) * factor)), 0.0, 65535.0)); };
    out->red = shade(in->red);
    out->green = shade(in->green);
    out->blue = shade(in->blue);
}

// Draws one column of the wave by copying a piece of a one-pixel-wide gradient, which is made on
// the first call and kept in the window record. The colour is used just for that making: a change
// of colour or of the content's height takes effect once gradientWorld has been disposed of and
// set to null.
void GradLineTo2(RURWin* w, int16_t x, int16_t y1, int16_t y2, const Rect* lane, const RGBColor* colour)
{
    const int16_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    // A column whose extremes fall on the same row, such as silence, leaves no mark.
    if (top == bottom)
        return;
    CGrafPtr target = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&target, &device);
    if (!w->gradientWorld)
    {
        const int16_t H = std::max<int16_t>(int16_t(w->contentRect.bottom - w->contentRect.top), 1);
        Rect bounds{0, 0, H, 1};
        if (NewGWorld(&w->gradientWorld, 32, &bounds, nullptr, nullptr, 0) != noErr || !w->gradientWorld)
        {
            // The pointer is left null, so the next column tries again.
            w->gradientWorld = nullptr;
            return;
        }
        SetGWorld(w->gradientWorld, nullptr);
        // With 300 rows, row 0 has factor 1.5, row 100 the plain colour and row 200 half of it.
        for (int16_t i = 0; i < H; ++i)
        {
            // 1.5 times the colour at the top, fading to black at the bottom; components that would
            // pass full scale are held there.
            const float factor = 1.5f * float(H - i) / float(H);
            RGBColor shade;
            ShadeRGBColor(colour, &shade, factor);
            RGBForeColor(&shade);
            MoveTo(0, i);
            LineTo(0, i);
        }
        RGBForeColor(&kBlack);
        SetGWorld(target, device);
    }
    Rect gb;
    GetPortBounds(w->gradientWorld, &gb);
    // Rows are counted from the lane's top, so both stereo lanes run through the gradient from its
    // bright end. A line that would reach outside the gradient isn't drawn.
    const int16_t from = int16_t(top - lane->top), to = int16_t(bottom - lane->top);
    if (from < 0 || to > gb.bottom)
        return;
    const Rect src{from, 0, to, 1};
    const Rect dst{top, x, bottom, int16_t(x + 1)};
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    // CopyBits tints what it copies with the port's colours; black on white passes the pixels
    // through unchanged. The same pair is set before the other plain copies.
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
    CopyBits(GetPortBitMapForCopyBits(w->gradientWorld), GetPortBitMapForCopyBits(target), &src, &dst, srcCopy,
             nullptr);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

// Starts a new composed image from the plain wave, replacing the overlays drawn before within the
// rectangle. It has to run before RUR_DrawSelection, whose drawing it would otherwise wipe out.
void RUR_ImageToScrap(RURWin* w, const Rect* r)
{
    if (!w->offscreen || !w->offscreen2)
        return;
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    SetGWorld(w->offscreen2, nullptr);
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
    CopyBits(GetPortBitMapForCopyBits(w->offscreen), GetPortBitMapForCopyBits(w->offscreen2), r, r, srcCopy,
             nullptr);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    SetGWorld(port, device);
}

// Leaves the window's port current with black on white set; RUR_DrawSamplesInWindow puts the port
// back after it. With windowBits null the copy goes to the window's own pixels.
void RUR_ScrapToScreen(RURWin* w, const Rect* r, WindowRef window, const BitMap* windowBits)
{
    if (!w->offscreen2 || !window)
        return;
    SetPort(GetWindowPort(window));
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
    const BitMap* target = windowBits ? windowBits : GetPortBitMapForCopyBits(GetWindowPort(window));
    CopyBits(GetPortBitMapForCopyBits(w->offscreen2), target, r, r, srcCopy, nullptr);
}

// Redraws the view from start to end, corrected to fit the document, and brings the window up to
// date. The range is stored in the window record and may be shifted once more by RUR_DrawSamples,
// so callers should read viewStart and viewEnd afterwards instead of relying on what they passed.
void RUR_DrawSamplesInWindow(RURWin* w, WindowRef window, const Rect* area, int64_t start, int64_t end,
                             int16_t channels, const Envelope* envelope)
{
    Rect r = *area;
    // Margins around the wave in the ordinary view; with an envelope or gDontDrawZCAxis the wave
    // fills the area given.
    if (!envelope && !gDontDrawZCAxis)
    {
        r.left = int16_t(r.left + 16);
        r.right = int16_t(r.right - 16);
        r.top = int16_t(r.top + 30);
        r.bottom = int16_t(r.bottom - 16);
    }
    const Rect kept = r;
    if (w->noDisplay || w->hidden || !w->offscreen || !w->offscreen2)
        return;

    // Spans are worked out in 64 bits: the distance between a very negative start and a late end
    // does not fit in 32.
    const int64_t length = w->editList->length;
    // A view reaching past the end keeps its width and slides back. With a length of 1000, a
    // request for 900 to 1100 becomes 800 to 1000. If the span is longer than the document the
    // start comes out negative, which the test further down raises to 0.
    if (end >= length)
    {
        const int64_t d = std::llabs(end - start);
        end = length;
        start = end - d;
    }
    if (end < 0)
        end = length;
    // A view that showed the whole document goes on reaching to its end when the length changes.
    // The flag has to be cleared before zooming in, or the requested end is replaced here.
    if (w->wholeShown)
        end = length;
    if (start < 0)
        start = 0;

    // The last lane reaches 16 rows below its rectangle for the ruler, so it ends 16 rows above
    // the kept area's bottom, just where the composed rectangle ends.
    r.bottom = int16_t(r.bottom - 32);
    w->viewStart = int32_t(start);
    w->viewEnd = int32_t(end);

    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(w->offscreen, nullptr);
    const bool locked1 = LockPixels(GetGWorldPixMap(w->offscreen));
    const bool locked2 = LockPixels(GetGWorldPixMap(w->offscreen2));
    if (!locked1 || !locked2)
        ErrMessText("Unable to draw.", 0);

    // The overview takes the top quarter, with 24 rows more for its ruler and a gap; the main
    // lanes start below.
    if (w->showOverview)
        r.top = int16_t(r.top + (r.bottom - r.top) / 4 + 24);

    RUR_DrawSamples(w, &r, int32_t(start), int32_t(end), channels, false, envelope);

    if (w->showOverview)
    {
        // RUR_DrawSamples and the ruler work from the record's view and zoom, so these are set to
        // the whole document at zoom 1 for this pass and put back afterwards. Mode -1 asks for the
        // scales and ruler, which the overview gets at each redraw.
        Rect strip = kept;
        strip.bottom = int16_t(strip.top + (kept.bottom - kept.top) / 4);
        const int32_t savedMode = w->redrawMode;
        const float savedZoom = w->verticalZoom;
        const int32_t savedStart = w->viewStart, savedEnd = w->viewEnd;
        w->verticalZoom = 1.0f;
        w->redrawMode = -1;
        w->viewStart = 0;
        w->viewEnd = int32_t(length);
        RUR_DrawSamples(w, &strip, 0, int32_t(length), channels, true, envelope);
        w->redrawMode = savedMode;
        w->verticalZoom = savedZoom;
        w->viewStart = savedStart;
        w->viewEnd = savedEnd;
    }
    // Tested against the corrected range, for the next call to use.
    w->wholeShown = end >= length && start == 0;

    // The order counts: the plain image is copied first, then the selection and markers go on top,
    // and last the result is shown. offscreen itself stays free of overlays here, so it can be
    // scrolled.
    Rect composed = kept;
    composed.bottom = int16_t(composed.bottom - 16);
    RUR_ImageToScrap(w, &composed);
    SetGWorld(w->offscreen2, nullptr);
    RUR_DrawSelection(w, &composed, true);
    SetGWorld(savedPort, savedDevice);

    if (!gDontDrawZCAxis)
    {
        if (window)
            RUR_ScrapToScreen(w, &composed, window, GetPortBitMapForCopyBits(GetWindowPort(window)));
    }
    else
    {
        // In this mode nothing is copied to the window; the markers go straight onto the plain
        // image, which is where the finished picture is left.
        Rect a = gAreaRect;
        a.left = int16_t(a.left + 16);
        a.right = int16_t(a.right + 15);
        if (!gDontDrawLoopText)
            a.bottom = int16_t(a.bottom - 16);
        const double fpp = double(int64_t(w->viewEnd) - w->viewStart) / std::max(1, a.right - a.left);
        NormalizeRect(&a);
        SetGWorld(w->offscreen, nullptr);
        DrawLoops(w, &a, w->viewStart, w->viewEnd, fpp, !gDontDrawLoopText);
    }

    // Each image is unlocked only if its own lock was taken.
    if (locked1)
        UnlockPixels(GetGWorldPixMap(w->offscreen));
    if (locked2)
        UnlockPixels(GetGWorldPixMap(w->offscreen2));
    SetOrigin(0, 0);
    SetGWorld(savedPort, savedDevice);
    // Called last, when viewStart and viewEnd have their final values; scrolling may have moved
    // them to whole columns.
    RUR_ViewUpdatePlacardText(w);
    RUR_ViewUpdateSlider(w);
    RUR_ViewThumbSlider(w);
}

namespace
{

// Before a pass over the wave area: a new zoom, a forced repaint or a jump paints it afresh; scrolling
// forward by whole columns moves the image and the range drawn (start, end) and leaves only the
// exposed columns to draw, the lines starting anew (freshLine). The first column to draw.
int32_t PrepareWaveArea(RURWin* w, const PassGeometry& g, const Rect& R, const Rect& lanesRect,
                        int16_t waveLeft, const RGBColor& back, int64_t& start, int64_t& end, bool& freshLine)
{
    int32_t firstColumn = 0;
    const int64_t span = end - start;
    // A stored bound of -1 is the request for a full repaint. The image can be moved only if the
    // new span equals the drawn one and the view starts within it; scrolling backwards therefore
    // repaints too.
    const int64_t drawnSpan = int64_t(w->drawnEnd) - w->drawnStart;
    if (w->drawnStart == -1 || w->drawnEnd == -1 || span != drawnSpan || w->viewStart < w->drawnStart ||
        w->viewStart > w->drawnEnd)
    {
        // A new zoom, a forced repaint or a jump: the wave area is painted afresh.
        PaintIn(lanesRect, back);
        ResetPens(w, g, waveLeft);
    }
    else
    {
        // Scrolling forward by whole columns: the image moves left and only the exposed columns
        // (and the 16 before them) are drawn.
        const double F = g.framesPerColumn;
        // With 10 frames a column and 0 to 8000 drawn, a request for 255 to 8255 gives 25 columns.
        // The view then becomes 250 to 8250, so the pixels kept and the new columns stay on the
        // same grid. A move of less than one column gives 0 and leaves the view where it was.
        const int64_t p =
            F > 0 ? std::clamp<int64_t>(Trunc64(double(w->viewEnd - int64_t(w->drawnEnd)) / F), 0, g.columns)
                  : 0;
        start = Trunc64(w->drawnStart + double(p) * F);
        end = Trunc64(w->drawnEnd + double(p) * F);
        w->viewStart = int32_t(start);
        w->viewEnd = int32_t(end);
        if (p > 0)
        {
            const Rect from{lanesRect.top, int16_t(waveLeft + p), lanesRect.bottom, R.right};
            const Rect to{lanesRect.top, waveLeft, lanesRect.bottom, int16_t(R.right - p)};
            RGBForeColor(&kBlack);
            RGBBackColor(&kWhite);
            CGrafPtr port = nullptr;
            GDHandle device = nullptr;
            GetGWorld(&port, &device);
            // A move by the full width leaves nothing to keep.
            if (from.right > from.left)
                CopyBits(GetPortBitMapForCopyBits(port), GetPortBitMapForCopyBits(port), &from, &to, srcCopy,
                         nullptr);
            // The copy leaves old pixels in the exposed columns, which the new wave would
            // otherwise be drawn over.
            PaintIn(Rect{lanesRect.top, int16_t(R.right - p), lanesRect.bottom, R.right}, back);
        }
        // Of 800 columns moved by 25, drawing starts at 759: the 25 exposed ones and 16 before
        // them. The pens still stand where the last pass ended, near the right edge, so joining
        // onto them would draw a line back across the image; freshLine prevents that.
        firstColumn = int32_t(std::max<int64_t>(g.columns - p - 16, 0));
        freshLine = true;
    }
    return firstColumn;
}

// A column at one frame or less per column: a line from the last sample drawn to this one, per lane.
void DrawSampleColumn(RURWin* w, const PassGeometry& g, int16_t x, int64_t f0, bool startLine,
                      const RGBColor& lineColour)
{
    const int64_t length = w->editList->length;
    const int16_t bits = w->bits;
    const int16_t mode = g.lanes == 2 ? 2 : 0;
    AAMEditList* list = w->editList;
    // A frame that can't be read counts as 0 and is drawn on the centre line. An empty document
    // gives f0 = -1, which the next test catches.
    int32_t v[2] = {0, 0};
    if (length > 0 && f0 >= 0)
    {
        Ptr p = nullptr;
        if (AAM_GetSample(w, int32_t(f0), mode, list, 0, 0, -1, 1, &p, nullptr, false) >= 1 && p)
            for (int k = 0; k < g.lanes; ++k)
                v[k] = HeldSample(p, bits, k);
    }
    RGBForeColor(&lineColour);
    for (int k = 0; k < g.lanes; ++k)
    {
        const int16_t y = g.Row(k, v[k]);
        // The first column is a single point, as there's nothing to join it to. The row reached is
        // stored for both the maximum and the minimum, since one sample stands for both.
        if (startLine)
            MoveTo(x, y);
        else
            MoveTo(w->lanePens[4 * k], w->lanePens[4 * k + 1]);
        LineTo(x, y);
        w->lanePens[4 * k + 0] = w->lanePens[4 * k + 2] = x;
        w->lanePens[4 * k + 1] = w->lanePens[4 * k + 3] = y;
    }
}

// The extremes of a column's frames (from f0 to f1), per lane: read frame by frame below 256 frames a
// column, else from the overview.
void ColumnExtremes(RURWin* w, const PassGeometry& g, int64_t f0, int64_t f1, double F, int64_t mn[2],
                    int64_t mx[2])
{
    const int64_t length = w->editList->length;
    const int16_t bits = w->bits;
    const int16_t mode = g.lanes == 2 ? 2 : 0;
    const int32_t perFrame = g.lanes == 2 ? 2 : 1;
    AAMEditList* list = w->editList;
    if (F < 256)
    {
        // Every frame of the column is read, its last one included, so that a one-frame peak
        // there shows.
        int64_t frame = std::max<int64_t>(f0, 0);
        // At least one frame is asked for, even when rounding gives a column an empty range.
        const int64_t stop = std::max(f1, frame + 1);
        while (frame < stop && frame < length)
        {
            Ptr p = nullptr;
            // A read may bring fewer frames than asked for, so the loop goes on from where the
            // last one ended and stops when nothing comes.
            const int32_t n = AAM_GetSample(w, int32_t(frame), mode, list, 0, 0, -1, int32_t(stop - frame),
                                            &p, nullptr, false);
            if (n < 1 || !p)
                break;
            const int32_t use = int32_t(std::min<int64_t>(n, stop - frame));
            for (int k = 0; k < g.lanes; ++k)
            {
                int32_t lo = INT32_MAX, hi = INT32_MIN;
                for (int32_t i = 0; i < use; ++i)
                {
                    const int32_t s = HeldSample(p, bits, i * perFrame + k);
                    lo = std::min(lo, s);
                    hi = std::max(hi, s);
                }
                mn[k] = std::min<int64_t>(mn[k], lo);
                mx[k] = std::max<int64_t>(mx[k], hi);
            }
            frame += use;
        }
        // The caller starts the minimum above the maximum. If they're still that way round,
        // nothing was read, and the column counts as silence.
        for (int k = 0; k < g.lanes; ++k)
            if (mx[k] < mn[k])
                mn[k] = mx[k] = 0;
    }
    else
    {
        for (int k = 0; k < g.lanes; ++k)
        {
            int32_t lo = 0, hi = 0;
            RUR_GetReduxPointRanged(w, int32_t(std::max<int64_t>(f0, 0)), Clamp32(Trunc64(F)), int16_t(k),
                                    &lo, &hi);
            mn[k] = lo;
            mx[k] = hi;
        }
    }
}

} // namespace

// Draws the wave of one range into the current port, column by column, for the main view or the
// overview strip. The main pass may reuse the image already there and records the range it drew;
// the overview pass leaves that record and the lane pens as they were. The caller makes the
// offscreen image current first.
void RUR_DrawSamples(RURWin* w, const Rect* lanes, int32_t start32, int32_t end32, int16_t channels,
                     Boolean overviewPass, const Envelope* envelope)
{
    int16_t savedPens[8];
    if (overviewPass)
        std::memcpy(savedPens, w->lanePens, sizeof savedPens);
    const Rect& R = *lanes;
    int64_t start = start32, end = end32;
    PassGeometry g = Geometry(w, R, start, end, channels);
    const int16_t waveLeft = int16_t(R.left + 32);
    w->viewStart = start32;
    w->viewEnd = end32;
    const Rect lanesRect{R.top, waveLeft, g.lanes == 2 ? g.lane[1].bottom : g.lane[0].bottom, R.right};

    const RGBColor& wave = WaveColour(w);
    const RGBColor& back = BackColour(w);
    int32_t firstColumn = 0;
    bool freshLine = false;
    // May change start and end to the range actually shown; the span stays the same when the image
    // is scrolled, so the frames per column in g still hold.
    if (!overviewPass)
        firstColumn = PrepareWaveArea(w, g, R, lanesRect, waveLeft, back, start, end, freshLine);

    RGBColor lineColour = wave;
    int32_t lastColumn = g.columns - 1;
    if (overviewPass)
    {
        // The overview changes less often than the view, so it's repainted only on request.
        // Otherwise its image stays and just the first column is gone over.
        if (w->redrawOverview)
        {
            PaintIn(Rect{R.top, R.left, R.bottom, R.right}, wave);
            lineColour = back;
        }
        else
            lastColumn = 0;
    }

    const double F = g.framesPerColumn;
    const int64_t length = w->editList->length;
    RGBForeColor(&lineColour);
    for (int32_t c = firstColumn; c <= lastColumn; ++c)
    {
        const int16_t x = Px(int64_t(waveLeft) + c);
        // Columns past the end of the document repeat its last frame.
        const int64_t f0 = std::min<int64_t>(start + Trunc64(c * F), length - 1);
        if (F <= 1)
        {
            DrawSampleColumn(w, g, x, f0, c == firstColumn && freshLine, lineColour);
            continue;
        }

        // Started the wrong way round, so that the first sample read replaces both.
        int64_t mn[2] = {INT32_MAX, INT32_MAX}, mx[2] = {INT32_MIN, INT32_MIN};
        // A column ends where the next begins, so none of the frames is skipped or counted twice
        // when read one by one. At 2.5 frames a column the ranges are 0 to 2, 2 to 5 and 5 to 7,
        // the end being excluded.
        ColumnExtremes(w, g, f0, std::min<int64_t>(start + Trunc64((c + 1) * F), length), F, mn, mx);
        if (envelope)
        {
            // Shows the wave as the envelope would shape it, at the column's share of the width.
            // With the left edge at 0 and the right at 832 there are 800 columns, and the last is
            // measured at 800/801, just short of the end.
            const double gain = GetEnvelopeMeasurement(envelope, float(c + 1) / float(R.right - 31));
            for (int k = 0; k < g.lanes; ++k)
            {
                mn[k] = Trunc64(double(mn[k]) * gain);
                mx[k] = Trunc64(double(mx[k]) * gain);
            }
        }
        // With so few frames a column the bar runs from the centre line to the stronger extreme
        // alone: -500 and 300 become -500 and 0. When both are equally strong the positive one is
        // kept.
        if (F < 8)
            for (int k = 0; k < g.lanes; ++k)
            {
                if (std::llabs(mn[k]) > std::llabs(mx[k]))
                    mx[k] = 0;
                else
                    mn[k] = 0;
            }
        for (int k = 0; k < g.lanes; ++k)
        {
            const int16_t yMax = g.Row(k, double(mx[k]));
            const int16_t yMin = g.Row(k, double(mn[k]));
            GradLineTo2(w, x, yMax, yMin, &g.lane[k], &wave);
            w->lanePens[4 * k + 0] = x;
            w->lanePens[4 * k + 1] = yMax;
            w->lanePens[4 * k + 2] = x;
            w->lanePens[4 * k + 3] = yMin;
        }
    }

    if (w->redrawMode == -1)
    {
        // Drawn after the wave so that scales, centre line and ruler lie on top of it. A pass ends
        // with mode -2, so scales and ruler appear again only after a caller has set -1.
        DrawScalesAndRuler(w, R, g.lanes, overviewPass, envelope, g);
        w->redrawMode += 1;
    }
    if (!overviewPass)
    {
        // What the next main pass compares its request with, to decide between scrolling and
        // repainting.
        w->drawnStart = w->viewStart;
        w->drawnEnd = w->viewEnd;
    }
    else
    {
        w->redrawOverview = 0;
        // The main view's pens are put back, as the overview's columns have overwritten them.
        std::memcpy(w->lanePens, savedPens, sizeof savedPens);
    }
    w->redrawMode = -2;
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
}

// ---- Selection, marker and edit overlays ----

namespace
{

// The highlight of the selection over an area whose left edge is already at the wave area: in the
// main view (rows from `top`) or, for the overview strip, against the whole document.
Rect HighlightRect(const RURWin* w, const Rect& r, bool strip, int16_t top)
{
    const int64_t selStart = w->selStart, selEnd = w->selEnd;
    Rect h{};
    if (!strip)
    {
        const int64_t vs = w->viewStart, ve = w->viewEnd;
        h.top = top;
        h.bottom = int16_t(r.bottom - 14);
        // An empty view gives 0, which puts each position at the left edge instead of dividing by
        // zero.
        const double P = ve > vs ? double(r.right - r.left) / double(ve - vs) : 0.0;
        auto at = [&](int64_t frame) { return Px(Trunc64(P * double(frame - vs)) + r.left); };
        // The four cases clip the selection to the view: it comes in from the left, runs out on
        // the right, lies inside, or covers it all. With a view of 1000 to 9000 on columns 32 to
        // 832, a selection of 500 to 3000 gives columns 32 to 232. One out of view gives 0 for
        // both sides, which RUR_DrawSelection2 relies on.
        if (selStart <= vs && selEnd > vs && selEnd < ve)
        {
            h.left = r.left;
            h.right = at(selEnd);
        }
        else if (selEnd >= ve && selStart >= vs && selStart < ve)
        {
            h.left = at(selStart);
            h.right = r.right;
        }
        else if (selStart >= vs && selEnd <= ve && selEnd >= vs && selStart <= ve)
        {
            h.left = at(selStart);
            h.right = at(selEnd);
        }
        else if (selStart <= vs && selEnd >= ve)
        {
            h.left = r.left;
            h.right = r.right;
        }
        else
            h.left = h.right = 0;
    }
    else
    {
        const int64_t length = w->editList->length;
        const double P = length > 0 ? double(r.right - r.left) / double(length) : 0.0;
        h.top = int16_t(r.top + 2);
        h.bottom = int16_t(r.top + (r.bottom - r.top) / 4 + 4);
        h.left = Px(r.left + Trunc64(double(selStart) * P));
        h.right = Px(r.left + Trunc64(double(selEnd) * P));
        // Against the whole document a short selection may round to nothing; it's kept one column
        // wide so that it can be seen.
        if (h.left == h.right)
            h.right = int16_t(h.right + 1);
    }
    if (h.left > h.right)
        std::swap(h.left, h.right);
    // With one channel of a stereo document selected, the highlight covers its half: 0 the upper,
    // 1 the lower. Other values leave it over both.
    if (w->editList->channels == 2)
    {
        const int16_t half = int16_t((h.bottom - h.top) / 2);
        if (w->selChannel == 0)
            h.bottom = int16_t(h.top + half);
        else if (w->selChannel == 1)
            h.top = int16_t(h.top + half);
    }
    return h;
}

// Without the overview this is the 30-row margin that RUR_DrawSamplesInWindow leaves above the
// wave; with it, a row just below the strip.
int16_t MainHighlightTop(const RURWin* w, const Rect& r)
{
    return w->showOverview ? int16_t(r.top + (r.bottom - r.top) / 4 + 20) : int16_t(30);
}

// A dashed vertical line, 4 pixels drawn and 1 left out, marking an empty selection.
void DrawCaret(const RURWin* w, int16_t x, int16_t top, int16_t bottom)
{
    RGBForeColor(&WaveColour(w));
    for (int y = top; y < bottom; y += 5)
        Line(x, int16_t(y), x, int16_t(y + 3));
    RGBForeColor(&kBlack);
}

void Polygon3(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool outlineOnly)
{
    // Between OpenPoly and ClosePoly the lines are recorded, not drawn. The polygon is a handle
    // owned here and has to be killed after use.
    PolyHandle poly = OpenPoly();
    MoveTo(x0, y0);
    LineTo(x1, y1);
    LineTo(x2, y2);
    LineTo(x0, y0);
    ClosePoly();
    if (outlineOnly)
        FramePoly(poly);
    else
        PaintPoly(poly);
    KillPoly(poly);
}

} // namespace

// Gives a rectangle the look of a selection by copying its pixels with tinted colours in place of
// black and white. Without fromComposed the current port is copied onto itself, so a second call
// would tint it twice; with it, the pixels come from offscreen2 and go to the window.
void OurInvertRect(RURWin* w, const Rect* r, Boolean fromComposed)
{
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    CGrafPtr target = savedPort;
    if (fromComposed)
    {
        if (!w->window || !w->offscreen2)
            return;
        target = GetWindowPort(w->window);
        SetPort(target);
    }
    CGrafPtr source = fromComposed ? w->offscreen2 : target;
    RGBColor fore, back, savedFore, savedBack;
    GetForeColor(&savedFore);
    GetBackColor(&savedBack);
    if (w->waveColorIndex == 0)
    {
        fore = RGBColor{35000, 35000, 35000};
        back = waveColor[0];
    }
    else
    {
        // The preference runs the shade from half the wave colour at 0 up to the full colour at
        // 100.
        ShadeRGBColor(&WaveColour(w), &fore, 0.5f + float(ThePreferences().gShadeAmount) / 200.0f);
        back = BackColour(w);
    }
    RGBForeColor(&fore);
    RGBBackColor(&back);
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(target), r, r, srcCopy, nullptr);
    RGBForeColor(&savedFore);
    RGBBackColor(&savedBack);
    // Window drawing is buffered, and the flush brings it to the screen at once while the mouse is
    // still moving.
    if (fromComposed)
        QDFlushPortBuffer(target, nullptr);
    SetGWorld(savedPort, savedDevice);
}

// Draws the markers between first and end as vertical lines, in the colour of the loop or region
// they belong to. With flags they also get a triangle at the foot and a label; the overview strip
// goes without.
void DrawLoops(RURWin* w, const Rect* rp, int32_t first, int32_t end, double framesPerPixel, Boolean flags)
{
    const Rect& r = *rp;
    if (flags)
    {
        TextFont(kFontIDGeneva);
        TextSize(9);
        TextFace(normal);
    }
    if (framesPerPixel <= 0)
        framesPerPixel = 1;
    int16_t from = 0, to = int16_t(w->markerCount - 1);
    const bool whole = first == 0 && end == w->editList->length;
    // While a marker is dragged or the threshold dialog is open, the search is passed over and the
    // position test in the loop does the choosing. With no markers, to is -1 and the loop doesn't
    // run.
    if (!whole && !gThreshDlg && gMarkerInMotion == -1)
    {
        int16_t a = 0, b = 0;
        RUR_FastFindMarkersInView(w, first, end, &a, &b);
        from = std::max<int16_t>(a, 0);
        to = std::min<int16_t>(b, int16_t(w->markerCount - 1));
    }
    const int16_t overviewRows = int16_t((r.bottom - r.top) / 4);
    const int64_t A = w->showOverview ? overviewRows + 32 : 1;
    // The height within which start labels are stepped upwards. In a short area it can be 0 or
    // less, and the labels then share one row.
    const int64_t M = int64_t(r.bottom) - (r.top + 24) - A;
    const int16_t g = int16_t(r.bottom - 8 - (flags ? 16 : 0));
    const int16_t lineTop = (w->showOverview && flags) ? int16_t(r.top + overviewRows + 24) : r.top;
    const RGBColor& loopColour = ColourAt(w->loopColorIndex);
    const RGBColor& regionColour = ColourAt(w->regionColorIndex);
    const RGBColor& markerColour = ColourAt(w->markerColorIndex);
    int64_t n = 0;
    for (int16_t i = from; i <= to; ++i)
    {
        const RURMarker& m = w->markers[i];
        // Past the end frame + 1, in 64 bits: an end frame at the largest position must not wrap.
        if (m.position < first || int64_t(m.position) > int64_t(end) + 1)
            continue;
        // Counts the markers drawn, so that labels of neighbours land on different rows.
        ++n;
        const auto columnOf = [&](int64_t frame) {
            return Px(Trunc64(r.left + double(frame - first) / framesPerPixel) +
                      (gNudgeRegionsDrawing ? 16 : 0));
        };
        const int16_t x = columnOf(m.position);
        const bool dragged = gMarkerInMotion != -1 && gMarkerInMotion == m.markerID;
        bool used = false, endMarker = false;
        int16_t startOf = -1; // an end marker's: the start marker of its loop or region
        const RGBColor* colour = &markerColour;
        // Called for each loop and then each region, so a marker used by both ends up in the
        // region's colour. A start gets a triangle pointing right, an end one pointing left, and a
        // free marker one pointing down; the one being dragged is drawn in outline.
        auto flagsFor = [&](int16_t startID, int16_t endID, const RGBColor& c)
        {
            if (startID == m.markerID)
            {
                used = true;
                colour = &c;
                RGBForeColor(&c);
                if (flags)
                    Polygon3(x, g, x, int16_t(g + 8), int16_t(x + 8), int16_t(g + 4), dragged);
            }
            if (endID == m.markerID)
            {
                used = true;
                endMarker = true;
                startOf = startID;
                colour = &c;
                RGBForeColor(&c);
                if (flags)
                    Polygon3(x, g, int16_t(x - 8), int16_t(g + 4), x, int16_t(g + 8), dragged);
            }
        };
        for (int16_t l = 0; l < w->loopCount && l < kMaxLoops; ++l)
            flagsFor(w->loops[l].startMarkerID, w->loops[l].endMarkerID, loopColour);
        for (int16_t k = 0; k < w->regionCount && k < kMaxRegions; ++k)
            flagsFor(w->regions[k].startMarkerID, w->regions[k].endMarkerID, regionColour);
        if (!used)
        {
            RGBForeColor(&markerColour);
            if (flags)
                Polygon3(int16_t(x - 5), g, x, int16_t(g + 8), int16_t(x + 5), g, dragged);
        }
        if (flags)
        {
            std::string label = " ";
            label += m.name ? m.name : "";
            // The leading space counts among the 30, so a long name shows its first 29 characters
            // and three dots.
            const size_t cut = CharactersEnd(label, 30);
            if (cut < label.size())
                label = label.substr(0, cut) + "...";
            if (ThePreferences().gShowMarkerTimes)
            {
                char time[64] = "";
                RUR_MakeTimeString(w, w->editList->rate, m.position, true, ThePreferences().mousePosMode,
                                   time, true);
                label += std::string(" [") + time + "]";
            }
            // Names are UTF-8: the label is drawn from its characters, not from a byte string.
            const char* text = label.c_str();
            if (endMarker)
            {
                // Left of the end marker's line, ending at it; a label wider than its loop or region
                // starts where the start marker's label does instead, never left of the region.
                const int16_t row = int16_t((w->showOverview ? r.top + overviewRows + 20 : 0) + 8 * n + 12);
                int left = x - 3 - CA_SmallAppTextWidthUTF8(text);
                for (int16_t k = 0; k < w->markerCount; ++k)
                    if (w->markers[k].markerID == startOf)
                        left = std::max(left, columnOf(w->markers[k].position) + 4);
                CA_DrawSmallAppTextUTF8(text, int16_t(left), row, false);
            }
            else
            {
                // With g = 376 and M = 300 the first marker's label is at row 368, the second's at
                // 360, and the 38th starts over at 372, as 304 leaves 4.
                const int16_t row = M > 0 ? int16_t(g - (8 * n) % M) : g;
                CA_DrawSmallAppTextUTF8(text, int16_t(x + 4), row, false);
            }
        }
        // Set again because labels may have been drawn since; the colour is that of the last loop
        // or region matched.
        RGBForeColor(colour);
        Line(x, lineTop, x, g);
    }
    if (flags)
    {
        TextFont(systemFont);
        TextSize(12);
        TextFace(normal);
    }
    RGBForeColor(&kBlack);
}

// Marks the edits in view with black and yellow hatching: an upright bar at an edge that's in view
// and a band along the top and bottom between them.
void DrawEdits(RURWin* w, const Rect* area)
{
    const float E = float(int64_t(w->viewEnd) - w->viewStart) / float(std::max(1, area->right - area->left));
    const int16_t b = int16_t(area->bottom - 14);
    int16_t t = int16_t(area->top + 6);
    if (w->showOverview)
        t = int16_t(t + (b - t) / 4 + 20);
    if (ThePreferences().showEdits && E > 0)
    {
        AAMEdit* edits = AAM_Edits(w->editList);
        auto column = [&](int32_t frame) { return Px(area->left + Trunc64(double(int64_t(frame) - w->viewStart) / E)); };
        auto bar = [&](int16_t x0)
        {
            PaintIn(Rect{t, x0, b, int16_t(x0 + 2)}, kBlack);
            RGBForeColor(&kYellow);
            for (int y = t; y < b - 5; y += 7)
            {
                Line(x0, int16_t(y), int16_t(x0 + 2), int16_t(y + 2));
                Line(x0, int16_t(y + 1), int16_t(x0 + 2), int16_t(y + 4));
            }
        };
        // The first entry of the list is passed over. An edit that starts before the view and ends
        // after it gets no marks, since neither of its edges shows.
        for (int16_t i = 1; i < w->editList->editCount; ++i)
        {
            const AAMEdit& e = edits[i];
            const bool startIn = w->viewStart <= e.docStart && e.docStart <= w->viewEnd;
            const bool endIn = w->viewStart <= e.docEnd && e.docEnd <= w->viewEnd;
            if (!startIn && !endIn)
                continue;
            // An edge out of view is replaced by the area's own, so the band runs on to the border
            // without a bar there.
            const int16_t xs = startIn ? column(e.docStart) : area->left;
            const int16_t xe = endIn ? column(e.docEnd) : area->right;
            if (startIn)
                bar(xs);
            // Two columns back, so that the bar stays inside the edit it closes.
            if (endIn)
                bar(int16_t(xe - 2));
            PaintIn(Rect{t, xs, int16_t(t + 3), xe}, kBlack);
            RGBForeColor(&kYellow);
            for (int x = xs; x < xe; x += 7)
            {
                Line(int16_t(x), t, int16_t(x + 2), int16_t(t + 3));
                Line(int16_t(x + 1), t, int16_t(x + 3), int16_t(t + 3));
                Line(int16_t(x), int16_t(b - 3), int16_t(x + 2), b);
                Line(int16_t(x + 1), int16_t(b - 3), int16_t(x + 3), b);
            }
        }
    }
    RGBForeColor(&kBlack);
}

// Adds selection, markers and edits to offscreen2, which has to hold a fresh plain image: a
// highlight already there would be tinted again. It also records the highlight's columns, from
// which RUR_DrawSelection2 goes on while a selection is made.
void RUR_DrawSelection(RURWin* w, const Rect* areaIn, Boolean viewFrame)
{
    if (w->hidden || !w->offscreen2)
        return;
    Rect r = *areaIn;
    r.left = int16_t(r.left + 32);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(w->offscreen2, nullptr);
    const bool locked = LockPixels(GetGWorldPixMap(w->offscreen2));

    // The highlight comes first because it recolours what is there; the markers, caret and edits
    // drawn after it keep their own colours.
    const Rect h = HighlightRect(w, r, false, MainHighlightTop(w, r));
    OurInvertRect(w, &h, false);
    DrawLoops(w, &r, w->viewStart, w->viewEnd, double(int64_t(w->viewEnd) - w->viewStart) / std::max(1, r.right - r.left),
              true);
    if (w->selStart == w->selEnd && w->viewStart <= w->selStart && w->selStart < w->viewEnd)
    {
        // -1 means that no highlight is drawn yet, just a caret.
        w->lastSelPixels[0] = w->lastSelPixels[1] = -1;
        DrawCaret(w, h.left, h.top, h.bottom);
    }
    else
    {
        w->lastSelPixels[0] = h.left;
        w->lastSelPixels[1] = h.right;
    }
    DrawEdits(w, &r);

    if (w->showOverview)
    {
        const Rect s = HighlightRect(w, r, true, 0);
        OurInvertRect(w, &s, false);
        if (w->selStart == w->selEnd)
        {
            w->lastSelPixels[2] = w->lastSelPixels[3] = -1;
            DrawCaret(w, s.left, s.top, s.bottom);
        }
        else
        {
            w->lastSelPixels[2] = s.left;
            w->lastSelPixels[3] = s.right;
        }
        const int16_t stripRows = int16_t((r.bottom - r.top) / 4);
        const Rect markersRect{int16_t(r.top + 2), r.left, int16_t(r.top + stripRows + 14), r.right};
        const int32_t length = w->editList->length;
        DrawLoops(w, &markersRect, 0, length, double(length) / std::max(1, r.right - r.left), false);

        if (viewFrame)
        {
            // The part of the document in view is framed on the strip. With a length of 80000 over
            // columns 32 to 832, a view of 20000 to 40000 gives columns 232 to 432. Two
            // rectangles, one inside the other, make the frame two pixels thick.
            const double P = length > 0 ? double(r.right - r.left) / double(length) : 0.0;
            const Rect v{int16_t(r.top + 2), Px(r.left + Trunc64(w->viewStart * P)), int16_t(r.top + stripRows + 4),
                         Px(r.left + Trunc64(w->viewEnd * P))};
            RGBForeColor(&ColourAt(w->markerColorIndex));
            const Rect outer{int16_t(v.top - 2), int16_t(v.left - 1), int16_t(v.bottom + 3), int16_t(v.right + 1)};
            const Rect inner{int16_t(v.top - 1), v.left, int16_t(v.bottom + 2), v.right};
            FrameRect(&outer);
            FrameRect(&inner);
        }
    }
    RGBForeColor(&kBlack);
    if (locked)
        UnlockPixels(GetGWorldPixMap(w->offscreen2));
    SetGWorld(savedPort, savedDevice);
}

// Updates the highlight straight in the window while the selection changes, touching just the
// columns that differ from those recorded. offscreen2 serves as the source and isn't changed.
// RUR_DrawSelection has to have run first, to fill both that image and the record.
void RUR_DrawSelection2(RURWin* w, const Rect* areaIn)
{
    if (!w->window || !w->offscreen2)
        return;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    CGrafPtr windowPort = GetWindowPort(w->window);
    SetPort(windowPort);
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
    Rect r = *areaIn;
    r.left = int16_t(r.left + 32);
    // Gives the same row as MainHighlightTop when the area starts at row 30: 30, a quarter of the
    // height and 20 more. If the two differed, the moving edge would be taller or shorter than the
    // highlight already drawn.
    const int16_t top =
        w->showOverview ? int16_t((areaIn->bottom - areaIn->top) / 4 + 50) : areaIn->top;

    // Moves one edge of a recorded extent: a shrinking edge gets the plain image back, a growing one
    // the highlight. One call moves one edge; the next call moves the other.
    auto step = [&](const Rect& h, int16_t* prevLeft, int16_t* prevRight, int16_t floor) -> int
    {
        auto copyPlain = [&](int16_t from, int16_t to)
        {
            const Rect band{h.top, from, h.bottom, to};
            if (!LockPixels(GetGWorldPixMap(w->offscreen2)))
            {
                ErrMessText("Unable to draw!", 0);
                return;
            }
            RGBForeColor(&kBlack);
            RGBBackColor(&kWhite);
            CopyBits(GetPortBitMapForCopyBits(w->offscreen2), GetPortBitMapForCopyBits(windowPort), &band, &band,
                     srcCopy, nullptr);
            UnlockPixels(GetGWorldPixMap(w->offscreen2));
        };
        // Shrinking is handled before growing. Going from 100-200 to 120-180, the first call
        // restores columns 180 to 200 and returns 1, and the next restores 100 to 120 and returns
        // 2.
        if (h.right < *prevRight && *prevRight != -1)
        {
            copyPlain(h.right, *prevRight);
            *prevRight = h.right;
            return 1;
        }
        if (h.left > *prevLeft && *prevLeft != -1)
        {
            copyPlain(*prevLeft, h.left);
            *prevLeft = h.left;
            return 2;
        }
        if (h.right > *prevRight)
        {
            int16_t from = std::max(*prevRight, floor);
            // With nothing drawn yet, both recorded edges are first set to the new right edge and
            // the band is empty. For 100 to 140 this call records 140 and 140; the next finds the
            // left edge grown and tints 100 to 140.
            if (*prevRight == -1)
            {
                from = h.right;
                *prevLeft = h.right;
            }
            const Rect band{h.top, from, h.bottom, h.right};
            OurInvertRect(w, &band, true);
            *prevRight = h.right;
            return 3;
        }
        if (h.left < *prevLeft)
        {
            int16_t to = *prevLeft;
            if (*prevLeft == -1)
            {
                to = h.left;
                *prevRight = h.left;
            }
            const Rect band{h.top, h.left, h.bottom, to};
            OurInvertRect(w, &band, true);
            *prevLeft = h.left;
            return 4;
        }
        return 0;
    };

    const Rect h = HighlightRect(w, r, false, top);
    // A selection out of view comes back with 0 for both sides and stops here, leaving the window,
    // the strip and the recorded columns as they are.
    if (h.left >= 42)
    {
        step(h, &w->lastSelPixels[0], &w->lastSelPixels[1], 32);
        if (w->showOverview)
        {
            const Rect s = HighlightRect(w, r, true, 0);
            const int kind = step(s, &w->lastSelPixels[2], &w->lastSelPixels[3], INT16_MIN);
            // The strip's tinted column is covered with the caret when the selection is empty;
            // after a call that restored the image (1 or 2) it isn't drawn.
            if ((kind == 0 || kind == 3 || kind == 4) && w->selStart == w->selEnd)
            {
                SetPort(windowPort);
                DrawCaret(w, s.left, s.top, s.bottom);
            }
        }
    }
    SetGWorld(savedPort, savedDevice);
}

// Writes the time of a frame in the units chosen in the preferences, cut to the size of the
// caller's buffer and ended with a zero.
void RUR_RulerLabel(RURWin* w, double rate, int32_t frame, char* text, size_t size)
{
    if (!text || size == 0)
        return;
    char time[64] = "";
    RUR_MakeTimeString(w, rate, frame, true, ThePreferences().mousePosMode, time, false);
    // A ruler's ticks fall on round times: their hundred-thousandths are noise ("18:00.00000" for
    // eighteen minutes), so trailing zeros of the fraction go, one digit staying ("18:00.0").
    if (ThePreferences().mousePosMode == kUnitHMS)
        if (char* point = std::strrchr(time, '.'))
        {
            char* end = point + std::strlen(point);
            // Stops with the point and one digit left, so "1.50000" becomes "1.5" and "1.00000"
            // becomes "1.0".
            while (end > point + 2 && end[-1] == '0')
                --end;
            *end = 0;
        }
    std::snprintf(text, size, "%s", time);
}
