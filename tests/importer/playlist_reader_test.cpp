#include "importer/playlist_reader.h"
#include "playlist_fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace importer;
using namespace importer::fixtures;

namespace
{

PlaylistError Read(const Bytes& bytes, PlaylistSummary& summary)
{
    MemoryPlaylistSource source(bytes);
    return ReadPlaylistSummary(source, summary);
}

// Where the n-th (from 0) of kManyEvents' four events begins, and where its name's bytes begin.
size_t EventOfMany(size_t n)
{
    return kManyEvents.size() - (4 - n) * Event("").size();
}
size_t NameOfMany(size_t n)
{
    const Bytes event = Event("");
    const Bytes tag = {'r', 'g', 'N', 'A'};
    const auto found = std::search(event.begin(), event.end(), tag.begin(), tag.end());
    return EventOfMany(n) + size_t(found - event.begin()) + 8;
}

} // namespace

TEST(PlaylistReader, ReadsCountRateAndNamesOfGoodFiles)
{
    struct Case
    {
        const char* name;
        const Bytes& bytes;
        int16_t count;
        int32_t rate;
        std::vector<std::string> names;
    };
    const Case kCases[] = {
        {"empty", kEmptyPlaylist, 0, 44100, {}},
        {"one event", kOneEvent, 1, 48000, {"Intro"}},
        {"many events", kManyEvents, 4, 44100, {"Intro", "Verse 1", "Chorus", "Outro"}},
        {"Mac Roman names",
         kMacRomanNames,
         2,
         44100,
         {"Caf\x8E", "\xD2Stra\xA7"
                     "e\xD3"}},
        {"version 0x0200", kVersion2, 1, 22050, {"Old Take"}},
        {"header only", Header(0x0500, 0, 96000), 0, 96000, {}},
        // The header's count is kept as it stands, whatever number of events follows it.
        {"header only, count 3", Header(0x0500, 3, 44100), 3, 44100, {}},
        {"header only, count 32767", Header(0x0500, 0x7FFF, 44100), 32767, 44100, {}},
        {"header only, count 0x8000", Header(0x0500, 0x8000, 44100), -32768, 44100, {}},
        {"header only, count 0xFFFF", Header(0x0500, 0xFFFF, 8000), -1, 8000, {}},
        {"cut after the first of three events", kMissingEvents, 3, 44100, {"Intro"}},
        // Cut inside the header of the second event's first chunk.
        {"cut inside a chunk header",
         Bytes(kManyEvents.begin(), kManyEvents.begin() + std::ptrdiff_t(EventOfMany(1) + 3)),
         4,
         44100,
         {"Intro"}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        PlaylistSummary s;
        ASSERT_EQ(Read(c.bytes, s), PlaylistError::kNone);
        EXPECT_EQ(s.eventCount, c.count);
        EXPECT_EQ(s.sampleRate, c.rate);
        EXPECT_EQ(s.eventNames, c.names);
    }
}

TEST(PlaylistReader, RefusesDamagedFilesWithTheirOwnError)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        PlaylistError error;
    };
    const Case kCases[] = {
        {"empty file", {}, PlaylistError::kShortHeader},
        {"11 bytes", kTruncatedHeader, PlaylistError::kShortHeader},
        {"older format", Cat({{'P', 'l', 'V', '2', 5, 0, 0, 0, 0, 0, 0xAC, 0x44}}),
         PlaylistError::kNotPlaylist},
        {"version 0x01FF", Header(0x01FF, 0, 44100), PlaylistError::kVersionTooOld},
        {"name of nearly 4 GB", kOversizeName, PlaylistError::kChunkPastEnd},
        {"name longer than its field", kNameOverField, PlaylistError::kNameTooLong},
        {"skipped chunk past the end", kOversizeSkip, PlaylistError::kChunkPastEnd},
        // A file cut inside the data of its last chunk.
        {"cut inside a chunk", Bytes(kOneEvent.begin(), kOneEvent.end() - 1), PlaylistError::kChunkPastEnd},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        PlaylistSummary s;
        s.eventCount = 99;
        EXPECT_EQ(Read(c.bytes, s), c.error);
        EXPECT_EQ(s.eventCount, 99) << "a refused file must leave the summary alone";
        EXPECT_TRUE(s.eventNames.empty());
    }
}

TEST(PlaylistReader, EveryErrorHasItsOwnMessage)
{
    std::set<std::string> seen;
    for (int e = 0; e <= int(kLastPlaylistError); ++e)
    {
        const std::string text = PlaylistErrorMessage(PlaylistError(e));
        EXPECT_NE(text, "Unknown playlist error.") << "code " << e;
        EXPECT_TRUE(seen.insert(text).second) << "duplicate message " << text;
    }
}

