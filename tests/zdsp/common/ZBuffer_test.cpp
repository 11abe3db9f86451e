/*
 * These tests pin down the sample buffer in three parts: its storage (rounded size, name, copying,
 * lending, resizing), its conversions to and from integer and floating-point arrays, and its XML
 * form. Exact numbers are expected on purpose, since the integer formats differ in scale and in
 * what they do beyond full scale, and the XML form has to bring back the same bits. Several tests
 * fill the destination with a marker value such as 9 or 7 first, so that samples which should stay
 * untouched can be told from samples that were written.
 */
#include "dsp_test_util.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace dsptest;
using orvel::ZBuffer;

namespace
{

// Count is what the caller asked for and Size what is allocated, so a count of 5 has three spare
// samples behind it.
TEST(ZBuffer, SizeIsTheCountRoundedUpToFour)
{
    const struct
    {
        unsigned long count, size;
    } kCases[] = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}};
    for (const auto& c : kCases)
    {
        ZBuffer b(c.count, "x");
        EXPECT_EQ(b.Count(), c.count);
        EXPECT_EQ(b.Size(), c.size);
    }
}

TEST(ZBuffer, RefusesACountOfZero)
{
    ExpectZException([] { ZBuffer b(0, "x"); }, -1, "Error Trying to create a buffer of improper size.");
}

TEST(ZBuffer, KeepsItsOwnCopyOfTheName)
{
    char name[] = "left";
    ZBuffer b(4, name);
    // Overwriting the caller's array would change the name if the buffer had kept the pointer.
    std::strcpy(name, "xxxx");
    EXPECT_STREQ(b.Name(), "left");
    b.SetName(nullptr);
    EXPECT_EQ(b.Name(), nullptr);
    ZBuffer unnamed(4, nullptr);
    EXPECT_EQ(unnamed.Name(), nullptr);
    EXPECT_EQ(unnamed.Type(), 0u);
    EXPECT_EQ(unnamed.HomePort(), nullptr);
}

TEST(ZBuffer, CopyConstructorCopiesSamplesNameAndTypeButNotThePort)
{
    BufferPtr a = MakeBuffer({1, 2, 3, 4, 5}, "orig");
    a->SetType(7);
    // Any non-null address will do as a port here; the test just checks that the copy doesn't
    // carry it over and never uses it as a port.
    a->SetHomePort(reinterpret_cast<orvel::ZPort*>(a.get()));
    ZBuffer b(*a);
    EXPECT_EQ(Values(&b), Values(a));
    EXPECT_EQ(b.Size(), 8u);
    EXPECT_STREQ(b.Name(), "orig");
    // This compares addresses, not text: the copy must hold its own name, or the two buffers would
    // share one string.
    EXPECT_NE(b.Name(), a->Name());
    EXPECT_EQ(b.Type(), 7u);
    EXPECT_EQ(b.HomePort(), nullptr);
}

TEST(ZBuffer, ZeroClearsTheSpareSamplesToo)
{
    ZBuffer b(5, "x");
    b.Zero();
    const float* data = b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    // Runs to Size (8), not Count (5), so the three spare samples are checked too.
    for (unsigned long i = 0; i < b.Size(); ++i)
        EXPECT_EQ(data[i], 0.0f);
}

TEST(ZBuffer, ResizeChangesTheCountAndAFailureLeavesNoStorage)
{
    ZBuffer b(4, "keep");
    b.SetType(3);
    b.Resize(9);
    EXPECT_EQ(b.Count(), 9u);
    EXPECT_EQ(b.Size(), 12u);
    EXPECT_STREQ(b.Name(), "keep");
    EXPECT_EQ(b.Type(), 3u);
    // A failed Resize is not undone: the old samples are gone and the buffer is left with a null
    // pointer and a count of 0, so a caller that catches the exception must not go on using the
    // data.
    ExpectZException([&] { b.Resize(0); }, -1, "Error Trying to create a buffer of improper size.");
    EXPECT_EQ(b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), nullptr);
    EXPECT_EQ(b.Count(), 0u);
}

