#include "editor/processing/rur_srateconvert.h"

#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/processing/processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

namespace
{

constexpr int32_t kWriteFrames = 32768;
constexpr int32_t kRing = 8192;
constexpr int32_t kHalfRing = 4096;
// The taps reach e values either side; a refill overwrites the half of the ring the taps have left
// only while 2e + 2 fits in that half, so the table is kept short enough for it.
constexpr int32_t kLongestTable = 491521; // e = 2047
constexpr double kReadScale = 0.9970231;
// The top quality's input block per channel, and the least ratio it takes (below it the table's
// converter runs: the band-limited one keeps a history of its taps / ratio samples).
constexpr unsigned long kTopBlock = 4096;
constexpr double kTopLeastRatio = 0.05;

// Whether the allocation numbered `which` of this conversion is to fail (fault injection).
bool Injected(int32_t which)
{
    if (TheProcessing().rateConvert.gCARLFailAllocation != which)
        return false;
    TheProcessing().rateConvert.gCARLFailAllocation = 0;
    return true;
}

double ConvertFullScale(int16_t bits)
{
    return bits <= 16 ? 32767.0 : bits == 24 ? 8388607.0 : 2147483647.0;
}

int32_t WordBytes(int16_t bits)
{
    return bits <= 16 ? 2 : 4;
}

bool AtEnd(RURWin* win)
{
    return !win || !win->editList || TheProcessing().rateConvert.whichGetFloatIndex >= win->editList->length;
}

// The frame at whichGetFloatIndex, or null.
Ptr ReadFrame(RURWin* win, int16_t channelMode)
{
    Ptr p = nullptr;
    const int32_t got = AAM_GetSample(win, TheProcessing().rateConvert.whichGetFloatIndex, channelMode,
                                      win->editList, 0, -1, -1, 1, &p, nullptr, false);
    return got > 0 ? p : nullptr;
}

int32_t Word(Ptr p, int32_t index, int16_t bits)
{
    if (bits <= 16)
    {
        int16_t s;
        std::memcpy(&s, p + index * 2, 2);
        return s;
    }
    int32_t s;
    std::memcpy(&s, p + index * 4, 4);
    return s;
}

void PutWord(int32_t index, int32_t value)
{
    if (TheProcessing().rateConvert.gCarlSessionBits <= 16)
    {
        const auto s = int16_t(value);
        std::memcpy(TheProcessing().rateConvert.ceOutBuff + index * 2, &s, 2);
    }
    else
        std::memcpy(TheProcessing().rateConvert.ceOutBuff + index * 4, &value, 4);
}

} // namespace

uint8_t RURPrepareCARLEmulation(int32_t startFrame, int16_t channels, int16_t bits)
{
    TheProcessing().rateConvert.sCarlChannels = channels == 2 ? 2 : 1;
    if (!TheProcessing().rateConvert.ceOutBuff)
    {
        TheProcessing().rateConvert.ceOutBuff =
            new (std::nothrow) char[size_t(kWriteFrames) * TheProcessing().rateConvert.sCarlChannels *
                                    WordBytes(bits)]();
        if (!TheProcessing().rateConvert.ceOutBuff)
            return 0;
    }
    TheProcessing().rateConvert.gCarlSessionBits = bits;
    TheProcessing().rateConvert.whichGetFloatIndex = startFrame;
    TheProcessing().rateConvert.whichPutFloatIndex = TheProcessing().rateConvert.ceWriteIndex =
        TheProcessing().rateConvert.ceLastWritePos = 0;
    TheProcessing().rateConvert.evenReadFlag = 1;
    TheProcessing().rateConvert.evenWriteFlag = 0;
    return 1;
}

int16_t RURGetDouble(RURWin* win, double* out)
{
    if (AtEnd(win))
        return -1;
    Ptr p = ReadFrame(win, 0);
    if (!p)
        return -1;
    *out = Word(p, 0, TheProcessing().rateConvert.gCarlSessionBits) /
           (kReadScale * ConvertFullScale(TheProcessing().rateConvert.gCarlSessionBits));
    ++TheProcessing().rateConvert.whichGetFloatIndex;
    return 1;
}

