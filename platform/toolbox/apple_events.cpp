// The Apple Event Manager: descriptors hold their bytes, or their items for lists, records and events,
// in storage each descriptor owns; high-level events from the queue become Apple events whose direct
// object lists the files they carry.

#include "platform/base/backend_choice.h"
#include "platform/files/files.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/display.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// What a descriptor holds: plain bytes, or keyed items (a list's keys are 0), and an event's attributes.
struct OpaqueAEDataStorageType
{
    std::vector<uint8_t> bytes;
    // Each item owns its data through a unique_ptr, so deleting the outermost storage frees the
    // whole tree beneath it.
    struct Item
    {
        AEKeyword key;
        DescType type;
        std::unique_ptr<OpaqueAEDataStorageType> data;
    };
    std::vector<Item> items;
    // Kept apart from the items so that counting or indexing an event's parameters does not meet
    // its class and ID.
    std::vector<Item> attributes;
};

using Storage = OpaqueAEDataStorageType;
using platform::toolbox::DispatchAppleEvent;

namespace
{

// Copies the whole tree, so the result shares nothing with the source. A null source gives empty
// storage rather than null.
std::unique_ptr<Storage> Clone(const Storage* from)
{
    auto to = std::make_unique<Storage>();
    if (!from)
        return to;
    to->bytes = from->bytes;
    // One loop serves both vectors; comparing the pointer with the source's items picks the
    // matching vector in the copy.
    for (auto* list : {&from->items, &from->attributes})
        for (const Storage::Item& i : *list)
            (list == &from->items ? to->items : to->attributes)
                .push_back(Storage::Item{i.key, i.type, Clone(i.data.get())});
    return to;
}

// These types can be counted and read by index. Adding by index is narrower: AEPutDesc takes only
// typeAEList.
bool IsContainer(DescType type)
{
    return type == typeAEList || type == typeAERecord || type == typeAppleEvent;
}

// Ownership passes from the unique_ptr to the descriptor's plain pointer, so from here on only
// AEDisposeDesc or an explicit delete frees it.
AEDesc Make(DescType type, std::unique_ptr<Storage> data)
{
    return AEDesc{type, data.release()};
}

AEDesc NullDesc()
{
    return AEDesc{typeNull, nullptr};
}

std::unique_ptr<Storage> Bytes(const void* data, Size size)
{
    auto s = std::make_unique<Storage>();
    if (data && size > 0)
        s->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return s;
}

// A file's path from a reference, a specification or a file URL; empty when it names none.
std::string PathOf(DescType type, const std::vector<uint8_t>& bytes)
{
    // The exact size check guards the memcpy that fills the whole record. Bytes of another length
    // fall through to the empty path at the end.
    if (type == typeFSRef && bytes.size() == sizeof(FSRef))
    {
        FSRef ref;
        std::memcpy(&ref, bytes.data(), sizeof ref);
        uint8_t path[4096];
        return FSRefMakePath(&ref, path, sizeof path) == noErr ? std::string(reinterpret_cast<char*>(path))
                                                               : "";
    }
    // A specification has no direct route to a path here, so it is first made into a reference.
    if (type == typeFSS && bytes.size() == sizeof(FSSpec))
    {
        FSSpec spec;
        std::memcpy(&spec, bytes.data(), sizeof spec);
        FSRef ref;
        if (FSpMakeFSRef(&spec, &ref) != noErr)
            return {};
        uint8_t path[4096];
        return FSRefMakePath(&ref, path, sizeof path) == noErr ? std::string(reinterpret_cast<char*>(path))
                                                               : "";
    }
    if (type == typeFileURL)
    {
        std::string url(bytes.begin(), bytes.end());
        constexpr const char* kScheme = "file://";
        if (url.rfind(kScheme, 0) != 0)
            return {};
        // Percent escapes stand for bytes.
        std::string path;
        for (size_t i = std::strlen(kScheme); i < url.size(); ++i)
        {
            // Only a percent sign followed by two hex digits is decoded: "a%20b" becomes "a b",
            // while "50%" and "%zz" are kept as they are. The casts matter because isxdigit is
            // undefined for negative char values.
            if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(uint8_t(url[i + 1])) &&
                std::isxdigit(uint8_t(url[i + 2])))
            {
                path += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
                // Skips the two digits; the loop's own increment skips the percent sign.
                i += 2;
            }
            else
                path += url[i];
        }
        return path;
    }
    return {};
}