// Lent samples are presented where they lie, with their own count, and never freed or written by the
// buffer; Unlend, Resize and destruction bring back (or free) only the buffer's own samples. Under the
// address sanitizer a free of the lent array or a write past its 3 samples fails the test.
TEST(ZBuffer, LentSamplesArePresentedInPlaceAndTheOwnOnesComeBack)
{
    float lent[3] = {0.25f, -0.5f, 0.75f};
    ZBuffer buffer(8, "own");
    buffer.Zero();
    // Marks the buffer's own first sample, to be found again after the loans.
    buffer.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = 9.0f;
    buffer.Lend(lent, 3);
    EXPECT_TRUE(buffer.IsLent());
    EXPECT_EQ(buffer.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), lent);
    EXPECT_EQ(buffer.Count(), 3u);
    // While samples are lent, Size equals the lent count and is not rounded up to 4, so a loop
    // running to Size stays inside the borrowed array.
    EXPECT_EQ(buffer.Size(), 3u);
    // Whole-buffer operations stay within the lent samples.
    ZBuffer copy(buffer);
    EXPECT_EQ(copy.Count(), 3u);
    EXPECT_EQ(copy.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[2], 0.75f);
    // The copy holds its own samples and does not share the loan, so it doesn't depend on the lent
    // array.
    EXPECT_FALSE(copy.IsLent());
    // Lending again replaces the lent samples; Unlend gives the own ones back, untouched.
    float other[2] = {1.0f, 2.0f};
    buffer.Lend(other, 2);
    EXPECT_EQ(buffer.Count(), 2u);
    buffer.Unlend();
    EXPECT_FALSE(buffer.IsLent());
    EXPECT_EQ(buffer.Count(), 8u);
    EXPECT_EQ(buffer.Size(), 8u);
    EXPECT_EQ(buffer.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0], 9.0f);
    // A second Unlend with nothing lent changes nothing.
    buffer.Unlend();
    EXPECT_EQ(buffer.Count(), 8u);
    // A null pointer or no samples lend nothing.
    buffer.Lend(nullptr, 3);
    buffer.Lend(lent, 0);
    EXPECT_FALSE(buffer.IsLent());
    // Resize and destruction while lent free the own samples only.
    buffer.Lend(lent, 3);
    // Resize ends the loan, and the new count of 16 is that of the buffer's own storage.
    buffer.Resize(16);
    EXPECT_FALSE(buffer.IsLent());
    EXPECT_EQ(buffer.Count(), 16u);
    {
        ZBuffer gone(4, "gone");
        gone.Lend(lent, 3);
    }
    // The lent array is still intact after a resize and a destruction during a loan.
    EXPECT_EQ(lent[1], -0.5f);
}

TEST(ZBufferConversion, SixteenBitScalesBy32767BothWaysAndWraps)
{
    const int16_t in[] = {32767, -32768, 0, 16384};
    ZBuffer b(4, "x");
    b.CopyFromInt16(in, 1, 0, 4);
    EXPECT_FLOAT_EQ(Data(&b)[0], 1.0f);
    // -32768 / 32767 falls slightly below -1, so 16-bit input can exceed full scale on the
    // negative side.
    EXPECT_FLOAT_EQ(Data(&b)[1], -1.0000305f);
    EXPECT_EQ(Data(&b)[2], 0.0f);

    BufferPtr out = MakeBuffer({1.0f, -1.0f, 1.5f, 0.5f});
    int16_t words[4];
    out->CopyToInt16(words, 1, 0, 4);
    EXPECT_EQ(words[0], 32767);
    EXPECT_EQ(words[1], -32767);
    EXPECT_EQ(words[2], -16386); // 49150 wrapped, not clipped
    // 0.5 * 32767 = 16383.5, and the fraction is dropped rather than rounded up.
    EXPECT_EQ(words[3], 16383);
}

