/*
 * Connects the audio engine, a signal looper, to the attached document and runs bounces. Document
 * messages lead to attaching, which sets the sample rate, looks up the transport elements and
 * routes the document's bays to the engine's. Changes to the looper or its routes are made inside
 * a quiet section, which withholds the looper from the audio side through one atomic pointer. A
 * bounce either copies source to destination in blocks within the call, or lends the engine to a
 * write driver until a done message or a cancel restores the saved transport state.
 */
#include "tessel/audiomgr/ZAudioMgr.h"

#include "baylib/common/ZSignalLooper.h"
#include "tessel/audiomgr/ZWriteDriver.h"
#include "tessel/app/ZApp.h"
#include "tessel/audio/ZAudioData.h"
#include "tessel/documents/ZAudioDocument.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tessel/core/ZRange.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace orvel
{

namespace
{

// The block size in frames of an offline bounce, and the buffer size the looper gets both for a
// real-time bounce and when its usual driver is put back.
constexpr unsigned long kBounceFrames = 512;

// Stops a looper that has a driver model (a looper gets one only when it is configured).
void StopLooper(ZSignalLooper& looper)
{
    if (looper.DriverModel())
        looper.Stop();
}

// The cast is needed because the lookup is called on a non-const document. The result is an empty
// pointer when the lookup fills nothing in, so callers test it before use.
boost::shared_ptr<ZElement> FindElement(const ZAudioDocument* document, const char* name)
{
    boost::shared_ptr<ZElement> found;
    const_cast<ZAudioDocument*>(document)->GetElement(ZString(name), found);
    return found;
}

// The receiver of the document manager's announcements to the audio: the application's manager,
// installed by each audio manager made.
ZHandler* ApplicationAudioManager(ZApp* app)
{
    return app ? app->AudioManager() : nullptr;
}

} // namespace

// Keeps the looper withheld from the audio side for the length of a scope, early returns and
// exceptions included. Sections may nest; the outermost one publishes the looper again when it
// ends. Whatever the scope has changed by then, such as mSignalLooper or mBouncing, decides what
// is published.
class ZAudioManager::QuietSection
{
public:
    explicit QuietSection(ZAudioManager& manager) : mManager(manager) { mManager.Quiesce(); }
    ~QuietSection() { mManager.Resume(); }
    QuietSection(const QuietSection&) = delete;
    QuietSection& operator=(const QuietSection&) = delete;

private:
    ZAudioManager& mManager;
};


// ---------------------------------------------------------------------------------------------------
// Construction

ZAudioManager::ZAudioManager()
    : ZHandler("audiomanager", nullptr), mDriverModelTable(new ZDictionary),
      mDefaultTypeName(ZString::CopyCString("Audio File"))
{
    SetAudioManagerHandlerHook(&ApplicationAudioManager);
}

ZAudioManager::ZAudioManager(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZHandler(xml, looper), mDriverModelTable(new ZDictionary)
{
    SetAudioManagerHandlerHook(&ApplicationAudioManager);
    ReadXML(xml);
}

ZAudioManager::~ZAudioManager()
{
    if (mSignalLooper)
    {
        // No Resume follows, so the audio side is not handed the looper again while it is stopped
        // and the members go.
        Quiesce();
        StopLooper(*mSignalLooper);
    }
    std::free(mDefaultTypeName);
}

void ZAudioManager::ReadXML(const boost::shared_ptr<ZXMLElement>& xml)
{
    mDriverModelNames.RemoveAll();
    const long models = xml->NumChildElements("drivermodel");
    // Without any drivermodel child the list holds the single name "Silent"; otherwise the names
    // keep their XML order and the first one becomes the active model.
    if (models == 0)
    {
        mDriverModelNames.AddItem(boost::shared_ptr<ZString>(new ZString("Silent")));
        mActiveDriverModelName.reset(new ZString("Silent"));
    }
    else
    {
        for (int i = 0; i < int(models); i++)
            mDriverModelNames.AddItem(xml->GetChildElement("drivermodel", i)->GetZString("name"));
        mActiveDriverModelName = mDriverModelNames.ItemAt(0);
    }
    boost::shared_ptr<ZXMLElement> change = xml->GetChildElement("docchange", 0);
    if (!change)
        return;
    // Any other mode leaves mDocChangeMode as it was. Mode 0 makes HandleDocumentMessage ignore
    // new and changed documents.
    if (change->IsValue("mode", "change"))
        mDocChangeMode = 1;
    else if (change->IsValue("mode", "fixed"))
        mDocChangeMode = 0;
    // Every child counts as an allowed type, whatever its tag; only its name attribute is read.
    for (int i = 0; i < int(change->NumChildElements()); i++)
        mAllowedDocTypes.AddItem(change->GetChildElement(i)->GetZString("name"));
}

boost::shared_ptr<ZXMLElement> ZAudioManager::ExtractHeader()
{
    throw ZException(-2, ZString("Implement ExtractHeader in ZAudioManager\n"),
                     ZString("tessel/common/ZAudioMgr"), 52);
}

void ZAudioManager::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("Implement ExtractBody in ZAudioManager\n"),
                     ZString("tessel/common/ZAudioMgr"), 53);
}

