#pragma once
// A half-open span of positions on a signed 64-bit axis: the sample frames that edits, buffers,
// bounces and waveform views work on. A plain value; readers on several threads are fine, but a range
// that is being re-set must not be read at the same time.

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZRange
{
public:
    ZRange() = default;
    // Length is end - start, or 0 when the end lies before the start.
    ZRange(int64_t start, int64_t end) { Set(start, end); }
    // `other` must hold a range.
    explicit ZRange(boost::shared_ptr<ZRange> other);

    void Set(int64_t start, int64_t end);

    int64_t Start() const { return mStart; }
    int64_t Length() const { return mLength; }
    int64_t End() const { return mStart + mLength; }

    // A new range on the heap; the caller owns it.
    ZRange* Copy() const { return new ZRange(*this); }

    // The overlap of the two ranges as a new range, or an empty pointer when they do not overlap.
    boost::shared_ptr<ZRange> GetIntersection(boost::shared_ptr<ZRange> other) const;

    // The parts of the two ranges before (`first`) and after (`second`) their overlap, as new ranges.
    // Equal ranges leave both out-parameters untouched.
    void GetDisjunction(boost::shared_ptr<ZRange> other, boost::shared_ptr<ZRange>& first,
                        boost::shared_ptr<ZRange>& second) const;

    bool operator==(const ZRange& other) const = default;

private:
    int64_t mStart = 0;
    int64_t mLength = 0;
};

} // namespace orvel
