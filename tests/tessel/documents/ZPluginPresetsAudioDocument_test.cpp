// Plug-in documents: the <preset> wrapper that is both preset file and host chunk, the Save Preset
// command, the factory presets the host sees as programs, and the four preset memories. A document
// made by a document manager from XML, with a small bay network, saves a preset file and loads it
// back, and reads back the chunk it writes.

#include "platform/alert/alert.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/core/ZException.h"
#include "tessel/documents/ZPluginPresetsAudioDocument.h"
#include "tests/tessel/support/document_test_support.h"
#include "tests/tessel/support/file_test_folder.h"

#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;

namespace
{

std::string Flag(const char* name)
{
    return std::string("<element name=\"") + name +
           "\" class=\"ZElementClass\" type=\"ZDISCRETE\" int32value=\"0\"><discrete name=\"off\" "
           "value=\"0\">"
           "</discrete><discrete name=\"on\" value=\"1\"></discrete></element>";
}

std::string FactoryPreset(const char* name, const char* level, const char* version = "1.0")
{
    return std::string("<preset name=\"") + name + "\" class=\"ZPluginAudioDocumentClass\" version=\"" +
           version + "\"><document><elements><element name=\"level\" floatvalue=\"" + level +
           "\"></element></elements></document></preset>";
}

// The plug-in's setup: a manager whose one document type is the presets document, with its
// elements, an input -> thru and a meter network, and three factory presets.
const std::string kSetup =
    "<documentmanager name=\"Marlo\"><documenttypes>"
    "<doctype name=\"Marlo\" class=\"ZPluginPresetsAudioDocumentClass\"><elements>"
    "<element name=\"level\" class=\"ZElementClass\" type=\"ZFLOAT\" archivable=\"true\" floatvalue=\"0.5\" "
    "min=\"0\" max=\"1\"></element>" +
    Flag("PresetAActive") + Flag("PresetBActive") + Flag("PresetCActive") + Flag("PresetDActive") +
    "</elements><networks>"
    "<network type=\"input\"><bay name=\"in\" class=\"ZSignalBayClass\"><bays>"
    "<bay name=\"thru\" class=\"ZThruBayClass\" numchannels=\"2\"></bay></bays></bay></network>"
    "<network type=\"output\"><bay name=\"out\" class=\"ZSignalBayClass\"><bays>"
    "<bay name=\"thru\" class=\"ZThruBayClass\" numchannels=\"2\"></bay>"
    "<bay name=\"meter\" class=\"ZMeterBayClass\" numchannels=\"2\"></bay></bays><routes>"
    "<route outbay=\"thru\" export=\"0\" inbay=\"meter\" import=\"0\"></route>"
    "<route outbay=\"thru\" export=\"1\" inbay=\"meter\" import=\"1\"></route></routes>"
    "<publish bay=\"thru\" import=\"0\"></publish><publish bay=\"thru\" import=\"1\"></publish>"
    "<publish bay=\"meter\" export=\"0\"></publish><publish bay=\"meter\" export=\"1\"></publish>"
    "</bay></network></networks><presets>" +
    FactoryPreset("Init", "0.5") + "<other name=\"skip\"></other>" + FactoryPreset("Quiet", "0.1") +
    FactoryPreset("Loud", "0.9") + "</presets><presets>" + FactoryPreset("Extra", "0.3") +
    "</presets></doctype></documenttypes></documentmanager>";

class PluginDocumentTest : public FileTestFolder
{
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        platform::alert::ClearRecordedAlerts();
        mManager = std::make_unique<ZDocumentManager>(ReadXML(kSetup), &mApp);
        boost::shared_ptr<ZMessage> make(new ZMessage(ZDOCUMENTNEW));
        make->AddObject("filename", boost::shared_ptr<ZString>(new ZString("Marlo")));
        mManager->HandleZMessage(make);
        mDocument = boost::dynamic_pointer_cast<ZPluginPresetsAudioDocument>(mManager->Document(0));
        ASSERT_NE(mDocument, nullptr);
    }
    void TearDown() override
    {
        mDocument.reset();
        mManager.reset();
        platform::alert::ClearRecordedAlerts();
        FileTestFolder::TearDown();
    }
    boost::shared_ptr<ZElement> Element(const char* name)
    {
        boost::shared_ptr<ZElement> element;
        EXPECT_TRUE(mDocument->GetElement(ZString(name), element)) << name;
        return element;
    }
    float Level() { return Element("level")->GetZFloat(); }
    std::string Chunk()
    {
        boost::shared_ptr<ZXMLElement> root(new ZXMLElement());
        mDocument->SavePreset(root);
        return PresetText(root);
    }
    // What a host's chunk reader does: the top-level <document>, else the top-level <preset>.
    void SetChunk(const std::string& text)
    {
        ZXMLDocument xml(text.data(), int(text.size()));
        auto element = xml.GetChildElement("document", 0);
        if (!element)
            element = xml.GetChildElement("preset", 0);
        if (element)
            mDocument->LoadPreset(element);
    }
    void Send(long what) { mDocument->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(what))); }
    std::vector<long> Flags()
    {
        std::vector<long> flags;
        for (const char* name : {"PresetAActive", "PresetBActive", "PresetCActive", "PresetDActive"})
            flags.push_back(Element(name)->GetDiscrete());
        return flags;
    }

    docs_test::DocsApp mApp;
    std::unique_ptr<ZDocumentManager> mManager;
    boost::shared_ptr<ZPluginPresetsAudioDocument> mDocument;
};

} // namespace

