#pragma once
// The effect side of the VST 2 interface as C++ classes: AudioEffect fills the effect record, turns the
// host's record calls and dispatcher opcodes into virtual operations, and sends the host callbacks;
// AudioEffectX is the class effects derive from; AEffEditor is the base of an effect's editor.
// Thread: the dispatcher and the parameter calls on the host's threads as the host chooses; the process
// calls on the host's audio thread. Every record call except processing first serves the calling
// thread's run-loop timers (HostCallScope), since a Linux host runs no run loop for the plug-in.

#include "platform/vst/vst2.h"

class AudioEffect;

// The editor of an effect. The effect owns it and deletes it with itself. The dispatcher hands it the
// host's editor opcodes; each default answers as an editor that takes nothing.
class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect) : mEffect(effect) {}
    virtual ~AEffEditor() = default;

    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* window)
    {
        mSystemWindow = window;
        return false;
    }
    virtual void close() { mSystemWindow = nullptr; }
    virtual void idle() {}
    // Repaints the editor; the default draws nothing.
    virtual void draw(ERect* rect) {}
    // A mouse-down the host reports at (x, y) of its window; the default takes it and answers 0.
    virtual int32_t mouse(int32_t x, int32_t y) { return 0; }
    // A key the host reports; the default answers 0 (nothing done).
    virtual int32_t key(int32_t keyCode) { return 0; }
    // The editor came to the front, or went behind; the defaults do nothing.
    virtual void top() {}
    virtual void sleep() {}
    // Both defaults do nothing but note that an update was asked for.
    virtual void update() {}
    virtual void postUpdate() { mUpdateFlag = 1; }
    // Keys: -1 says the key was not taken, so the host handles it.
    virtual int32_t onKeyDown(VstKeyCode& keyCode) { return -1; }
    virtual int32_t onKeyUp(VstKeyCode& keyCode) { return -1; }
    virtual int32_t setKnobMode(int32_t mode) { return 0; }
    virtual bool onWheel(float distance) { return false; }
    virtual bool isOpen() const { return mSystemWindow != nullptr; }

protected:
    AudioEffect* mEffect;
    void* mSystemWindow = nullptr;
    int32_t mUpdateFlag = 0;
};

class AudioEffect
{
public:
    AudioEffect(audioMasterCallback host, int32_t programs, int32_t parameters);
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;
    // Deletes an editor still installed.
    virtual ~AudioEffect();

    // The record the host holds; its object field leads back here.
    AEffect* getAeffect() { return &cEffect; }

    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    virtual void setParameter(int32_t index, float value) {}
    virtual float getParameter(int32_t index) { return 0.0f; }
    virtual void setParameterAutomated(int32_t index, float value);
    // Thread: the host's audio thread. Must not block.
    virtual void process(float** inputs, float** outputs, int32_t frames) {}
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) {}
    virtual void open() {}
    virtual void close() {}
    virtual int32_t getProgram() { return curProgram; }
    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual void setProgramName(char* name) {}
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual void getParameterLabel(int32_t index, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(int32_t index, char* text) { text[0] = 0; }
    virtual void getParameterName(int32_t index, char* text) { text[0] = 0; }
    virtual int32_t getChunk(void** data, bool isPreset) { return 0; }
    virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset) { return 0; }
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }
    virtual void suspend() {}
    virtual void resume() {}

    // Record set-up.
    void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    void setNumInputs(int32_t inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(int32_t outputs) { cEffect.numOutputs = outputs; }
    void canProcessReplacing(bool state) { SetFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state) { SetFlag(effFlagsProgramChunks, state); }
    void setInitialDelay(int32_t frames) { cEffect.initialDelay = frames; }
    // Installs the editor (the effect owns it from now on) and sets or clears the has-editor flag.
    void setEditor(AEffEditor* editor);
    AEffEditor* getEditor() const { return editor; }

    // Host callbacks; each answers 0 without a host.
    virtual intptr_t getMasterVersion();
    virtual bool beginEdit(int32_t index);
    virtual bool endEdit(int32_t index);

protected:
    void SetFlag(int32_t flag, bool state)
    {
        if (state)
            cEffect.flags |= flag;
        else
            cEffect.flags &= ~flag;
    }

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    int32_t curProgram = 0;
    AEffect cEffect;

private:
    static intptr_t DispatchThunk(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
    static void ProcessThunk(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void ProcessReplacingThunk(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void SetParameterThunk(AEffect* effect, int32_t index, float value);
    static float GetParameterThunk(AEffect* effect, int32_t index);
};

struct VstEvents;

// The extended effect: events, program names by index, connections, category and combined set-up.
class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback host, int32_t programs, int32_t parameters)
        : AudioEffect(host, programs, parameters)
    {
    }

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    virtual int32_t processEvents(VstEvents* events) { return 0; }
    virtual bool canParameterBeAutomated(int32_t index) { return true; }
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text) { return false; }
    virtual void inputConnected(int32_t index, bool state) {}
    virtual void outputConnected(int32_t index, bool state) {}
    virtual int32_t getPlugCategory() { return 0; }
    virtual bool setBlockSizeAndSampleRate(int32_t size, float rate)
    {
        blockSize = size;
        sampleRate = rate;
        return true;
    }
    virtual bool getVendorString(char* text) { return false; }

    // Declares mono capability; kept in the flags for hosts that read it.
    void canMono(bool state) { SetFlag(effFlagsCanMono, state); }
};
