// The audio managers: their XML, the document filter of their messages, attaching documents to the
// engine (and letting go of them), driver configuration with its fallback, the audio side's access
// while the engine is rebuilt, and offline and real-time bounces.

#include "baylib/common/ZSignalLooper.h"
#include "platform/alert/alert.h"
#include "tessel/audiomgr/ZSilentDriver.h"
#include "tessel/audiomgr/ZWriteDriver.h"
#include "tessel/audio/ZAudioData.h"
#include "tessel/documents/ZAudioDocument.h"
#include "tessel/documents/ZAudioFormatElement.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/audiomgr/ZPluginAudioMgr.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tessel/core/ZRange.h"
#include "tests/tessel/support/document_test_support.h"
#include "zdsp/common/ZBuffer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace orvel;
using docs_test::ReadXML;
using docs_test::Text;

namespace
{

// Turns the outcome of body into one string, so a single EXPECT_EQ covers both the wrong message
// and the missing exception. The code is written only when a ZException arrives; otherwise the
// caller's variable keeps its old value. Exceptions of other types pass through and fail the test
// by themselves.
std::string Thrown(const std::function<void()>& body, long* code = nullptr)
{
    try
    {
        body();
    }
    catch (const ZException& e)
    {
        if (code)
            *code = e.Code();
        return Text(e.Message());
    }
    return "no exception";
}

// The application the managers belong to: it can take an audio manager of the test's.
class AudioApp : public docs_test::DocsApp
{
public:
    // The managers set here are objects of the test bodies, gone by the time the fixture destroys
    // mApp. Both pointers are cleared first, so the base destructor cannot find them dangling.
    ~AudioApp() override
    {
        mAudioManager = nullptr;
        mPreferenceManager = nullptr;
    }
    void UseAudioManager(ZAudioManager* manager) { mAudioManager = manager; }
    void UsePreferenceManager(ZPreferenceManager* manager) { mPreferenceManager = manager; }
};

// Notes the arguments of every configuration instead of configuring.
class ConfigRecorder : public ZPluginAudioManager
{
public:
    using ZPluginAudioManager::ZPluginAudioManager;
    // Joins the nine arguments in signature order, so one string comparison checks them all. The
    // rates go through long because std::to_string of the float 48000 would give "48000.000000".
    // The three strings are dereferenced, so this recorder must not be called with empty pointers.
    void SetAudioDriverConfig(boost::shared_ptr<ZString> model, boost::shared_ptr<ZString> input,
                              boost::shared_ptr<ZString> output, float inputRate, long inputChannels,
                              long inputBits, float outputRate, long outputChannels, long outputBits) override
    {
        mCalls.push_back(Text(*model) + " " + Text(*input) + " " + Text(*output) + " " +
                         std::to_string(long(inputRate)) + " " + std::to_string(inputChannels) + " " +
                         std::to_string(inputBits) + " " + std::to_string(long(outputRate)) + " " +
                         std::to_string(outputChannels) + " " + std::to_string(outputBits));
    }
    std::vector<std::string> mCalls;
};

// Counts the document calls instead of attaching.
class CountingManager : public ZPluginAudioManager
{
public:
    using ZPluginAudioManager::ZPluginAudioManager;
    void DocumentNew(const ZAudioDocument*) override { mNew++; }
    void DocumentChanged(const ZAudioDocument*) override { mChanged++; }
    // Unlike the two document calls, this one still runs the real ending after counting, because
    // the bounce tests also check what it restores.
    void endBounce() override
    {
        mEnds++;
        ZPluginAudioManager::endBounce();
    }
    int mNew = 0;
    int mChanged = 0;
    int mEnds = 0;
};

// The host-driven set-up fails after the new looper is in place.
class FailingManager : public ZPluginAudioManager
{
public:
    using ZPluginAudioManager::ZPluginAudioManager;
    // Read at each configuration, so one manager can fail first and then succeed, which takes it
    // from the fallback back to the normal engine.
    bool mFail = true;

protected:
    void ConfigureHostDriven() override
    {
        if (!mFail)
            return ZPluginAudioManager::ConfigureHostDriven();
        // The looper is installed before the throw, so the manager is left half set up: the new
        // looper is in place but the host-driven configuration never finished. The fallback has to
        // work from that state.
        SetSignalLooper(boost::shared_ptr<ZSignalLooper>(new ZSignalLooper(App())));
        throw ZException(-1, ZString("no device"), ZString(__FILE__), __LINE__);
    }
};

// A progress display that cancels after a number of chunks and notes the fractions.
class Progress : public ZBounceProgress
{
public:
    // Keeps a reference to the caller's list, since the bounce owns the display through a
    // unique_ptr and the fractions must outlive it.
    Progress(std::vector<float>& fractions, int cancelAfter)
        : mFractions(fractions), mCancelAfter(cancelAfter)
    {
    }
    void SetPercentDone(float fraction) override { mFractions.push_back(fraction); }
    // Zero means never cancel. With 2, the answer turns true once two fractions have been noted,
    // so the cancel point depends on the chunks reported and not on time.
    bool IsCanceled() override { return mCancelAfter > 0 && int(mFractions.size()) >= mCancelAfter; }

private:
    std::vector<float>& mFractions;
    int mCancelAfter;
};

// Adds a scripted progress display to the counting manager. The fractions pile up over successive
// bounces until a test clears them, and mCancelAfter is read when a display is created, so it must
// be set before the bounce starts.
class BouncingManager : public CountingManager
{
public:
    using CountingManager::CountingManager;
    std::vector<float> mFractions;
    int mCancelAfter = 0;

protected:
    std::unique_ptr<ZBounceProgress> CreateBounceProgress() override
    {
        return std::unique_ptr<ZBounceProgress>(new Progress(mFractions, mCancelAfter));
    }
};

// Audio data in memory: reads give frame numbers (channel c adds c * 0.5), writes are kept.
class MemoryData : public ZAudioData
{
public:
    MemoryData(long channels, int64_t frames) : ZAudioData(44100.0f, channels, 2), mFrames(frames) {}
    int64_t GetTotalFrames() const override { return mFrames; }
    unsigned long ReadBufferArray(ZBuffer** buffers, long count, unsigned long frames,
                                  int64_t position) override
    {
        // Limits the read to what is left: 512 frames asked at 19900 of 20000 give 100. A position
        // past the end makes the difference negative, which the outer max turns into 0. The
        // comparison is made in int64_t, since in unsigned arithmetic that negative value would
        // become a huge count.
        const unsigned long n =
            (unsigned long)std::max<int64_t>(0, std::min<int64_t>(frames, mFrames - position));
        for (long c = 0; c < count; c++)
            for (unsigned long i = 0; i < n; i++)
                buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[i] =
                    float(position + long(i)) + 0.5f * c;
        // Notes the frames asked for, not the n delivered, so the tests check the chunk sizes the
        // bounce chose and not the clamping here.
        mReads.push_back({position, frames});
        return n;
    }
    unsigned long WriteBufferArray(ZBuffer** buffers, long count, unsigned long frames) override
    {
        // Guards the lists while writes come in. The tests look at them without the lock, and so
        // only once the bounce concerned is over.
        std::lock_guard<std::mutex> hold(mLock);
        mWrites.push_back({count, frames});
        if (frames > 0)
            mFirstSamples.push_back(buffers[0]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0]);
        return frames;
    }
    // Counts the calls instead of setting a flag, so that closing twice shows up as clearly as not
    // closing at all.
    void Close() override { mClosed++; }

