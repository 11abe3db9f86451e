#include "editor/formats/file_formats.h"
#include "editor/formats/rur_system7.h"
#include "format_fixture.h"
#include "platform/files/resources.h"

using platform::FourCC;
using platform::ReadBE16;
using platform::ReadBE32;

class SystemSeven : public FormatTest
{
protected:
    // Saves the document as a System 7 sound at the depth; the 'snd ' resource's bytes.
    std::vector<uint8_t> Save(RURWin* doc, int16_t bytesPerSample, const char* name = "sound")
    {
        TheFileFormats().save.gBitDepthSetting = bytesPerSample;
        TheFileFormats().save.gBatchFileOrigDepth = 1;
        EXPECT_TRUE(RUR_SaveFile(doc, 1, kRURFileSystem7, nullptr, Spec(name), false))
            << ::testing::PrintToString(AlertTexts());
        FSSpec spec = Spec(name);
        const int16_t previous = CurResFile();
        const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
        EXPECT_NE(ref, -1);
        UseResFile(ref);
        std::vector<uint8_t> bytes;
        if (Handle h = Get1Resource(FourCC("snd "), 10000))
        {
            bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
            int16_t id = 0;
            ResType type = 0;
            Str255 resName;
            GetResInfo(h, &id, &type, resName);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(resName + 1), resName[0]), "Sound");
        }
        CloseResFile(ref);
        UseResFile(previous);
        return bytes;
    }
};

// The resource's header describes the sound (stereo options, 16.16 rate, one less than the frames)
// and the samples follow it big-endian; the file is a 'sfil' of 'movr', and the document stays on
// its own audio.
TEST_F(SystemSeven, WritesTheSoundAsOneResource)
{
    RURFile* source = MakeSignal(16, 2, 44100);
    RURWin* doc = MakeDocument(source);
    const std::vector<uint8_t> snd = Save(doc, 2);
    ASSERT_EQ(snd.size(), 176486u);
    EXPECT_EQ(ReadBE16(snd.data(), 0), 1);
    EXPECT_EQ(ReadBE16(snd.data(), 4), 5);
    EXPECT_EQ(ReadBE32(snd.data(), 6), 192u);
    EXPECT_EQ(ReadBE16(snd.data(), 12), 0x8051);
    EXPECT_EQ(ReadBE32(snd.data(), 24), 2u);
    EXPECT_EQ(ReadBE32(snd.data(), 28), 44100u * 65536u);
    EXPECT_EQ(snd[40], 255);
    EXPECT_EQ(ReadBE32(snd.data(), 42), 44099u);
    EXPECT_EQ(ReadBE16(snd.data(), 68), 16);
    const std::vector<int32_t> held = Samples(source);
    for (size_t i = 0; i < held.size(); ++i)
        ASSERT_EQ(int16_t(ReadBE16(snd.data(), 84 + 2 * i)), held[i]) << "sample " << i;
    FInfo info{};
    FSSpec spec = Spec("sound");
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, FourCC("sfil"));
    EXPECT_EQ(info.fdCreator, FourCC("movr"));
    EXPECT_EQ(AAM_Edits(doc->editList)[0].file, source);
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
}

// At one byte a sample the sound is 8-bit unsigned (silence is 128); deeper documents are written at
// 16 bits, the widest such a resource holds, whatever depth was asked for.
TEST_F(SystemSeven, WritesEightOrSixteenBits)
{
    RURFile* silence = MakeSignal(16, 1, 50);
    std::vector<char> zeros(100, 0);
    ASSERT_TRUE(RUR_WriteRURSamps(silence, 0, 50, zeros.data()));
    std::vector<uint8_t> snd = Save(MakeDocument(silence), 1);
    ASSERT_EQ(snd.size(), 50u + 86);
    EXPECT_EQ(ReadBE32(snd.data(), 6), 128u);
    EXPECT_EQ(ReadBE16(snd.data(), 68), 8);
    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ(snd[84 + i], 128);

    for (int16_t bits : {24, 32})
    {
        SCOPED_TRACE(bits);
        RURFile* source = MakeSignal(bits, 1, 300);
        snd = Save(MakeDocument(source), int16_t(bits / 8), bits == 24 ? "deep24" : "deep32");
        ASSERT_EQ(snd.size(), 300u * 2 + 86);
        EXPECT_EQ(ReadBE16(snd.data(), 68), 16);
        const std::vector<int32_t> held = Samples(source);
        for (size_t i = 0; i < held.size(); ++i)
            ASSERT_EQ(int16_t(ReadBE16(snd.data(), 84 + 2 * i)), int16_t(held[i] >> (bits - 16))) << i;
    }
}

