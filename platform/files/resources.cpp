// The Resource Manager: open resource files, each a parsed resource map held in memory, chained in
// the order they were opened; changes are written back as a whole map when the file is updated or
// closed.

#include "resources.h"

#include "files_internal.h"
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "resource_map.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

namespace platform::files
{

namespace
{

// One open resource file: the fork it was read from and its map, held in memory until written.
struct ResFile
{
    int16_t refNum = 0;
    std::string path;
    bool writable = false;
    bool changed = false;
    ResourceMap map;
    // Where the last Get1IndResource stopped, so that walking a type's resources by index is linear.
    ResType cursorType = 0;
    int cursorIndex = 0; // 0: none
    size_t cursorEntry = 0;
};

// The chain of open resource files, the current one and the last result.
struct ResourceState
{
    std::vector<std::unique_ptr<ResFile>> chain; // first opened first; searches run backwards
    int16_t current = 0;
    OSErr error = noErr;
    bool load = true;
    // Every handle that is a resource, with its file and entry, so that finding one takes no walk
    // through every file's resources.
    std::unordered_map<Handle, std::pair<ResFile*, size_t>> handles;
};

ResourceState& State()
{
    static ResourceState state;
    return state;
}

OSErr Fail(OSErr e)
{
    State().error = e;
    return e;
}

int16_t FailOpen(OSErr e)
{
    Fail(e);
    return -1;
}

ResFile* FileByRef(int16_t refNum)
{
    for (auto& f : State().chain)
        if (f->refNum == refNum)
            return f.get();
    return nullptr;
}

size_t ChainIndex(int16_t refNum)
{
    auto& chain = State().chain;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->refNum == refNum)
            return i;
    return chain.size();
}

bool FindHandle(Handle h, ResFile** file, size_t* index)
{
    if (!h)
        return false;
    const auto found = State().handles.find(h);
    if (found == State().handles.end())
        return false;
    *file = found->second.first;
    *index = found->second.second;
    return true;
}

// Keeps the handle index in step with a file's entries after they moved or changed.
void IndexEntries(ResFile& f, size_t from)
{
    f.cursorIndex = 0;
    for (size_t i = from; i < f.map.entries.size(); ++i)
        if (f.map.entries[i].handle)
            State().handles[f.map.entries[i].handle] = {&f, i};
}

// Moves a handle's present contents into the stored data, so that nothing is lost when the handle
// goes away.
// False when there is no memory for them.
bool KeepHandleData(ResourceEntry& e)
{
    if (e.handle && *e.handle)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*e.handle);
        try
        {
            e.data.assign(p, p + GetHandleSize(e.handle));
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    return true;
}

// A count as the 16-bit calls give it: a file may hold more than 32,767 resources of a type (the
// format counts to 65,536), of which the indexed calls reach the first 32,767.
int16_t Count16(size_t n)
{
    return int16_t(std::min<size_t>(n, INT16_MAX));
}

bool FillHandle(ResourceEntry& e)
{
    if (*e.handle)
        return true;
    // The caller keeps its handle; only the block behind it is made.
    SetHandleSize(e.handle, Size(e.data.size()));
    if (MemError() != noErr)
        return false;
    if (!e.data.empty())
        std::memcpy(*e.handle, e.data.data(), e.data.size());
    return true;
}

Handle HandleFor(ResFile& f, ResourceEntry& e)
{
    if (!e.handle)
    {
        e.handle = State().load ? NewHandle(Size(e.data.size())) : NewEmptyHandle();
        if (!e.handle)
        {
            Fail(memFullErr);
            return nullptr;
        }
        try
        {
            State().handles[e.handle] = {&f, size_t(&e - f.map.entries.data())};
        }
        catch (const std::bad_alloc&)
        {
            DisposeHandle(e.handle);
            e.handle = nullptr;
            Fail(memFullErr);
            return nullptr;
        }
        if (State().load)
            if (!e.data.empty())
                std::memcpy(*e.handle, e.data.data(), e.data.size());
    }
    else if (State().load && !FillHandle(e))
    {
        Fail(memFullErr);
        return nullptr;
    }
    Fail(noErr);
    return e.handle;
}

// Reads and parses an open resource fork. The 16-byte header is checked against the fork's size
// before anything else is read; then only the bytes the header accounts for are read, which the
// format's 32-bit fields and one 32-bit read bound. mapReadErr for a damaged fork, memFullErr when its
// bytes or its resources do not fit in memory.
OSErr ReadMap(int16_t refNum, ResourceMap* map)
{
    int64_t eof = 0;
    OSErr err = GetEOF(refNum, &eof);
    uint8_t header[16];
    int32_t count = sizeof header;
    if (err == noErr)
        err = SetFPos(refNum, fsFromStart, 0);
    if (err == noErr)
        err = FSRead(refNum, &count, header);
    if (err == eofErr || (err == noErr && count != int32_t(sizeof header)))
        return mapReadErr;
    if (err != noErr)
        return err;
    const uint64_t dataEnd = uint64_t(ReadBE32(header)) + ReadBE32(header, 8);
    const uint64_t mapEnd = uint64_t(ReadBE32(header, 4)) + ReadBE32(header, 12);
    const uint64_t used = std::max(dataEnd, mapEnd);
    if (used > uint64_t(eof) || used > uint64_t(INT32_MAX))
        return mapReadErr;
    try
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(used));
        count = int32_t(used);
        err = SetFPos(refNum, fsFromStart, 0);
        if (err == noErr)
            err = FSRead(refNum, &count, bytes.data());
        if (err == noErr && count != int32_t(used))
            err = mapReadErr;
        if (err == noErr && !ParseResourceMap(bytes.data(), bytes.size(), map))
            err = mapReadErr;
        return err;
    }
    catch (const std::bad_alloc&)
    {
        *map = ResourceMap();
        return memFullErr;
    }
}