// ---------------------------------------------------------------------------------------------------
// The audio side's access

void ZAudioManager::Quiesce()
{
    // Only the outermost call does the work: depth 0 to 1 clears the pointer, 1 to 2 returns at
    // once.
    if (mQuietDepth++ > 0)
        return;
    // The pointer is cleared before the wait. In the other order a block could start after the
    // wait and still pick up the looper that the caller is about to change.
    mAudioLooper.store(nullptr);
    WaitForAudioBlocks();
}

void ZAudioManager::Resume()
{
    // Counts back down: from 2 to 1 the looper stays withheld, from 1 to 0 it is published. Each
    // call must pair with one Quiesce.
    if (--mQuietDepth > 0)
        return;
    // A real-time bounce keeps the engine to its write driver until it ends.
    mAudioLooper.store(mBouncing ? nullptr : mSignalLooper.get());
}

void ZAudioManager::SetSignalLooper(boost::shared_ptr<ZSignalLooper> looper)
{
    QuietSection quiet(*this);
    // A different looper first loses its routes and is stopped, and the attached document is
    // forgotten, so a document must be attached again to the new one. Passing the current looper
    // again keeps its routes and attachment.
    if (mSignalLooper && mSignalLooper != looper)
    {
        Detach();
        StopLooper(*mSignalLooper);
    }
    mSignalLooper = looper;
}

// ---------------------------------------------------------------------------------------------------
// Documents

long ZAudioManager::AllowDocChange()
{
    return mDocChangeMode;
}

long ZAudioManager::NumAllowedDocTypes()
{
    return mAllowedDocTypes.CountItems();
}

bool ZAudioManager::AllowedDocType(boost::shared_ptr<ZString>& out, int index)
{
    // An index out of range leaves out untouched.
    if (index < 0 || index >= NumAllowedDocTypes())
        return false;
    out = mAllowedDocTypes.ItemAt(index);
    return true;
}

void ZAudioManager::DocumentNew(const ZAudioDocument* document)
{
    AttachToAudioDocument(document);
}

void ZAudioManager::DocumentChanged(const ZAudioDocument* document)
{
    AttachToAudioDocument(document);
}

// Undoes an attachment: clears the routes on both engine bays and drops the transport elements.
// Its callers hold a quiet section, since the routes must not change while an audio block uses
// them. Without a looper only the fields are reset.
void ZAudioManager::Detach()
{
    if (mSignalLooper)
    {
        mSignalLooper->InputBay()->ClearAllRoutes();
        mSignalLooper->OutputBay()->ClearAllRoutes();
    }
    mPlayState.reset();
    mPlayPosition.reset();
    mEndPosition.reset();
    mLoopState.reset();
    // A plain pointer that does not keep the document alive, so it has to be cleared no later than
    // the document's closing.
    mAttached = nullptr;
}

