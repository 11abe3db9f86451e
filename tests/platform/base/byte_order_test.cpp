/*
 * Checks four-character codes and the byte-order readers and writers against fixed values, mostly
 * by writing a number into a small buffer and reading it back.
 */
#include "platform/base/byte_order.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(FourCC, PutsTheFirstCharacterInTheHighByte)
{
    EXPECT_EQ(FourCC("FORM"), 0x464F524Du);
    EXPECT_EQ(FourCCString(FourCC("veVA")), "veVA");
    // The zero high byte comes out as '?', so the string keeps four characters.
    EXPECT_EQ(FourCCString(0x00414243u), "?ABC");
}

TEST(ByteOrder, ReadsAndWritesEachWidthBothWays)
{
    uint8_t b[8] = {};
    WriteBE16(b, 0x1234);
    // A round trip alone would also pass if writer and reader shared one wrong order, so a stored
    // byte is checked too.
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(ReadBE16(b), 0x1234);
    WriteLE16(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(ReadLE16(b), 0x1234);

    WriteBE24(b, 0x800001);
    EXPECT_EQ(ReadBE24(b), 0x800001u);
    WriteLE24(b, 0x800001);
    EXPECT_EQ(b[2], 0x80);
    EXPECT_EQ(ReadLE24(b), 0x800001u);

    WriteBE32(b, 0xDEADBEEF);
    EXPECT_EQ(b[0], 0xDE);
    EXPECT_EQ(ReadBE32(b), 0xDEADBEEFu);
    WriteLE32(b, 0xDEADBEEF);
    EXPECT_EQ(b[0], 0xEF);
    EXPECT_EQ(ReadLE32(b), 0xDEADBEEFu);

    WriteBE64(b, 0x0102030405060708ull);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(ReadBE64(b), 0x0102030405060708ull);
    WriteLE64(b, 0x0102030405060708ull);
    EXPECT_EQ(b[0], 8);
    EXPECT_EQ(ReadLE64(b), 0x0102030405060708ull);
}

TEST(ByteOrder, ReadsAtAnOffset)
{
    const uint8_t b[] = {0xFF, 0x00, 0x00, 0x01, 0xE8};
    // From offset 1 the bytes are 00 00 01 E8; from 0 the result would be 0xFF000001.
    EXPECT_EQ(ReadBE32(b, 1), 0x1E8u);
}