TEST(ZBufferConversion, ThirtyTwoBitInAt2To31Minus1OutAt2To31)
{
    const int32_t in[] = {2147483647, -2147483647, 0};
    ZBuffer b(3, "x");
    b.CopyFromInt32(in, 1, 0, 3);
    EXPECT_EQ(Data(&b)[0], 1.0f);
    EXPECT_EQ(Data(&b)[1], -1.0f);

    BufferPtr out = MakeBuffer({1.0f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()});
    int32_t words[4];
    out->CopyToInt32(words, 1, 0, 4);
    // 1.0 scales to 2147483648, one more than an int32_t holds, and is limited to the highest
    // value, where the 16-bit form would wrap.
    EXPECT_EQ(words[0], 2147483647);
    // -1.0 scales to exactly the lowest int32_t; it is spelled as a subtraction because 2147483648
    // doesn't fit an int.
    EXPECT_EQ(words[1], -2147483647 - 1);
    EXPECT_EQ(words[2], 2147483647);
    EXPECT_EQ(words[3], 0); // NaN gives silence
}

TEST(ZBufferConversion, EightBitFormsWrapBeyondFullScale)
{
    BufferPtr b = MakeBuffer({1.0f, 0.5f, 0.0f, -1.0f});
    char s[4];
    unsigned char u[4];
    b->CopyToInt8(s, 1, 0, 4);
    b->CopyToUInt8(u, 1, 0, 4);
    // 1.0 * 128 = 128 is one past the signed range and wraps to -128, so positive full scale comes
    // out as the most negative value.
    EXPECT_EQ(s[0], -128);
    EXPECT_EQ(s[1], 64);
    EXPECT_EQ(u[0], 0); // 256 wrapped
    // The unsigned form is shifted by 128, so silence is 128 and -1.0 is 0.
    EXPECT_EQ(u[2], 128);
    EXPECT_EQ(u[3], 0);

    const unsigned char uin[] = {128, 0, 255};
    const char sin[] = {64, -128, 0};
    ZBuffer c(3, "x");
    c.CopyFromUInt8(uin, 1, 0, 3);
    // Input undoes the shift and divides by 128: 255 gives 127/128, so unsigned input doesn't
    // quite reach 1.0.
    EXPECT_EQ(Values(&c), (std::vector<float>{0.0f, -1.0f, 127.0f / 128.0f}));
    c.CopyFromInt8(sin, 1, 0, 3);
    EXPECT_EQ(Values(&c), (std::vector<float>{0.5f, -1.0f, 0.0f}));
}

TEST(ZBufferConversion, StrideAndOffsetPickOneChannelOfInterleavedFrames)
{
    const int16_t stereo[] = {100, 32767, 200, -32767, 300, 0};
    ZBuffer right(3, "right");
    // Stride 2 with offset 1 reads indexes 1, 3 and 5, the second channel of three stereo frames.
    right.CopyFromInt16(stereo, 2, 1, 3);
    EXPECT_EQ(Values(&right), (std::vector<float>{1.0f, -1.0f, 0.0f}));

    double out[6] = {9, 9, 9, 9, 9, 9};
    right.CopyToDouble(out, 2, 0, 3);
    EXPECT_EQ(out[0], 1.0);
    // Index 1 belongs to the other channel, so the write with stride 2 and offset 0 must step over
    // it.
    EXPECT_EQ(out[1], 9.0);
    EXPECT_EQ(out[2], -1.0);

    const float frames[] = {0.1f, 0.2f, 0.3f, 0.4f};
    ZBuffer left(2, "left");
    left.CopyFromFloat(frames, 2, 0, 2);
    EXPECT_EQ(Values(&left), (std::vector<float>{0.1f, 0.3f}));
}

