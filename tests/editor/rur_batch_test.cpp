// The batch script reader: scripts built field by field, read into the batch process list and the
// output settings; unknown processes dropped with a message; damaged scripts (an unterminated name, a
// settings size past the file or negative, a cut file) refused with a clear message and no overrun.

#include "shell_fixture.h"

#include "editor/processing/rur_batch.h"
#include "editor/formats/rur_compression.h"
#include "editor/common/rur_utils.h"

#include <gtest/gtest.h>

namespace
{

using platform::FourCC;

// A script, field by field, big-endian.
struct Script
{
    std::string bytes;
    Script& I16(int16_t v)
    {
        bytes += char(uint16_t(v) >> 8);
        bytes += char(v);
        return *this;
    }
    Script& I32(int32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes += char(uint32_t(v) >> s);
        return *this;
    }
    // A 66-byte name field: the name, its zero, then padding that may hold anything.
    Script& Name(const std::string& name)
    {
        std::string field = name + '\0';
        field.resize(66, '\xAB');
        bytes += field;
        return *this;
    }
    Script& Process(const std::string& name, const std::string& settings)
    {
        Name(name).I32(int32_t(settings.size()));
        bytes += settings;
        return *this;
    }
    // Output type, compressor, bit depth, blending and the suffix as a length-prefixed text.
    Script& Tail(int16_t fileType, uint32_t compressor, int16_t depth, bool withBlending = true)
    {
        I16(fileType).I32(int32_t(compressor)).I16(depth);
        if (withBlending)
            bytes += std::string("\x01\x00", 2) + "\x04-fx1";
        return *this;
    }
};

class BatchTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        for (const char* name : {"Normalize...", "Invert", "Fade In"})
            APM_RegisterFunction(name, 1, 0, kRegistryDSP, 0, 0, 1, 0, nullptr, nullptr);
        gNumSoundCompressors = 2;
        compressorList[0].type = FourCC("ima4");
        compressorList[1].type = FourCC("MAC3");
        batchCompressionSetting = 99;
        batchUseBlending = 0;
        gBFPSuffix[0] = 0;
    }
    void TearDown() override
    {
        for (int i = 0; i < numBatchProcesses; ++i)
            ZephDisposeHandle(batchProcesses[i].settings), batchProcesses[i].settings = nullptr;
        numBatchProcesses = 0;
        gNumSoundCompressors = 0;
        ShellFixture::TearDown();
    }
    Boolean Load(const Script& s)
    {
        WriteFile("script", s.bytes);
        platform::alert::ClearRecordedAlerts();
        return LoadBatchFile(true, Spec("script"));
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < numBatchProcesses; ++i)
            names.push_back(batchProcesses[i].name);
        return names;
    }
};

TEST_F(BatchTest, AScriptFillsTheListAndTheOutputSettings)
{
    Script s;
    s.I16(3).Process("Normalize...", "abcd").Process("Reverb Deluxe", "zz").Process("Invert", "");
    s.Tail(2, FourCC("MAC3"), 3);
    ASSERT_EQ(Load(s), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Normalize...", "Invert"}));
    ASSERT_NE(batchProcesses[0].settings, nullptr);
    EXPECT_EQ(GetHandleSize(batchProcesses[0].settings), 4);
    EXPECT_EQ(std::string(*batchProcesses[0].settings, 4), "abcd");
    EXPECT_EQ(batchProcesses[1].settings, nullptr) << "size 0 keeps no settings";
    EXPECT_EQ(gFileType, 2);
    EXPECT_EQ(batchCompressionSetting, 4) << "the second installed compressor";
    EXPECT_EQ(gBitDepthSetting, 3);
    EXPECT_EQ(batchUseBlending, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gBFPSuffix + 1), gBFPSuffix[0]), "-fx1");
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{
                                 "This script refers to the process Reverb Deluxe, which is not currently installed.  "
                                 "This process will be ignored in the batch script."});
}