OSErr WriteFile(ResFile& f)
{
    if (!f.writable)
        return wrPermErr;
    std::vector<uint8_t> bytes;
    try
    {
        bytes = SerializeResourceMap(f.map);
    }
    catch (const std::bad_alloc&)
    {
        return memFullErr; // the fork keeps what it held
    }
    if (bytes.empty())
        return addResFailed; // the fork keeps what it held
    OSErr err = SetFPos(f.refNum, fsFromStart, 0);
    int32_t count = int32_t(bytes.size());
    if (err == noErr)
        err = FSWrite(f.refNum, &count, bytes.data());
    if (err == noErr)
        err = SetEOF(f.refNum, int64_t(bytes.size()));
    if (err == noErr)
    {
        f.changed = false;
        for (auto& e : f.map.entries)
            e.changed = false;
    }
    return err;
}

} // namespace

} // namespace platform::files

using namespace platform::files;

int16_t FSpOpenResFile(const FSSpec* spec, int8_t permission)
{
    ResourceState& s = State();
    std::string path;
    if (OSErr err = SpecPath(spec, &path); err != noErr)
        return FailOpen(err);
    for (auto& f : s.chain)
        if (f->path == path)
        {
            s.current = f->refNum;
            Fail(noErr);
            return f->refNum;
        }
    // An empty fork holds no map: refuse before opening, so that merely looking stores nothing.
    struct FSSpec copy = *spec;
    FInfo probe;
    if (FSpGetFInfo(&copy, &probe) == fnfErr)
        return FailOpen(fnfErr);
    if (ResourceForkLength(path) == 0)
        return FailOpen(eofErr);

    int16_t refNum = 0;
    const int8_t forkPermission = permission == fsCurPerm ? fsRdWrPerm : permission;
    OSErr err = FSpOpenRF(spec, forkPermission, &refNum);
    bool writable = forkPermission != fsRdPerm;
    if (err != noErr && permission == fsCurPerm)
    {
        err = FSpOpenRF(spec, fsRdPerm, &refNum);
        writable = false;
    }
    if (err != noErr)
        return FailOpen(err);
    auto file = std::make_unique<ResFile>();
    err = ReadMap(refNum, &file->map);
    if (err != noErr)
    {
        FSClose(refNum);
        return FailOpen(err);
    }
    file->refNum = refNum;
    file->path = path;
    file->writable = writable;
    s.chain.push_back(std::move(file));
    s.current = refNum;
    Fail(noErr);
    return refNum;
}

int16_t HOpenResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, int8_t permission)
{
    FSSpec spec;
    OSErr err = FSMakeFSSpec(vRefNum, dirID, fileName, &spec);
    if (err != noErr)
    {
        Fail(err);
        return -1;
    }
    return FSpOpenResFile(&spec, permission);
}

