// The plug-in document: its root bay from the "bay" child on the audio manager's signal looper, what
// it writes back, where it looks elements up, and its forwarding to the bay.

#include "baylib/common/ZSignalBay.h"
#include "baylib/common/ZSignalLooper.h"
#include "baylib/common/ZSignalPort.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audiomgr/ZPluginAudioMgr.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugindocument/ZPluginDocument.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>

using namespace orvel;

namespace
{

// A plug-in application with the plug-in audio manager, as a plug-in's setup makes it.
class PluginApp : public tessel_test::TestPlugin
{
public:
    PluginApp()
    {
        RegisterSignalBayClasses(ClassRegistry());
        RegisterDocumentClasses(ClassRegistry());
        RegisterPluginDocumentClass(ClassRegistry());
        auto* manager = new ZPluginAudioManager();
        mAudioManager = manager;
        manager->SetAudioDriverConfig({}, {}, {}, 44100.0f, 2, 16, 44100.0f, 2, 16);
    }
    ~PluginApp() override
    {
        delete mAudioManager;
        mAudioManager = nullptr;
    }
};

boost::shared_ptr<ZXMLElement> ReadXML(const std::string& text)
{
    ZXMLDocument document(text.data(), int(text.size()));
    return document.GetChildElement(0);
}

std::string Element(const char* name, const char* value)
{
    return std::string("<element name=\"") + name +
           "\" class=\"ZElementClass\" type=\"ZFLOAT\" archivable=\"true\" min=\"0\" max=\"10\" "
           "floatvalue=\"" +
           value + "\"></element>";
}

// The root bay names another class: it is still built as a plain signal bay.
const std::string kDocument =
    "<plugindoc name=\"Plug\" class=\"ZPluginDocumentClass\"><elements>" + Element("level", "1") +
    Element("own", "2") +
    "</elements><bay name=\"root\" class=\"ZThruBayClass\"><bays>"
    "<bay name=\"thru\" class=\"ZThruBayClass\" numchannels=\"2\"></bay>"
    "<bay name=\"level bay\" class=\"ZElementBayClass\">" +
    Element("level", "7") +
    "</bay></bays>"
    "<publish bay=\"thru\" import=\"0\"></publish><publish bay=\"thru\" import=\"1\"></publish>"
    "<publish bay=\"thru\" export=\"0\"></publish><publish bay=\"thru\" export=\"1\"></publish>"
    "</bay></plugindoc>";

class PluginDocumentTest : public testing::Test
{
protected:
    boost::shared_ptr<ZPluginDocument> Make(const std::string& xml)
    {
        return boost::shared_ptr<ZPluginDocument>(new ZPluginDocument(ReadXML(xml), &mApp));
    }
    PluginApp mApp;
};

} // namespace

TEST_F(PluginDocumentTest, WithoutABayNoDocumentIsMade)
{
    try
    {
        Make("<plugindoc name=\"Plug\" class=\"ZPluginDocumentClass\"></plugindoc>");
        FAIL() << "no exception";
    }
    catch (const ZException& error)
    {
        Zboost_char_array text(error.Message());
        EXPECT_STREQ(text.get(), "Plugin Document does not contain a Bay.");
        EXPECT_EQ(error.Code(), -1);
    }
}

