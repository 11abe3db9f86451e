// The editor's file dialogs over Navigation Services. The audio save dialog adds the custom item
// list 'DITL' 3779 below the file list and keeps its pop-ups in step with the save globals; the
// open dialog adds 'DITL' 3780, its preview area, and describes the selected file there.

#include "editor/navigation/rur_nav.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_request.h"
#include "editor/common/rur_plug_windows.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_compression.h"
#include "editor/formats/rur_mp3.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/navigation.h"
#include "editor/navigation/rur_open_dialog.h"
#include "platform/cf/CFString.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

// Runs a file dialog with the floating plug-in windows hidden, so that none covers it.
OSStatus RunWithPlugsHidden(NavDialogRef dialog)
{
    RUR_HidePlugs();
    const OSStatus status = NavDialogRun(dialog);
    RUR_ShowPlugs();
    return status;
}

// The save dialog's custom items, counted from the first custom item F.
constexpr int16_t kFileTypePopup = 2;
constexpr int16_t kBitDepthPopup = 3;
constexpr int16_t kOptionsButton = 5;
constexpr int16_t kDitherBox = 6;
constexpr int16_t kCompressionPopup = 8;
constexpr int16_t kExtensionBox = 9;

constexpr int16_t kSaveItemsID = 3779;
constexpr int16_t kSaveAreaWidth = 460, kSaveAreaHeight = 76;

constexpr int16_t kOpenItemsID = 3780;
constexpr int16_t kOpenAreaWidth = 300, kOpenAreaHeight = 66;
// The pop-ups' menus, named by the item list; made while a save dialog runs.
constexpr MenuID kFileTypeMenuID = 3779;
constexpr MenuID kBitDepthMenuID = 3781;
constexpr MenuID kCompressionMenuID = 3782;
// Clicks on a check box closer together than this are one click.
constexpr uint32_t kCheckBoxTicks = 16;

constexpr OSErr kCustomAreaTooSmall = -50;

constexpr OSType Code(const char (&c)[5])
{
    return platform::FourCC(c);
}

// Name extensions by RURFileType.
const char* ExtensionFor(int16_t type)
{
    static const char* const kExtensions[] = {".aif", ".sd2", ".wav", ".mov", ".rdb", ".sy7",
                                              ".aif", ".paf", ".sd2", ".au",  ".mp3"};
    return type >= 0 && type < int16_t(std::size(kExtensions)) ? kExtensions[type] : ".doc";
}

// Whether a name already ends in the extension (any case), or in another common ending of the same
// format.
bool HasExtension(const std::string& name, const std::string& extension)
{
    std::vector<std::string> endings = {extension};
    if (extension == ".aif")
        endings.insert(endings.end(), {".aiff", ".aifc"});
    else if (extension == ".mov")
        endings.insert(endings.end(), {".mp4", ".m4a", ".m4v", ".3gp", ".qt"});
    auto same = [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); };
    for (const std::string& e : endings)
        if (name.size() > e.size() && std::equal(e.begin(), e.end(), name.end() - ptrdiff_t(e.size()), same))
            return true;
    return false;
}

// The name with the extension in place of an ending of three or four letters, or added.
CFMutableStringRef NameWithExtension(CFStringRef name, const char* extension)
{
    CFMutableStringRef result = CFStringCreateMutableCopy(nullptr, 0, name ? name : CFSTR(""));
    // The ending is read at the name's end, however long the name.
    const CFIndex length = CFStringGetLength(result);
    UniChar units[5] = {0};
    const CFIndex tail = std::min<CFIndex>(length, 5);
    CFStringGetCharacters(result, CFRange{length - tail, tail}, units);
    auto dotAt = [&](CFIndex fromEnd) { return tail >= fromEnd && units[tail - fromEnd] == '.'; };
    // The type's own extension (any case) goes before it is put back: a name is never given it twice.
    const CFIndex own = CFIndex(std::strlen(extension));
    bool hasOwn = own >= 2 && own <= tail;
    for (CFIndex i = 0; hasOwn && i < own; ++i)
        hasOwn = units[tail - own + i] < 0x80 &&
                 std::tolower(int(units[tail - own + i])) == std::tolower(uint8_t(extension[i]));
    if (hasOwn)
        CFStringDelete(result, CFRange{length - own, own});
    else if (dotAt(5))
        CFStringDelete(result, CFRange{length - 5, 5});
    else if (dotAt(4))
        CFStringDelete(result, CFRange{length - 4, 4});
    CFStringRef ext = CFStringCreateWithCString(nullptr, extension, kCFStringEncodingMacRoman);
    CFStringAppend(result, ext);
    CFRelease(ext);
    return result;
}

