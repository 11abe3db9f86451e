#pragma once
// The bridge from the plug-in application to the host: a changed public element is reported as
// automation of its parameter index with the value normalised to 0 .. 1, and a control gesture as the
// host's begin and end of an edit.
// Thread: the thread that drains the application's queue (the host thread that created the plug-in).

#include "tessel/plugin/ZSetParameterFn.h"

namespace orvel
{

class ZElement;
class ZVSTPlugin;

class ZVSTSetParameterFn : public ZSetParameterFn
{
public:
    // Bound to the effect, which it does not own.
    explicit ZVSTSetParameterFn(ZVSTPlugin* effect) : mEffect(effect) {}
    // The effect the application reports to (the editor's programs menu selects programs through it).
    ZVSTPlugin* Effect() const { return mEffect; }

    void Perform(boost::shared_ptr<ZElement> element, long index) override;
    void TouchControl(long index) override;
    void ReleaseControl(long index) override;

    // A discrete element's choice over (choices - 1), a float element's (value - Min) / (Max - Min), in
    // single precision, unclamped; 0 for other types and for an element with one choice or an empty
    // range, which have no position to report.
    static float NormalizedValue(ZElement& element);

private:
    ZVSTPlugin* mEffect;
};

} // namespace orvel
