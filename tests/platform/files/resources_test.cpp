/*
 * Exercises the resource calls on files in a scratch folder, and the map parser and writer on
 * bytes in memory. The file tests share one path: create a resource fork, open it for a reference
 * number, add or fetch resources in the current file, then close it, often opening it again to see
 * what reached the disk. Damaged and oversized forks come from WideFork or patched bytes and go to
 * disk as plain bytes. The current file, the load switch and ResError are shared state, so the
 * order of calls matters and ResError is read before another resource call replaces it.
 */
#include "platform/base/byte_order.h"
#include "platform/files/resource_map.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "temp_folder.h"
#include "wide_fork.h"

using namespace platform;
using namespace platform::files;

namespace
{

// The block holds the characters alone, without a terminating zero, so Contents gives back an
// equal string. AddResource turns the handle into the resource, so callers do not dispose of it
// after adding.
Handle HandleOf(const std::string& s)
{
    Handle h = NewHandle(Size(s.size()));
    std::memcpy(*h, s.data(), s.size());
    return h;
}

// Takes the length from the handle, so zero bytes inside the data survive. The resource must be
// loaded: fetched with loading off, its handle holds a null pointer.
std::string Contents(Handle h)
{
    return std::string(*h, size_t(GetHandleSize(h)));
}

} // namespace

class ResourceManager : public TempFolder
{
protected:
    // Gives a file the resource fork bytes as they stand.
    void WriteFork(const char* name, const std::vector<uint8_t>& fork)
    {
        // The file has to exist before its resource fork can be opened; its one byte of data plays
        // no part in the tests.
        WriteFile(name, "x");
        FSSpec spec = Spec(name);
        int16_t ref;
        // FSpOpenRF opens the fork as a plain stream and reads no map, so damaged bytes can be
        // stored. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &ref), noErr);
        int32_t n = int32_t(fork.size());
        ASSERT_EQ(FSWrite(ref, &n, fork.data()), noErr);
        FSClose(ref);
    }
};

namespace
{

} // namespace

TEST_F(ResourceManager, AddedResourcesSurviveClosingAndReopening)
{
    FSSpec spec = Spec("doc.aif");
    FSpCreateResFile(&spec, FourCC("veVA"), FourCC("AIFF"), 0);
    ASSERT_EQ(ResError(), noErr);
    FInfo info;
    FSpGetFInfo(&spec, &info);
    EXPECT_EQ(info.fdType, FourCC("AIFF"));

    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(CurResFile(), ref);
    // The name is a Pascal string: \x0b is its length, 11. The literal is split because a hex
    // escape takes in every hex digit that follows, and the name starts with digits.
    AddResource(HandleOf("overview"), FourCC("oVEW"), 2049,
                (const unsigned char*)"\x0b"
                                      "3600000000l");
    ASSERT_EQ(ResError(), noErr);
    AddResource(HandleOf("sr"), FourCC("STR "), 1000, nullptr);
    // No UpdateResFile comes first, so closing alone has to write both added resources.
    CloseResFile(ref);
    ASSERT_EQ(ResError(), noErr);

    const int16_t again = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_GT(again, 0);
    Handle h = Get1Resource(FourCC("oVEW"), 2049);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Contents(h), "overview");
    int16_t id;
    ResType type;
    Str255 name;
    GetResInfo(h, &id, &type, name);
    EXPECT_EQ(id, 2049);
    EXPECT_EQ(std::string((char*)name + 1, name[0]), "3600000000l");
    EXPECT_EQ(Get1Resource(FourCC("oVEW"), 1), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(Count1Resources(FourCC("STR ")), 1);
    CloseResFile(again);
}

TEST_F(ResourceManager, PartialReadsWorkWithLoadingOff)
{
    FSSpec spec = Spec("f");
    FSpCreateResFile(&spec, 0, 0, 0);
    int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    AddResource(HandleOf("0123456789"), FourCC("oVEW"), 2049, nullptr);
    UpdateResFile(ref);
    CloseResFile(ref);

    ref = FSpOpenResFile(&spec, fsRdPerm);
    // The switch applies to the whole Resource Manager, so it goes back on right after the one
    // fetch that needs it off.
    SetResLoad(false);
    Handle h = Get1Resource(FourCC("oVEW"), 2049);
    SetResLoad(true);
    ASSERT_NE(h, nullptr);
    // The handle itself is valid while its data stays on disk; the size is still known from the
    // file.
    EXPECT_EQ(*h, nullptr);
    EXPECT_EQ(GetMaxResourceSize(h), 10);
    char buf[4];
    // Offset 3 and count 4 pick bytes 3 to 6 of the ten. The next read would end at 8 + 4 = 12,
    // past 10, and is refused.
    ReadPartialResource(h, 3, buf, 4);
    ASSERT_EQ(ResError(), noErr);
    EXPECT_EQ(std::string(buf, 4), "3456");
    ReadPartialResource(h, 8, buf, 4);
    EXPECT_EQ(ResError(), inputOutOfBounds);
    ReleaseResource(h);
    CloseResFile(ref);
}