TEST_F(PluginDocumentTest, ItAnswersAsAPresetsDocument)
{
    for (const char* name : {"ZPluginPresetsAudioDocumentClass", "ZAudioDocumentClass", "ZDocumentClass",
                             "ZHandlerClass", "ZObject"})
        EXPECT_TRUE(mDocument->IsA(name)) << name;
    for (const char* name : {"ZPluginAudioDocumentClass", "ZElementClass"})
        EXPECT_FALSE(mDocument->IsA(name)) << name;
    ZPluginAudioDocument plain(ReadXML("<doctype></doctype>"), &mApp);
    EXPECT_TRUE(plain.IsA("ZPluginAudioDocumentClass"));
    plain.SetDirty(true);
    EXPECT_TRUE(plain.AboutToClose());
    EXPECT_TRUE(plain.OpenDocument(File("never-read.xml")));
    EXPECT_FALSE(Present("never-read.xml"));
}

TEST_F(PluginDocumentTest, TheChunkIsAPresetThatReadsBack)
{
    const std::string chunk = Chunk();
    EXPECT_EQ(
        chunk.rfind("<preset name=\"Untitled Marlo 1\" class=\"ZPluginAudioDocumentClass\" version=\"1.0\">\n"
                    "<document name=\"Untitled Marlo 1\" class=\"ZAudioDocumentClass\">\n",
                    0),
        0u);
    Element("level")->SetZFloat(0.75f, false, nullptr);
    Element("meterRMSHold")->SetDiscrete(6, false, nullptr);
    // The meter's default attack lies below its own range, and loading clamps into the range: give
    // it a value inside, so that the text read back can equal the text written.
    Element("meterAttackTime")->SetZFloat(2000.0f, false, nullptr);
    const std::string changed = Chunk();
    mDocument->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZSETDEFAULTS)));
    Element("level")->SetZFloat(0.2f, false, nullptr);
    SetChunk(changed);
    EXPECT_EQ(Level(), 0.75f);
    EXPECT_EQ(Element("meterRMSHold")->GetDiscrete(), 6);
    EXPECT_EQ(Chunk(), changed);

    // A chunk that is the document alone reads the same way.
    Element("level")->SetZFloat(0.2f, false, nullptr);
    SetChunk(
        changed.substr(changed.find("<document"), changed.rfind("</preset>") - changed.find("<document")));
    EXPECT_EQ(Level(), 0.75f);
}

TEST_F(PluginDocumentTest, ABadPresetIsRefusedWithAnAlert)
{
    for (const char* version : {"1.00", "2.0", ""})
        mDocument->LoadPreset(ReadXML(FactoryPreset("x", "0.9", version)));
    mDocument->LoadPreset(ReadXML("<preset version=\"1.0\"></preset>"));
    EXPECT_EQ(Level(), 0.5f);
    auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 4u);
    EXPECT_EQ(alerts[0].title, "Could not load preset");
    EXPECT_EQ(alerts[0].text, "Incorrect Preset version.");
    EXPECT_EQ(alerts[3].text, "Corrupted Preset file.");
    EXPECT_THROW(mDocument->LoadPreset({}), ZException);
}

