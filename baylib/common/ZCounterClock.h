#pragma once
// The time-stamp counter placed on the steady clock: each reading of the counter is bracketed by two
// reads of the steady clock, and only a reading whose bracket is tight places the counter in time. A
// thread preempted between the reads (a loaded machine does that for milliseconds) makes a wide
// bracket: such a reading is refused, since taking either end would put the counter's rate off by the
// time lost over the span it is measured on.

namespace orvel
{

struct ZCounterReading
{
    unsigned long long ticks = 0;  // the counter
    unsigned long long before = 0; // the steady clock just before, in microseconds
    unsigned long long after = 0;  // and just after
};

// The widest bracket taken as tight: a few reads of the steady clock, even on a virtual machine.
constexpr unsigned long long kCounterBracketMicroseconds = 20;

inline bool ZCounterReadingIsTight(const ZCounterReading& r)
{
    return r.after >= r.before && r.after - r.before <= kCounterBracketMicroseconds;
}

// The steady clock's time of a tight reading: its bracket's middle.
inline unsigned long long ZCounterReadingTime(const ZCounterReading& r)
{
    return r.before + (r.after - r.before) / 2;
}

// Microseconds per tick of the counter between two readings, once they are `span` microseconds apart
// or more; 0 while either is not tight, they are nearer, or the counter did not go forward.
inline double ZCounterRate(const ZCounterReading& start, const ZCounterReading& now, unsigned long long span)
{
    if (!ZCounterReadingIsTight(start) || !ZCounterReadingIsTight(now) || now.ticks <= start.ticks)
        return 0.0;
    const unsigned long long t0 = ZCounterReadingTime(start), t1 = ZCounterReadingTime(now);
    if (t1 < t0 || t1 - t0 < span)
        return 0.0;
    return double(t1 - t0) / double(now.ticks - start.ticks);
}

} // namespace orvel