    int64_t mFrames;
    std::mutex mLock;
    std::vector<std::pair<int64_t, unsigned long>> mReads;
    std::vector<std::pair<long, unsigned long>> mWrites;
    std::vector<float> mFirstSamples;
    int mClosed = 0;
};

// Allows two document types, and their order matters to the index checks: "Audio File" is 0 and
// "Other" is 1. The first is also the default type of MakeDocument, so a plain test document
// passes the filter.
const char* const kManagerXML = "<audiomanager name=\"am\"><docchange mode=\"change\">"
                                "<doctype name=\"Audio File\"></doctype><doctype name=\"Other\"></doctype>"
                                "</docchange></audiomanager>";

// Builds one network whose inner "thru" bay has each of its channels published once as an import
// and once as an export. For two channels the order is import 0, import 1, export 0, export 1; the
// outer bay is called "inputnet" or "outputnet" after the type.
std::string Network(const char* type, int channels)
{
    std::string routes, publish;
    for (int c = 0; c < channels; c++)
    {
        const std::string n = std::to_string(c);
        publish += "<publish bay=\"thru\" import=\"" + n + "\"></publish>";
    }
    for (int c = 0; c < channels; c++)
        publish += "<publish bay=\"thru\" export=\"" + std::to_string(c) + "\"></publish>";
    return std::string("<network type=\"") + type + "\"><bay name=\"" + type +
           "net\" class=\"ZSignalBayClass\"><bays><bay name=\"thru\" class=\"ZThruBayClass\" numchannels=\"" +
           std::to_string(channels) + "\"></bay></bays>" + publish + "</bay></network>";
}

// An audio document with its transport elements (the loop switch only when asked for).
std::string Document(int channels, bool loop)
{
    // The transport starts stopped, at position 5 with the end at 50. These differ from each other
    // and from zero, so a test can tell values put back after a bounce from values that were
    // merely reset.
    std::string elements =
        "<elements>"
        "<element name=\"PlayInfoState\" class=\"ZElementClass\" type=\"ZDISCRETE\" int32value=\"0\">"
        "<discrete name=\"stop\" value=\"0\"></discrete><discrete name=\"play\" "
        "value=\"1\"></discrete></element>"
        "<element name=\"PlayInfoPosition\" class=\"ZElementClass\" type=\"ZPOS\" int64value=\"5\"></element>"
        "<element name=\"PlayInfoEndPosition\" class=\"ZElementClass\" type=\"ZPOS\" "
        "int64value=\"50\"></element>";
    // The switch starts on, so a bounce that turns it off has something to restore. Leaving it out
    // gives a document for which the manager must report no loop element.
    if (loop)
        elements +=
            "<element name=\"LoopState\" class=\"ZElementClass\" type=\"ZDISCRETE\" int32value=\"1\">"
            "<discrete name=\"off\" value=\"0\"></discrete><discrete name=\"on\" value=\"1\"></discrete>"
            "</element>";
    elements += "</elements>";
    return std::string("<doctype name=\"Main\" class=\"ZAudioDocumentClass\">") + elements + "<networks>" +
           Network("input", channels) + Network("output", channels) + "</networks></doctype>";
}

