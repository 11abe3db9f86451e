// Audio documents: networks and the format element built from XML, the <document> preset form and
// its reading (checked whole before anything changes, floats clamped), the undo, redo, defaults,
// reset and current-document messages, and the preset file commands.

#include "baylib/common/ZSignalBay.h"
#include "platform/alert/alert.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZTransactionManager.h"
#include "tessel/documents/ZAudioDocument.h"
#include "tessel/documents/ZAudioFormatElement.h"
#include "tests/tessel/support/document_test_support.h"
#include "tests/tessel/support/file_test_folder.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace orvel;
using docs_test::ReadXML;

namespace
{

const char* const kElements =
    "<elements>"
    "<element name=\"level\" class=\"ZElementClass\" type=\"ZFLOAT\" archivable=\"true\" floatvalue=\"0.5\" "
    "min=\"0\" max=\"1\"></element>"
    "<element name=\"mode\" class=\"ZElementClass\" type=\"ZDISCRETE\" archivable=\"true\" int32value=\"0\">"
    "<discrete name=\"a\" value=\"0\"></discrete><discrete name=\"b\" value=\"1\"></discrete>"
    "<discrete name=\"c\" value=\"2\"></discrete></element>"
    "<element name=\"span\" class=\"ZElementClass\" type=\"ZRANGE\" archivable=\"true\" rangeStart=\"0\" "
    "rangeEnd=\"9\" rangeMin=\"0\" rangeMax=\"99\"></element>"
    "<element name=\"hidden\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"3\"></element>"
    "</elements>";

std::string Network(const char* type, const char* bay, const char* meter)
{
    return std::string("<network type=\"") + type + "\"><bay name=\"" + bay +
           "\" class=\"ZSignalBayClass\"><bays><bay name=\"" + meter +
           "\" class=\"ZMeterBayClass\" numchannels=\"2\"></bay></bays></bay></network>";
}

// The output network comes first in the setup, an unknown type is skipped.
const std::string kDocument = std::string("<doctype name=\"Main\" class=\"ZAudioDocumentClass\">") +
                              kElements + "<networks>" + Network("output", "out", "meter") +
                              Network("sideways", "odd", "oddmeter") + Network("input", "in", "inmeter") +
                              "</networks></doctype>";

// Counts the hooks the commands call.
class CountingDocument : public ZAudioDocument
{
public:
    using ZAudioDocument::ZAudioDocument;
    void ResetCommandStates() override { mResets++; }
    void SetBusyDocumentState() override { mHooks += "busy "; }
    void SetReadyDocumentState() override { mHooks += "ready "; }
    int mResets = 0;
    std::string mHooks;
};

// Puts an element's float at one of two values, alternately.
class FloatMemo : public ZMemo
{
public:
    FloatMemo(boost::shared_ptr<ZElement> element, float to)
        : mElement(element), mTo(to), mFrom(element->GetZFloat())
    {
    }
    void Apply() override
    {
        mElement->SetZFloat(mToggle ? mFrom : mTo, false, nullptr);
        mToggle = !mToggle;
    }

private:
    boost::shared_ptr<ZElement> mElement;
    float mTo;
    float mFrom;
    bool mToggle = false;
};

class AudioDocumentTest : public FileTestFolder
{
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        mDocument.reset(new CountingDocument(ReadXML(kDocument), &mApp));
        mDocument->SetName("Init");
    }
    void TearDown() override
    {
        mDocument.reset();
        FileTestFolder::TearDown();
    }
    boost::shared_ptr<ZElement> Element(const char* name)
    {
        boost::shared_ptr<ZElement> element;
        EXPECT_TRUE(mDocument->GetElement(ZString(name), element)) << name;
        return element;
    }
    std::string Preset()
    {
        boost::shared_ptr<ZXMLElement> root(new ZXMLElement());
        mDocument->SavePreset(root);
        return PresetText(root);
    }
    void Scramble()
    {
        Element("level")->SetZFloat(0.9f, false, nullptr);
        Element("mode")->SetDiscrete(2, false, nullptr);
        Element("meterRMSHold")->SetDiscrete(7, false, nullptr);
    }
    void ExpectSaved()
    {
        EXPECT_EQ(Element("level")->GetZFloat(), 0.5f);
        EXPECT_EQ(Element("mode")->GetDiscrete(), 0);
        EXPECT_EQ(Element("meterRMSHold")->GetDiscrete(), 2);
    }
    static boost::shared_ptr<ZMessage> Message(long what)
    {
        return boost::shared_ptr<ZMessage>(new ZMessage(what));
    }

