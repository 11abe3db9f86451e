/*
 * Gathers the editor's small helpers for memory, Pascal strings, file paths and names, document
 * names and rectangles. Paths are built by climbing the catalog from a folder to its volume. File
 * names are looked up whole through an FSRef first, with the short name in the FSSpec as the
 * fallback in the functions that must return something; document names likewise prefer displayName
 * to the Pascal title. The handles, C strings and CFStrings that these functions create belong to
 * the caller.
 */
#include "editor/common/rur_utils.h"

#include "platform/base/utf8_cut.h"
#include "platform/cf/CFString.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

Ptr ZephNewPtr(Size size)
{
    Ptr p = NewPtr(size);
    if (!p)
    {
        // A failed request compacts the heap and is tried once more. The result can still be null,
        // so callers must check it; the three allocators below follow the same pattern.
        CompactMem(size);
        p = NewPtr(size);
    }
    return p;
}

Ptr ZephNewPtrClear(Size size)
{
    Ptr p = NewPtrClear(size);
    if (!p)
    {
        CompactMem(size);
        p = NewPtrClear(size);
    }
    return p;
}

Handle ZephNewHandle(Size size)
{
    Handle h = NewHandle(size);
    if (!h)
    {
        CompactMem(size);
        h = NewHandle(size);
    }
    return h;
}

Handle ZephNewHandleClear(Size size)
{
    Handle h = NewHandleClear(size);
    if (!h)
    {
        CompactMem(size);
        h = NewHandleClear(size);
    }
    return h;
}

void ZephDisposePtr(Ptr p)
{
    DisposePtr(p);
}

void ZephDisposeHandle(Handle h)
{
    // Null is ignored, so cleanup code can pass a handle that was never allocated.
    if (!h)
        return;
    HUnlock(h);
    DisposeHandle(h);
}

void pstrcat(StringPtr destination, ConstStringPtr source)
{
    // What does not fit is dropped: appending 10 characters to 250 copies 5 and leaves the length
    // at 255.
    const size_t room = 255 - destination[0];
    const size_t n = std::min<size_t>(source[0], room);
    std::memmove(destination + 1 + destination[0], source + 1, n);
    destination[0] = uint8_t(destination[0] + n);
}

void pstrinsert(StringPtr destination, ConstStringPtr source)
{
    // The source goes in front; what no longer fits in 255 characters falls off the end.
    const size_t n = std::min<size_t>(source[0], 255);
    const size_t kept = std::min<size_t>(destination[0], 255 - n);
    // The old text must move out of the way first, or the source would overwrite its beginning.
    // With 200 characters put before 100, kept is 55.
    std::memmove(destination + 1 + n, destination + 1, kept);
    std::memmove(destination + 1, source + 1, n);
    destination[0] = uint8_t(n + kept);
}

void makeupper(char* text)
{
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
    {
        // Bytes from 128 up bypass toupper and end as spaces below. Replacement is byte for byte,
        // so the length does not change: "a_b-1" becomes "A B-1".
        if (*p < 128)
            *p = uint8_t(std::toupper(*p));
        const bool keep =
            std::isdigit(*p) || (*p >= 'A' && *p <= 'Z') || *p == '*' || *p == ' ' || *p == '+' || *p == '-';
        if (!keep)
            *p = ' ';
    }
}

void RemoveSpacesAndDashes(char* text)
{
    // Compacts in place: out never gets ahead of in, so no character is overwritten before it is
    // read.
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != ' ' && *in != '-')
            *out++ = *in;
    *out = 0;
}

void PStrFromUTF8(const char* utf8, Str255 out)
{
    out[0] = 0;
    // Characters beyond 255 bytes are dropped: the Mac Roman form is cut, never refused. Text that is
    // not UTF-8 gives an empty string.
    std::string bytes;
    if (!utf8 || !platform::cf::MacRomanFromUTF8(utf8, '?', 255, bytes))
        return;
    out[0] = uint8_t(bytes.size());
    std::memcpy(out + 1, bytes.data(), bytes.size());
}

void PStrCopyUTF8(const char* utf8, Str255 out)
{
    // The bytes stay UTF-8, unlike in PStrFromUTF8; null gives an empty string.
    const size_t n = utf8 ? platform::UTF8PrefixLength(utf8, 255) : 0;
    out[0] = uint8_t(n);
    if (n > 0)
        std::memcpy(out + 1, utf8, n);
}