class AudioManagerTest : public ::testing::Test
{
protected:
    // The type set here is what the message filter goes by: with kManagerXML, "Audio File" and
    // "Other" get through and "Neither" does not.
    boost::shared_ptr<ZAudioDocument> MakeDocument(int channels, bool loop, const char* type = "Audio File")
    {
        boost::shared_ptr<ZAudioDocument> document(
            new ZAudioDocument(ReadXML(Document(channels, loop)), &mApp));
        document->SetType(type);
        return document;
    }

    // Attaches a document whose networks run on the engine, as the plug-in document makes them,
    // with its output network fed by the engine's input (silence, as no host writes any).
    static void AttachRunning(ZAudioManager& manager, const boost::shared_ptr<ZAudioDocument>& document)
    {
        // The engine must have been configured before this call, because the looper is empty until
        // then and is dereferenced below. Both networks get the looper before the document is
        // attached, and the input is routed last. The loop routes two channels, so the document
        // has to be stereo.
        ZSignalLooper* looper = manager.SignalLooper().get();
        document->GetInputSignalBay()->SetLooper(looper);
        document->GetOutputSignalBay()->SetLooper(looper);
        manager.AttachToAudioDocument(document.get());
        for (long c = 0; c < 2; c++)
            document->GetOutputSignalBay()->Route(c, looper->InputBay(), c);
    }

    // The item name must be the one the manager looks under for that message: "Document" for
    // ZDOCUMENTNEW, "NewDocument" for ZDOCUMENTCHANGED and "CloseDocument" for ZDOCUMENTCLOSED. It
    // is a parameter so that a test can also file the document under a name the manager will not
    // find.
    static boost::shared_ptr<ZMessage> DocumentMessage(long what, const char* item,
                                                       boost::shared_ptr<ZDocument> document)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(what));
        message->AddObject(item, document);
        return message;
    }

    AudioApp mApp;
};

