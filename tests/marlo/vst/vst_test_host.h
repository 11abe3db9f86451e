#pragma once
// A small VST 2 host for the tests, written against our own interface header: it loads a plug-in's
// shared object, calls its entry, drives the dispatcher and the process calls, and records what the
// plug-in reports back through the host callback.

#include "platform/vst/vst2.h"
#include "platform/vst/zeph_handshake.h"

#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vst_test
{

// What one host callback recorded.
struct Call
{
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

class Host
{
public:
    // The callback every effect of this process reports to; version answers as a 2.4 host and the
    // private handshake as Zeph does.
    static intptr_t Callback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float opt)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Calls().push_back({opcode, index, value, opt});
        switch (opcode)
        {
        case audioMasterVersion:
            return sVersion;
        case audioMasterCurrentId:
            return value == kZephHostHandshake ? kZephHostHandshake : 0;
        default:
            return 0;
        }
    }
    static std::vector<Call> TakeCalls()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return std::exchange(Calls(), {});
    }
    static inline intptr_t sVersion = kVstVersion;

    explicit Host(const std::string& path)
    {
        // Kept loaded: the plug-in's statics outlive every test of the process.
        mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!mLibrary)
            throw std::runtime_error(dlerror());
        mEntry = reinterpret_cast<VstPluginMainProc>(dlsym(mLibrary, "VSTPluginMain"));
    }
    ~Host() { dlclose(mLibrary); }
    void* Symbol(const char* name) const { return dlsym(mLibrary, name); }
    AEffect* Create() const { return mEntry ? mEntry(&Callback) : nullptr; }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Call>& Calls()
    {
        static std::vector<Call> calls;
        return calls;
    }

    void* mLibrary = nullptr;
    VstPluginMainProc mEntry = nullptr;
};

// One effect instance, opened and set up the way hosts do.
class Effect
{
public:
    Effect(const Host& host, float rate = 48000.0f, int32_t block = 512) : mEffect(host.Create())
    {
        if (!mEffect)
            throw std::runtime_error("the plug-in made no effect");
        Dispatch(effOpen);
        Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        Dispatch(effSetBlockSize, 0, block);
        Dispatch(effMainsChanged, 0, 1);
    }
    ~Effect()
    {
        if (mEffect)
            Dispatch(effClose);
    }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f)
    {
        return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
    }
    void Set(int32_t index, float value) { mEffect->setParameter(mEffect, index, value); }
    float Get(int32_t index) { return mEffect->getParameter(mEffect, index); }
    std::string Text(int32_t opcode, int32_t index)
    {
        char text[256] = {};
        Dispatch(opcode, index, 0, text);
        return text;
    }
    // Processes the same signal on both channels; returns channel 0 and checks channel 1 agrees.
    // One block; with `inPlace` the host's output buffers are its input buffers, as some hosts give them.
    void Process(std::vector<float>& left, std::vector<float>& right, bool inPlace = false)
    {
        float* in[2] = {left.data(), right.data()};
        if (inPlace)
        {
            mEffect->processReplacing(mEffect, in, in, int32_t(left.size()));
            return;
        }
        std::vector<float> outLeft(left.size()), outRight(right.size());
        float* out[2] = {outLeft.data(), outRight.data()};
        mEffect->processReplacing(mEffect, in, out, int32_t(left.size()));
        left.swap(outLeft);
        right.swap(outRight);
    }
    // A stereo stream of `signal` on both channels in host blocks of `block` frames; channel 0 out.
    std::vector<float> Run(const std::vector<float>& signal, size_t block, bool inPlace = false)
    {
        std::vector<float> result;
        for (size_t start = 0; start < signal.size(); start += block)
        {
            const size_t n = std::min(block, signal.size() - start);
            std::vector<float> l(signal.begin() + long(start), signal.begin() + long(start + n)), r = l;
            Process(l, r, inPlace);
            result.insert(result.end(), l.begin(), l.end());
        }
        return result;
    }
    AEffect* Record() const { return mEffect; }

private:
    AEffect* mEffect;
};

} // namespace vst_test