// Saving again over an existing System 7 sound replaces it.
TEST_F(SystemSeven, ReplacesAnExistingFile)
{
    Save(MakeDocument(MakeSignal(16, 1, 100)), 2);
    const std::vector<uint8_t> snd = Save(MakeDocument(MakeSignal(16, 2, 40)), 2);
    EXPECT_EQ(snd.size(), 40u * 4 + 86);
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
}

// The loop of a System 7 sound becomes the document's only when both ends lie within the file.
TEST_F(SystemSeven, ReadsTheLoopWithinTheFile)
{
    struct Case
    {
        int32_t start, end;
        bool loop;
    };
    const Case cases[] = {{10, 90, true}, {0, 90, false}, {10, 0, false}, {10, 101, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.end);
        RURWin* doc = MakeDocument(MakeSignal(16, 1, 100));
        const int16_t a = RUR_NewMarker(doc, c.start, "a", false, true);
        const int16_t b = RUR_NewMarker(doc, c.end, "b", false, true);
        doc->loops[0] = RURLoop{1, 0, a, b};
        doc->loopCount = 1;
        Save(doc, 2);

        RURFile record{};
        record.frames = 100;
        RURWin* reader = MakeDocument(nullptr);
        FSSpec spec = Spec("sound");
        const int16_t previous = CurResFile();
        const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
        ASSERT_NE(ref, -1);
        UseResFile(ref);
        RUR_ReadSystemSevenHeader(&record, reader);
        CloseResFile(ref);
        UseResFile(previous);
        ASSERT_EQ(reader->loopCount, c.loop ? 1 : 0);
        if (c.loop)
        {
            int32_t start = 0, end = 0;
            GetLoopStartEnd(reader, 0, &start, &end);
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
}

// A System 7 sound saved here opens again: its samples come back through the movie import (8-bit
// samples as their high byte, the low byte zero, as the writer cut them), its loop with them, and the
// document is recorded as a System 7 sound.
TEST_F(SystemSeven, OpensTheSoundItWrote)
{
    struct Case
    {
        int16_t channels, bytesPerSample;
    };
    const Case cases[] = {{2, 2}, {1, 2}, {1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channels);
        SCOPED_TRACE(c.bytesPerSample);
        RURFile* source = MakeSignal(16, c.channels, 1000, 22050);
        RURWin* doc = MakeDocument(source);
        const int16_t a = RUR_NewMarker(doc, 100, "a", false, true);
        const int16_t b = RUR_NewMarker(doc, 900, "b", false, true);
        doc->loops[0] = RURLoop{1, 0, a, b};
        doc->loopCount = 1;
        ASSERT_FALSE(Save(doc, c.bytesPerSample).empty());

        RURFile* file = nullptr;
        RURWin* opened = OpenDocument("sound", &file);
        ASSERT_NE(opened, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(file->format, kRURFileSystem7);
        EXPECT_EQ(file->channels, c.channels);
        EXPECT_EQ(file->rate, 22050.0);
        ASSERT_EQ(file->frames, 1000);
        const std::vector<int32_t> held = Samples(source);
        const std::vector<int32_t> back = Samples(file);
        ASSERT_EQ(back.size(), held.size());
        for (size_t i = 0; i < held.size(); ++i)
        {
            // At 8 bits the writer keeps (v >> 8) + 128; read back signed, that is v >> 8 in the high byte.
            const int32_t expected = c.bytesPerSample == 1 ? int32_t(int16_t(held[i] >> 8) * 256) : held[i];
            ASSERT_EQ(back[i], expected) << "sample " << i;
        }
        ASSERT_EQ(opened->loopCount, 1);
        int32_t start = 0, end = 0;
        GetLoopStartEnd(opened, 0, &start, &end);
        EXPECT_EQ(start, 100);
        EXPECT_EQ(end, 900);
    }
    for (int16_t f : {kRURFileQuickTime, kRURFileAU, kRURFileSystem7})
        RUR_InstallFormat(f, nullptr, nullptr);
}
