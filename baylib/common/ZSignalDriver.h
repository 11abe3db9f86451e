#pragma once
// A driver model paces a signal looper. This base is the host-driven model: the host's audio
// callback drives the looper, so the model always reports running and its Play and Stop do nothing.
// Self-paced models (a thread of their own) derive from it.
// Thread: configured on the application thread.

namespace orvel
{

class ZSignalLooper;

class ZSignalDriver
{
public:
    virtual ~ZSignalDriver() = default;

    virtual bool IsStopped() { return false; }
    virtual void Play() {}
    virtual void Stop() {}
    virtual void Initialize() { mInitialized = true; }
    virtual void Uninitialize() { mInitialized = false; }
    virtual void SetBufferSize(unsigned long frames) { mBufferSize = frames; }
    virtual void SetSampleRate(float rate) { mSampleRate = rate; }

    bool IsInitialized() const { return mInitialized; }
    unsigned long BufferSize() const { return mBufferSize; }
    float SampleRate() const { return mSampleRate; }
    ZSignalLooper* SignalLooper() const { return mLooper; }
    void SetSignalLooper(ZSignalLooper* looper) { mLooper = looper; }

private:
    ZSignalLooper* mLooper = nullptr;
    bool mInitialized = false;
    unsigned long mBufferSize = 512;
    float mSampleRate = 44100.0f;
};

} // namespace orvel