void ZAudioManager::AttachToAudioDocument(const ZAudioDocument* document)
{
    // Returning here leaves an earlier attachment as it is.
    if (!document || !mSignalLooper)
        return;
    QuietSection quiet(*this);
    long frameRate = 0;
    boost::shared_ptr<ZElement> format = FindElement(document, "audioformat");
    boost::shared_ptr<ZMessage> value = format ? format->GetValue() : boost::shared_ptr<ZMessage>();
    // A missing format element, value or rate, or a rate of 0 or less, keeps the looper's present
    // sample rate. The rate is set ahead of Initialize so that initialization runs with it.
    if (value && value->FindObject("Framerate", frameRate) && frameRate > 0)
        mSignalLooper->SetSampleRate(float(frameRate));
    mSignalLooper->Initialize();

    // Both boundary bays start empty, so attaching again never adds a route twice, and a document
    // that lacks a transport element leaves that field empty rather than on another document's.
    Detach();
    mPlayState = FindElement(document, "PlayInfoState");
    mPlayPosition = FindElement(document, "PlayInfoPosition");
    mEndPosition = FindElement(document, "PlayInfoEndPosition");
    mLoopState = FindElement(document, "LoopState");

    // Only the first two channels are routed: a one-channel document is fed from the first engine
    // channel and feeds both. A route is made only between ports that exist.
    ZInputBay* in = mSignalLooper->InputBay();
    if (boost::shared_ptr<ZSignalBay> bay = document->GetInputSignalBay())
    {
        const bool mono = bay->ChannelCount() == 1;
        // At most imports 0 and 1 are fed. A two-channel document takes engine channel 0 into
        // import 0 and 1 into import 1; a one-channel document with two imports takes engine
        // channel 0 into both.
        for (long c = 0; c < 2 && c < bay->CountImports(); c++)
            bay->Route(c, in, mono ? 0 : c);
    }
    ZOutputBay* out = mSignalLooper->OutputBay();
    if (boost::shared_ptr<ZSignalBay> bay = document->GetOutputSignalBay())
    {
        const bool mono = bay->ChannelCount() == 1;
        // The bound tests the export that would be read, not the engine channel. A one-channel
        // document with one export passes 0 < 1 twice and feeds engine channels 0 and 1; a
        // two-channel document with one export feeds channel 0 only.
        for (long c = 0; c < 2 && (mono ? 0 : c) < bay->CountExports(); c++)
            out->Route(c, bay.get(), mono ? 0 : c);
    }
    mAttached = document;
}

// ---------------------------------------------------------------------------------------------------
// Driver models and devices

boost::shared_ptr<ZString> ZAudioManager::GetActiveAudioDriverModelName() const
{
    return mActiveDriverModelName;
}

boost::shared_ptr<ZString> ZAudioManager::GetDriverModelNameAt(unsigned long index) const
{
    // Past the end of the table the answer is an empty pointer, not an empty string.
    if (index >= mDriverModelTable->CountItems())
        return {};
    std::shared_ptr<ZSignalDriver> driver;
    boost::shared_ptr<ZString> name(new ZString);
    mDriverModelTable->GetObject(int(index), driver, *name);
    return name;
}

std::shared_ptr<ZSignalDriver> ZAudioManager::ChooseDriver(const boost::shared_ptr<ZString>& model) const
{
    // No model name means the manager's current driver, which may itself be empty. A name that the
    // table lacks gives an empty pointer rather than falling back to the current driver, so
    // callers must test the result.
    if (!model)
        return mDriverModel;
    std::shared_ptr<ZSignalDriver> driver;
    Zboost_char_array key(*model);
    if (key.get())
        mDriverModelTable->FindObject(key.get(), driver);
    return driver;
}

void ZAudioManager::GetDeviceNames(bool input, boost::shared_ptr<ZString> model,
                                   ZVector<boost::shared_ptr<ZString>>& names)
{
    std::shared_ptr<ZSignalDriver> driver = ChooseDriver(model);
    if (!driver)
        return;
    // Names are appended to what the vector already holds; an unknown model adds nothing.
    for (unsigned long i = 0; i < driver->GetDeviceCount(input); i++)
        names.AddItem(driver->GetDeviceNameAt(input, i));
}

