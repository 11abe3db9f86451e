#pragma once
// The plug-in side of a host's call. A Linux host runs no run loop for the plug-in, so every call the
// host makes into the plug-in first serves the due run-loop timers of the calling thread: the thread
// that created the plug-in gets its queue timer served that way.
// Thread: any host thread but the audio thread's calls (process, processReplacing, setParameter and
// the dispatcher's effProcessEvents), which must not run timers and make no scope.

namespace platform::vst
{

// Made at the start of each host call into the plug-in (dispatcher, parameter calls, editor idle).
class HostCallScope
{
public:
    HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;
};

} // namespace platform::vst
