// The Audio Unit calls. (Stubs: no units are found yet, every call on an instance is refused.)

#include "platform/audiounit/AudioUnit.h"

OSStatus AudioUnitInitialize(AudioUnit) { return badComponentInstance; }
OSStatus AudioUnitUninitialize(AudioUnit) { return badComponentInstance; }
OSStatus AudioUnitGetPropertyInfo(AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, uint32_t*,
                                  Boolean*)
{
    return badComponentInstance;
}
OSStatus AudioUnitGetProperty(AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*, uint32_t*)
{
    return badComponentInstance;
}
OSStatus AudioUnitSetProperty(AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*,
                              uint32_t)
{
    return badComponentInstance;
}
OSStatus AudioUnitGetParameter(AudioUnit, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                               AudioUnitParameterValue*)
{
    return badComponentInstance;
}
OSStatus AudioUnitSetParameter(AudioUnit, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                               AudioUnitParameterValue, uint32_t)
{
    return badComponentInstance;
}
OSStatus AudioUnitRender(AudioUnit, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t,
                         AudioBufferList*)
{
    return badComponentInstance;
}
OSStatus AudioUnitReset(AudioUnit, AudioUnitScope, AudioUnitElement) { return badComponentInstance; }
OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return badComponentInstance;
}
OSStatus AUListenerCreate(AUParameterListenerProc, void*, AUParameterListenerRef* outListener)
{
    if (outListener)
        *outListener = nullptr;
    return paramErr;
}
OSStatus AUListenerDispose(AUParameterListenerRef) { return paramErr; }
OSStatus AUListenerAddParameter(AUParameterListenerRef, void*, const AudioUnitParameter*) { return paramErr; }
OSStatus AUListenerRemoveParameter(AUParameterListenerRef, void*, const AudioUnitParameter*) { return paramErr; }
OSStatus AUParameterListenerNotify(AUParameterListenerRef, void*, const AudioUnitParameter*) { return paramErr; }
OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView, AudioUnit, WindowRef, ControlRef, const Float32Point*,
                                   const Float32Point*, ControlRef* outControl)
{
    if (outControl)
        *outControl = nullptr;
    return badComponentInstance;
}
OSStatus AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView, AudioUnitCarbonViewEventListener, void*)
{
    return badComponentInstance;
}

void platform::audiounit::SetGenericViewHooks(const GenericViewHooks*) {}
AudioUnitCarbonViewEventListener platform::audiounit::ViewEventListener(AudioUnitCarbonView, void** userData)
{
    if (userData)
        *userData = nullptr;
    return nullptr;
}
std::vector<std::string> platform::audiounit::ScanProblems() { return {}; }
