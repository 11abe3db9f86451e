#pragma once
// Small routines used throughout the editor: the allocators every subsystem calls, length-prefixed
// string operations, text filters for CD fields, path builders and rectangle operations.

#include "editor/common/rur_types.h"

#include <string>

// Allocation: try, compact the heap for the size, try once more; null without a message.
Ptr ZephNewPtr(Size size);
Ptr ZephNewPtrClear(Size size);
Handle ZephNewHandle(Size size);
Handle ZephNewHandleClear(Size size);
void ZephDisposePtr(Ptr p);
void ZephDisposeHandle(Handle h);

// Length-prefixed strings. Both clip the result at 255 characters.
void pstrcat(StringPtr destination, ConstStringPtr source);
void pstrinsert(StringPtr destination, ConstStringPtr source);
void makeupper(char* text);
void RemoveSpacesAndDashes(char* text);

// A length-prefixed Mac Roman string from UTF-8 text (the editor's literals), cut at 255.
void PStrFromUTF8(const char* utf8, Str255 out);
// A length-prefixed string holding UTF-8 text as it is (a name the user gave), cut at 255 bytes between
// characters, never inside one.
void PStrCopyUTF8(const char* utf8, Str255 out);

OSErr RUR_PathNameFromDirID(int32_t dirID, int16_t vRefNum, Str255 path);
OSErr WatchMe_FSpGetFullPath(const FSSpec* spec, int16_t* fullPathLength, Handle* fullPath);
// A C string from malloc (2048 bytes) that the caller frees with free; null for a null spec.
char* WatchMe_FSSpecToFullPath(const FSSpec* spec);
OSErr FSRefGetName(const FSRef* ref, HFSUniStr255* name);
CFStringRef RUR_GetLongFilenameWithFSSpec(const FSSpec* spec);
// The file's own name as the catalog gives it, in UTF-8 (a byte of a Linux name that is not UTF-8
// reads as U+FFFD); false, leaving `name` as it was, when the file is not there.
bool RUR_LongFileName(const FSSpec& spec, std::string* name);
// The file's whole name as a person reads it (UTF-8): an FSSpec of a name of 64 bytes or more carries
// only its catalog form, which the file's own name replaces; the FSSpec's name when the file is not there.
std::string RUR_WholeFileName(const FSSpec& spec);
// The file's name as the file system holds it, whole and byte for byte (not necessarily UTF-8), in the
// form an FSSpec's name takes (a ':' of a Linux name reads as '/'); false, leaving `name` as it was,
// when the file has no path (a volume the program provides).
bool RUR_FileNameOnDisk(const FSSpec& spec, std::string* name);
// The name the FSSpec itself carries (the catalog form of a long name), as its bytes stand.
std::string RUR_ShortFileName(const FSSpec& spec);
// Whether both name the same file: the same volume, folder and name, compared exactly.
bool RUR_SameFile(const FSSpec& a, const FSSpec& b);
// Whether the document is one of the file (the file it was opened from or saved as). With partners, a
// document imported from a dual mono pair is also one of its left and right files.
bool RUR_DocumentIsOfFile(const RURWin& document, const FSSpec& file, bool partners = false);
// A name (a file's, a typed value) as a message quotes it: between straight double quotes, the one
// style every message of the editor uses.
std::string RUR_Quoted(const std::string& text);
// A length-prefixed name as text: a file's name is UTF-8, as Linux names are; bytes that are not UTF-8
// (the editor's own Mac Roman texts) are read as Mac Roman. Null only for a null name.
CFStringRef RUR_CreateStringWithName(ConstStr255Param name);
// The title a file shows under (its window, menus, the recent files), in UTF-8: its whole name, else
// the name its FSSpec carries, whose bytes that are not part of a UTF-8 character read as Mac Roman.
std::string RUR_FileTitle(const FSSpec& spec);
// The name of a document as a person reads it, in UTF-8: its display name (its file's whole name, 64
// bytes or more, any UTF-8), else its title. Empty for a null document.
std::string RUR_DocumentName(const RURWin* w);
// The same name as a CFString, for the callers that take one. The caller releases it; null for a null
// document.
CFStringRef RUR_CopyDocumentName(const RURWin* w);
// The document's display name: a copy of the UTF-8 `name` (the record owns it), or none.
void RUR_SetDisplayName(RURWin* w, const std::string& name);
void RUR_ClearDisplayName(RURWin* w);

Rect* CopyRect(Rect* destination, const Rect* source);
void NormalizeRect(Rect* r);
