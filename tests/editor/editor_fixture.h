/*
 * Gives each test a scratch folder, empty request pools and document table, and then clears all of
 * it in an order that respects who uses what. Test data makes a round trip: a formula fills a
 * workspace record, a document lays one edit over that record, and the samples are read back
 * through the edit list to be compared with the same formula. File specs rely on the volume and
 * directory numbers found during set-up, so a derived fixture must run the base set-up before
 * making any files.
 */
#pragma once
// A fresh editor for one test: the global buffers, request pools and document table set up, a
// scratch folder of its own, and helpers that make audio files and documents over them.

#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "platform/alert/alert.h"
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "tests/editor/workspace_record.h"
#include "tests/support/cache_folder.h"
#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mScratch.emplace("zeph-editor");
        mPath = mScratch->Path();
        // The cache folder lies inside the scratch folder, so the scratch folder has to exist
        // first.
        mCache.emplace(mPath + "/.cache");
        ASSERT_EQ(RUR_AQInit(), 1);
        ASSERT_TRUE(RUR_SMInit());
        RUR_WinInit();
        ASSERT_TRUE(mScratch->CatalogIDs(&mVRefNum, &mDirID));
        numDrives = 1;
        drives[0] = ScratchDisk{{}, mVRefNum, mDirID, 0, 1, 1, 0};
        gSoundOutputDevice = kOutputDeviceDriver;
        gASIODeviceFormat = 0;
        platform::alert::ClearRecordedAlerts();
    }

    void TearDown() override
    {
        // Outstanding requests finish before the records, buffers and folder they may use are
        // taken away.
        PBWaitAllComplete();
        CCP_Clear();
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        // Files go after the documents, because a document's edits point to these records.
        for (int i = 0; i < kRURFileCount; ++i)
            if (availRUR[i].dataRef != 0)
            {
                availRUR[i].temporary = 0;
                RUR_Kill(&availRUR[i], true);
            }
        mCache.reset();
        mScratch.reset();
        // These are globals of the process; a value set by one test would otherwise carry over
        // into the next.
        gSpecialVSTRead24Bit = gSpecialImportParis24 = g24Kludge = gOverrideAsyncBitDepthConversion = 0;
    }

    FSSpec Spec(const char* name)
    {
        unsigned char p[256];
        // A Pascal string: the length byte comes first, with no closing zero, so "take" is stored
        // as 4, t, a, k, e. Names are cut at 255 bytes, which just fills the array.
        p[0] = uint8_t(std::min<size_t>(std::strlen(name), 255));
        std::memcpy(p + 1, name, p[0]);
        FSSpec spec{};
        FSMakeFSSpec(mVRefNum, mDirID, p, &spec);
        return spec;
    }

    std::string PathOf(const std::string& name) const { return mPath + "/" + name; }

    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }

    // The value of sample s of channel c in the test signals: distinct in every channel and frame,
    // negative half the time, within the width.
    static int32_t Value(int32_t frame, int c, int16_t bits)
    {
        // For 16 bits top is 32767, so results run from -32767 to 32766: frame 0 gives -32754 in
        // channel 0 and 6441 in channel 1. The product needs 64 bits, since it passes the 32-bit
        // range after about 271,000 frames.
        const int64_t top = (int64_t(1) << (bits - 1)) - 1;
        const int64_t v = (int64_t(frame) * 7919 + c * 104729 + 13) % (2 * top) - top;
        return int32_t(v);
    }

    // A workspace record holding frames of the test signal, written through the sample writer.
    RURFile* MakeSignal(int16_t bits, int16_t channels, int32_t frames, double rate = 44100.0)
    {
        RURFile* f = NewWorkspaceRecord(bits, channels, frames, rate);
        // Samples of 17 to 32 bits, 24-bit ones included, take four bytes each.
        const int width = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
        std::vector<char> buf(size_t(frames) * channels * width);
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                Put(buf.data() + (size_t(i) * channels + c) * width, width, Value(i, c, bits));
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
        return f;
    }

    static void Put(char* p, int width, int32_t v)
    {
        if (width == 1)
            *p = char(v);
        else if (width == 2)
        {
            const int16_t s = int16_t(v);
            std::memcpy(p, &s, 2);
        }
        else
            std::memcpy(p, &v, 4);
    }

    static int32_t Get(const char* p, int width)
    {
        if (width == 1)
            return int8_t(*p);
        // Copied rather than cast, as p need not be aligned for a wider type.
        if (width == 2)
        {
            int16_t s;
            std::memcpy(&s, p, 2);
            return s;
        }
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    // The document's samples of [from, to), interleaved, read through its edit list.
    static std::vector<int32_t> Samples(RURWin* w, int32_t from, int32_t to)
    {
        const int channels = w->editList->channels;
        std::vector<int32_t> out(size_t(to - from) * channels);
        if (w->bits <= 16)
        {
            std::vector<int16_t> raw(out.size());
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(raw.data()), from, to, channels == 2 ? 2 : 0, to, 0, -1, false);
            std::copy(raw.begin(), raw.end(), out.begin());
        }
        else
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(out.data()), from, to, channels == 2 ? 2 : 0, to, 0, -1, false);
        return out;
    }

    // A document whose only edit covers the whole file.
    RURWin* MakeDocument(RURFile* file)
    {
        const int16_t index = RUR_WinNewRecord(true);
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_GE(index, 0);
        RURWin* w = &gafmWin[index];
        if (file)
        {
            w->editList->length = file->frames;
            w->editList->channels = file->channels;
            w->editList->rate = file->rate;
            w->bits = file->bits;
            w->rate = file->rate;
            const AAMEdit edit{file, 0, file->frames, 0, file->frames};
            EXPECT_EQ(AAM_AddEdit(w->editList, &edit, 0), 1);
        }
        return w;
    }

    static std::vector<std::string> AlertTexts()
    {
        std::vector<std::string> texts;
        for (const auto& a : platform::alert::RecordedAlerts())
            texts.push_back(a.title + "|" + a.text);
        return texts;
    }

    // Optional, so that set-up and tear-down choose the order. Left to the destructor, the scratch
    // folder, declared later, would go before the cache override inside it.
    std::optional<CacheFolderOverride> mCache;
    std::optional<ScratchFolder> mScratch;
    std::string mPath;
    int16_t mVRefNum = 0;
    int32_t mDirID = 0;
};