// The lower-case ending of a file's name from its last dot (a leading dot does not count); empty when
// there is none.
std::string EndingOf(const FSSpec& spec)
{
    const std::string name(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ending = name.substr(dot);
    for (char& c : ending)
        c = char(std::tolower(uint8_t(c)));
    return ending;
}

bool MP3EncoderAvailable();

// The type the save dialog proposes for a document: its file's own format. A document imported
// through the movie layer is a QuickTime document only when it came from a movie (it has a picture
// to save back into); otherwise its own format is the one its file's name gives, where the editor
// writes it (MP3 only while the encoder is there, for 16-bit audio), else the editor's default, AIFF.
int16_t ProposedFileType(const RURWin* window)
{
    if (!window)
        return kRURFileAIFF;
    // An .au file is written at 8 or 16 bits: a deeper document is proposed as AIFF, which keeps its
    // depth, so that Return never cuts its samples without a word.
    if (window->fileType == kRURFileAU && window->bits > 16)
        return kRURFileAIFF;
    if (window->fileType != kRURFileQuickTime || !window->mustSaveAs)
        return window->fileType;
    const std::string ending = EndingOf(window->fileSpec);
    if (ending == ".mp3")
        return MP3EncoderAvailable() && window->bits == 16 ? int16_t(kRURFileMP3) : int16_t(kRURFileAIFF);
    if (ending == ".wav" || ending == ".wave")
        return kRURFileWAVE;
    if (ending == ".au" || ending == ".snd")
        return window->bits > 16 ? int16_t(kRURFileAIFF) : int16_t(kRURFileAU);
    // A movie is written at 16 bits: a deeper import (a 24-bit ALAC) is proposed as AIFF, which keeps
    // its depth, so that Return never cuts its samples without a word.
    for (const char* movie : {".mov", ".qt", ".mp4", ".m4a", ".m4v", ".3gp"})
        if (ending == movie)
            return window->bits > 16 ? int16_t(kRURFileAIFF) : int16_t(kRURFileQuickTime);
    return kRURFileAIFF;
}

// The type and creator the save dialog proposes for a RURFileType.
void TypeAndCreatorFor(int16_t type, OSType* fileType, OSType* creator)
{
    *creator = Code("veVA");
    switch (type)
    {
    case kRURFileSDII:
        *fileType = Code("Sd2f");
        break;
    case kRURFileWAVE:
        *fileType = Code("WAVE");
        break;
    case kRURFileQuickTime:
        *fileType = Code("MooV");
        break;
    case kRURFileRedbook:
        *fileType = Code("redB");
        break;
    case kRURFileSystem7:
        *fileType = Code("sfil");
        break;
    case kRURFileParis:
        *fileType = Code(" paf");
        *creator = Code("PrsA");
        break;
    case kRURFileJamImage:
        *fileType = Code("Sd2f");
        *creator = Code("CDa2");
        break;
    case kRURFileAU:
        *fileType = Code("ULAW");
        break;
    default:
        *fileType = Code("AIFF");
        break;
    }
}

// Name endings the open dialog knows, and the type each stands for.
OSType TypeOfEnding(const char ending[4])
{
    static const struct
    {
        char ending[4];
        OSType type;
    } kEndings[] = {
        {{'.', '3', 'g', 'p'}, Code("MooV")}, {{'.', 'A', 'U', 0}, Code("MooV")},
        {{'.', 'a', 'u', 0}, Code("MooV")},   {{'.', 'M', '4', 'A'}, Code("MooV")},
        {{'.', 'm', '4', 'a'}, Code("MooV")}, {{'.', 'M', '4', 'P'}, Code("MooV")},
        {{'.', 'm', '4', 'p'}, Code("MooV")}, {{'.', 'M', 'O', 'V'}, Code("MooV")},
        {{'.', 'm', 'o', 'v'}, Code("MooV")}, {{'.', 'M', 'P', '3'}, Code("MooV")},
        {{'.', 'm', 'p', '3'}, Code("MooV")}, {{'.', 'M', 'P', '4'}, Code("MooV")},
        {{'.', 'm', 'p', '4'}, Code("MooV")}, {{'.', 'M', 'P', 'G'}, Code("MooV")},
        {{'.', 'm', 'p', 'g'}, Code("MooV")}, {{'.', 'A', 'I', 'F'}, Code("AIFF")},
        {{'.', 'a', 'i', 'f'}, Code("AIFF")}, {{'.', 'P', 'A', 'F'}, Code(" paf")},
        {{'.', 'p', 'a', 'f'}, Code(" paf")}, {{'.', 'R', 'D', 'B'}, Code("redB")},
        {{'.', 'r', 'd', 'b'}, Code("redB")}, {{'.', 'S', 'D', '2'}, Code("Sd2f")},
        {{'.', 's', 'd', '2'}, Code("Sd2f")}, {{'.', 'W', 'A', 'V'}, Code("WAVE")},
        {{'.', 'w', 'a', 'v'}, Code("WAVE")},
    };
    for (const auto& e : kEndings)
        if (std::memcmp(e.ending, ending, 4) == 0)
            return e.type;
    return 0;
}

// The whole name (not only its first 63 bytes) ends in ".zpl", the extension playlists are saved
// with, in any case.
bool HasPlaylistExtension(const FSSpec& spec)
{
    std::string name;
    if (CFStringRef whole = RUR_GetLongFilenameWithFSSpec(&spec))
    {
        name = platform::cf::ToUTF8(whole);
        CFRelease(whole);
    }
    if (name.empty())
        name.assign(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".zpl") == 0;
}

bool IsShownType(OSType type)
{
    // Audio documents, playlists and batch scripts.
    static const OSType kShown[] = {Code(" paf"), Code(".WAV"), Code(".paf"), Code("AIFF"),
                                    Code("Bscr"), Code("IRcf"), Code("MooV"), Code("PlV2"),
                                    Code("PlV5"), Code("Play"), Code("SFIL"), Code("Sd2f"),
                                    Code("WAVE"), Code("dvc!"), Code("redB"), Code("sfil")};
    return std::find(std::begin(kShown), std::end(kShown), type) != std::end(kShown);
}

void SetValue(ControlRef c, int16_t value)
{
    if (!c)
        return;
    SetControlValue(c, value);
    Draw1Control(c);
}

void SetItemEnabled(MenuRef menu, MenuItemIndex item, bool enabled)
{
    if (enabled)
        EnableMenuItem(menu, item);
    else
        DisableMenuItem(menu, item);
}

// The name in the dialog gets the extension of gFileType; the rest of the name is kept as it is, whatever
// its characters and length.
void PutExtensionOnName(NavDialogRef dialog)
{
    CFStringRef now = NavDialogCopySaveFileName(dialog);
    if (!now)
        return;
    CFMutableStringRef renamed = RUR_CreateFileNameWithExtension(now);
    CFRelease(now);
    if (renamed)
    {
        NavDialogSetSaveFileName(dialog, renamed);
        CFRelease(renamed);
    }
}

MenuRef MakeMenu(MenuID id, std::initializer_list<const char*> items)
{
    MenuRef menu = NewMenu(id, reinterpret_cast<const unsigned char*>("\x00"));
    for (const char* text : items)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
        AppendMenuItemTextWithCFString(menu, s, 0, 0, nullptr);
        CFRelease(s);
    }
    InsertMenu(menu, hierMenu);
    return menu;
}

// The menus the custom items name, in the menu list while the dialog runs.
void MakeSaveMenus()
{
    MakeMenu(kFileTypeMenuID, {"AIFF", "Sound Designer II", "WAVE", "QuickTime Movie", "Raw Audio",
                               "System 7 Sound", "Sonic AIFF", "PARIS", "JAM Image", ".au", "MP3"});
    MakeMenu(kBitDepthMenuID, {"8", "16", "24", "32"});
    MakeMenu(kCompressionMenuID, {"None"});
}

void DisposeSaveMenus()
{
    for (MenuID id : {kFileTypeMenuID, kBitDepthMenuID, kCompressionMenuID})
        if (MenuRef menu = GetMenuHandle(id))
        {
            DeleteMenu(id);
            DisposeMenu(menu);
        }
}

// Loads an item list and adds it to the dialog's custom area.
void AddCustomItems(NavCBRecPtr params, int16_t id)
{
    Handle items = GetResource(platform::FourCC("DITL"), id);
    if (items)
        NavCustomControl(params->context, kNavCtlAddControlList, items);
}

