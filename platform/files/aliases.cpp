// Alias records over paths: the record holds the target's full path, read back through the catalog.

#include "platform/files/Aliases.h"

#include "platform/memory/memory.h"

#include <cstring>
#include <string>

OSErr NewAlias(const FSSpec*, const FSSpec* target, AliasHandle* alias)
{
    if (!target || !alias)
        return paramErr;
    *alias = nullptr;
    FSRef ref;
    OSErr err = FSpMakeFSRef(target, &ref);
    if (err != noErr)
        return err;
    uint8_t path[1024];
    err = FSRefMakePath(&ref, path, sizeof path);
    if (err != noErr)
        return err;
    const size_t length = std::strlen(reinterpret_cast<const char*>(path));
    const size_t total = sizeof(AliasRecord) + length;
    if (total > UINT16_MAX)
        return paramErr;
    Handle h = NewHandle(Size(total));
    if (!h)
        return memFullErr;
    AliasRecord header{0, uint16_t(total), uint16_t(length)};
    std::memcpy(*h, &header, sizeof header);
    std::memcpy(*h + sizeof header, path, length);
    *alias = reinterpret_cast<AliasHandle>(h);
    return noErr;
}

OSErr FSResolveAlias(const FSRef*, AliasHandle alias, FSRef* target, Boolean* wasChanged)
{
    if (wasChanged)
        *wasChanged = false;
    if (!alias || !*alias || !target)
        return paramErr;
    Handle h = reinterpret_cast<Handle>(alias);
    const Size size = GetHandleSize(h);
    AliasRecord header;
    if (size < Size(sizeof header))
        return paramErr;
    std::memcpy(&header, *h, sizeof header);
    // The record says how long it is; a handle may carry more after it (a record stored with padding
    // and read back whole), which is not part of the alias.
    if (header.aliasSize > size || sizeof header + header.pathLength != size_t(header.aliasSize))
        return paramErr;
    std::string path(*h + sizeof header, header.pathLength);
    return FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), target, nullptr);
}
