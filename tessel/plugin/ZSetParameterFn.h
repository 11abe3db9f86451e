#pragma once
// How a plug-in application reports to its host wrapper: a mapped element changed (Perform), or the
// user began or ended a gesture on one. The wrapper supplies the concrete class and converts values
// to the host's scale itself.

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZElement;

class ZSetParameterFn
{
public:
    virtual ~ZSetParameterFn() = default;
    virtual void Perform(boost::shared_ptr<ZElement> element, long index) = 0;
    virtual void TouchControl(long index) = 0;
    virtual void ReleaseControl(long index) = 0;
    virtual bool SetControlValue(boost::shared_ptr<ZElement> element, long index, float value)
    {
        return false;
    }
    virtual bool GetControlValue(boost::shared_ptr<ZElement> element, long index, float& value)
    {
        return false;
    }
};

} // namespace orvel