TEST_F(ResourceManager, RemovingAndReplacingAResource)
{
    FSSpec spec = Spec("f");
    FSpCreateResFile(&spec, 0, 0, 0);
    int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    AddResource(HandleOf("first"), FourCC("oVEW"), 2049, nullptr);
    // Puts "first" on disk, so the removal has to undo a resource that was already written.
    UpdateResFile(ref);
    Handle old = Get1Resource(FourCC("oVEW"), 2049);
    // Removing takes the resource out of the map and leaves its memory to the caller. Disposing of
    // the handle first would leave the map pointing at freed memory.
    RemoveResource(old);
    ASSERT_EQ(ResError(), noErr);
    DisposeHandle(old);
    AddResource(HandleOf("second"), FourCC("oVEW"), 2049, nullptr);
    CloseResFile(ref);
    ref = FSpOpenResFile(&spec, fsRdPerm);
    EXPECT_EQ(Count1Resources(FourCC("oVEW")), 1);
    EXPECT_EQ(Contents(Get1Resource(FourCC("oVEW"), 2049)), "second");
    CloseResFile(ref);
}

TEST_F(ResourceManager, TheChainIsSearchedFromTheCurrentFileBack)
{
    FSSpec a = Spec("a"), b = Spec("b");
    FSpCreateResFile(&a, 0, 0, 0);
    FSpCreateResFile(&b, 0, 0, 0);
    const int16_t ra = FSpOpenResFile(&a, fsRdWrPerm);
    AddResource(HandleOf("from a"), FourCC("TEXT"), 1, nullptr);
    AddResource(HandleOf("only a"), FourCC("TEXT"), 2, nullptr);
    // Opening b makes it the current file, ahead of a in the chain. ID 1 is in both files and ID 2
    // only in a, which tells a chain search from a search of one file.
    const int16_t rb = FSpOpenResFile(&b, fsRdWrPerm);
    AddResource(HandleOf("from b"), FourCC("TEXT"), 1, nullptr);
    EXPECT_EQ(Contents(GetResource(FourCC("TEXT"), 1)), "from b");
    EXPECT_EQ(Contents(GetResource(FourCC("TEXT"), 2)), "only a");
    EXPECT_EQ(Get1Resource(FourCC("TEXT"), 2), nullptr);
    // The search now starts at a and does not go forward to b, which was opened later.
    UseResFile(ra);
    EXPECT_EQ(Contents(GetResource(FourCC("TEXT"), 1)), "from a");
    CloseResFile(rb);
    CloseResFile(ra);
}

