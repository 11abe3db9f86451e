#include "tessel/common/ZPlugin.h"

#include "tessel/common/ZDebug.h"
#include "tessel/common/ZMessage.h"
#include "tessel/common/ZThrow.h"
#include "tessel/common/ZXMLElement.h"

namespace orvel
{

namespace
{

constexpr CFTimeInterval kQueueInterval = 0.1;

} // namespace

ZPlugin::ZPlugin() = default;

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
    mPublicElements.clear();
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
    // The plug-in audio manager and its host-driven signal graph belong to the audio layer, which is
    // not part of this build: the element makes nothing yet.
    ZPRINT("No audio manager class in this build\n");
}

void ZPlugin::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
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

long ZPlugin::NumberPublicElements()
{
    return long(mPublicElements.size());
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
    for (size_t index = 0; index < mPublicElements.size(); index++)
        if (ElementID(mPublicElements[index]) == elementId)
            mSetParameterFn->TouchControl(long(index));
}

void ZPlugin::ReleaseControl(long elementId)
{
    if (!mSetParameterFn)
        return;
    for (size_t index = 0; index < mPublicElements.size(); index++)
        if (ElementID(mPublicElements[index]) == elementId)
            mSetParameterFn->ReleaseControl(long(index));
}

} // namespace orvel