    docs_test::DocsApp mApp;
    boost::shared_ptr<CountingDocument> mDocument;
};

} // namespace

TEST_F(AudioDocumentTest, NetworksAndTheFormatBecomeChildElements)
{
    ASSERT_NE(mDocument->GetOutputSignalBay(), nullptr);
    ASSERT_NE(mDocument->GetInputSignalBay(), nullptr);
    EXPECT_STREQ(mDocument->GetOutputSignalBay()->mName, "out");
    EXPECT_EQ(mDocument->GetSourceBay(), nullptr);
    EXPECT_EQ(mDocument->Latency(), long(mDocument->GetOutputSignalBay()->Latency()));
    // The setup's elements, each network's element in XML order, then the format.
    ASSERT_EQ(mDocument->NumChildren(), 7);
    boost::shared_ptr<ZElement> child;
    mDocument->Child(child, 6);
    EXPECT_EQ(child, mDocument->AudioFormat());
    EXPECT_STREQ(child->mName, "audioformat");
    EXPECT_FALSE(child->IsArchivable());
    mDocument->Child(child, 4);
    EXPECT_EQ(child, mDocument->GetOutputSignalBay()->Element());
    for (const char* name : {"ZAudioDocumentClass", "ZDocumentClass", "ZHandlerClass", "ZObject"})
        EXPECT_TRUE(mDocument->IsA(name)) << name;
    EXPECT_FALSE(mDocument->IsA("ZElementClass"));
}

TEST_F(AudioDocumentTest, ADocumentWithoutNetworksWritesEmptyLists)
{
    ZAudioDocument plain(ReadXML("<doctype></doctype>"), &mApp);
    EXPECT_EQ(plain.GetInputSignalBay(), nullptr);
    EXPECT_EQ(plain.GetOutputSignalBay(), nullptr);
    EXPECT_EQ(plain.Latency(), 0);
    boost::shared_ptr<ZXMLElement> root(new ZXMLElement());
    plain.SavePreset(root);
    EXPECT_EQ(PresetText(root),
              "<document name=\"\" class=\"ZAudioDocumentClass\">\n<networks>\n</networks>\n"
              "<elements>\n</elements>\n</document>\n");
}

TEST_F(AudioDocumentTest, ThePresetWritesInputFirstAndOnlyArchivableElements)
{
    const std::string text = Preset();
    EXPECT_EQ(text.rfind("<document name=\"Init\" class=\"ZAudioDocumentClass\">\n<networks>\n", 0), 0u);
    EXPECT_LT(text.find("<network type=\"input\">"), text.find("<network type=\"output\">"));
    EXPECT_NE(text.find("name=\"level\""), std::string::npos);
    EXPECT_EQ(text.find("name=\"hidden\""), std::string::npos);
    EXPECT_EQ(text.find("audioformat"), std::string::npos);
    EXPECT_EQ(text.find("oddmeter"), std::string::npos);
}

TEST_F(AudioDocumentTest, LoadingAPresetRestoresTheOutputBayAndTheElements)
{
    const std::string text = Preset();
    Scramble();
    ZXMLDocument xml(text.data(), int(text.size()));
    mDocument->LoadPreset(xml.GetChildElement("document", 0));
    ExpectSaved();

    // A <preset> wrapper is read through to its <document>; unknown names are skipped.
    Scramble();
    const std::string wrapped =
        "<preset version=\"1.0\">" + text.substr(0, text.find("</elements>")) +
        "<element name=\"nobody\" floatvalue=\"1\"></element></elements></document></preset>";
    mDocument->LoadPreset(ReadXML(wrapped));
    ExpectSaved();
    EXPECT_THROW(mDocument->LoadPreset({}), ZException);
    EXPECT_THROW(mDocument->LoadPreset(ReadXML("<preset version=\"1.0\"></preset>")), ZException);
}