void ZAudioManager::GetDeviceCaps(bool input, boost::shared_ptr<ZString> model,
                                  boost::shared_ptr<ZString> device, ZVector<float>& rates,
                                  ZVector<long>& channels, ZVector<long>& bits)
{
    std::shared_ptr<ZSignalDriver> driver = ChooseDriver(model);
    if (!driver || !device)
        return;
    // The first device with an equal name answers. When none matches, or no driver or device is
    // given, the three vectors stay as they were.
    for (unsigned long i = 0; i < driver->GetDeviceCount(input); i++)
        if (device->IsEqual(*driver->GetDeviceNameAt(input, i)))
        {
            driver->GetDeviceCapabilitiesAt(input, i, rates, channels, bits);
            return;
        }
}

// ---------------------------------------------------------------------------------------------------
// Messages

void ZAudioManager::HandleDocumentMessage(const boost::shared_ptr<ZMessage>& message, const char* item,
                                          bool isNew)
{
    boost::shared_ptr<ZDocument> document;
    // Checked ahead of the change mode, so a message without its document throws even when
    // document changes are ignored.
    if (!message->FindObject(item, document) || !document)
        ZTHROW(-1, "Couldn't find NewDocument in message");
    if (AllowDocChange() == 0)
        return;
    // Only documents of the allowed types are audio documents; every matching entry counts.
    for (int index = 0; index < NumAllowedDocTypes(); index++)
    {
        boost::shared_ptr<ZString> name;
        if (!AllowedDocType(name, index) || !name || !document->Type() || !name->IsEqual(document->Type()))
            continue;
        // The type name comes from configuration and may match a document of another class; such a
        // document is skipped instead of attached.
        auto* audio = dynamic_cast<const ZAudioDocument*>(document.get());
        if (!audio)
            continue;
        if (isNew)
            DocumentNew(audio);
        else
            DocumentChanged(audio);
    }
}

void ZAudioManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZPREFSCHANGED:
    {
        // The nine settings are collected into locals first, so the driver is configured with a
        // full set or not at all.
        boost::shared_ptr<ZString> model, input, output;
        float inputRate = 0, outputRate = 0;
        long inputChannels = 0, inputBits = 0, outputChannels = 0, outputBits = 0;
        ZApp* app = App();
        if (!app)
            return;
        // Every key is asked afresh; the first one missing ends the message quietly.
        if (!app->PreferenceManager()->FindPreferenceObject("AudioDriverModel", model) ||
            !app->PreferenceManager()->FindPreferenceObject("AudioInputDevice", input) ||
            !app->PreferenceManager()->FindPreferenceObject("AudioOutputDevice", output) ||
            !app->PreferenceManager()->FindPreferenceObject("AudioInputSampleRate", inputRate) ||
            !app->PreferenceManager()->FindPreferenceObject("AudioInputChannelCount", inputChannels) ||
            !app->PreferenceManager()->FindPreferenceObject("AudioInputBitDepth", inputBits) ||
            !app->PreferenceManager()->FindPreferenceObject("AudioOutputSampleRate", outputRate) ||
            !app->PreferenceManager()->FindPreferenceObject("AudioOutputChannelCount", outputChannels) ||
            !app->PreferenceManager()->FindPreferenceObject("AudioOutputBitDepth", outputBits))
            return;
        SetAudioDriverConfig(model, input, output, inputRate, inputChannels, inputBits, outputRate,
                             outputChannels, outputBits);
        return;
    }
    case ZDOCUMENTNEW:
        HandleDocumentMessage(message, "Document", true);
        return;
    case ZDOCUMENTCHANGED:
        HandleDocumentMessage(message, "NewDocument", false);
        return;
    case ZDOCUMENTCLOSED:
    {
        // The engine lets go of a closing document before its networks go.
        boost::shared_ptr<ZDocument> document;
        // Only the attached document matters here; closing another one leaves the routes and a
        // running bounce alone.
        if (message->FindObject("CloseDocument", document) && document && document.get() == mAttached)
        {
            // The cancel must come before Detach: endBounce puts the play, loop and end settings
            // back through the elements that Detach drops.
            if (mBouncing)
                CancelBounce();
            QuietSection quiet(*this);
            Detach();
        }
        return;
    }
    case ZDONEBOUNCING:
    {
        // A report of a bounce that was cancelled, or of an earlier one, is stale.
        long token = 0;
        // With bounce 3 running, a report carrying token 2 is dropped and one carrying 3 ends it.
        // A report without any token is taken to mean the running bounce.
        if (mBouncing && (!message->FindObject("BounceToken", token) || token == mBounceToken))
            endBounce();
        return;
    }
    // Swallowed here, so it does not reach the base handler.
    case ZBOUNCE:
        return;
    default:
        ZHandler::HandleZMessage(message);
    }
}