// The custom area's life cycle, shared by the dialogs that carry items of ours: the area's size is
// negotiated once, the items (loaded from list `id`) are added at start after `prepare` has run, and
// the dialog is marked started until it ends. True when `selector` was one of these steps.
bool CustomAreaStep(NavEventCallbackMessage selector, NavCBRecPtr params, int16_t width, int16_t height,
                    int16_t id, void (*prepare)())
{
    switch (selector)
    {
    case kNavCBCustomize:
        if (!TheNavigation().dialogs.gCustomized)
            TheNavigation().dialogs.gCustomized =
                NegotiateCustomRectSize(&params->customRect, width, height) == noErr;
        return true;
    case kNavCBStart:
        if (prepare)
            prepare();
        AddCustomItems(params, id);
        TheNavigation().dialogs.gNavSetupDefaultsPlease = true;
        TheNavigation().dialogs.gNavStarted = true;
        return true;
    case kNavCBTerminate:
        TheNavigation().dialogs.gNavStarted = false;
        return true;
    default:
        return false;
    }
}

// Compressors listed but not offered: on this system their output is not a file the editor can use.
bool IsUnusableCompressor(const Str255 name)
{
    // Mac Roman names; 0xAA is the trade mark sign.
    for (const char* unusable : {"Qualcomm PureVoice\xAA", "16-bit Little Endian", "AMR Narrowband"})
        if (name[0] == std::strlen(unusable) && std::memcmp(name + 1, unusable, name[0]) == 0)
            return true;
    return false;
}

// The Compression pop-up: "None", a separator, then one item per listed compressor, in list order
// (items 3 and up, as CalculateCompressionMenuItem reads them back).
void BuildCompressionMenu(ControlRef popup)
{
    MenuRef menu = GetMenuHandle(kCompressionMenuID);
    if (!menu)
        return;
    while (CountMenuItems(menu) > 1)
        DeleteMenuItem(menu, CountMenuItems(menu));
    AppendMenuItemTextWithCFString(menu, CFSTR("-"), kMenuItemAttrSeparator, 0, nullptr);
    for (int16_t i = 0; i < TheFileFormats().compression.gNumSoundCompressors; ++i)
    {
        const CompressorEntry& entry = TheFileFormats().compression.compressorList[i];
        CFStringRef name = CFStringCreateWithPascalString(nullptr, entry.name, kCFStringEncodingMacRoman);
        AppendMenuItemTextWithCFString(menu, name ? name : CFSTR(""), 0, 0, nullptr);
        if (name)
            CFRelease(name);
        if (IsUnusableCompressor(entry.name))
            DisableMenuItem(menu, MenuItemIndex(CountMenuItems(menu)));
    }
    if (popup)
        SetControlMaximum(popup, int16_t(CountMenuItems(menu)));
}

// MP3 is offered only while the encoder bundle is bound with every entry point.
bool MP3EncoderAvailable()
{
    return TheFileFormats().mp3.gLoadedMachoLAME != 0;
}

void SetUpSaveControls(NavCBRecPtr params, RURWin* window)
{
    SetValue(RUR_NavCustomControl(params, kFileTypePopup), int16_t(TheFileFormats().save.gFileType + 1));
    SetValue(RUR_NavCustomControl(params, kBitDepthPopup), TheFileFormats().save.gBitDepthSetting);
    ControlRef extension = RUR_NavCustomControl(params, kExtensionBox);
    if (TheNavigation().dialogs.gNoAutoTypeOption)
    {
        SetValue(extension, 0);
        RUR_NavSetActive(extension, false);
    }
    else
        SetValue(extension, TheNavigation().dialogs.gAutoFileTypeExtensions);
    NavDialogSetSaveFileExtensionHidden(params->context, TheNavigation().dialogs.gAutoFileTypeExtensions);
    ControlRef compression = RUR_NavCustomControl(params, kCompressionPopup);
    BuildCompressionMenu(compression);
    SetValue(compression, TheFileFormats().save.gCompressor);
    ControlRef dither = RUR_NavCustomControl(params, kDitherBox);
    if (TheNavigation().dialogs.gPOWRAvailable)
        SetValue(dither, TheFileFormats().save.gUsePOWR);
    else
        RUR_NavSetActive(dither, false);
    MaintainSaveAsPopups(params, window);
}

// A click on a check box counts only when it comes more than kCheckBoxTicks after the last one.
bool AcceptClick(uint32_t* last)
{
    uint32_t now = TickCount();
    if (now - *last <= kCheckBoxTicks)
        return false;
    *last = now;
    return true;
}

void SaveItemHit(NavCBRecPtr params, RURWin* window, int16_t item)
{
    ControlRef c = RUR_NavCustomControl(params, item);
    switch (item)
    {
    case kFileTypePopup:
        TheFileFormats().save.gFileType = int16_t(GetControlValue(c) - 1);
        MaintainSaveAsPopups(params, window);
        if (TheNavigation().dialogs.gAutoFileTypeExtensions && !TheNavigation().dialogs.gNoAutoTypeOption)
            PutExtensionOnName(params->context);
        break;
    case kBitDepthPopup:
        TheFileFormats().save.gBitDepthSetting = GetControlValue(c);
        TheNavigation().dialogs.sWantedDepth = TheFileFormats().save.gBitDepthSetting;
        MaintainSaveAsPopups(params, window);
        break;
    case kOptionsButton:
        // MP3 has settings of its own. Other compressors are configured for the open document's
        // channels; without a document there is nothing to configure.
        if (TheFileFormats().save.gFileType == kRURFileMP3)
        {
            RUR_DoMPEG3Settings(window);
            break;
        }
        if (!window)
            ErrMessText("This compressor cannot be configured because there is no audio document open.", 0);
        else
        {
            const int16_t channels = window->editList ? int16_t(window->editList->channels) : int16_t(2);
            RUR_DoCompressorOptions(CalculateCompressionMenuItem(TheFileFormats().save.gCompressor), 16, 16,
                                    44100.0, 44100.0, channels, channels);
        }
        break;
    case kDitherBox:
        if (AcceptClick(&TheNavigation().dialogs.gLastPOWRTime))
        {
            TheFileFormats().save.gUsePOWR = !TheFileFormats().save.gUsePOWR;
            SetValue(c, TheFileFormats().save.gUsePOWR);
        }
        break;
    case kCompressionPopup:
        TheFileFormats().save.gCompressor = GetControlValue(c);
        break;
    case kExtensionBox:
        if (AcceptClick(&TheNavigation().dialogs.gLastAFTTime))
        {
            TheNavigation().dialogs.gAutoFileTypeExtensions =
                !TheNavigation().dialogs.gAutoFileTypeExtensions;
            SetValue(c, TheNavigation().dialogs.gAutoFileTypeExtensions);
            if (TheNavigation().dialogs.gAutoFileTypeExtensions)
                PutExtensionOnName(params->context);
        }
        break;
    default:
        break;
    }
}

