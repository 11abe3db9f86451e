#pragma once
// The application object of a framework application that lives in a host as a plug-in. Its queue is
// drained by a 0.1 s run-loop timer on the thread that called Initialize (the host's thread that
// created it); it installs no Apple-event handlers and keeps the public element map through which the
// host sees the document's parameters.
// Thread: posts from any thread; everything else on the thread that created it. The destructor runs
// on the timer's thread or while the timer cannot fire.

#include "platform/cf/CFRunLoop.h"
#include "tessel/app/ZApp.h"
#include "tessel/plugin/ZSetParameterFn.h"

#include <boost/shared_ptr.hpp>
#include <mutex>
#include <vector>

namespace orvel
{

class ZElement;

class ZPlugin : public ZApp
{
public:
    ZPlugin();
    ~ZPlugin() override;

    ZApp* App() override { return this; }
    // ZELEMENTCHANGED is reported to the host; everything else goes to ZApp.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Installs the queue timer on the calling thread's run loop. Call once.
    void Initialize() override;
    // The looper's own thread, which runs Initialize and MessageLoop.
    long Loop() override;
    void StopLooping() override;
    void MessageLoop() override;
    // Throws ZException -1 for an element not named "audiomanager".
    // Makes a ZPluginAudioManager from the element, replacing any earlier one, and configures it
    // at once; without the audio layer's services (ZPluginAudioServices) it makes nothing.
    void AddAudioManager(boost::shared_ptr<ZXMLElement> element) override;
    // ZApp's quit with the audio manager's signal looper stopped meanwhile, and playing again
    // when a document refuses to close.
    bool Quit() override;
    long InstallAEHandler() override { return 0; }
    bool IsPlugin() const override { return true; }
    // The plug-in's MIDI manager, made on the first call (which opens its MIDI client): the MIDI
    // keyboard view and the host's MIDI events reach their targets through it. Thread: any.
    boost::shared_ptr<ZMidiManager> GetMidiManager() override;

    // The public element map: the host's numbered parameters are the exposed float and discrete leaf
    // elements of the document, in document order; a parameter index is a position in the map. The
    // map is filled once, before the host learns the parameter count, and read without a lock.

    // Reporting to the host; an empty pointer switches it off.
    virtual void SetSetParameterFunc(boost::shared_ptr<ZSetParameterFn> fn);
    boost::shared_ptr<ZSetParameterFn> SetParameterFunc() const { return mSetParameterFn; }
    // Appends the public leaf elements under `root`, depth first in child order; clears nothing.
    virtual void ConstructElementMap(boost::shared_ptr<ZElement> root);
    virtual long NumberPublicElements();
    // The full label of the element at a parameter index; empty outside the map.
    virtual ZString GetPublicElementName(long index) const;
    // The element at a parameter index; an empty pointer outside the map.
    virtual boost::shared_ptr<ZElement> GetPublicElement(long index) const;
    // The user began or ended changing the element with this id (its address). The host hears of
    // the end behind the value reports the gesture queued, so it sees begin, values, end; a touch of
    // an element whose end is still on its way ends that gesture first.
    virtual void TouchControl(long elementId);
    virtual void ReleaseControl(long elementId);
    // The value of the mapped element with this id in its own units (a discrete element's choice
    // index); 0.0 when no entry has that id.
    virtual float GetPublicElementValue(long elementId);
    // Sets every entry with this id, unclamped and naming no originator, so the change is reported
    // back to the host; a discrete element takes the value truncated toward zero.
    virtual void SetPublicElementValue(long elementId, float value);
    // Maps an exposed float or discrete element and becomes its target; ignores any other.
    virtual void AddElementToMap(boost::shared_ptr<ZElement> element);

    // The timer's callback: hands ZQUEUECHANGED to the application and drops any exception.
    static void CFRunLoopTimerFunc(CFRunLoopTimerRef timer, void* info);

    // The element's id, as ZELEMENTCHANGED carries it.
    static long ElementID(const boost::shared_ptr<ZElement>& element)
    {
        return long(reinterpret_cast<intptr_t>(element.get()));
    }

protected:
    std::vector<boost::shared_ptr<ZElement>> mPublicElements;
    boost::shared_ptr<ZSetParameterFn> mSetParameterFn;
    CFRunLoopRef mRunLoop = nullptr;
    CFRunLoopTimerRef mRunLoopTimer = nullptr;

private:
    // Tells the host now that the edit of the element ended.
    void EndEdit(long elementId);
    // Takes one release of the element off the list of those on their way; false when none was.
    bool TakePendingRelease(long elementId);

    // The elements whose gesture ended and whose end the queue still carries, in order.
    std::vector<long> mPendingReleases;
    std::mutex mMidiManagerLock;
    boost::shared_ptr<ZMidiManager> mMidiManager;
};

} // namespace orvel