TEST_F(ResourceManager, FilesWithoutAForkOrWithABadMapDoNotOpen)
{
    WriteFile("plain", "x");
    FSSpec plain = Spec("plain");
    EXPECT_EQ(FSpOpenResFile(&plain, fsCurPerm), -1);
    EXPECT_EQ(ResError(), eofErr);
    EXPECT_NE(access(PathOf("._plain").c_str(), F_OK), 0) << "looking must not create a sidecar";
    FSSpec missing = Spec("missing");
    EXPECT_EQ(FSpOpenResFile(&missing, fsCurPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);

    int16_t ref;
    ASSERT_EQ(FSpOpenRF(&plain, fsRdWrPerm, &ref), noErr);
    // The text is 20 characters, so its terminating zero is not written. Read as a header, its
    // first four bytes give a data offset of 0x6E6F7420, far past the end.
    int32_t n = 20;
    FSWrite(ref, &n, "not a resource map!!");
    FSClose(ref);
    EXPECT_EQ(FSpOpenResFile(&plain, fsCurPerm), -1);
    EXPECT_EQ(ResError(), mapReadErr);
}

TEST(ResourceMapFormat, RoundTripsAndRejectsEveryOutOfBoundsField)
{
    ResourceMap map;
    ResourceEntry e;
    e.type = FourCC("oVEW");
    e.id = 2049;
    e.hasName = true;
    e.name = "123l";
    e.data = {1, 2, 3, 4, 5};
    map.entries.push_back(e);
    // push_back copied the entry, so e can be reused. Its name text stays "123l"; clearing hasName
    // alone must keep the name out of the written map.
    e.type = FourCC("STR ");
    e.id = -16000;
    e.hasName = false;
    e.data = {};
    map.entries.push_back(e);
    const std::vector<uint8_t> bytes = SerializeResourceMap(map);
    EXPECT_EQ(ReadBE32(bytes.data()), 256u); // data start, as every fork has it

    ResourceMap back;
    ASSERT_TRUE(ParseResourceMap(bytes.data(), bytes.size(), &back));
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].name, "123l");
    EXPECT_EQ(back.entries[0].data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(back.entries[1].id, -16000);
    EXPECT_FALSE(back.entries[1].hasName);

    const uint32_t mapOffset = ReadBE32(bytes.data(), 4);
    struct Damage
    {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
    };
    // Each row breaks one field. The type list at map offset 28 has a 2-byte count and two 8-byte
    // types, so the first reference is at 28 + 2 + 16 = 46, its name offset at 48 and its 3-byte
    // data offset at 51. The type count is stored less one: 0x00FF claims 256 types, or 2,048
    // bytes of list.
    const Damage damages[] = {
        {"data offset", 0, 0xFFFFFF00, 4},
        {"map length", 12, 0xFFFF, 4},
        {"type list offset", mapOffset + 24, 0x7FFF, 2},
        {"type count", mapOffset + 28, 0x00FF, 2},
        {"resource data offset", mapOffset + 28 + 2 + 16 + 5, 0xFFFFFF, 3},
        {"name offset", mapOffset + 28 + 2 + 16 + 2, 0x7000, 2},
    };
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.what);
        // A fresh copy for each row, so a refusal comes from that row's field alone.
        std::vector<uint8_t> bad = bytes;
        if (d.width == 4)
            WriteBE32(&bad[d.at], d.value);
        else if (d.width == 3)
            WriteBE24(&bad[d.at], d.value);
        else
            WriteBE16(&bad[d.at], uint16_t(d.value));
        ResourceMap ignored;
        EXPECT_FALSE(ParseResourceMap(bad.data(), bad.size(), &ignored));
    }
    ResourceMap ignored;
    // Ten bytes are fewer than the header's four 32-bit fields, 16 bytes.
    EXPECT_FALSE(ParseResourceMap(bytes.data(), 10, &ignored));
}

TEST_F(ResourceManager, AMapTooBigForTheFormatIsNotWritten)
{
    FSSpec spec = Spec("f");
    FSpCreateResFile(&spec, 0, 0, 0);
    int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    AddResource(HandleOf("kept"), FourCC("TEXT"), 1, nullptr);
    // Stores a good map first, so the refused update below has something it could destroy.
    UpdateResFile(ref);
    Str255 name;
    name[0] = 255;
    std::memset(name + 1, 'n', 255);
    for (int16_t id = 2; id < 300; ++id) // 298 names of 256 bytes: more than the map's 64 KB of names
        AddResource(HandleOf("x"), FourCC("TEXT"), id, name);
    UpdateResFile(ref);
    EXPECT_EQ(ResError(), addResFailed);
    CloseResFile(ref);
    ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_GT(ref, 0);
    // Only the resource written before the refusal is there: neither the failed update nor the
    // close after it replaced the fork.
    EXPECT_EQ(Count1Resources(FourCC("TEXT")), 1);
    CloseResFile(ref);
}

// The types of a file are listed once each, in the order they first appear, also after adding.
TEST_F(ResourceManager, ListsEachTypeOnce)
{
    FSSpec spec = Spec("types");
    FSpCreateResFile(&spec, FourCC("veVA"), FourCC("Sd2f"), 0);
    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_NE(ref, -1);
    UseResFile(ref);
    // A Pascal string of length 0, so the resource gets an empty name.
    AddResource(HandleOf("a"), FourCC("STR "), 1000, reinterpret_cast<const unsigned char*>("\0"));
    AddResource(HandleOf("b"), FourCC("sdML"), 1000, reinterpret_cast<const unsigned char*>("\0"));
    AddResource(HandleOf("c"), FourCC("STR "), 1001, reinterpret_cast<const unsigned char*>("\0"));
    EXPECT_EQ(Count1Types(), 2);
    ResType type = 0;
    Get1IndType(&type, 1);
    EXPECT_EQ(type, FourCC("STR "));
    Get1IndType(&type, 2);
    EXPECT_EQ(type, FourCC("sdML"));
    // Indexes start at 1, so 3 is one past the end. The variable still holds the second type, so
    // reading 0 shows that the call cleared it.
    Get1IndType(&type, 3);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(ResError(), resNotFound);
    CloseResFile(ref);
}