// The folder a reply's first item names, as its volume and directory ID.
OSErr FolderOfReply(const NavReplyRecord& reply, int16_t* vRefNum, int32_t* dirID)
{
    AEDesc item{typeNull, nullptr};
    OSErr err = AEGetNthDesc(&reply.selection, 1, typeFSS, nullptr, &item);
    if (err != noErr)
        return err;
    FSSpec folder;
    err = GetFSSpecInfoFromAEDesc(&item, &folder);
    AEDisposeDesc(&item);
    if (err != noErr)
        return err;
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = folder.name;
    pb.dirInfo.ioVRefNum = folder.vRefNum;
    pb.dirInfo.ioDrDirID = folder.parID;
    pb.dirInfo.ioFDirIndex = 0;
    if ((err = PBGetCatInfoSync(&pb)) != noErr)
        return err;
    *vRefNum = folder.vRefNum;
    *dirID = pb.dirInfo.ioDrDirID;
    return noErr;
}

const unsigned char kNoName[] = {0};

// The POSIX path of a folder, or empty when it cannot be found.
std::string FolderPath(int16_t vRefNum, int32_t dirID)
{
    FSSpec spec{};
    FSRef ref{};
    uint8_t path[4096];
    if (FSMakeFSSpec(vRefNum, dirID, kNoName, &spec) != noErr || FSpMakeFSRef(&spec, &ref) != noErr ||
        FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    return reinterpret_cast<const char*>(path);
}

// Whether a folder is, or lies in, the user's cache folder, or is a scratch disk's folder in use: the
// places of the editor's temporary files, which no save dialog starts in.
bool HoldsScratchFiles(int16_t vRefNum, int32_t dirID)
{
    const std::string path = FolderPath(vRefNum, dirID);
    if (path.empty())
        return true;
    int16_t cacheVol = 0;
    int32_t cacheDir = 0;
    if (FindFolder(kUserDomain, kCachedDataFolderType, kDontCreateFolder, &cacheVol, &cacheDir) == noErr)
    {
        const std::string cache = FolderPath(cacheVol, cacheDir);
        if (!cache.empty() && (path == cache || path.rfind(cache + "/", 0) == 0))
            return true;
    }
    for (int16_t i = 0; i < numDrives; ++i)
        if (drives[i].used && drives[i].vRefNum == vRefNum && drives[i].dirID == dirID)
            return true;
    return false;
}

// The name of a document's file as the file system holds it (bytes that need not be UTF-8), or empty
// when the document has no file there.
std::string OwnFileNameBytes(const RURWin* window)
{
    std::string name;
    if (window && window->fileSpec.name[0])
        RUR_FileNameOnDisk(window->fileSpec, &name);
    return name;
}

// A name field holds text, so a file name with bytes that are not UTF-8 is shown with stand-ins for
// them. When the name answered is the document's file's name as shown (up to its extension, which the
// File Type pop-up may have changed), the file's own bytes are given back in its place, so that the
// proposed name names the file it came from and not a new one beside it.
std::string WithOwnNameBytes(const std::string& answered, const std::string& own)
{
    auto stem = [](const std::string& name)
    { return name.substr(0, std::min(name.rfind('.'), name.size())); };
    const std::string ownStem = stem(own);
    const std::string answeredStem = stem(answered);
    if (own.empty() || answeredStem.empty())
        return answered;
    auto text = [](CFStringRef s)
    {
        std::string utf8 = platform::cf::ToUTF8(s);
        CFRelease(s);
        return utf8;
    };
    if (text(platform::cf::MakeStringFromUTF8(ownStem)) == answeredStem ||
        text(platform::cf::MakeStringFromUTF8OrMacRoman(ownStem)) == answeredStem)
        return ownStem + answered.substr(answeredStem.size());
    return answered;
}

// Fills the reply of a put-file dialog from its answer: the file in the chosen folder, its full name.
// The folder is remembered as the one the next dialog of a file without a folder starts in.
// With an extension, a name that does not end in it gets it (an ending of three or four letters is
// replaced, as the File Type pop-up replaces it), and the reply says whether a file of the final name
// is there. The document's file's name as the file system holds it (ownName) is given back for
// the text shown for it.
OSErr FillPutReply(NavDialogRef dialog, StandardFileReply* reply, const char* notDone,
                   const char* extension = nullptr, const std::string& ownName = {})
{
    NavReplyRecord nav;
    OSErr err = OSErr(NavDialogGetReply(dialog, &nav));
    if (err != noErr)
        return err == userCanceledErr ? noErr : err;
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (!nav.validRecord && nav.saveFileName)
    {
        // The dialog answered a folder that is no longer there (removed while it was shown): said with
        // the name, where the dialog would otherwise close without a word. The reply stays not good.
        RUR_ReportCannotWriteThere(platform::cf::ToUTF8(nav.saveFileName), ENOENT, fnfErr, notDone);
        NavDisposeReply(&nav);
        return noErr;
    }
    if (nav.validRecord && nav.saveFileName)
    {
        FSClearLastPosixError();
        if ((err = FolderOfReply(nav, &vRefNum, &dirID)) != noErr)
        {
            RUR_ReportCannotWriteThere(platform::cf::ToUTF8(nav.saveFileName), FSLastPosixError(), err,
                                       notDone);
            NavDisposeReply(&nav);
            return noErr; // told; the reply stays not good
        }
        // The name as Linux names files: UTF-8, up to 255 bytes. The FSSpec carries a name of 64 bytes
        // or more in its catalog form, which reaches the file under its whole name.
        Str255 full;
        bool renamed = false;
        if (extension && !HasExtension(platform::cf::ToUTF8(nav.saveFileName), extension))
        {
            CFMutableStringRef withExtension = NameWithExtension(nav.saveFileName, extension);
            CFRelease(nav.saveFileName);
            nav.saveFileName = withExtension;
            renamed = true;
        }
        const std::string bytes = WithOwnNameBytes(platform::cf::ToUTF8(nav.saveFileName), ownName);
        if (bytes.size() <= 255)
        {
            full[0] = uint8_t(bytes.size());
            std::memcpy(full + 1, bytes.data(), bytes.size());
        }
        if (bytes.size() > 255)
        {
            // Longer than a file name may be: said with the name, where the save would otherwise end
            // without a word. The reply stays not good, so nothing is written.
            ErrMessText(("The name \"" + platform::cf::ToUTF8(nav.saveFileName) +
                         "\" is too long for a file: a name may have at most 255 bytes.  Please choose a "
                         "shorter name.")
                            .c_str(),
                        0);
        }
        else
        {
            FSSpec spec{};
            FSClearLastPosixError();
            err = FSMakeFSSpec(vRefNum, dirID, full, &spec);
            const bool exists = err == noErr;
            if (err == fnfErr)
                err = noErr;
            else if (err != noErr)
            {
                // The folder typed or chosen cannot hold the file (not a folder, not reachable): said
                // with the name and the reason, where the dialog would otherwise close without a word.
                // The reply stays not good, so nothing is written.
                RUR_ReportCannotWriteThere(platform::cf::ToUTF8(nav.saveFileName), FSLastPosixError(), err,
                                           notDone);
                NavDisposeReply(&nav);
                return noErr;
            }
            if (err == noErr)
            {
                reply->sfFile = spec;
                reply->sfReserved1 = CFStringCreateMutableCopy(nullptr, 0, nav.saveFileName);
                reply->sfReplacing =
                    renamed || bytes != platform::cf::ToUTF8(nav.saveFileName) ? exists : bool(nav.replacing);
                reply->sfGood = true;
                if (!HoldsScratchFiles(vRefNum, dirID))
                {
                    TheNavigation().dialogs.sSavedFolderKnown = true;
                    TheNavigation().dialogs.sSavedFolderVol = vRefNum;
                    TheNavigation().dialogs.sSavedFolderDir = dirID;
                }
            }
        }
    }
    NavDisposeReply(&nav);
    return err;
}

NavDialogCreationOptions OptionsWith(NavDialogOptionFlags added)
{
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    options.optionFlags |= added;
    return options;
}

CFStringRef CFText(ConstStr255Param text)
{
    return RUR_CreateStringWithName(text);
}

void Release(CFStringRef s)
{
    if (s)
        CFRelease(s);
}

} // namespace