// The reverse of the decoding in PathOf. A percent sign in the path is itself escaped, to "%25",
// so decoding gives the original path back.
std::string URLOf(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Works on bytes, not characters, so a two-byte UTF-8 letter such as C3 A9 becomes "%C3%A9".
    // The byte must be unsigned, or c >> 4 could be a negative index into kHex.
    for (unsigned char c : path)
        if (std::isalnum(c) || std::strchr("/-._~", c))
            url += char(c);
        else
        {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    return url;
}

// The item's data in the wanted type, or an error.
OSErr Coerce(DescType type, const Storage* data, DescType toType, AEDesc* result)
{
    *result = NullDesc();
    // Lists, records and events get through only here, with their items cloned. Asking for one as
    // another type ends in errAECoercionFail, because PathOf finds no path in it.
    if (toType == type || toType == typeWildCard)
    {
        *result = Make(type, Clone(data));
        return noErr;
    }
    const std::vector<uint8_t> none;
    // The path is the common middle step between the three file types, so each target below needs
    // only a conversion from a path.
    std::string path = PathOf(type, data ? data->bytes : none);
    if (path.empty())
        return errAECoercionFail;
    if (toType == typeFSRef)
    {
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) != noErr)
            return errAECoercionFail;
        *result = Make(typeFSRef, Bytes(&ref, sizeof ref));
        return noErr;
    }
    if (toType == typeFSS)
    {
        FSRef ref;
        FSSpec spec;
        // The order matters: the second call reads the reference that the first one fills, and is
        // skipped when the first fails.
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) != noErr ||
            FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
            return errAECoercionFail;
        *result = Make(typeFSS, Bytes(&spec, sizeof spec));
        return noErr;
    }
    if (toType == typeFileURL)
    {
        // The URL is stored without a terminating zero, so readers must go by the data size.
        std::string url = URLOf(path);
        *result = Make(typeFileURL, Bytes(url.data(), Size(url.size())));
        return noErr;
    }
    return errAECoercionFail;
}

// Serves the pointer-style getters; each output may be null. Truncation is not an error: a
// 100-byte value read into 40 bytes copies 40, sets actualSize to 100 and returns noErr. The
// descriptor stays the caller's to dispose of.
OSErr CopyOut(const AEDesc& desc, DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize)
{
    Size size = AEGetDescDataSize(&desc);
    if (typeCode)
        *typeCode = desc.descriptorType;
    if (actualSize)
        *actualSize = size;
    if (dataPtr && maximumSize > 0 && desc.dataHandle)
        std::memcpy(dataPtr, desc.dataHandle->bytes.data(), size_t(std::min(size, maximumSize)));
    return noErr;
}

// The pointer leads into the vector, so it holds only until that vector is changed.
const Storage::Item* Find(const std::vector<Storage::Item>& items, AEKeyword key)
{
    for (const Storage::Item& i : items)
        if (i.key == key)
            return &i;
    return nullptr;
}

// Keeps keys unique by replacing an item that has the same key and appending otherwise. It stores
// a clone, so the caller still owns desc.
void Put(std::vector<Storage::Item>& items, AEKeyword key, const AEDesc* desc)
{
    Storage::Item item{key, desc->descriptorType, Clone(desc->dataHandle)};
    for (Storage::Item& i : items)
        if (i.key == key)
        {
            i = std::move(item);
            return;
        }
    items.push_back(std::move(item));
}

struct Handler
{
    AEEventClass eventClass;
    AEEventID eventID;
    AEEventHandlerUPP proc;
    long refcon;
    // Part of the handler's identity: an application handler and a system handler can be installed
    // for the same class and ID.
    bool system;
};

