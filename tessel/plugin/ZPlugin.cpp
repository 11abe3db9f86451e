#include "tessel/plugin/ZPlugin.h"

#include "tessel/core/ZDebug.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/plugin/ZPluginAudioServices.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/midi/ZMidiManager.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace orvel
{

namespace
{

constexpr CFTimeInterval kQueueInterval = 0.1;
// The application's own message that ends an edit gesture behind the value reports queued before it
// ("elementid": the element's id).
constexpr long kReleaseControl = 0x5A50526C; // 'ZPRl'

std::atomic<ZPluginAudioServices*> sAudioServices{nullptr};

} // namespace

ZPluginAudioServices* ZPluginAudioServices::Installed()
{
    return sAudioServices.load();
}

void ZPluginAudioServices::Install(ZPluginAudioServices* services)
{
    sAudioServices.store(services);
}

ZPlugin::ZPlugin() = default;

boost::shared_ptr<ZMidiManager> ZPlugin::GetMidiManager()
{
    std::lock_guard<std::mutex> hold(mMidiManagerLock);
    if (!mMidiManager)
        mMidiManager.reset(new ZMidiManager);
    return mMidiManager;
}

ZPlugin::~ZPlugin()
{
    if (mRunLoopTimer)
    {
        CFRunLoopTimerInvalidate(mRunLoopTimer);
        CFRunLoopRemoveTimer(mRunLoop, mRunLoopTimer, kCFRunLoopDefaultMode);
        ReleaseTimer(mRunLoopTimer);
        mRunLoopTimer = nullptr;
    }
    // No looper thread of ours ends a message loop: say it has ended, for the looper's destructor.
    ReleaseLooperAlive();
    mSetParameterFn.reset();
    // The mapped elements may outlive the application: it leaves their target lists (once for each
    // time it was mapped) so no change is posted to it after it is gone.
    for (const boost::shared_ptr<ZElement>& element : mPublicElements)
        element->RemoveTarget(this);
    mPublicElements.clear();
    // The audio manager goes before anything of the application's own: ZApp's half cannot reach
    // the audio layer, so the plug-in deletes it here, through the services that made it.
    if (mAudioManager)
        ZPluginAudioServices::Installed()->Delete(mAudioManager);
    mAudioManager = nullptr;
}

void ZPlugin::Initialize()
{
    mRunLoop = CFRunLoopGetCurrent();
    CFRunLoopTimerContext context = {0, this, nullptr, nullptr, nullptr};
    mRunLoopTimer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent(), kQueueInterval, 0, 0,
                                         &ZPlugin::CFRunLoopTimerFunc, &context);
    CFRunLoopAddTimer(mRunLoop, mRunLoopTimer, kCFRunLoopDefaultMode);
}

void ZPlugin::CFRunLoopTimerFunc(CFRunLoopTimerRef, void* info)
{
    if (!info)
        return;
    try
    {
        static_cast<ZPlugin*>(info)->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUEUECHANGED)));
    }
    catch (...)
    {
        // The message whose handler threw is lost; the ones behind it wait for the next tick, and
        // nothing reaches the host's run loop.
    }
}

long ZPlugin::Loop()
{
    return ZLooper::Loop();
}

void ZPlugin::MessageLoop()
{
    PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZLOOPERSTART)), this);
    CFRunLoopRun();
    if (mRunLoopTimer)
        CFRunLoopTimerInvalidate(mRunLoopTimer);
}

void ZPlugin::StopLooping()
{
    if (mRunLoopTimer)
        CFRunLoopStop(mRunLoop);
}

void ZPlugin::AddAudioManager(boost::shared_ptr<ZXMLElement> element)
{
    if (!element->IsName("audiomanager"))
        ZTHROW(-1, "ZApp::AddAudioManager, XML tag is not a <audiomanager>.");
    ZPluginAudioServices* services = ZPluginAudioServices::Installed();
    if (!services)
    {
        ZPRINT("No audio manager class in this program\n");
        return;
    }
    if (mAudioManager)
    {
        ZPRINT("An audio manager exists already: replacing it\n");
        services->Delete(mAudioManager);
        mAudioManager = nullptr;
    }
    mAudioManager = services->MakeAudioManager(element, App());
    // When the configuration fails the new manager stays, running the silent driver or none.
    services->Configure(mAudioManager);
}

bool ZPlugin::Quit()
{
    // The signal graph stops while the documents close and runs again when one refuses; without
    // a document manager it stays stopped.
    ZPluginAudioServices* services = mAudioManager ? ZPluginAudioServices::Installed() : nullptr;
    if (services)
        services->StopSignals(mAudioManager);
    if (ZApp::Quit())
        return true;
    if (services)
        services->PlaySignals(mAudioManager);
    return false;
}

