// The preference manager and preferences documents: the inner manager built from the setup, the
// messages it passes on or refuses, typed lookups in the current preferences document, and the
// document's hand-ons to the window and audio managers.

#include "tessel/audio/ZAudioBlend.h"
#include "tessel/core/ZColor.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/core/ZException.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tessel/documents/ZPrefsDocument.h"
#include "tests/tessel/support/document_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;
using docs_test::Recorder;

namespace
{

// A document of another class that starts without a file.
class PlainDocument : public ZDocument
{
public:
    using ZDocument::ZDocument;
    bool OpenDocument(boost::shared_ptr<ZFile>) override { return true; }
};

const char* const kPreferences =
    "<preferencemanager><other></other><documentmanager name=\"prefs\" type=\"sdi\"><documenttypes>"
    "<doctype name=\"Preferences\" class=\"ZPrefsDocumentClass\"><dictionary>"
    "<bool name=\"BlendsEnabled\" value=\"true\"></bool>"
    "<int32 name=\"AudioInputBitDepth\" value=\"16\"></int32>"
    "<int32 name=\"AudioInputBitDepth\" value=\"24\"></int32>"
    "<float name=\"AudioOutputSampleRate\" value=\"48000\"></float>"
    "<ZString name=\"AudioDriverModel\" value=\"Silent\"></ZString>"
    "<color name=\"WaveformFillColor\" red=\"1\" green=\"2\" blue=\"3\" alpha=\"4\"></color>"
    "<ZObject name=\"BlendObject\" class=\"ZAudioBlend\"></ZObject>"
    "</dictionary></doctype>"
    "<doctype name=\"Plain\" class=\"PlainDocumentClass\"></doctype>"
    "</documenttypes></documentmanager>"
    "<documentmanager name=\"second\"></documentmanager></preferencemanager>";

class PreferenceTest : public testing::Test
{
protected:
    PreferenceTest()
    {
        mApp.ClassRegistry()->AddClassWithCreator("PlainDocumentClass",
                                                  new ZStandardCreator<PlainDocument>(&mApp));
        docs_test::gReceivers = {&mWindows, &mAudio, &mCommands};
        for (Recorder* r : {&mWindows, &mAudio})
            r->mLog = &mLog;
        // New preferences documents end in a debug listing of the application's manager.
        mApp.UseDocumentManager(mManager.DocumentManager());
    }
    ~PreferenceTest() override { docs_test::gReceivers = {}; }

    static boost::shared_ptr<ZMessage> New(long what, const char* name)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(what));
        if (name)
            message->AddObject("filename", boost::shared_ptr<ZString>(new ZString(name)));
        return message;
    }

    docs_test::DocsApp mApp;
    Recorder mWindows{"win", &mApp};
    Recorder mAudio{"audio", &mApp};
    Recorder mCommands{"cmd", &mApp};
    std::vector<std::string> mLog;
    ZPreferenceManager mManager{ReadXML(kPreferences), &mApp};
};

} // namespace

TEST_F(PreferenceTest, TheFirstDocumentManagerChildBecomesTheInnerManager)
{
    EXPECT_STREQ(mManager.DocumentManager()->mName, "prefs");
    EXPECT_FALSE(mManager.DocumentManager()->IsMDI());
    EXPECT_EQ(mManager.CurrentDocument(), nullptr);
    EXPECT_THROW(ZPreferenceManager(ReadXML("<preferencemanager><other></other></preferencemanager>"), &mApp),
                 ZException);
}

TEST_F(PreferenceTest, LookupsReadTheCurrentPreferencesDocument)
{
    bool enabled = false;
    EXPECT_FALSE(mManager.FindPreferenceObject("BlendsEnabled", enabled));

    mManager.HandleZMessage(New(ZFILENEW, "Preferences"));
    ASSERT_NE(mManager.CurrentDocument(), nullptr);
    EXPECT_TRUE(mManager.FindPreferenceObject("BlendsEnabled", enabled));
    EXPECT_TRUE(enabled);
    long depth = 0;
    EXPECT_TRUE(mManager.FindPreferenceObject("AudioInputBitDepth", depth));
    EXPECT_EQ(depth, 16);
    float rate = 0;
    EXPECT_TRUE(mManager.FindPreferenceObject("AudioOutputSampleRate", rate));
    EXPECT_EQ(rate, 48000.0f);
    boost::shared_ptr<ZString> model;
    EXPECT_TRUE(mManager.FindPreferenceObject("AudioDriverModel", model));
    EXPECT_EQ(docs_test::Text(*model), "Silent");
    ZColor color;
    EXPECT_TRUE(mManager.FindPreferenceObject("WaveformFillColor", color));
    EXPECT_EQ(color, (ZColor{1, 2, 3, 4}));
    boost::shared_ptr<ZAudioBlend> blend;
    EXPECT_TRUE(mManager.FindPreferenceObject("BlendObject", blend));
    EXPECT_NE(blend, nullptr);

    // A missing name, another case or another kind answers false and leaves the value alone.
    bool untouched = false;
    EXPECT_FALSE(mManager.FindPreferenceObject("blendsenabled", untouched));
    long wrongKind = 7;
    EXPECT_FALSE(mManager.FindPreferenceObject("BlendsEnabled", wrongKind));
    EXPECT_EQ(wrongKind, 7);

    // A current document of another class answers nothing.
    mManager.HandleZMessage(New(ZDOCUMENTNEW, "Plain"));
    enabled = false;
    EXPECT_FALSE(mManager.FindPreferenceObject("BlendsEnabled", enabled));
    EXPECT_FALSE(enabled);
}

TEST_F(PreferenceTest, MessagesReachTheInnerManagerOrNobody)
{
    EXPECT_THROW(mManager.HandleZMessage(New(ZFILENEW, nullptr)), ZException);
    EXPECT_THROW(mManager.HandleZMessage(New(ZDOCUMENTNEW, nullptr)), ZException);
    EXPECT_EQ(mManager.CurrentDocument(), nullptr);
    mManager.HandleZMessage(New(ZDOCUMENTNEW, "Preferences"));
    mApp.ProcessAllMessages();
    mLog.clear();

    // The current preferences document hands preference changes on, windows first; a reset stops
    // there, and other codes reach nobody.
    mManager.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZPREFSCHANGED)));
    EXPECT_EQ(mLog, (std::vector<std::string>{"win:2", "audio:2"}));
    mLog.clear();
    for (long what : {long(ZRESET), long(ZELEMENTCHANGED), long(ZQUIT)})
        mManager.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(what)));
    EXPECT_TRUE(mLog.empty());
    mManager.Reset();
    EXPECT_NE(mManager.CurrentDocument(), nullptr);

    auto document = boost::dynamic_pointer_cast<ZPrefsDocument>(mManager.CurrentDocument());
    document->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZELEMENTCHANGED)));
    EXPECT_EQ(mLog, (std::vector<std::string>{"audio:29"}));
}

TEST_F(PreferenceTest, APreferencesDocumentAnswersAsItself)
{
    ZPrefsDocument document(ReadXML("<doctype></doctype>"), &mApp);
    EXPECT_EQ(document.Dictionary(), nullptr);
    EXPECT_TRUE(document.OpenDocument({}));
    EXPECT_TRUE(document.IsA("ZPrefsDocumentClass"));
    EXPECT_FALSE(document.IsA("ZDocumentClass"));
}