int16_t RURGetDoubleStereo(RURWin* win, double* out)
{
    const double scale = kReadScale * ConvertFullScale(TheProcessing().rateConvert.gCarlSessionBits);
    if (TheProcessing().rateConvert.evenReadFlag)
    {
        if (AtEnd(win))
            return -1;
        Ptr p = ReadFrame(win, 2);
        if (!p)
            return -1;
        const int32_t left = Word(p, 0, TheProcessing().rateConvert.gCarlSessionBits),
                      right = Word(p, 1, TheProcessing().rateConvert.gCarlSessionBits);
        ++TheProcessing().rateConvert.whichGetFloatIndex;
        TheProcessing().rateConvert.evenReadFlag = 0;
        if (TheProcessing().rateConvert.gCarlSessionBits <= 16)
        {
            TheProcessing().rateConvert.lastStereoIn =
                int32_t((uint32_t(uint16_t(left)) << 16) | uint16_t(right));
            TheProcessing().rateConvert.sStereoRight = right;
            *out = double(float(left / scale));
        }
        else
        {
            TheProcessing().rateConvert.lookAhead = right;
            *out = left / scale;
        }
        return 1;
    }
    TheProcessing().rateConvert.evenReadFlag = 1;
    *out = TheProcessing().rateConvert.gCarlSessionBits <= 16
               ? double(float(TheProcessing().rateConvert.sStereoRight / scale))
               : TheProcessing().rateConvert.lookAhead / scale;
    return 1;
}

Boolean RURFlushCEWriteBuffer(int16_t slot)
{
    if (TheProcessing().rateConvert.ceWriteIndex <= 0 || !TheProcessing().rateConvert.ceOutBuff || slot < 0)
        return true;
    const Boolean ok =
        RUR_WriteRURSamps(&availRUR[slot], TheProcessing().rateConvert.ceLastWritePos,
                          TheProcessing().rateConvert.ceWriteIndex, TheProcessing().rateConvert.ceOutBuff);
    TheProcessing().rateConvert.ceLastWritePos += TheProcessing().rateConvert.ceWriteIndex;
    TheProcessing().rateConvert.ceWriteIndex = 0;
    return ok;
}

void RURPutDouble(int16_t slot, double value)
{
    const double full = ConvertFullScale(TheProcessing().rateConvert.gCarlSessionBits);
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, -1.0, 1.0);
    PutWord(TheProcessing().rateConvert.ceWriteIndex, int32_t(std::clamp(std::trunc(v * full), -full, full)));
    if (++TheProcessing().rateConvert.ceWriteIndex >= kWriteFrames)
        RURFlushCEWriteBuffer(slot);
    ++TheProcessing().rateConvert.whichPutFloatIndex;
}

void RURPutDoubleStereo(int16_t slot, double value)
{
    const double full = ConvertFullScale(TheProcessing().rateConvert.gCarlSessionBits);
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, -1.0, 1.0);
    const auto word = int32_t(std::trunc(v * full));
    if (!TheProcessing().rateConvert.evenWriteFlag)
    {
        TheProcessing().rateConvert.lastStereoOut = word;
        TheProcessing().rateConvert.evenWriteFlag = 1;
        return;
    }
    TheProcessing().rateConvert.evenWriteFlag = 0;
    PutWord(TheProcessing().rateConvert.ceWriteIndex * 2, TheProcessing().rateConvert.lastStereoOut);
    PutWord(TheProcessing().rateConvert.ceWriteIndex * 2 + 1, word);
    if (++TheProcessing().rateConvert.ceWriteIndex >= kWriteFrames)
        RURFlushCEWriteBuffer(slot);
    ++TheProcessing().rateConvert.whichPutFloatIndex;
}

void RURCompleteCARLEmulation(int16_t slot)
{
    if (slot != -1)
        RURFlushCEWriteBuffer(slot);
    delete[] TheProcessing().rateConvert.ceOutBuff;
    TheProcessing().rateConvert.ceOutBuff = nullptr;
    TheProcessing().rateConvert.ceWriteIndex = 0;
}

