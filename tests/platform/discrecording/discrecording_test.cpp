// Disc Recording: the image recorder's burn of three tracks read back with cdrdao (the TOC file) and
// libcdio's cd-info (the CUE sheet), the raw audio against what the producer made, a cancelled and a
// failed burn leaving no file, the layouts a burn refuses, and a simulated writer's verification.

#include "platform/discrecording/DRSimulated.h"
#include "platform/discrecording/DiscRecording.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    return out;
}

bool Have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The test signal: frame f of the image (counted from the first track's pregap) is left f mod 30000,
// right its negative. The producer finds f from the request's disc address (image block b is address
// b - 150).
int16_t Left(int64_t frame)
{
    return int16_t(frame % 30000);
}

struct ProducerLog
{
    int preBurn = 0, postBurn = 0, verifyStarts = 0, verifyDone = 0;
    int64_t pregapBytes = 0, dataBytes = 0, verifiedBytes = 0;
    int64_t mismatches = 0;
    int64_t cancelAfterBytes = -1; // cancel once this many bytes were produced
};
ProducerLog gLog;

void Fill(const DRTrackProductionInfo& info)
{
    int16_t* s = static_cast<int16_t*>(info.buffer);
    const int64_t first = (int64_t(info.requestedAddress) + 150) * 588;
    for (uint32_t i = 0; i < info.reqCount / 4; ++i)
    {
        s[2 * i] = Left(first + i);
        s[2 * i + 1] = int16_t(-Left(first + i));
    }
}

OSStatus Producer(DRTrackRef, DRTrackMessage message, void* param)
{
    auto* info = static_cast<DRTrackProductionInfo*>(param);
    switch (message)
    {
    case kDRTrackMessagePreBurn:
        ++gLog.preBurn;
        return 0;
    case kDRTrackMessagePostBurn:
        ++gLog.postBurn;
        return 0;
    case kDRTrackMessageVerificationStarting:
        ++gLog.verifyStarts;
        return 0;
    case kDRTrackMessageVerificationDone:
        ++gLog.verifyDone;
        return 0;
    case kDRTrackMessageProducePreGap:
    case kDRTrackMessageProduceData:
        if (gLog.cancelAfterBytes >= 0 && gLog.pregapBytes + gLog.dataBytes >= gLog.cancelAfterBytes)
            return kDRUserCanceledErr;
        Fill(*info);
        info->actCount = info->reqCount;
        (message == kDRTrackMessageProducePreGap ? gLog.pregapBytes : gLog.dataBytes) += info->reqCount;
        return 0;
    case kDRTrackMessageVerifyData:
    case kDRTrackMessageVerifyPreGap:
    {
        std::vector<uint8_t> expected(info->reqCount);
        DRTrackProductionInfo mine = *info;
        mine.buffer = expected.data();
        Fill(mine);
        if (std::memcmp(expected.data(), info->buffer, info->reqCount) != 0)
            ++gLog.mismatches;
        info->actCount = info->reqCount;
        gLog.verifiedBytes += info->reqCount;
        return 0;
    }
    default:
        return 0;
    }
}

CFMutableDictionaryRef NewDict()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

void PutInt(CFMutableDictionaryRef d, CFStringRef key, int32_t v)
{
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    CFDictionarySetValue(d, key, n);
    CFRelease(n);
}

void PutData(CFMutableDictionaryRef d, CFStringRef key, const char* text)
{
    CFDataRef data =
        CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(text), CFIndex(std::strlen(text)));
    CFDictionarySetValue(d, key, data);
    CFRelease(data);
}

struct TrackSpec
{
    int32_t pregap, length;
    const char* isrc; // null: none
    bool emphasis, protectedCopy;
    std::vector<int32_t> indexes;
};

