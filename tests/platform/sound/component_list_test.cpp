/*
 * Checks the component registry as a source of sound compressors. A walk with FindNextComponent
 * and GetComponentInfo collects subtypes and names, which are compared with a fixed list; each
 * subtype is then opened through the sound converter to check its compression ratio. The rest
 * covers matching by subtype and flags, and the refusal of references the registry did not hand
 * out.
 */
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "platform/sound/Components.h"
#include "platform/sound/SoundConverter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::FourCC;

namespace
{

struct Listed
{
    OSType subtype;
    std::string name;
};

// Walks the components as the compressor list is built: every 'scom', any subtype.
std::vector<Listed> Compressors()
{
    std::vector<Listed> listed;
    ComponentDescription looking{kSoundCompressor, 0, 0, 0, 0};
    // The list's builder hands a 256-byte handle; the name resizes it.
    Handle name = NewHandle(256);
    // The search resumes after the component passed in, so nullptr starts the walk and a null
    // result ends it.
    for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking))
    {
        ComponentDescription cd{};
        EXPECT_EQ(GetComponentInfo(c, &cd, name, nullptr, nullptr), 0);
        EXPECT_EQ(cd.componentType, kSoundCompressor);
        // The name is a Pascal string: a length byte, then the text. "IMA 4:1" has 7 characters,
        // so the handle is resized to 8. The cast to uint8_t keeps a length above 127 from turning
        // negative.
        const auto length = size_t(uint8_t((*name)[0]));
        EXPECT_EQ(GetHandleSize(name), Size(length + 1));
        listed.push_back({cd.componentSubType, std::string(*name + 1, length)});
    }
    DisposeHandle(name);
    return listed;
}

} // namespace

TEST(ComponentList, ListsOneCompressorPerFormatWithItsName)
{
    const std::vector<Listed> listed = Compressors();
    const std::vector<std::pair<OSType, std::string>> expected = {
        {FourCC("ima4"), "IMA 4:1"},
        {FourCC("ulaw"), "\xB5Law 2:1"},
        {FourCC("alaw"), "ALaw 2:1"},
        {FourCC("fl32"), "32-bit Floating Point"},
        {FourCC("fl64"), "64-bit Floating Point"},
        {FourCC("in24"), "24-bit Integer"},
        {FourCC("in32"), "32-bit Integer"},
        {FourCC("sowt"), "16-bit Little Endian"},
    };
    ASSERT_EQ(listed.size(), expected.size());
    // Compared by position, so the order of the list is checked too. The micro sign in the µLaw
    // name is the single byte B5, not UTF-8.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(listed[i].subtype, expected[i].first) << i;
        EXPECT_EQ(listed[i].name, expected[i].second) << i;
    }
}

TEST(ComponentList, EveryCompressorGivesItsRatioForSixteenBitSamples)
{
    // What the compression-ratio query does with each listed compressor: output bytes over input
    // bytes for one buffer of 16-bit stereo.
    const std::vector<std::pair<OSType, double>> kRatios = {
        {FourCC("ima4"), 34.0 / 128}, {FourCC("ulaw"), 0.5}, {FourCC("alaw"), 0.5}, {FourCC("fl32"), 2.0},
        {FourCC("fl64"), 4.0},        {FourCC("in24"), 1.5}, {FourCC("in32"), 2.0}, {FourCC("sowt"), 1.0}};
    const std::vector<Listed> listed = Compressors();
    ASSERT_EQ(listed.size(), kRatios.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const Listed& l = listed[i];
        SCOPED_TRACE(l.name);
        // The rate is 16.16 fixed point. 44100 << 16 is 2,890,137,600, which fits in 32 bits only
        // when unsigned, hence the u suffix.
        SoundComponentData in{0, FourCC("twos"), 2, 16, 44100u << 16, 32768, nullptr, 0};
        SoundComponentData out{0, l.subtype, 2, 16, 44100u << 16, 0, nullptr, 0};
        SoundConverter sc = nullptr;
        ASSERT_EQ(SoundConverterOpen(&in, &out, &sc), 0);
        int16_t channels = 2;
        EXPECT_EQ(SoundConverterSetInfo(sc, siCompressionChannels, &channels), 0);
        uint32_t frames, inBytes, outBytes;
        // For ima4, 65536 bytes are 16384 stereo frames, or 256 blocks of 64 frames; at 34 bytes
        // per channel each that makes 17408 bytes, and 17408 / 65536 = 34 / 128.
        EXPECT_EQ(SoundConverterGetBufferSizes(sc, 65536, &frames, &inBytes, &outBytes), 0);
        EXPECT_EQ(inBytes, 65536u);
        EXPECT_EQ(l.subtype, kRatios[i].first);
        // Exact equality works because all these ratios are sums of powers of two, which a double
        // holds without rounding.
        EXPECT_EQ(double(outBytes) / double(inBytes), kRatios[i].second);
        EXPECT_EQ(SoundConverterClose(sc), 0);
    }
}

