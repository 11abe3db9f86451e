#pragma once
// A fresh headless screen for one test, with Zeph's own resources (the text and pictures under
// resources/) served from a resource file of the test's own, and helpers to click and type.

#include "../platform/files/temp_folder.h"
#include "tests/support/cache_folder.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/headless/test_input.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline Point Pt(int h, int v)
{
    return Point{int16_t(v), int16_t(h)};
}

class DialogFixture : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        mCache.emplace(mPath + "/.cache");
        platform::toolbox::test::Reset();
        FSSpec spec = Spec("Zeph Resources");
        FSpCreateResFile(&spec, 0, 0, 0);
        mRef = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_GT(mRef, 0);
        // resources/TYPE/ID.txt or .png, each one resource of that type and ID.
        for (const auto& type : std::filesystem::directory_iterator(ZEPH_RESOURCES_DIR))
        {
            if (!type.is_directory() || type.path().filename().string().size() != 4)
                continue;
            for (const auto& file : std::filesystem::directory_iterator(type.path()))
            {
                std::ifstream in(file.path(), std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), {});
                Add(type.path().filename().string().c_str(), int16_t(std::stoi(file.path().stem().string())),
                    bytes);
            }
        }
    }
    void TearDown() override
    {
        platform::toolbox::test::Reset();
        CloseResFile(mRef);
        mCache.reset();
        TempFolder::TearDown();
    }
    std::optional<CacheFolderOverride> mCache;
    static void Add(const char* type, int16_t id, const std::string& bytes)
    {
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        uint32_t code = uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 |
                        uint32_t(uint8_t(type[2])) << 8 | uint8_t(type[3]);
        AddResource(h, code, id, nullptr);
    }

public:
    // The global centre of a dialog item.
    static Point ItemCentre(DialogRef d, DialogItemIndex item)
    {
        Rect box, content;
        GetDialogItem(d, item, nullptr, nullptr, &box);
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        return Point{int16_t(content.top + (box.top + box.bottom) / 2),
                     int16_t(content.left + (box.left + box.right) / 2)};
    }

protected:
    int16_t mRef = 0;
};