TEST_F(AudioDocumentTest, AValueThatCannotBeTakenRefusesTheWholePreset)
{
    struct Case
    {
        const char* entry;
    };
    for (const char* entry :
         {"<element name=\"level\" floatvalue=\"nan\"></element>",
          "<element name=\"level\" floatvalue=\"inf\"></element>",
          "<element name=\"mode\" int32value=\"3\"></element>",
          "<element name=\"mode\" int32value=\"-1\"></element>", "<element name=\"mode\"></element>",
          "<element name=\"span\" rangeStart=\"0\" rangeEnd=\"9223372036854775807\"></element>"})
    {
        // Good values come first: none of them may be applied.
        const std::string xml = std::string("<document><bay><bays><bay name=\"meter\"><element name=\"ZBay\">"
                                            "<subelements><element name=\"meterRMSHold\" int32value=\"5\">"
                                            "</element></subelements></element></bay></bays></bay><elements>"
                                            "<element name=\"level\" floatvalue=\"0.1\"></element>") +
                                entry + "</elements></document>";
        EXPECT_THROW(mDocument->LoadPreset(ReadXML(xml)), ZException) << entry;
        ExpectSaved();
    }
    // A bay's own entry under another name than its group is refused before anything changes too.
    EXPECT_THROW(
        mDocument->LoadPreset(ReadXML("<document><bay><bays><bay name=\"meter\"><element name=\"Other\">"
                                      "</element></bay></bays></bay><elements><element name=\"level\" "
                                      "floatvalue=\"0.1\"></element></elements></document>")),
        ZException);
    ExpectSaved();
}

TEST_F(AudioDocumentTest, FloatValuesAreClampedToTheirRange)
{
    struct Case
    {
        const char* value;
        float expected;
    };
    for (const Case& c : {Case{"7", 1.0f}, Case{"-3", 0.0f}, Case{"0.25", 0.25f}})
    {
        mDocument->LoadPreset(
            ReadXML(std::string("<document><elements><element name=\"level\" floatvalue=\"") + c.value +
                    "\"></element></elements></document>"));
        EXPECT_EQ(Element("level")->GetZFloat(), c.expected) << c.value;
    }
}