// An import is counted by the routes above it and an export by those below it; index is the
// channel on that side of the bay.
long Routes(ZBay* bay, bool imports, long index)
{
    return imports ? bay->CountAbove(index) : bay->CountBelow(index);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// XML and driver model names

TEST_F(AudioManagerTest, ReadsDriverModelsAndDocumentRules)
{
    CountingManager bare(ReadXML("<audiomanager name=\"am\"></audiomanager>"), &mApp);
    ASSERT_EQ(bare.DriverModelNames().CountItems(), 1);
    EXPECT_EQ(Text(*bare.DriverModelNames().ItemAt(0)), "Silent");
    EXPECT_EQ(Text(*bare.GetActiveAudioDriverModelName()), "Silent");
    // Compares pointers, not texts: without a listed model the active name is a string of its own
    // that happens to read the same. When models are listed, as in the manager named two, the
    // active name is the very object at index 0.
    EXPECT_NE(bare.GetActiveAudioDriverModelName(), bare.DriverModelNames().ItemAt(0));
    EXPECT_EQ(bare.AllowDocChange(), 0);
    EXPECT_EQ(bare.NumAllowedDocTypes(), 0);
    EXPECT_EQ(bare.DefaultTypeName(), nullptr);
    EXPECT_EQ(std::string(bare.mName), "am");

    CountingManager two(ReadXML("<audiomanager><drivermodel name=\"A\"></drivermodel>"
                                "<drivermodel name=\"B\"></drivermodel></audiomanager>"),
                        &mApp);
    ASSERT_EQ(two.DriverModelNames().CountItems(), 2);
    EXPECT_EQ(Text(*two.DriverModelNames().ItemAt(1)), "B");
    EXPECT_EQ(two.GetActiveAudioDriverModelName(), two.DriverModelNames().ItemAt(0));

    CountingManager change(ReadXML(kManagerXML), &mApp);
    EXPECT_EQ(change.AllowDocChange(), 1);
    ASSERT_EQ(change.NumAllowedDocTypes(), 2);
    boost::shared_ptr<ZString> type;
    EXPECT_TRUE(change.AllowedDocType(type, 1));
    EXPECT_EQ(Text(*type), "Other");
    EXPECT_FALSE(change.AllowedDocType(type, 2));

    CountingManager odd(ReadXML("<audiomanager><docchange mode=\"sometimes\"><x name=\"T\"></x></docchange>"
                                "</audiomanager>"),
                        &mApp);
    // An unknown mode counts as no permission to change, yet the types inside are still collected.
    // The child's tag is "x" here, so the tag name plays no part, only the name attribute.
    EXPECT_EQ(odd.AllowDocChange(), 0);
    EXPECT_EQ(odd.NumAllowedDocTypes(), 1);

    CountingManager plain;
    EXPECT_FALSE(plain.GetActiveAudioDriverModelName());
    // Only the manager built without XML has a default type; the one read from XML without a
    // docchange returned null above.
    EXPECT_STREQ(plain.DefaultTypeName(), "Audio File");
    EXPECT_FALSE(plain.GetDriverModelNameAt(0));

    long code = 0;
    EXPECT_EQ(Thrown([&] { plain.ExtractHeader(); }, &code),
              "Implement ExtractHeader in ZPluginAudioManager\n");
    EXPECT_EQ(code, -2);
    EXPECT_EQ(Thrown([&] { plain.ExtractBody(ReadXML("<x></x>")); }, &code),
              "Implement ExtractBody in ZPluginAudioManager\n");
}

TEST_F(AudioManagerTest, DeviceQueriesOfTheInstalledModel)
{
    // The lists start with one entry each, so the count shows both kinds of error: a query that
    // clears the caller's list gives 0 and one that adds to it gives 2. The names are asked for
    // before a model exists, then with no model name, then with "Silent"; each call must leave the
    // list as it was.
    CountingManager manager(ReadXML(kManagerXML), &mApp);
    ZVector<boost::shared_ptr<ZString>> names;
    names.AddItem(boost::shared_ptr<ZString>(new ZString("kept")));
    manager.GetDeviceNames(true, boost::shared_ptr<ZString>(), names); // no model yet
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    manager.GetDeviceNames(true, boost::shared_ptr<ZString>(), names);
    manager.GetDeviceNames(true, boost::shared_ptr<ZString>(new ZString("Silent")), names);
    EXPECT_EQ(names.CountItems(), 1);
    ZVector<float> rates;
    ZVector<long> channels, bits;
    rates.AddItem(1.0f);
    manager.GetDeviceCaps(false, {}, boost::shared_ptr<ZString>(new ZString("none")), rates, channels, bits);
    EXPECT_EQ(rates.CountItems(), 1);
}

// ---------------------------------------------------------------------------------------------------
// Messages

TEST_F(AudioManagerTest, DocumentMessagesReachOnlyAllowedTypes)
{
    // This manager has no docchange rule, so no type is allowed. The empty message still throws,
    // which shows that the document is looked up before the filter is applied, while properly
    // filed documents are dropped without an error.
    CountingManager fixed(ReadXML("<audiomanager></audiomanager>"), &mApp);
    auto document = MakeDocument(2, true);
    EXPECT_EQ(Thrown([&] { fixed.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTNEW))); }),
              "Couldn't find NewDocument in message");
    fixed.HandleZMessage(DocumentMessage(ZDOCUMENTNEW, "Document", document));
    fixed.HandleZMessage(DocumentMessage(ZDOCUMENTCHANGED, "NewDocument", document));
    EXPECT_EQ(fixed.mNew + fixed.mChanged, 0);

    CountingManager manager(ReadXML(kManagerXML), &mApp);
    // Files a changed document under the name used for new ones, so the lookup fails although the
    // type would be allowed.
    EXPECT_EQ(
        Thrown([&] { manager.HandleZMessage(DocumentMessage(ZDOCUMENTCHANGED, "Document", document)); }),
        "Couldn't find NewDocument in message");
    manager.HandleZMessage(DocumentMessage(ZDOCUMENTNEW, "Document", MakeDocument(2, true, "Other")));
    manager.HandleZMessage(
        DocumentMessage(ZDOCUMENTCHANGED, "NewDocument", MakeDocument(2, true, "Neither")));
    EXPECT_EQ(manager.mNew, 1);
    EXPECT_EQ(manager.mChanged, 0);

    CountingManager twice(ReadXML("<audiomanager><docchange mode=\"change\"><t name=\"Audio File\"></t>"
                                  "<t name=\"Audio File\"></t></docchange></audiomanager>"),
                          &mApp);
    twice.HandleZMessage(DocumentMessage(ZDOCUMENTCHANGED, "NewDocument", document));
    // One message gives two calls, since the filter acts on each matching entry and does not stop
    // at the first. A type listed twice therefore has its document handled twice.
    EXPECT_EQ(twice.mChanged, 2);

    // These messages carry no data, so the handler must cope without any. A ZDONEBOUNCING outside
    // a bounce must not reach endBounce, which would put back a transport state that was never
    // saved.
    for (long code : {long(ZBOUNCE), long(ZELEMENTCHANGED), long(ZDONEBOUNCING)})
        twice.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(code)));
    EXPECT_EQ(twice.mChanged, 2);
    EXPECT_EQ(twice.mEnds, 0); // no bounce was under way
    // This message goes on to ask the application for its preference manager, and none has been
    // set in this test.
    EXPECT_EQ(Thrown([&] { twice.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZPREFSCHANGED))); }),
              "Unable to return ZPreferenceManager because it doesn't exist.");
}

// ---------------------------------------------------------------------------------------------------
// Attaching documents