// ---------------------------------------------------------------------------------------------------
// Bounces

namespace
{

// Atomic, so a maker can be installed on one thread while another looks it up. Null until one is
// installed.
std::atomic<ZBounceProgress::Maker> sBounceProgressMaker{nullptr};

} // namespace

void ZBounceProgress::InstallMaker(Maker maker)
{
    sBounceProgressMaker = maker;
}

ZBounceProgress::Maker ZBounceProgress::InstalledMaker()
{
    return sBounceProgressMaker.load();
}

std::unique_ptr<ZBounceProgress> ZAudioManager::CreateBounceProgress()
{
    // The plain ZBounceProgress stands in both when no maker is installed and when the maker
    // returns nothing, so callers can use the result without a null test.
    if (ZBounceProgress::Maker maker = ZBounceProgress::InstalledMaker())
        if (std::unique_ptr<ZBounceProgress> shown = maker())
            return shown;
    return std::unique_ptr<ZBounceProgress>(new ZBounceProgress);
}

void ZAudioManager::Bounce(boost::shared_ptr<ZAudioData> source, boost::shared_ptr<ZAudioData> destination,
                           boost::shared_ptr<ZMessage> reply, boost::shared_ptr<ZRange> range,
                           ZHandler* replyTarget)
{
    // Kept until endBounce posts the reply at the end of a real-time bounce.
    mBounceReply = reply;
    mBounceReplyTarget = replyTarget;
    if (!range || !destination)
        return;
    const int64_t start = range->Start();
    // The end is exclusive: a start of 1000 and a length of 500 give 1500.
    const int64_t end = range->Start() + range->Length();
    // With a source the copy is finished when this call returns; without one the engine is only
    // started here, and the bounce ends later through ZDONEBOUNCING or a cancel.
    if (source)
        OfflineBounce(source, destination, start, end);
    else
        RealTimeBounce(destination, start, end);
}

void ZAudioManager::OfflineBounce(const boost::shared_ptr<ZAudioData>& source,
                                  const boost::shared_ptr<ZAudioData>& destination, int64_t start,
                                  int64_t end)
{
    std::unique_ptr<ZBounceProgress> progress = CreateBounceProgress();
    progress->Show();
    const long channels = source->GetNumChannels();
    // This vector owns the buffers, one per channel, and frees them on every way out, the cancel
    // exception included. The second vector only lends their addresses in the array form that the
    // read and write calls take.
    std::vector<std::unique_ptr<ZBuffer>> owned;
    std::vector<ZBuffer*> buffers;
    for (long c = 0; c < channels; c++)
    {
        owned.emplace_back(new ZBuffer(kBounceFrames, "ZBuffer"));
        buffers.push_back(owned.back().get());
    }
    // The loop body runs before its test, so an empty range must be kept out; it still closes the
    // destination and hides the progress.
    if (end > start)
    {
        const int64_t total = end - start;
        int64_t position = start;
        int64_t remaining = total;
        do
        {
            // Full blocks while at least 512 frames remain, then the rest: 1300 frames are asked
            // for as 512, 512 and 276.
            const unsigned long count =
                remaining > int64_t(kBounceFrames) - 1 ? kBounceFrames : (unsigned long)remaining;
            const unsigned long frames = source->ReadBufferArray(buffers.data(), channels, count, position);
            position += kBounceFrames;
            // Writes the number of frames the read reported, which may be below the number asked
            // for.
            destination->WriteBufferArray(buffers.data(), channels, frames);
            progress->SetPercentDone(float(position - start) / float(total));
            // Asked after each block is written, so a cancelled bounce leaves the blocks written
            // so far in the destination, which is closed before the exception leaves.
            if (progress->IsCanceled())
            {
                destination->Close();
                progress->Hide();
                throw ZException(6, ZString("User canceled bounce of data"),
                                 ZString("tessel/common/ZAudioMgr"), 345);
            }
            remaining -= kBounceFrames;
        } while (position < end);
    }
    destination->Close();
    progress->Hide();
}