CFMutableStringRef RUR_CreateFileNameWithExtension(CFStringRef name)
{
    return NameWithExtension(name, ExtensionFor(TheFileFormats().save.gFileType));
}

int16_t GetFourLetterWord(FSSpec spec, char ending[4])
{
    int length = spec.name[0];
    const unsigned char* name = spec.name + 1;
    std::memcpy(ending, "????", 4);
    int dot = -1;
    for (int i = length - 1; i > 0; --i)
        if (name[i] == '.')
        {
            dot = i;
            break;
        }
    if (dot > 0)
        for (int i = 0; i < 4; ++i)
            ending[i] = dot + i < length ? char(name[dot + i]) : 0;
    return int16_t(length);
}

Boolean MyNavObjectFilterCallback(AEDesc* item, void* info, void*, NavFilterModes)
{
    auto* about = static_cast<NavFileOrFolderInfo*>(info);
    FSSpec spec;
    if (!about || GetFSSpecInfoFromAEDesc(item, &spec) != noErr || about->isFolder)
        return true;
    char ending[4];
    GetFourLetterWord(spec, ending);
    // Disc images (a CUE sheet or a TOC file) open as audio CDs.
    char lower[4];
    for (int i = 0; i < 4; ++i)
        lower[i] = char(std::tolower(static_cast<unsigned char>(ending[i])));
    if (std::memcmp(lower, ".cue", 4) == 0 || std::memcmp(lower, ".toc", 4) == 0)
        return true;
    OSType& type = about->fileAndFolder.fileInfo.finderInfo.fdType;
    if (OSType fromEnding = TypeOfEnding(ending))
        type = fromEnding;
    else if (type == 0 || type == Code("????") || type == Code("    "))
    {
        // A file without a Finder type is known by its name as opening knows it, so that every
        // file the movie layer reads (.flac, .ogg, .opus, .wma ...) is listed too.
        StandardFileReply reply{};
        reply.sfFile = spec;
        if (OSType fromName = ResolveExtensionSuffix(&reply); fromName != Code("????"))
            type = fromName;
        // A playlist copied without its Finder type (most copies on Linux drop it) is known by the
        // extension the editor saves it with; opening reads what the file holds.
        else if (HasPlaylistExtension(spec))
            type = Code("PlV5");
    }
    return IsShownType(type);
}

OSStatus NegotiateCustomRectSize(Rect* area, int16_t width, int16_t height)
{
    if (area->bottom == 0)
        area->bottom = int16_t(area->top + height);
    else if (area->bottom - area->top < height)
        return kCustomAreaTooSmall;
    if (area->right == 0)
        area->right = int16_t(area->left + width);
    else if (area->right - area->left < width)
        return kCustomAreaTooSmall;
    return noErr;
}

void MaintainSaveAsPopups(NavCBRecPtr params, RURWin* window)
{
    const int16_t t = TheFileFormats().save.gFileType;
    TheFileFormats().save.gBitDepthSetting = TheNavigation().dialogs.sWantedDepth;
    const int16_t b = window ? window->bits : 16;
    RUR_NavSetActive(RUR_NavCustomControl(params, kOptionsButton),
                     t == kRURFileAIFF || t == kRURFileQuickTime || t == kRURFileMP3);

    if (MenuRef depth = GetMenuHandle(kBitDepthMenuID))
    {
        SetItemEnabled(depth, 1, true);
        SetItemEnabled(depth, 2, true);
        SetItemEnabled(depth, 3, false);
        SetItemEnabled(depth, 4, false);
        static const int16_t kDeepTypes[] = {kRURFileAIFF,      kRURFileSDII,  kRURFileWAVE,
                                             kRURFileSonicAIFF, kRURFileParis, kRURFileJamImage};
        if (std::find(std::begin(kDeepTypes), std::end(kDeepTypes), t) != std::end(kDeepTypes))
        {
            SetItemEnabled(depth, 3, true);
            SetItemEnabled(depth, 4, t != kRURFileParis);
        }
        else if (TheFileFormats().save.gBitDepthSetting > 2)
            TheFileFormats().save.gBitDepthSetting = 2;
        if (t == kRURFileParis && window && b == 16)
        {
            SetItemEnabled(depth, 3, false);
            SetItemEnabled(depth, 4, false);
            if (TheFileFormats().save.gBitDepthSetting > 2)
                TheFileFormats().save.gBitDepthSetting = 2;
        }
        if (t == kRURFileRedbook)
            SetItemEnabled(depth, 1, false);
        SetItemEnabled(depth, 4, false); // 32-bit output is not offered
        SetValue(RUR_NavCustomControl(params, kBitDepthPopup), TheFileFormats().save.gBitDepthSetting);
    }

    ControlRef compression = RUR_NavCustomControl(params, kCompressionPopup);
    if ((t == kRURFileAIFF || t == kRURFileQuickTime) && b <= 16 &&
        TheFileFormats().save.gBitDepthSetting <= 2)
        RUR_NavSetActive(compression, true);
    else
    {
        RUR_NavSetActive(compression, false);
        SetValue(compression, 1);
        TheFileFormats().save.gCompressor = 0;
    }

    if (MenuRef types = GetMenuHandle(kFileTypeMenuID))
    {
        SetItemEnabled(types, kRURFileRedbook + 1, false);
        SetItemEnabled(types, kRURFileMP3 + 1,
                       MP3EncoderAvailable() && (b == 16 || TheNavigation().dialogs.gBatchSaveAsSettings));
    }

    RUR_NavSetActive(RUR_NavCustomControl(params, kDitherBox),
                     TheFileFormats().save.gBitDepthSetting == b / 8 - 1 &&
                         TheNavigation().dialogs.gPOWRAvailable);
}