// The table is built on the first call, so it is ready even for code that runs during static
// initialization.
std::vector<Handler>& Handlers()
{
    static std::vector<Handler> sHandlers;
    return sHandlers;
}

// A failure set up by a test: how many installations still succeed, and what the later ones answer.
struct InstallFailure
{
    int successesLeft = -1; // -1: none set up
    OSErr error = noErr;
};
InstallFailure sInstallFailure;

// The value starts at 0 and a failed read leaves it so, which means a missing attribute reads as
// 0. The bytes are the integer as AECreateAppleEvent stored it, in the machine's own order.
uint32_t Attribute(const AppleEvent* event, AEKeyword key)
{
    uint32_t value = 0;
    AEGetAttributePtr(event, key, typeType, nullptr, &value, sizeof value, nullptr);
    return value;
}

// The Apple event a high-level event from the queue stands for.
void BuildEvent(AEEventClass eventClass, AEEventID eventID, const std::vector<std::string>& files,
                AppleEvent* ae)
{
    AECreateAppleEvent(eventClass, eventID, nullptr, 0, 0, ae);
    // Events with other IDs carry no direct object, and their files are ignored.
    if (eventID != kAEOpenDocuments && eventID != kAEPrintDocuments)
        return;
    // The list is made even when there are no files, so these events have a direct object that may
    // count 0 items. Index 0 appends, which keeps the files in the order given.
    AEDescList list;
    AECreateList(nullptr, 0, false, &list);
    for (const std::string& file : files)
    {
        // A file that is there goes as a reference; one that is gone as its URL, which no handler can
        // read as a file and so skips.
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(file.c_str()), &ref, nullptr) == noErr)
            AEPutPtr(&list, 0, typeFSRef, &ref, sizeof ref);
        else
        {
            std::string url = URLOf(file);
            AEPutPtr(&list, 0, typeFileURL, url.data(), Size(url.size()));
        }
    }
    AEPutParamDesc(ae, keyDirectObject, &list);
    // The event holds a clone by now, so the local list is released separately.
    AEDisposeDesc(&list);
}

// Under the headless backend, with ZEPH_APPLE_EVENT_LOG naming a file, each high-level event taken from
// the queue is appended to it as a line: class, ID and files, separated by tabs. Tests of whole
// programs read what their events delivered from it.
void LogEvent(AEEventClass eventClass, AEEventID eventID, const std::vector<std::string>& files)
{
    const char* log = std::getenv("ZEPH_APPLE_EVENT_LOG");
    if (!log || !*log || platform::ChosenBackend() != platform::BackendChoice::Headless)
        return;
    std::FILE* f = std::fopen(log, "a");
    if (!f)
        return;
    // Takes the code's bytes from the highest down, so 0x61626364 prints as "abcd" on any byte
    // order.
    auto code = [](uint32_t c) { return std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)}; };
    std::string line = code(eventClass) + "\t" + code(eventID);
    for (const std::string& file : files)
        line += "\t" + file;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

} // namespace

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result)
{
    if (!result || dataSize < 0 || (dataSize > 0 && !dataPtr))
        return paramErr;
    *result = Make(typeCode, Bytes(dataPtr, dataSize));
    return noErr;
}

// One delete is enough for nested data because items own theirs. The null descriptor left behind
// can be disposed of again without effect.
OSErr AEDisposeDesc(AEDesc* desc)
{
    if (!desc)
        return paramErr;
    delete desc->dataHandle;
    *desc = NullDesc();
    return noErr;
}

// The duplicate gets storage even when the source has none, so it needs disposing in either case.
// Whatever result held before is overwritten, not freed.
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result)
{
    if (!desc || !result)
        return paramErr;
    *result = Make(desc->descriptorType, Clone(desc->dataHandle));
    return noErr;
}

// A list from AECreateList keeps its contents as items and not as bytes, so its size is 0 here;
// AECountItems tells how much it holds.
Size AEGetDescDataSize(const AEDesc* desc)
{
    return desc && desc->dataHandle ? Size(desc->dataHandle->bytes.size()) : 0;
}

OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize)
{
    if (!desc || !dataPtr || maximumSize < 0)
        return paramErr;
    return CopyOut(*desc, nullptr, dataPtr, maximumSize, nullptr);
}

OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result)
{
    if (!desc || !result)
        return paramErr;
    return Coerce(desc->descriptorType, desc->dataHandle, toType, result);
}

OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* resultList)
{
    if (!resultList)
        return paramErr;
    *resultList = Make(isRecord ? typeAERecord : typeAEList, std::make_unique<Storage>());
    return noErr;
}

// For an event this counts the parameters and leaves out the attributes.
OSErr AECountItems(const AEDescList* list, long* count)
{
    if (!list || !count)
        return paramErr;
    if (!IsContainer(list->descriptorType) || !list->dataHandle)
        return errAEWrongDataType;
    *count = long(list->dataHandle->items.size());
    return noErr;
}

// Indexes start at 1. In a list of two, index 2 replaces the second item, 0 and 3 append, and 4
// gives errAEIllegalIndex. Records and events are refused because their items need a key, which
// AEPutParamDesc supplies.
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc)
{
    if (!list || !desc)
        return paramErr;
    if (list->descriptorType != typeAEList || !list->dataHandle)
        return errAEWrongDataType;
    auto& items = list->dataHandle->items;
    if (index < 0 || size_t(index) > items.size() + 1)
        return errAEIllegalIndex;
    // The clone is complete before the list changes, and the caller goes on owning desc.
    Storage::Item item{0, desc->descriptorType, Clone(desc->dataHandle)};
    if (index == 0 || size_t(index) == items.size() + 1)
        items.push_back(std::move(item));
    else
        items[size_t(index - 1)] = std::move(item);
    return noErr;
}

OSErr AEPutPtr(AEDescList* list, long index, DescType typeCode, const void* dataPtr, Size dataSize)
{
    AEDesc desc;
    if (OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &desc))
        return err;
    // The list clones the temporary descriptor, so it is disposed of whether or not the put
    // succeeded.
    OSErr err = AEPutDesc(list, index, &desc);
    AEDisposeDesc(&desc);
    return err;
}

OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                   AEDesc* result)
{
    if (!list || !result)
        return paramErr;
    *result = NullDesc();
    if (!IsContainer(list->descriptorType) || !list->dataHandle)
        return errAEWrongDataType;
    const auto& items = list->dataHandle->items;
    if (index < 1 || size_t(index) > items.size())
        return errAEIllegalIndex;
    const Storage::Item& item = items[size_t(index - 1)];
    // Set before the coercion, so the key is reported even if the item cannot be converted. For a
    // list's items it is 0.
    if (keyword)
        *keyword = item.key;
    return Coerce(item.type, item.data.get(), desiredType, result);
}

OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize)
{
    AEDesc item;
    // On failure item is null or was never given storage, so returning at once leaks nothing.
    if (OSErr err = AEGetNthDesc(list, index, desiredType, keyword, &item))
        return err;
    OSErr err = CopyOut(item, typeCode, dataPtr, maximumSize, actualSize);
    AEDisposeDesc(&item);
    return err;
}

// The class and ID are stored as attributes, where DispatchAppleEvent looks for them. The target
// address, return ID and transaction ID are accepted but not recorded.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc*, AEReturnID,
                         AETransactionID, AppleEvent* result)
{
    if (!result)
        return paramErr;
    *result = Make(typeAppleEvent, std::make_unique<Storage>());
    AEDesc cls, id;
    AECreateDesc(typeType, &eventClass, sizeof eventClass, &cls);
    AECreateDesc(typeType, &eventID, sizeof eventID, &id);
    Put(result->dataHandle->attributes, keyEventClassAttr, &cls);
    Put(result->dataHandle->attributes, keyEventIDAttr, &id);
    AEDisposeDesc(&cls);
    AEDisposeDesc(&id);
    return noErr;
}