// References sharing one data block: 65,536 references to one block of 1 MB would copy 64 GB out of a
// fork of under 2 MB. The fork is refused as damaged, as the same references to blocks of their own
// open (the resources then add up to what the fork holds).
TEST_F(ResourceManager, ResourcesAddingUpToMoreThanTheForkAreRefused)
{
    // The fork takes 256 + (4 + 1,048,576) + 38 + 65,536 x 12 = 1,835,306 bytes.
    const std::vector<uint8_t> shared = WideFork(FourCC("snd "), 65536, 1 << 20, true);
    ASSERT_LT(shared.size(), size_t(2) << 20);
    ResourceMap map;
    EXPECT_FALSE(ParseResourceMap(shared.data(), shared.size(), &map));
    WriteFork("shared", shared);
    FSSpec spec = Spec("shared");
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1);
    EXPECT_EQ(ResError(), mapReadErr);

    // Two references to one block of 100 bytes add up to 2 x (4 + 100) = 208 bytes, less than the
    // fork's 256 + 104 + 62 = 422: shared, but bounded.
    const std::vector<uint8_t> two = WideFork(FourCC("snd "), 2, 100, true);
    ASSERT_EQ(two.size(), 422u);
    ASSERT_TRUE(ParseResourceMap(two.data(), two.size(), &map));
    ASSERT_EQ(map.entries.size(), 2u);
    EXPECT_EQ(map.entries[1].data.size(), 100u);

    // With blocks of their own the three resources add up to 3 x 104 = 312 bytes, exactly the data
    // area.
    WriteFork("own", WideFork(FourCC("snd "), 3, 100, false));
    spec = Spec("own");
    const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(Count1Resources(FourCC("snd ")), 3);
    CloseResFile(ref);
}

// The header is checked against the fork before the fork is read: areas past its end, or a fork
// claiming more than a 32-bit read can bring in, are damaged.
TEST_F(ResourceManager, AHeaderPointingPastTheForkIsRefusedBeforeReading)
{
    std::vector<uint8_t> fork = WideFork(FourCC("TEXT"), 1, 4, false);
    // The map starts at 256 + 8 = 264. Added in 32 bits, 264 + 0xFFFFFFF0 wraps round to 248,
    // inside the 314-byte fork, so only a sum that cannot wrap finds this damage.
    WriteBE32(fork.data() + 12, 0xFFFFFFF0u); // map length: 4 GB
    WriteFork("huge", fork);
    FSSpec spec = Spec("huge");
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1);
    EXPECT_EQ(ResError(), mapReadErr);
    // The 16 header bytes stay whole, but the map offset they give, 264, now lies past the end.
    fork.resize(20); // the header, then the fork ends
    WriteFork("cut", fork);
    spec = Spec("cut");
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1);
    EXPECT_EQ(ResError(), mapReadErr);
}

// 40,000 resources of one type: the 16-bit count stops at 32,767 (the last index Get1IndResource
// reaches) instead of wrapping to a negative number.
TEST_F(ResourceManager, CountsStopAtTheLargest16BitNumber)
{
    WriteFork("many", WideFork(FourCC("TEXT"), 40000, 0, false));
    FSSpec spec = Spec("many");
    const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_GT(ref, 0) << ResError();
    EXPECT_EQ(Count1Resources(FourCC("TEXT")), 32767);
    EXPECT_EQ(Count1Types(), 1);
    // Indexes count from 1 and WideFork's IDs from 0, so index 32,767 is the resource with ID
    // 32,766.
    Handle last = Get1IndResource(FourCC("TEXT"), 32767);
    ASSERT_NE(last, nullptr);
    int16_t id = 0;
    GetResInfo(last, &id, nullptr, nullptr);
    EXPECT_EQ(id, 32766);
    CloseResFile(ref);
}