TEST_F(PluginDocumentTest, FactoryPresetsAreTheHostsPrograms)
{
    EXPECT_EQ(mDocument->NumPresets(), 3);
    EXPECT_EQ(docs_test::Text(mDocument->GetPresetName(1)), "Quiet");
    EXPECT_EQ(docs_test::Text(mDocument->GetPresetName(3)), "Init");
    mDocument->ActivatePreset(3);
    EXPECT_EQ(Level(), 0.5f);
    mDocument->ActivatePreset(2);
    EXPECT_EQ(Level(), 0.9f);
    EXPECT_EQ(Flags(), (std::vector<long>{0, 0, 0, 0}));

    ZPluginPresetsAudioDocument bare(ReadXML("<doctype></doctype>"), &mApp);
    EXPECT_EQ(bare.NumPresets(), 1);
    EXPECT_EQ(docs_test::Text(bare.GetPresetName(0)), "Init");
    bare.ActivatePreset(0);
}

TEST_F(PluginDocumentTest, PresetMemoriesSaveAndRecallTheWholeState)
{
    // Recalling an empty memory changes nothing.
    Send(PLUGINRECALLPRESETA);
    EXPECT_EQ(Flags(), (std::vector<long>{0, 0, 0, 0}));

    Element("level")->SetZFloat(0.25f, false, nullptr);
    Send(PLUGINSAVETOPRESETB);
    Element("level")->SetZFloat(0.3f, false, nullptr);
    Send(PLUGINSAVETOPRESETC);
    Element("level")->SetZFloat(0.35f, false, nullptr);
    Send(PLUGINSAVETOPRESETC);
    Element("level")->SetZFloat(0.4f, false, nullptr);
    Send(PLUGINSAVETOPRESETD);
    Element("level")->SetZFloat(0.45f, false, nullptr);
    Send(PLUGINSAVETOPRESETA);
    EXPECT_EQ(Flags(), (std::vector<long>{0, 0, 0, 0}));

    struct Case
    {
        long recall;
        float level;
        std::vector<long> flags;
    };
    for (const Case& c :
         {Case{PLUGINRECALLPRESETB, 0.25f, {0, 1, 0, 0}}, Case{PLUGINRECALLPRESETC, 0.35f, {0, 0, 1, 0}},
          Case{PLUGINRECALLPRESETD, 0.4f, {0, 0, 0, 1}}, Case{PLUGINRECALLPRESETA, 0.45f, {1, 0, 0, 0}},
          Case{PLUGINRECALLPRESETB, 0.25f, {0, 1, 0, 0}}})
    {
        Element("level")->SetZFloat(0.9f, false, nullptr);
        Send(c.recall);
        EXPECT_EQ(Level(), c.level) << c.recall;
        EXPECT_EQ(Flags(), c.flags) << c.recall;
    }
    mDocument->SaveToPresetMemory(4);
    mDocument->RecallFromPresetMemory(-1);
}

TEST_F(PluginDocumentTest, ThePresetFileItSavesLoadsBack)
{
    Element("level")->SetZFloat(0.8f, false, nullptr);
    Element("meterRMSHold")->SetDiscrete(4, false, nullptr);
    mApp.mChosen = File("Untitled.xml");
    Send(ZPRESETSAVE);
    EXPECT_EQ(ReadFile("Untitled.xml"), Chunk());
    EXPECT_EQ(mApp.mSaveTypes, 1);

    Element("level")->SetZFloat(0.1f, false, nullptr);
    Element("meterRMSHold")->SetDiscrete(0, false, nullptr);
    Send(ZPRESETLOAD);
    EXPECT_EQ(Level(), 0.8f);
    EXPECT_EQ(Element("meterRMSHold")->GetDiscrete(), 4);
    EXPECT_EQ(mApp.mDialogs, (std::vector<std::string>{"Save Preset", "Load Preset"}));
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());

    // A file that is not XML ends in the alert and leaves the document as it was.
    WriteFile("Untitled.xml", "\x01\x02 not xml <<<");
    Send(ZPRESETLOAD);
    EXPECT_EQ(Level(), 0.8f);
    ASSERT_EQ(platform::alert::RecordedAlerts().size(), 1u);
    EXPECT_EQ(platform::alert::RecordedAlerts()[0].title, "Invalid File");
}
