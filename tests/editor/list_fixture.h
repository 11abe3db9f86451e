#pragma once
// A fresh editor on a fresh headless screen: the document table and buffers of EditorTest, Zeph's own
// dialog resources served from a resource file of the test's own, and a way to act inside a modal
// dialog once it is up.

#include "editor_fixture.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/files/resources.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/headless/test_input.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

// A point of a window's content (local coordinates) on the screen, where test::Click takes it.
inline Point Global(WindowRef w, Point local)
{
    Rect content{};
    GetWindowBounds(w, kWindowContentRgn, &content);
    return Point{int16_t(local.v + content.top), int16_t(local.h + content.left)};
}

class ListTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        platform::toolbox::test::Reset();
        FSSpec spec = Spec("Zeph Resources");
        FSpCreateResFile(&spec, 0, 0, 0);
        mRef = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_GT(mRef, 0);
        for (const auto& type : std::filesystem::directory_iterator(ZEPH_RESOURCES_DIR))
        {
            if (!type.is_directory() || type.path().filename().string().size() != 4)
                continue;
            for (const auto& file : std::filesystem::directory_iterator(type.path()))
            {
                std::ifstream in(file.path(), std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), {});
                const std::string t = type.path().filename().string();
                Handle h = NewHandle(Size(bytes.size()));
                std::memcpy(*h, bytes.data(), bytes.size());
                AddResource(h, uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]), int16_t(std::stoi(file.path().stem().string())),
                            nullptr);
            }
        }
        ThePreferences().mousePosMode = 1;
        kbdOPT = 0;
        // Alerts answer their default button at once and are kept, so queued input stays the dialog's.
        mAlerts.clear();
        platform::alert::SetAlertRunner(
            [this](const platform::alert::AlertRecord& r)
            {
                mAlerts.push_back(r);
                return r.defaultItem;
            });
    }
    void TearDown() override
    {
        platform::alert::SetAlertRunner(nullptr);
        platform::toolbox::test::Reset();
        CloseResFile(mRef);
        EditorTest::TearDown();
    }

    // A document over a mono 16-bit signal of `frames` frames at 44.1 kHz.
    RURWin* Document(int32_t frames)
    {
        RURWin* w = MakeDocument(MakeSignal(16, 1, frames));
        return w;
    }

    // The global centre of a dialog item.
    static Point ItemCentre(DialogRef d, DialogItemIndex item)
    {
        Rect box, content;
        GetDialogItem(d, item, nullptr, nullptr, &box);
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        return Point{int16_t(content.top + (box.top + box.bottom) / 2),
                     int16_t(content.left + (box.left + box.right) / 2)};
    }

    // Runs `script` with the front dialog as soon as the next modal loop waits for input: the place to
    // queue that dialog's clicks and keys.
    void WhenDialogOpens(std::function<void(DialogRef)> script)
    {
        mScript = std::move(script);
        EventLoopTimerRef timer = nullptr;
        InstallEventLoopTimer(GetMainEventLoop(), 0, 0, &ListTest::Fire, this, &timer);
    }

    // Types text into the focused field, one key a character.
    static void TypeText(const std::string& text)
    {
        for (char c : text)
            platform::toolbox::test::Type(0, c);
    }

    std::string ItemText(DialogRef d, DialogItemIndex item)
    {
        char text[256] = {};
        GetETToString(d, item, text);
        return text;
    }

    int16_t mRef = 0;
    std::vector<platform::alert::AlertRecord> mAlerts;
    std::function<void(DialogRef)> mScript;

private:
    static void Fire(EventLoopTimerRef timer, void* self)
    {
        RemoveEventLoopTimer(timer);
        auto* test = static_cast<ListTest*>(self);
        DialogRef d = GetDialogFromWindow(FrontWindow());
        auto script = std::move(test->mScript);
        if (script && d)
            script(d);
    }
};