// Four samples are offered to a buffer of three. The check comes before any copying, so a refused
// call doesn't leave the first three samples overwritten.
TEST(ZBufferConversion, CheckedFormsRefuseMoreThanTheCountAndChangeNothing)
{
    BufferPtr b = MakeBuffer({1, 2, 3});
    const float f[4] = {};
    const double d[4] = {};
    const char s[4] = {};
    const unsigned char u[4] = {};
    const char* kText = "Trying to load a Zbuffer with too much data.";
    ExpectZException([&] { b->CopyFromFloat(f, 1, 0, 4); }, -1, kText);
    ExpectZException([&] { b->CopyFromDouble(d, 1, 0, 4); }, -1, kText);
    ExpectZException([&] { b->CopyFromInt8(s, 1, 0, 4); }, -1, kText);
    ExpectZException([&] { b->CopyFromUInt8(u, 1, 0, 4); }, -1, kText);
    ExpectZException([&] { b->CopyFromZfloat(f, 4); }, -1, kText);
    float out[4];
    ExpectZException([&] { b->CopyToZfloat(out, 4); }, -1,
                     "Trying to load a float buffer with too much data.");
    EXPECT_EQ(Values(b), (std::vector<float>{1, 2, 3}));
}

TEST(ZBufferConversion, BlockCopiesMoveContiguousSamples)
{
    const float in[] = {0.25f, -0.5f};
    ZBuffer b(3, "x");
    // Zeroed first so that the third sample, which the copy of two doesn't reach, has a known
    // value.
    b.Zero();
    b.CopyFromZfloat(in, 2);
    EXPECT_EQ(Values(&b), (std::vector<float>{0.25f, -0.5f, 0.0f}));
    float out[3] = {9, 9, 9};
    b.CopyToZfloat(out, 2);
    EXPECT_EQ(out[1], -0.5f);
    EXPECT_EQ(out[2], 9.0f);
}

// Copy neither resizes nor throws when the counts differ: a longer source is cut off, and a
// shorter one leaves the rest of the target as it was.
TEST(ZBuffer, CopyTakesTheSmallerCount)
{
    BufferPtr eight = MakeBuffer({1, 2, 3, 4, 5, 6, 7, 8});
    BufferPtr four = MakeBuffer({0, 0, 0, 0});
    four->Copy(eight.get());
    EXPECT_EQ(Values(four), (std::vector<float>{1, 2, 3, 4}));
    BufferPtr target = MakeBuffer({9, 9, 9, 9, 9, 9, 9, 9});
    target->Copy(MakeBuffer({-1, -2, -3, -4}).get());
    EXPECT_EQ(Values(target), (std::vector<float>{-1, -2, -3, -4, 9, 9, 9, 9}));
}

TEST(ZBuffer, MeasuresAndCrops)
{
    // Max doesn't report less than -1: a lone sample of -2 gives -1.
    EXPECT_EQ(MakeBuffer({-2.0f})->Max(), -1.0f);
    EXPECT_EQ(MakeBuffer({-0.5f, 0.25f})->MaxAbs(), 0.5f);
    EXPECT_EQ(MakeBuffer({-0.5f, 0.25f})->Max(), 0.25f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    BufferPtr b = MakeBuffer({2.0f, -3.0f, 0.5f, nan});
    b->Crop(-1.0f, 1.0f);
    EXPECT_EQ(Data(b)[0], 1.0f);
    EXPECT_EQ(Data(b)[1], -1.0f);
    EXPECT_EQ(Data(b)[2], 0.5f);
    // Comparisons with NaN are false, so neither limit replaces it; Crop can't be relied on to
    // remove NaN.
    EXPECT_TRUE(std::isnan(Data(b)[3]));
}

TEST(ZBuffer, ComparesSampleBySample)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BufferPtr a = MakeBuffer({1.0f, 2.0f});
    EXPECT_TRUE(a->IsEqual(MakeBuffer({1.0f, 2.0f}).get()));
    EXPECT_FALSE(a->IsEqual(MakeBuffer({1.0f, 2.5f}).get()));
    // Different counts make buffers unequal whatever the tolerance, here 1e9.
    EXPECT_FALSE(a->IsApproxEqual(MakeBuffer({1.0f, 2.0f, 3.0f}).get(), 1e9f));
    EXPECT_TRUE(a->IsApproxEqual(MakeBuffer({1.0f, 2.05f}).get(), 0.1f));
    EXPECT_FALSE(a->IsApproxEqual(MakeBuffer({1.0f, 2.2f}).get(), 0.1f));
    BufferPtr withNaN = MakeBuffer({1.0f, nan});
    // NaN differs from itself, so a buffer holding one isn't equal even to itself.
    EXPECT_FALSE(withNaN->IsEqual(withNaN.get()));
    // The approximate form treats NaN the other way round: a NaN difference doesn't count as
    // beyond the tolerance, so 2.0 against NaN passes even at tolerance 0.
    EXPECT_TRUE(a->IsApproxEqual(withNaN.get(), 0.0f));
}