// A second call with the same keyword replaces the first value.
OSErr AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc)
{
    if (!event || !desc)
        return paramErr;
    if ((event->descriptorType != typeAppleEvent && event->descriptorType != typeAERecord) ||
        !event->dataHandle)
        return errAEWrongDataType;
    Put(event->dataHandle->items, keyword, desc);
    return noErr;
}

OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType typeCode, const void* dataPtr,
                    Size dataSize)
{
    AEDesc desc;
    if (OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &desc))
        return err;
    OSErr err = AEPutParamDesc(event, keyword, &desc);
    AEDisposeDesc(&desc);
    return err;
}

// The error tells the cases apart: errAEDescNotFound when the keyword is absent, errAECoercionFail
// when it is there but cannot become the desired type. The result is null in both.
OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType, AEDesc* result)
{
    if (!event || !result)
        return paramErr;
    *result = NullDesc();
    if (!IsContainer(event->descriptorType) || !event->dataHandle)
        return errAEWrongDataType;
    const Storage::Item* item = Find(event->dataHandle->items, keyword);
    if (!item)
        return errAEDescNotFound;
    return Coerce(item->type, item->data.get(), desiredType, result);
}

OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* typeCode,
                    void* dataPtr, Size maximumSize, Size* actualSize)
{
    AEDesc desc;
    if (OSErr err = AEGetParamDesc(event, keyword, desiredType, &desc))
        return err;
    OSErr err = CopyOut(desc, typeCode, dataPtr, maximumSize, actualSize);
    AEDisposeDesc(&desc);
    return err;
}

OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* typeCode,
                        void* dataPtr, Size maximumSize, Size* actualSize)
{
    if (!event)
        return paramErr;
    // Narrower than the parameter getters: records are refused, since only an event is given
    // attributes.
    if (event->descriptorType != typeAppleEvent || !event->dataHandle)
        return errAEWrongDataType;
    const Storage::Item* item = Find(event->dataHandle->attributes, keyword);
    if (!item)
        return errAEDescNotFound;
    AEDesc desc;
    if (OSErr err = Coerce(item->type, item->data.get(), desiredType, &desc))
        return err;
    OSErr err = CopyOut(desc, typeCode, dataPtr, maximumSize, actualSize);
    AEDisposeDesc(&desc);
    return err;
}

OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler,
                            long handlerRefcon, Boolean isSysHandler)
{
    if (!handler)
        return paramErr;
    // The count stays at 0 once it is used up, so later installations keep failing until the setup
    // is replaced or reset. With 2 set, two calls succeed and the third returns the error.
    // Replacing a handler uses up a success too.
    if (sInstallFailure.successesLeft == 0)
        return sInstallFailure.error;
    if (sInstallFailure.successesLeft > 0)
        --sInstallFailure.successesLeft;
    // Converting to bool turns any non-zero Boolean into true, so the comparison with the stored
    // flag is reliable.
    bool system = isSysHandler;
    for (Handler& h : Handlers())
        if (h.eventClass == eventClass && h.eventID == eventID && h.system == system)
        {
            // Replacing in place keeps the handler's position in the table, and so its turn among
            // handlers that match equally well.
            h.proc = handler;
            h.refcon = handlerRefcon;
            return noErr;
        }
    Handlers().push_back(Handler{eventClass, eventID, handler, handlerRefcon, system});
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler,
                           Boolean isSysHandler)
{
    bool system = isSysHandler;
    auto it = std::find_if(Handlers().begin(), Handlers().end(),
                           [&](const Handler& h)
                           {
                               // A null handler matches whichever procedure is installed. A given
                               // one must be the installed one, or the result is
                               // errAEHandlerNotFound.
                               return h.eventClass == eventClass && h.eventID == eventID &&
                                      h.system == system && (!handler || h.proc == handler);
                           });
    if (it == Handlers().end())
        return errAEHandlerNotFound;
    Handlers().erase(it);
    return noErr;
}

