#pragma once
// A small VST 2 host for the benchmarks: loads an effect's shared object, calls its entry with our own
// interface declarations, opens it, sets the rate and block size, switches it on and runs its
// processReplacing on stereo buffers. Effects of other makers are driven as black boxes through the
// dispatcher and their parameters, found by name.
// Thread: one host object is used from one thread.

#include "platform/vst/vst2.h"

#include <string>
#include <vector>

namespace vst_host
{

class Effect
{
public:
    // Loads `path` and opens its effect at `rate` and `block` frames, switched on. Throws
    // std::runtime_error when the object does not load or has no effect.
    Effect(const std::string& path, float rate, int32_t block);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    AEffect* Raw() const { return mEffect; }
    int32_t Inputs() const { return mEffect->numInputs; }
    int32_t Outputs() const { return mEffect->numOutputs; }

    // The parameter names the effect reports, by index.
    std::vector<std::string> ParameterNames() const;
    // The index of the first parameter whose name is `name`, or -1.
    int32_t FindParameter(const std::string& name) const;
    void SetParameter(int32_t index, float normalised);
    float Parameter(int32_t index) const;
    // The effect's text for a parameter's current value.
    std::string ParameterDisplay(int32_t index) const;
    // Sets a parameter by name to the normalised value whose display reads closest to `value`, found
    // by bisection (the display must grow with the normalised value). False when the name is unknown.
    bool SetParameterNear(const std::string& name, double value);
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    // One block: the first two inputs and outputs carry the stereo pair, further ones get silence.
    void Process(float* const* inputs, float* const* outputs, int32_t frames);

private:
    void* mLibrary = nullptr;
    AEffect* mEffect = nullptr;
    std::vector<std::vector<float>> mSpare; // silent extra inputs and dropped extra outputs
    std::vector<float*> mIn, mOut;
};

} // namespace vst_host
