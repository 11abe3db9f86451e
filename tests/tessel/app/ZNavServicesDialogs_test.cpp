// The framework's open and save dialogs on the headless screen: the type filter, the format pop-up's
// extension exchange, cancel, and a save that leaves an existing file as it was.

#include "platform/cf/CFString.h"
#include "platform/toolbox/headless/test_input.h"
#include "tessel/app/ZNavServicesGetFileDialog.h"
#include "tessel/app/ZNavServicesPutFileDialog.h"
#include "tessel/core/ZFile.h"
#include "tessel/core/ZFiletype.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace test = platform::toolbox::test;
using test::FileDialogPart;

namespace orvel
{
namespace
{

// Key codes only. test::Type takes the character separately, so each use pairs them: escape with
// 27, return with '\r', delete with 8.
constexpr uint8_t kReturnKey = 0x24, kEscapeKey = 0x35, kDeleteKey = 0x33;

// The text as UTF-8, whatever its characters.
std::string Text(const ZString& s)
{
    // Converts straight to UTF-8, because the names below include letters that a Mac Roman
    // conversion would lose.
    return platform::cf::ToUTF8(CFStringRef(s));
}

class NavDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zeph-nav-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        test::Reset();
        test::SetFileDialogFolder(mFolder);
    }
    void TearDown() override
    {
        test::Reset();
        std::filesystem::remove_all(mFolder);
    }

    // A file with the given contents and, unless code is null, that Finder type code.
    void MakeFile(const std::string& name, const char* code, const std::string& contents = "data")
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its type code is set. A failed ASSERT below leaves only this helper, and
        // the calling test goes on.
        std::ofstream(mFolder + "/" + name, std::ios::binary) << contents;
        if (!code)
            return;
        FSRef ref;
        FSSpec spec;
        FInfo info{};
        std::string path = mFolder + "/" + name;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr), noErr);
        ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr), noErr);
        // Reads the existing Finder information first, so that writing it back changes the type
        // code and nothing else.
        ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
        info.fdType = ZFiletype::CodeOf(code);
        ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
    }

    // Asks the file system rather than the ZFile's own type. Any failure gives 0, and the spec is
    // used only if GetFSSpec filled it.
    static OSType CodeOnDisk(ZFile& file)
    {
        FSSpec spec;
        FInfo info{};
        return file.GetFSSpec(&spec) && FSpGetFInfo(&spec, &info) == noErr ? info.fdType : 0;
    }

    // A null extension or code means that the type has none. Inside the tests a plain Type is this
    // function, so key presses need the test:: prefix.
    static boost::shared_ptr<ZFiletype> Type(const char* description, const char* ext, const char* code)
    {
        return boost::shared_ptr<ZFiletype>(new ZFiletype("doc", description, ext, nullptr, code));
    }

    // A file that cannot be opened reads as an empty string.
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string mFolder;
};

TEST_F(NavDialogsTest, OpenDialogListsFoldersAndTheFilesOfItsTypes)
{
    std::filesystem::create_directory(mFolder + "/Presets");
    MakeFile("a.xml", nullptr);
    MakeFile("b.txt", nullptr);
    MakeFile("c.aif", "AIFF");
    MakeFile("d.dat", "AIFF");
    MakeFile("e.xml", "TEXT");
    MakeFile("f", nullptr);
    MakeFile("g.XML", nullptr);
    MakeFile("h.aif", "WAVE");
    struct Case
    {
        const char* what;
        std::vector<boost::shared_ptr<ZFiletype>> types;
        std::vector<std::string> listed;
    } cases[] = {
        // A code decides when both sides have one (c, d; h has another); otherwise the extension,
        // exactly (a and e, not g). A type without a code matches no file just for lacking one (f).
        {"codes and extensions",
         {Type("Preset", "xml", nullptr), Type("AIFF", "aif", "AIFF")},
         {"a.xml", "c.aif", "d.dat", "e.xml", "Presets/"}},
        {"no types: folders only", {}, {"Presets/"}},
    };
    for (const Case& c : cases)
    {
        ZList<boost::shared_ptr<ZFiletype>> types;
        for (const auto& t : c.types)
            types.AddItem(t);
        ZNavServicesGetFileDialog dialog("Load Preset", types);
        // Run does not return until the dialog closes, so the input must be registered beforehand.
        // Escape ends it, and the listing can still be read afterwards.
        test::OnNextFileDialog([] { test::Type(kEscapeKey, 27); });
        boost::shared_ptr<ZFile> file;
        EXPECT_FALSE(dialog.Run(file)) << c.what;
        EXPECT_EQ(test::FileDialogListing(), c.listed) << c.what;
    }
}

TEST_F(NavDialogsTest, OpenDialogAnswersTheChosenFileAndCancelKeepsTheOldOne)
{
    MakeFile("a.xml", nullptr);
    MakeFile("b.xml", nullptr);
    ZList<boost::shared_ptr<ZFiletype>> types;
    types.AddItem(Type("Preset", "xml", nullptr));
    // Starts from a real file rather than null, so that a pointer cleared or replaced on cancel
    // would be noticed.
    boost::shared_ptr<ZFile> before(new ZFile());
    boost::shared_ptr<ZFile> file = before;
    {
        ZNavServicesGetFileDialog dialog("Load Preset", types);
        test::OnNextFileDialog([] { test::Type(kEscapeKey, 27); });
        EXPECT_FALSE(dialog.Run(file));
        EXPECT_EQ(file, before);
    }
    ZNavServicesGetFileDialog dialog("Load Preset", types);
    test::OnNextFileDialog(
        []
        {
            // Rows count from 0: with a.xml and b.xml listed, row 1 is b.xml.
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 1));
            test::Type(kReturnKey, '\r');
        });
    ASSERT_TRUE(dialog.Run(file));
    // The answer is a new ZFile; the one passed in is replaced, not altered, so other holders of
    // it see no change.
    ASSERT_NE(file, before);
    EXPECT_EQ(Text(file->Filename()), "b.xml");
    EXPECT_FALSE(file->IsOpened());
}

