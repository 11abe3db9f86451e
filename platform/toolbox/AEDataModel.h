#pragma once
// Apple event descriptors as the file dialogs hand items over: a typed block of bytes, lists of them,
// and the coercions between file references and file specifications. Main thread only.

#include "platform/base/MacTypes.h"
#include "platform/toolbox/CarbonEvents.h" // typeWildCard

#include <cstdint>

typedef uint32_t DescType;
typedef uint32_t AEKeyword;
struct OpaqueAEDataStorage;
typedef OpaqueAEDataStorage* AEDataStorage;

// A descriptor owns its bytes; AEDisposeDesc releases them and leaves a null descriptor.
struct AEDesc
{
    DescType descriptorType;
    AEDataStorage dataHandle;
};
typedef AEDesc AEDescList;

enum : DescType
{
    typeNull = 0x6E756C6C,     // 'null'
    typeAEList = 0x6C697374,   // 'list'
    typeFSRef = 0x66737266,    // 'fsrf'
    typeFSS = 0x66737320,      // 'fss '
};

constexpr OSErr errAECoercionFail = -1700;
constexpr OSErr errAEDescNotFound = -1701;
constexpr OSErr errAEWrongDataType = -1703;
constexpr OSErr errAEBadListItem = -1705;

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* resultList);
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc);
OSErr AEDisposeDesc(AEDesc* desc);
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result);
// typeFSRef and typeFSS coerce into each other (the item must exist); any type into itself.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* desc);
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize);
OSErr AECountItems(const AEDescList* list, long* count);
// Item `index` (from 1) of a list, coerced to desiredType (typeWildCard takes it as it is).
OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                   AEDesc* result);