TEST_F(PluginDocumentTest, BuildsAPlainSignalBayOnTheSignalLooperAndForwardsToIt)
{
    auto document = boost::dynamic_pointer_cast<ZPluginDocument>(
        mApp.ClassRegistry()->ClassInstance("ZPluginDocumentClass", ReadXML(kDocument)));
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->IsA("ZPluginDocumentClass"));
    EXPECT_TRUE(document->IsA("ZDocumentClass"));
    const ZSignalBay& bay = *document->Bay();
    EXPECT_EQ(typeid(bay), typeid(ZSignalBay));
    EXPECT_EQ(document->Bay()->Looper(), mApp.AudioManager()->SignalLooper().get());
    EXPECT_EQ(document->InputChannels(), 2);
    EXPECT_EQ(document->OutputChannels(), 2);
    EXPECT_EQ(document->ControlImports(), 0);
    EXPECT_EQ(document->NumPresets(), 0);
    EXPECT_EQ(document->Latency(), 0u);
    EXPECT_EQ(document->GetAudioImport(1), document->Bay()->GetAudioImport(1));
    EXPECT_EQ(document->GetAudioExport(0), document->Bay()->GetAudioExport(0));
    auto thru = boost::static_pointer_cast<ZSignalBay>(document->Bay()->FindBay("thru"));
    ASSERT_TRUE(thru);
    document->Init();
    ASSERT_TRUE(thru->GetAudioExport(0)->OwnBuffer());
    EXPECT_EQ(thru->GetAudioExport(0)->OwnBuffer()->Count(), thru->MaxBuffer());
    // A new buffer size reaches every bay and their port buffers; a rate reaches the root bay.
    document->SetBufferSize(256);
    EXPECT_EQ(document->Bay()->MaxBuffer(), 256u);
    EXPECT_EQ(thru->MaxBuffer(), 256u);
    EXPECT_EQ(thru->GetAudioExport(0)->OwnBuffer()->Count(), 256u);
    document->SetSampleRate(48000.0f);
    EXPECT_EQ(document->Bay()->SampleRate(), 48000.0f);
    // Settings without a bay, or a bay without presets, change nothing; a bay's presets are taken.
    document->LoadSettings(ReadXML("<settings></settings>"));
    document->LoadSettings(ReadXML("<settings><bay></bay></settings>"));
    EXPECT_EQ(document->NumPresets(), 0);
    document->LoadSettings(
        ReadXML("<settings><bay><presets><preset name=\"A\"></preset></presets></bay></settings>"));
    EXPECT_EQ(document->NumPresets(), 1);
}

TEST_F(PluginDocumentTest, FindsTheBaysElementsFirst)
{
    auto document = Make(kDocument);
    boost::shared_ptr<ZElement> found;
    ASSERT_TRUE(document->GetElement(ZString("level"), found));
    EXPECT_FLOAT_EQ(found->GetZFloat(), 7.0f);
    ASSERT_TRUE(document->GetElement(ZString("own"), found));
    EXPECT_FLOAT_EQ(found->GetZFloat(), 2.0f);
    EXPECT_FALSE(document->GetElement(ZString("missing"), found));
}

TEST_F(PluginDocumentTest, WritesOnlyItsHeaderAndTheBay)
{
    auto document = Make(kDocument);
    boost::shared_ptr<ZXMLElement> written = document->Extract();
    ASSERT_TRUE(written);
    EXPECT_STREQ(written->Name(), "plugindoc");
    EXPECT_TRUE(written->IsValue("name", "Plug"));
    EXPECT_TRUE(written->IsValue("class", "ZPluginDocumentClass"));
    ASSERT_EQ(written->NumChildElements(), 1);
    boost::shared_ptr<ZXMLElement> bay = written->GetChildElement("bay", 0);
    ASSERT_TRUE(bay);
    EXPECT_TRUE(bay->IsValue("name", "root"));
    EXPECT_TRUE(bay->IsValue("class", "ZSignalBayClass"));
    // What it wrote reads back: the element's text is its content, under the header's tag.
    const std::string text = "<plugindoc name=\"Plug\" class=\"ZPluginDocumentClass\">" +
                             std::string(written->mText, size_t(written->mLength)) + "</plugindoc>";
    boost::shared_ptr<ZPluginDocument> again = Make(text);
    ASSERT_TRUE(again);
    // The bays come back by name with the element bay's value; bays are written with the plain
    // signal bay header, so their channel counts are not part of what reads back.
    EXPECT_EQ(again->Bay()->CountBays(), 2);
    EXPECT_TRUE(again->Bay()->FindBay("thru"));
    boost::shared_ptr<ZElement> level;
    ASSERT_TRUE(again->GetElement(ZString("level"), level));
    EXPECT_FLOAT_EQ(level->GetZFloat(), 7.0f);
}