void myEventProc(NavEventCallbackMessage selector, NavCBRecPtr params, void* callBackUD)
{
    auto* window = static_cast<RURWin*>(callBackUD);
    if (CustomAreaStep(selector, params, kSaveAreaWidth, kSaveAreaHeight, kSaveItemsID, MakeSaveMenus))
        return;
    if (!TheNavigation().dialogs.gNavStarted)
        return;
    if (TheNavigation().dialogs.gNavSetupDefaultsPlease)
    {
        TheNavigation().dialogs.gNavSetupDefaultsPlease = false;
        SetUpSaveControls(params, window);
    }
    if (selector != kNavCBEvent)
        return;
    const EventRecord* e = params->eventData.eventDataParms.event;
    if (e && e->what == updateEvt && !TheNavigation().dialogs.gInitExtensionsHidden)
    {
        TheNavigation().dialogs.gInitExtensionsHidden = true;
        NavDialogSetSaveFileExtensionHidden(params->context, TheFileFormats().save.gShowExtensions);
    }
    int16_t first = 0;
    if (params->eventData.itemHit > 0 &&
        NavCustomControl(params->context, kNavCtlGetFirstControlID, &first) == noErr &&
        params->eventData.itemHit > first)
        SaveItemHit(params, window, int16_t(params->eventData.itemHit - first));
}

void myEventProc2(NavEventCallbackMessage selector, NavCBRecPtr params, void*)
{
    if (selector != kNavCBStart)
        return;
    // Start where the caller asked, once.
    AEDesc location{typeNull, nullptr};
    if (TheNavigation().dialogs.gDefaultLocationSpec.name[0] &&
        AECreateDesc(typeFSS, &TheNavigation().dialogs.gDefaultLocationSpec,
                     sizeof TheNavigation().dialogs.gDefaultLocationSpec, &location) == noErr)
    {
        NavCustomControl(params->context, kNavCtlSetLocation, &location);
        AEDisposeDesc(&location);
    }
    TheNavigation().dialogs.gDefaultLocationSpec = FSSpec{};
}

void myOpenEventProc(NavEventCallbackMessage selector, NavCBRecPtr params, void*)
{
    if (CustomAreaStep(selector, params, kOpenAreaWidth, kOpenAreaHeight, kOpenItemsID, nullptr))
        return;
    if (!TheNavigation().dialogs.gNavStarted)
        return;
    // The idle pump plays the preview; one that played to its end is ended.
    RUR_TaskManager();
    RUR_EndPreview(params, false);
    if (TheNavigation().dialogs.gNavSetupDefaultsPlease)
    {
        TheNavigation().dialogs.gNavSetupDefaultsPlease = false;
        RUR_NavSetActive(RUR_NavCustomControl(params, kPlayButton), false); // nothing is selected yet
    }
    if (selector == kNavCBSelectEntry)
        RUR_PreviewSelection(params);
    int16_t first = 0;
    if (selector == kNavCBEvent && params->eventData.itemHit > 0 &&
        NavCustomControl(params->context, kNavCtlGetFirstControlID, &first) == noErr &&
        params->eventData.itemHit == first + kPlayButton)
        RUR_PreviewPlayButton(params);
}

OSErr MyOpenDocument(void*, FSSpec* outSpec, Boolean openNow)
{
    if (openNow && !TheNavigation().dialogs.sChosenFileOpener)
        return paramErr;
    TheNavigation().dialogs.gCustomized = TheNavigation().dialogs.gNavStarted = false;
    NavDialogCreationOptions options = OptionsWith(kNavAllowPreviews | kNavSelectDefaultLocation |
                                                   kNavSelectAllReadableItem | kNavAllFilesInPopup);
    // Several files only when they are opened here.
    if (openNow)
        options.optionFlags |= kNavAllowMultipleFiles;
    else
        options.optionFlags &= ~kNavAllowMultipleFiles;
    NavDialogRef dialog = nullptr;
    OSErr err = OSErr(NavCreateGetFileDialog(&options, nullptr, myOpenEventProc, nullptr,
                                             MyNavObjectFilterCallback, nullptr, &dialog));
    if (err == noErr)
        err = OSErr(RunWithPlugsHidden(dialog));
    RUR_EndPreview(nullptr, true); // a preview still playing when the dialog closed
    std::vector<StandardFileReply> toOpen;
    if (err == noErr)
    {
        NavReplyRecord reply;
        err = OSErr(NavDialogGetReply(dialog, &reply));
        if (err == noErr && openNow)
        {
            long count = 0;
            AECountItems(&reply.selection, &count);
            for (long i = 1; i <= count; ++i)
            {
                AEDesc item{typeNull, nullptr};
                StandardFileReply chosen{};
                FInfo info{};
                if (AEGetNthDesc(&reply.selection, i, typeFSS, nullptr, &item) == noErr &&
                    GetFSSpecInfoFromAEDesc(&item, &chosen.sfFile) == noErr)
                {
                    chosen.sfType = FSpGetFInfo(&chosen.sfFile, &info) == noErr ? info.fdType : 0;
                    chosen.sfGood = true;
                    toOpen.push_back(chosen);
                }
                AEDisposeDesc(&item);
            }
            NavDisposeReply(&reply);
        }
        else if (err == noErr)
        {
            AEDesc item{typeNull, nullptr};
            FSSpec spec;
            err = AEGetNthDesc(&reply.selection, 1, typeFSS, nullptr, &item);
            if (err == noErr && (err = GetFSSpecInfoFromAEDesc(&item, &spec)) == noErr && outSpec)
                *outSpec = spec;
            AEDisposeDesc(&item);
            NavDisposeReply(&reply);
        }
    }
    if (dialog)
        NavDialogDispose(dialog);
    if (err != noErr && err != userCanceledErr)
        FileErrorText(err, "Showing the Open dialog.");
    // Every file chosen opens in turn, once the dialog has gone; one that does not open (its opener
    // tells why) leaves the others to open.
    for (const StandardFileReply& chosen : toOpen)
        TheNavigation().dialogs.sChosenFileOpener(chosen);
    return err;
}

