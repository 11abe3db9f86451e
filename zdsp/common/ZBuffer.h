#pragma once
// A named array of float samples of fixed count: the unit in which audio moves between the DSP
// classes, ports, views, file readers and writers and the plug-in. It converts from and to the sample
// formats of files and hosts, and works on frame ranges.
//
// The editor's build (ZEPH_EDITOR_BUILD) is the reduced class the editor uses: construction, the 16-,
// 24- and 32-bit conversions, ZeroRange by indices and the raw pointer.
//
// The samples are not cleared on construction.
// Thread: any, one at a time (a buffer has no lock).

#include <cstdint>

#ifndef ZEPH_EDITOR_BUILD
#include "tessel/core/ZRange.h"

#include <boost/shared_ptr.hpp>
#endif

typedef float zfloat;

namespace orvel
{

class ZPort;
#ifndef ZEPH_EDITOR_BUILD
class ZXMLElement;
#endif

class ZBuffer
{
public:
    // count > 0; the array is count rounded up to a multiple of 4 samples. name is copied (may be null).
    ZBuffer(unsigned long count, const char* name);
    ~ZBuffer();
    ZBuffer& operator=(const ZBuffer&) = delete;

    unsigned long Count() const { return mCount; }
    unsigned long Size() const { return mSize; }

    // Valid until Resize or destruction (while the buffer is lent samples, until Unlend).
    zfloat* IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() { return mData; }
    const zfloat* IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() const { return mData; }
    // Presents `count` samples at `samples`, which the buffer does not own, as its own until Unlend
    // brings its own samples back (Count() and Size() are then `count`): a caller lends samples to the
    // buffer's readers without copying them. A null pointer or a count of 0 lends nothing; lending
    // again replaces the lent samples. Resize and destruction end a lending first.
    // Inline: a pass lends and takes back a buffer per channel on the audio thread.
    void Lend(zfloat* samples, unsigned long count)
    {
        if (!samples || count == 0 || count > 0xFFFFFFFFul)
            return;
        if (!mLent)
        {
            mOwnData = mData;
            mOwnCount = mCount;
            mOwnSize = mSize;
            mLent = true;
        }
        mData = samples;
        mCount = uint32_t(count);
        mSize = uint32_t(count);
    }
    void Unlend()
    {
        if (!mLent)
            return;
        mData = mOwnData;
        mCount = mOwnCount;
        mSize = mOwnSize;
        mOwnData = nullptr;
        mLent = false;
    }
    bool IsLent() const { return mLent; }

    // Strided conversions: external element i is p[offset + i * stride] (in elements of the external
    // type) and matches sample i. Integer outputs are truncated, saturated to 32 bits and then cut to
    // their width, so values beyond full scale wrap; callers that need clipping Crop first.
    void CopyFromInt16(const int16_t* p, long stride, long offset, unsigned long n);
    void CopyToInt16(int16_t* p, long stride, long offset, unsigned long n) const;
    void CopyFromInt32(const int32_t* p, long stride, long offset, unsigned long n);
    void CopyToInt32(int32_t* p, long stride, long offset, unsigned long n) const;

#ifdef ZEPH_EDITOR_BUILD
    // 24-bit values right-aligned in 32-bit words.
    void CopyFromInt24(const int32_t* p, long stride, long offset, unsigned long n);
    void CopyToInt24(int32_t* p, long stride, long offset, unsigned long n) const;
    // Zeroes samples first .. last-1.
    void ZeroRange(unsigned long first, unsigned long last);

    ZBuffer(const ZBuffer&) = delete;
#else
    ZBuffer(const ZBuffer& other);

    const char* Name() const
    {
        return mName;
    }
    void SetName(const char* name);
    unsigned long Type() const
    {
        return mType;
    }
    void SetType(unsigned long type)
    {
        mType = uint32_t(type);
    }
    ZPort* HomePort() const
    {
        return mHomePort;
    }
    void SetHomePort(ZPort* port)
    {
        mHomePort = port;
    }

    // All Size() samples, the spare ones included.
    void Zero();
    // New uncleared storage for count samples; the contents are not kept. After a failure the buffer
    // owns no samples.
    void Resize(unsigned long count);

    // The 8-bit, float and double From forms and the block copies refuse n > Count() (code -1).
    void CopyFromInt8(const char* p, long stride, long offset, unsigned long n);
    void CopyFromUInt8(const unsigned char* p, long stride, long offset, unsigned long n);
    void CopyToInt8(char* p, long stride, long offset, unsigned long n) const;
    void CopyToUInt8(unsigned char* p, long stride, long offset, unsigned long n) const;
    void CopyFromFloat(const float* p, long stride, long offset, unsigned long n);
    void CopyToFloat(float* p, long stride, long offset, unsigned long n) const;
    void CopyFromDouble(const double* p, long stride, long offset, unsigned long n);
    void CopyToDouble(double* p, long stride, long offset, unsigned long n) const;
    void CopyFromZfloat(const float* src, unsigned long n);
    void CopyToZfloat(float* dst, unsigned long n) const;

    // Ranges use the low 32 bits of their start and length and must lie inside the buffers.
    void ZeroRange(const ZRange& range);
    // Nothing when the range is empty.
    void SetRange(float value, const ZRange& range);
    // Copies src's samples in range to this buffer from offset on.
    void CopyRange(const ZBuffer* src, const ZRange& range, unsigned long offset);
    // Copies min(Count(), src->Count()) samples from the start of src.
    void Copy(const ZBuffer* src);

    // Samples above high become high, otherwise those below low become low; NaN stays.
    void Crop(float low, float high);
    float MaxAbs() const;
    // Starts from -1.0, so a buffer entirely below -1.0 gives -1.0.
    float Max() const;
    bool IsEqual(const ZBuffer* other) const;
    bool IsApproxEqual(const ZBuffer* other, float tolerance) const;
    // Debug dump through ZPRINT.
    void Print() const;

    // The XML form: a "buffer" element with the attributes "name" and "length" and one "data" child
    // whose "values" holds each sample's bit pattern as 8 lower-case hexadecimal digits.
    boost::shared_ptr<ZXMLElement> Extract() const;
    // Restores the samples from `element` (not null). A "length" other than Count() throws code -1 and
    // changes nothing. The buffer takes the element's tag name as its name. "values" is read up to its
    // end or its first group that is not 8 hexadecimal digits; later samples keep their values. Without
    // "values", the older form's attributes i0, i1, ... are read, a missing one giving 0.0.
    void Load(boost::shared_ptr<ZXMLElement> element);
#endif

private:
    uint32_t mCount = 0;
    uint32_t mSize = 0;
    zfloat* mData = nullptr;
    char* mName = nullptr;
    uint32_t mType = 0;
    ZPort* mHomePort = nullptr;
    // While samples are lent: the buffer's own samples and their count and size.
    zfloat* mOwnData = nullptr;
    uint32_t mOwnCount = 0;
    uint32_t mOwnSize = 0;
    bool mLent = false;

    void Allocate(unsigned long count);
    void ThrowIfTooMuch(unsigned long n) const;
};

// The samples of a buffer, for the code that works on them in place.
inline zfloat* Data(ZBuffer* b)
{
    return b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}
inline const zfloat* Data(const ZBuffer* b)
{
    return b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}
inline zfloat* Data(ZBuffer& b)
{
    return b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}

} // namespace orvel