namespace
{

// The catalog name and parent of a folder (index -1 asks for the folder itself).
OSErr FolderInfo(int16_t vRefNum, int32_t dirID, Str63 name, int32_t* parent)
{
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = vRefNum;
    pb.dirInfo.ioDrDirID = dirID;
    pb.dirInfo.ioFDirIndex = -1;
    // The parent is stored even when this call fails, so the caller must test the error before
    // using it.
    const OSErr err = PBGetCatInfoSync(&pb);
    *parent = pb.dirInfo.ioDrParID;
    return err;
}

// The colon path of a folder: each name from the volume down, followed by ':'.
OSErr FolderColonPath(int16_t vRefNum, int32_t dirID, std::string* path)
{
    path->clear();
    // Climbs towards the root, putting each name in front: "Takes:", then "Music:Takes:", then
    // "Disk:Music:Takes:". The root test comes after the insertion so that the volume's name is
    // included. On an error the names gathered so far stay in path, which RUR_PathNameFromDirID
    // relies on.
    for (;;)
    {
        Str63 name;
        int32_t parent = 0;
        const OSErr err = FolderInfo(vRefNum, dirID, name, &parent);
        if (err != noErr)
            return err;
        path->insert(0, std::string(reinterpret_cast<char*>(name + 1), name[0]) + ":");
        if (dirID == fsRtDirID)
            return noErr;
        dirID = parent;
    }
}

} // namespace

OSErr RUR_PathNameFromDirID(int32_t dirID, int16_t vRefNum, Str255 path)
{
    path[0] = 0;
    std::string colonPath;
    // A failed catalog call ends the walk; what was found so far is the result.
    FolderColonPath(vRefNum, dirID, &colonPath);
    // A long path is cut at its end, losing the innermost folders. The result is noErr even then
    // or after a failed walk, so callers learn of neither from it.
    const size_t n = std::min<size_t>(colonPath.size(), 255);
    path[0] = uint8_t(n);
    std::memcpy(path + 1, colonPath.data(), n);
    return noErr;
}

OSErr WatchMe_FSpGetFullPath(const FSSpec* spec, int16_t* fullPathLength, Handle* fullPath)
{
    *fullPathLength = 0;
    *fullPath = nullptr;
    std::string path;
    OSErr err = noErr;
    // A spec whose parent is fsRtParID names a volume, which has no folders above it to walk.
    if (spec->parID == fsRtParID)
        path = std::string(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]) + ":";
    else
    {
        CInfoPBRec pb{};
        Str63 name;
        // The parameter block wants a writable name, and the spec is const, so it gets a copy.
        std::memcpy(name, spec->name, size_t(spec->name[0]) + 1);
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = spec->vRefNum;
        pb.hFileInfo.ioDirID = spec->parID;
        // Index 0 looks the item up by name in ioDirID, where FolderInfo's -1 asks for the folder
        // itself. The lookup fails for a missing item and tells a folder, which gets a closing
        // colon, from a file.
        pb.hFileInfo.ioFDirIndex = 0;
        err = PBGetCatInfoSync(&pb);
        if (err == noErr)
        {
            path = std::string(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]);
            if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask)
                path += ":";
            std::string parent;
            err = FolderColonPath(spec->vRefNum, spec->parID, &parent);
            path.insert(0, parent);
        }
    }
    // The length is returned as an int16_t, so 32767 bytes is the longest path that can be
    // reported.
    if (err != noErr || path.size() > 32767)
        return err != noErr ? err : OSErr(bdNamErr);
    Handle h = ZephNewHandle(Size(path.size()));
    if (!h)
        return memFullErr;
    // The handle holds the bare characters without a terminating zero; readers must go by the
    // length.
    std::memcpy(*h, path.data(), path.size());
    *fullPath = h;
    *fullPathLength = int16_t(path.size());
    return noErr;
}

char* WatchMe_FSSpecToFullPath(const FSSpec* spec)
{
    if (!spec)
        return nullptr;
    // The caller releases this block with free. A path that cannot be found gives an empty string;
    // null means a null spec or no memory.
    char* out = static_cast<char*>(std::malloc(2048));
    if (!out)
        return nullptr;
    out[0] = 0;
    int16_t length = 0;
    Handle h = nullptr;
    if (WatchMe_FSpGetFullPath(spec, &length, &h) == noErr && h)
    {
        // Leaves room for the terminating zero, which the handle's text lacks.
        const size_t n = std::min<size_t>(size_t(length), 2047);
        std::memcpy(out, *h, n);
        out[n] = 0;
        ZephDisposeHandle(h);
    }
    return out;
}

OSErr FSRefGetName(const FSRef* ref, HFSUniStr255* name)
{
    // Asks for the name alone, with no other catalog fields.
    return FSGetCatalogInfo(ref, 0, nullptr, name, nullptr, nullptr);
}

CFStringRef RUR_GetLongFilenameWithFSSpec(const FSSpec* spec)
{
    FSRef ref;
    HFSUniStr255 name;
    if (FSpMakeFSRef(spec, &ref) != noErr || FSRefGetName(&ref, &name) != noErr)
        return nullptr;
    return CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
}

std::string RUR_Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

