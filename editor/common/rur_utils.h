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
// The file's whole name as a person reads it (UTF-8): an FSSpec of a name of 64 bytes or more carries
// only its catalog form, which the file's own name replaces; the FSSpec's name when the file is not there.
std::string RUR_WholeFileName(const FSSpec& spec);
// The name the FSSpec itself carries (the catalog form of a long name), as its bytes stand.
std::string RUR_ShortFileName(const FSSpec& spec);
// Whether both name the same file: the same volume, folder and name, compared exactly.
bool RUR_SameFile(const FSSpec& a, const FSSpec& b);
// A name (a file's, a typed value) as a message quotes it: between straight double quotes, the one
// style every message of the editor uses.
std::string RUR_Quoted(const std::string& text);
// A length-prefixed name as text: a file's name is UTF-8, as Linux names are; bytes that are not UTF-8
// (the editor's own Mac Roman texts) are read as Mac Roman. Null only for a null name.
CFStringRef RUR_CreateStringWithName(ConstStr255Param name);
// The title a file shows under (menus, the recent files): its whole name, else the name its FSSpec
// carries. The caller releases it.
CFStringRef RUR_CopyFileTitle(const FSSpec& spec);
// The name of a document as a person reads it: its file's whole name (64 bytes or more, any UTF-8),
// else its title. The caller releases it; null when the document has neither.
CFStringRef RUR_CopyDocumentName(const RURWin* w);

Rect* CopyRect(Rect* destination, const Rect* source);
void NormalizeRect(Rect* r);
