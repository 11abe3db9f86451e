/*
 * Loads a VST 2 effect from a shared object and drives it through the function pointers in its
 * AEffect. The constructor brings the effect to the running state and prepares channel tables,
 * which Process then points at the caller's stereo pair for each block. Parameters are read and
 * set through the effect itself, and nothing about them is cached here. The destructor switches
 * the effect off before closing it.
 */
#include "bench/support/vst_host/vst_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace vst_host
{

namespace
{

// An effect may call back from inside its entry function, before any AEffect exists to tie the
// call to a host object. The answers therefore sit beside the callback and are those of the Effect
// last constructed on this thread.
thread_local float tRate = 48000.0f;
thread_local int32_t tBlock = 512;

intptr_t Callback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return intptr_t(tRate);
    case audioMasterGetBlockSize:
        return tBlock;
    // Zero tells the effect that the host does not support the request.
    default:
        return 0;
    }
}

} // namespace

Effect::Effect(const std::string& path, float rate, int32_t block)
{
    tRate = rate;
    tBlock = block;
    // Kept loaded: some effects keep statics that must outlive every instance of the process.
    mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!mLibrary)
        throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    void* entry = dlsym(mLibrary, "VSTPluginMain");
    // Older VST 2 plug-ins export their entry as "main".
    if (!entry)
        entry = dlsym(mLibrary, "main");
    if (!entry)
        throw std::runtime_error(path + " has no VST 2 entry");
    mEffect = reinterpret_cast<VstPluginMainProc>(entry)(&Callback);
    if (!mEffect || mEffect->magic != kEffectMagic)
        throw std::runtime_error(path + " made no effect");
    Dispatch(effOpen);
    // Rate and block size are given while the effect is still switched off, so it can prepare for
    // them when effMainsChanged turns it on.
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    Dispatch(effSetBlockSize, 0, block);
    Dispatch(effMainsChanged, 0, 1);
    // Enough buffers for both tables without sharing. With 4 inputs and 1 output there are 12:
    // inputs take 0 to 3, and the outputs, raised to two slots, take 4 and 5. mSpare must not be
    // resized later, as the tables hold pointers into it.
    const int32_t channels = std::max(mEffect->numInputs, mEffect->numOutputs) + 2;
    mSpare.assign(size_t(channels) * 2, std::vector<float>(size_t(block), 0.0f));
    // At least two slots each, because Process writes slots 0 and 1 even for a mono effect.
    mIn.assign(size_t(std::max(mEffect->numInputs, 2)), nullptr);
    mOut.assign(size_t(std::max(mEffect->numOutputs, 2)), nullptr);
    for (size_t c = 0; c < mIn.size(); c++)
        mIn[c] = mSpare[c].data();
    for (size_t c = 0; c < mOut.size(); c++)
        mOut[c] = mSpare[mIn.size() + c].data();
}

Effect::~Effect()
{
    if (mEffect)
    {
        Dispatch(effMainsChanged, 0, 0);
        Dispatch(effClose);
    }
}

intptr_t Effect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

std::vector<std::string> Effect::ParameterNames() const
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < mEffect->numParams; i++)
    {
        char text[256] = {};
        mEffect->dispatcher(mEffect, effGetParamName, i, 0, text, 0.0f);
        names.emplace_back(text);
    }
    return names;
}

// Asks the effect for all names again on each call, so look an index up once and keep it outside
// timed code. The match is exact, including case.
int32_t Effect::FindParameter(const std::string& name) const
{
    const std::vector<std::string> names = ParameterNames();
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name)
            return int32_t(i);
    return -1;
}

void Effect::SetParameter(int32_t index, float normalised)
{
    mEffect->setParameter(mEffect, index, normalised);
}

float Effect::Parameter(int32_t index) const
{
    return mEffect->getParameter(mEffect, index);
}

std::string Effect::ParameterDisplay(int32_t index) const
{
    char text[256] = {};
    mEffect->dispatcher(mEffect, effGetParamDisplay, index, 0, text, 0.0f);
    return text;
}

// Each step sets the parameter and reads its text back, so the effect passes through the trial
// values. If the display runs from 0 to 100 and the target is 30, 0.5 reads 50 and lowers hi, then
// 0.25 reads 25 and raises lo. Targets beyond the range end up at the nearer end.
bool Effect::SetParameterNear(const std::string& name, double value)
{
    const int32_t index = FindParameter(name);
    if (index < 0)
        return false;
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 30; i++)
    {
        const float mid = 0.5f * (lo + hi);
        SetParameter(index, mid);
        // strtod stops at the first character that is not part of a number, so "-20.5 dB" reads as
        // -20.5. Text with no leading number counts as 0.
        if (std::strtod(ParameterDisplay(index).c_str(), nullptr) < value)
            lo = mid;
        else
            hi = mid;
    }
    SetParameter(index, 0.5f * (lo + hi));
    return true;
}

// frames must not exceed the block size given to the constructor, since the spare buffers are that
// long. The caller's pointers are set anew on each call, so its buffers may change between blocks.
void Effect::Process(float* const* inputs, float* const* outputs, int32_t frames)
{
    mIn[0] = inputs[0];
    mIn[1] = inputs[1];
    mOut[0] = outputs[0];
    mOut[1] = outputs[1];
    mEffect->processReplacing(mEffect, mIn.data(), mOut.data(), frames);
}

} // namespace vst_host
