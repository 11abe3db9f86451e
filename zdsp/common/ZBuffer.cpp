/*
 * Owns an aligned array of float samples and converts it from and to the integer and floating
 * formats of files and hosts. Storage comes only from Allocate, and the methods work on whatever
 * mData, mCount and mSize currently describe, which are a lender's samples while the buffer is
 * lent. Code that frees or replaces the storage must therefore call Unlend first. Integer outputs
 * pass through TruncateToInt32, and the 16-bit and signed 8-bit ones then through LowBits. Extract
 * and Load carry the samples through XML as bit patterns.
 */
#include "zdsp/common/ZBuffer.h"

#include "zdsp/common/ZDSPObject.h"

#ifndef ZEPH_EDITOR_BUILD
#include "tessel/core/ZXMLElement.h"

#include <bit>
#include <cstdio>
#include <vector>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace orvel
{

namespace
{

// Sample arrays start on a cache line, which lets the vector kernels and the FFT run on aligned data.
constexpr std::align_val_t kSampleAlignment{64};

// Returns null on failure instead of throwing, so that Allocate can report its own error code. The
// samples are left uninitialized.
zfloat* NewSamples(unsigned long size)
{
    return new (kSampleAlignment, std::nothrow) zfloat[size];
}

// Memory from the aligned operator new[] has to go back through the matching aligned delete; a
// plain delete[] would not match it.
void DeleteSamples(zfloat* data)
{
    if (data)
        ::operator delete[](data, kSampleAlignment);
}

// strdup allocates with malloc, so the result is released with std::free, never with delete. A
// null name stays null.
char* CopyName(const char* name)
{
    return name ? strdup(name) : nullptr;
}

// Truncation toward zero into the signed 32-bit range; NaN gives 0.
int32_t TruncateToInt32(float value)
{
    // NaN fails both comparisons below and would otherwise reach the cast, which is undefined for
    // it.
    if (std::isnan(value))
        return 0;
    // The limit is exactly 2^31. The largest float below it is 2147483520, so every value that
    // reaches the cast fits.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// Keeps the low bits and reads them as a signed T: 49150 as int16_t becomes 49150 - 65536 =
// -16386.
template <typename T> T LowBits(int32_t value)
{
    return T(static_cast<std::make_unsigned_t<T>>(value));
}

} // namespace

// Does not free an earlier array, so Resize deletes it first. mCount and mSize are set only once
// the samples exist; a throw leaves them as they were.
void ZBuffer::Allocate(unsigned long count)
{
    // The size is rounded up to a multiple of 4 and must still fit in 32 bits.
    if (count == 0 || count > 0xFFFFFFFCul)
        ZDSP_THROW(-1, "Error Trying to create a buffer of improper size.");
    // A count of 5 gives (5 + 3) & ~3 = 8: mCount is 5, mSize is 8, and the 3 spare samples lie
    // beyond what the conversions accept.
    unsigned long size = (count + 3) & ~3ul;
    mData = NewSamples(size);
    if (!mData)
        ZDSP_THROW(2, "Unable to allocate zfloat buffer.");
    mCount = uint32_t(count);
    mSize = uint32_t(size);
}

ZBuffer::ZBuffer(unsigned long count, const char* name)
{
    // Allocation comes before the name copy: if it throws, the destructor does not run and a name
    // copied earlier would leak.
    Allocate(count);
    mName = CopyName(name);
}

ZBuffer::~ZBuffer()
{
    // Brings back the buffer's own array, so that the delete below does not free samples belonging
    // to a lender.
    Unlend();
    DeleteSamples(mData);
    std::free(mName);
}

// With interleaved data, stride is the channel count and offset the channel: stride 2 and offset 1
// read p[1], p[3], p[5]. 32767 maps to 1.0, and -32768 lands slightly below -1.0.
void ZBuffer::CopyFromInt16(const int16_t* p, long stride, long offset, unsigned long n)
{
    ZASSERT(n <= mCount);
    for (unsigned long i = 0; i < n; ++i)
        mData[i] = float(p[offset + long(i) * stride]) / 32767.0f;
}

// A sample of 1.0 gives 32767, while 1.5 gives 49150.5, truncated to 49150 and cut to -16386.
void ZBuffer::CopyToInt16(int16_t* p, long stride, long offset, unsigned long n) const
{
    ZASSERT(n <= mCount);
    for (unsigned long i = 0; i < n; ++i)
        p[offset + long(i) * stride] = LowBits<int16_t>(TruncateToInt32(mData[i] * 32767.0f));
}

void ZBuffer::CopyFromInt32(const int32_t* p, long stride, long offset, unsigned long n)
{
    ZASSERT(n <= mCount);
    // The division is done in double because a float cannot hold 2147483647 exactly; only the
    // quotient is rounded to float.
    for (unsigned long i = 0; i < n; ++i)
        mData[i] = float(double(p[offset + long(i) * stride]) / 2147483647.0);
}

void ZBuffer::CopyToInt32(int32_t* p, long stride, long offset, unsigned long n) const
{
    ZASSERT(n <= mCount);
    // In at 2^31 - 1 but out at 2^31, so +1.0 saturates and -1.0 reaches the most negative value.
    for (unsigned long i = 0; i < n; ++i)
        p[offset + long(i) * stride] = TruncateToInt32(mData[i] * 2147483648.0f);
}

#ifdef ZEPH_EDITOR_BUILD

// The whole 32-bit word is converted, so negative values must arrive sign-extended: 0xFFFFFFFF is
// -1, but 0x00FFFFFF would be read as 16777215, about 2.0.
void ZBuffer::CopyFromInt24(const int32_t* p, long stride, long offset, unsigned long n)
{
    ZASSERT(n <= mCount);
    for (unsigned long i = 0; i < n; ++i)
        mData[i] = float(p[offset + long(i) * stride]) / 8388607.0f;
}

// The result is saturated to 32 bits but not cut to 24, so 2.0 gives 16777214.
void ZBuffer::CopyToInt24(int32_t* p, long stride, long offset, unsigned long n) const
{
    ZASSERT(n <= mCount);
    for (unsigned long i = 0; i < n; ++i)
        p[offset + long(i) * stride] = TruncateToInt32(mData[i] * 8388607.0f);
}

void ZBuffer::ZeroRange(unsigned long first, unsigned long last)
{
    ZASSERT(first < last && last <= mCount);
    for (unsigned long i = first; i < last; ++i)
        mData[i] = 0.0f;
}

#else

namespace
{

uint32_t RangeStart(const ZRange& range)
{
    return uint32_t(range.Start());
}
uint32_t RangeLength(const ZRange& range)
{
    return uint32_t(range.Length());
}

// Each sample is written as its bit pattern in this many hexadecimal digits.
constexpr size_t kHexDigitsPerSample = 8;

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one sample's bit pattern from `text`, which holds at least kHexDigitsPerSample characters or
// ends early with its terminator; false unless all of them are hexadecimal digits. Stops at the first
// character that is not, so it never reads past the terminator.
bool ReadHexSample(const char* text, uint32_t* bits)
{
    uint32_t value = 0;
    for (size_t k = 0; k < kHexDigitsPerSample; ++k)
    {
        int digit = HexDigitValue(text[k]);
        if (digit < 0)
            return false;
        // The most significant digit comes first: "3f800000" builds 0x3F800000, the bit pattern of
        // 1.0.
        value = (value << 4) | uint32_t(digit);
    }
    *bits = value;
    return true;
}

} // namespace

// Makes an independent owner: if other is lent, the lent samples are copied into new storage and
// the copy itself is not lent. The home port is not carried over, and the spare samples stay
// uncleared.
ZBuffer::ZBuffer(const ZBuffer& other)
{
    Allocate(other.mCount);
    std::memcpy(mData, other.mData, sizeof(zfloat) * mCount);
    mName = CopyName(other.mName);
    mType = other.mType;
}

// The old name is freed before the new one is copied, so name must not be the pointer that Name()
// returned.
void ZBuffer::SetName(const char* name)
{
    std::free(mName);
    mName = CopyName(name);
}

void ZBuffer::Zero()
{
    // mData is null after a Resize that failed. While the buffer is lent, this clears the lender's
    // samples.
    if (mData)
        std::memset(mData, 0, sizeof(zfloat) * mSize);
}

void ZBuffer::Resize(unsigned long count)
{
    Unlend();
    DeleteSamples(mData);
    // The members are emptied before Allocate, because it may throw and the destructor would then
    // free the old array a second time.
    mData = nullptr;
    mCount = 0;
    mSize = 0;
    Allocate(count);
}

void ZBuffer::ThrowIfTooMuch(unsigned long n) const
{
    if (n > mCount)
        ZDSP_THROW(-1, "Trying to load a Zbuffer with too much data.");
}

void ZBuffer::CopyFromInt8(const char* p, long stride, long offset, unsigned long n)
{
    ThrowIfTooMuch(n);
    ZASSERT(offset < stride);
    // Plain char may be unsigned, so the cast makes bytes from 128 up negative: -128 gives -1.0
    // and 127 gives 0.9921875.
    for (unsigned long i = 0; i < n; ++i)
        mData[i] = float(static_cast<signed char>(p[offset + long(i) * stride])) * (1.0f / 128.0f);
}

// Unsigned bytes are centred on 128: 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875.
void ZBuffer::CopyFromUInt8(const unsigned char* p, long stride, long offset, unsigned long n)
{
    ThrowIfTooMuch(n);
    ZASSERT(offset < stride);
    for (unsigned long i = 0; i < n; ++i)
        mData[i] = float(p[offset + long(i) * stride]) / 128.0f - 1.0f;
}

// The scale is 128, so the largest sample that fits is 127/128; a caller that crops first needs
// that as its upper limit, not 1.0.
void ZBuffer::CopyToInt8(char* p, long stride, long offset, unsigned long n) const
{
    ZASSERT(n <= mCount);
    for (unsigned long i = 0; i < n; ++i)
        p[offset + long(i) * stride] = char(LowBits<signed char>(TruncateToInt32(mData[i] * 128.0f)));
}

void ZBuffer::CopyToUInt8(unsigned char* p, long stride, long offset, unsigned long n) const
{
    ZASSERT(n <= mCount);
    for (unsigned long i = 0; i < n; ++i)
        p[offset + long(i) * stride] = (unsigned char)(TruncateToInt32(mData[i] * 128.0f + 128.0f) & 0xFF);
}

void ZBuffer::CopyFromFloat(const float* p, long stride, long offset, unsigned long n)
{
    ThrowIfTooMuch(n);
    ZASSERT(offset < stride);
    for (unsigned long i = 0; i < n; ++i)
        mData[i] = p[offset + long(i) * stride];
}

void ZBuffer::CopyToFloat(float* p, long stride, long offset, unsigned long n) const
{
    ZASSERT(n <= mCount);
    for (unsigned long i = 0; i < n; ++i)
        p[offset + long(i) * stride] = mData[i];
}

void ZBuffer::CopyFromDouble(const double* p, long stride, long offset, unsigned long n)
{
    ThrowIfTooMuch(n);
    ZASSERT(offset < stride);
    for (unsigned long i = 0; i < n; ++i)
        mData[i] = float(p[offset + long(i) * stride]);
}

void ZBuffer::CopyToDouble(double* p, long stride, long offset, unsigned long n) const
{
    ZASSERT(n <= mCount);
    for (unsigned long i = 0; i < n; ++i)
        p[offset + long(i) * stride] = mData[i];
}

void ZBuffer::CopyFromZfloat(const float* src, unsigned long n)
{
    ThrowIfTooMuch(n);
    ZASSERT(src != nullptr);
    if (n)
        std::memmove(mData, src, sizeof(zfloat) * n);
}

void ZBuffer::CopyToZfloat(float* dst, unsigned long n) const
{
    if (n > mCount)
        ZDSP_THROW(-1, "Trying to load a float buffer with too much data.");
    if (n)
        std::memmove(dst, mData, sizeof(zfloat) * n);
}

void ZBuffer::ZeroRange(const ZRange& range)
{
    uint32_t start = RangeStart(range), length = RangeLength(range);
    // The sum is taken in 64 bits, so a start and length that together pass 2^32 cannot wrap
    // around and satisfy the check.
    ZASSERT(uint64_t(start) + length <= mCount);
    for (uint32_t i = 0; i < length; ++i)
        mData[start + i] = 0.0f;
}

void ZBuffer::SetRange(float value, const ZRange& range)
{
    uint32_t start = RangeStart(range), length = RangeLength(range);
    uint32_t end = start + length;
    for (uint32_t i = start; i < end; ++i)
        mData[i] = value;
}

// The range selects samples in src and offset places them here: start 10, length 4 and offset 2
// copy samples 10..13 to 2..5. memmove allows src to be this buffer with overlapping parts.
void ZBuffer::CopyRange(const ZBuffer* src, const ZRange& range, unsigned long offset)
{
    uint32_t start = RangeStart(range), length = RangeLength(range);
    ZASSERT(src != nullptr && uint64_t(start) + length <= src->mCount && offset + length <= mCount);
    if (length)
        std::memmove(mData + offset, src->mData + start, sizeof(zfloat) * length);
}

// When this buffer is the longer one, its samples past src's count keep their values.
void ZBuffer::Copy(const ZBuffer* src)
{
    ZASSERT(src != nullptr);
    uint32_t n = mCount < src->mCount ? mCount : src->mCount;
    if (n && src != this)
        std::memmove(mData, src->mData, sizeof(zfloat) * n);
}

void ZBuffer::Crop(float low, float high)
{
    for (uint32_t i = 0; i < mCount; ++i)
    {
        if (mData[i] > high)
            mData[i] = high;
        else if (mData[i] < low)
            mData[i] = low;
    }
}

// NaN samples are passed over, since a comparison with NaN is false; a buffer with nothing else
// gives 0.0.
float ZBuffer::MaxAbs() const
{
    float result = 0.0f;
    for (uint32_t i = 0; i < mCount; ++i)
        if (std::fabs(mData[i]) > result)
            result = std::fabs(mData[i]);
    return result;
}

float ZBuffer::Max() const
{
    float result = -1.0f;
    for (uint32_t i = 0; i < mCount; ++i)
        if (mData[i] > result)
            result = mData[i];
    return result;
}

bool ZBuffer::IsEqual(const ZBuffer* other) const
{
    if (other->mCount != mCount)
        return false;
    // Written as a negated equality so that a NaN on either side makes the buffers unequal, even a
    // buffer compared with itself. 0.0 and -0.0 count as equal.
    for (uint32_t i = 0; i < mCount; ++i)
        if (!(mData[i] == other->mData[i]))
            return false;
    return true;
}

bool ZBuffer::IsApproxEqual(const ZBuffer* other, float tolerance) const
{
    if (other->mCount != mCount)
        return false;
    // A difference equal to the tolerance passes. So does a NaN difference, because the comparison
    // is false, unlike in IsEqual.
    for (uint32_t i = 0; i < mCount; ++i)
        if (tolerance < std::fabs(mData[i] - other->mData[i]))
            return false;
    return true;
}

void ZBuffer::Print() const
{
    ZPRINT("\n\tContents of ZBuffer\n");
    ZPRINT("\tName = %s\n", mName ? mName : "");
    ZPRINT("\tCount = %d\n", int(mCount));
    for (uint32_t i = 0; i < mCount; ++i)
        ZPRINT("\tData[%d] = %f\n", int(i), double(mData[i]));
}

boost::shared_ptr<ZXMLElement> ZBuffer::Extract() const
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("buffer"));
    element->AddAttr("name", mName ? mName : "");
    element->AddUInt32("length", mCount);

    // Each snprintf writes 8 digits and a terminator, which the next sample's first digit
    // overwrites; the extra element holds the last terminator.
    std::vector<char> values(kHexDigitsPerSample * mCount + 1);
    for (uint32_t i = 0; i < mCount; ++i)
        std::snprintf(&values[kHexDigitsPerSample * i], kHexDigitsPerSample + 1, "%08x",
                      unsigned(std::bit_cast<uint32_t>(mData[i])));

    boost::shared_ptr<ZXMLElement> data(new ZXMLElement("data"));
    data->AddAttr("values", values.data());
    element->AddChildElement(data, 0);
    return element;
}

