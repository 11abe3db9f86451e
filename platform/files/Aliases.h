#pragma once
// The Alias Manager calls our code makes: an alias record names a file or folder so that another
// party can find it again. Here a record keeps the item's full path; it is resolved by that path.
// Thread: any.

#include "platform/files/files.h"

// The record's bytes follow this header in its handle: the path, `pathLength` bytes, no terminator.
struct AliasRecord
{
    OSType userType;
    uint16_t aliasSize; // the whole record, header and path
    uint16_t pathLength;
};
typedef AliasRecord* AliasPtr;
typedef AliasPtr* AliasHandle;

// Makes an alias record of `target` (which must exist); `fromFile`, a base for relative search, is not
// used. fnfErr when the target is not there, memFullErr when no handle can be had.
OSErr NewAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle* alias);
// Finds the item an alias record names; `fromFile` is not used and `wasChanged` is always false.
// paramErr for a record that is not one, fnfErr when the item is gone.
OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged);
