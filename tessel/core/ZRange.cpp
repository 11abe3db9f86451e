/*
 * Half-open spans are compared by their starts and ends, with GetDisjunction building on
 * GetIntersection and trimming fresh copies, so neither input range changes.
 */
#include "tessel/core/ZRange.h"

#include <algorithm>

namespace orvel
{

ZRange::ZRange(boost::shared_ptr<ZRange> other)
{
    // Taking an empty pointer is a caller's error; an empty range at 0 is the harmless answer.
    if (other)
    {
        mStart = other->mStart;
        mLength = other->mLength;
    }
}

void ZRange::Set(int64_t start, int64_t end)
{
    mStart = start;
    mLength = end > start ? end - start : 0;
}

boost::shared_ptr<ZRange> ZRange::GetIntersection(boost::shared_ptr<ZRange> other) const
{
    if (!other)
        return {};
    // Ranges that only touch do not overlap: for 0 to 10 and 10 to 20, the test 10 < 10 fails.
    const bool overlap = (mStart <= other->mStart && other->mStart < End()) ||
                         (other->mStart <= mStart && mStart < other->End());
    if (!overlap)
        return {};
    return boost::shared_ptr<ZRange>(
        new ZRange(std::max(mStart, other->mStart), std::min(End(), other->End())));
}

void ZRange::GetDisjunction(boost::shared_ptr<ZRange> other, boost::shared_ptr<ZRange>& first,
                            boost::shared_ptr<ZRange>& second) const
{
    if (!other || *this == *other)
        return;
    const bool otherFirst = other->mStart < mStart;
    first.reset(new ZRange(otherFirst ? *other : *this));
    second.reset(new ZRange(otherFirst ? *this : *other));
    // For 0 to 10 and 5 to 20 the overlap is 5 to 10, leaving 0 to 5 and 10 to 20; without an
    // overlap both ranges stay whole, ordered by start.
    boost::shared_ptr<ZRange> overlap = GetIntersection(other);
    if (overlap)
    {
        const int64_t laterEnd = std::max(End(), other->End());
        first->Set(first->Start(), overlap->Start());
        second->Set(overlap->End(), laterEnd);
    }
}

} // namespace orvel