Boolean GetSFRFilePointer(StandardFileReply* reply)
{
    reply->sfGood = MyOpenDocument(nullptr, &reply->sfFile, false) == noErr;
    return reply->sfGood;
}

OSErr RUR_SaveAudioDocument(StandardFileReply* reply, CFStringRef defaultName, RURWin* window,
                            Boolean useGiven, int16_t fileType, int16_t compression)
{
    TheNavigation().dialogs.gCustomized = TheNavigation().dialogs.gNavStarted = false;
    TheFileFormats().save.gFileType = ProposedFileType(window);
    TheNavigation().dialogs.sWantedDepth = TheFileFormats().save.gBitDepthSetting;
    if (useGiven)
    {
        TheFileFormats().save.gFileType = fileType;
        TheFileFormats().save.gCompressor = compression;
    }
    NavDialogCreationOptions options = OptionsWith(kNavNoTypePopup | kNavPreserveSaveFileExtension);
    options.clientName = CFSTR("Zeph\xE2\x84\xA2");
    options.windowTitle = CFSTR("Save Audio Document");
    if (TheNavigation().dialogs.gNavSaveName)
        CFRelease(TheNavigation().dialogs.gNavSaveName);
    TheNavigation().dialogs.gNavSaveName = RUR_CreateFileNameWithExtension(defaultName);
    options.saveFileName = TheNavigation().dialogs.gNavSaveName;
    TheNavigation().dialogs.gInitExtensionsHidden = false;
    reply->sfGood = false;

    OSType type = 0, creator = 0;
    TypeAndCreatorFor(TheFileFormats().save.gFileType, &type, &creator);
    OSErr err = OSErr(NavCreatePutFileDialog(&options, type, creator, myEventProc, window,
                                             &TheNavigation().dialogs.gNavSaveDialog));
    if (err != noErr)
    {
        FileErrorText(err, "Showing the save dialog.");
        TheNavigation().dialogs.gNavSaveDialog = nullptr;
        return err;
    }
    // A document with a file starts the dialog in that file's folder; an untitled one (or one whose
    // file is gone, or is a temporary file of the editor's) where files were last saved, or in the
    // home folder.
    FSSpec start = window ? window->fileSpec : FSSpec{};
    AEDesc location{typeNull, nullptr};
    FSRef exists{};
    if (window && (!start.name[0] || RUR_WindowNameIsUntitled(window) ||
                   FSpMakeFSRef(&start, &exists) != noErr || HoldsScratchFiles(start.vRefNum, start.parID)))
        RUR_UserSaveFolder(&start);
    if (window && start.name[0] && AECreateDesc(typeFSS, &start, sizeof start, &location) == noErr)
    {
        NavCustomControl(TheNavigation().dialogs.gNavSaveDialog, kNavCtlSetLocation, &location);
        AEDisposeDesc(&location);
    }
    err = OSErr(RunWithPlugsHidden(TheNavigation().dialogs.gNavSaveDialog));
    DisposeSaveMenus();
    if (err == noErr)
        err = FillPutReply(TheNavigation().dialogs.gNavSaveDialog, reply, kNotSavedDocument,
                           TheNavigation().dialogs.gAutoFileTypeExtensions &&
                                   !TheNavigation().dialogs.gNoAutoTypeOption
                               ? ExtensionFor(TheFileFormats().save.gFileType)
                               : nullptr,
                           OwnFileNameBytes(window));
    TheFileFormats().save.gShowExtensions =
        NavDialogGetSaveFileExtensionHidden(TheNavigation().dialogs.gNavSaveDialog);
    NavDialogDispose(TheNavigation().dialogs.gNavSaveDialog);
    TheNavigation().dialogs.gNavSaveDialog = nullptr;
    if (err == noErr && reply->sfGood)
        TypeAndCreatorFor(TheFileFormats().save.gFileType, &reply->sfType, &creator);
    return err;
}

OSErr RUR_UserSaveFolder(FSSpec* folder)
{
    if (!folder)
        return paramErr;
    if (TheNavigation().dialogs.sSavedFolderKnown &&
        !HoldsScratchFiles(TheNavigation().dialogs.sSavedFolderVol,
                           TheNavigation().dialogs.sSavedFolderDir) &&
        FSMakeFSSpec(TheNavigation().dialogs.sSavedFolderVol, TheNavigation().dialogs.sSavedFolderDir,
                     kNoName, folder) == noErr)
        return noErr;
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    OSErr err = FindFolder(kUserDomain, kCurrentUserFolderType, kDontCreateFolder, &vRefNum, &dirID);
    if (err == noErr)
        err = FSMakeFSSpec(vRefNum, dirID, kNoName, folder);
    return err;
}

OSErr RUR_SaveGenericDocument(StandardFileReply* reply, ConstStr255Param defaultName, ConstStr255Param title,
                              const char* notDone, OSType fileType, OSType creator, const char* extension)
{
    NavDialogCreationOptions options = OptionsWith(kNavNoTypePopup | kNavPreserveSaveFileExtension);
    CFStringRef name = CFText(defaultName);
    CFStringRef windowTitle = CFText(title);
    options.clientName = CFSTR("Zeph\xE2\x84\xA2");
    options.saveFileName = name;
    options.windowTitle = windowTitle;
    TheNavigation().dialogs.gDefaultLocationSpec = reply->sfFile;
    reply->sfGood = false;
    NavDialogRef dialog = nullptr;
    OSErr err = OSErr(NavCreatePutFileDialog(&options, fileType, creator, myEventProc2, nullptr, &dialog));
    Release(name);
    Release(windowTitle);
    if (err != noErr)
    {
        FileErrorText(err, "Showing the save dialog.");
        return err;
    }
    err = OSErr(RunWithPlugsHidden(dialog));
    if (err == noErr)
        err =
            FillPutReply(dialog, reply, notDone,
                         extension && TheNavigation().dialogs.gAutoFileTypeExtensions ? extension : nullptr);
    if (reply->sfGood)
        reply->sfType = fileType;
    NavDialogDispose(dialog);
    return err;
}

