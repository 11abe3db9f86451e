// The live backend's intake of Apple events, under SDL's dummy video driver: files dropped on the window
// become one open-documents event that carries them all, and the window's close (SDL's quit) becomes a
// quit event, both processed through AEProcessAppleEvent. Text that comes without a key SDL knows (an
// input method's, or a character typed through a spare key code) becomes a key down for each character
// that carries it. The toolbox looks at SDL's queue at most once a millisecond, so an event pushed just
// after a look waits for the next one: each event is waited for (up to ten seconds), as a program's
// event loop that asks again finds it. Exits 77 (skipped) when SDL cannot open.

#include "platform/files/files.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/display.h"

#include <SDL.h>
#include <chrono>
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

// Text typed with no key event before it.
void PushText(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

// A key pressed, as SDL reports it for a layout that gives `sym` on the key at `scancode`.
void PushKey(SDL_Scancode scancode, SDL_Keycode sym)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

void Push(uint32_t type)
{
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

// The next event of the mask, asking again until one comes or ten seconds pass.
bool WaitForEvent(EventMask mask, EventRecord* event)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!GetNextEvent(mask, event))
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        usleep(1000);
    }
    return true;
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
    while (seen.ids.size() < 2 && WaitForEvent(highLevelEventMask, &event))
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

    // Each character a key down: Mac Roman's "é" by its code, "日" as "?", both carrying themselves.
    // Then keys whose text follows them: a layout's "é" on the 2 key, the keypad's 5; each is one key
    // down with the key's own code and the character it typed.
    PushText("\xC3\xA9\xE6\x97\xA5");
    PushKey(SDL_SCANCODE_2, 0xE9);
    PushText("\xC3\xA9");
    PushKey(SDL_SCANCODE_KP_5, SDLK_KP_5);
    PushText("5");
    constexpr uint8_t kText = platform::toolbox::kTypedTextKeyCode;
    const struct
    {
        uint8_t keyCode;
        uint8_t charCode;
        const char* text;
    } kTyped[] = {
        {kText, 0x8E, "\xC3\xA9"}, {kText, '?', "\xE6\x97\xA5"}, {0x13, 0x8E, "\xC3\xA9"}, {0x57, '5', "5"}};
    for (const auto& t : kTyped)
    {
        EventRecord key{};
        if (!WaitForEvent(keyDownMask, &key))
        {
            std::fprintf(stderr, "text typed without a key gave no key down for \"%s\"\n", t.text);
            return 1;
        }
        const uint8_t keyCode = uint8_t((key.message & keyCodeMask) >> 8), charCode = uint8_t(key.message);
        if (keyCode != t.keyCode || charCode != t.charCode ||
            platform::toolbox::TypedText(keyCode, charCode) != t.text)
        {
            std::fprintf(stderr,
                         "the key down for \"%s\" has key code 0x%02X and carries 0x%02X and \"%s\"\n",
                         t.text, keyCode, charCode, platform::toolbox::TypedText(keyCode, charCode).c_str());
            return 1;
        }
    }
    // A look at the queue after the last one has passed finds nothing more.
    usleep(5000);
    EventRecord extra{};
    if (GetNextEvent(keyDownMask, &extra))
    {
        std::fprintf(stderr, "an extra key down: key code 0x%02X, char 0x%02X\n",
                     unsigned((extra.message & keyCodeMask) >> 8), unsigned(extra.message & charCodeMask));
        return 1;
    }
    std::printf("typed text became one key down for each character, with its key where SDL knew it\n");
    return 0;
}
