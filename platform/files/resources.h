#pragma once
// The Resource Manager calls our code makes: resource files in the standard resource-map format,
// read from and written to a file's resource fork, a chain of open resource files searched from the
// current one back to the first opened, and resources as handles of the Memory Manager.
// Thread: main thread only (the chain and the current file are process-wide, as on the Mac).

#include "files.h"

constexpr OSErr resNotFound = -192;
constexpr OSErr resFNotFound = -193;
constexpr OSErr addResFailed = -194;
constexpr OSErr rmvResFailed = -196;
constexpr OSErr resAttrErr = -198;
constexpr OSErr mapReadErr = -199;
constexpr OSErr inputOutOfBounds = -190;

// -1 with ResError mapReadErr for a damaged fork (offsets past its end, more than 2 GB, resources
// adding up to more than the fork holds), memFullErr when its resources do not fit in memory.
int16_t FSpOpenResFile(const FSSpec* spec, int8_t permission);
int16_t HOpenResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, int8_t permission);
// Creates the file when it does not exist and gives it an empty resource map.
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
void HCreateResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName);
void CloseResFile(int16_t refNum);
void UpdateResFile(int16_t refNum);
int16_t CurResFile();
void UseResFile(int16_t refNum);
OSErr ResError();
// With loading off, resources come back as empty handles; ReadPartialResource reads their data.
void SetResLoad(Boolean load);

Handle Get1Resource(ResType type, int16_t id);
Handle GetResource(ResType type, int16_t id);
// The distinct resource types of the current file, and the index-th of them (from 1) in map order.
// The counts stop at 32,767, the last index a 16-bit index reaches.
int16_t Count1Types();
void Get1IndType(ResType* type, int16_t index);
int16_t Count1Resources(ResType type);
Handle Get1IndResource(ResType type, int16_t index);
void GetResInfo(Handle resource, int16_t* id, ResType* type, Str255 name);
long GetMaxResourceSize(Handle resource);
void ReadPartialResource(Handle resource, long offset, void* buffer, long count);
void LoadResource(Handle resource);
void ReleaseResource(Handle resource);
void DetachResource(Handle resource);
// The handle becomes a resource of the current file; its data are written at the next update.
void AddResource(Handle data, ResType type, int16_t id, ConstStr255Param name);
// The resource leaves the map; its handle becomes the caller's, to dispose of.
void RemoveResource(Handle resource);
void ChangedResource(Handle resource);
void WriteResource(Handle resource);
int16_t HomeResFile(Handle resource);
