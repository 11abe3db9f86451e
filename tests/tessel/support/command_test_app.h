#pragma once
// Helpers for the command and menu tests: an application whose registry builds elements and
// documents, with the command layer's services installed, that records the messages reaching it
// (and the window item each carried); handlers that record what is posted to them; XML from text.

#include "baylib/common/ZBayClasses.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/app/ZCommandServices.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/tessel/support/object_test_support.h"
#include "tests/tessel/support/tessel_test_app.h"

#include <string>
#include <vector>

namespace commands_test
{

class CommandsApp : public tessel_test::TestPlugin
{
public:
    CommandsApp()
    {
        orvel::RegisterSignalBayClasses(ClassRegistry());
        orvel::RegisterAudioClasses(ClassRegistry());
        orvel::RegisterDocumentClasses(ClassRegistry());
        orvel::InstallCommandServices();
    }
    void HandleZMessage(boost::shared_ptr<orvel::ZMessage> message) override
    {
        mCodes.push_back(message->what);
        WindowRef window = nullptr;
        mWindows.push_back(message->FindObject("CmdWindow", window) ? window : kNoItem);
        TestPlugin::HandleZMessage(message);
    }
    // Builds the application from a setup text.
    void BuildFrom(const std::string& setup)
    {
        mTexts["setup.xml"] = setup;
        SetResource(orvel::ZString("setup.xml"));
        PostZMessage(boost::shared_ptr<orvel::ZMessage>(new orvel::ZMessage(orvel::ZLOOPERSTART)));
        ProcessAllMessages();
    }

    // Stands for "the message had no CmdWindow item" in mWindows.
    static inline WindowRef const kNoItem = reinterpret_cast<WindowRef>(-1);
    std::vector<long> mCodes;
    std::vector<WindowRef> mWindows;
};

// Counts the messages of each code delivered to it through its looper.
class Recorder : public orvel::ZHandler
{
public:
    explicit Recorder(orvel::ZLooper* looper) : ZHandler("recorder", looper) {}
    void HandleZMessage(boost::shared_ptr<orvel::ZMessage> message) override
    {
        mCodes.push_back(message->what);
    }
    long Count(long what) const
    {
        long n = 0;
        for (long code : mCodes)
            n += code == what;
        return n;
    }
    std::vector<long> mCodes;
};

inline boost::shared_ptr<orvel::ZXMLElement> ReadXML(const std::string& text)
{
    orvel::ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

using tessel_test::objects::Message;
using tessel_test::objects::Str;
using tessel_test::objects::Text;
using tessel_test::objects::Thrown;

} // namespace commands_test
