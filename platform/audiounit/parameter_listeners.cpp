// Parameter listeners: who is told when a unit's parameter changes (main thread).

#include "platform/audiounit/AudioUnit.h"

#include <algorithm>
#include <memory>
#include <vector>

// Keeps a list of listener records and calls their callbacks when a parameter change is announced.
// A handle is the address of a record the list owns, and each call that acts on a handle first
// looks it up there, so a null or disposed one gives paramErr instead of being read.
// AUParameterListenerNotify first gathers the matching registrations of the other listeners, then
// tells them one by one. The value is not part of the notice: it is read back from the unit, so
// whoever changes a parameter must store it before notifying. The list has no lock.
struct AUListenerRecord
{
    AUParameterListenerProc proc;
    void* refCon;
    struct Registration
    {
        void* object;
        AudioUnitParameter parameter;
    };
    std::vector<Registration> registrations;
};

namespace
{

// The records are held by pointer so that their addresses, which callers keep as handles, stay put
// when the vector grows.
std::vector<std::unique_ptr<AUListenerRecord>>& Listeners()
{
    static std::vector<std::unique_ptr<AUListenerRecord>> listeners;
    return listeners;
}

bool Known(AUParameterListenerRef listener)
{
    // Only addresses are compared; the handle itself is not read, so this can be asked of one
    // already disposed.
    const auto& all = Listeners();
    return listener && std::any_of(all.begin(), all.end(), [&](const auto& l) { return l.get() == listener; });
}

bool SamePlace(const AudioUnitParameter& a, const AudioUnitParameter& b)
{
    // The parameter ID is left out because the notifier matches it separately, with its "any
    // parameter" cases.
    return a.mAudioUnit == b.mAudioUnit && a.mScope == b.mScope && a.mElement == b.mElement;
}

bool SameRegistration(const AUListenerRecord::Registration& r, void* object, const AudioUnitParameter& p)
{
    // The "any parameter" ID counts here as an ordinary ID: removing a registration for ID 3
    // leaves one for any parameter in place.
    return r.object == object && SamePlace(r.parameter, p) && r.parameter.mParameterID == p.mParameterID;
}

// The IDs a unit's parameter list gives, for telling of every parameter at once.
std::vector<AudioUnitParameterID> AllParameters(AudioUnit unit)
{
    uint32_t size = 0;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr) !=
            noErr ||
        size == 0)
        return {};
    // The size is in bytes: 12 bytes of four-byte IDs make 3 entries.
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size) !=
        noErr)
        return {};
    return ids;
}

void Tell(AUListenerRecord& listener, void* object, AudioUnitParameter parameter)
{
    AudioUnitParameterValue value = 0;
    // When the unit refuses the read, the listener is not called at all rather than given a
    // made-up value.
    if (AudioUnitGetParameter(parameter.mAudioUnit, parameter.mParameterID, parameter.mScope, parameter.mElement,
                              &value) == noErr)
        listener.proc(listener.refCon, object, &parameter, value);
}

} // namespace

OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inRefCon, AUParameterListenerRef* outListener)
{
    if (!outListener)
        return paramErr;
    *outListener = nullptr;
    // Checked after the output is cleared, so a refused call still leaves the caller a null
    // handle.
    if (!inProc)
        return paramErr;
    Listeners().push_back(std::make_unique<AUListenerRecord>(AUListenerRecord{inProc, inRefCon, {}}));
    *outListener = Listeners().back().get();
    return noErr;
}

OSStatus AUListenerDispose(AUParameterListenerRef inListener)
{
    auto& all = Listeners();
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& l) { return l.get() == inListener; });
    if (!inListener || it == all.end())
        return paramErr;
    all.erase(it);
    return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject, const AudioUnitParameter* inParameter)
{
    if (!Known(inListener) || !inParameter)
        return paramErr;
    // Adding the same registration again succeeds without a second entry, so the listener is not
    // told twice for it.
    for (const auto& r : inListener->registrations)
        if (SameRegistration(r, inObject, *inParameter))
            return noErr;
    inListener->registrations.push_back({inObject, *inParameter});
    return noErr;
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter)
{
    if (!Known(inListener) || !inParameter)
        return paramErr;
    auto& r = inListener->registrations;
    // Removing a registration that is not there also returns noErr.
    r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& x) { return SameRegistration(x, inObject, *inParameter); }),
            r.end());
    return noErr;
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void*, const AudioUnitParameter* inParameter)
{
    if (!inParameter)
        return paramErr;
    const bool any = inParameter->mParameterID == kAUParameterListener_AnyParameter;
    // A copy, so that a listener may add or remove registrations while it is told.
    std::vector<std::pair<AUListenerRecord*, AUListenerRecord::Registration>> toTell;
    for (const auto& listener : Listeners())
    {
        if (listener.get() == inSendingListener)
            continue;
        // A notice for ID 5 picks the registrations for 5 and those for any parameter; a notice
        // for any parameter picks each one at the same unit, scope and element.
        for (const auto& r : listener->registrations)
            if (SamePlace(r.parameter, *inParameter) &&
                (any || r.parameter.mParameterID == inParameter->mParameterID ||
                 r.parameter.mParameterID == kAUParameterListener_AnyParameter))
                toTell.emplace_back(listener.get(), r);
    }
    for (auto& [listener, r] : toTell)
    {
        // An earlier callback may have disposed this listener, which would leave the copied
        // pointer dangling.
        if (!Known(listener))
            continue;
        if (r.parameter.mParameterID != kAUParameterListener_AnyParameter)
        {
            AudioUnitParameter p = r.parameter;
            // In a notice for any parameter the incoming ID is only the wildcard, so the
            // registered ID is kept to have a real parameter to read.
            if (!any)
                p.mParameterID = inParameter->mParameterID;
            Tell(*listener, r.object, p);
        }
        else if (!any)
            Tell(*listener, r.object, *inParameter);
        else
            for (AudioUnitParameterID id : AllParameters(inParameter->mAudioUnit))
            {
                // Both sides are wildcards here, so the listener gets one call for each ID in the
                // unit's list.
                AudioUnitParameter p = *inParameter;
                p.mParameterID = id;
                Tell(*listener, r.object, p);
            }
    }
    return noErr;
}
