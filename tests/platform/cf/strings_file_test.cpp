/*
 * Checks the parser that turns the quoted key and value pairs of a strings file into a map of
 * UTF-8 strings. Input is passed as raw bytes because the parser has to work out the encoding
 * itself. Its result tells whether the whole text was well formed, and the map may hold entries
 * even when it is false.
 */
#include "platform/cf/strings_file.h"

#include <gtest/gtest.h>

using platform::cf::ParseStringsFile;

namespace
{

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(StringsFile, ReadsKeysValuesCommentsAndEscapes)
{
    const std::string text = "\xEF\xBB\xBF/* Menu titles */\n"
                             "\"12\" = \"Open\\u2026\";\n"
                             "// a line comment\n"
                             "\"quote\"=\"say \\\"hi\\\"\\n\\tnow \\\\ done\";\n"
                             "  \"caf\xC3\xA9\"  =  \"\";  \n";
    std::map<std::string, std::string> entries;
    EXPECT_TRUE(ParseStringsFile(Bytes(text), &entries));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["12"], "Open\xE2\x80\xA6");
    EXPECT_EQ(entries["quote"], "say \"hi\"\n\tnow \\ done");
    EXPECT_EQ(entries["caf\xC3\xA9"], "");
}

TEST(StringsFile, ReadsUTF16WithEitherByteOrder)
{
    for (bool little : {true, false})
    {
        SCOPED_TRACE(little);
        std::u16string text = u"\"k\" = \"\u00e9t\u00e9\";";
        std::vector<uint8_t> bytes =
            little ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{0xFE, 0xFF};
        for (char16_t unit : text)
        {
            // The unit 0x00E9 is stored as E9 00 after the mark FF FE, and as 00 E9 after FE FF.
            uint8_t high = uint8_t(unit >> 8), low = uint8_t(unit);
            bytes.push_back(little ? low : high);
            bytes.push_back(little ? high : low);
        }
        std::map<std::string, std::string> entries;
        EXPECT_TRUE(ParseStringsFile(bytes, &entries));
        EXPECT_EQ(entries["k"], "\xC3\xA9t\xC3\xA9");
    }
}

TEST(StringsFile, SyntaxErrorsFailButKeepTheEntriesBeforeThem)
{
    // After one good entry comes, in turn, a missing semicolon, a missing equals sign, an unclosed
    // string, an unclosed comment, an unquoted key and an escape with two digits instead of four.
    for (const char* bad :
         {"\"a\" = \"1\";\n\"b\" = \"2\"", "\"a\" = \"1\";\n\"b\" \"2\";", "\"a\" = \"1\";\n\"b\" = \"2",
          "\"a\" = \"1\";\n/* open", "\"a\" = \"1\";\nb = \"2\";", "\"a\" = \"1\";\n\"b\" = \"\\u12\";"})
    {
        SCOPED_TRACE(bad);
        std::map<std::string, std::string> entries;
        EXPECT_FALSE(ParseStringsFile(Bytes(bad), &entries));
        EXPECT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries["a"], "1");
    }
    // Empty input is a valid file with no entries.
    std::map<std::string, std::string> entries;
    EXPECT_TRUE(ParseStringsFile({}, &entries));
    EXPECT_TRUE(entries.empty());
}
