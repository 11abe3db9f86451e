// The live backend's intake of Apple events, under SDL's dummy video driver: files dropped on the window
// become one open-documents event that carries them all, and the window's close (SDL's quit) becomes a
// quit event, both processed through AEProcessAppleEvent. Exits 77 (skipped) when SDL cannot open.

#include "platform/files/files.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/backend.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Seen
{
    std::vector<AEEventID> ids;
    std::vector<std::string> files;
};

OSErr Record(const AppleEvent* event, AppleEvent*, long refcon)
{
    Seen& seen = *reinterpret_cast<Seen*>(refcon);
    AEEventID id = 0;
    AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &id, sizeof id, nullptr);
    seen.ids.push_back(id);
    AEDescList list;
    if (AEGetParamDesc(event, keyDirectObject, typeAEList, &list) != noErr)
        return noErr;
    long count = 0;
    AECountItems(&list, &count);
    for (long i = 1; i <= count; ++i)
    {
        FSRef ref;
        uint8_t path[4096];
        if (AEGetNthPtr(&list, i, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) == noErr &&
            FSRefMakePath(&ref, path, sizeof path) == noErr)
            seen.files.push_back(reinterpret_cast<char*>(path));
    }
    AEDisposeDesc(&list);
    return noErr;
}

std::string MakeFile(const std::string& folder, const char* name)
{
    std::string path = folder + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "w"))
        std::fclose(f);
    return path;
}

// A file dropped on the window, as SDL reports it: the event owns a copy of the path.
void PushDrop(const std::string& path)
{
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());
    SDL_PushEvent(&e);
}

void Push(uint32_t type)
{
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

} // namespace

int main()
{
    if (std::string(platform::toolbox::CurrentBackend().Name()) != "live")
    {
        std::fprintf(stderr, "no display: skipped\n");
        return 77;
    }
    char pattern[] = "/tmp/zeph-live-events-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    const std::string a = MakeFile(folder, "one.aif"), b = MakeFile(folder, "two.wav");

    Seen seen;
    AEInstallEventHandler(kCoreEventClass, typeWildCard, Record, long(&seen), false);
    PushDrop(a);
    PushDrop(b);
    Push(SDL_DROPCOMPLETE);
    Push(SDL_QUIT);
    EventRecord event;
    while (GetNextEvent(highLevelEventMask, &event))
        AEProcessAppleEvent(&event);

    std::remove(a.c_str());
    std::remove(b.c_str());
    rmdir(folder.c_str());
    const std::vector<AEEventID> ids = {kAEOpenDocuments, kAEQuitApplication};
    const std::vector<std::string> files = {a, b};
    if (seen.ids != ids || seen.files != files)
    {
        std::fprintf(stderr,
                     "expected one open-documents event with both files, then a quit; got %zu events, "
                     "%zu files\n",
                     seen.ids.size(), seen.files.size());
        return 1;
    }
    std::printf("a drop became one open-documents event and the close a quit\n");
    return 0;
}
