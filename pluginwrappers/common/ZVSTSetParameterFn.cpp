/*
 * Turns an element's current value into a position from 0 to 1 and hands it, with its parameter
 * index, to the effect's automation call, while touch and release mark where an edit begins and
 * ends.
 */
#include "pluginwrappers/common/ZVSTSetParameterFn.h"

#include "pluginwrappers/common/ZVSTPlugin.h"
#include "tessel/elements/ZElement.h"

namespace orvel
{

float ZVSTSetParameterFn::NormalizedValue(ZElement& element)
{
    switch (element.Type())
    {
    case ZDISCRETE:
    {
        const float span = float(element.CountDiscreteValues()) - 1.0f;
        // With five choices the span is 4 and choice 2 gives 0.5; a count of 0 or 1 ends here
        // instead of dividing.
        if (!(span > 0.0f))
            return 0.0f;
        return float(element.GetDiscrete()) / span;
    }
    case ZFLOAT:
    {
        const float range = element.Max() - element.Min();
        if (range == 0.0f)
            return 0.0f;
        return (element.GetZFloat() - element.Min()) / range;
    }
    default:
        return 0.0f;
    }
}

void ZVSTSetParameterFn::Perform(boost::shared_ptr<ZElement> element, long index)
{
    if (element)
        mEffect->setParameterAutomated(int32_t(index), NormalizedValue(*element));
}

void ZVSTSetParameterFn::TouchControl(long index)
{
    mEffect->beginEdit(int32_t(index));
}

void ZVSTSetParameterFn::ReleaseControl(long index)
{
    mEffect->endEdit(int32_t(index));
}

} // namespace orvel