void ZBuffer::Load(boost::shared_ptr<ZXMLElement> element)
{
    ZASSERT(element != nullptr);
    // Checked before anything is modified, so a mismatch leaves both name and samples alone.
    if (element->GetUInt32("length") != mCount)
        ZDSP_THROW(-1, "Incompatable buffer restore.  buffers are of different size.");

    // The child is fetched before the rename so that a text the XML layer refuses changes nothing.
    boost::shared_ptr<ZXMLElement> data = element->GetChildElement("data", 0);
    SetName(element->Name());
    if (!data)
        return;

    if (const char* values = data->GetValue("values"))
    {
        // A short or damaged text restores the samples it holds whole and leaves the rest as they were.
        const char* p = values;
        uint32_t bits = 0;
        // The digits carry no separators, so p advances 8 characters per sample: a text of 20
        // digits restores two samples and stops at the incomplete third.
        for (uint32_t i = 0; i < mCount && ReadHexSample(p, &bits); ++i, p += kHexDigitsPerSample)
            mData[i] = std::bit_cast<zfloat>(bits);
        return;
    }

    // The older form: one float attribute per sample, i0, i1, ...
    for (uint32_t i = 0; i < mCount; ++i)
    {
        // Large enough for "i", the 10 digits of the largest 32-bit index and the terminator.
        char name[16];
        std::snprintf(name, sizeof name, "i%u", unsigned(i));
        mData[i] = data->GetZFloat(name); // 0.0 when absent
    }
}

#endif

} // namespace orvel
