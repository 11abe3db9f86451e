#pragma once
// Zeph's shell on a fresh headless screen: its menus from its own resources, the document table, the
// file formats, a scratch disk in the test's folder, preferences in a config folder of the test's own,
// and helpers that write small sound files.

#include "dialog_fixture.h"
#include "editor/processing/apm_registry.h"
#include "editor/documents/rur_aq.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_menus.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_prefsfile.h"
#include "editor/formats/rur_save.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/common/rur_zs.h"
#include "editor/windows/rur_win_open.h"
#include "platform/alert/alert.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/headless/test_input.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ShellFixture : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        mConfig = mPath + "/config";
        std::filesystem::create_directories(mConfig);
        setenv("XDG_CONFIG_HOME", mConfig.c_str(), 1);
        platform::toolbox::ResetAppleEventHandlers();
        RUR_DefaultPreferences();
        ASSERT_TRUE(ZS_Init(1));
        ASSERT_EQ(RUR_AQInit(), 1);
        ASSERT_TRUE(RUR_SMInit());
        RUR_WinInit();
        RUR_InstallFileFormats();
        ASSERT_TRUE(SetUpMenus());
        APM_DisposeRegistry();
        numDrives = 1;
        drives[0] = ScratchDisk{{}, mVRefNum, mDirID, 0, 1, 1, 0};
        platform::alert::ClearRecordedAlerts();
    }
    void TearDown() override
    {
        // Closed as the user's documents close: window, controls and tool bars too, without asking.
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        APM_DisposeRegistry();
        RUR_SMKill();
        ZS_Kill();
        unsetenv("XDG_CONFIG_HOME");
        DialogFixture::TearDown();
    }

    // A 16-bit AIFF of `frames` frames at 44.1 kHz, mono or stereo: the first channel's frame i holds
    // i x 7, the second's -(i x 5).
    static std::string AIFF16(int frames, int channels)
    {
        auto be16 = [](std::string& s, uint16_t v) { s += char(v >> 8), s += char(v); };
        auto be32 = [](std::string& s, uint32_t v) { s += char(v >> 24), s += char(v >> 16), s += char(v >> 8), s += char(v); };
        std::string comm, ssnd, body = "AIFF";
        be16(comm, uint16_t(channels));
        be32(comm, uint32_t(frames));
        be16(comm, 16);
        comm += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
        be32(ssnd, 0);
        be32(ssnd, 0);
        for (int i = 0; i < frames; ++i)
        {
            be16(ssnd, uint16_t(i * 7));
            if (channels == 2)
                be16(ssnd, uint16_t(-(i * 5)));
        }
        body += "COMM";
        be32(body, uint32_t(comm.size()));
        body += comm + "SSND";
        be32(body, uint32_t(ssnd.size()));
        body += ssnd;
        std::string file = "FORM";
        be32(file, uint32_t(body.size()));
        return file + body;
    }

    // A mono 16-bit AIFF of `frames` frames at 44.1 kHz.
    static std::string MonoAIFF(int frames)
    {
        return AIFF16(frames, 1);
    }
    void WriteAt(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Writes a mono AIFF of `frames` frames at `path` and opens it as the Finder would: the main loop
    // takes the open-documents event and, once idle, shows the new window.
    void OpenMonoAIFF(const std::string& path, int frames)
    {
        WriteAt(path, MonoAIFF(frames));
        platform::toolbox::test::OpenDocuments({path});
        for (int i = 0; i < 6; ++i)
            MainEvent();
        platform::toolbox::test::RunUntilIdle(1.0);
    }
    // The names of the open documents' files, in table order.
    static std::vector<std::string> OpenNames()
    {
        std::vector<std::string> names;
        for (int16_t i = 0; i < numRURWin; ++i)
            names.emplace_back(reinterpret_cast<const char*>(gafmWin[i].fileSpec.name + 1),
                               gafmWin[i].fileSpec.name[0]);
        return names;
    }
    static std::vector<std::string> AlertTitles()
    {
        std::vector<std::string> titles;
        for (const auto& a : platform::alert::RecordedAlerts())
            titles.push_back(a.title);
        return titles;
    }
    std::string mConfig;
};
