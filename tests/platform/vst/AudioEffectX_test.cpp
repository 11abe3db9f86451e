// The effect base classes seen from a host: the record they fill, and how the dispatcher's opcodes
// reach the effect's operations.

#include "platform/vst/AudioEffectX.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

std::vector<int32_t> gHostOpcodes;

// Only the version question gets a real answer, which getMasterVersion is later expected to hand
// back; other opcodes get 0.
intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    gHostOpcodes.push_back(opcode);
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Each overridden operation logs a line instead of doing its work, so a test can compare both
// which calls arrived and their order. Instances must come from new, because effClose deletes the
// effect.
class Probe : public AudioEffectX
{
public:
    Probe(bool* deleted) : AudioEffectX(&Host, 3, 5), mDeleted(deleted) {}
    // The flag lives outside the object, since it is read after the object is gone; it must
    // outlive the probe.
    ~Probe() override { *mDeleted = true; }

    void setProgram(int32_t program) override { mCalls.push_back("setProgram " + std::to_string(program)); }
    void resume() override { mCalls.push_back("resume"); }
    void suspend() override { mCalls.push_back("suspend"); }
    void setSampleRate(float rate) override { mCalls.push_back("rate " + std::to_string(int(rate))); }
    int32_t getChunk(void** data, bool isPreset) override
    {
        mCalls.push_back(isPreset ? "getChunk preset" : "getChunk bank");
        *data = nullptr;
        // An arbitrary size that the dispatcher is expected to return unchanged as its own result.
        return 7;
    }
    void inputConnected(int32_t index, bool state) override
    {
        mCalls.push_back("input " + std::to_string(index) + (state ? " on" : " off"));
    }

    std::vector<std::string> mCalls;
    bool* mDeleted;
};

} // namespace

TEST(AudioEffectX, FillsTheRecordTheHostHolds)
{
    bool deleted = false;
    Probe* probe = new Probe(&deleted);
    AEffect* effect = probe->getAeffect();
    EXPECT_EQ(effect->magic, VstFourCC('V', 's', 't', 'P'));
    EXPECT_EQ(effect->object, probe);
    EXPECT_EQ(effect->numPrograms, 3);
    EXPECT_EQ(effect->numParams, 5);
    probe->canProcessReplacing(true);
    probe->programsAreChunks(true);
    probe->canMono(true);
    // Compared as a whole, so a stray extra flag fails too. This has to precede setEditor, which
    // adds effFlagsHasEditor.
    EXPECT_EQ(effect->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanMono);
    probe->setEditor(new AEffEditor(probe));
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);
    EXPECT_EQ(probe->getMasterVersion(), kVstVersion);
    // The close deletes the probe, so from here only the local flag may be read.
    EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(deleted);
}

TEST(AudioEffectX, RoutesOpcodesToTheOperations)
{
    bool deleted = false;
    Probe* probe = new Probe(&deleted);
    AEffect* effect = probe->getAeffect();
    void* chunk = nullptr;
    EXPECT_EQ(effect->dispatcher(effect, effSetProgram, 0, 2, nullptr, 0.0f), 0);
    effect->dispatcher(effect, effSetProgram, 0, 3, nullptr, 0.0f); // beyond the programs: not called
    // With three programs the valid indices are 0 to 2; of the three requests only the one for 2
    // leaves a log entry.
    effect->dispatcher(effect, effSetProgram, 0, -1, nullptr, 0.0f);
    // The value selects the operation: 1 resumes, 0 suspends.
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    // The rate travels in the float argument, not in the integer value.
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    // Index 1 asks for the preset, index 0 for the whole bank.
    EXPECT_EQ(effect->dispatcher(effect, effGetChunk, 1, 0, &chunk, 0.0f), 7);
    EXPECT_EQ(effect->dispatcher(effect, effGetChunk, 0, 0, &chunk, 0.0f), 7);
    // Index 1 names the input and value 0 means disconnected, hence "input 1 off" in the log.
    EXPECT_EQ(effect->dispatcher(effect, effConnectInput, 1, 0, nullptr, 0.0f), 1);
    // Without an editor the editor's opcodes answer 0.
    EXPECT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effect, effEditKeyDown, 0, 0, nullptr, 0.0f), 0);
    // An unknown opcode answers 0 and logs nothing.
    EXPECT_EQ(effect->dispatcher(effect, 9999, 0, 0, nullptr, 0.0f), 0);
    const std::vector<std::string> expected = {"setProgram 2",    "resume",        "suspend",    "rate 48000",
                                               "getChunk preset", "getChunk bank", "input 1 off"};
    // The log belongs to the probe, so it must be compared before effClose destroys it.
    EXPECT_EQ(probe->mCalls, expected);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