TEST(ZBufferRange, ZeroSetAndCopyWorkOnTheirStretchOnly)
{
    BufferPtr b = MakeBuffer({1, 2, 3, 4, 5, 6});
    // The end of a range is exclusive: (1, 3) covers indexes 1 and 2.
    b->ZeroRange(orvel::ZRange(1, 3));
    EXPECT_EQ(Values(b), (std::vector<float>{1, 0, 0, 4, 5, 6}));
    b->SetRange(9.0f, orvel::ZRange(4, 6));
    EXPECT_EQ(Values(b), (std::vector<float>{1, 0, 0, 4, 9, 9}));
    b->SetRange(7.0f, orvel::ZRange(2, 2)); // empty: nothing written
    EXPECT_EQ(Values(b), (std::vector<float>{1, 0, 0, 4, 9, 9}));

    BufferPtr src = MakeBuffer({10, 20, 30, 40});
    // The range picks indexes 1 and 2 of the source, 20 and 30, and the last argument is where
    // they start in the target, so they land at 3 and 4.
    b->CopyRange(src.get(), orvel::ZRange(1, 3), 3);
    EXPECT_EQ(Values(b), (std::vector<float>{1, 0, 0, 20, 30, 9}));
}

// The XML form.

using orvel::ZXMLElement;
using ElementPtr = boost::shared_ptr<ZXMLElement>;
using Attrs = std::vector<std::pair<const char*, const char*>>;

// Bit patterns are compared because float comparison would take -0.0 for 0.0 and would never find
// a NaN equal to itself.
std::vector<uint32_t> Bits(const BufferPtr& b)
{
    std::vector<uint32_t> bits;
    for (float v : Values(b))
        bits.push_back(std::bit_cast<uint32_t>(v));
    return bits;
}

// A "buffer" element as a stored document holds it, with a "data" child carrying `dataAttrs`.
ElementPtr BufferElement(const char* length, const Attrs& dataAttrs)
{
    ElementPtr element(new ZXMLElement("buffer"));
    element->AddAttr("name", "stored");
    // A null length leaves the attribute out, to build an element that doesn't state its size.
    if (length)
        element->AddAttr("length", length);
    ElementPtr data(new ZXMLElement("data"));
    for (const auto& [name, value] : dataAttrs)
        data->AddAttr(name, value);
    element->AddChildElement(data, 0);
    return element;
}

TEST(ZBufferXML, ExtractWritesEachSampleAsEightHexDigits)
{
    ElementPtr element = MakeBuffer({1.0f, -0.5f}, "ElementBuffer")->Extract();
    EXPECT_STREQ(element->Name(), "buffer");
    EXPECT_STREQ(element->GetValue("name"), "ElementBuffer");
    EXPECT_EQ(element->GetUInt32("length"), 2u);
    ASSERT_EQ(element->NumChildElements("data"), 1);
    ElementPtr data = element->GetChildElement("data", 0);
    // 1.0f is 3f800000 and -0.5f is bf000000, highest digit first, joined without a separator.
    EXPECT_STREQ(data->GetValue("values"), "3f800000bf000000");

    // A buffer without a name still writes the attribute, as empty text.
    EXPECT_STREQ(ZBuffer(1, nullptr).Extract()->GetValue("name"), "");
}