namespace
{

// UTF-16 units as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string UTF8FromUnits(const uint16_t* units, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        char32_t c = units[i];
        // A high and a low surrogate join into one character and ++i consumes the second unit:
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The i + 1 < count test keeps the
        // look ahead inside the array.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        // The value decides the length, one to four bytes, with six bits in each byte after the
        // first: U+00E9 becomes C3 A9.
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

bool RUR_LongFileName(const FSSpec& spec, std::string* name)
{
    // The catalog holds the whole name: read straight into UTF-8, the form every message, name check
    // and title of the editor takes.
    FSRef ref;
    HFSUniStr255 whole;
    // On failure *name keeps its old value, so callers must test the result.
    if (FSpMakeFSRef(&spec, &ref) != noErr || FSRefGetName(&ref, &whole) != noErr)
        return false;
    *name = UTF8FromUnits(whole.unicode, whole.length);
    return true;
}

std::string RUR_WholeFileName(const FSSpec& spec)
{
    std::string whole;
    if (RUR_LongFileName(spec, &whole) && !whole.empty())
        return whole;
    // The fallback returns the spec's bytes unconverted; RUR_FileTitle converts them to UTF-8 for
    // display.
    return RUR_ShortFileName(spec);
}

std::string RUR_ShortFileName(const FSSpec& spec)
{
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

bool RUR_FileNameOnDisk(const FSSpec& spec, std::string* name)
{
    uint8_t path[PATH_MAX];
    if (FSpMakePath(&spec, path, sizeof path) != noErr)
        return false;
    std::string leaf(reinterpret_cast<const char*>(path));
    // With no slash, find_last_of returns npos and adding 1 wraps to 0, so nothing is erased.
    leaf.erase(0, leaf.find_last_of('/') + 1);
    // The file system's path form stores a slash within a Mac name as a colon; this turns it back,
    // so "Take 1:2.wav" reads "Take 1/2.wav".
    std::replace(leaf.begin(), leaf.end(), ':', '/');
    *name = std::move(leaf);
    return true;
}

bool RUR_SameFile(const FSSpec& a, const FSSpec& b)
{
    // Compares the records byte for byte without asking the disk, so names that differ only in
    // case count as different files. The lengths are compared first, which keeps memcmp within
    // both names.
    return a.vRefNum == b.vRefNum && a.parID == b.parID && a.name[0] == b.name[0] &&
           std::memcmp(a.name + 1, b.name + 1, a.name[0]) == 0;
}

bool RUR_DocumentIsOfFile(const RURWin& document, const FSSpec& file, bool partners)
{
    // The left and right files count only when the caller asks for partners and the document is a
    // dual-mono pair.
    return RUR_SameFile(document.fileSpec, file) ||
           (partners && document.dualMono &&
            (RUR_SameFile(document.leftFile, file) || RUR_SameFile(document.rightFile, file)));
}

CFStringRef RUR_CreateStringWithName(ConstStr255Param name)
{
    if (!name)
        return nullptr;
    // UTF-8 must be tried first: it rejects bytes that are not well formed, while Mac Roman would
    // accept a UTF-8 name and show its accented letters as the wrong characters.
    if (CFStringRef utf8 = CFStringCreateWithPascalString(nullptr, name, kCFStringEncodingUTF8))
        return utf8;
    return CFStringCreateWithPascalString(nullptr, name, kCFStringEncodingMacRoman);
}

std::string RUR_FileTitle(const FSSpec& spec)
{
    std::string whole;
    if (RUR_LongFileName(spec, &whole))
        return whole;
    return platform::cf::UTF8FromUTF8OrMacRoman(RUR_ShortFileName(spec));
}

std::string RUR_DocumentName(const RURWin* w)
{
    if (!w)
        return std::string();
    // An empty display name counts as none, here and in RUR_CopyDocumentName, so both fall back to
    // the title in the same cases.
    if (w->displayName && w->displayName[0])
        return w->displayName;
    return platform::cf::UTF8FromUTF8OrMacRoman(
        std::string_view(reinterpret_cast<const char*>(w->title + 1), w->title[0]));
}

CFStringRef RUR_CopyDocumentName(const RURWin* w)
{
    if (!w)
        return nullptr;
    if (w->displayName && w->displayName[0])
        return platform::cf::MakeStringFromUTF8(w->displayName);
    return RUR_CreateStringWithName(w->title);
}

void RUR_SetDisplayName(RURWin* w, const std::string& name)
{
    // Without memory the document has no display name, and shows its title.
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (copy)
        std::memcpy(copy, name.c_str(), name.size() + 1);
    // The record owns displayName, which must be null or come from malloc. The old name goes even
    // when the copy failed, so a stale name is not shown.
    std::free(w->displayName);
    w->displayName = copy;
}

void RUR_ClearDisplayName(RURWin* w)
{
    std::free(w->displayName);
    // Must be cleared, or the next RUR_SetDisplayName would free the same block again.
    w->displayName = nullptr;
}

Rect* CopyRect(Rect* destination, const Rect* source)
{
    *destination = *source;
    return destination;
}

void NormalizeRect(Rect* r)
{
    // The sizes are taken before the origin is zeroed, since they depend on it: left 10 and right
    // 110 become 0 and 100.
    r->right = int16_t(r->right - r->left);
    r->bottom = int16_t(r->bottom - r->top);
    r->left = 0;
    r->top = 0;
}