TEST_F(AudioManagerTest, AttachingRoutesTheNetworksOnceAndBindsTheTransport)
{
    // The engine has to be configured first, since the routes run between its bays and the
    // document's. The same document then arrives twice, as new and as changed, and each channel
    // must still have exactly one route: attaching again replaces the connections and does not
    // stack a second set, which would sum the signal twice.
    ZPluginAudioManager manager(ReadXML(kManagerXML), &mApp);
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    ZSignalLooper* looper = manager.SignalLooper().get();
    auto stereo = MakeDocument(2, true);
    manager.HandleZMessage(DocumentMessage(ZDOCUMENTNEW, "Document", stereo));
    manager.HandleZMessage(DocumentMessage(ZDOCUMENTCHANGED, "NewDocument", stereo));
    ZBay* in = looper->InputBay();
    ZBay* out = looper->OutputBay();
    ZBay* docOut = stereo->GetOutputSignalBay().get();
    ZBay* docIn = stereo->GetInputSignalBay().get();
    for (long c = 0; c < 2; c++)
    {
        EXPECT_EQ(Routes(out, true, c), 1) << c;
        EXPECT_TRUE(out->HasRoute(c, docOut, c));
        EXPECT_EQ(Routes(docIn, true, c), 1) << c;
        EXPECT_EQ(Routes(in, false, c), 1) << c;
        EXPECT_TRUE(docIn->HasRoute(c, in, c));
    }
    EXPECT_TRUE(manager.PlayStateElement());
    EXPECT_EQ(manager.LoopStateElement()->GetDiscrete(), 1);

    // A mono document feeds both engine channels and is fed from the first; the one before lets go.
    auto mono = MakeDocument(1, false);
    // With one channel, the document's output 0 goes to engine outputs 0 and 1, while engine input
    // 0 feeds its only input. The counts of 1 also prove that the stereo document's routes are
    // gone, as a leftover would make them 2.
    manager.AttachToAudioDocument(mono.get());
    EXPECT_TRUE(out->HasRoute(0, mono->GetOutputSignalBay().get(), 0));
    EXPECT_TRUE(out->HasRoute(1, mono->GetOutputSignalBay().get(), 0));
    EXPECT_EQ(Routes(out, true, 1), 1);
    EXPECT_EQ(Routes(docIn, true, 0), 0);
    EXPECT_EQ(Routes(in, false, 0), 1);
    EXPECT_FALSE(manager.LoopStateElement()); // not the earlier document's switch

    // Closing another document changes nothing; closing the attached one detaches the engine.
    manager.HandleZMessage(DocumentMessage(ZDOCUMENTCLOSED, "CloseDocument", stereo));
    EXPECT_EQ(Routes(out, true, 0), 1);
    manager.HandleZMessage(DocumentMessage(ZDOCUMENTCLOSED, "CloseDocument", mono));
    EXPECT_EQ(Routes(out, true, 0), 0);
    EXPECT_EQ(Routes(in, false, 0), 0);
    EXPECT_FALSE(manager.PlayStateElement());
}

TEST_F(AudioManagerTest, TheDocumentsFrameRateBecomesTheEnginesRate)
{
    ZPluginAudioManager manager(ReadXML(kManagerXML), &mApp);
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    auto document = MakeDocument(2, true);
    // The format takes its value as a message with these three entries. 48000 differs from the
    // 44100 that a fresh engine starts with, so the checks below can pass only if the rate came
    // from the document, and both the looper and its driver have to follow.
    boost::shared_ptr<ZMessage> value(new ZMessage(0));
    value->AddObject<long>("Framerate", 48000);
    value->AddObject<long>("Numchannels", 2);
    value->AddObject<long>("Framecount", 0);
    document->AudioFormat()->SetValue(value);
    manager.AttachToAudioDocument(document.get());
    EXPECT_EQ(manager.SignalLooper()->SampleRate(), 48000.0f);
    EXPECT_EQ(manager.DriverModel()->OutputSampleRate(), 48000.0f);
}

// ---------------------------------------------------------------------------------------------------
// Driver configuration

TEST_F(AudioManagerTest, ConfigurationGivesAFreshHostDrivenEngine)
{
    ZPluginAudioManager manager(ReadXML(kManagerXML), &mApp);
    EXPECT_FALSE(manager.SignalLooper());
    // The rate of -1, the zero channels and the depth of -5 are deliberately useless. The engine
    // must still come up at 44100 with buffers of 512, so a host-driven set-up does not take its
    // values from these arguments.
    manager.SetAudioDriverConfig({}, {}, {}, -1.0f, 0, -5, 0, 0, 0);
    boost::shared_ptr<ZSignalLooper> first = manager.SignalLooper();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->SampleRate(), 44100.0f);
    EXPECT_EQ(first->InternalBufferSize(), 512u);
    EXPECT_EQ(first->ExternalBufferSize(), 512u);
    {
        // Applied to a polymorphic object, typeid gives its actual class. The check therefore
        // demands a plain ZSignalDriver and would fail for a derived one such as the silent
        // driver, which a dynamic cast to the base would let through.
        const ZSignalDriver& model = *manager.DriverModel();
        EXPECT_EQ(typeid(model), typeid(ZSignalDriver));
    }
    EXPECT_EQ(first->DriverModel(), manager.DriverModel());
    EXPECT_FALSE(manager.DriverModel()->IsStopped());
    {
        // The braces end the block before the next configuration, so this thread holds no audio
        // access while the engine is rebuilt.
        ZAudioManager::AudioBlock block(manager);
        EXPECT_EQ(block.Looper(), first.get());
    }
    const ZSignalLooper* firstRaw = first.get();
    // Drops the test's own share so that it does not keep the first looper alive. The raw address
    // is kept for comparison only and must not be dereferenced from here on.
    first.reset();
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    EXPECT_NE(manager.SignalLooper().get(), nullptr);
    ZAudioManager::AudioBlock block(manager);
    // A new looper may be allocated at the address of the freed one, so a plain "differs from the
    // first" could fail by chance. If the addresses match, the block's looper is only checked
    // against null; otherwise it is checked against the old address.
    EXPECT_NE(block.Looper(), firstRaw == manager.SignalLooper().get() ? nullptr : firstRaw);
    EXPECT_EQ(block.Looper(), manager.SignalLooper().get());
}