TEST_F(NavDialogsTest, TheFormatPopupRewritesTheExtension)
{
    auto preset = Type("Preset", "xml", nullptr);
    auto aiff = Type("AIFF", "aif", "AIFF");
    auto bare = Type("Anything", nullptr, nullptr);
    ZList<boost::shared_ptr<ZFiletype>> types;
    // The order of the list is the order of the pop-up: Preset is 0, AIFF 1, and the type without
    // extension 2.
    types.AddItem(preset);
    types.AddItem(aiff);
    types.AddItem(bare);
    // Only the last extension is exchanged: "take.1.xml" becomes "take.1.aif". A name without one
    // gains it, and "Song." gets no second dot. A format without an extension removes the letters
    // but keeps the dot, so "Song.aif" becomes "Song.".
    struct Case
    {
        const char* typed; // null keeps the proposed name
        int rowsDown;      // from the first format
        const char* saved;
    } cases[] = {
        {nullptr, 0, "Untitled.xml"},
        {nullptr, 1, "Untitled.aif"},
        {"take.1.xml", 1, "take.1.aif"},
        {"Song", 1, "Song.aif"},
        {"Song.", 1, "Song.aif"},
        {"Song.aif", 2, "Song."},
        // Letters outside Mac Roman stay as they are: "Ήχος_日本".
        {"\xCE\x89\xCF\x87\xCE\xBF\xCF\x82_\xE6\x97\xA5\xE6\x9C\xAC.xml", 1,
         "\xCE\x89\xCF\x87\xCE\xBF\xCF\x82_\xE6\x97\xA5\xE6\x9C\xAC.aif"},
    };
    for (const Case& c : cases)
    {
        ZNavServicesPutFileDialog dialog("Save Preset", "Save your preset", types, preset, nullptr);
        test::OnNextFileDialog(
            [&]
            {
                if (c.typed)
                {
                    test::Type(0x00, 'a', cmdKey); // Select All: the whole name goes, its extension too
                    // The proposed "Untitled.xml" has 12 characters, so twelve deletions empty the
                    // field even if each takes a single character.
                    for (int i = 0; i < 12; ++i)
                        test::Type(kDeleteKey, 8);
                    test::TypeText(c.typed);
                }
                // The format is changed after typing, because the change is what rewrites the
                // extension of the name then in the field.
                if (c.rowsDown)
                {
                    Point popup = test::FileDialogPoint(FileDialogPart::FormatPopup);
                    // Each row is 18 lower than the one before, so two rows down means v + 36. The
                    // drag starts on the current format, which is the first. The cast is needed
                    // because braces do not allow narrowing an int.
                    test::Drag(popup, Point{int16_t(popup.v + 18 * c.rowsDown), popup.h});
                }
                test::Type(kReturnKey, '\r');
            });
        boost::shared_ptr<ZFile> file;
        ASSERT_TRUE(dialog.Run(file)) << c.saved;
        EXPECT_EQ(Text(file->Filename()), c.saved);
        // The index equals the rows moved only because the dialog opens with the first type
        // selected.
        EXPECT_EQ(dialog.SelectedTypeIndex(), c.rowsDown);
    }
}

TEST_F(NavDialogsTest, SavingOverAFileLeavesItsContentsAndCancelKeepsTheOldPointer)
{
    // The old file carries a different type code from the one it is saved as, so a change of code
    // can be told from a change of contents.
    MakeFile("keep.aif", "WAVE", "old contents");
    auto aiff = Type("AIFF", "aif", "AIFF");
    ZList<boost::shared_ptr<ZFiletype>> types;
    types.AddItem(aiff);
    boost::shared_ptr<ZFile> before(new ZFile());
    boost::shared_ptr<ZFile> file = before;
    {
        ZNavServicesPutFileDialog dialog("Save", "", types, aiff, nullptr);
        test::OnNextFileDialog([] { test::Click(test::FileDialogPoint(FileDialogPart::CancelButton)); });
        EXPECT_FALSE(dialog.Run(file));
        EXPECT_EQ(file, before);
    }
    ZNavServicesPutFileDialog dialog("Save", "", types, aiff, nullptr);
    test::OnNextFileDialog(
        []
        {
            test::Type(0x00, 'a', cmdKey); // Select All: the whole name goes, its extension too
            for (int i = 0; i < 12; ++i)
                test::Type(kDeleteKey, 8);
            // The characters carry the text here; the key code is 0 for all of them.
            for (char ch : std::string("keep.aif"))
                test::Type(0, ch);
            test::Type(kReturnKey, '\r');
        });
    ASSERT_TRUE(dialog.Run(file));
    ASSERT_NE(file, before);
    EXPECT_EQ(Text(file->Filename()), "keep.aif");
    EXPECT_FALSE(file->IsOpened()) << "the caller writes a temporary file and puts it in place";
    // Confirming the dialog must not truncate the existing file: the contents survive until the
    // caller replaces them.
    EXPECT_EQ(ReadAll(mFolder + "/keep.aif"), "old contents");
    EXPECT_EQ(file->FileType(), aiff);
    // The type code on disk does change, from WAVE to AIFF, as soon as the dialog returns,
    // although the contents are still the old ones.
    EXPECT_EQ(CodeOnDisk(*file), ZFiletype::CodeOf("AIFF"));
}

} // namespace
} // namespace orvel