void ZPlugin::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == kReleaseControl)
    {
        long released = 0;
        if (message->FindObject("elementid", released) && TakePendingRelease(released))
            EndEdit(released);
        return;
    }
    if (message->what != ZELEMENTCHANGED)
    {
        ZApp::HandleZMessage(message);
        return;
    }
    long elementId;
    if (!message->FindObject("elementid", elementId) || !mSetParameterFn)
        return;
    for (size_t index = 0; index < mPublicElements.size(); index++)
        if (ElementID(mPublicElements[index]) == elementId)
            mSetParameterFn->Perform(mPublicElements[index], long(index));
}

void ZPlugin::SetSetParameterFunc(boost::shared_ptr<ZSetParameterFn> fn)
{
    mSetParameterFn = fn;
}

void ZPlugin::ConstructElementMap(boost::shared_ptr<ZElement> root)
{
    if (!root)
        return;
    for (long i = 0, n = root->NumChildren(); i < n; i++)
    {
        boost::shared_ptr<ZElement> child;
        if (!root->Child(child, i) || !child)
            continue;
        // Only leaves become parameters; a parent is never mapped itself, whatever its type.
        if (child->NumChildren() < 1)
            AddElementToMap(child);
        else
            ConstructElementMap(child);
    }
}

void ZPlugin::AddElementToMap(boost::shared_ptr<ZElement> element)
{
    if (!element || !element->IsExposed() || (element->Type() != ZFLOAT && element->Type() != ZDISCRETE))
        return;
    mPublicElements.push_back(element);
    element->AddTarget(this);
}

long ZPlugin::NumberPublicElements()
{
    return long(mPublicElements.size());
}

ZString ZPlugin::GetPublicElementName(long index) const
{
    boost::shared_ptr<ZElement> element = GetPublicElement(index);
    return element ? element->GetLabel(kFullLabel) : ZString("");
}

float ZPlugin::GetPublicElementValue(long elementId)
{
    float value = 0.0f;
    for (const boost::shared_ptr<ZElement>& element : mPublicElements)
        if (ElementID(element) == elementId)
            value = element->Type() == ZDISCRETE ? float(element->GetDiscrete()) : element->GetZFloat();
    return value;
}

void ZPlugin::SetPublicElementValue(long elementId, float value)
{
    for (const boost::shared_ptr<ZElement>& element : mPublicElements)
    {
        if (ElementID(element) != elementId)
            continue;
        if (element->Type() == ZDISCRETE)
        {
            // The value comes from the host: one that no long can hold chooses the nearest end
            // (NaN the first choice) instead of an undefined conversion.
            long choice = 0;
            if (value >= float(LONG_MAX))
                choice = LONG_MAX;
            else if (value <= float(LONG_MIN))
                choice = LONG_MIN;
            else if (!std::isnan(value))
                choice = long(value);
            element->SetDiscrete(choice, false, nullptr);
        }
        else
            element->SetZFloat(value, false, nullptr);
    }
}

boost::shared_ptr<ZElement> ZPlugin::GetPublicElement(long index) const
{
    if (index < 0 || index >= long(mPublicElements.size()))
        return {};
    return mPublicElements[size_t(index)];
}

void ZPlugin::TouchControl(long elementId)
{
    if (!mSetParameterFn)
        return;
    // The host must not see a second begin before the first gesture's end.
    if (TakePendingRelease(elementId))
        EndEdit(elementId);
    for (size_t index = 0; index < mPublicElements.size(); index++)
        if (ElementID(mPublicElements[index]) == elementId)
            mSetParameterFn->TouchControl(long(index));
}

void ZPlugin::ReleaseControl(long elementId)
{
    if (!mSetParameterFn)
        return;
    // The gesture's last values are still in the queue as ZELEMENTCHANGED: the end goes behind them.
    mPendingReleases.push_back(elementId);
    boost::shared_ptr<ZMessage> release(new ZMessage(kReleaseControl));
    release->AddObject("elementid", elementId);
    PostZMessage(release, this);
}

bool ZPlugin::TakePendingRelease(long elementId)
{
    auto found = std::find(mPendingReleases.begin(), mPendingReleases.end(), elementId);
    if (found == mPendingReleases.end())
        return false;
    mPendingReleases.erase(found);
    return true;
}

void ZPlugin::EndEdit(long elementId)
{
    if (!mSetParameterFn)
        return;
    for (size_t index = 0; index < mPublicElements.size(); index++)
        if (ElementID(mPublicElements[index]) == elementId)
            mSetParameterFn->ReleaseControl(long(index));
}

} // namespace orvel