TEST_F(AudioManagerTest, AFailedSetUpFallsBackOnTheSilentDriver)
{
    // The list of recorded alerts is shared by the whole program, so it is emptied before the test
    // for the count of 1 to mean anything, and again at the end for the tests that follow.
    platform::alert::ClearRecordedAlerts();
    FailingManager manager(ReadXML(kManagerXML), &mApp);
    // The exception thrown during set-up must not come out of this call. The manager turns it into
    // one alert with its own text, not the exception's "no device", and carries on with a silent
    // engine.
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Error");
    EXPECT_EQ(alerts[0].text, "Cannot Find Sound Device.");
    // This pointer shares ownership, so the driver's state can still be read after the next
    // configuration has replaced it in the manager.
    auto silent = std::dynamic_pointer_cast<ZSilentDriver>(manager.DriverModel());
    ASSERT_TRUE(silent);
    EXPECT_EQ(manager.SignalLooper()->DriverModel(), silent);
    EXPECT_FALSE(silent->IsStopped());
    EXPECT_EQ(manager.SignalLooper()->SampleRate(), 44100.0f);
    EXPECT_EQ(manager.SignalLooper()->ExternalBufferSize(), 512u);

    // The next configuration winds the silent driver down before its looper goes.
    manager.mFail = false;
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(silent->IsStopped());
    {
        const ZSignalDriver& model = *manager.DriverModel();
        EXPECT_EQ(typeid(model), typeid(ZSignalDriver));
    }
    platform::alert::ClearRecordedAlerts();
}

