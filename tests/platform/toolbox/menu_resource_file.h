#pragma once
// A fixture for menus stored as 'MENU' resources: a fresh resource file, current while the test runs,
// to which a test adds menus in their text form.

#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/platform/files/temp_folder.h"

#include <cstring>
#include <string>

class MenuResourceFile : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        platform::toolbox::test::Reset();
        FSSpec spec = Spec("Menus");
        FSpCreateResFile(&spec, 0, 0, 0);
        mRef = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_GT(mRef, 0);
    }
    void TearDown() override
    {
        platform::toolbox::test::Reset();
        CloseResFile(mRef);
        TempFolder::TearDown();
    }
    static void Add(int16_t id, const std::string& text)
    {
        Handle h = NewHandle(Size(text.size()));
        std::memcpy(*h, text.data(), text.size());
        AddResource(h, platform::FourCC("MENU"), id, nullptr);
    }
    int16_t mRef = 0;
};
