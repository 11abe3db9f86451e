/*
 * Builds the .au header in a local buffer, each field big-endian, and sends it to the file in one
 * write. The data size is worked out beforehand from the edit list and the output depth.
 */
#include "editor/formats/rur_au.h"

#include "platform/base/byte_order.h"
#include "editor/common/rur_errors.h"

using platform::FourCC;
using platform::WriteBE32;

namespace
{

constexpr uint32_t kAuMagic = FourCC(".snd");
constexpr uint32_t kAuHeaderSize = 24;

} // namespace

uint32_t RUR_AuEncoding(int16_t bits)
{
    // Each depth has its own linear encoding; none is written as 0 (unspecified).
    switch (bits)
    {
    case 8:
        return 2;
    case 16:
        return 3;
    case 24:
        return 4;
    default:
        return 5;
    }
}

Boolean RUR_WriteAuHeader(RURWin* document, int16_t ref)
{
    const AAMEditList* list = document->editList;
    uint8_t header[kAuHeaderSize];
    WriteBE32(header, kAuMagic);
    WriteBE32(header + 4, kAuHeaderSize);
    // 100 stereo frames at 16 bits give 100 * 2 * 2 = 400 bytes.
    WriteBE32(header + 8, uint32_t(list->length) * uint32_t(document->bits / 8) * uint32_t(list->channels));
    WriteBE32(header + 12, RUR_AuEncoding(document->bits));
    // A document rate of zero or less falls back to the edit list's.
    WriteBE32(header + 16, uint32_t(document->rate > 0 ? document->rate : list->rate));
    WriteBE32(header + 20, uint32_t(list->channels));
    int32_t n = kAuHeaderSize;
    return !FileErrorText(FSWrite(ref, &n, header), "Writing .au file header.");
}