void ZAudioManager::RealTimeBounce(const boost::shared_ptr<ZAudioData>& destination, int64_t start,
                                   int64_t end)
{
    // Play state and play position are required, the loop and end elements optional. A second
    // bounce is refused while one runs, because it would overwrite the saved positions with those
    // of the bounce.
    if (!mPlayState || !mPlayPosition || !mSignalLooper || mBouncing)
        return;
    QuietSection quiet(*this);
    // The engine stops before the transport elements move, so it does not play from a half-changed
    // state.
    StopLooper(*mSignalLooper);
    // This and the saved loop state and end position are what endBounce restores, so each is read
    // before it is overwritten.
    mSavedPlayPosition = mPlayPosition->GetZPos();
    mPlayPosition->SetZPos(start);
    if (mLoopState)
    {
        mSavedLoopState = mLoopState->GetDiscrete();
        mLoopState->SetDiscrete(0, false, nullptr);
    }
    if (mEndPosition)
    {
        mSavedEndPosition = mEndPosition->GetZPos();
        mEndPosition->SetZPos(end);
    }
    // Each bounce has a token of its own, so a late report of an earlier one is told apart.
    mBounceToken++;
    mWriteDriver = std::make_shared<ZWriteDriver>(destination, this, mBounceToken);
    // Set before the quiet section ends: Resume then publishes null, and the audio side stays away
    // from the looper while the write driver runs it.
    mBouncing = true;
    mSignalLooper->SetDriverModel(mWriteDriver);
    mSignalLooper->SetBufferSizes(kBounceFrames, kBounceFrames);
    mSignalLooper->Initialize();
    mPlayState->SetDiscrete(1, false, nullptr);
    mSignalLooper->Play();
}

void ZAudioManager::CancelBounce()
{
    // Without a target endBounce posts no reply, so a cancelled bounce is not reported as done.
    mBounceReplyTarget = nullptr;
    endBounce();
}

void ZAudioManager::endBounce()
{
    // Makes a repeated call harmless: once the first has cleared mBouncing, the saved values are
    // not applied again.
    if (!mBouncing || !mSignalLooper)
        return;
    QuietSection quiet(*this);
    // Stopping the looper joins the write thread before anything is put back.
    mSignalLooper->Stop();
    // Cleared before the quiet section ends, so Resume hands the looper back to the audio side.
    mBouncing = false;
    // Closed only after the stop above, when the write thread can no longer add frames.
    if (mWriteDriver && mWriteDriver->AudioData())
        mWriteDriver->AudioData()->Close();
    if (mDriverModel)
    {
        mSignalLooper->SetDriverModel(mDriverModel);
        mSignalLooper->SetBufferSizes(kBounceFrames, kBounceFrames);
        mSignalLooper->Initialize();
    }
    if (mPlayState)
        mPlayState->SetDiscrete(0, false, nullptr);
    if (mLoopState)
        mLoopState->SetDiscrete(mSavedLoopState, false, nullptr);
    if (mEndPosition)
        mEndPosition->SetZPos(mSavedEndPosition);
    if (mPlayPosition)
        mPlayPosition->SetZPos(mSavedPlayPosition);
    // Posted after the driver and transport settings are back, so its receiver does not meet the
    // bounce's temporary ones.
    if (mBounceReplyTarget && mBounceReply)
        mBounceReplyTarget->PostZMessage(mBounceReply);
    mSignalLooper->ProcessMessages();
}

} // namespace orvel