// One thread plays the host's audio callback while the test thread rebuilds the engine 20 times.
// What is tested is that neither crashes or hangs. How often the audio side meets a missing looper
// depends on timing, so that count is not checked.
TEST_F(AudioManagerTest, TheAudioSideNeverRunsAnEngineBeingRebuilt)
{
    ZPluginAudioManager manager(ReadXML(kManagerXML), &mApp);
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    std::atomic<bool> done{false};
    std::atomic<long> silentBlocks{0}, runBlocks{0};
    std::thread audio(
        [&]
        {
            std::vector<float> out(512);
            while (!done.load())
            {
                // A new block is taken for every pass and released at the end of it, also through
                // the continue below. The looper pointer is valid only while its block lives, and
                // the gap between passes lets a rebuild get in.
                ZAudioManager::AudioBlock block(manager);
                ZSignalLooper* looper = block.Looper();
                // No looper means the engine is not available at this moment; a host would play
                // silence for the block and try again.
                if (!looper)
                {
                    silentBlocks++;
                    continue;
                }
                looper->ProcessMessages();
                looper->ProcessInputToOutput(512);
                // Reads only when a whole block of 512 is ready, the size of the out buffer,
                // because a freshly built engine may not have produced that much yet.
                for (long c = 0; c < 2; c++)
                    if (looper->FramesReadable(c) >= 512)
                        looper->Read(out.data(), 512, c);
                runBlocks++;
            }
        });
    auto document = MakeDocument(2, true);
    for (int i = 0; i < 20; i++)
    {
        manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
        manager.AttachToAudioDocument(document.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Without this wait the audio thread might never have been scheduled with an engine at hand,
    // and the test would pass without testing anything. The loop can end because the last
    // configuration left a working engine behind.
    while (runBlocks.load() == 0)
        std::this_thread::yield();
    // The flag has to be set before the join, as the audio thread leaves its loop only on seeing
    // it.
    done = true;
    audio.join();
    EXPECT_GT(runBlocks.load(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Bounces

TEST_F(AudioManagerTest, OfflineBounceCopiesInChunks)
{
    BouncingManager manager(ReadXML(kManagerXML), &mApp);
    boost::shared_ptr<MemoryData> source(new MemoryData(2, 20000));
    boost::shared_ptr<MemoryData> destination(new MemoryData(2, 0));
    // The end of the range is exclusive, so 10000 to 11000 is 1000 frames: a chunk of 512 at
    // 10000, then the remaining 488 at 10512. Passing a source selects the offline copy, which is
    // finished when the call returns; no engine has been configured here.
    manager.Bounce(source, destination, {}, boost::shared_ptr<ZRange>(new ZRange(10000, 11000)), nullptr);
    ASSERT_EQ(source->mReads.size(), 2u);
    EXPECT_EQ(source->mReads[0], (std::pair<int64_t, unsigned long>{10000, 512}));
    EXPECT_EQ(source->mReads[1], (std::pair<int64_t, unsigned long>{10512, 488}));
    EXPECT_EQ(destination->mWrites, (std::vector<std::pair<long, unsigned long>>{{2, 512}, {2, 488}}));
    // Progress counts whole chunks, so the short last one is reported as 1024 of 1000 frames. A
    // display must accept fractions slightly above 1.
    EXPECT_EQ(manager.mFractions, (std::vector<float>{512.0f / 1000.0f, 1024.0f / 1000.0f}));
    EXPECT_EQ(destination->mClosed, 1);

    boost::shared_ptr<MemoryData> empty(new MemoryData(1, 0));
    // An empty range writes nothing, not even a block of zero frames, but the destination must
    // still be closed.
    manager.Bounce(source, empty, {}, boost::shared_ptr<ZRange>(new ZRange(0, 0)), nullptr);
    EXPECT_TRUE(empty->mWrites.empty());
    EXPECT_EQ(empty->mClosed, 1);

    manager.mFractions.clear();
    // 5000 frames would take ten chunks. Cancelling after the second fraction leaves exactly two
    // writes, and the destination has to be closed on this way out too, although the call ends in
    // an exception.
    manager.mCancelAfter = 2;
    boost::shared_ptr<MemoryData> cancelled(new MemoryData(2, 0));
    long code = 0;
    EXPECT_EQ(Thrown(
                  [&] {
                      manager.Bounce(source, cancelled, {}, boost::shared_ptr<ZRange>(new ZRange(0, 5000)),
                                     nullptr);
                  },
                  &code),
              "User canceled bounce of data");
    EXPECT_EQ(code, 6);
    EXPECT_EQ(cancelled->mWrites.size(), 2u);
    EXPECT_EQ(cancelled->mClosed, 1);
}

TEST_F(AudioManagerTest, RealTimeBounceRendersAndPutsTheTransportBack)
{
    BouncingManager manager(ReadXML(kManagerXML), &mApp);
    mApp.UseAudioManager(&manager);
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    auto document = MakeDocument(2, true);
    AttachRunning(manager, document);
    docs_test::Recorder target("target", &mApp);
    boost::shared_ptr<ZMessage> reply(new ZMessage(ZUSERMESSAGESTART + 1));
    boost::shared_ptr<MemoryData> destination(new MemoryData(2, 1000));

    // Without a source the bounce renders through the engine and the call returns while it is
    // still running. The transport is moved to the range, 100 to 1100, the loop is switched off so
    // that playback can reach the end, and play is switched on.
    manager.Bounce({}, destination, reply, boost::shared_ptr<ZRange>(new ZRange(100, 1100)), &target);
    EXPECT_TRUE(manager.IsBouncing());
    EXPECT_EQ(manager.PlayPositionElement()->GetZPos(), 100);
    EXPECT_EQ(manager.EndPositionElement()->GetZPos(), 1100);
    EXPECT_EQ(manager.LoopStateElement()->GetDiscrete(), 0);
    EXPECT_EQ(manager.PlayStateElement()->GetDiscrete(), 1);
    // Only the looper's driver changes during the bounce. The manager keeps its normal driver, so
    // the looper can be handed back to it at the end.
    EXPECT_EQ(manager.SignalLooper()->DriverModel(), manager.WriteDriver());
    {
        ZAudioManager::AudioBlock block(manager);
        EXPECT_EQ(block.Looper(), nullptr); // the write driver has the engine
    }

    // ZDONEBOUNCING arrives through the application's queue.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The bounce ends only when this thread handles the report, so the loop has to keep emptying
    // the queue. The limit of 60 seconds turns a lost report into a failed check instead of a test
    // that never ends.
    while (manager.IsBouncing() && std::chrono::steady_clock::now() < limit)
    {
        mApp.ProcessAllMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more pass delivers whatever was queued while the bounce was ending, so that the reply is
    // counted below.
    mApp.ProcessAllMessages();
    EXPECT_FALSE(manager.IsBouncing());
    EXPECT_EQ(manager.mEnds, 1);
    EXPECT_EQ(destination->mWrites, (std::vector<std::pair<long, unsigned long>>{{2, 512}, {2, 488}}));
    EXPECT_EQ(destination->mClosed, 1);
    EXPECT_EQ(manager.SignalLooper()->DriverModel(), manager.DriverModel());
    // Everything the bounce changed is back at the values of the document's XML: stopped, loop on,
    // position 5 and end 50. The reply must reach the target exactly once.
    EXPECT_EQ(manager.PlayStateElement()->GetDiscrete(), 0);
    EXPECT_EQ(manager.LoopStateElement()->GetDiscrete(), 1);
    EXPECT_EQ(manager.PlayPositionElement()->GetZPos(), 5);
    EXPECT_EQ(manager.EndPositionElement()->GetZPos(), 50);
    EXPECT_EQ(std::count(target.mCodes.begin(), target.mCodes.end(), ZUSERMESSAGESTART + 1), 1);
    ZAudioManager::AudioBlock block(manager);
    EXPECT_EQ(block.Looper(), manager.SignalLooper().get());
}

TEST_F(AudioManagerTest, ALateReportOfACancelledBounceIsIgnored)
{
    BouncingManager manager(ReadXML(kManagerXML), &mApp);
    mApp.UseAudioManager(&manager);
    manager.SetAudioDriverConfig({}, {}, {}, 0, 0, 0, 0, 0, 0);
    auto document = MakeDocument(2, true);
    AttachRunning(manager, document);
    docs_test::Recorder target("target", &mApp);
    boost::shared_ptr<ZMessage> reply(new ZMessage(ZUSERMESSAGESTART + 2));
    // The length is far beyond what could be rendered here, and the queue is not emptied before
    // the cancel, so no report can end this bounce first.
    boost::shared_ptr<MemoryData> endless(new MemoryData(2, int64_t(1) << 40));

    manager.Bounce({}, endless, reply, boost::shared_ptr<ZRange>(new ZRange(0, 1 << 20)), &target);
    // The token has to be noted while this bounce is the current one; it is what later tells its
    // report from that of the next bounce.
    const long cancelledToken = manager.WriteDriver()->Token();
    // Cancelling finishes the whole job within the call: the count of ends, the closed destination
    // and the restored position are checked without handling a single message.
    manager.CancelBounce();
    EXPECT_FALSE(manager.IsBouncing());
    EXPECT_EQ(manager.mEnds, 1);
    EXPECT_EQ(endless->mClosed, 1);
    EXPECT_EQ(manager.PlayPositionElement()->GetZPos(), 5);

    // The next bounce runs; a report of the cancelled one reaches the manager late.
    boost::shared_ptr<MemoryData> next(new MemoryData(2, int64_t(1) << 40));
    manager.Bounce({}, next, reply, boost::shared_ptr<ZRange>(new ZRange(0, 1 << 20)), &target);
    // Imitates a report that was already on its way when the first bounce was cancelled. It
    // carries the old token, so the manager must neither end the running bounce nor count another
    // end.
    boost::shared_ptr<ZMessage> late(new ZMessage(ZDONEBOUNCING));
    late->AddObject("BounceToken", cancelledToken);
    manager.HandleZMessage(late);
    EXPECT_TRUE(manager.IsBouncing());
    EXPECT_EQ(manager.mEnds, 1);
    manager.CancelBounce();
    mApp.ProcessAllMessages();
    // A cancelled bounce sends no reply, even once the queue has been emptied. The first
    // destination must also still have been closed only once, despite the late report and the
    // second cancel.
    EXPECT_EQ(std::count(target.mCodes.begin(), target.mCodes.end(), ZUSERMESSAGESTART + 2), 0);
    EXPECT_EQ(endless->mClosed, 1);
}

// ---------------------------------------------------------------------------------------------------
// Preferences

namespace orvel
{
// The command list the document managers announce new documents to: here, nobody listens.
ZHandler* CommandListHandler(ZApp*)
{
    // Static, so the address returned stays valid after the call and is the same for every caller.
    static ZHandler nobody("commands", nullptr);
    return &nobody;
}
} // namespace orvel

TEST_F(AudioManagerTest, ChangedPreferencesReconfigureWhenAllNineArePresent)
{
    // This text holds eight settings; the first case below appends the ninth, AudioOutputBitDepth.
    // Input and output values differ throughout, so a mix-up of the two sides would show in the
    // recorded string.
    const std::string nine = "<ZString name=\"AudioDriverModel\" value=\"Silent\"></ZString>"
                             "<ZString name=\"AudioInputDevice\" value=\"In\"></ZString>"
                             "<ZString name=\"AudioOutputDevice\" value=\"Out\"></ZString>"
                             "<float name=\"AudioInputSampleRate\" value=\"48000\"></float>"
                             "<int32 name=\"AudioInputChannelCount\" value=\"1\"></int32>"
                             "<int32 name=\"AudioInputBitDepth\" value=\"24\"></int32>"
                             "<float name=\"AudioOutputSampleRate\" value=\"96000\"></float>"
                             "<int32 name=\"AudioOutputChannelCount\" value=\"2\"></int32>";
    struct Case
    {
        std::string dictionary;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {nine + "<int32 name=\"AudioOutputBitDepth\" value=\"16\"></int32>",
         {"Silent In Out 48000 1 24 96000 2 16"}},
        {nine, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dictionary.size());
        ZPreferenceManager preferences(
            ReadXML("<preferencemanager><documentmanager name=\"prefs\" type=\"sdi\"><documenttypes>"
                    "<doctype name=\"Preferences\" class=\"ZPrefsDocumentClass\"><dictionary>" +
                    c.dictionary +
                    "</dictionary></doctype></documenttypes></documentmanager></preferencemanager>"),
            &mApp);
        // The application has to know both managers before the message below, because creating the
        // preferences document goes through them.
        mApp.UsePreferenceManager(&preferences);
        // New preferences documents end in a listing of the application's document manager.
        mApp.UseDocumentManager(preferences.DocumentManager());
        // Creates the document of the "Preferences" type, whose dictionary supplies the settings.
        // It must exist before ZPREFSCHANGED is handled, since the audio manager then reads its
        // values from there.
        boost::shared_ptr<ZMessage> open(new ZMessage(ZFILENEW));
        open->AddObject("filename", boost::shared_ptr<ZString>(new ZString("Preferences")));
        EXPECT_EQ(Thrown([&] { preferences.HandleZMessage(open); }), "no exception");
        // A new recorder for each case, so the calls of the first case cannot satisfy or spoil the
        // second.
        ConfigRecorder manager(ReadXML(kManagerXML), &mApp);
        EXPECT_EQ(
            Thrown([&] { manager.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZPREFSCHANGED))); }),
            "no exception");
        EXPECT_EQ(manager.mCalls, c.calls);
        // The preference manager lives only for this pass of the loop, so the application must let
        // go of it and of its document manager before they are destroyed.
        mApp.UsePreferenceManager(nullptr);
        mApp.UseDocumentManager(nullptr);
    }
}