TEST(ZBufferXML, LoadRestoresEveryBitAndTakesTheTagAsName)
{
    const uint32_t kPatterns[] = {
        0x3f800000, 0xbf000000, 0x80000000 /* -0.0 */, 0x7fc12345 /* NaN */, 0x00000001 /* denormal */,
        0xff800000 /* -inf */};
    BufferPtr source = Filled(6, 0.0f);
    for (int i = 0; i < 6; ++i)
        Data(source)[i] = std::bit_cast<float>(kPatterns[i]);
    ElementPtr element = source->Extract();

    BufferPtr restored = Filled(6, 9.0f);
    restored->SetName("before");
    restored->Load(element);
    EXPECT_EQ(Bits(restored), Bits(source));
    // Load names the buffer after the element's tag, "buffer", and not after its name attribute.
    EXPECT_STREQ(restored->Name(), "buffer");

    BufferPtr pair = Filled(2, 9.0f);
    pair->Load(MakeBuffer({1.0f, -0.5f}, "ElementBuffer")->Extract());
    EXPECT_EQ(Values(pair), (std::vector<float>{1.0f, -0.5f}));
}

TEST(ZBufferXML, LoadOfAnotherLengthThrowsAndChangesNothing)
{
    // Two ways to fail the length check against a buffer of three: a stated length of 2, and no
    // length at all. The unchanged name shows that the check comes before the renaming as well as
    // before the samples.
    ElementPtr pairElement = MakeBuffer({1.0f, -0.5f}, "ElementBuffer")->Extract();
    ElementPtr noLength = BufferElement(nullptr, {{"values", "3f800000"}});
    for (const ElementPtr& element : {pairElement, noLength})
    {
        BufferPtr b = MakeBuffer({4.0f, 5.0f, 6.0f}, "mine");
        ExpectZException([&] { b->Load(element); }, -1,
                         "Incompatable buffer restore.  buffers are of different size.");
        EXPECT_EQ(Values(b), (std::vector<float>{4.0f, 5.0f, 6.0f}));
        EXPECT_STREQ(b->Name(), "mine");
    }
}

TEST(ZBufferXML, LoadReadsTheOlderFormOneAttributePerSample)
{
    BufferPtr b = Filled(3, 9.0f);
    b->Load(BufferElement("3", {{"i0", "0.25"}, {"i2", "-0.75"}}));
    // A sample without an attribute, here i1, becomes 0 and doesn't keep its earlier 9.
    EXPECT_EQ(Values(b), (std::vector<float>{0.25f, 0.0f, -0.75f}));
}

TEST(ZBufferXML, LoadWithoutADataChildKeepsTheSamples)
{
    ElementPtr element(new ZXMLElement("buffer"));
    element->AddUInt32("length", 2);
    BufferPtr b = MakeBuffer({4.0f, 5.0f}, "mine");
    b->Load(element);
    EXPECT_EQ(Values(b), (std::vector<float>{4.0f, 5.0f}));
    // The name is replaced even though no samples were loaded.
    EXPECT_STREQ(b->Name(), "buffer");
}

TEST(ZBufferXML, LoadStopsAtTheEndOfTheTextOrAtABadDigit)
{
    const struct
    {
        // Samples are read in groups of eight digits. An unfinished group (4 or 7 digits) is
        // dropped whole, and a bad character ends the reading, so a valid third group after it is
        // not used. A space or a minus sign counts as bad too, although number parsers such as
        // strtoul accept them in front of a number. Upper-case digits are read, and digits beyond
        // the third sample are ignored.
        const char* values;
        std::vector<float> expected;
    } kCases[] = {
        {"", {7, 7, 7}},
        {"3f800000", {1, 7, 7}},
        {"3f800000bf00", {1, 7, 7}},
        {"3f800000bf00000", {1, 7, 7}},
        {"3f800000zz000000bf000000", {1, 7, 7}},
        {"3f800000 f000000bf000000", {1, 7, 7}},
        {"3f800000-f000000bf000000", {1, 7, 7}},
        {"3F800000BF00000040000000", {1, -0.5f, 2}},
        {"3f800000bf0000004000000012345678", {1, -0.5f, 2}},
    };
    for (const auto& c : kCases)
    {
        // Filled with 7 so that samples the reading didn't reach can be told from loaded ones.
        BufferPtr b = Filled(3, 7.0f);
        b->Load(BufferElement("3", {{"values", c.values}}));
        EXPECT_EQ(Values(b), c.expected) << "values=\"" << c.values << "\"";
    }
}

} // namespace
