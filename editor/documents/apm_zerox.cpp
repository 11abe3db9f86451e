/*
 * Finds the nearest sign change around a frame by loading one stretch of samples through the
 * document's buffer and scanning it in memory. AWM_ReadFirstChannel does the load and brings each
 * word length to int32_t; the two AWM_ searches scan its result outwards from the given frame. The
 * LT functions supply the current document, or null when currRURWin is out of range, and the
 * searches then hand the frame back unchanged.
 */
#include "editor/documents/apm_zerox.h"

#include "editor/documents/rur_io.h"
#include "editor/documents/rur_win.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

bool Positive(int32_t s)
{
    return s >= 0;
}

int32_t LengthOf(const RURWin* doc)
{
    return doc && doc->editList ? doc->editList->length : 0;
}

RURWin* CurrentDocument()
{
    return currRURWin >= 0 && currRURWin < numRURWin ? &gafmWin[currRURWin] : nullptr;
}

} // namespace

std::vector<int32_t> AWM_ReadFirstChannel(RURWin* doc, int32_t from, int32_t to)
{
    const int32_t count = to - from + 1;
    // Zeroed, at four bytes a frame for the widest samples, so frames the load doesn't fill read
    // as silence.
    std::vector<uint8_t> raw(size_t(count) * 4, 0);
    doc->docBuffer.channelMode = -1;
    g24Kludge = 1;
    RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(raw.data()), from, to + 1, 0, to + 1, -1, -1, 0);
    g24Kludge = 0;
    doc->docBuffer.channelMode = -1;
    std::vector<int32_t> samples(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i)
    {
        if (doc->bits <= 8)
            samples[size_t(i)] = int8_t(raw[size_t(i)]);
        else if (doc->bits <= 16)
        {
            int16_t v;
            std::memcpy(&v, raw.data() + size_t(i) * 2, 2);
            samples[size_t(i)] = v;
        }
        else
            std::memcpy(&samples[size_t(i)], raw.data() + size_t(i) * 4, 4);
    }
    return samples;
}

int32_t AWM_FindNextZeroX(RURWin* doc, int32_t frame)
{
    const int32_t last = LengthOf(doc) - 1;
    if (frame < 0 || frame >= last)
        return frame;
    // Added in 64 bits, so the sum can't wrap near the top of the int32_t range. From frame 5000
    // of a long document the stretch is 5000 to 7047.
    const int32_t to = int32_t(std::min<int64_t>(int64_t(frame) + kZeroXReach, last));
    const std::vector<int32_t> s = AWM_ReadFirstChannel(doc, frame, to);
    const bool reference = Positive(s[0]);
    for (int32_t i = 1; i < int32_t(s.size()); ++i)
        if (Positive(s[size_t(i)]) != reference)
            return frame + i;
    return frame;
}

int32_t AWM_FindPreviousZeroX(RURWin* doc, int32_t frame)
{
    if (frame <= 1 || frame >= LengthOf(doc))
        return frame;
    const int32_t from = std::max(1, frame - kZeroXReach);
    const std::vector<int32_t> s = AWM_ReadFirstChannel(doc, from, frame);
    // The scan runs backwards, so the start frame is the last sample read: for frame 3000, from is
    // 953 and at is 2047.
    const int32_t at = frame - from;
    const bool reference = Positive(s[size_t(at)]);
    for (int32_t i = at - 1; i >= 0; --i)
        if (Positive(s[size_t(i)]) != reference)
            return from + i;
    return frame;
}

int32_t LTFindNextZeroX(int32_t frame)
{
    return AWM_FindNextZeroX(CurrentDocument(), frame);
}

int32_t LTFindPreviousZeroX(int32_t frame)
{
    return AWM_FindPreviousZeroX(CurrentDocument(), frame);
}