OSErr AEProcessAppleEvent(const EventRecord* event)
{
    if (!event || event->what != kHighLevelEvent)
        return paramErr;
    AEEventClass eventClass = AEEventClass(event->message);
    // Rebuilds the ID from two signed halves. The uint16_t casts stop sign extension: v = 0x1234
    // and h = -32767 give 0x12348001, whereas a sign-extended h would fill the upper half with
    // ones.
    AEEventID eventID = (uint32_t(uint16_t(event->where.v)) << 16) | uint16_t(event->where.h);
    AppleEvent ae;
    // The event record has no room for file names, so they come from separate state that must
    // still belong to this same event.
    BuildEvent(eventClass, eventID, platform::toolbox::LastHighLevelFiles(), &ae);
    // Logged before dispatch, so an event that no handler takes is recorded as well.
    LogEvent(eventClass, eventID, platform::toolbox::LastHighLevelFiles());
    OSErr err = DispatchAppleEvent(&ae);
    AEDisposeDesc(&ae);
    return err;
}

namespace platform::toolbox
{

OSErr DispatchAppleEvent(const AppleEvent* event)
{
    uint32_t eventClass = Attribute(event, keyEventClassAttr), eventID = Attribute(event, keyEventIDAttr);
    // A handler may install or remove handlers, so the table is walked as it stood.
    const std::vector<Handler> table = Handlers();
    // The application's handlers first, then the system's; an exact match before a wildcard one. A
    // handler that declines passes the event on.
    for (bool system : {false, true})
        for (bool exactPass : {true, false})
            for (const Handler& h : table)
            {
                bool exact = h.eventClass == eventClass && h.eventID == eventID;
                bool wild = (h.eventClass == eventClass || h.eventClass == typeWildCard) &&
                            (h.eventID == eventID || h.eventID == typeWildCard);
                // The wildcard pass leaves out exact matches, so no table entry is offered the
                // same event twice. A handler for the class with a wildcard ID is therefore tried
                // only after the exact ones of its group have declined.
                if (h.system != system || (exactPass ? !exact : exact || !wild))
                    continue;
                // Each handler gets a fresh null reply, which is disposed of unread, so nothing
                // put into it reaches the sender or the next handler.
                AppleEvent reply = NullDesc();
                OSErr err = h.proc(event, &reply, h.refcon);
                AEDisposeDesc(&reply);
                // Any other result ends the search, a handler's own error included, and goes back
                // to the caller.
                if (err != errAEEventNotHandled)
                    return err;
            }
    return errAEEventNotHandled;
}

// Only queues the event; handlers run later, when it is taken and given to AEProcessAppleEvent.
// Without files it announces a plain start instead of documents to open.
void PostLaunchEvents(const std::vector<std::string>& files)
{
    QueuedEvent q;
    AEEventID id = files.empty() ? kAEOpenApplication : kAEOpenDocuments;
    // A high-level event carries its class in the message and its ID in the where field.
    q.record = EventRecord{kHighLevelEvent, kCoreEventClass, Ticks(),
                           Point{int16_t(id >> 16), int16_t(id & 0xFFFF)}, 0};
    // The files travel beside the record, which has no field for them.
    q.files = files;
    PostQueued(std::move(q));
}

// Skips the queue and returns the handler's answer directly. Unlike PostLaunchEvents it sends
// kAEOpenDocuments even for an empty list of files.
OSErr DispatchLaunchEvent(const std::vector<std::string>& files)
{
    AppleEvent ae;
    BuildEvent(kCoreEventClass, kAEOpenDocuments, files, &ae);
    LogEvent(kCoreEventClass, kAEOpenDocuments, files);
    OSErr err = DispatchAppleEvent(&ae);
    AEDisposeDesc(&ae);
    return err;
}

// Also clears a failure set up by FailAppleEventInstalls, so it cannot carry over into the next
// test.
void ResetAppleEventHandlers()
{
    Handlers().clear();
    sInstallFailure = InstallFailure{};
}

void FailAppleEventInstalls(int successes, OSErr error)
{
    // Negative counts are raised to 0, because -1 is the mark for no failure set up and would let
    // every installation succeed.
    sInstallFailure = InstallFailure{std::max(successes, 0), error};
}

} // namespace platform::toolbox
