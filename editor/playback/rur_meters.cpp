#include "editor/playback/rur_meters.h"

#include "editor/common/apm_envelope.h"
#include "editor/common/apm_progress.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue_table.h"
#include "editor/playback/rur_record.h"
#include "editor/playback/rur_transport_time.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The driver's levels the meters show.

namespace
{
constexpr int16_t kLitLeft = 9306, kLitRight = 9309, kUnlitLeft = 9310, kUnlitRight = 9305;
constexpr int16_t kLampLit = 9303, kLampUnlit = 9304, kLampLit2 = 9307, kLampUnlit2 = 9308;
constexpr int16_t kBevelLeft = 6600, kBevelMiddle = 6601, kBevelRight = 6602;
// Frames of the meter buffer one draw scans for its peak.
constexpr int32_t kMeterScanFrames = 256;

int16_t Width(const Rect& r)
{
    return int16_t(r.right - r.left);
}
int16_t Height(const Rect& r)
{
    return int16_t(r.bottom - r.top);
}

void Dispose(GWorldPtr* world)
{
    if (*world)
        DisposeGWorld(*world);
    *world = nullptr;
}

void Kill(PicHandle* pic)
{
    if (*pic)
        KillPicture(*pic);
    *pic = nullptr;
}

bool NewWorld(GWorldPtr* world, int16_t width, int16_t height)
{
    Dispose(world);
    const Rect bounds{0, 0, std::max<int16_t>(height, 1), std::max<int16_t>(width, 1)};
    if (NewGWorld(world, 32, &bounds, nullptr, nullptr, 0) != noErr || !*world)
    {
        *world = nullptr;
        return false;
    }
    return true;
}

void Copy(CGrafPtr from, CGrafPtr to, const Rect& source, const Rect& destination)
{
    CopyBits(GetPortBitMapForCopyBits(from), GetPortBitMapForCopyBits(to), &source, &destination, srcCopy,
             nullptr);
}

// Fills row `row` of `target` with n segments stretched from the picture's 16.
bool StretchSegments(int16_t pictureID, GWorldPtr target, int16_t row, int16_t n)
{
    PicHandle pic = GetPicture(pictureID);
    if (!pic)
        return false;
    Rect frame = (**pic).picFrame;
    OffsetRect(&frame, int16_t(-frame.left), int16_t(-frame.top));
    GWorldPtr scratch = nullptr;
    if (!NewWorld(&scratch, Width(frame), Height(frame)))
    {
        KillPicture(pic);
        return false;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(scratch, nullptr);
    DrawPicture(pic, &frame);
    SetGWorld(savedPort, savedDevice);
    const int16_t h = ThePlayback().meters.gMeterSegH, v = ThePlayback().meters.gMeterSegV;
    for (int16_t j = 0; j < n; ++j)
    {
        const int16_t segment = int16_t(16 * j / n);
        const Rect from{0, int16_t(segment * h), v, int16_t((segment + 1) * h)};
        const Rect to{int16_t(row * v), int16_t(j * h), int16_t((row + 1) * v), int16_t((j + 1) * h)};
        Copy(scratch, target, from, to);
    }
    Dispose(&scratch);
    KillPicture(pic);
    return true;
}

bool DriverEngine()
{
    return gSoundOutputDevice == kOutputDeviceDriver;
}

// The largest absolute sample of a channel among kMeterScanFrames frames of interleaved 16-bit
// samples from frame `offset`.
int32_t BufferPeak(const int16_t* samples, int32_t channels, int32_t channel, int32_t offset)
{
    int32_t peak = 0;
    for (int32_t f = offset; f < offset + kMeterScanFrames; ++f)
        peak = std::max(peak, std::abs(int32_t(samples[f * channels + channel])));
    return peak;
}

void ClearDriverClip(int side)
{
    (side == 0 ? ThePlayback().meters.gASIOMeters.leftClip : ThePlayback().meters.gASIOMeters.rightClip).store(0);
}

// A lamp lit for more than gClipTime ticks goes dark, with its counter and the driver's flag.
void ExpireLamp(int side, uint32_t now)
{
    uint32_t& lit = side == 0 ? ThePlayback().meters.lastLClipTime : ThePlayback().meters.lastRClipTime;
    if (lit != 0 && uint32_t(now - lit) > uint32_t(ThePreferences().gClipTime))
    {
        lit = 0;
        (side == 0 ? ThePlayback().meters.gInputMeterLClips : ThePlayback().meters.gInputMeterRClips) = 0;
        ClearDriverClip(side);
    }
}

void DrawLamp(int side, bool lit)
{
    PicHandle pic = lit ? ThePlayback().meters.gLampLit : ThePlayback().meters.gLampUnlit;
    if (!pic || !ThePlayback().transport.gTransport)
        return;
    const Rect frame = (**pic).picFrame;
    Rect port{};
    GetPortBounds(GetWindowPort(ThePlayback().transport.gTransport), &port);
    const int16_t windowWidth = Width(port);
    const int16_t left =
        int16_t(ThePreferences().gAppMetersPref == 1 ? windowWidth - ThePlayback().meters.gMeterSegH
                                                     : windowWidth - ThePlayback().meters.gMeterSegH - 7);
    const int16_t top = int16_t(ThePlayback().meters.gMeterSegV + 1 + side * ThePlayback().meters.gMeterSegV);
    const Rect to{top, left, int16_t(top + ThePlayback().meters.gMeterSegV), int16_t(left + Width(frame))};
    DrawPicture(pic, &to);
}

} // namespace

int32_t WT_MeterLitLength(int32_t width, int32_t segment, int32_t s)
{
    s = std::clamp(s, 0, 200);
    int32_t x = int32_t(double(width) * s / 200.0);
    if (segment > 0)
        while (x % segment != 0)
            ++x;
    return x;
}

void WT_DrawBevel(int16_t left, int16_t top, int16_t length)
{
    PicHandle l = GetPicture(kBevelLeft), m = GetPicture(kBevelMiddle), r = GetPicture(kBevelRight);
    if (l && m && r)
    {
        const Rect lf = (**l).picFrame, mf = (**m).picFrame, rf = (**r).picFrame;
        ThePlayback().meters.METER_BEVEL_HEIGHT = Height(lf);
        const Rect leftTo{top, left, int16_t(top + Height(lf)), int16_t(left + Width(lf))};
        DrawPicture(l, &leftTo);
        const int16_t rightStart = int16_t(left + length - Width(rf));
        for (int16_t x = int16_t(left + Width(lf)); x < rightStart; ++x)
        {
            const Rect strip{top, x, int16_t(top + Height(mf)), int16_t(x + 1)};
            DrawPicture(m, &strip);
        }
        const Rect rightTo{top, rightStart, int16_t(top + Height(rf)), int16_t(left + length)};
        DrawPicture(r, &rightTo);
    }
    Kill(&l);
    Kill(&m);
    Kill(&r);
}

Boolean WT_MetersAtRest()
{
    constexpr uint32_t kForever = 0xFFFFFF;
    const bool peaksDown = uint32_t(ThePreferences().gPeakHoldTime) >= kForever ||
                           (ThePlayback().meters.peak_hold[0] == 0 && ThePlayback().meters.peak_hold[1] == 0);
    const bool lampsDark =
        uint32_t(ThePreferences().gClipTime) >= kForever ||
        (ThePlayback().meters.lastLClipTime == 0 && ThePlayback().meters.lastRClipTime == 0);
    return ThePlayback().meters.last_max_level[0] == 0 && ThePlayback().meters.last_max_level[1] == 0 && peaksDown && lampsDark;
}

Boolean BuildMeters()
{
    PicHandle lit = GetPicture(kLitLeft);
    if (!lit)
        return false;
    const Rect frame = (**lit).picFrame;
    KillPicture(lit);
    ThePlayback().meters.gMeterSegH = int16_t(std::max(1, Width(frame) / 16));
    ThePlayback().meters.gMeterSegV = Height(frame);
    const int16_t W = Width(ThePlayback().meters.meterDestinationR);
    const int16_t n = int16_t(W / ThePlayback().meters.gMeterSegH);
    if (!NewWorld(&ThePlayback().meters.meterLitG, W, int16_t(2 * ThePlayback().meters.gMeterSegV)) || !NewWorld(&ThePlayback().meters.meterBlankG, W, int16_t(2 * ThePlayback().meters.gMeterSegV)) ||
        !NewWorld(&ThePlayback().meters.meterG, W, int16_t(2 * ThePlayback().meters.gMeterSegV)))
        return false;
    if (!StretchSegments(kLitLeft, ThePlayback().meters.meterLitG, 0, n) || !StretchSegments(kLitRight, ThePlayback().meters.meterLitG, 1, n) ||
        !StretchSegments(kUnlitLeft, ThePlayback().meters.meterBlankG, 0, n) || !StretchSegments(kUnlitRight, ThePlayback().meters.meterBlankG, 1, n))
        return false;
    Kill(&ThePlayback().meters.gLampLit);
    Kill(&ThePlayback().meters.gLampUnlit);
    ThePlayback().meters.gLampLit = GetPicture(ThePreferences().gAppMetersPref == 2 ? kLampLit2 : kLampLit);
    ThePlayback().meters.gLampUnlit =
        GetPicture(ThePreferences().gAppMetersPref == 2 ? kLampUnlit2 : kLampUnlit);
    ThePlayback().meters.METER_BEVEL_LENGTH = int16_t(W + 10);
    if (!NewWorld(&ThePlayback().meters.gMeterBevelG, int16_t(W + 20), int16_t(Height(ThePlayback().meters.meterDestinationR) + 20)))
        return false;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(ThePlayback().meters.gMeterBevelG, nullptr);
    WT_DrawBevel(0, 0, ThePlayback().meters.METER_BEVEL_LENGTH);
    SetGWorld(savedPort, savedDevice);
    return true;
}

void WT_KillMeters()
{
    Dispose(&ThePlayback().meters.meterBlankG);
    Dispose(&ThePlayback().meters.meterLitG);
    Dispose(&ThePlayback().meters.meterG);
    Dispose(&ThePlayback().meters.gMeterBevelG);
    Kill(&ThePlayback().meters.gLampLit);
    Kill(&ThePlayback().meters.gLampUnlit);
}

void WT_DrawCalibration()
{
    if (!ThePlayback().transport.gTransport || !ThePreferences().gShowTransport)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(ThePlayback().transport.gTransport));
    const uint16_t grey = ThePreferences().gAppMetersPref == 1 ? 34952 : 4369;
    const RGBColor ink{grey, grey, grey};
    RGBForeColor(&ink);
    TextFont(applFont);
    TextSize(9);
    const int16_t L = ThePlayback().meters.meterDestinationR.left, R = ThePlayback().meters.meterDestinationR.right, W = int16_t(R - L);
    const int16_t y = int16_t(ThePlayback().meters.meterDestinationR.top - 7), x0 = int16_t(R - 10);
    // The scale's band above the meters' bevel is erased first, so that a scale drawn again (after an
    // output or appearance change) never shows over an earlier one.
    {
        Rect port{};
        GetPortBounds(GetWindowPort(ThePlayback().transport.gTransport), &port);
        const Rect band{int16_t(std::max(0, y - 11)), int16_t(L - 8), int16_t(ThePlayback().meters.meterDestinationR.top - 4), port.right};
        BackColor(whiteColor);
        EraseRect(&band);
    }
    // The labels are UTF-8 like every literal of the editor; QuickDraw draws Mac Roman.
    auto label = [&](int16_t x, const char* utf8) {
        Str255 text;
        PStrFromUTF8(utf8, text);
        MoveTo(x, y);
        DrawString(text);
    };
    label(x0, "0dB");
    for (double k : {0.1, 0.3, 0.5, 0.7, 0.9})
    {
        const int16_t x = int16_t(6 + x0 - k * W);
        MoveTo(x, int16_t(y - 2));
        LineTo(x, int16_t(y - 4));
    }
    // Both outputs light the bars in proportion to the peak amplitude (full scale at the right end), so
    // the label k of the width left of 0 dB names the level there, 20 log10(1 - k) rounded to whole
    // decibels: -1.9, -4.4, -8.0 and -14.0 read -2, -4, -8 and -14, whichever output meters.
    for (double k : {0.2, 0.4, 0.6, 0.8})
    {
        char text[8];
        std::snprintf(text, sizeof text, "%ld", std::lround(20.0 * std::log10(1.0 - k)));
        label(int16_t(x0 - k * W), text);
    }
    label(int16_t(L - 7), "-\xE2\x88\x9E");
    ForeColor(blackColor);
    SetPort(saved);
}