namespace
{

// The progress window of a conversion over total frames, titled for what runs it.
void StartProgress(bool stereo, int32_t total)
{
    Str255 title;
    const char* text = TheProcessing().rateConvert.gChangingPitch ? "Changing Pitch..."
                       : stereo                                   ? "Sample Rate Conversion..."
                                                                  : "Sample Rate...";
    title[0] = uint8_t(std::strlen(text));
    std::memcpy(title + 1, text, title[0]);
    APM_ProgressInitiate(1, std::max(total, 1), 10, title, false);
}

// The next frame of the document (its second channel into right when stereo); silence once the reads
// have reached its end, which *ended then records.
void ReadFrame(RURWin* win, bool stereo, bool* ended, double* left, double* right)
{
    if (!*ended)
    {
        if (stereo)
        {
            const int16_t a = RURGetDoubleStereo(win, left), b = RURGetDoubleStereo(win, right);
            *ended = a == -1 || b == -1;
        }
        else
            *ended = RURGetDouble(win, left) == -1;
    }
    if (*ended)
        *left = *right = 0.0;
}

// The top quality: each channel through the band-limited converter at its top quality (unity gain,
// its stop band from the lower Nyquist frequency on), which the table below cannot reach: its 120
// entries per input sample, read with linear interpolation, are good to about 80 dB. Output k is the
// input at instant k / ratio; as many outputs are made as the table's loop makes, ceil(total x ratio).
// Reads go on past endFrame to the document's end, and are silence after it.
int16_t ConvertTop(RURWin* win, int32_t total, double ratio, int16_t slot, bool stereo)
{
    const int channels = stereo ? 2 : 1;
    const float minimum = std::min(float(ratio), 1.0f);
    std::unique_ptr<orvel::ZBandLtdSampleRateConverter> converters[2];
    for (int ch = 0; ch < channels; ++ch)
    {
        if (!Injected(2))
            converters[ch].reset(new (std::nothrow) orvel::ZBandLtdSampleRateConverter(
                kTopBlock, minimum, orvel::kBandLtdTopQuality, float(ratio)));
        if (!converters[ch] || !converters[ch]->Table())
        {
            RURCompleteCARLEmulation(-1);
            ErrMessText("Sample Rate Conversion could not complete because it ran out of memory.", 0);
            return kCARLStopped;
        }
        converters[ch]->SetRatio(ratio);
    }
    std::vector<float> blocks;
    try
    {
        if (Injected(3))
            throw std::bad_alloc();
        // Per channel: the input block, and the outputs it makes (at most ratio x the block + 1).
        blocks.assign(size_t(channels) * (kTopBlock + size_t(std::ceil(ratio * kTopBlock)) + 2), 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        RURCompleteCARLEmulation(-1);
        ErrMessText("Convert Sample Rate was unable to complete because it ran out of memory.", 0);
        return kCARLStopped;
    }
    const size_t stride = blocks.size() / size_t(channels);
    float* in[2] = {blocks.data(), stereo ? blocks.data() + stride : nullptr};
    float* out[2] = {in[0] + kTopBlock, stereo ? in[1] + kTopBlock : nullptr};

    const auto wanted = int64_t(std::ceil(double(total) * ratio - 1e-9));
    StartProgress(stereo, total);

    int16_t status = kCARLDone;
    bool ended = false;
    int64_t made = 0, read = 0;
    while (made < wanted && status == kCARLDone)
    {
        for (int32_t i = 0; i < int32_t(kTopBlock); ++i)
        {
            double left = 0.0, right = 0.0;
            ReadFrame(win, stereo, &ended, &left, &right);
            // The reads divide by slightly more than full scale, the writes multiply by full scale:
            // taken back out here, so a tone keeps its level.
            in[0][i] = float(left * kReadScale);
            if (stereo)
                in[1][i] = float(right * kReadScale);
        }
        read += kTopBlock;
        long count = 0;
        for (int ch = 0; ch < channels; ++ch)
            count = converters[ch]->Convert(in[ch], out[ch], long(kTopBlock));
        for (long k = 0; k < count && made < wanted; ++k, ++made)
        {
            if (TheProcessing().rateConvert.whichPutFloatIndex % 256 == 0 &&
                APM_ProgressUpdate(int32_t(std::min<int64_t>(read, total))) == 2)
            {
                status = kCARLStopped;
                break;
            }
            if (stereo)
            {
                RURPutDoubleStereo(slot, out[0][k]);
                RURPutDoubleStereo(slot, out[1][k]);
            }
            else
                RURPutDouble(slot, out[0][k]);
        }
    }
    RURCompleteCARLEmulation(slot);
    APM_ProgressFinish();
    return status;
}

int16_t Convert(RURWin* win, int32_t startFrame, int32_t endFrame, double newRate, int16_t quality,
                int16_t slot, int channels)
{
    const bool stereo = channels == 2;
    if (!win || !win->editList || !(newRate > 0.0) || !(win->editList->rate > 0.0))
        return kCARLStopped;
    // The layer reads 16-bit words for widths up to 16 bits, which an 8-bit document's buffer does not
    // hold: such documents are refused rather than read as noise.
    if (win->bits < 16)
    {
        ErrMessText("Convert sample rate works on 16-, 24- and 32-bit audio only.", 0);
        return kCARLStopped;
    }
    if (Injected(1) || !RURPrepareCARLEmulation(startFrame, int16_t(channels), win->bits))
    {
        ErrMessText(stereo ? "Convert sample rate ran out of memory."
                           : "Convert sample rate could not complete because it ran out of memory.",
                    0);
        return kCARLStopped;
    }
    const double ratio = newRate / win->editList->rate;
    if (quality == orvel::kBandLtdTopQuality && ratio >= kTopLeastRatio)
        return ConvertTop(win, endFrame - startFrame, ratio, slot, stereo);
    const double r = 120.0 * win->editList->rate / newRate;
    const auto t = int64_t(r);
    const bool whole = double(t) == r;
    const double u = t > 120 ? double(t) : 120.0;
    int64_t length = quality >= 1 && quality <= 100 ? int64_t(quality) * int64_t(u) * 10 + 1 : 2401;
    length = std::min<int64_t>(length, kLongestTable);
    const int32_t n = int32_t((length - 1) / 2);
    const int32_t e = int32_t((length / 2 - 120) / 120);

    std::vector<double> storage;
    try
    {
        if (Injected(2))
            throw std::bad_alloc();
        storage.assign(size_t(length) + 1, 0.0);
    }
    catch (const std::bad_alloc&)
    {
        RURCompleteCARLEmulation(-1);
        ErrMessText("Sample Rate Conversion could not complete because it ran out of memory.", 0);
        return kCARLStopped;
    }
    double* table = storage.data() + n; // table[-n .. n + 1]
    kaiser(int32_t(length), table, n, 1, 6.8f);
    table[n] = 0.0;
    for (int32_t k = 1; k <= n; ++k)
    {
        table[-k] = table[k];
        const double x = std::numbers::pi * k / u;
        table[k] *= std::sin(x) / x;
        table[-k] *= std::sin(x) / x;
    }
    double sum = table[0];
    for (int32_t k = 119; k <= n; k += 120)
        sum += table[-k] + table[k];
    for (int32_t k = -n; k <= n; ++k)
        table[k] /= sum;
    table[n + 1] = 0.0;

    std::vector<double> rings;
    try
    {
        if (Injected(3))
            throw std::bad_alloc();
        rings.assign(size_t(kRing) * size_t(channels), 0.0);
    }
    catch (const std::bad_alloc&)
    {
        RURCompleteCARLEmulation(-1);
        ErrMessText("Convert Sample Rate was unable to complete because it ran out of memory.", 0);
        return kCARLStopped;
    }
    double* ring[2] = {rings.data(), stereo ? rings.data() + kRing : nullptr};
    // Reads count frames into ring slots from `from`; after the document ends the slots stay 0.
    bool ended = false;
    auto fill = [&](int32_t from, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            double left = 0.0, right = 0.0;
            ReadFrame(win, stereo, &ended, &left, &right);
            ring[0][from + i] = left;
            if (stereo)
                ring[1][from + i] = right;
        }
    };
    fill(0, kRing);

    const int32_t total = endFrame - startFrame;
    StartProgress(stereo, total);

    int16_t status = kCARLDone;
    int32_t c = 0, m = 0, H = kRing;
    double phi = 0.0;
    while (m < total)
    {
        if (TheProcessing().rateConvert.whichPutFloatIndex % 256 == 0 && APM_ProgressUpdate(m) == 2)
        {
            status = kCARLStopped;
            break;
        }
        const auto g = int32_t(phi);
        const double f = phi - g;
        double out[2] = {0.0, 0.0};
        // Taps before the first input value read silence, not the ring slots that the first fill left
        // holding values from some 8,000 frames later.
        for (int32_t j = std::max(-e, -(m + 1)); j <= e + 1; ++j)
        {
            const int32_t at = 120 * j - g;
            const double w = whole ? table[at] : table[at] + f * (table[at + 1] - table[at]);
            const int32_t s = (c + 1 + j) & (kRing - 1);
            out[0] += ring[0][s] * w;
            if (stereo)
                out[1] += ring[1][s] * w;
        }
        if (stereo)
        {
            RURPutDoubleStereo(slot, out[0]);
            RURPutDoubleStereo(slot, out[1]);
        }
        else
            RURPutDouble(slot, out[0]);
        phi += whole ? double(t) : r;
        while (phi >= 120.0)
        {
            phi -= 120.0;
            ++c;
            ++m;
            if (c + e + 2 >= H)
            {
                fill(H & (kRing - 1), kHalfRing);
                H += kHalfRing;
            }
            if (c >= kRing)
            {
                c = 0;
                H -= kRing;
            }
        }
    }
    RURCompleteCARLEmulation(slot);
    APM_ProgressFinish();
    return status;
}

} // namespace

int16_t RUR_ConvertSampleRate(RURWin* win, int32_t startFrame, int32_t endFrame, double newRate,
                              int16_t quality, int16_t slot)
{
    return Convert(win, startFrame, endFrame, newRate, quality, slot, 1);
}

int16_t RUR_ConvertSampleRateStereo(RURWin* win, int32_t startFrame, int32_t endFrame, double newRate,
                                    int16_t quality, int16_t slot)
{
    return Convert(win, startFrame, endFrame, newRate, quality, slot, 2);
}
