#pragma once
// Format tests: the built-in formats installed, a byte builder for readable fixtures, and helpers
// that open a file into a fresh document and read its samples back.

#include "audio_fixtures.h"
#include "editor/common/rur_format_errors.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"
#include "editor_fixture.h"

using fixtures::Bytes;

namespace format_fixture
{

// The built-in formats installed, outside a batch and with no export parameters.
inline void InstallFormats()
{
    RUR_InstallFileFormats();
    TheFileFormats().save.gBatchFileOrigDepth = 0;
    TheFileFormats().save.gBatching = 0;
    TheFileFormats().save.gNumExportParms = 0;
    TheFileFormats().save.gUsePOWR = 0;
}

inline void RemoveFormats()
{
    for (int16_t f : {kRURFileAIFF, kRURFileWAVE, kRURFileRedbook, kRURFileSonicAIFF, kRURFileParis})
        RUR_InstallFormat(f, nullptr, nullptr);
    TheFileFormats().save.gBatchFileOrigDepth = 0;
}

} // namespace format_fixture

class FormatTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        format_fixture::InstallFormats();
    }

    void TearDown() override
    {
        format_fixture::RemoveFormats();
        EditorTest::TearDown();
    }

    // Opens a file into a new document: the document, or null when the open was refused.
    RURWin* OpenDocument(const std::string& name, RURFile** file = nullptr)
    {
        RURWin* doc = MakeDocument(nullptr);
        StandardFileReply reply{};
        reply.sfGood = true;
        reply.sfFile = Spec(name.c_str());
        const int16_t slot = RUR_New(&reply, doc);
        if (slot < 0)
            return nullptr;
        RURFile* f = &availRUR[slot];
        doc->fileSpec = reply.sfFile;
        const AAMEdit edit{f, 0, f->frames, 0, f->frames};
        EXPECT_EQ(AAM_AddEdit(doc->editList, &edit, 0), 1);
        if (file)
            *file = f;
        return doc;
    }

    // Every sample of a file as held in memory (both channels interleaved), as 32-bit values.
    static std::vector<int32_t> Samples(RURFile* file)
    {
        const int width = file->bits <= 8 ? 1 : file->bits <= 16 ? 2 : 4;
        std::vector<char> raw(size_t(file->frames) * file->channels * width + 16);
        EXPECT_EQ(RUR_Retrieve(file, 0, file->frames, 2, raw.data(), false), file->frames);
        std::vector<int32_t> values(size_t(file->frames) * file->channels);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = Get(raw.data() + i * width, width);
        return values;
    }

    std::vector<uint8_t> ReadFile(const std::string& name)
    {
        const std::string bytes = ScratchFolder::ReadPath(PathOf(name));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // The names in the scratch folder that start with prefix.
    std::vector<std::string> FilesStartingWith(const std::string& prefix)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(mPath))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    }

    static std::string Message(int16_t code) { return std::string(RUR_FormatErrorText(code)) + "|"; }
    // The refusal of a file being opened: its name in quotes, the message, then what to do where there is
    // advice.
    static std::string Message(int16_t code, const std::string& file)
    {
        const char* advice = RUR_FormatErrorAdvice(code);
        return "\"" + file + "\": " + RUR_FormatErrorText(code) + (advice ? std::string("  ") + advice : "") +
               "|";
    }
};
