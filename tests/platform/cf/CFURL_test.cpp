/*
 * Checks that a file path survives the trip into a CFURL and out again, as a path string, a last
 * component, an extension and plain bytes in a caller's buffer. Paths enter through NewURL, and
 * Representation turns the byte form back into a string to compare. What the Create and Copy calls
 * return goes into Owned, which releases it at the end of its scope, even when an ASSERT leaves
 * the test early.
 */
#include "cf_test_support.h"
#include "platform/cf/CFURL.h"

#include <gtest/gtest.h>
#include <unistd.h>

using cftest::MakeString;
using cftest::Owned;
using cftest::Text;

namespace
{

// The caller owns the URL returned; only the path string is released here.
CFURLRef NewURL(const char* path, bool isDirectory)
{
    Owned<CFStringRef> text(MakeString(path));
    return CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, isDirectory);
}

// A failed conversion comes back as "<failed>", so the caller's comparison fails with a readable
// value and the unfilled buffer is not read.
std::string Representation(CFURLRef url, bool resolve)
{
    uint8_t buffer[1024];
    if (!CFURLGetFileSystemRepresentation(url, resolve, buffer, sizeof buffer))
        return "<failed>";
    return reinterpret_cast<const char*>(buffer);
}

} // namespace

TEST(CFURL, PathsComeBackWithoutTrailingOrRepeatedSlashes)
{
    struct Case
    {
        const char* path;
        bool isDirectory;
        const char* back;
        const char* last;
        const char* extension; // null: none
    };
    // An extension is what follows the last dot, as "gz" in "b.tar.gz"; a dot that starts the name
    // (".hidden") or ends it ("trailing.") gives none. The root keeps its single slash and is its
    // own last component.
    const Case kCases[] = {
        {"/home/ann/Take 1.aiff", false, "/home/ann/Take 1.aiff", "Take 1.aiff", "aiff"},
        {"/Applications/Zeph.app/", true, "/Applications/Zeph.app", "Zeph.app", "app"},
        {"//tmp//x", false, "/tmp/x", "x", nullptr},
        {"/", true, "/", "/", nullptr},
        {"/a/.hidden", false, "/a/.hidden", ".hidden", nullptr},
        {"/a/b.tar.gz", false, "/a/b.tar.gz", "b.tar.gz", "gz"},
        {"/a/trailing.", false, "/a/trailing.", "trailing.", nullptr},
        {"/caf\u00e9/\u00e9t\u00e9.wav", false, "/caf\u00e9/\u00e9t\u00e9.wav", "\u00e9t\u00e9.wav", "wav"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.path);
        Owned<CFURLRef> url(NewURL(c.path, c.isDirectory));
        ASSERT_NE(url.get(), nullptr);
        Owned<CFStringRef> back(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
        EXPECT_EQ(Text(back), c.back);
        EXPECT_EQ(Representation(url, true), c.back);
        Owned<CFStringRef> last(CFURLCopyLastPathComponent(url));
        EXPECT_EQ(Text(last), c.last);
        Owned<CFStringRef> extension(CFURLCopyPathExtension(url));
        if (c.extension)
            EXPECT_EQ(Text(extension), c.extension);
        else
            EXPECT_EQ(extension.get(), nullptr);
    }
    EXPECT_EQ(NewURL("", false), nullptr);
}

TEST(CFURL, AppendingAComponentMakesAChildURL)
{
    Owned<CFURLRef> app(NewURL("/Applications/Zeph.app", true));
    Owned<CFStringRef> component(MakeString("Contents/Plug-ins/Tamsin"));
    Owned<CFURLRef> driver(CFURLCreateCopyAppendingPathComponent(nullptr, app, component, true));
    Owned<CFStringRef> path(CFURLCopyFileSystemPath(driver, kCFURLPOSIXPathStyle));
    EXPECT_EQ(Text(path), "/Applications/Zeph.app/Contents/Plug-ins/Tamsin");

    // Joining to the root must not double the slash: "/" and "tmp" give "/tmp".
    Owned<CFURLRef> root(NewURL("/", true));
    Owned<CFStringRef> tmp(MakeString("tmp"));
    Owned<CFURLRef> child(CFURLCreateCopyAppendingPathComponent(nullptr, root, tmp, true));
    EXPECT_EQ(Representation(child, true), "/tmp");

    // The slash at the end makes no difference to equality: a URL built by appending equals one
    // made from the whole path.
    Owned<CFURLRef> same(NewURL("/Applications/Zeph.app/Contents/Plug-ins/Tamsin/", true));
    EXPECT_TRUE(CFEqual(driver, same));
}

TEST(CFURL, RelativePathsStayRelativeButResolveAgainstTheWorkingFolder)
{
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    Owned<CFURLRef> url(NewURL("sounds/a.wav", false));
    Owned<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    EXPECT_EQ(Text(path), "sounds/a.wav");
    EXPECT_EQ(Representation(url, false), "sounds/a.wav");
    // In the root folder cwd is already a slash, and adding "/sounds" to it would give
    // "//sounds/a.wav".
    std::string expected = std::string(cwd) == "/" ? "/sounds/a.wav" : std::string(cwd) + "/sounds/a.wav";
    EXPECT_EQ(Representation(url, true), expected);

    Owned<CFStringRef> name(MakeString("b.wav"));
    // The name goes below the whole path even though url was made as a file: the result ends in
    // "sounds/a.wav/b.wav", and a.wav is not replaced.
    Owned<CFURLRef> sibling(CFURLCreateCopyAppendingPathComponent(nullptr, url, name, false));
    EXPECT_EQ(Representation(sibling, true), expected + "/b.wav");
}

TEST(CFURL, RepresentationThatDoesNotFitFails)
{
    Owned<CFURLRef> url(NewURL("/abc", false));
    // "/abc" takes 4 bytes and its closing zero a fifth, so 4 bytes of room fail and 5 are just
    // enough.
    uint8_t small[4];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, small, sizeof small));
    uint8_t exact[5];
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, exact, sizeof exact));
}
