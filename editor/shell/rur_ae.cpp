#include "editor/shell/rur_ae.h"

#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_prefsdialogs.h"
#include "editor/dialogs/rur_status.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_win.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_dispatch_state.h"
#include "editor/shell/rur_open.h"
#include "editor/windows/rur_win_open.h"
#include "platform/base/byte_order.h"
#include "platform/base/utf8_cut.h"
#include "platform/files/files.h"
#include "platform/launch/hand_off.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/CarbonEvents.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <utility>

uint8_t gShowOpenStatus = 0, gDisableGUITasks = 0;
char sv[256] = {0}, sf[256] = {0};
Ptr gTheResults = nullptr, gBuffer = nullptr;

namespace
{

constexpr OSType Type(const char (&t)[5])
{
    return platform::FourCC(t);
}

constexpr const char* kApplicationName = "Zeph";
constexpr AEKeyword keyMissedKeywordAttr = Type("miss");
constexpr OSErr errAEParamMissed = -1715;

constexpr size_t kMaxDeliveredKept = 1024;
std::vector<std::string> sDelivered;
platform::launch::HandOffListener sListener;

std::string PathOfSpec(const FSSpec& spec)
{
    FSRef ref;
    uint8_t path[4096];
    if (FSpMakeFSRef(&spec, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    return reinterpret_cast<char*>(path);
}

std::string NameOf(ConstStr255Param name)
{
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// The path a file URL names ("file://" and the path with its bytes escaped as %XX), or empty when the
// text is no file URL.
std::string PathOfFileURL(const std::string& url)
{
    const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return {};
    std::string path;
    auto hex = [](char c)
    { return std::isdigit(uint8_t(c)) ? c - '0' : (std::tolower(uint8_t(c)) - 'a' + 10); };
    for (size_t i = scheme.size(); i < url.size(); ++i)
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(uint8_t(url[i + 1])) &&
            std::isxdigit(uint8_t(url[i + 2])))
        {
            path += char(hex(url[i + 1]) * 16 + hex(url[i + 2]));
            i += 2;
        }
        else
            path += url[i];
    return path;
}

// The cancel check of a drop: Command-period asks once, and a confirmed cancel stops everything.
bool Cancelled()
{
    if (!gMasterCancel && CmdPeriodCancel("opening audio documents"))
        gMasterCancel = 1;
    return gMasterCancel != 0;
}

bool IsPlaylistType(OSType t)
{
    return t == Type("PlV5") || t == Type("PlV2") || t == Type("Play");
}

bool KnownDropType(OSType type);

struct FolderWalk
{
    std::set<std::pair<dev_t, ino_t>> visited;
    bool stop = false;
    bool toldDepth = false;
    int32_t sounds = 0; // the files that qualified and were given to OpenAudio
};

// The status window's line names the file being opened; a value above 0 moves its bar there.
void ShowStatusName(int32_t value, const FSSpec& file)
{
    CFStringRef name = platform::cf::MakeStringFromUTF8(RUR_WholeFileName(file));
    UpdateStatus(value, name);
    if (name)
        CFRelease(name);
}

// The status window of a drop: "Open Audio Documents" over range files (0 while its length is
// unknown: a folder's or a volume's files).
void StartOpenStatus(int32_t range)
{
    Str255 title;
    PStrFromUTF8("Open Audio Documents", title);
    gShowOpenStatus = 1;
    StartStatus(title, 0, range);
}

void WalkFolder(FolderWalk& walk, int16_t vRefNum, int32_t dirID, const char* folderName, int depth)
{
    if (walk.stop)
        return;
    if (depth > kMaxDropFolderDepth)
    {
        if (!walk.toldDepth)
            ErrMessText("Zeph™ did not open the folders nested more than 32 deep inside the dropped folder.",
                        0);
        walk.toldDepth = true;
        return;
    }
    FSSpec folder;
    if (FSMakeFSSpec(vRefNum, dirID, nullptr, &folder) != noErr)
        return;
    const std::string folderPath = PathOfSpec(folder);
    struct stat st;
    if (folderPath.empty() || lstat(folderPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // A folder reached again (through a mount or a hard-linked folder) is walked once.
    if (!walk.visited.insert({st.st_dev, st.st_ino}).second)
        return;
    for (int16_t index = 1; index > 0; ++index)
    {
        Str255 name = {0};
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = vRefNum;
        pb.hFileInfo.ioFDirIndex = index;
        pb.hFileInfo.ioDirID = dirID;
        if (PBGetCatInfoSync(&pb) != noErr)
            break;
        if (Cancelled())
        {
            walk.stop = true;
            return;
        }
        FSSpec entry;
        if (FileErrorText(FSMakeFSSpec(vRefNum, dirID, name, &entry), "Finding the file."))
            continue;
        // Links are never followed: they may lead out of the dropped tree or back into it.
        const std::string entryPath = PathOfSpec(entry);
        if (entryPath.empty() || lstat(entryPath.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask)
        {
            if (!folderName)
                WalkFolder(walk, vRefNum, pb.dirInfo.ioDrDirID, nullptr, depth + 1);
            else if (NameOf(name) == folderName)
                WalkFolder(walk, vRefNum, pb.dirInfo.ioDrDirID, nullptr, depth);
            if (walk.stop)
                return;
            continue;
        }
        if (folderName || !S_ISREG(st.st_mode))
            continue;
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfFile = entry;
        reply.sfType = pb.hFileInfo.ioFlFndrInfo.fdType;
        if (!RUR_DropQualifies(reply.sfType, reply))
            continue;
        if (ThePreferences().autoImportDualMono && RUR_ChannelName(RUR_WholeFileName(entry), true, nullptr))
            continue; // the left file brings its partner in
        if (gShowOpenStatus)
            ShowStatusName(0, entry);
        if (gOutOfMemoryError || gMasterCancel)
        {
            walk.stop = true;
            return;
        }
        ++walk.sounds;
        if (OpenAudio(reply, 1, nullptr, 0))
            currRURWin = int16_t(numRURWin - 1);
        else if (gOutOfMemoryError)
        {
            walk.stop = true;
            return;
        }
    }
}

// The Finder types of sound files a folder walk opens whatever their names.
bool KnownDropType(OSType type)
{
    static const OSType kTypes[] = {Type("AIFF"), Type("WAVE"), Type("AIFC"), Type("MPG3"),
                                    Type("mp3 "), Type("MooV"), Type("ULAW"), Type("CDa2"),
                                    Type(" paf"), Type("sfil"), Type("redB"), Type("Sd2f")};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// The event's direct object as a list, once every required parameter has been read; on an error
// nothing is left to dispose of.
OSErr GetDirectList(const AppleEvent* event, AEDescList* list)
{
    OSErr err = AEGetParamDesc(event, keyDirectObject, typeAEList, list);
    if (err != noErr)
        return err;
    if ((err = MyGotRequiredParams(event)) != noErr)
        AEDisposeDesc(list);
    return err;
}

// Keeps a text item of a private event (a name: up to 255 bytes of UTF-8): cleared first; a longer text
// is cut to fit with its terminating zero, never inside a character.
OSErr StoreTextItems(const AppleEvent* event, char* buffer)
{
    constexpr size_t kSize = sizeof sv;
    std::memset(buffer, 0, kSize);
    AEDescList list{};
    OSErr err = GetDirectList(event, &list);
    if (err != noErr)
        return err;
    long count = 0;
    AECountItems(&list, &count);
    for (long i = 1; i <= count; ++i)
    {
        char text[kSize + 4] = {0};
        Size actual = 0;
        if (AEGetNthPtr(&list, i, typeAEText, nullptr, nullptr, text, sizeof text - 1, &actual) != noErr)
            continue;
        const size_t got = std::min<size_t>(size_t(std::max<Size>(actual, 0)), sizeof text - 1);
        const size_t keep = platform::UTF8PrefixLength(std::string_view(text, got), kSize - 1);
        std::memset(buffer, 0, kSize);
        std::memcpy(buffer, text, keep);
    }
    AEDisposeDesc(&list);
    return noErr;
}

} // namespace

std::vector<std::string> RUR_TakeDeliveredFiles()
{
    std::vector<std::string> out;
    out.swap(sDelivered);
    return out;
}

Boolean SearchInit()
{
    // Installing the handlers again (a second start-up in one process) keeps the tables it made the
    // first time, cleared as new ones would be, instead of dropping them for a second pair.
    if (gTheResults && gBuffer)
    {
        std::memset(gTheResults, 0, size_t(GetPtrSize(gTheResults)));
        std::memset(gBuffer, 0, size_t(GetPtrSize(gBuffer)));
        return 1;
    }
    SearchKill();
    gTheResults = NewPtrClear(210000);
    if (!gTheResults)
        return 0;
    gBuffer = NewPtrClear(16384);
    if (!gBuffer)
    {
        DisposePtr(gTheResults);
        gTheResults = nullptr;
        return 0;
    }
    return 1;
}

void SearchKill()
{
    if (gTheResults)
        DisposePtr(gTheResults);
    if (gBuffer)
        DisposePtr(gBuffer);
    gTheResults = gBuffer = nullptr;
}

OSErr MyGotRequiredParams(const AppleEvent* event)
{
    DescType type;
    Size size = 0;
    OSErr err = AEGetAttributePtr(event, keyMissedKeywordAttr, typeWildCard, &type, nullptr, 0, &size);
    if (err == errAEDescNotFound)
        return noErr;
    return err == noErr ? errAEParamMissed : err;
}

bool RUR_DropQualifies(OSType type, const StandardFileReply& reply)
{
    return KnownDropType(type) || ResolveExtensionSuffix(&reply) != Type("????");
}

void EnumerateHFSCatalog(int16_t vRefNum, int32_t dirID, const char* folderName, int32_t)
{
    RUR_OpenFolderSounds(vRefNum, dirID, folderName);
}

int32_t RUR_OpenFolderSounds(int16_t vRefNum, int32_t dirID, const char* folderName)
{
    FolderWalk walk;
    WalkFolder(walk, vRefNum, dirID, folderName, 0);
    return walk.sounds;
}

std::string RUR_MissingFileText(const std::string& path)
{
    return "Zeph™ cannot open " + RUR_Quoted(path) +
           ": there is no file or folder of that name.  Check the name and the folder it is in, or "
           "choose the file with Open... in the File menu.";
}

std::string RUR_EmptyFolderText(const std::string& path)
{
    return "Zeph™ opened nothing from " + RUR_Quoted(path) +
           ": it is a folder, and no sound file that Zeph™ can open is in it.  Give the name of a "
           "sound file itself, or choose one with Open... in the File menu.";
}

OSErr MyHandleODOC(const AppleEvent* event, AppleEvent*, long)
{
    gShowOpenStatus = 0;
    gOutOfMemoryError = 0;
    AEDescList list{};
    OSErr err = GetDirectList(event, &list);
    if (err != noErr)
        return err;
    long count = 0;
    AECountItems(&list, &count);
    std::vector<FSSpec> specs(size_t(std::max<long>(count, 0)));
    std::vector<bool> have(specs.size(), false), skip(specs.size(), false);
    for (long i = 1; i <= count; ++i)
    {
        Size actual = 0;
        have[size_t(i - 1)] = AEGetNthPtr(&list, i, typeFSS, nullptr, nullptr, &specs[size_t(i - 1)],
                                          sizeof(FSSpec), &actual) == noErr &&
                              actual == Size(sizeof(FSSpec));
        if (have[size_t(i - 1)])
        {
            std::string path = PathOfSpec(specs[size_t(i - 1)]);
            // A record for tests and tools, kept short in a long session.
            if (!path.empty() && sDelivered.size() < kMaxDeliveredKept)
                sDelivered.push_back(path);
        }
        else
        {
            // A name that is no file (mistyped on the command line, gone before it was opened) comes as
            // its URL: said in words, where it would otherwise open nothing without a word.
            char url[4096 + 64] = {0};
            Size got = 0;
            if (AEGetNthPtr(&list, i, typeFileURL, nullptr, nullptr, url, sizeof url - 1, &got) == noErr &&
                got > 0 && got < Size(sizeof url))
            {
                const std::string path = PathOfFileURL(std::string(url, size_t(got)));
                struct stat st;
                if (!path.empty() && lstat(path.c_str(), &st) != 0 && errno == ENOENT)
                    ErrMessText(RUR_MissingFileText(path).c_str(), 0);
            }
        }
    }
    // A right-channel file whose left partner is dropped with it comes in with that partner.
    if (ThePreferences().autoImportDualMono)
        for (size_t i = 0; i < specs.size(); ++i)
        {
            std::string base;
            if (!have[i] || !RUR_ChannelName(RUR_WholeFileName(specs[i]), true, &base))
                continue;
            for (size_t j = 0; j < specs.size(); ++j)
            {
                std::string other;
                if (j != i && have[j] && RUR_ChannelName(RUR_WholeFileName(specs[j]), false, &other) &&
                    other == base)
                    skip[i] = true;
            }
        }

    gDisableGUITasks = 1;
    // More than four items, or a folder among them, are opened under the status window.
    if (count > 4)
        StartOpenStatus(int32_t(count));
    for (long i = 1; i <= count; ++i)
    {
        const size_t k = size_t(i - 1);
        if (skip[k] || !have[k])
            continue;
        const FSSpec& spec = specs[k];
        const std::string path = PathOfSpec(spec);
        struct stat st;
        if (path.empty() || stat(path.c_str(), &st) != 0)
        {
            SysBeep(200);
            continue;
        }
        if (S_ISDIR(st.st_mode))
        {
            if (!gShowOpenStatus)
                StartOpenStatus(0);
            const int32_t sounds = RUR_OpenFolderSounds(spec.vRefNum, spec.parID, NameOf(spec.name).c_str());
            if (gMasterCancel || gOutOfMemoryError)
                break;
            // A folder given by name (on the command line, say, where a sound file was meant) that holds
            // no sound file would otherwise open nothing without a word.
            if (sounds == 0)
                ErrMessText(RUR_EmptyFolderText(path).c_str(), 0);
            continue;
        }
        if (Cancelled())
            break;
        FInfo info{};
        FileErrorText(FSpGetFInfo(&spec, &info), "Getting the file's information to open it.");
        if (gShowOpenStatus)
            ShowStatusName(int32_t(i), spec);
        gOutOfMemoryError = 0;
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfType = info.fdType;
        reply.sfFile = spec;
        if (OpenAudio(reply, 1, nullptr, 0))
        {
            if (numRURWin > 0 && !IsPlaylistType(info.fdType))
                currRURWin = int16_t(numRURWin - 1);
        }
        else if (gOutOfMemoryError)
        {
            if (i < count)
                ErrMessText("Zeph™ has run out of memory and cannot open any more audio documents.", 0);
            break;
        }
        else
            SysBeep(200);
    }
    gDisableGUITasks = 0;
    if (gShowOpenStatus)
        EndStatus();
    gShowOpenStatus = 0;
    AEDisposeDesc(&list);
    RUR_MaintainMenus();
    return noErr;
}

OSErr MyHandleOAPP(const AppleEvent*, AppleEvent*, long)
{
    return noErr;
}

OSErr MyHandlePDOC(const AppleEvent*, AppleEvent*, long)
{
    ErrMessText("Zeph™ cannot print documents.", 0);
    return noErr;
}

OSErr MyHandleQUIT(const AppleEvent*, AppleEvent*, long)
{
    // The loop ends at its next pass and main runs the orderly quit, which a cancelled save prompt
    // turns back.
    gQuitRequested = 1;
    return noErr;
}

OSErr MyHandlePrefs(const AppleEvent*, AppleEvent*, long)
{
    RUR_DoPreferences();
    return noErr;
}

OSErr MyHandleSetVolume(const AppleEvent* event, AppleEvent*, long)
{
    return StoreTextItems(event, sv);
}

OSErr MyHandleSetFile(const AppleEvent* event, AppleEvent*, long)
{
    return StoreTextItems(event, sf);
}

void RUR_ClampSelection(int32_t length, int32_t* start, int32_t* end)
{
    length = std::max<int32_t>(length, 0);
    *start = std::clamp<int32_t>(*start, 0, length);
    *end = std::clamp<int32_t>(*end, 0, length);
    if (*end < *start)
        std::swap(*start, *end);
}

OSErr MyHandleSDII(const AppleEvent* event, AppleEvent*, long)
{
    FSSpec spec{};
    Size actual = 0;
    if (AEGetParamPtr(event, Type("FILE"), typeFSS, nullptr, &spec, sizeof spec, &actual) != noErr ||
        actual != Size(sizeof spec))
        return noErr;
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfType = Type("AIFF");
    reply.sfFile = spec;
    // Only the document this event opened takes its selection; a failed open leaves every other
    // document as it was.
    if (!OpenAudio(reply, 1, nullptr, 0) || numRURWin <= 0)
        return noErr;
    const int16_t opened = int16_t(numRURWin - 1);
    currRURWin = opened;
    AERecord record{};
    if (AEGetParamDesc(event, Type("Rgn "), typeAERecord, &record) != noErr)
        return noErr;
    long count = 0;
    bool haveStart = false, haveStop = false;
    RURWin* w = &gafmWin[opened];
    int32_t start = w->selStart, stop = w->selEnd;
    if (AECountItems(&record, &count) == noErr)
        for (long i = 1; i <= count; ++i)
        {
            AEKeyword key = 0;
            uint8_t data[1024];
            Size got = 0;
            if (AEGetNthPtr(&record, i, typeWildCard, &key, nullptr, data, sizeof data, &got) != noErr ||
                got < 4)
                continue;
            int32_t value;
            std::memcpy(&value, data, 4);
            if (key == Type("Star"))
            {
                start = value;
                haveStart = true;
            }
            else if (key == Type("Stop"))
            {
                stop = value;
                haveStop = true;
            }
        }
    AEDisposeDesc(&record);
    if (haveStart || haveStop)
    {
        RUR_ClampSelection(w->editList ? w->editList->length : 0, &start, &stop);
        w->selStart = start;
        w->selEnd = stop;
    }
    if (haveStart && haveStop)
        RUR_DoActionMenu(kActionMenuFitSelection);
    return noErr;
}

int16_t HandleMySpecialHLEvent(OSType eventID, const EventRecord* event)
{
    if (eventID == Type("CLOS") && numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin)
    {
        RUR_WinKillRecord(currRURWin);
        currRURWin = int16_t(numRURWin - 1);
    }
    AEProcessAppleEvent(event);
    return 1;
}

void InstallAEHandlers()
{
    SearchInit();
    AEInstallEventHandler(Type("Sd2a"), Type("ORgn"), NewAEEventHandlerUPP(MyHandleSDII), 0, false);
    struct Core
    {
        AEEventID id;
        AEEventHandlerProcPtr proc;
    };
    const Core core[] = {{kAEOpenApplication, MyHandleOAPP},
                         {kAEOpenDocuments, MyHandleODOC},
                         {kAEPrintDocuments, MyHandlePDOC},
                         {kAEQuitApplication, MyHandleQUIT},
                         {kAEShowPreferences, MyHandlePrefs}};
    for (const Core& c : core)
        if (AEInstallEventHandler(kCoreEventClass, c.id, NewAEEventHandlerUPP(c.proc), 0, false) != noErr)
            ErrMessText("Apple Events could not be installed, probably because there is not enough RAM.", 0);
    AEInstallEventHandler(Type("MERW"), Type("SFFV"), NewAEEventHandlerUPP(MyHandleSetVolume), 0, false);
    if (AEInstallEventHandler(Type("MERW"), Type("SFFF"), NewAEEventHandlerUPP(MyHandleSetFile), 0, false) !=
        noErr)
        ErrMessText("Apple Events could not be installed, probably because there is not enough RAM.", 0);
}

void DoHighLevelEvent(const EventRecord* event)
{
    if (OSType(event->message) == Type("MERW"))
        HandleMySpecialHLEvent(OSType(uint32_t(uint16_t(event->where.v)) << 16 | uint16_t(event->where.h)),
                               event);
    else
        AEProcessAppleEvent(event);
}

void RUR_CheckDigiComm()
{
    std::vector<uint8_t> buffer(16384, 0);
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (FileErrorText(FindFolder(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder, &vRefNum, &dirID),
                      "Finding the preferences folder."))
        return;
    static const uint8_t kName[] = "\x0c"
                                   "DigiCommFile";
    FSSpec spec;
    if (FSMakeFSSpec(vRefNum, dirID, kName, &spec) != noErr)
        return;
    int16_t ref = 0;
    if (FSpOpenDF(&spec, fsRdWrPerm, &ref) != noErr)
        return;
    int32_t read = int32_t(buffer.size());
    FSRead(ref, &read, buffer.data());
    FSClose(ref);
    // Without its creation time a file's age cannot be told: it is left alone, like an old one.
    if (read < 8)
        return;
    UInt32 now = 0;
    GetDateTime(&now);
    if (uint32_t(now - platform::ReadBE32(&buffer[4])) >= 20)
        return;
    const int32_t count = read >= 20 ? int32_t(platform::ReadBE32(&buffer[16])) : 0;
    // Folder numbers last one run of this program, so another program names a file by its path: a
    // record whose parent directory ID is 0 (no folder's number) takes the next path of those that
    // follow the records, each a big-endian uint16 length and that many bytes of UTF-8.
    int64_t pathAt = 28 + 62 * int64_t(std::max<int32_t>(count, 0));
    for (int32_t i = 0; i < count && 28 + 62 * int64_t(i + 1) <= read; ++i)
    {
        const uint8_t* r = &buffer[size_t(28 + 62 * i)];
        FSSpec file{};
        file.vRefNum = int16_t(platform::ReadBE16(r + 36));
        file.parID = int32_t(platform::ReadBE32(r + 32));
        // The name is a Str31: a length byte past 31 is cut there.
        file.name[0] = std::min<uint8_t>(r[0], 31);
        std::memcpy(file.name + 1, r + 1, file.name[0]);
        if (file.parID == 0)
        {
            if (pathAt + 2 > read)
                continue;
            const uint16_t length = platform::ReadBE16(&buffer[size_t(pathAt)]);
            if (pathAt + 2 + length > read)
            {
                pathAt = read;
                continue;
            }
            const std::string path(reinterpret_cast<const char*>(&buffer[size_t(pathAt + 2)]), length);
            pathAt += 2 + length;
            FSRef named{};
            if (path.find('\0') != std::string::npos ||
                FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &named, nullptr) != noErr ||
                FSGetCatalogInfo(&named, 0, nullptr, nullptr, &file, nullptr) != noErr)
                continue;
        }
        FInfo info{};
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfFile = file;
        if (FSpGetFInfo(&file, &info) == noErr)
            reply.sfType = info.fdType;
        if (!OpenAudio(reply, 1, nullptr, 0) || numRURWin <= 0)
            continue;
        RURWin* w = &gafmWin[numRURWin - 1];
        currRURWin = int16_t(numRURWin - 1);
        int32_t start = int32_t(platform::ReadBE32(r + 38)), end = int32_t(platform::ReadBE32(r + 42));
        RUR_ClampSelection(w->editList ? w->editList->length : 0, &start, &end);
        w->selStart = start;
        w->selEnd = end;
        RUR_DoActionMenu(kActionMenuFitSelection);
    }
    FSpDelete(&spec);
}

bool RUR_HandOffLaunch(const std::vector<std::string>& files)
{
    return platform::launch::HandOffToRunningCopy(kApplicationName, files);
}

bool RUR_ListenForLaunches()
{
    std::string error;
    if (sListener.Listen(kApplicationName, &error))
        return true;
    std::fprintf(stderr, "Zeph: later launches cannot hand their files to this one: %s\n", error.c_str());
    return false;
}

namespace
{

// Launches read while a dialog or alert runs its own loop: taken (the launch is answered at once and
// ends) and kept for the main loop, which posts them; a modal loop would swallow the events.
std::vector<std::vector<std::string>> sTakenLaunches;
EventLoopTimerRef sLaunchTimer = nullptr;

void TakeLaunches(EventLoopTimerRef, void*)
{
    for (std::vector<std::string>& files : sListener.Poll())
        if (sTakenLaunches.size() < platform::launch::kMaxHandOffPending)
            sTakenLaunches.push_back(std::move(files));
}

} // namespace

void RUR_QueueLaunch(const std::vector<std::string>& files)
{
    sTakenLaunches.push_back(files);
}

void RUR_ServeLaunches()
{
    // The timer keeps the socket served in every loop that waits for events, modal ones too; half a
    // second apart, as a second launch's files need not arrive sooner and an idle editor wakes no
    // more often than it must.
    if (sListener.Listening())
    {
        if (!sLaunchTimer)
            InstallEventLoopTimer(GetMainEventLoop(), 0.5 * kEventDurationSecond, 0.5 * kEventDurationSecond,
                                  TakeLaunches, nullptr, &sLaunchTimer);
        TakeLaunches(nullptr, nullptr);
    }
    std::vector<std::vector<std::string>> taken;
    taken.swap(sTakenLaunches);
    // A launch that names files opens them here and now. Queued behind other events, its event would
    // wait for a later pass, and a modal loop that runs first (the plug-in scan's report when the
    // scan ends late, on a loaded machine) takes every event and drops the ones it has no use for:
    // the files named at launch would never open. A launch without files only says the program runs.
    for (const std::vector<std::string>& files : taken)
        if (files.empty())
            platform::toolbox::PostLaunchEvents(files);
        else
            platform::toolbox::DispatchLaunchEvent(files);
}

void RUR_StopListening()
{
    if (sLaunchTimer)
        RemoveEventLoopTimer(sLaunchTimer);
    sLaunchTimer = nullptr;
    sTakenLaunches.clear();
    sListener.Close();
}
