#pragma once
// A plug-in host that writes down what the plug-in application tells it: edit gestures begun and
// ended on a parameter (TouchControl, ReleaseControl) and values reported (Perform). Install it on a
// ZPlugin with Install(); the parameters are the exposed float and discrete elements under the root,
// in document order, as the plug-in maps them for a real host.

#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/plugin/ZSetParameterFn.h"

#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace tessel_test
{

class RecordingHost : public orvel::ZSetParameterFn
{
public:
    // Maps the exposed elements under `root` and installs a new recording host on the plug-in.
    static boost::shared_ptr<RecordingHost> Install(orvel::ZPlugin& plugin, boost::shared_ptr<orvel::ZElement> root)
    {
        plugin.ConstructElementMap(root);
        boost::shared_ptr<RecordingHost> host(new RecordingHost);
        plugin.SetSetParameterFunc(host);
        return host;
    }

    // "value <index> <value>": a float element's value with "%g", a discrete one's choice index.
    void Perform(boost::shared_ptr<orvel::ZElement> element, long index) override
    {
        char text[64];
        if (element->Type() == orvel::ZFLOAT)
            std::snprintf(text, sizeof text, "value %ld %g", index, double(element->GetZFloat()));
        else if (element->Type() == orvel::ZDISCRETE)
            std::snprintf(text, sizeof text, "value %ld %ld", index, element->GetDiscrete());
        else
            std::snprintf(text, sizeof text, "value %ld ?", index);
        mCalls.push_back(text);
    }
    void TouchControl(long index) override { mCalls.push_back("begin " + std::to_string(index)); }
    void ReleaseControl(long index) override { mCalls.push_back("end " + std::to_string(index)); }

    // The calls of one kind ("begin", "end", "value"), in order.
    std::vector<std::string> Calls(const std::string& kind) const
    {
        std::vector<std::string> out;
        for (const auto& call : mCalls)
            if (call.compare(0, kind.size() + 1, kind + " ") == 0)
                out.push_back(call);
        return out;
    }
    // The begin and end calls only, in order: the gesture brackets.
    std::vector<std::string> Edits() const
    {
        std::vector<std::string> out;
        for (const auto& call : mCalls)
            if (call.rfind("begin ", 0) == 0 || call.rfind("end ", 0) == 0)
                out.push_back(call);
        return out;
    }
    // Every begin is followed by the end of the same parameter before any other begin, and nothing
    // is left open.
    bool EditsPaired() const
    {
        std::string open;
        for (const auto& call : Edits())
        {
            if (call.rfind("begin ", 0) == 0)
            {
                if (!open.empty())
                    return false;
                open = call.substr(6);
            }
            else
            {
                if (open != call.substr(4))
                    return false;
                open.clear();
            }
        }
        return open.empty();
    }
    void Clear() { mCalls.clear(); }

    std::vector<std::string> mCalls;
};

} // namespace tessel_test