DRTrackRef MakeTrack(const TrackSpec& t)
{
    CFMutableDictionaryRef p = NewDict();
    PutInt(p, kDRBlockSizeKey, 2352);
    PutInt(p, kDRPreGapLengthKey, t.pregap);
    PutInt(p, kDRTrackLengthKey, t.length);
    if (t.isrc)
        PutData(p, kDRTrackISRCKey, t.isrc);
    CFDictionarySetValue(p, kDRAudioPreEmphasisKey, t.emphasis ? kCFBooleanTrue : kCFBooleanFalse);
    CFDictionarySetValue(p, kDRSerialCopyManagementStateKey,
                         t.protectedCopy ? kDRSCMSCopyrightProtectedOriginal : kDRSCMSCopyrightFree);
    if (!t.indexes.empty())
    {
        CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (int32_t x : t.indexes)
        {
            CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &x);
            CFArrayAppendValue(a, n);
            CFRelease(n);
        }
        CFDictionarySetValue(p, kDRIndexPointsKey, a);
        CFRelease(a);
    }
    DRTrackRef track = DRTrackCreate(p, Producer);
    CFRelease(p);
    return track;
}

CFArrayRef MakeLayout(const std::vector<TrackSpec>& specs)
{
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const TrackSpec& s : specs)
    {
        DRTrackRef t = MakeTrack(s);
        CFArrayAppendValue(a, t);
        CFRelease(t);
    }
    return a;
}

struct Waiter
{
    std::vector<std::string> states;
    CFDictionaryRef final = nullptr;
};

void Observe(DRNotificationCenterRef, void* observer, CFStringRef, CFTypeRef, CFDictionaryRef status)
{
    auto* w = static_cast<Waiter*>(observer);
    CFStringRef state = CFStringRef(CFDictionaryGetValue(status, kDRStatusStateKey));
    char text[64] = {};
    CFStringGetCString(state, text, sizeof text, kCFStringEncodingUTF8);
    w->states.push_back(text);
    if (CFEqual(state, kDRStatusStateDone) || CFEqual(state, kDRStatusStateFailed))
    {
        w->final = CFDictionaryRef(CFRetain(status));
        CFRunLoopStop(CFRunLoopGetCurrent());
    }
}

// Runs the burn to its end through the notification center as a caller does; its final state.
std::string BurnAndWait(DRBurnRef burn, CFArrayRef layout, OSStatus* error = nullptr)
{
    DRNotificationCenterRef center = DRNotificationCenterCreate();
    DRRunLoopSourceRef source = DRNotificationCenterCreateRunLoopSource(center);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
    Waiter w;
    DRNotificationCenterAddObserver(center, &w, Observe, kDRBurnStatusChangedNotification, burn);
    const OSStatus started = DRBurnWriteLayout(burn, layout);
    if (started == 0)
        CFRunLoopRun();
    CFRunLoopTimerInvalidate(source);
    CFRelease(source);
    CFRelease(center);
    if (started != 0)
    {
        if (error)
            *error = started;
        return "not started";
    }
    std::string result = "none";
    if (w.final)
    {
        CFStringRef state = CFStringRef(CFDictionaryGetValue(w.final, kDRStatusStateKey));
        result = CFEqual(state, kDRStatusStateDone) ? "done" : "failed";
        if (error)
        {
            *error = 0;
            if (auto e = CFDictionaryRef(CFDictionaryGetValue(w.final, kDRErrorStatusKey)))
            {
                int32_t v = 0;
                CFNumberGetValue(CFNumberRef(CFDictionaryGetValue(e, kDRErrorStatusErrorKey)),
                                 kCFNumberSInt32Type, &v);
                *error = v;
            }
        }
        CFRelease(w.final);
    }
    return result;
}

DRDeviceRef FindImageRecorder(CFArrayRef devices)
{
    for (CFIndex i = 0; i < CFArrayGetCount(devices); ++i)
    {
        auto d = DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(devices, i)));
        if (DRDeviceIsImageRecorder(d))
            return d;
    }
    return nullptr;
}

class ImageBurnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLog = ProducerLog{};
        platform::discrecording::SetDriveScanEnabled(false);
        char pattern[] = "/tmp/zeph-burn-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        mDevices = DRCopyDeviceArray();
        mRecorder = FindImageRecorder(mDevices);
        ASSERT_NE(mRecorder, nullptr);
        ASSERT_EQ(DRImageRecorderSetDestination(mRecorder, mDir.c_str(), "My Disc"), 0);
    }
    void TearDown() override
    {
        CFRelease(mDevices);
        platform::discrecording::SetDriveScanEnabled(true);
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(mDir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string mDir;
    CFArrayRef mDevices = nullptr;
    DRDeviceRef mRecorder = nullptr;
};

// Three tracks: a 2-second pregap before track 1 with an index point 2 seconds into it, a 1-second
// pregap before track 2, none before track 3; ISRCs on the first two; the catalogue number and CD-Text.
const std::vector<TrackSpec> kThree = {
    {150, 300, "USABC0712345", true, false, {150}},
    {75, 375, "USABC0712346", false, true, {}},
    {0, 300, nullptr, false, false, {}},
};

DRCDTextBlockRef ThreeTrackText()
{
    DRCDTextBlockRef text = DRCDTextBlockCreate(CFSTR(""), kCFStringEncodingISOLatin1);
    DRCDTextBlockSetValue(text, 0, kDRCDTextTitleKey, CFSTR("Album"));
    DRCDTextBlockSetValue(text, 0, kDRCDTextPerformerKey, CFSTR("Band"));
    const char* titles[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i)
    {
        CFStringRef t = CFStringCreateWithCString(nullptr, titles[i], kCFStringEncodingUTF8);
        DRCDTextBlockSetValue(text, i + 1, kDRCDTextTitleKey, t);
        CFRelease(t);
    }
    DRCDTextBlockSetValue(text, 2, kDRCDTextPerformerKey, CFSTR("Guest"));
    return text;
}

TEST_F(ImageBurnTest, ThreeTracksReadBackWithCdrdaoAndCdInfo)
{
    DRBurnRef burn = DRBurnCreate(mRecorder);
    CFMutableDictionaryRef props = NewDict();
    PutData(props, kDRMediaCatalogNumberKey, "0123456789012");
    CFDictionarySetValue(props, kDRBurnVerifyDiscKey, kCFBooleanTrue);
    DRCDTextBlockRef text = ThreeTrackText();
    CFDictionarySetValue(props, kDRCDTextKey, text);
    CFRelease(text);
    DRBurnSetProperties(burn, props);
    CFRelease(props);
    CFArrayRef layout = MakeLayout(kThree);
    ASSERT_EQ(BurnAndWait(burn, layout), "done");
    CFRelease(layout);
    CFRelease(burn);

    EXPECT_EQ(Files(), (std::vector<std::string>{"My Disc.bin", "My Disc.cue", "My Disc.toc"}));
    EXPECT_EQ(std::string(DRImageRecorderLastPath(mRecorder, 1)), mDir + "/My Disc.toc");
    // Every block was produced once and verified once: (150 + 300 + 75 + 375 + 300) blocks of 2352 bytes.
    EXPECT_EQ(gLog.pregapBytes, (150 + 75) * 2352);
    EXPECT_EQ(gLog.dataBytes, (300 + 375 + 300) * 2352);
    EXPECT_EQ(gLog.verifiedBytes, 1200 * 2352);
    EXPECT_EQ(gLog.mismatches, 0);
    EXPECT_EQ(gLog.preBurn, 3);
    EXPECT_EQ(gLog.postBurn, 3);
    EXPECT_EQ(gLog.verifyStarts, 3);

    // The raw audio: 1200 blocks, little-endian, frame f of the image holds the test signal's frame f.
    std::ifstream bin(mDir + "/My Disc.bin", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), size_t(1200 * 2352));
    int64_t wrong = 0;
    for (int64_t f = 0; f < 1200 * 588; ++f)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + f * 4;
        const int16_t l = int16_t(b[0] | b[1] << 8), r = int16_t(b[2] | b[3] << 8);
        wrong += (l != Left(f) || r != -Left(f)) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);

    if (!Have("cdrdao") || !Have("cd-info"))
        GTEST_SKIP() << "cdrdao and cd-info (Debian cdrdao, libcdio-utils) read the image back";
    // cdrdao's reading of the TOC file: positions in blocks from the image's start, as laid out above
    // (track 1: 150 + 300 = 450; track 2 from 450: pregap to 525, end 900; track 3 to 1200), the index
    // point 150 blocks after track 1's start.
    const std::string toc = Shell("cd '" + mDir + "' && cdrdao show-toc 'My Disc.toc'");
    for (const char* line :
         {"TOC TYPE: CD_DA", "CATALOG NUMBER: 0123456789012", "ISRC US ABC 07 12345", "ISRC US ABC 07 12346",
          "PREGAP 00:02:00(   150)", "START  00:02:00(   150)", "INDEX  2 00:04:00(   300)",
          "END    00:06:00(   450)", "PREGAP 00:01:00(    75)", "START  00:07:00(   525)",
          "END    00:12:00(   900)", "START  00:12:00(   900)", "END    00:16:00(  1200)"})
        EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
    // Track 1 pre-emphasis and copying allowed, track 2 neither, track 3 copying allowed.
    const size_t t1 = toc.find("TRACK  1"), t2 = toc.find("TRACK  2"), t3 = toc.find("TRACK  3");
    ASSERT_TRUE(t1 != std::string::npos && t2 != std::string::npos && t3 != std::string::npos) << toc;
    EXPECT_NE(toc.substr(t1, t2 - t1).find("\n          PRE-EMPHASIS"), std::string::npos);
    EXPECT_NE(toc.substr(t1, t2 - t1).find("COPY PERMITTED"), std::string::npos);
    EXPECT_NE(toc.substr(t2, t3 - t2).find("COPY NOT PERMITTED"), std::string::npos);
    EXPECT_NE(toc.substr(t2, t3 - t2).find("NO PRE-EMPHASIS"), std::string::npos);
    EXPECT_EQ(toc.substr(t3).find("ISRC"), std::string::npos);
    // cdrdao's sample dump (most significant byte first after the TOC's swap): the test signal.
    const std::string data = Shell("cd '" + mDir + "' && cdrdao show-data 'My Disc.toc' | head -4");
    EXPECT_NE(data.find("      1:     1     -1"), std::string::npos) << data;
    EXPECT_NE(data.find("      2:     2     -2"), std::string::npos) << data;

    // libcdio's reading of the CUE sheet: disc addresses (the image's block less 150), the catalogue
    // number, the flags (its "Copy?" column says whether copying is permitted) and the CD-Text.
    const std::string info =
        Shell("cd '" + mDir + "' && cd-info --no-device-info --no-cddb --cue-file 'My Disc.cue'");
    for (const char* line :
         {"  1: 00:04:00  000150 audio  false  yes   2        yes",
          "  2: 00:09:00  000525 audio  false  no    2        no",
          "  3: 00:14:00  000900 audio  false  yes   2        no", "170: 00:18:00  001200 leadout",
          "Media Catalog Number (MCN): 0123456789012", "CD-TEXT for Disc:\n\tTITLE: Album\n\tPERFORMER: Band",
          "CD-TEXT for Track  1:\n\tTITLE: One", "CD-TEXT for Track  2:\n\tTITLE: Two\n\tPERFORMER: Guest",
          "CD-TEXT for Track  3:\n\tTITLE: Three"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

// The image's files are named after the document in its own letters: only what a file name or the
// sheets' quoted BIN name cannot hold becomes '_' (here the double quotes), and a name that starts with
// '-' gets a '_' before it so that "cdrdao write NAME.toc" cannot take it for an option. The CUE and
// TOC sheets name the BIN file by that same name, and cdrdao reads the TOC with it.
TEST_F(ImageBurnTest, TheFilesKeepTheDocumentsLettersAndNeverStartWithADash)
{
    const std::string given = "-\xC3\x84" "rger \"Live\" 'take' \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xA4 \xC3\xBC" "ber";
    const std::string base = "_-\xC3\x84" "rger _Live_ 'take' \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xA4 \xC3\xBC" "ber";
    ASSERT_EQ(DRImageRecorderSetDestination(mRecorder, mDir.c_str(), given.c_str()), 0);
    DRBurnRef burn = DRBurnCreate(mRecorder);
    CFArrayRef layout = MakeLayout(kThree);
    ASSERT_EQ(BurnAndWait(burn, layout), "done");
    CFRelease(layout);
    CFRelease(burn);
    EXPECT_EQ(Files(), (std::vector<std::string>{base + ".bin", base + ".cue", base + ".toc"}));
    std::ifstream cue(mDir + "/" + base + ".cue");
    const std::string sheet((std::istreambuf_iterator<char>(cue)), std::istreambuf_iterator<char>());
    EXPECT_NE(sheet.find("FILE \"" + base + ".bin\" BINARY"), std::string::npos) << sheet;
    if (!Have("cdrdao"))
        GTEST_SKIP() << "cdrdao (Debian cdrdao) reads the TOC back";
    std::string quoted; // the name in single quotes for the shell, its own quotes as '\''
    for (char c : base + ".toc")
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string toc = Shell("cd '" + mDir + "' && cdrdao show-toc '" + quoted + "' 2>&1");
    EXPECT_NE(toc.find("END    00:16:00(  1200)"), std::string::npos) << toc;
}

// A long name is used whole: file names run to 255 bytes here, so the base name keeps up to 251 bytes
// (255 less ".bin"), cut only between UTF-8 characters. 240 bytes of "\xC3\xA9" (2 bytes each) stay
// whole; 300 bytes keep 125 of them (250 bytes: a 126th would make 252).
TEST_F(ImageBurnTest, ALongNameIsKeptWholeUpToWhatAFileNameHolds)
{
    struct Case
    {
        size_t letters; // of "\xC3\xA9"
        size_t kept;
    };
    for (const Case& c : {Case{120, 120}, Case{150, 125}})
    {
        SCOPED_TRACE(c.letters);
        std::string given, base;
        for (size_t i = 0; i < c.letters; ++i)
            given += "\xC3\xA9";
        base = given.substr(0, c.kept * 2);
        ASSERT_EQ(DRImageRecorderSetDestination(mRecorder, mDir.c_str(), given.c_str()), 0);
        DRBurnRef burn = DRBurnCreate(mRecorder);
        CFArrayRef layout = MakeLayout(kThree);
        ASSERT_EQ(BurnAndWait(burn, layout), "done");
        CFRelease(layout);
        CFRelease(burn);
        EXPECT_EQ(Files(), (std::vector<std::string>{base + ".bin", base + ".cue", base + ".toc"}));
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directory(mDir);
    }
}

TEST_F(ImageBurnTest, CancelledAndFailedBurnsLeaveNoFile)
{
    struct Case
    {
        const char* name;
        int64_t cancelAfterBytes;
        bool verifyMismatch;
    };
    for (const Case& c :
         {Case{"cancel in the first pregap", 0, false}, Case{"cancel in track 2", 500 * 2352, false}})
    {
        SCOPED_TRACE(c.name);
        gLog = ProducerLog{};
        gLog.cancelAfterBytes = c.cancelAfterBytes;
        DRBurnRef burn = DRBurnCreate(mRecorder);
        CFArrayRef layout = MakeLayout(kThree);
        OSStatus error = 0;
        EXPECT_EQ(BurnAndWait(burn, layout, &error), "failed");
        EXPECT_EQ(error, kDRUserCanceledErr);
        CFRelease(layout);
        CFRelease(burn);
        EXPECT_TRUE(Files().empty());
    }
    // A burn whose destination folder went away before the end cannot start.
    DRBurnRef burn = DRBurnCreate(mRecorder);
    fs::remove_all(mDir);
    CFArrayRef layout = MakeLayout(kThree);
    OSStatus error = 0;
    EXPECT_EQ(BurnAndWait(burn, layout, &error), "not started");
    EXPECT_EQ(error, kDRWriteErr);
    CFRelease(layout);
    CFRelease(burn);
    fs::create_directory(mDir);
}

std::vector<std::string> sToldTemporaries;

// The program is told the temporary image's path as the burn makes it (so that it can remove it after a
// kill): ".<base>.bin." and six characters, in the destination folder, gone once the burn has ended
// (here cancelled).
TEST_F(ImageBurnTest, TheTemporaryImageIsToldAsItIsMade)
{
    sToldTemporaries.clear();
    DRSetImageTemporaryProc([](const char* path) { sToldTemporaries.push_back(path); });
    gLog = ProducerLog{};
    gLog.cancelAfterBytes = 500 * 2352;
    DRBurnRef burn = DRBurnCreate(mRecorder);
    CFArrayRef layout = MakeLayout(kThree);
    EXPECT_EQ(BurnAndWait(burn, layout), "failed");
    CFRelease(layout);
    CFRelease(burn);
    DRSetImageTemporaryProc(nullptr);
    ASSERT_EQ(sToldTemporaries.size(), 1u);
    const fs::path told = sToldTemporaries[0];
    EXPECT_EQ(fs::canonical(told.parent_path()), fs::canonical(mDir));
    const std::string leaf = told.filename().string();
    EXPECT_EQ(leaf.rfind(".My Disc.bin.", 0), 0u) << leaf;
    EXPECT_EQ(leaf.size(), std::string(".My Disc.bin.XXXXXX").size()) << leaf;
    EXPECT_FALSE(fs::exists(told));
}

TEST_F(ImageBurnTest, ATestBurnProducesEveryBlockAndWritesNothing)
{
    DRBurnRef burn = DRBurnCreate(mRecorder);
    CFMutableDictionaryRef props = NewDict();
    CFDictionarySetValue(props, kDRBurnTestingKey, kCFBooleanTrue);
    DRBurnSetProperties(burn, props);
    CFRelease(props);
    CFArrayRef layout = MakeLayout(kThree);
    EXPECT_EQ(BurnAndWait(burn, layout), "done");
    CFRelease(layout);
    CFRelease(burn);
    EXPECT_EQ(gLog.pregapBytes + gLog.dataBytes, 1200 * 2352);
    EXPECT_TRUE(Files().empty());
}

TEST_F(ImageBurnTest, LayoutsABurnRefuses)
{
    struct Case
    {
        const char* name;
        std::vector<TrackSpec> tracks;
        const char* mcn;
    };
    const std::vector<Case> cases = {
        {"no track", {}, nullptr},
        {"100 tracks", std::vector<TrackSpec>(100, TrackSpec{0, 300, nullptr, false, false, {}}), nullptr},
        {"an empty track", {{0, 0, nullptr, false, false, {}}}, nullptr},
        // 299 blocks are one short of the 4 seconds an audio CD's track lasts at least.
        {"a track of 299 blocks", {{150, 299, nullptr, false, false, {}}}, nullptr},
        {"an ISRC with letters in its year", {{0, 300, "USABC0X12345", false, false, {}}}, nullptr},
        {"an ISRC of 11 characters", {{0, 300, "USABC071234", false, false, {}}}, nullptr},
        {"a catalogue number with a letter", {{0, 300, nullptr, false, false, {}}}, "012345678901X"},
        {"a catalogue number of 12 digits", {{0, 300, nullptr, false, false, {}}}, "012345678901"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DRBurnRef burn = DRBurnCreate(mRecorder);
        if (c.mcn)
        {
            CFMutableDictionaryRef props = NewDict();
            PutData(props, kDRMediaCatalogNumberKey, c.mcn);
            DRBurnSetProperties(burn, props);
            CFRelease(props);
        }
        CFArrayRef layout = MakeLayout(c.tracks);
        OSStatus error = 0;
        EXPECT_EQ(BurnAndWait(burn, layout, &error), "not started");
        EXPECT_EQ(error, kDRBadLayoutErr);
        CFRelease(layout);
        CFRelease(burn);
        EXPECT_TRUE(Files().empty());
    }
    // 99 tracks are a whole disc.
    DRBurnRef burn = DRBurnCreate(mRecorder);
    CFArrayRef layout = MakeLayout(std::vector<TrackSpec>(99, TrackSpec{0, 300, nullptr, false, false, {}}));
    EXPECT_EQ(BurnAndWait(burn, layout), "done");
    CFRelease(layout);
    CFRelease(burn);
}

TEST(SimulatedWriterTest, ListedFirstAndVerifiesWhatItWasGiven)
{
    gLog = ProducerLog{};
    platform::discrecording::SetDriveScanEnabled(false);
    CFMutableDictionaryRef info = NewDict();
    CFDictionarySetValue(info, kDRDeviceVendorNameKey, CFSTR("ACME"));
    CFMutableDictionaryRef status = NewDict();
    CFDictionarySetValue(status, kDRDeviceMediaStateKey, kDRDeviceMediaStateMediaPresent);
    CFMutableDictionaryRef media = NewDict();
    CFDictionarySetValue(media, kDRDeviceMediaIsBlankKey, kCFBooleanTrue);
    CFDictionarySetValue(status, kDRDeviceMediaInfoKey, media);
    platform::discrecording::AddSimulatedDevice(info, status);
    CFArrayRef devices = DRCopyDeviceArray();
    ASSERT_EQ(CFArrayGetCount(devices), 2);
    auto sim = DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(devices, 0)));
    EXPECT_FALSE(DRDeviceIsImageRecorder(sim));
    EXPECT_TRUE(DRDeviceIsImageRecorder(DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(devices, 1)))));
    // The reservation shows in the media info while it lasts.
    const auto reserved = [sim]
    {
        CFDictionaryRef s = DRDeviceCopyStatus(sim);
        auto m = CFDictionaryRef(CFDictionaryGetValue(s, kDRDeviceMediaInfoKey));
        const bool r = CFDictionaryGetValue(m, kDRDeviceMediaIsReservedKey) == kCFBooleanTrue;
        CFRelease(s);
        return r;
    };
    EXPECT_FALSE(reserved());
    DRDeviceAcquireMediaReservation(sim);
    EXPECT_TRUE(reserved());
    DRDeviceReleaseMediaReservation(sim);
    EXPECT_FALSE(reserved());

    DRBurnRef burn = DRBurnCreate(sim);
    CFMutableDictionaryRef props = NewDict();
    CFDictionarySetValue(props, kDRBurnVerifyDiscKey, kCFBooleanTrue);
    DRBurnSetProperties(burn, props);
    CFArrayRef layout = MakeLayout({{150, 600, nullptr, false, false, {}}});
    EXPECT_EQ(BurnAndWait(burn, layout), "done");
    EXPECT_EQ(gLog.verifiedBytes, 750 * 2352);
    EXPECT_EQ(gLog.mismatches, 0);
    for (CFTypeRef r : {CFTypeRef(layout), CFTypeRef(burn), CFTypeRef(props), CFTypeRef(devices),
                        CFTypeRef(media), CFTypeRef(status), CFTypeRef(info)})
        CFRelease(r);
    platform::discrecording::RemoveSimulatedDevices();
    platform::discrecording::SetDriveScanEnabled(true);
}

} // namespace