namespace
{
// One meter's row, s (0 to 200) lit: composed offscreen (unlit, lit up to the amount, the held peak
// one segment wide) and copied to the Transport, then its clip lamp: the input's clips counted from
// its levels, the driver's from its clip flags, the Sound Manager's from the buffer scans.
void DrawMeterRow(int i, int16_t s, int16_t W, CGrafPtr port, uint32_t now, int16_t mode, bool input,
                  bool driver)
{
    // Compose the row: unlit, then lit up to the amount.
    const Rect row{int16_t(i * ThePlayback().meters.gMeterSegV), 0, int16_t((i + 1) * ThePlayback().meters.gMeterSegV), W};
    Copy(ThePlayback().meters.meterBlankG, ThePlayback().meters.meterG, row, row);
    const int16_t x = int16_t(WT_MeterLitLength(W, ThePlayback().meters.gMeterSegH, s));
    if (x > 0)
    {
        const Rect lit{row.top, 0, row.bottom, std::min(x, W)};
        Copy(ThePlayback().meters.meterLitG, ThePlayback().meters.meterG, lit, lit);
    }

    ExpireLamp(i, now);

    if (s > ThePlayback().meters.peak_hold[i])
    {
        ThePlayback().meters.peak_hold[i] = s;
        ThePlayback().meters.peak_time[i] = now;
    }
    if (uint32_t(now - ThePlayback().meters.peak_time[i]) > uint32_t(ThePreferences().gPeakHoldTime) ||
        (mode == -1 && !input))
        ThePlayback().meters.peak_hold[i] = 0;
    ThePlayback().meters.peak_hold[i] = std::min(ThePlayback().meters.peak_hold[i], 195.0);
    int32_t p = int32_t(W * ThePlayback().meters.peak_hold[i] / 200.0);
    while ((p - 1) % ThePlayback().meters.gMeterSegH != 0)
        ++p;
    // The held segment ends at p and is one segment wide.
    if (p - ThePlayback().meters.gMeterSegH > 2)
    {
        const Rect held{row.top, int16_t(p - ThePlayback().meters.gMeterSegH), row.bottom, int16_t(std::min<int32_t>(p, W))};
        Copy(ThePlayback().meters.meterLitG, ThePlayback().meters.meterG, held, held);
    }

    const Rect to{int16_t(23 + (i - 1) * ThePlayback().meters.gMeterSegV), ThePlayback().meters.meterDestinationR.left, int16_t(23 + i * ThePlayback().meters.gMeterSegV),
                  int16_t(ThePlayback().meters.meterDestinationR.left + W)};
    ForeColor(blackColor);
    BackColor(whiteColor);
    Copy(ThePlayback().meters.meterG, port, row, to);

    int32_t& clips = i == 0 ? ThePlayback().meters.gInputMeterLClips : ThePlayback().meters.gInputMeterRClips;
    uint32_t& lampTime = i == 0 ? ThePlayback().meters.lastLClipTime : ThePlayback().meters.lastRClipTime;
    bool lit = false;
    if (input && !driver)
    {
        // Counted as the input's levels were read.
        lit = clips > 2 || lampTime != 0;
        if (clips > 2 && lampTime == 0)
            lampTime = now;
        ExpireLamp(i, now);
    }
    else if (driver)
    {
        clips += (i == 0 ? ThePlayback().meters.gASIOMeters.leftClip : ThePlayback().meters.gASIOMeters.rightClip).load() ? 1 : 0;
        lit = clips > 2 || lampTime != 0;
        if (clips > 2 && lampTime == 0)
            lampTime = now;
        ExpireLamp(i, now);
    }
    else if (!ThePreferences().gInterruptMeters)
    {
        if (mode == -1)
            ThePlayback().meters.gInputMeterLClips = ThePlayback().meters.gInputMeterRClips = 0;
        lit = clips > 1 || lampTime != 0;
        if (clips > 1 && lampTime == 0)
            lampTime = now;
        ExpireLamp(i, now);
    }
    DrawLamp(i, lit && lampTime != 0);
}

} // namespace