TEST(PlaylistReader, NameChunkEdgeCases)
{
    const Bytes file = Cat({Header(0x0500, 3, 44100),
                            EventList(3),
                            {
                                'a', 'u', 'd', 'E', 0, 0, 0, 0,  // event 1
                                'r', 'g', 'N', 'A', 0, 0, 0, 0,  // name chunk, 0 bytes
                                'a', 'u', 'd', 'E', 0, 0, 0, 0,  // event 2
                                'r', 'g', 'N', 'A', 0, 0, 0, 32, // name chunk, 32 bytes without a NUL
                            },
                            Bytes(32, 'x'),
                            {
                                'a', 'u', 'd', 'E', 0,   0, 0, 0, // event 3
                                'r', 'g', 'N', 'A', 0,   0, 0, 6, // name chunk, 6 bytes
                                'A', 'B', 0,   'C', 'D', 0,       //   "AB", then text after the NUL
                            }});
    PlaylistSummary s;
    ASSERT_EQ(Read(file, s), PlaylistError::kNone);
    EXPECT_EQ(s.eventNames, (std::vector<std::string>{"", std::string(32, 'x'), "AB"}));
}

TEST(PlaylistReader, WalksChunksByTheirExactLengths)
{
    // An unknown chunk of 4 bytes is skipped by exactly 4; 'EVTS' is followed by its count and the next
    // header comes right after the count; 'audE' is not skipped by its length.
    const Bytes file = Cat({Header(0x0500, 1, 44100),
                            {
                                'z', 'z', 'z', 'z', 0, 0, 0, 4, // unknown chunk, 4 bytes
                                'r', 'g', 'N', 'A',             //   data that looks like a tag
                                'E', 'V', 'T', 'S', 0, 0, 0, 3, // event list, count 3
                                'a', 'u', 'd', 'E', 0, 0, 0, 8, // event begins (length not skipped)
                                'r', 'g', 'N', 'A', 0, 0, 0, 4, // name chunk, 4 bytes
                                'O', 'n', 'e', 0,               //   "One"
                            }});
    PlaylistSummary s;
    ASSERT_EQ(Read(file, s), PlaylistError::kNone);
    EXPECT_EQ(s.eventNames, std::vector<std::string>{"One"});
}

TEST(PlaylistReader, HeaderCutByTheEndOfTheFileEndsTheWalk)
{
    Bytes file = kOneEvent;
    for (uint8_t b : Bytes{'x', 'f', 'i', 't', 0, 0, 0}) // 7 bytes of a further chunk header
    {
        file.push_back(b);
        SCOPED_TRACE(file.size() - kOneEvent.size());
        PlaylistSummary s;
        ASSERT_EQ(Read(file, s), PlaylistError::kNone);
        EXPECT_EQ(s.eventNames, std::vector<std::string>{"Intro"});
    }
}

TEST(PlaylistReader, CountOf0x8000ReadsAsNegative)
{
    Bytes file = Cat({Header(0x0500, 0x8000, 44100), {'E', 'V', 'T', 'S', 0, 0, 0x80, 0}});
    for (int i = 0; i < 0x8000; ++i)
        file.insert(file.end(), {'a', 'u', 'd', 'E', 0, 0, 0, 0});
    PlaylistSummary s;
    ASSERT_EQ(Read(file, s), PlaylistError::kNone);
    EXPECT_EQ(s.eventCount, -32768);
}

TEST(PlaylistReader, ReadErrorEndsTheWalkAndRefusesOnlyAnUnreadHeader)
{
    // A source whose reads fail past a given offset, as a failing disk would.
    class FailingSource : public PlaylistSource
    {
    public:
        explicit FailingSource(uint64_t failFrom) : mFailFrom(failFrom) {}
        uint64_t Size() const override { return kOneEvent.size(); }
        bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) override
        {
            return offset + count <= mFailFrom &&
                   MemoryPlaylistSource(kOneEvent).ReadAt(offset, buffer, count);
        }

    private:
        uint64_t mFailFrom;
    };
    struct Case
    {
        uint64_t failFrom;
        PlaylistError error;
        std::vector<std::string> names;
    };
    const Case kCases[] = {
        {0, PlaylistError::kReadFailed, {}},                      // the header itself
        {20, PlaylistError::kNone, {}},                           // the second chunk header
        {kOneEvent.size() - 10, PlaylistError::kNone, {"Intro"}}, // the last chunk header, after the name
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.failFrom);
        FailingSource source(c.failFrom);
        PlaylistSummary s;
        ASSERT_EQ(ReadPlaylistSummary(source, s), c.error);
        if (c.error != PlaylistError::kNone)
            continue;
        EXPECT_EQ(s.eventCount, 1);
        EXPECT_EQ(s.sampleRate, 48000);
        EXPECT_EQ(s.eventNames, c.names);
    }
}

TEST(PlaylistReader, ANameThatCannotBeReadIsLeftOut)
{
    // Reads of the first name's bytes fail; every other read succeeds.
    const size_t firstName = NameOfMany(0);
    class NameFailingSource : public MemoryPlaylistSource
    {
    public:
        explicit NameFailingSource(size_t offset) : MemoryPlaylistSource(kManyEvents), mOffset(offset) {}
        bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) override
        {
            return offset != mOffset && MemoryPlaylistSource::ReadAt(offset, buffer, count);
        }

    private:
        size_t mOffset;
    };
    NameFailingSource source(firstName);
    PlaylistSummary s;
    ASSERT_EQ(ReadPlaylistSummary(source, s), PlaylistError::kNone);
    EXPECT_EQ(s.eventNames, (std::vector<std::string>{"Verse 1", "Chorus", "Outro"}));
}