// A preset that names elements again and again (as a host's chunk may, by the hundred thousand):
// each element keeps the value of its last entry, the ranges and clamping apply as for one entry,
// and a watcher is told of each change once, in the order of the first entries, with the discrete
// element's choice notice for each of its entries, as loading the entries one by one tells it.
TEST_F(AudioDocumentTest, RepeatedEntriesLeaveTheLastValueAndOneChangeNoticeAnElement)
{
    // What the watcher takes, on a looper of its own that is drained by hand.
    class Watcher : public ZHandler
    {
    public:
        explicit Watcher(ZLooper* looper) : ZHandler("watcher", looper) {}
        void HandleZMessage(boost::shared_ptr<ZMessage> message) override
        {
            long id = 0;
            message->FindObject("elementid", id);
            mSeen.emplace_back(message->what, id);
        }
        std::vector<std::pair<long, long>> mSeen;
    };
    ZLooper looper("watcher", nullptr);
    Watcher watcher(&looper);
    const auto level = Element("level"), mode = Element("mode"), span = Element("span");
    for (const auto& element : {level, mode, span})
        element->AddTarget(&watcher);
    looper.ProcessAllMessages();
    watcher.mSeen.clear();

    std::string entries;
    for (int i = 0; i < 50; ++i)
        entries += "<element name=\"level\" floatvalue=\"0." + std::to_string(i % 10) +
                   "\"></element><element name=\"mode\" int32value=\"" + std::to_string(i % 3) +
                   "\"></element>";
    // The last of 50 entries each: level 0.9, mode 49 % 3 = 1; then level 7 (clamped to its
    // maximum, 1), and the span once.
    entries += "<element name=\"level\" floatvalue=\"7\"></element><element name=\"span\" "
               "rangeStart=\"2\" rangeEnd=\"5\" rangeMin=\"0\" rangeMax=\"99\"></element>";
    mDocument->LoadPreset(ReadXML("<document><elements>" + entries + "</elements></document>"));
    EXPECT_EQ(level->GetZFloat(), 1.0f);
    EXPECT_EQ(mode->GetDiscrete(), 1);
    EXPECT_EQ(span->GetZRange()->Start(), 2);

    looper.ProcessAllMessages();
    const long l = level->ElementID(), m = mode->ElementID(), s = span->ElementID();
    // By hand, loading entry after entry: level's change (the first entry; the later ones find it
    // waiting), then mode's choice notice and its change, mode's choice notice again for each of
    // its 49 other entries, and span's change; clamping level finds its change waiting too.
    std::vector<std::pair<long, long>> expected{
        {ZELEMENTCHANGED, l}, {ZELEMENTUPDATED, m}, {ZELEMENTCHANGED, m}};
    for (int i = 1; i < 50; ++i)
        expected.emplace_back(ZELEMENTUPDATED, m);
    expected.emplace_back(ZELEMENTCHANGED, s);
    EXPECT_EQ(watcher.mSeen, expected);
    for (const auto& element : {level, mode, span})
        element->RemoveTarget(&watcher);
}

TEST_F(AudioDocumentTest, UndoAndRedoGoThroughTheTransactions)
{
    auto undo = mDocument->GetTransactionManager();
    auto level = Element("level");
    undo->BeginTransaction(boost::shared_ptr<ZString>(new ZString("Level")));
    boost::shared_ptr<ZMemo> first(new FloatMemo(level, 0.75f));
    first->Apply();
    undo->AddMemo(first);
    boost::shared_ptr<ZMemo> second(new FloatMemo(level, 1.0f));
    second->Apply();
    undo->AddMemo(second);
    undo->EndTransaction();
    EXPECT_EQ(level->GetZFloat(), 1.0f);

    mDocument->HandleZMessage(Message(ZUNDO));
    EXPECT_EQ(level->GetZFloat(), 0.5f);
    mDocument->HandleZMessage(Message(ZREDO));
    EXPECT_EQ(level->GetZFloat(), 1.0f);
    mDocument->HandleZMessage(Message(ZUNDO));

    // A new change after the undo keeps the older history and drops only what could be redone.
    undo->BeginTransaction(boost::shared_ptr<ZString>(new ZString("Mode")));
    undo->AddMemo(boost::shared_ptr<ZMemo>(new FloatMemo(level, 0.25f)));
    undo->EndTransaction();
    mDocument->HandleZMessage(Message(ZREDO));
    EXPECT_EQ(level->GetZFloat(), 0.5f);
    EXPECT_EQ(mDocument->mResets, 4);
    EXPECT_FALSE(undo->CanRedo());
}

TEST_F(AudioDocumentTest, DefaultsAndResetReachTheNetworks)
{
    Scramble();
    Element("inmeterRMSHold")->SetDiscrete(9, false, nullptr);
    mDocument->HandleZMessage(Message(ZSETDEFAULTS));
    EXPECT_EQ(Element("meterRMSHold")->GetDiscrete(), 2);
    EXPECT_EQ(Element("inmeterRMSHold")->GetDiscrete(), 2);
    EXPECT_EQ(Element("level")->GetZFloat(), 0.9f);
    mDocument->HandleZMessage(Message(ZRESET));

    ZAudioDocument outputOnly(
        ReadXML(std::string("<doctype><networks>") + Network("output", "o", "m") + "</networks></doctype>"),
        &mApp);
    outputOnly.HandleZMessage(Message(ZSETDEFAULTS));
    ZAudioDocument none(ReadXML("<doctype></doctype>"), &mApp);
    none.HandleZMessage(Message(ZRESET));
}