void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag)
{
    FInfo info;
    OSErr err = FSpGetFInfo(spec, &info);
    if (err == fnfErr)
        err = FSpCreate(spec, creator, fileType, scriptTag);
    if (err != noErr)
    {
        Fail(err);
        return;
    }
    int16_t refNum = 0;
    if ((err = FSpOpenRF(spec, fsRdWrPerm, &refNum)) != noErr)
    {
        Fail(err);
        return;
    }
    int64_t eof = 0;
    GetEOF(refNum, &eof);
    if (eof > 0)
        err = dupFNErr; // it has a resource fork already
    else
    {
        const std::vector<uint8_t> empty = SerializeResourceMap(ResourceMap());
        int32_t count = int32_t(empty.size());
        err = FSWrite(refNum, &count, empty.data());
    }
    FSClose(refNum);
    Fail(err);
}

void HCreateResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName)
{
    FSSpec spec;
    OSErr err = FSMakeFSSpec(vRefNum, dirID, fileName, &spec);
    if (err != noErr && err != fnfErr)
    {
        Fail(err);
        return;
    }
    FSpCreateResFile(&spec, 0, 0, 0);
}

void CloseResFile(int16_t refNum)
{
    ResourceState& s = State();
    const size_t index = ChainIndex(refNum);
    if (index == s.chain.size())
    {
        Fail(resFNotFound);
        return;
    }
    ResFile& f = *s.chain[index];
    OSErr err = f.changed ? WriteFile(f) : noErr;
    for (auto& e : f.map.entries)
        if (e.handle)
        {
            s.handles.erase(e.handle);
            DisposeHandle(e.handle);
        }
    FSClose(f.refNum);
    s.chain.erase(s.chain.begin() + long(index));
    if (s.current == refNum)
        s.current = s.chain.empty() ? 0 : s.chain[index > 0 ? index - 1 : 0]->refNum;
    Fail(err);
}

void UpdateResFile(int16_t refNum)
{
    ResFile* f = FileByRef(refNum);
    if (!f)
    {
        Fail(resFNotFound);
        return;
    }
    Fail(f->changed ? WriteFile(*f) : noErr);
}

int16_t CurResFile()
{
    return State().current;
}

void UseResFile(int16_t refNum)
{
    if (!FileByRef(refNum))
    {
        Fail(resFNotFound);
        return;
    }
    State().current = refNum;
    Fail(noErr);
}

OSErr ResError()
{
    return State().error;
}

void SetResLoad(Boolean load)
{
    State().load = load != 0;
}

Handle Get1Resource(ResType type, int16_t id)
{
    ResFile* f = FileByRef(State().current);
    if (f)
        for (auto& e : f->map.entries)
            if (e.type == type && e.id == id)
                return HandleFor(*f, e);
    Fail(resNotFound);
    return nullptr;
}

Handle GetResource(ResType type, int16_t id)
{
    // The current file first, then every file opened before it.
    ResourceState& s = State();
    const size_t start = ChainIndex(s.current);
    if (start < s.chain.size())
        for (size_t i = start + 1; i-- > 0;)
            for (auto& e : s.chain[i]->map.entries)
                if (e.type == type && e.id == id)
                    return HandleFor(*s.chain[i], e);
    Fail(resNotFound);
    return nullptr;
}

namespace
{

// The distinct types of a file's resources, in the order they first appear (added resources go last).
std::vector<ResType> TypesOf(const ResFile& f)
{
    std::vector<ResType> types;
    for (const auto& e : f.map.entries)
        if (std::find(types.begin(), types.end(), e.type) == types.end())
            types.push_back(e.type);
    return types;
}

} // namespace

int16_t Count1Types()
{
    ResFile* f = FileByRef(State().current);
    if (!f)
    {
        Fail(resFNotFound);
        return 0;
    }
    try
    {
        const int16_t n = Count16(TypesOf(*f).size());
        Fail(noErr);
        return n;
    }
    catch (const std::bad_alloc&)
    {
        Fail(memFullErr);
        return 0;
    }
}

void Get1IndType(ResType* type, int16_t index)
{
    ResFile* f = FileByRef(State().current);
    if (type)
        *type = 0;
    if (!f || !type || index < 1)
    {
        Fail(resNotFound);
        return;
    }
    std::vector<ResType> types;
    try
    {
        types = TypesOf(*f);
    }
    catch (const std::bad_alloc&)
    {
        Fail(memFullErr);
        return;
    }
    if (size_t(index) > types.size())
    {
        Fail(resNotFound);
        return;
    }
    *type = types[size_t(index) - 1];
    Fail(noErr);
}

int16_t Count1Resources(ResType type)
{
    ResFile* f = FileByRef(State().current);
    size_t n = 0;
    if (f)
        for (auto& e : f->map.entries)
            n += e.type == type;
    Fail(f ? noErr : resFNotFound);
    return Count16(n);
}