void WT_DrawMeterAmount(int16_t mode)
{
    // An operation's progress bar takes the meters' place while it shows.
    if (!ThePreferences().gShowTransport || !ThePlayback().transport.gTransport ||
        !ThePlayback().meters.meterG || APM_ProgressShowing())
        return;
    const uint32_t now = TickCount();
    if (now == ThePlayback().meters.lastMeterDrawTime)
        return;
    ThePlayback().meters.lastMeterDrawTime = now;
    const bool driver = DriverEngine();
    // The recording input is metered while a recording dialog is up: its levels (0-255 each).
    const bool input = ThePlayback().record.gMeteringInput != 0;
    if (mode == -1)
    {
        // The input's bars keep their smoothing across the idle pump's reset draws.
        if (!input)
            ThePlayback().meters.last_amp[0] = ThePlayback().meters.last_amp[1] = 0;
        ThePlayback().meters.last_max_level[0] = ThePlayback().meters.last_max_level[1] = 0;
    }
    int32_t inputLevel[2] = {0, 0};
    if (input)
    {
        if (driver)
        {
            inputLevel[0] = ThePlayback().meters.gASIOMeters.left.load() / 130;
            inputLevel[1] = ThePlayback().meters.gASIOMeters.right.load() / 130;
        }
        else
        {
            const int32_t packed = GetCurrentSoundLevel();
            inputLevel[0] = int32_t(uint32_t(packed) >> 16);
            inputLevel[1] = packed & 0xFFFF;
        }
        // A one-channel recording shows its level on both bars.
        if (ThePreferences().gSGRecordChannels == 1)
            inputLevel[1] = inputLevel[0];
    }

    const bool playing = ThePlayback().queue.numAQ.load() > 0 && mode != -1;
    int32_t channels = 0;
    int32_t offset = 0;
    RURWin* source = nullptr;
    if (playing)
    {
        const int16_t entry = std::clamp<int16_t>(ThePlayback().queue.currAQ, 0, int16_t(ThePlayback().queue.numAQ.load() - 1));
        const AQEvent& e = ThePlayback().queue.audio_Q[entry];
        source = AQDocument(e);
        double rate = 44100.0;
        if (AQIsPlaylist(e))
        {
            rate = RUR_EntryRate(e);
            channels = RUR_EntryChannels(e);
        }
        else if (source && source->editList)
        {
            rate = source->editList->rate;
            channels = source->editList->channels;
        }
        // The playlist's position is its clock.
        WT_DrawTime(AQIsPlaylist(e) ? int32_t(ThePlayback().render.gPLTime * rate) : ThePlayback().queue.gPosition, rate, ThePlayback().transport.gTransport,
                    ThePlayback().transport.gTransportTimePosition);
        const double seconds = double(uint32_t(now - ThePlayback().soundOut.lastBufferTick.load())) * ThePlayback().soundOut.gPlayRate * 16.66666 / 1000.0;
        // A tick long past (none yet, or a stall) gives no offset the buffer could hold: bounded before
        // the conversion so that it stays a number of frames.
        offset = int32_t(std::clamp(seconds * rate, 0.0, double(INT32_MAX)));
        if (!driver && channels > 0 && int64_t(offset) + kMeterScanFrames > BUFFER_SIZE / (2 * channels))
            return;
    }

    // With nothing playing the Sound Manager's bars fall to rest from what they showed last, as after
    // a stretch of silence: the stop's reset draw may have shared its tick with the last level draw,
    // and no later level would ever take them down.
    const bool atRest = !playing && mode != -1 && !driver;

    // Interrupt-time levels: the buffer callbacks leave no precomputed entries in this build, so no
    // entry is ever due and the meters stay as they are, as for a tick with none due.
    if (mode != -1 && ThePreferences().gInterruptMeters && !driver && !atRest && !input)
        return;

    GrafPtr saved = nullptr;
    GetPort(&saved);
    CGrafPtr port = GetWindowPort(ThePlayback().transport.gTransport);
    SetPort(port);
    const int16_t W = Width(ThePlayback().meters.meterDestinationR);
    {
        const Rect from{0, 0, ThePlayback().meters.METER_BEVEL_HEIGHT, ThePlayback().meters.METER_BEVEL_LENGTH};
        const Rect to{int16_t(ThePlayback().meters.meterDestinationR.top - 4), int16_t(ThePlayback().meters.meterDestinationR.left - 4),
                      int16_t(ThePlayback().meters.meterDestinationR.top - 4 + ThePlayback().meters.METER_BEVEL_HEIGHT),
                      int16_t(ThePlayback().meters.meterDestinationR.left - 4 + ThePlayback().meters.METER_BEVEL_LENGTH)};
        if (ThePlayback().meters.gMeterBevelG)
            Copy(ThePlayback().meters.gMeterBevelG, port, from, to);
    }

    const auto* samples = reinterpret_cast<const int16_t*>(gMeterBuffers[whichBuffer.load() & 1]);
    // A two-channel document played in one channel (the entry's channel mode: 0 left, 1 right, 2 both)
    // shows the other empty.
    const int16_t channelMode =
        source && channels == 2 ? ThePlayback().queue.audio_Q[std::clamp<int16_t>(ThePlayback().queue.currAQ, 0, int16_t(ThePlayback().queue.numAQ.load() - 1))].mode : int16_t(2);
    for (int i = 0; i < 2; ++i)
    {
        const bool active = input || atRest || (channels == 1 && i == 0) || channels == 2;
        double w = 0;
        if (input)
        {
            w = inputLevel[i];
            int32_t& clips = i == 0 ? ThePlayback().meters.gInputMeterLClips : ThePlayback().meters.gInputMeterRClips;
            if (i == 0 ? w > 253 : w >= 253)
                ++clips;
            else if (clips < 2)
                clips = 0;
            ThePlayback().meters.last_amp[i] = int32_t(0.3 * (w / 1.25) + 0.7 * ThePlayback().meters.last_amp[i]);
            w = ThePlayback().meters.last_amp[i];
        }
        else if (!ThePreferences().gInterruptMeters && !driver && active && samples && !atRest)
        {
            w = BufferPeak(samples, channels, channels == 1 ? 0 : i, offset) / 164.0;
            if (w > 0 && w < 1)
                w = 1;
            w = std::min(w, 200.0);
            ThePlayback().meters.last_amp[i] = int32_t(0.3 * std::trunc(w) + 0.7 * ThePlayback().meters.last_max_level[i]);
        }
        if (driver && !input)
        {
            w = std::min<double>((i == 0 ? ThePlayback().meters.gASIOMeters.left : ThePlayback().meters.gASIOMeters.right).load(), 200.0);
            w = w * 2 * GetEnvelopeMeasurement(&ThePreferences().gMeterCalibrationEnvelope, float(w / 200.0));
            ThePlayback().meters.last_amp[i] = int32_t(w);
        }
        if (active && mode != -1)
        {
            ThePlayback().meters.last_amp[i] = int32_t(w);
            const double previous = ThePlayback().meters.last_max_level[i];
            if (previous > ThePlayback().meters.last_amp[i])
            {
                if (ThePlayback().meters.gMeterFallTime[i] > now)
                    ThePlayback().meters.gMeterFallTime[i] = now;
                const uint32_t dt = now - ThePlayback().meters.gMeterFallTime[i];
                if (dt > 0)
                    ThePlayback().meters.gMeterFallTime[i] = now;
                const double f = std::clamp(double(dt) / (driver ? 40.0 : 30.0), 0.001, 0.999);
                ThePlayback().meters.last_amp[i] = std::max(0, int32_t(previous - 100 * f));
            }
            else
                ThePlayback().meters.gMeterFallTime[i] = 0x7FFFFFFF;
        }
        int16_t s = int16_t(ThePlayback().meters.last_amp[i]);
        if (channels == 1 && i == 1 && !input)
            s = int16_t(ThePlayback().meters.last_max_level[0]);
        if ((channelMode == 0 && i == 1) || (channelMode == 1 && i == 0))
            s = 0;
        ThePlayback().meters.last_max_level[i] = s;
        s = std::min<int16_t>(s, 200);

        DrawMeterRow(i, s, W, port, now, mode, input, driver);
    }
    QDFlushPortBuffer(port, nullptr);
    SetPort(saved);
}