TEST_F(AudioDocumentTest, AChangeOfCurrentDocumentConcernsOnlyTheNamedOne)
{
    auto changed = Message(ZDOCUMENTCHANGED);
    changed->AddObject("NewDocument", boost::shared_ptr<ZDocument>(mDocument));
    mDocument->HandleZMessage(changed);
    auto other = Message(ZDOCUMENTCHANGED);
    other->AddObject("NewDocument", boost::shared_ptr<ZDocument>());
    mDocument->HandleZMessage(other);
    EXPECT_EQ(mDocument->mResets, 1);
    EXPECT_THROW(mDocument->HandleZMessage(Message(ZDOCUMENTCHANGED)), ZException);
    mDocument->HandleZMessage(Message(ZELEMENTCHANGED));
}

TEST_F(AudioDocumentTest, ItAgreesToCloseUnlessItHasUnsavedChanges)
{
    EXPECT_TRUE(mDocument->AboutToClose());
    mDocument->SetDirty(true);
    EXPECT_FALSE(mDocument->AboutToClose());
    EXPECT_FALSE(mDocument->OpenDocument(File("any.xml")));
}

TEST_F(AudioDocumentTest, SavePresetReplacesTheChosenFileWhole)
{
    WriteFile("mine.xml", std::string(10000, 'x'));
    chmod(PathOf("mine.xml").c_str(), 0640);
    mApp.mChosen = File("mine.xml");
    auto save = Message(ZPRESETSAVE);
    WindowRef window = reinterpret_cast<WindowRef>(0x1234);
    save->AddObject("CmdWindow", window);
    mDocument->HandleZMessage(save);
    EXPECT_EQ(ReadFile("mine.xml"), Preset());
    EXPECT_EQ(mApp.mDialogs, std::vector<std::string>{"Save Preset"});
    EXPECT_EQ(mApp.mParent, window);
    EXPECT_EQ(mDocument->mHooks, "busy ready ");
    struct stat info;
    ASSERT_EQ(stat(PathOf("mine.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mPath), {}), 1);
}

TEST_F(AudioDocumentTest, AFailedSaveIsReportedAndACancelWritesNothing)
{
    platform::alert::ClearRecordedAlerts();
    mApp.mChosen = File("missing-folder/p.xml");
    mDocument->HandleZMessage(Message(ZPRESETSAVE));
    auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Could not save preset");
    EXPECT_EQ(mDocument->mHooks, "busy ready ");

    mApp.mChosen.reset();
    mDocument->HandleZMessage(Message(ZPRESETSAVE));
    EXPECT_EQ(mDocument->mHooks, "busy ready busy ready ");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mPath), {}), 0);
    platform::alert::ClearRecordedAlerts();
}

TEST_F(AudioDocumentTest, LoadPresetReadsTheChosenFile)
{
    WriteFile("saved.xml", Preset());
    Scramble();
    mApp.mChosen = File("saved.xml");
    mDocument->HandleZMessage(Message(ZPRESETLOAD));
    ExpectSaved();
    EXPECT_EQ(mApp.mDialogs, std::vector<std::string>{"Load Preset"});
    EXPECT_EQ(mDocument->mHooks, "busy ready ");

    // Text that is no preset, and a missing file, end in the alert and change nothing.
    platform::alert::ClearRecordedAlerts();
    Scramble();
    WriteFile("junk.xml", "this is not a preset");
    for (const char* name : {"junk.xml", "gone.xml"})
    {
        mApp.mChosen = File(name);
        mDocument->HandleZMessage(Message(ZPRESETLOAD));
    }
    auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].title, "Invalid File");
    EXPECT_EQ(alerts[1].text, "Invalid Preset File.");
    EXPECT_EQ(Element("level")->GetZFloat(), 0.9f);
    platform::alert::ClearRecordedAlerts();
}
