#include "editor/navigation/rur_open_dialog.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_time.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_win.h"
#include "editor/navigation/navigation.h"
#include "editor/navigation/rur_nav_items.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/base/byte_order.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The open dialog's preview: the selected file described in three lines, and its Play button.

namespace
{

// A line of the preview: at most 255 bytes and a zero.
void PutLine(char* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PutLine(char* line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, 256, format, args);
    va_end(args);
}

// What the preview says of a type it does not open; null for types it says nothing of.
const char* KindOfType(OSType type)
{
    static const struct
    {
        OSType type;
        const char* kind;
    } kKinds[] = {
        {platform::FourCC("MooV"), "QuickTime Media"},
        {platform::FourCC("redB"), "Raw Audio file"},
        {platform::FourCC("trak"), "CD Audio Track"},
        {platform::FourCC("PlV2"), "Zeph\xE2\x84\xA2 Playlist"},
        {platform::FourCC("PlV5"), "Zeph\xE2\x84\xA2 Playlist"},
        {platform::FourCC("Play"), "Zeph\xE2\x84\xA2 Playlist"},
        {platform::FourCC("sfil"), "System 7 Sound"},
        {platform::FourCC("CDa2"), "JAM Image"},
        {platform::FourCC("ULAW"), ".au File"},
        {platform::FourCC(" paf"), "E-mu PARIS audio file"},
    };
    for (const auto& k : kKinds)
        if (k.type == type)
            return k.kind;
    return nullptr;
}

// The preview's note on a file of an audio type that it could not read.
constexpr const char* kNoPreview = "No preview: this file could not be read.";

// Whether the preview can play a described file: only through an installed player.
bool PreviewCanPlay()
{
    return TheNavigation().preview.sPlayer && TheNavigation().preview.sPlayer->start &&
           TheNavigation().preview.sPlayer->playing && TheNavigation().preview.sPlayer->stop;
}

void TitlePlayButton(NavCBRecPtr params, const char* title)
{
    ControlRef c = params ? RUR_NavCustomControl(params, kPlayButton) : nullptr;
    if (!c)
        return;
    CFStringRef text = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
    SetControlTitleWithCFString(c, text);
    CFRelease(text);
    Draw1Control(c);
}

void ShowLine(NavCBRecPtr params, int16_t item, const char* utf8)
{
    ControlRef c = RUR_NavCustomControl(params, item);
    if (!c)
        return;
    CFStringRef text = CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
    if (!text)
        text = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
    SetControlData(c, 0, kControlStaticTextCFStringTag, sizeof text, &text);
    CFRelease(text);
    Draw1Control(c);
}

} // namespace

void RUR_EndPreview(NavCBRecPtr params, bool stop)
{
    if (!TheNavigation().preview.sPlaying || !PreviewCanPlay() ||
        (!stop && TheNavigation().preview.sPlayer->playing()))
        return;
    TheNavigation().preview.sPlayer->stop();
    TheNavigation().preview.sPlaying = false;
    TitlePlayButton(params, "Play");
}

void RUR_PreviewPlayButton(NavCBRecPtr params)
{
    if (TheNavigation().preview.sPlaying)
    {
        RUR_EndPreview(params, true);
        return;
    }
    if (!PreviewCanPlay() || TheNavigation().dialogs.gOpenFSSpec.name[0] == 0 ||
        !TheNavigation().preview.sPlayer->start(TheNavigation().dialogs.gOpenFSSpec))
        return;
    TheNavigation().preview.sPlaying = true;
    TitlePlayButton(params, "Stop");
}

