/*
 * Carries the host's calls on a plain C record over to virtual calls on an effect object. The
 * constructor fills the record with static thunks and its own address, and each thunk finds the
 * object again through that address. Opcodes enter at the most derived dispatcher: AudioEffectX
 * answers the extended ones and hands the rest down to AudioEffect, which calls the matching
 * operation or the editor. The record lives inside the object, so effClose, which deletes the
 * object, must be the host's last call on it.
 */
#include "platform/vst/AudioEffectX.h"

#include "platform/vst/host_call.h"

#include <cstring>
#include <optional>

namespace
{

// Answers null for a null record or an empty object field; the thunks then do nothing or return
// zero.
AudioEffect* EffectOf(AEffect* effect)
{
    return effect ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback host, int32_t programs, int32_t parameters)
    : audioMaster(host), numPrograms(programs), numParams(parameters)
{
    // Whatever is not set below stays zero or null, including the flags, the latency and
    // processDoubleReplacing.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &DispatchThunk;
    cEffect.process = &ProcessThunk;
    cEffect.setParameter = &SetParameterThunk;
    cEffect.getParameter = &GetParameterThunk;
    cEffect.processReplacing = &ProcessReplacingThunk;
    cEffect.numPrograms = programs;
    cEffect.numParams = parameters;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Here this has the type AudioEffect*, exactly what EffectOf casts the void pointer back to,
    // so the round trip also holds for a derived class with several bases.
    cEffect.object = this;
    cEffect.version = 1;
}

AudioEffect::~AudioEffect()
{
    delete editor;
    editor = nullptr;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    // The flag follows the pointer, so passing null withdraws the editor from the host's view.
    SetFlag(effFlagsHasEditor, editor != nullptr);
}

intptr_t AudioEffect::getMasterVersion()
{
    if (!audioMaster)
        return 0;
    intptr_t version = audioMaster(&cEffect, audioMasterVersion, 0, 0, nullptr, 0.0f);
    // A host that answers 0 counts as version 1, which leaves 0 to mean that there is no host.
    return version == 0 ? 1 : version;
}

void AudioEffect::setParameterAutomated(int32_t index, float value)
{
    // The effect takes the value before the host hears of it, so a host that reads the parameter
    // back during the callback meets the new state.
    setParameter(index, value);
    if (audioMaster)
        audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffect::beginEdit(int32_t index)
{
    return audioMaster && audioMaster(&cEffect, audioMasterBeginEdit, index, 0, nullptr, 0.0f) != 0;
}

bool AudioEffect::endEdit(int32_t index)
{
    return audioMaster && audioMaster(&cEffect, audioMasterEndEdit, index, 0, nullptr, 0.0f) != 0;
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // The range is checked at pointer width, before narrowing: a value of 2^32 would otherwise
        // become 0 and select the first program.
        if (value >= 0 && value < numPrograms)
            setProgram(int32_t(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr)
            setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr)
            getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr)
            getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr)
            getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr)
            getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(int32_t(value));
        return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effEditDraw:
        if (editor)
            editor->draw(static_cast<ERect*>(ptr));
        return 0;
    case effEditMouse:
        // The position arrives split over two arguments, x in index and y in value.
        return editor ? editor->mouse(index, int32_t(value)) : 0;
    case effEditKey:
        return editor ? editor->key(int32_t(value)) : 0;
    case effEditTop:
        if (editor)
            editor->top();
        return 0;
    case effEditSleep:
        if (editor)
            editor->sleep();
        return 0;
    case effEditKeyDown:
    case effEditKeyUp:
    {
        if (!editor)
            return 0;
        // The character comes in index, the virtual key in value and the modifiers as a float in
        // opt. Going through int32_t keeps the low byte of a larger number, so 258.0 gives 2,
        // where a direct cast to uint8_t would be undefined.
        VstKeyCode key{index, uint8_t(value), uint8_t(int32_t(opt))};
        return opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
    }
    case effSetEditKnobMode:
        return editor ? editor->setKnobMode(int32_t(value)) : 0;
    case effGetChunk:
        if (!ptr)
            return 0;
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // The size is pointer-sized here but setChunk takes 32 bits, so a size that does not fit
        // is refused, not cut short.
        if (value < 0 || value > INT32_MAX)
            return 0;
        return setChunk(ptr, int32_t(value), index != 0);
    case effGetVstVersion:
        return kVstVersion;
    default:
        return 0;
    }
}

intptr_t AudioEffect::DispatchThunk(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt)
{
    AudioEffect* object = EffectOf(effect);
    if (!object)
        return 0;
    // effProcessEvents comes from the host's audio thread in many hosts: it serves no timers.
    std::optional<platform::vst::HostCallScope> call;
    // The optional puts off the scope's constructor, which does the timer work, until the opcode
    // is known; it still runs before the opcode is handled.
    if (opcode != effProcessEvents)
        call.emplace();
    if (opcode == effClose)
    {
        // The opcode is dispatched while the object is still whole, so a derived close() runs
        // before any destructor. After the delete, effect points into freed memory, hence the
        // constant result.
        object->dispatcher(opcode, index, value, ptr, opt);
        delete object;
        return 1;
    }
    return object->dispatcher(opcode, index, value, ptr, opt);
}

void AudioEffect::ProcessThunk(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (AudioEffect* object = EffectOf(effect))
        object->process(inputs, outputs, frames);
}

void AudioEffect::ProcessReplacingThunk(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (AudioEffect* object = EffectOf(effect))
        object->processReplacing(inputs, outputs, frames);
}

// Makes no HostCallScope, since this call may come on the audio thread, where timers must not run.
void AudioEffect::SetParameterThunk(AEffect* effect, int32_t index, float value)
{
    if (AudioEffect* object = EffectOf(effect))
        object->setParameter(index, value);
}

float AudioEffect::GetParameterThunk(AEffect* effect, int32_t index)
{
    AudioEffect* object = EffectOf(effect);
    return object ? object->getParameter(index) : 0.0f;
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
        // The category travels in value and the program in index; a null buffer answers 0 without
        // asking the effect.
        return ptr && getProgramNameIndexed(int32_t(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effConnectInput:
        inputConnected(index, value != 0);
        return 1;
    case effConnectOutput:
        outputConnected(index, value != 0);
        return 1;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // Block size and rate share one call, in value and opt.
        return setBlockSizeAndSampleRate(int32_t(value), opt) ? 1 : 0;
    case effGetVendorString:
        return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    default:
        // The base is named explicitly, since a plain virtual call would come straight back here.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