TEST_F(BatchTest, OutputSettingsAloneAndShortEndingsLoad)
{
    struct Case
    {
        const char* what;
        uint32_t compressor;
        bool blending;
        int16_t wantCompression;
        bool wantBlending;
    };
    const Case kCases[] = {
        {"no processes, no compression", FourCC("NONE"), true, 1, true},
        {"an unknown compressor keeps the setting", FourCC("????"), true, 99, true},
        {"ends after the bit depth", FourCC("ima4"), false, 3, false},
    };
    for (const Case& c : kCases)
    {
        batchCompressionSetting = 99;
        batchUseBlending = 0;
        Script s;
        s.I16(0).Tail(1, c.compressor, 2, c.blending);
        EXPECT_EQ(Load(s), 1) << c.what;
        EXPECT_EQ(numBatchProcesses, 0) << c.what;
        EXPECT_EQ(batchCompressionSetting, c.wantCompression) << c.what;
        EXPECT_EQ(batchUseBlending, c.wantBlending) << c.what;
        EXPECT_EQ(gBatchOutputSFR.sfGood, 0) << c.what;
    }
}

// A damaged script ends the load with a message that says what is wrong; the entries read before it
// stay, and nothing is read or written past a field.
TEST_F(BatchTest, DamagedScriptsAreRefusedClearly)
{
    struct Case
    {
        const char* what;
        Script script;
        const char* message; // a part of the one message shown
        std::vector<std::string> kept;
    };
    std::string unterminated(66, 'N');
    Script noZero;
    noZero.I16(2).Process("Invert", "").bytes += unterminated;
    noZero.I32(0).Tail(0, FourCC("NONE"), 2);
    Script tooLarge;
    tooLarge.I16(2).Process("Invert", "").Name("Fade In").I32(1000000).bytes += "xyz";
    Script negative;
    negative.I16(1).Name("Fade In").I32(-4);
    Script cut;
    cut.I16(2).Process("Invert", "");
    cut.bytes += "Fade";
    Script badCount;
    badCount.I16(-3);
    Script noTail;
    noTail.I16(1).Process("Invert", "");
    const Case kCases[] = {
        {"unterminated name", noZero, "a process name is not terminated", {"Invert"}},
        {"settings past the file", tooLarge, "a settings block is larger than the file", {"Invert"}},
        {"negative settings size", negative, "a settings block is larger than the file", {}},
        {"cut inside a name", cut, "Reading script header.", {"Invert"}},
        {"negative count", badCount, "its process count is negative", {}},
        {"no output settings", noTail, "Reading file type.", {"Invert"}},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(Load(c.script), 0) << c.what;
        EXPECT_EQ(Names(), c.kept) << c.what;
        std::vector<platform::alert::AlertRecord> alerts = platform::alert::RecordedAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.what;
        EXPECT_NE((alerts[0].title + " " + alerts[0].text).find(c.message), std::string::npos)
            << c.what << ": " << alerts[0].title << " / " << alerts[0].text;
    }
}

TEST_F(BatchTest, MoreThanTheListHoldsIsCutWithOneMessage)
{
    Script s;
    s.I16(23);
    for (int i = 0; i < 23; ++i)
        s.Process(i % 2 ? "Invert" : "Fade In", std::string(3, char('a' + i)));
    s.Tail(0, FourCC("NONE"), 2);
    EXPECT_EQ(Load(s), 1);
    EXPECT_EQ(numBatchProcesses, kMaxBatchProcesses);
    EXPECT_EQ(std::string(*batchProcesses[19].settings, 3), std::string(3, char('a' + 19)));
    EXPECT_EQ(platform::alert::RecordedAlerts().size(), 1u);
    // A second load replaces the list.
    Script one;
    one.I16(1).Process("Invert", "q").Tail(0, FourCC("NONE"), 2);
    EXPECT_EQ(Load(one), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"Invert"});
}

TEST_F(BatchTest, AMissingScriptIsReported)
{
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(LoadBatchFile(true, Spec("no such script")), 0);
    ASSERT_EQ(platform::alert::RecordedAlerts().size(), 1u);
}

} // namespace