TEST(ComponentList, MatchesBySubtypeAndFindsNoOtherTypes)
{
    ComponentDescription ima{kSoundCompressor, FourCC("ima4"), 0, 0, 0};
    Component c = FindNextComponent(nullptr, &ima);
    ASSERT_NE(c, nullptr);
    // Resuming after the only match finds nothing, so ima4 is listed once.
    EXPECT_EQ(FindNextComponent(c, &ima), nullptr);

    // Audio Units and the rest: none installed.
    ComponentDescription effects{FourCC("aufx"), 0, 0, 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &effects), nullptr);

    // Flags are compared only under the mask.
    ComponentDescription flagged{kSoundCompressor, 0, 0, 1, 1};
    // With mask 1 the lowest flag must be set, and no compressor has it. With mask 0 below, the
    // same flag value is ignored.
    EXPECT_EQ(FindNextComponent(nullptr, &flagged), nullptr);
    ComponentDescription unmasked{kSoundCompressor, 0, 0, 1, 0};
    EXPECT_NE(FindNextComponent(nullptr, &unmasked), nullptr);
}

TEST(ComponentList, RefusesComponentsItDidNotMake)
{
    // The variable's own address serves as a reference that is not null yet belongs to no
    // component.
    Component stranger = reinterpret_cast<Component>(&stranger);
    ComponentDescription cd{};
    EXPECT_EQ(GetComponentInfo(stranger, &cd, nullptr, nullptr, nullptr), invalidComponentID);
    EXPECT_EQ(GetComponentInfo(nullptr, &cd, nullptr, nullptr, nullptr), invalidComponentID);
    EXPECT_EQ(FindNextComponent(stranger, nullptr), nullptr);
}

TEST(ComponentList, CompressorsAreNotOpenedAndStrayInstancesAreRefused)
{
    ComponentDescription ima{kSoundCompressor, FourCC("ima4"), 0, 0, 0};
    Component c = FindNextComponent(nullptr, &ima);
    ASSERT_NE(c, nullptr);
    // Starts out non-null, so the check below proves that the failed open cleared it.
    ComponentInstance ci = reinterpret_cast<ComponentInstance>(&ci);
    EXPECT_EQ(OpenAComponent(c, &ci), cantOpenHandler);
    EXPECT_EQ(ci, nullptr);
    Component stranger = reinterpret_cast<Component>(&stranger);
    EXPECT_EQ(OpenAComponent(stranger, &ci), invalidComponentID);
    // The component is genuine here; the null place for the instance is what gets refused.
    EXPECT_EQ(OpenAComponent(c, nullptr), invalidComponentID);
    EXPECT_EQ(CloseComponent(nullptr), invalidComponentID);
    EXPECT_EQ(CloseComponent(reinterpret_cast<ComponentInstance>(&stranger)), invalidComponentID);
}
