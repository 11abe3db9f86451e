/*
 * Loads the program's settings at start-up and writes them back as one big-endian file: a 16-bit
 * format number, then chunks made of a four-character tag, a 32-bit data length and the data. A
 * single table ties each tag to an encoding and, for most rows, to the live variable, and both
 * directions go through it. Reading sets the defaults first and lays the chunks found over them,
 * so a setting without a chunk keeps its default. Saving builds the complete image in memory
 * before the file is replaced. Reading also leaves two flags that tell the later save whether the
 * file may be touched and whether the user already knows of an obstacle.
 */
#include "editor/shell/rur_prefsfile.h"

#include "editor/common/apm_blend.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_audioinfo.h"
#include "editor/dialogs/rur_prefsdialogs.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_devices.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_dither.h"
#include "editor/formats/rur_save.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/rur_win_open.h"
#include "platform/base/replace_file.h"
#include "platform/cf/CFString.h"
#include "platform/files/Aliases.h"
#include "platform/files/files.h"
#include "platform/graphics/port.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// Cleared and refilled by ReadPreferences, which shows no alert itself. It stays empty when the
// file was taken without complaint, and also when none could be opened.
std::string gPrefsReadProblem;
// Kept apart from the message above because the file itself was readable: each scratch folder that
// could not be placed adds its own sentences, separated by two spaces.
std::string gScratchFolderProblem;