namespace
{

// The new-folder form of the folder dialog: a put-file dialog proposing the name, then the folder.
void GetNewNavFolder(StandardFileReply* reply, ConstStr255Param title, ConstStr255Param name,
                     ConstStr255Param actionLabel)
{
    NavDialogCreationOptions options = OptionsWith(kNavNoTypePopup | kNavPreserveSaveFileExtension);
    CFStringRef texts[] = {CFText(title), CFText(name), CFText(actionLabel)};
    options.clientName = CFSTR("Zeph\xE2\x84\xA2");
    options.windowTitle = texts[0];
    options.saveFileName = texts[1];
    options.actionButtonLabel = texts[2];
    TheNavigation().dialogs.gDefaultLocationSpec = reply->sfFile;
    reply->sfGood = false;
    StandardFileReply chosen{};
    NavDialogRef dialog = nullptr;
    OSErr err = OSErr(NavCreatePutFileDialog(&options, kNavGenericSignature, kNavGenericSignature,
                                             myEventProc2, nullptr, &dialog));
    for (CFStringRef s : texts)
        Release(s);
    if (err != noErr)
    {
        FileErrorText(err, "Showing the save dialog.");
        return;
    }
    err = OSErr(RunWithPlugsHidden(dialog));
    if (err == noErr)
        err = FillPutReply(dialog, &chosen, kNotSavedFolder);
    NavDialogDispose(dialog);
    if (chosen.sfReserved1)
        CFRelease(chosen.sfReserved1);
    if (err != noErr || !chosen.sfGood)
        return;
    int32_t made = 0;
    err = FSpDirCreate(&chosen.sfFile, 0, &made);
    bool existed = false;
    if (err == dupFNErr)
    {
        // A folder of that name is used as it is; a file of that name is not a folder.
        Str255 itemName;
        std::memcpy(itemName, chosen.sfFile.name, size_t(chosen.sfFile.name[0]) + 1);
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = itemName;
        pb.hFileInfo.ioVRefNum = chosen.sfFile.vRefNum;
        pb.hFileInfo.ioDirID = chosen.sfFile.parID;
        err = PBGetCatInfoSync(&pb);
        if (err == noErr && !(pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask))
        {
            ErrMessText("A file of that name is in the way of the new folder.  Please choose another name.",
                        0);
            return;
        }
        existed = err == noErr;
    }
    if (FileErrorText(err, "Creating new folder."))
        return;
    reply->sfFile = chosen.sfFile;
    reply->sfReplacing = existed;
    reply->sfGood = true;
}

} // namespace

void RUR_GetNavFolder(StandardFileReply* reply, Boolean newFolder, ConstStr255Param title,
                      ConstStr255Param message, ConstStr255Param actionLabel)
{
    if (newFolder)
    {
        GetNewNavFolder(reply, title, message, actionLabel);
        return;
    }
    NavDialogCreationOptions options = OptionsWith(kNavNoTypePopup | kNavSelectDefaultLocation);
    CFStringRef texts[] = {CFText(title), CFText(message), CFText(actionLabel)};
    options.windowTitle = texts[0];
    options.message = texts[1];
    options.actionButtonLabel = texts[2];
    reply->sfGood = false;
    NavDialogRef dialog = nullptr;
    if (NavCreateChooseFolderDialog(&options, nullptr, nullptr, nullptr, &dialog) == noErr)
    {
        // Start in the folder of the reply's file.
        AEDesc start{typeNull, nullptr};
        if (reply->sfFile.name[0] &&
            AECreateDesc(typeFSS, &reply->sfFile, sizeof reply->sfFile, &start) == noErr)
        {
            NavCustomControl(dialog, kNavCtlSetLocation, &start);
            AEDisposeDesc(&start);
        }
        NavReplyRecord nav;
        if (RunWithPlugsHidden(dialog) == noErr && NavDialogGetReply(dialog, &nav) == noErr)
        {
            AEDesc item{typeNull, nullptr};
            FSSpec folder;
            if (nav.validRecord && AEGetNthDesc(&nav.selection, 1, typeFSS, nullptr, &item) == noErr &&
                GetFSSpecInfoFromAEDesc(&item, &folder) == noErr)
            {
                reply->sfFile = folder;
                reply->sfGood = true;
            }
            AEDisposeDesc(&item);
            NavDisposeReply(&nav);
        }
        NavDialogDispose(dialog);
    }
    for (CFStringRef s : texts)
        Release(s);
}

namespace
{

// The generic open dialog's filter: folders, and files of the one type asked for.
Boolean OneType(AEDesc*, void* info, void*, NavFilterModes)
{
    const auto* about = static_cast<const NavFileOrFolderInfo*>(info);
    return about && (about->isFolder ||
                     about->fileAndFolder.fileInfo.finderInfo.fdType == TheNavigation().dialogs.sGenericType);
}

} // namespace

OSErr RUR_GenericOpenDocument(StandardFileReply* reply, OSType fileType, FSSpec startFolder)
{
    NavDialogCreationOptions options =
        OptionsWith(kNavAllowPreviews | kNavSelectDefaultLocation | kNavSelectAllReadableItem);
    AEDesc start{typeNull, nullptr};
    OSErr err = AECreateDesc(typeFSS, &startFolder, sizeof startFolder, &start);
    if (err != noErr)
    {
        FileErrorText(err, "Preparing the Open dialog.");
        return err;
    }
    TheNavigation().dialogs.sGenericType = fileType;
    NavDialogRef dialog = nullptr;
    err =
        OSErr(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr,
                                     fileType == kNavGenericSignature ? nullptr : OneType, nullptr, &dialog));
    if (err == noErr)
    {
        NavCustomControl(dialog, kNavCtlSetLocation, &start);
        err = OSErr(RunWithPlugsHidden(dialog));
        NavReplyRecord nav;
        if (err == noErr && NavDialogGetReply(dialog, &nav) == noErr)
        {
            long count = 0;
            AECountItems(&nav.selection, &count);
            // Every file chosen goes into the reply in turn: the last one stays.
            for (long i = 1; i <= count; ++i)
            {
                AEDesc item{typeNull, nullptr};
                FSSpec spec;
                FInfo info{};
                if (AEGetNthDesc(&nav.selection, i, typeFSS, nullptr, &item) == noErr &&
                    GetFSSpecInfoFromAEDesc(&item, &spec) == noErr)
                {
                    reply->sfFile = spec;
                    reply->sfType = FSpGetFInfo(&spec, &info) == noErr ? info.fdType : 0;
                    reply->sfGood = true;
                }
                AEDisposeDesc(&item);
            }
            NavDisposeReply(&nav);
        }
        NavDialogDispose(dialog);
    }
    AEDisposeDesc(&start);
    return err;
}

void RUR_InstallNavDialogs()
{
    // The commands that ask for a file (dual-mono import, Recover Audio) go through the open dialog hook.
    RUR_SetOpenDialog([](StandardFileReply* reply) -> Boolean { return GetSFRFilePointer(reply); });
    RUR_SetOpenDocumentsDialog([] { MyOpenDocument(nullptr, nullptr, true); });
    RUR_SetSaveDialog(
        [](CFStringRef name, StandardFileReply* reply) -> Boolean
        {
            return RUR_SaveAudioDocument(reply, name, TheFileFormats().save.gWin, false, 0, 0) == noErr &&
                   reply->sfGood;
        });
}
