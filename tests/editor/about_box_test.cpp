// The splash from the resources: opened, its progress line replaced, and closed.

#include "dialog_fixture.h"
#include "editor/dialogs/about_box.h"
#include "editor/dialogs/dialog_state.h"

#include <fstream>
#include <iterator>

namespace test = platform::toolbox::test;

namespace
{

class AboutBoxTest : public DialogFixture
{
protected:
    void TearDown() override
    {
        // Closes the splash before the base fixture is torn down, even when a test stopped early
        // at an ASSERT. It may already be closed, so a further call has to be harmless.
        AboutBoxGoodbye();
        DialogFixture::TearDown();
    }
    // Returns the whole PNG file as bytes, so equal strings mean the same drawing. The splash must
    // be open, since its window is what gets saved.
    std::string Snapshot(const char* name)
    {
        std::string path = PathOf(name);
        EXPECT_TRUE(test::SaveWindowPNG(GetDialogWindow(TheDialogs().aboutBox.adlg), path));
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(AboutBoxTest, ProgressTextsReplaceEachOther)
{
    AboutBox(2);
    ASSERT_NE(TheDialogs().aboutBox.adlg, nullptr);
    std::string clean = Snapshot("clean.png");
    AboutMessage("• DSP");
    std::string shortText = Snapshot("short.png");
    EXPECT_NE(shortText, clean);
    AboutMessage("• Audio Compressors and a much longer line");
    AboutMessage("• DSP");
    EXPECT_EQ(Snapshot("again.png"), shortText); // the longer text left nothing behind
    AboutBoxGoodbye();
    EXPECT_EQ(TheDialogs().aboutBox.adlg, nullptr);
    AboutMessage("• Toolbar"); // after the splash closed: nothing
    AboutBoxGoodbye();
}

TEST_F(AboutBoxTest, NoSplashWithoutItsDialog)
{
    // RemoveResource first detaches the handle from its resource file; only then may DisposeHandle
    // free it. Without the template AboutBox leaves adlg null, and AboutMessage has to cope with
    // that.
    Handle splash = Get1Resource(platform::FourCC("DLOG"), 531);
    RemoveResource(splash);
    DisposeHandle(splash);
    AboutBox(2);
    EXPECT_EQ(TheDialogs().aboutBox.adlg, nullptr);
    AboutMessage("• Menus");
}

} // namespace