namespace
{

// Joined to the Preferences folder by RUR_PreferencesPath. The number in the name plays no part in
// reading; the format is judged by the first 16 bits of the contents.
constexpr const char* kPrefsFileName = "Zeph 5.0 Preferences";
// A preferences file is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxPrefsFileSize = 4 << 20;
// The largest chunk of raw bytes taken into a handle (recording settings, recent-file aliases).
constexpr int32_t kMaxHandleChunk = 1 << 16;

// Puts the first letter in the highest byte, so that writing the result as a big-endian int32
// leaves the letters in reading order: "PNEn" gives 0x504E456E. The array parameter of five chars
// accepts a literal of four letters plus its terminator and no other length.
constexpr uint32_t Tag(const char (&t)[5])
{
    // Going through uint8_t keeps a char with its top bit set from being sign-extended, which
    // would flood the higher bytes with ones.
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

// Selects the encoding of a chunk. ReadChunk and RUR_PreferencesImage each switch on it, so a new
// kind needs a case in both, and the two must agree on field order and length.
enum class Kind
{
    // An int16 point count, then a position and a level as floats for each point.
    Envelope,
    Int16,
    Int32,
    Float,
    // An array of two doubles, 16 bytes.
    Double2,
    // A flag, reduced to 0 or 1 both when read and when written.
    Byte,
    Bytes, // a record or string stored as its bytes
    Burn,  // BurnPrefs: two big-endian int16 indexes, then the option bytes
    Point,
    Size, // preferredDocumentSize: width, height
    Color,
    // 56 bytes: a 32-byte name, three int16, a double, 8 reserved bytes and two single bytes.
    ASIO,
    // A block whose content is not interpreted here, kept in a handle and replaced as a whole.
    SGSS,
    // Read like Bytes, but when written the current output device is asked for its name first.
    SOOD,
    // One byte in memory, an int16 in the file.
    SHED,
    // Seconds as a float in memory, whole thousandths as an int32 in the file.
    LSMT,
    // Shared by three tags about scratch disks; the tag decides what the volume number in the
    // chunk means.
    Disks,
    DiskFolder, // a scratch folder by its alias record, which outlasts the run's folder numbers
    // An alias record followed by six zero bytes, held in a handle.
    Recent,
    PRrp, // read only
    DSPQ, // written only
};

// One row of the table. ReadChunk casts the untyped pointer according to the kind and stores
// straight through it, so a kind that does not match the variable's real type would overwrite its
// neighbours.
struct Chunk
{
    uint32_t tag;
    Kind kind;
    // Null for the kinds that reach their storage by name instead, such as the scratch disks.
    void* data;
    // Consulted only for Bytes, SOOD and Disks. The other kinds have their lengths fixed in the
    // two switches, and the number here merely records it.
    int32_t size;
};

// ----- big-endian image -----

struct Writer
{
    // Each put appends here, so the image grows strictly in call order and nothing reaches the
    // disk while it is being built.
    std::vector<uint8_t> out;
    void U8(uint8_t v) { out.push_back(v); }
    // High byte first whatever the processor's own order: 300 is 0x012C and goes out as 01 2C.
    void I16(int16_t v)
    {
        U8(uint8_t(uint16_t(v) >> 8));
        U8(uint8_t(v));
    }
    void I32(int32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            U8(uint8_t(uint32_t(v) >> s));
    }
    // Stores the bit pattern, not a converted number: 1.0f goes out as 3F 80 00 00. The memcpy
    // reads the bits without breaking the aliasing rules.
    void F32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        I32(int32_t(u));
    }
    // The upper half goes first, so the two int32 writes together form one big-endian 8-byte
    // value.
    void F64(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        I32(int32_t(u >> 32));
        I32(int32_t(u));
    }
    // Copies bytes as they lie in memory without swapping, so a multi-byte number inside the block
    // must already be in file order.
    void Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    // The length counts the data only, not these 8 bytes. It has to equal what the caller appends
    // next, because the reader steps to the following chunk by this number.
    void Header(uint32_t tag, int32_t length)
    {
        I32(int32_t(tag));
        I32(length);
    }
};

// A cursor over bytes it does not own. The reading methods do no bounds checks, so callers must
// first test Has or the chunk's length.
struct Reader
{
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    // Subtracting from n avoids the overflow that at + k could have, and relies on at not being
    // past n. With n = 10 and at = 4, Has(6) is true and Has(7) is false.
    bool Has(size_t k) const { return k <= n - at; }
    int16_t I16()
    {
        int16_t v = int16_t(uint16_t(p[at]) << 8 | p[at + 1]);
        at += 2;
        return v;
    }
    int32_t I32()
    {
        uint32_t v = uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
        at += 4;
        return int32_t(v);
    }
    float F32()
    {
        uint32_t u = uint32_t(I32());
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    double F64()
    {
        // The declarators are evaluated from left to right, so the high word is taken from the
        // file before the low one. Going through uint32_t keeps a negative low word from spreading
        // ones into the upper half.
        uint64_t hi = uint32_t(I32()), lo = uint32_t(I32());
        uint64_t u = hi << 32 | lo;
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
};

// Writes field by field, since the struct in memory may hold padding and uses the processor's byte
// order. The sum 32 + 2 + 2 + 2 + 8 + 8 + 1 + 1 is the 56 announced in the header, and ReadChunk
// takes the fields in the same order.
void Image(Writer& w, const ASIOPrefs& a)
{
    w.Raw(a.name, 32);
    w.I16(a.inputChannel);
    w.I16(a.outputChannel);
    w.I16(a.bufferIndex);
    w.F64(a.sampleRate);
    w.Raw(a.reserved, 8);
    w.U8(a.active);
    w.U8(a.spare);
}

// Built on the first call and kept for the run. The rows hold addresses of live settings, so those
// objects must not move afterwards. Row order is the order in which chunks are written, and a
// lookup by tag takes the first row that matches.
const std::vector<Chunk>& Table()
{
    static const std::vector<Chunk> table = []
    {
        std::vector<Chunk> t = {
            {Tag("PNEn"), Kind::Envelope, &ThePreferences().pannerEnvelope, 0},
            {Tag("FIEn"), Kind::Envelope, &ThePreferences().fadeInEnvelope, 0},
            {Tag("FOEn"), Kind::Envelope, &ThePreferences().fadeOutEnvelope, 0},
            {Tag("PREn"), Kind::Envelope, &ThePreferences().VSTEnvelope, 0},
            {Tag("MTEn"), Kind::Envelope, &ThePreferences().gMeterCalibrationEnvelope, 0},
            {Tag("BLEn"), Kind::Envelope, &ThePreferences().blendEnvelope, 0},
            {Tag("snpM"), Kind::Int16, &ThePreferences().gSnapMode, 2},
            {Tag("sEXT"), Kind::Byte, &TheFileFormats().save.gShowExtensions, 1},
            {Tag("hide"), Kind::Byte, &ThePreferences().gHideAll, 1},
            {Tag("snpC"), Kind::Bytes, ThePreferences().gCustomSnapExpression, 256},
            // Markers from Tempo.
            {Tag("MFTt"), Kind::Float, &TheDialogs().tempo.gMFTTempo, 4},
            {Tag("MFTm"), Kind::Int16, &TheDialogs().tempo.gMFTMeterTop, 2},
            {Tag("MFTu"), Kind::Int16, &TheDialogs().tempo.gMFTMeterBottom, 2},
            {Tag("MFTc"), Kind::Int16, &TheDialogs().tempo.gMFTCustomBars, 2},
            {Tag("MFTe"), Kind::Int16, &TheDialogs().tempo.gMFTEvery, 2},
            {Tag("MFTf"), Kind::Byte, &TheDialogs().tempo.gMFTFillSelection, 1},
            {Tag("VOLU"), Kind::Int16, &ThePreferences().OurVolume, 2},
            {Tag("MASV"), Kind::Float, &ThePreferences().gMasterVolume, 4},
            {Tag("OASR"), Kind::Byte, &ThePreferences().gOpenAfterSaveRec, 1},
            {Tag("ASSP"), Kind::Byte, &ThePreferences().gAsyncSCSIPref, 1},
            {Tag("BLDD"), Kind::Int16, &gBlendInMilliseconds, 2},
            {Tag("TBIS"), Kind::Float, &ThePreferences().gToolbarIconSize, 4},
            {Tag("SGSS"), Kind::SGSS, nullptr, 0},
            {Tag("SOOD"), Kind::SOOD, ThePreferences().gSoundOutDeviceNamePref, 256},
            {Tag("LAMQ"), Kind::Int16, &ThePreferences().gLAMEQuality, 2},
            {Tag("sCIO"), Kind::Byte, &ThePreferences().gShowOverlay, 1},
            {Tag("VEfp"), Kind::Byte, &ThePreferences().gFloatVSTPref, 1},
            {Tag("TRfp"), Kind::Byte, &ThePreferences().gFloatTransportPref, 1},
            {Tag("COfp"), Kind::Byte, &ThePreferences().gFloatToolbarPref, 1},
            {Tag("MOfp"), Kind::Byte, &ThePreferences().gFloatMoviePref, 1},
            {Tag("CUfp"), Kind::Byte, &ThePreferences().gFloatContentsPref, 1},
            {Tag("ODOL"), Kind::Byte, &ThePreferences().gOpenOnLaunch, 1},
            {Tag("rmsN"), Kind::Double2, ThePreferences().gRMSNParams, 16},
            {Tag("SSpm"), Kind::Bytes, ThePreferences().gSSParams, 546},
            {Tag("TImo"), Kind::Byte, &ThePreferences().gTileMode, 1},
            {Tag("STmo"), Kind::Byte, &ThePreferences().gStackMode, 1},
        };
        // One character for each of 32 entries: 0 to 9, then a to v. The mask clears the last
        // letter of the tag and the digit takes its place, so entry 10 becomes "MDIa".
        const char* digits = "0123456789abcdefghijklmnopqrstuv";
        for (int i = 0; i < 32; ++i)
            t.push_back({(Tag("MDI0") & 0xFFFFFF00u) | uint8_t(digits[i]), Kind::Int32,
                         &ThePreferences().gMIDIInputPrefs[i], 4});
        // The outputs follow the same scheme, from "MDO0" to "MDOv".
        for (int i = 0; i < 32; ++i)
            t.push_back({(Tag("MDO0") & 0xFFFFFF00u) | uint8_t(digits[i]), Kind::Int32,
                         &ThePreferences().gMIDIOutputPrefs[i], 4});
        // In this list XMOD and MOPM both point at mousePosMode: the setting is written under each
        // tag, and on reading the chunk that comes later in the file decides.
        std::vector<Chunk> rest = {
            {Tag("VUPR"), Kind::Int16, &ThePreferences().gVolumeUnitsPref, 2},
            {Tag("WDSA"), Kind::Int16, &ThePreferences().gShadeAmount, 2},
            {Tag("ALAT"), Kind::Byte, &ThePreferences().gAutoLatency, 1},
            {Tag("CFMA"), Kind::Byte, &gComputeFileMax, 1},
            {Tag("GMAP"), Kind::Int16, &ThePreferences().gAppMetersPref, 2},
            {Tag("ASIO"), Kind::ASIO, &ThePreferences().gASIOPrefs, 56},
            {Tag("WDUS"), Kind::Byte, &ThePreferences().gUseShadows, 1},
            {Tag("rtSR"), Kind::Int16, &ThePreferences().gRTSRCQuality, 2},
            {Tag("powR"), Kind::Int16, &TheFileFormats().dither.gWhichPOWR, 2},
            {Tag("SGRR"), Kind::Int32, &ThePreferences().gSGRecordRateL, 4},
            {Tag("SGRB"), Kind::Int16, &ThePreferences().gSGRecordBits, 2},
            {Tag("CDir"), Kind::Byte, &ThePreferences().gOpenRippedTracks, 1},
            {Tag("SGRC"), Kind::Int16, &ThePreferences().gSGRecordChannels, 2},
            {Tag("SMTI"), Kind::Byte, &ThePreferences().gShowMarkerTimes, 1},
            {Tag("cdBp"), Kind::Burn, &ThePreferences().gBurnPrefs, 14},
            {Tag("PBBS"), Kind::Int32, &ThePreferences().gBufferSizePref, 4},
            {Tag("DOBS"), Kind::Int32, &ThePreferences().gDocBufferSizePref, 4},
            {Tag("XMOD"), Kind::Int16, &ThePreferences().mousePosMode, 2},
            {Tag("YMOD"), Kind::Int16, &ThePreferences().sampleValueMode, 2},
            {Tag("SNAP"), Kind::Byte, &ThePreferences().gAutoSnap, 1},
            {Tag("CDDB"), Kind::Byte, &ThePreferences().gUseCDDB, 1},
            {Tag("SWQu"), Kind::Int16, &ThePreferences().gSWAQuality, 2},
            {Tag("xFll"), Kind::Int32, &ThePreferences().lastCrossfadeLength, 4},
            {Tag("DTsA"), Kind::Int16, &ThePreferences().gDrawSmoothingAmount, 2},
            {Tag("VSTR"), Kind::Byte, &ThePreferences().gRecordWithVST, 1},
            {Tag("asSP"), Kind::Byte, &ThePreferences().gASIOUseSMMonitor, 1},
            {Tag("RECS"), Kind::Bytes, ThePreferences().gOurRecordState, 50},
            {Tag("SHco"), Kind::Byte, &ThePreferences().gShowRML, 1},
            {Tag("SHmi"), Kind::Byte, &ThePreferences().gShowMIDI, 1},
            {Tag("ADLR"), Kind::Byte, &ThePreferences().gAudioDocumentLiveResize, 1},
            {Tag("SHtb"), Kind::Byte, &ThePreferences().gShowToolbar, 1},
            {Tag("pxiT"), Kind::Float, &ThePreferences().gDefaultInXFadeTime, 4},
            {Tag("pxoT"), Kind::Float, &ThePreferences().gDefaultOutXFadeTime, 4},
            {Tag("mpgT"), Kind::Bytes, ThePreferences().gMPEGTag, 128},
            {Tag("TBNC"), Kind::Int16, &ThePreferences().gToolbarLayout1, 2},
            {Tag("TBVH"), Kind::Byte, &ThePreferences().gToolbarHorizontal, 1},
            {Tag("TBNR"), Kind::Int16, &ThePreferences().gToolbarLayout2, 2},
            {Tag("SHov"), Kind::Byte, &ThePreferences().gShowOverview, 1},
            {Tag("PHmt"), Kind::Int32, &ThePreferences().gPeakHoldTime, 4},
            {Tag("CLmt"), Kind::Int32, &ThePreferences().gClipTime, 4},
            {Tag("MWXY"), Kind::Point, &ThePreferences().gMIDIWindowPosition, 4},
            {Tag("TBXY"), Kind::Point, &ThePreferences().toolbarPosition, 4},
            {Tag("TBSZ"), Kind::Point, &ThePreferences().toolbarSize, 4},
            {Tag("ISXY"), Kind::Point, &ThePreferences().gTransportPosition, 4},
            {Tag("ISXX"), Kind::Int16, &ThePreferences().gTransportLength, 2},
            {Tag("MDXY"), Kind::Point, &ThePreferences().modePosition, 4},
            {Tag("CNXY"), Kind::Point, &ThePreferences().contentsPosition, 4},
            {Tag("DSIZ"), Kind::Size, ThePreferences().preferredDocumentSize, 4},
            {Tag("SCWP"), Kind::Byte, &ThePreferences().scrollWhilePlay, 1},
            {Tag("ZTAM"), Kind::Int32, &ThePreferences().gZoomAmount, 4},
            {Tag("ANWP"), Kind::Byte, &ThePreferences().animateWhilePlay, 1},
            {Tag("LGTT"), Kind::Int32, &ThePreferences().lastGotoTime, 4},
            {Tag("TSls"), Kind::Int16, &ThePreferences().gToSamplerLSOffset, 2},
            {Tag("TSle"), Kind::Int16, &ThePreferences().gToSamplerLEOffset, 2},
            {Tag("FSls"), Kind::Int16, &ThePreferences().gFromSamplerLSOffset, 2},
            {Tag("FSle"), Kind::Int16, &ThePreferences().gFromSamplerLEOffset, 2},
            {Tag("MOPM"), Kind::Int16, &ThePreferences().mousePosMode, 2},
            {Tag("PPMR"), Kind::Int32, &ThePreferences().gPlugInReserveK, 4},
            {Tag("SHED"), Kind::SHED, &ThePreferences().showEdits, 2},
            {Tag("useN"), Kind::Byte, &ThePreferences().gUseNetworkDisks, 1},
            {Tag("LSMT"), Kind::LSMT, &ThePreferences().gLastMarkerSlideTime, 4},
            {Tag("NPmr"), Kind::Byte, &ThePreferences().gNotepadMakeRegions, 1},
            {Tag("LAWC"), Kind::Int16, &ThePreferences().lastWaveColor, 2},
            {Tag("LAPC"), Kind::Int16, &ThePreferences().lastPLWaveColor, 2},
            {Tag("LABC"), Kind::Int16, &ThePreferences().lastBackColor, 2},
            {Tag("LARC"), Kind::Int16, &ThePreferences().lastRegionColor, 2},
            {Tag("LAMC"), Kind::Int16, &ThePreferences().lastMarkerColor, 2},
            {Tag("LALC"), Kind::Int16, &ThePreferences().lastLoopColor, 2},
            {Tag("AIDM"), Kind::Byte, &ThePreferences().autoImportDualMono, 1},
            {Tag("PRUN"), Kind::Int16, &ThePreferences().preferredUnits, 2},
            {Tag("ODMS"), Kind::Float, &ThePreferences().OpenDocumentMaxSeconds, 4},
            {Tag("DSKn"), Kind::Disks, nullptr, 2},
            {Tag("DSKp"), Kind::Disks, nullptr, 2},
            {Tag("DSKd"), Kind::Disks, nullptr, 6},
            {Tag("DSKa"), Kind::DiskFolder, nullptr, 0},
            {Tag("DSPQ"), Kind::DSPQ, &ThePreferences().dspQualityPref, 2},
            {Tag("DSPE"), Kind::Int16, &ThePreferences().dspWindowSizePref, 2},
            {Tag("SCRT"), Kind::Int16, &ThePreferences().ScrubbingTime, 2},
        };
        // Appended at this point so that the fixed rows are written after the numbered MIDI rows
        // and before the colours.
        t.insert(t.end(), rest.begin(), rest.end());
        // Adding i to the packed tag raises its last character, giving "UWC1" to "UWC6". This
        // works because the digits are consecutive codes and the sum stays below '9'.
        for (int i = 0; i < 6; ++i)
            t.push_back({Tag("UWC1") + uint32_t(i), Kind::Color, &ThePreferences().gUserColors[i], 6});
        t.push_back({Tag("PRRL"), Kind::Int32, &ThePreferences().prerollTime, 4});
        t.push_back({Tag("PORL"), Kind::Int32, &ThePreferences().postrollTime, 4});
        // The tenth document is "LFHa", not "LFH0". kRecentDocuments must not exceed the 12
        // characters here, or the loop would index past the string.
        const char* recent = "123456789abc";
        for (int i = 0; i < kRecentDocuments; ++i)
            t.push_back({(Tag("LFH1") & 0xFFFFFF00u) | uint8_t(recent[i]), Kind::Recent,
                         &ThePreferences().lastDocument[i], 0});
        t.push_back({Tag("PRrp"), Kind::PRrp, &ThePreferences().gPrimeRTRarezero, 1});
        // Whether Audio Info shows keys as note names.
        t.push_back({Tag("NTnm"), Kind::Int16, &TheDialogs().audioInfo.gNoteDisplayPref, 2});
        // Whether edits blend linearly, and the colour theme last chosen.
        t.push_back({Tag("BLli"), Kind::Byte, &gBlendIsLinear, 1});
        t.push_back({Tag("THEM"), Kind::Int16, &ThePreferences().gLastTheme, 2});
        return t;
    }();
    return table;
}

// Points beyond kMaxEnvelopePoints are dropped, because ReadChunk refuses a chunk with a larger
// count. The length is 2 bytes for the count plus 8 for each point, so two points make 18.
void WriteEnvelope(Writer& w, uint32_t tag, const Envelope& e)
{
    size_t n = std::min(e.points.size(), kMaxEnvelopePoints);
    w.Header(tag, int32_t(8 * n + 2));
    w.I16(int16_t(n));
    for (size_t i = 0; i < n; ++i)
    {
        w.F32(e.points[i].position);
        w.F32(e.points[i].level);
    }
}

// The alias record's own size: the uint16 at bytes 4-5, never more than the handle holds.
int32_t AliasSize(Handle h)
{
    Size have = GetHandleSize(h);
    // Too short to hold the size field, so the whole handle is taken.
    if (have < 6)
        return int32_t(have);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
    int32_t size = int32_t(b[4]) << 8 | b[5];
    // The stored size is kept between the 6 bytes that contain it and the handle's real size. In a
    // handle of 200 bytes, a stored 0 gives 6 and a stored 500 gives 200.
    return std::min<int32_t>(std::max<int32_t>(size, 6), int32_t(have));
}

// Takes position and level in pairs. The defaults use it with positions 0 and 1, so a fade-in is
// (0, 0) to (1, 1) and a flat line has the same level twice.
void SetEnvelope(Envelope& e, float p0, float l0, float p1, float l1)
{
    NewEnvelope(&e);
    NewSegment(&e, p0, l0);
    NewSegment(&e, p1, l1);
}

// This and the two functions below fill settings that are kept as plain bytes. Those are written
// to the file unswapped, so their numbers must already be big-endian in memory.
void PutI16(uint8_t* at, int16_t v)
{
    at[0] = uint8_t(uint16_t(v) >> 8);
    at[1] = uint8_t(v);
}

void PutF32(uint8_t* at, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    // Shifts by 24, 16, 8 and 0, which puts the highest byte at the lowest address.
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(u >> (24 - 8 * i));
}

void PutF64(uint8_t* at, double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i)
        at[i] = uint8_t(u >> (56 - 8 * i));
}

// Owns the release of the alias handles and drops the names with them, since a name belongs to the
// record in the same slot.
void ClearRecent()
{
    for (int i = 0; i < kRecentDocuments; ++i)
    {
        if (ThePreferences().lastDocument[i])
            DisposeHandle(ThePreferences().lastDocument[i]);
        // Cleared right after disposal, so a second call, or a later read into this slot, does not
        // dispose the same handle again.
        ThePreferences().lastDocument[i] = nullptr;
        ThePreferences().lastDocumentName[i].reset();
    }
}

// Runs last on each path through ReadPreferences, after the file's values are in place, because
// ReadChunk stores plain numbers without checking their range.
void Validate()
{
    if (ThePreferences().mousePosMode < 0)
        ThePreferences().mousePosMode = 0;
    else if (ThePreferences().mousePosMode > 10)
        ThePreferences().mousePosMode = 9;
    ThePreferences().preferredUnits = std::clamp<int16_t>(ThePreferences().preferredUnits, 1, 7);
    // Written as a negated test so that NaN, for which every comparison is false, is replaced as
    // well as zero and negative values.
    if (!(ThePreferences().OpenDocumentMaxSeconds > 0))
        ThePreferences().OpenDocumentMaxSeconds = 10.0f;
    // These two have no chunk in the table, so each start begins with them off.
    ThePreferences().gUseRecordTime = 0;
    ThePreferences().gInterruptMeters = 0;
}

// Reads one known chunk's data (length bytes at r.at, all present); false when it does not fit its
// preference, which then keeps its value.
// The folder an alias record names, as its volume and directory ID; false when it is gone or is no
// folder.
bool ResolveFolderAlias(Handle alias, int16_t* vRefNum, int32_t* dirID)
{
    FSRef ref{};
    Boolean changed = false;
    FSSpec spec{};
    // The alias leads to an FSRef and that to an FSSpec, because the catalog call below needs
    // volume, parent and name.
    if (FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(alias), &ref, &changed) != noErr ||
        FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
        return false;
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = spec.name;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    // This field works in both directions: it goes in as the parent's ID and comes back as the ID
    // of the item found. That is why it is read again below for the result.
    pb.dirInfo.ioDrDirID = spec.parID;
    // An alias can also lead to a plain file, and only a directory has this bit. The outputs are
    // assigned after this test, so on failure the caller's values stay as they were.
    if (PBGetCatInfoSync(&pb) != noErr || !(pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask))
        return false;
    *vRefNum = spec.vRefNum;
    *dirID = pb.dirInfo.ioDrDirID;
    return true;
}

// 'DSKa': the volume, then the alias record of the scratch folder chosen on it. The folder numbers
// of 'DSKd' last one run; the record finds the folder again by its path, and the disk it lies on takes
// it. A folder that is gone, or that now lies on a volume that is not a scratch disk, leaves the disks
// where they are and is reported.
void ReadScratchFolder(Reader r, int32_t length)
{
    // Room is needed for the volume number and at least the fixed part of an alias record; the
    // path length computed further down depends on it.
    if (length < 2 + int32_t(sizeof(AliasRecord)) || length > kMaxHandleChunk)
        return;
    r.I16(); // the volume's number of the run that wrote it: the folder's own volume is used
    Handle alias = NewHandle(length - 2);
    if (!alias)
        return;
    // The cursor already stands behind the volume number, so exactly the alias record is copied.
    std::memcpy(*alias, r.p + r.at, size_t(length - 2));
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    bool placed = false;
    // The folder's own volume is looked up among the scratch drives, with the index held below
    // both the drive count and the array's capacity. A folder that resolves but lies on no listed
    // drive counts as not placed.
    if (ResolveFolderAlias(alias, &vRefNum, &dirID))
        for (int i = 0; i < numDrives && i < kMaxScratchDrives; ++i)
            if (drives[i].vRefNum == vRefNum)
            {
                drives[i].dirID = dirID;
                placed = true;
            }
    if (!placed)
    {
        const AliasRecord* record = reinterpret_cast<const AliasRecord*>(*alias);
        // The path follows the fixed record, and its stated length is limited to the bytes that
        // are there: 300 claimed with 40 present gives 40. The subtraction cannot go below zero
        // because of the length check at the top.
        const size_t pathLength =
            std::min<size_t>(record->pathLength, size_t(GetHandleSize(alias)) - sizeof(AliasRecord));
        const std::string path(reinterpret_cast<const char*>(*alias) + sizeof(AliasRecord), pathLength);
        gScratchFolderProblem +=
            std::string(gScratchFolderProblem.empty() ? "" : "  ") +
            "Zeph™ could not find the scratch folder \"" + path +
            "\" chosen earlier, so temporary files on that disk go to their usual place. "
            "Choose the folder again in Scratch Disks.";
    }
    // The handle is only needed to find the folder, so it is released whether or not a disk took
    // it.
    DisposeHandle(alias);
}

// The alias record of a disk's scratch folder after its 'DSKd', when the folder is not the root.
void WriteScratchFolder(Writer& w, const ScratchDisk& disk)
{
    if (disk.dirID == fsRtDirID)
        return;
    FSSpec spec{};
    AliasHandle alias = nullptr;
    // With no name given, the directory ID alone identifies the folder. If any step fails nothing
    // is written, and the disk has just its 'DSKd' chunk.
    if (FSMakeFSSpec(disk.vRefNum, disk.dirID, nullptr, &spec) != noErr ||
        NewAlias(nullptr, &spec, &alias) != noErr || !alias)
        return;
    const int32_t n = int32_t(GetHandleSize(reinterpret_cast<Handle>(alias)));
    // The length covers the two bytes of the volume number in front of the record.
    w.Header(Tag("DSKa"), 2 + n);
    w.I16(disk.vRefNum);
    w.Raw(*alias, size_t(n));
    DisposeHandle(reinterpret_cast<Handle>(alias));
}

// Works on its own copy of the Reader, so what it consumes does not move the caller's cursor; the
// caller steps on by the chunk's length. The kinds of fixed layout accept a longer chunk and
// ignore the surplus, except the scratch-disk kinds, which have their own rules.
bool ReadChunk(const Chunk& c, Reader r, int32_t length)
{
    switch (c.kind)
    {
    case Kind::Envelope:
    {
        if (length < 2)
            return false;
        int16_t count = r.I16();
        // Tested before the envelope is touched, so a bad count leaves the old points in place.
        // The sum is done in 64 bits; a count of 3 needs 26 bytes.
        if (count < 0 || size_t(count) > kMaxEnvelopePoints || int64_t(count) * 8 + 2 > length)
            return false;
        Envelope& e = *static_cast<Envelope*>(c.data);
        NewEnvelope(&e);
        for (int i = 0; i < count; ++i)
        {
            // Read into named variables first, because the order in which function arguments are
            // evaluated is not fixed and the position must be taken before the level.
            float p = r.F32(), l = r.F32();
            NewSegment(&e, p, l);
        }
        return true;
    }
    case Kind::Int16:
        if (length < 2)
            return false;
        *static_cast<int16_t*>(c.data) = r.I16();
        return true;
    case Kind::Int32:
        if (length < 4)
            return false;
        *static_cast<int32_t*>(c.data) = r.I32();
        return true;
    case Kind::Float:
        if (length < 4)
            return false;
        *static_cast<float*>(c.data) = r.F32();
        return true;
    case Kind::Double2:
        if (length < 16)
            return false;
        static_cast<double*>(c.data)[0] = r.F64();
        static_cast<double*>(c.data)[1] = r.F64();
        return true;
    case Kind::Byte:
    case Kind::PRrp:
        if (length < 1)
            return false;
        *static_cast<uint8_t*>(c.data) = r.p[r.at] ? 1 : 0;
        return true;
    case Kind::Burn:
    {
        if (length < 14)
            return false;
        BurnPrefs& b = *static_cast<BurnPrefs*>(c.data);
        // Both are list indexes, so a negative value from the file becomes the first entry.
        b.deviceIndex = std::max<int16_t>(0, r.I16());
        b.speedIndex = std::max<int16_t>(0, r.I16());
        // The order of this list is the file's layout and must match the list in
        // RUR_PreferencesImage. Nine options and one pad byte after the two indexes make up the 14
        // bytes.
        for (uint8_t* option : {&b.verify, &b.dither, &b.testBurn, &b.underrunProtection, &b.regionsAsTracks,
                                &b.indexPoints, &b.cdText, &b.isrc, &b.appendable})
            *option = r.p[r.at++] ? 1 : 0;
        b.pad = 0;
        return true;
    }
    case Kind::Bytes:
    case Kind::SOOD:
        // A shorter chunk fills the first bytes; bytes beyond the storage are skipped.
        std::memcpy(c.data, r.p + r.at, size_t(std::min(length, c.size)));
        return true;
    case Kind::Point:
    case Kind::Size:
        if (length < 4)
            return false;
        // Both kinds are treated as two consecutive int16. For a Point the first is the vertical
        // coordinate, for the document size it is the width.
        static_cast<int16_t*>(c.data)[0] = r.I16();
        static_cast<int16_t*>(c.data)[1] = r.I16();
        return true;
    case Kind::Color:
    {
        if (length < 6)
            return false;
        RGBColor& col = *static_cast<RGBColor*>(c.data);
        // Components run to 65535, so the signed value is turned back to unsigned: 40000 is stored
        // as 0x9C40, reads as -25536 and becomes 40000 again.
        col.red = uint16_t(r.I16());
        col.green = uint16_t(r.I16());
        col.blue = uint16_t(r.I16());
        return true;
    }
    case Kind::ASIO:
    {
        if (length < 56)
            return false;
        ASIOPrefs a{};
        std::memcpy(a.name, r.p + r.at, 32);
        // The last byte is forced to zero, so the name is terminated even when the file filled all
        // 32 bytes.
        a.name[31] = 0;
        r.at += 32;
        a.inputChannel = r.I16();
        a.outputChannel = r.I16();
        a.bufferIndex = r.I16();
        a.sampleRate = r.F64();
        std::memcpy(a.reserved, r.p + r.at, 8);
        r.at += 8;
        a.active = r.p[r.at];
        a.spare = r.p[r.at + 1];
        ThePreferences().gASIOPrefs = a;
        return true;
    }
    case Kind::SGSS:
    {
        if (length <= 0 || length > kMaxHandleChunk)
            return false;
        // The new handle is made before the old one is released, so a failed allocation leaves the
        // earlier settings usable.
        Handle h = NewHandle(length);
        if (!h)
            return false;
        std::memcpy(*h, r.p + r.at, size_t(length));
        if (ThePreferences().gSGSettingsPrefH)
            DisposeHandle(ThePreferences().gSGSettingsPrefH);
        ThePreferences().gSGSettingsPrefH = h;
        return true;
    }
    case Kind::SHED:
        if (length < 2)
            return false;
        ThePreferences().showEdits = uint8_t(r.I16() & 0xFF);
        return true;
    case Kind::LSMT:
        if (length < 4)
            return false;
        // An int32 of 1500 becomes 1.5 seconds.
        ThePreferences().gLastMarkerSlideTime = float(r.I32()) / 1000.0f;
        return true;
    case Kind::Disks:
    {
        // Stricter than the numeric kinds: the length must match exactly, 2 bytes for 'DSKn' and
        // 'DSKp' and 6 for 'DSKd'.
        if (length != c.size)
            return false;
        int16_t volume = r.I16();
        int32_t folder = c.size == 6 ? r.I32() : 0;
        // A volume that is not among this run's drives changes nothing, and the chunk still counts
        // as read.
        for (int i = 0; i < numDrives && i < kMaxScratchDrives; ++i)
        {
            if (drives[i].vRefNum != volume)
                continue;
            // The presence of the chunk is the information: 'DSKn' marks a disk as not used and
            // 'DSKp' as preferred. A disk without them keeps the state it already had.
            if (c.tag == Tag("DSKn"))
                drives[i].used = 0;
            else if (c.tag == Tag("DSKp"))
                drives[i].preferred = 1;
            else if (folder == fsRtDirID && drives[i].dirID == fsRtDirID)
                drives[i].dirID = folder;
            // A folder inside the volume was named by a folder number of the run that wrote the file;
            // in this run that number names another folder or none, so the disk stays where it is: at
            // its root, or in the user's cache folder. A stored root never takes a disk out of the cache
            // folder: temporary files do not go to a volume's root by default, also after preferences
            // written by a release that put them there.
        }
        return true;
    }
    case Kind::DiskFolder:
        ReadScratchFolder(r, length);
        return true;
    case Kind::Recent:
    {
        // Six bytes is the least that contains the size field AliasSize looks at. The handle keeps
        // the six trailing zeros as well, and AliasSize cuts them off again when saving, so the
        // chunk does not grow with each round: 200 bytes of record are stored as 206 every time.
        if (length < 6 || length > kMaxHandleChunk)
            return false;
        Handle h = NewHandle(length);
        if (!h)
            return false;
        std::memcpy(*h, r.p + r.at, size_t(length));
        Handle& slot = *static_cast<Handle*>(c.data);
        // The slot owns its handle, so the one being replaced is released; a repeated chunk for
        // the same document therefore does not leak.
        if (slot)
            DisposeHandle(slot);
        slot = h;
        return true;
    }
    case Kind::DSPQ:
        return true; // written for older versions, never read back
    }
    return false;
}

OSErr ErrnoToOSErr(int e)
{
    // -34 is the system's disk-full error, -5000 access denied and -36 a general input/output
    // error, which also covers every other cause.
    return e == ENOSPC ? OSErr(-34) : e == EACCES || e == EPERM || e == EROFS ? OSErr(-5000) : OSErr(-36);
}

} // namespace

// Can run more than once in a session, and ReadPreferences does call it again after a failed read.
// It therefore releases the handles the settings own instead of just overwriting them.
void RUR_DefaultPreferences()
{
    gUndoStepLimit = kDefaultUndoStepLimit;
    SetEnvelope(ThePreferences().pannerEnvelope, 0, 0.5f, 1, 0.5f);
    SetEnvelope(ThePreferences().fadeInEnvelope, 0, 0, 1, 1);
    SetEnvelope(ThePreferences().fadeOutEnvelope, 0, 1, 1, 0);
    SetEnvelope(ThePreferences().VSTEnvelope, 0, 1, 1, 1);
    SetEnvelope(ThePreferences().gMeterCalibrationEnvelope, 0, 0.5f, 1, 0.5f);
    SetEnvelope(ThePreferences().blendEnvelope, 0, 0, 1, 1);
    ThePreferences().gSnapMode = 1;
    TheFileFormats().save.gShowExtensions = 0;
    ThePreferences().gHideAll = 0;
    PStrFromUTF8("y=x", ThePreferences().gCustomSnapExpression);
    // All 256 bytes go into the file, so whatever follows the text is zeroed. "y=x" has length 3:
    // clearing starts at byte 4 and covers 252 bytes, exactly to the end.
    std::memset(ThePreferences().gCustomSnapExpression + 1 + ThePreferences().gCustomSnapExpression[0], 0,
                255 - ThePreferences().gCustomSnapExpression[0]);
    TheDialogs().tempo.gMFTTempo = 120.0f;
    TheDialogs().tempo.gMFTMeterTop = 4;
    TheDialogs().tempo.gMFTMeterBottom = 4;
    TheDialogs().tempo.gMFTCustomBars = 1;
    TheDialogs().tempo.gMFTEvery = 1;
    TheDialogs().tempo.gMFTFillSelection = 1;
    ThePreferences().OurVolume = 7;
    ThePreferences().gMasterVolume = 1.0f;
    ThePreferences().gOpenAfterSaveRec = 1;
    ThePreferences().gAsyncSCSIPref = 1;
    gBlendInMilliseconds = 100;
    gBlendIsLinear = 0;
    ThePreferences().gLastTheme = 20; // the default colours are no theme of the table
    ThePreferences().gToolbarIconSize = 0.5f;
    // Disposed before the pointer is cleared, since nothing else here keeps hold of the handle.
    if (ThePreferences().gSGSettingsPrefH)
        DisposeHandle(ThePreferences().gSGSettingsPrefH);
    ThePreferences().gSGSettingsPrefH = nullptr;
    std::memset(ThePreferences().gSoundOutDeviceNamePref, 0, sizeof ThePreferences().gSoundOutDeviceNamePref);
    ThePreferences().gLAMEQuality = 2;
    ThePreferences().gShowOverlay = ThePreferences().gFloatVSTPref = ThePreferences().gFloatTransportPref =
        ThePreferences().gFloatToolbarPref = ThePreferences().gFloatMoviePref = 0;
    ThePreferences().gFloatContentsPref = 1;
    ThePreferences().gOpenOnLaunch = 1;
    ThePreferences().gRMSNParams[0] = -10.0;
    ThePreferences().gRMSNParams[1] = -0.1;
    std::memset(ThePreferences().gSSParams, 0, sizeof ThePreferences().gSSParams);
    // Laid out by hand in file order: two single bytes, a double at offset 2, then six floats from
    // offset 10 to 33. The rest stays zero.
    ThePreferences().gSSParams[0] = 1;
    ThePreferences().gSSParams[1] = 1;
    PutF64(ThePreferences().gSSParams + 2, 44100.0);
    const float ss[6] = {-20.0f, 2.0f, 20.0f, 100.0f, 0.05f, 4.0f};
    for (int i = 0; i < 6; ++i)
        PutF32(ThePreferences().gSSParams + 10 + 4 * i, ss[i]);
    ThePreferences().gTileMode = ThePreferences().gStackMode = 0;
    for (int i = 0; i < 32; ++i)
        ThePreferences().gMIDIInputPrefs[i] = ThePreferences().gMIDIOutputPrefs[i] = -1;
    ThePreferences().gVolumeUnitsPref = 1;
    ThePreferences().gShadeAmount = 60;
    ThePreferences().gAutoLatency = 1;
    gComputeFileMax = 0;
    ThePreferences().gAppMetersPref = 2;
    ThePreferences().gASIOPrefs = ASIOPrefs{};
    ThePreferences().gASIOPrefs.sampleRate = -1.0;
    ThePreferences().gASIOPrefs.active = 1;
    ThePreferences().gUseShadows = 1;
    ThePreferences().gRTSRCQuality = 3;
    TheFileFormats().dither.gWhichPOWR = 4;
    ThePreferences().gSGRecordRateL = 44100;
    ThePreferences().gSGRecordBits = 16;
    ThePreferences().gOpenRippedTracks = 1;
    ThePreferences().gSGRecordChannels = 1;
    ThePreferences().gShowMarkerTimes = 0;
    ThePreferences().gBurnPrefs = BurnPrefs{};
    ThePreferences().gBurnPrefs.regionsAsTracks = 1;
    ThePreferences().gBufferSizePref = 65536;
    ThePreferences().gDocBufferSizePref = 131072;
    ThePreferences().mousePosMode = 2;
    ThePreferences().sampleValueMode = 0;
    ThePreferences().gAutoSnap = 1;
    ThePreferences().gUseCDDB = 0;
    ThePreferences().gSWAQuality = 1;
    ThePreferences().lastCrossfadeLength = 100;
    ThePreferences().gDrawSmoothingAmount = 0;
    ThePreferences().gRecordWithVST = ThePreferences().gASIOUseSMMonitor = 0;
    std::memset(ThePreferences().gOurRecordState, 0, sizeof ThePreferences().gOurRecordState);
    // The first two bytes become 00 01, a big-endian 1, as the block is stored unswapped.
    PutI16(ThePreferences().gOurRecordState, 1);
    ThePreferences().gShowRML = 0;
    ThePreferences().gShowMIDI = 1;
    ThePreferences().gAudioDocumentLiveResize = 0;
    ThePreferences().gShowToolbar = 1;
    ThePreferences().gShowTransport = 1; // not kept in the file: the Transport shows at every start
    ThePreferences().gDefaultInXFadeTime = ThePreferences().gDefaultOutXFadeTime = 0.0f;
    std::memset(ThePreferences().gMPEGTag, 0, sizeof ThePreferences().gMPEGTag);
    ThePreferences().gToolbarLayout1 = ThePreferences().gToolbarLayout2 = 0;
    ThePreferences().gToolbarHorizontal = 1;
    ThePreferences().gShowOverview = 1;
    ThePreferences().gPeakHoldTime = ThePreferences().gClipTime = 180;
    ThePreferences().gMIDIWindowPosition = Point{-1, -1};
    ThePreferences().toolbarPosition = Point{44, 6};
    // Stands in when no main screen is reported. A Rect lists top, left, bottom, right, so this is
    // 1024 wide and 768 high.
    Rect screen{0, 0, 768, 1024};
    if (GDHandle device = GetMainDevice())
        screen = (*device)->gdRect;
    // The toolbar is 10 narrower than the screen: a width of 1024 gives a height of 32 and a width
    // of 1014.
    ThePreferences().toolbarSize = Point{32, int16_t(screen.right - screen.left - 10)};
    ThePreferences().gTransportPosition = Point{-1, -1};
    ThePreferences().gTransportLength = -1;
    ThePreferences().modePosition = Point{100, 100};
    ThePreferences().contentsPosition = Point{100, 200};
    ThePreferences().preferredDocumentSize[0] = 537;
    ThePreferences().preferredDocumentSize[1] = 303;
    ThePreferences().scrollWhilePlay = 1;
    ThePreferences().gZoomAmount = 150;
    ThePreferences().animateWhilePlay = 0;
    ThePreferences().lastGotoTime = 0;
    ThePreferences().gToSamplerLSOffset = ThePreferences().gToSamplerLEOffset =
        ThePreferences().gFromSamplerLSOffset = ThePreferences().gFromSamplerLEOffset = 0;
    ThePreferences().gPlugInReserveK = 1024;
    ThePreferences().showEdits = 0;
    ThePreferences().gUseNetworkDisks = 0;
    ThePreferences().gLastMarkerSlideTime = 0;
    ThePreferences().gNotepadMakeRegions = 0;
    // Colour numbers when a file exists but does not give them.
    ThePreferences().lastWaveColor = 6;
    ThePreferences().lastPLWaveColor = 3;
    ThePreferences().lastBackColor = 0;
    ThePreferences().lastRegionColor = 10;
    ThePreferences().lastMarkerColor = 2;
    ThePreferences().lastLoopColor = 5;
    ThePreferences().autoImportDualMono = 1;
    ThePreferences().preferredUnits = 1;
    ThePreferences().OpenDocumentMaxSeconds = 10.0f;
    ThePreferences().dspQualityPref = 4;
    ThePreferences().dspWindowSizePref = 30;
    ThePreferences().ScrubbingTime = 4;
    for (RGBColor& c : ThePreferences().gUserColors)
        c = RGBColor{40000, 40000, 40000};
    ThePreferences().prerollTime = ThePreferences().postrollTime = 1000;
    ClearRecent();
    ThePreferences().gPrimeRTRarezero = 1;
    // Means that no user file has been taken yet. RUR_ApplyPreferencesImage clears it once it
    // accepts the format number, so a start without a file leaves it set.
    ThePreferences().gNoUserPrefs = 1;
}

// Reading passes false, so merely starting the program does not ask for the folder to be created;
// saving passes true. An empty string means the folder could not be found or named, and both
// callers test for it.
std::string RUR_PreferencesPath(bool create)
{
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (FindFolder(kOnSystemDisk, kPreferencesFolderType, create ? kCreateFolder : kDontCreateFolder,
                   &vRefNum, &dirID) != noErr)
        return {};
    FSSpec spec;
    FSRef ref;
    uint8_t path[1024];
    // Turns the folder's volume and ID into a path in three steps. A path that does not fit the
    // buffer fails like any other error.
    if (FSMakeFSSpec(vRefNum, dirID, nullptr, &spec) != noErr || FSpMakeFSRef(&spec, &ref) != noErr ||
        FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    return std::string(reinterpret_cast<char*>(path)) + "/" + kPrefsFileName;
}

// Has three outcomes: true with no problem text when all was read, true with a text when the
// format is too old and nothing was applied, and false when the bytes are damaged. In the last
// case the chunks before the damage have already changed settings, so the caller must restore the
// defaults.
bool RUR_ApplyPreferencesImage(const std::vector<uint8_t>& image, std::string* problem)
{
    if (image.size() < 2)
    {
        *problem = "the file is empty";
        return false;
    }
    Reader r{image.data(), image.size()};
    int16_t version = r.I16();
    if (version < kPrefsVersion)
    {
        // An older format (or bytes that were never a preferences file): ignored as a whole, and
        // the user is told that the defaults stand.
        *problem = "it is in an older or unknown format";
        return true;
    }
    // From here the contents count as the user's own preferences, even if a later chunk turns out
    // to be broken.
    ThePreferences().gNoUserPrefs = 0;
    while (r.at < r.n)
    {
        // A tag and a length take 8 bytes; fewer than that at the end means the file was cut off.
        if (!r.Has(8))
        {
            *problem = "a chunk's header is cut short";
            return false;
        }
        uint32_t tag = uint32_t(r.I32());
        int32_t length = r.I32();
        const Chunk* chunk = nullptr;
        for (const Chunk& c : Table())
        {
            if (c.tag == tag)
            {
                chunk = &c;
                break;
            }
        }
        // Applies only to tags missing from the table. The 8 bytes come on top of the header
        // already consumed, so such a chunk takes 16 in all.
        if (!chunk && length <= 0)
        {
            // An unknown chunk without a length: step over 8 bytes, as older readers did.
            if (!r.Has(8))
            {
                *problem = "a chunk is cut short";
                return false;
            }
            r.at += 8;
            continue;
        }
        // Guarantees that ReadChunk finds all length bytes in the image. A known tag with a
        // negative length also ends here; a known tag with length zero passes and is left to
        // ReadChunk.
        if (length < 0 || !r.Has(size_t(length)))
        {
            *problem = "a chunk runs past the end of the file";
            return false;
        }
        if (chunk)
            ReadChunk(*chunk, r, length); // a chunk that does not fit is skipped
        // Moves by the stated length whether or not the chunk was accepted, so one that does not
        // fit cannot shift the reading of those after it.
        r.at += size_t(length);
    }
    return true;
}

namespace
{

// Set while the file in place must not be replaced at quit: one written by a newer version, or one
// that could not be moved aside.
bool sLeaveFileAlone = false;
// Set when the user was told at start-up that something other than a file stands in the file's place.
bool sToldNotAFile = false;

// Moves a file that could not be read aside, so that saving at quit does not destroy it: to
// "<name>.damaged", or "<name>.damaged 2" and on when that is taken. The new name, or empty when it
// could not be moved.
std::string KeepDamagedFile(const std::string& path)
{
    // The number appears from the second try on: ".damaged", then ".damaged 2", up to ".damaged
    // 100". If all are taken the result is empty.
    for (int n = 1; n <= 100; ++n)
    {
        const std::string kept = path + ".damaged" + (n > 1 ? " " + std::to_string(n) : std::string());
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link that leads nowhere also counts as a
        // name in use and is not overwritten by the rename.
        if (::lstat(kept.c_str(), &st) == 0)
            continue;
        // A failed rename ends the search at once, and the file is still under its old name.
        if (::rename(path.c_str(), kept.c_str()) != 0)
            return {};
        // The file's ._ companion (type and creator) goes with it, so nothing is left under the old name.
        const size_t slash = path.rfind('/');
        // The path always has a slash here, since RUR_PreferencesPath puts one before the file
        // name. The folder part keeps it, so the companion's prefix can be inserted between folder
        // and name.
        const std::string folder = path.substr(0, slash + 1), name = path.substr(slash + 1);
        const std::string keptName = kept.substr(slash + 1);
        ::rename((folder + "._" + name).c_str(), (folder + "._" + keptName).c_str());
        return kept;
    }
    return {};
}

// What the user is told at start-up when the file could not be used: what was wrong, and where the
// file went.
std::string DamagedMessage(const std::string& problem, const std::string& path)
{
    // Kept short: the alert holds 255 characters.
    const std::string kept = KeepDamagedFile(path);
    // The file has already been moved by the time the message is worded, so building this text
    // changes the disk and must happen just once for each failed read.
    if (kept.empty())
    {
        // Makes SavePreferences return without writing, as the file still in place could otherwise
        // be lost.
        sLeaveFileAlone = true;
        return "Zeph™ could not read its preferences file (" + problem +
               "): every preference has its default value.  The file could not be set aside, so it is left "
               "as it is and settings are not saved this time.";
    }
    // Shows only the new file name without its folder, which helps to stay within the alert's
    // limit.
    return "Zeph™ could not read its preferences file (" + problem +
           "): every preference has its default value.  The file was kept as \"" +
           kept.substr(kept.rfind('/') + 1) + "\".";
}

} // namespace

// Returns 1 on every path; trouble is reported through the two message strings. Apart from opening
// and checking the file, the order matters: defaults, then chunks, then Validate over the result.
int16_t ReadPreferences()
{
    // Messages and flags of an earlier call are dropped, so they describe this read alone.
    gPrefsReadProblem.clear();
    gScratchFolderProblem.clear();
    sLeaveFileAlone = false;
    sToldNotAFile = false;
    RUR_DefaultPreferences();
    std::string path = RUR_PreferencesPath(false);
    // Opened without waiting: a FIFO in the file's place would otherwise block the start for ever.
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    // The open descriptor is examined rather than the path, so the check applies to the very
    // object that would be read. A folder or a FIFO ends here.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
    {
        ::close(fd);
        RUR_DefaultPreferences();
        ThePreferences().gNoUserPrefs = 0;
        Validate();
        gPrefsReadProblem =
            "Zeph™ could not read its preferences file: something that is not a file stands in "
            "its place, so the defaults stand and settings cannot be saved.  Move or rename it: " +
            path;
        // Keeps SavePreferences from showing its own alert about the same obstacle later on.
        sToldNotAFile = true;
        return 1;
    }
    // The colour numbers by the screen's depth (this screen is always deeper than 4 bits): the
    // defaults that stand without a file and for a file of the current format that holds no colours.
    const auto depthColours = []
    {
        // Fixed to true, so the first value of each pair is the one used: 11 for waves, 4 for
        // loops and 3 for regions.
        const bool deep = true;
        ThePreferences().lastWaveColor = deep ? 11 : 10;
        ThePreferences().lastPLWaveColor = deep ? 3 : 6;
        ThePreferences().lastBackColor = 0;
        ThePreferences().lastLoopColor = deep ? 4 : 10;
        ThePreferences().lastMarkerColor = 10;
        ThePreferences().lastRegionColor = deep ? 3 : 0;
    };
    // No file could be opened, so the defaults stand with the depth colours on top, and no message
    // is left.
    if (fd < 0)
    {
        depthColours();
        Validate();
        return 1;
    }
    std::vector<uint8_t> image;
    bool readOK = true;
    uint8_t buffer[8192];
    for (;;)
    {
        ssize_t k = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal has failed in name only and is repeated.
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
        {
            readOK = false;
            break;
        }
        if (k == 0)
            break;
        image.insert(image.end(), buffer, buffer + k);
        // Checked after each block, so memory use stops at most one buffer beyond the limit. Such
        // a file is then handled like an unreadable one and set aside.
        if (image.size() > kMaxPrefsFileSize)
        {
            readOK = false;
            break;
        }
    }
    ::close(fd);
    std::string problem;
    if (!readOK)
        problem = "the file cannot be read";
    // Looked at before the chunks are applied, because the colours and the choice of path below
    // depend on it. An image under two bytes counts as 0, and RUR_ApplyPreferencesImage then
    // reports it as empty.
    const int16_t version = image.size() >= 2 ? int16_t(uint16_t(image[0]) << 8 | image[1]) : 0;
    // Must come before the chunks are applied, so colours given in the file replace these. With an
    // older format the colour numbers from RUR_DefaultPreferences stay.
    if (readOK && version >= kPrefsVersion)
        depthColours();
    // A newer version's file: what this version understands is read, and the file itself is left
    // untouched, so the newer version finds it as it wrote it. Bytes whose chunks do not hold together
    // are no newer file but a damaged one, whatever their first word says.
    if (readOK && version > kPrefsVersion && RUR_ApplyPreferencesImage(image, &problem) && problem.empty())
    {
        ThePreferences().gNoUserPrefs = 0;
        // Saving would write only the chunks in this version's table, and whatever else the newer
        // file holds would be gone.
        sLeaveFileAlone = true;
        Validate();
        gPrefsReadProblem =
            "Your preferences file was written by a newer version of Zeph™ (format " +
            std::to_string(version) +
            "): the settings this version knows were read from it, and the file is left as it "
            "is, so settings changed now are not saved.";
        return 1;
    }
    // The version is tested again so that a newer file that has just proved damaged is not applied
    // a second time; it falls through to the defaults with its problem text intact.
    if (readOK && version <= kPrefsVersion && RUR_ApplyPreferencesImage(image, &problem))
    {
        // Reached with a text only for an older format. The file is moved aside here too, so the
        // save at quit does not replace it.
        if (!problem.empty())
            gPrefsReadProblem = DamagedMessage(problem, path);
        // Each recent document is named after the file its alias finds; one that is gone keeps no name.
        for (int i = 0; i < kRecentDocuments; ++i)
        {
            FSSpec spec{};
            std::string whole;
            if (ThePreferences().lastDocument[i] && !ThePreferences().lastDocumentName[i] &&
                RetrieveAliasToFSSpec(reinterpret_cast<AliasHandle>(ThePreferences().lastDocument[i]),
                                      &spec) == noErr &&
                RUR_LongFileName(spec, &whole))
                ThePreferences().lastDocumentName[i] = std::move(whole);
        }
        Validate();
        return 1;
    }
    // Needed even though the defaults were set at the start: the chunks before the damage may
    // already have been applied.
    RUR_DefaultPreferences();
    ThePreferences().gNoUserPrefs = 0;
    Validate();
    gPrefsReadProblem = DamagedMessage(problem, path);
    return 1;
}

// The counterpart of RUR_ApplyPreferencesImage. It takes the settings as they are at the moment of
// the call and touches no file, so each save writes a complete image and not just the changes.
std::vector<uint8_t> RUR_PreferencesImage()
{
    Writer w;
    // Has to be the first two bytes, since the reader decides by them whether to look at any
    // chunk.
    w.I16(kPrefsVersion);
    for (const Chunk& c : Table())
    {
        switch (c.kind)
        {
        case Kind::Envelope:
            WriteEnvelope(w, c.tag, *static_cast<const Envelope*>(c.data));
            break;
        case Kind::Int16:
        case Kind::DSPQ:
            w.Header(c.tag, 2);
            w.I16(*static_cast<const int16_t*>(c.data));
            break;
        case Kind::Int32:
            w.Header(c.tag, 4);
            w.I32(*static_cast<const int32_t*>(c.data));
            break;
        case Kind::Float:
            w.Header(c.tag, 4);
            w.F32(*static_cast<const float*>(c.data));
            break;
        case Kind::Double2:
            w.Header(c.tag, 16);
            w.F64(static_cast<const double*>(c.data)[0]);
            w.F64(static_cast<const double*>(c.data)[1]);
            break;
        case Kind::Byte:
            w.Header(c.tag, 1);
            w.U8(*static_cast<const uint8_t*>(c.data) ? 1 : 0);
            break;
        case Kind::Burn:
        {
            const BurnPrefs& b = *static_cast<const BurnPrefs*>(c.data);
            w.Header(c.tag, 14);
            w.I16(b.deviceIndex);
            w.I16(b.speedIndex);
            // The order matches ReadChunk, and the closing zero is the pad byte. It is written as
            // uint8_t(0) because a braced list in a range loop needs elements of a single type.
            for (uint8_t option : {b.verify, b.dither, b.testBurn, b.underrunProtection, b.regionsAsTracks,
                                   b.indexPoints, b.cdText, b.isrc, b.appendable, uint8_t(0)})
                w.U8(option);
            break;
        }
        case Kind::Bytes:
            w.Header(c.tag, c.size);
            w.Raw(c.data, size_t(c.size));
            break;
        case Kind::SOOD:
        {
            Str255 name{};
            // A device that plays for this run in place of the saved one that failed at start-up
            // is not the person's choice: the saved name stays.
            if (gOutputDeviceStandsIn || !RUR_OutputDeviceName(gSoundOutputDevice, name))
                std::memcpy(name, ThePreferences().gSoundOutDeviceNamePref,
                            sizeof name); // no such device: keep the saved name
            w.Header(c.tag, 256);
            w.Raw(name, 256);
            break;
        }
        case Kind::Point:
        case Kind::Size:
            w.Header(c.tag, 4);
            w.I16(static_cast<const int16_t*>(c.data)[0]);
            w.I16(static_cast<const int16_t*>(c.data)[1]);
            break;
        case Kind::Color:
        {
            const RGBColor& col = *static_cast<const RGBColor*>(c.data);
            w.Header(c.tag, 6);
            // The cast keeps the 16 bits as they are; the reader turns them back into an unsigned
            // value.
            w.I16(int16_t(col.red));
            w.I16(int16_t(col.green));
            w.I16(int16_t(col.blue));
            break;
        }
        case Kind::ASIO:
            w.Header(c.tag, 56);
            Image(w, ThePreferences().gASIOPrefs);
            break;
        case Kind::SGSS:
            // Without settings no chunk is written at all, and the next read then keeps the null
            // handle of the defaults.
            if (ThePreferences().gSGSettingsPrefH)
            {
                Size n = GetHandleSize(ThePreferences().gSGSettingsPrefH);
                w.Header(c.tag, int32_t(n));
                w.Raw(*ThePreferences().gSGSettingsPrefH, size_t(n));
            }
            break;
        case Kind::SHED:
            w.Header(c.tag, 2);
            w.I16(ThePreferences().showEdits);
            break;
        case Kind::LSMT:
            w.Header(c.tag, 4);
            // Converting a float that does not fit an int32 is undefined, so such values become 0.
            // Below 2,000,000 seconds the product stays under 2,000,000,000, within the limit of
            // 2,147,483,647; 1.5 seconds gives 1500.
            w.I32(std::isfinite(ThePreferences().gLastMarkerSlideTime) &&
                          std::fabs(ThePreferences().gLastMarkerSlideTime) < 2e6f
                      ? int32_t(ThePreferences().gLastMarkerSlideTime * 1000.0f)
                      : 0);
            break;
        case Kind::Disks:
            // Written once per drive, in table order, at the place of the first scratch-disk tag.
            if (c.tag != Tag("DSKn"))
                break;
            // With two drives, the second one unused, this yields 'DSKd' for the first, then
            // 'DSKn' and 'DSKd' for the second. The table rows for 'DSKp' and 'DSKd' add nothing
            // of their own.
            for (int i = 0; i < numDrives && i < kMaxScratchDrives; ++i)
            {
                if (!drives[i].used)
                {
                    w.Header(Tag("DSKn"), 2);
                    w.I16(drives[i].vRefNum);
                }
                if (drives[i].preferred)
                {
                    w.Header(Tag("DSKp"), 2);
                    w.I16(drives[i].vRefNum);
                }
                w.Header(Tag("DSKd"), 6);
                w.I16(drives[i].vRefNum);
                w.I32(drives[i].dirID);
                // Comes after the disk's 'DSKd', so when the file is read the resolved folder has
                // the last word on that disk.
                WriteScratchFolder(w, drives[i]);
            }
            break;
        case Kind::DiskFolder:
            break; // written with the disk's other chunks
        case Kind::Recent:
        {
            Handle h = *static_cast<const Handle*>(c.data);
            if (!h)
                break;
            // Only the record itself is copied, without the zeros a handle read from the file
            // still carries. The header counts those six again because they are appended anew.
            int32_t n = AliasSize(h);
            w.Header(c.tag, n + 6);
            w.Raw(*h, size_t(n));
            for (int k = 0; k < 6; ++k)
                w.U8(0);
            break;
        }
        case Kind::PRrp:
            break; // understood when read, never written
        }
    }
    return w.out;
}

// Gives up before building anything if the file must stay. It also returns noErr when a file is
// left alone on purpose, so that result does not prove that something was written.
OSErr SavePreferences()
{
    std::string path = RUR_PreferencesPath(true);
    if (path.empty())
        return OSErr(-43); // no Preferences folder: nothing is written
    // A newer version's file, or a damaged one that could not be set aside, stays as it is (the
    // user was told as the program started).
    if (sLeaveFileAlone)
        return noErr;
    // Something that is not a file in the file's place is never replaced: the user is told what it
    // is and what to do, in words.
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes. If nothing is there yet the
    // call fails and saving goes on.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        // Only the alert is left out when the user was told at start-up; the error is returned
        // either way.
        if (!sToldNotAFile)
            ErrMessText(("Zeph™ could not save its preferences: something that is not a file stands in their "
                         "place.  Move or rename it to have settings saved: " +
                         path)
                            .c_str(),
                        0);
        return OSErr(-36);
    }
    // The full contents exist before the file on disk is touched.
    std::vector<uint8_t> image = RUR_PreferencesImage();
    // Only the user reads and writes the preferences file.
    const int error = platform::ReplaceFileContents(
        path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), 0600);
    // The replacement reports an errno value, with 0 for success, which is translated for the
    // system's error text.
    if (error != 0)
    {
        const OSErr err = ErrnoToOSErr(error);
        FileErrorText(err, "Writing preferences file.");
        return err;
    }
    // Type and creator are set once the contents are in place. A failure here is passed over,
    // since the settings themselves are already stored.
    FSSpec spec;
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr &&
        FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) == noErr)
    {
        FInfo info{};
        // The present Finder information is fetched first, so the fields other than type and
        // creator are written back unchanged.
        if (FSpGetFInfo(&spec, &info) == noErr)
        {
            info.fdType = 0x50524546;    // 'PREF'
            info.fdCreator = 0x76655641; // 'veVA'
            FSpSetFInfo(&spec, &info);
        }
    }
    // Placed after the write has succeeded, so the noted list matches what the file holds.
    RUR_NoteRecentListStored();
    return noErr;
}

// Hands the dialogs a function pointer, so they can save without calling this code by name.
void RUR_InstallPrefsFileHooks(DialogsUpcalls::Shell& dialogs)
{
    dialogs.savePreferences = &SavePreferences;
}

namespace
{

// The recent documents as the preferences file holds them: as they were last read from it or written.
Handle sRecentStored[kRecentDocuments] = {};

} // namespace

// Copies the handles and not the records behind them, so the snapshot owns nothing and must not be
// disposed. ReadPreferences does not call it, so taking the snapshot after a read is up to the
// caller; before the first call every entry is null.
void RUR_NoteRecentListStored()
{
    std::copy(std::begin(ThePreferences().lastDocument), std::end(ThePreferences().lastDocument),
              std::begin(sRecentStored));
}

// Compares handle by handle and in order, so a document moved to another place counts as a change,
// while new contents in the same handle do not. When saving fails or is skipped, the snapshot
// stays old and the next call tries again.
void RUR_StoreChangedRecentList()
{
    if (!std::equal(std::begin(ThePreferences().lastDocument), std::end(ThePreferences().lastDocument),
                    std::begin(sRecentStored)))
        SavePreferences();
}