void RUR_PreviewSelection(NavCBRecPtr params)
{
    RUR_EndPreview(params, true);
    const auto* selection = static_cast<const AEDescList*>(params->eventData.eventDataParms.param);
    char lines[3][256] = {};
    bool described = false;
    AEDesc item{typeNull, nullptr};
    FSSpec spec{};
    if (selection && AEGetNthDesc(selection, 1, typeFSS, nullptr, &item) == noErr &&
        GetFSSpecInfoFromAEDesc(&item, &spec) == noErr)
    {
        TheNavigation().dialogs.gOpenFSSpec = spec;
        described = CustomShowFileInfo(spec, lines[0], lines[1], lines[2]);
    }
    else
        TheNavigation().dialogs.gOpenFSSpec = FSSpec{};
    AEDisposeDesc(&item);
    for (int16_t i = 0; i < 3; ++i)
        ShowLine(params, int16_t(kFirstInfoLine + i), lines[i]);
    RUR_NavSetActive(RUR_NavCustomControl(params, kPlayButton), described && PreviewCanPlay());
}

Boolean CustomShowFileInfo(FSSpec spec, char line1[256], char line2[256], char line3[256])
{
    line1[0] = line2[0] = line3[0] = 0;
    Str255 name;
    std::memcpy(name, spec.name, size_t(spec.name[0]) + 1);
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = spec.vRefNum;
    pb.hFileInfo.ioDirID = spec.parID;
    pb.hFileInfo.ioFDirIndex = 0;
    if (PBGetCatInfoSync(&pb) != noErr || (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask))
        return false;
    const FInfo& info = pb.hFileInfo.ioFlFndrInfo;
    StandardFileReply reply{};
    reply.sfFile = spec;
    OSType type = ResolveExtensionSuffix(&reply);
    if (type == platform::FourCC("????"))
        type = info.fdType;
    if (type != platform::FourCC("AIFF") && type != platform::FourCC("Sd2f") &&
        type != platform::FourCC("WAVE") && type != platform::FourCC(".WAV"))
    {
        if (const char* kind = KindOfType(type))
            PutLine(line1, "%s", kind);
        return false;
    }

    // The file is opened and its header read as the editor opens any audio file, into a record of
    // its own: no document is made for it.
    const RURHeaderRecord header = availRUR ? RUR_NewHeaderRecord() : nullptr;
    if (!header)
        return false;
    int16_t slot = -1;
    {
        // Selecting a file only looks at it: why a damaged file does not open is said once, by the
        // open that Open starts, and the preview says no more than that it has nothing to show.
        const RURQuietReports quiet;
        slot = RUR_New(&reply, header.get());
    }
    if (slot < 0)
    {
        PutLine(line1, "%s", kNoPreview);
        return false;
    }
    RURFile* file = &availRUR[slot];
    const char* channels = file->channels == 2 ? "Stereo" : "Mono";
    const char* format = "%06.02fHz %d bit %s WAVE"; // 'WAVE', or '.WAV' from the name's ending
    if (type == platform::FourCC("AIFF"))
        format = info.fdCreator == platform::FourCC("SSOL")
                     ? "%06.02fHz %d bit %s Sonic Solutions AIFF File Format"
                     : "%06.02fHz %d bit %s AIFF";
    else if (type == platform::FourCC("Sd2f"))
        format = info.fdCreator == platform::FourCC("CDa2") ? "%06.02fHz %d bit %s JAM Image"
                                                            : "%06.02fHz %d bit %s Sound Designer Type II";
    PutLine(line1, format, file->rate, int(file->bits), channels);
    char duration[128] = "";
    // The duration in the display unit the Units menu chose. A damaged header may give no rate; its
    // duration is then left blank.
    if (file->rate > 0)
        RUR_MakeTimeString(nullptr, file->rate, file->frames, false, ThePreferences().mousePosMode, duration,
                           false);
    PutLine(line2, "Duration = %s", duration);
    const char compression[5] = {char(file->compressionType >> 24), char(file->compressionType >> 16),
                                 char(file->compressionType >> 8), char(file->compressionType), 0};
    PutLine(line3, "Compression = %s", compression);
    RUR_Kill(file, true);
    return true;
}
