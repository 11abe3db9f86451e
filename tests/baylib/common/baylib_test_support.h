#pragma once
// Helpers for the signal-graph tests: a handler that records what it is sent, XML from text, and a
// test application whose class registry knows the graph's classes.

#include "baylib/common/ZBayClasses.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/tessel/support/tessel_test_app.h"

#include <string>
#include <vector>

namespace baylib_test
{

// Records the code and "elementid" of every message it handles.
class Recorder : public orvel::ZHandler
{
public:
    explicit Recorder(orvel::ZLooper* looper) : ZHandler("recorder", looper) {}
    void HandleZMessage(boost::shared_ptr<orvel::ZMessage> message) override
    {
        long id = 0;
        message->FindObject("elementid", id);
        mCodes.push_back(message->what);
        mIDs.push_back(id);
    }
    std::vector<long> mCodes;
    std::vector<long> mIDs;
};

inline boost::shared_ptr<orvel::ZXMLElement> ReadXML(const std::string& text)
{
    orvel::ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

inline std::string WriteXML(boost::shared_ptr<orvel::ZXMLElement> e)
{
    orvel::ZXMLDocument doc;
    doc.AddChildElement(e, 0);
    return std::string(doc.mText, size_t(doc.mLength));
}

// An application whose registry builds the graph's classes.
class GraphApp : public tessel_test::TestPlugin
{
public:
    GraphApp() { orvel::RegisterBayClasses(ClassRegistry()); }
};

} // namespace baylib_test
