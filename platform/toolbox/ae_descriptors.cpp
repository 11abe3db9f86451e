// Apple event descriptors: a descriptor's bytes live in a heap block it owns; a list holds copies of
// its items. File references and file specifications coerce through the File Manager's catalog.

#include "platform/toolbox/AEDataModel.h"

#include "platform/files/files.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Builds, copies, converts and frees typed values, each a four-byte-style type code plus a pointer
// to storage on the heap. Creation goes through Make, and AEDuplicateDesc copies the bytes and
// then, recursively, the items. Putting an item into a list stores such a copy, and getting one
// out returns another, so caller and list share no storage and each side disposes of its own.
// Coercion either duplicates or asks the File Manager to turn one kind of file record into the
// other. Results are overwritten without being freed, so a result must not still own storage when
// passed in.
struct OpaqueAEDataStorage
{
    std::vector<uint8_t> bytes;
    std::vector<AEDesc> items; // a list's items, each owning its own storage
};

namespace
{

AEDesc NullDesc()
{
    return AEDesc{typeNull, nullptr};
}

// Checks come before result is touched, so a paramErr leaves the caller's descriptor as it was.
// Null data is accepted as long as size is 0.
OSErr Make(DescType type, const void* data, Size size, AEDesc* result)
{
    if (!result || size < 0 || (size > 0 && !data))
        return paramErr;
    *result = NullDesc();
    // Storage is allocated even for size 0, which is what lets a new empty list pass IsList.
    auto* storage = new OpaqueAEDataStorage;
    if (size > 0)
        storage->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    result->descriptorType = type;
    result->dataHandle = storage;
    return noErr;
}

bool IsList(const AEDesc* desc)
{
    return desc && desc->descriptorType == typeAEList && desc->dataHandle;
}

} // namespace

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result)
{
    return Make(typeCode, dataPtr, dataSize, result);
}

OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* resultList)
{
    if (isRecord)
        return paramErr; // records are not used by our code
    return Make(typeAEList, nullptr, 0, resultList);
}

OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result)
{
    if (!desc || !result)
        return paramErr;
    // A descriptor without storage is copied as its type alone, so the copy has nothing to free.
    if (!desc->dataHandle)
    {
        *result = AEDesc{desc->descriptorType, nullptr};
        return noErr;
    }
    OSErr err = Make(desc->descriptorType, desc->dataHandle->bytes.data(), Size(desc->dataHandle->bytes.size()),
                     result);
    if (err != noErr)
        return err;
    for (const AEDesc& item : desc->dataHandle->items)
    {
        AEDesc copy;
        // The partial copy is disposed with the items already added, so a failure leaves result
        // null and leaks nothing.
        if ((err = AEDuplicateDesc(&item, &copy)) != noErr)
        {
            AEDisposeDesc(result);
            return err;
        }
        result->dataHandle->items.push_back(copy);
    }
    return noErr;
}

OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc)
{
    if (!IsList(list) || !desc)
        return errAEWrongDataType;
    auto& items = list->dataHandle->items;
    // Index 0 appends, an existing index replaces, one past the end appends.
    if (index < 0 || size_t(index) > items.size() + 1)
        return errAEBadListItem;
    // The copy is made before the list changes, so a failed copy leaves the old item in place.
    AEDesc copy;
    OSErr err = AEDuplicateDesc(desc, &copy);
    if (err != noErr)
        return err;
    if (index == 0 || size_t(index) == items.size() + 1)
        items.push_back(copy);
    else
    {
        // The old item's storage must be freed first, since overwriting the descriptor would lose
        // the only pointer to it.
        AEDisposeDesc(&items[size_t(index) - 1]);
        items[size_t(index) - 1] = copy;
    }
    return noErr;
}

// Leaves desc null, so disposing of it a second time does nothing and returns noErr.
OSErr AEDisposeDesc(AEDesc* desc)
{
    if (!desc)
        return paramErr;
    if (desc->dataHandle)
    {
        // The vector frees only its descriptors, not the storage they point to, so nested items
        // are released one by one before their parent.
        for (AEDesc& item : desc->dataHandle->items)
            AEDisposeDesc(&item);
        delete desc->dataHandle;
    }
    *desc = NullDesc();
    return noErr;
}

OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result)
{
    if (!desc || !result)
        return paramErr;
    *result = NullDesc();
    if (desc->descriptorType == toType || toType == typeWildCard)
        return AEDuplicateDesc(desc, result);
    // The conditional yields a temporary vector on both branches, and binding it to a const
    // reference keeps it alive until the function returns.
    const auto& bytes = desc->dataHandle ? desc->dataHandle->bytes : std::vector<uint8_t>{};
    // The size must match exactly because the next step fills a whole FSRef from these bytes.
    if (desc->descriptorType == typeFSRef && toType == typeFSS && bytes.size() == sizeof(FSRef))
    {
        FSRef ref;
        std::memcpy(&ref, bytes.data(), sizeof ref);
        FSSpec spec;
        if (FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
            return errAECoercionFail;
        return Make(typeFSS, &spec, sizeof spec, result);
    }
    if (desc->descriptorType == typeFSS && toType == typeFSRef && bytes.size() == sizeof(FSSpec))
    {
        FSSpec spec;
        std::memcpy(&spec, bytes.data(), sizeof spec);
        FSRef ref;
        if (FSpMakeFSRef(&spec, &ref) != noErr)
            return errAECoercionFail;
        return Make(typeFSRef, &ref, sizeof ref, result);
    }
    return errAECoercionFail;
}

Size AEGetDescDataSize(const AEDesc* desc)
{
    return desc && desc->dataHandle ? Size(desc->dataHandle->bytes.size()) : 0;
}

OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize)
{
    if (!desc || !dataPtr || maximumSize < 0)
        return paramErr;
    if (!desc->dataHandle)
        return noErr;
    const auto& bytes = desc->dataHandle->bytes;
    // Longer data is cut to maximumSize and still reported as noErr; a caller learns of the cut by
    // comparing with AEGetDescDataSize.
    std::memcpy(dataPtr, bytes.data(), std::min(bytes.size(), size_t(maximumSize)));
    return noErr;
}

OSErr AECountItems(const AEDescList* list, long* count)
{
    if (!count)
        return paramErr;
    if (!IsList(list))
        return errAEWrongDataType;
    *count = long(list->dataHandle->items.size());
    return noErr;
}

OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword, AEDesc* result)
{
    if (!result)
        return paramErr;
    *result = NullDesc();
    if (!IsList(list))
        return errAEWrongDataType;
    const auto& items = list->dataHandle->items;
    // Indexes start at 1: with two items, 1 and 2 are accepted, while 0 and 3 give
    // errAEBadListItem.
    if (index < 1 || size_t(index) > items.size())
        return errAEBadListItem;
    if (keyword)
        *keyword = 0;
    return AECoerceDesc(&items[size_t(index) - 1], desiredType, result);
}

OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize)
{
    AEDesc item;
    OSErr err = AEGetNthDesc(list, index, desiredType, keyword, &item);
    if (err != noErr)
        return err;
    if (typeCode)
        *typeCode = item.descriptorType;
    // This is the full size, not the copied one: a 70-byte item read into 32 bytes reports 70.
    if (actualSize)
        *actualSize = AEGetDescDataSize(&item);
    // The error is kept until the temporary item is disposed, so a negative maximumSize does not
    // leak it.
    err = dataPtr ? AEGetDescData(&item, dataPtr, maximumSize) : noErr;
    AEDisposeDesc(&item);
    return err;
}