Handle Get1IndResource(ResType type, int16_t index)
{
    ResFile* f = FileByRef(State().current);
    if (f && index > 0)
    {
        // Go on from the last one asked for when it lies before this one.
        const bool onward = f->cursorIndex > 0 && f->cursorType == type && f->cursorIndex <= index;
        int n = onward ? f->cursorIndex : 0;
        size_t i = onward ? f->cursorEntry + 1 : 0;
        if (onward && n == index)
            i = f->cursorEntry;
        else
            for (; i < f->map.entries.size(); ++i)
                if (f->map.entries[i].type == type && ++n == index)
                    break;
        if (i < f->map.entries.size())
        {
            f->cursorType = type;
            f->cursorIndex = index;
            f->cursorEntry = i;
            return HandleFor(*f, f->map.entries[i]);
        }
    }
    Fail(resNotFound);
    return nullptr;
}

void GetResInfo(Handle resource, int16_t* id, ResType* type, Str255 name)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return;
    }
    const ResourceEntry& e = f->map.entries[i];
    if (id)
        *id = e.id;
    if (type)
        *type = e.type;
    if (name)
        CopyToPString(e.name, name, 255);
    Fail(noErr);
}

long GetMaxResourceSize(Handle resource)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return -1;
    }
    Fail(noErr);
    const ResourceEntry& e = f->map.entries[i];
    return *e.handle ? long(GetHandleSize(e.handle)) : long(e.data.size());
}

void ReadPartialResource(Handle resource, long offset, void* buffer, long count)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return;
    }
    ResourceEntry& e = f->map.entries[i];
    if (!KeepHandleData(e))
    {
        Fail(memFullErr);
        return;
    }
    if (offset < 0 || count < 0 || uint64_t(offset) + uint64_t(count) > e.data.size())
    {
        Fail(inputOutOfBounds);
        return;
    }
    std::memcpy(buffer, e.data.data() + offset, size_t(count));
    Fail(noErr);
}

void LoadResource(Handle resource)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return;
    }
    Fail(FillHandle(f->map.entries[i]) ? noErr : memFullErr);
}

void ReleaseResource(Handle resource)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return;
    }
    ResourceEntry& e = f->map.entries[i];
    // A change not yet written must survive the handle: without memory for it, the handle stays.
    if (e.changed && !KeepHandleData(e))
    {
        Fail(memFullErr);
        return;
    }
    e.handle = nullptr;
    State().handles.erase(resource);
    DisposeHandle(resource);
    Fail(noErr);
}

void DetachResource(Handle resource)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return;
    }
    if (!KeepHandleData(f->map.entries[i]))
    {
        Fail(memFullErr);
        return;
    }
    f->map.entries[i].handle = nullptr;
    State().handles.erase(resource);
    Fail(noErr);
}

void AddResource(Handle data, ResType type, int16_t id, ConstStr255Param name)
{
    ResFile* f = FileByRef(State().current);
    ResFile* owner;
    size_t i;
    if (!f || !data || FindHandle(data, &owner, &i))
    {
        Fail(addResFailed);
        return;
    }
    ResourceEntry e;
    e.type = type;
    e.id = id;
    if (name && name[0])
    {
        e.hasName = true;
        e.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    e.handle = data;
    e.changed = true;
    try
    {
        f->map.entries.push_back(std::move(e));
        State().handles[data] = {f, f->map.entries.size() - 1};
    }
    catch (const std::bad_alloc&)
    {
        if (!f->map.entries.empty() && f->map.entries.back().handle == data)
            f->map.entries.pop_back();
        Fail(memFullErr);
        return;
    }
    f->cursorIndex = 0;
    f->changed = true;
    Fail(noErr);
}

void RemoveResource(Handle resource)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(rmvResFailed);
        return;
    }
    f->map.entries.erase(f->map.entries.begin() + long(i));
    State().handles.erase(resource);
    IndexEntries(*f, i);
    f->changed = true;
    Fail(noErr);
}

void ChangedResource(Handle resource)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return;
    }
    f->map.entries[i].changed = true;
    f->changed = true;
    Fail(noErr);
}

void WriteResource(Handle resource)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return;
    }
    Fail(f->changed ? WriteFile(*f) : noErr);
}

int16_t HomeResFile(Handle resource)
{
    ResFile* f;
    size_t i;
    if (!FindHandle(resource, &f, &i))
    {
        Fail(resNotFound);
        return -1;
    }
    Fail(noErr);
    return f->refNum;
}
