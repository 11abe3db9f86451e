// The live backend's intake of Apple events, under SDL's dummy video driver: files dropped on the window
// become one open-documents event that carries them all, and the window's close (SDL's quit) becomes a
// quit event, both processed through AEProcessAppleEvent. Text that comes without a key SDL knows (an
// input method's, or a character typed through a spare key code) becomes a key down for each character
// that carries it. The toolbox looks at SDL's queue at most once a millisecond, so an event pushed just
// after a look waits for the next one: each event is waited for (up to ten seconds), as a program's
// event loop that asks again finds it. A turn of the wheel that SDL reports right after a motion, both
// waiting in its queue, goes to the window under the pointer it turned under, not to where the pointer
// was before the motion. Exits 77 (skipped) when SDL cannot open.

#include "platform/files/files.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/MacWindows.h"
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

// The pointer moved to (x, y) in the window, as SDL reports it.
void PushMotion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// One notch of the vertical wheel towards the person (X's button 5) with the pointer at (x, y), as SDL
// reports it.
void PushWheelDown(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    e.wheel.preciseY = -1;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    SDL_PushEvent(&e);
}

struct Turned
{
    int count = 0;
    int32_t delta = 0;
};

OSStatus RecordWheel(EventHandlerCallRef, EventRef event, void* data)
{
    auto& turned = *static_cast<Turned*>(data);
    ++turned.count;
    GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof turned.delta, nullptr,
                      &turned.delta);
    return noErr;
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

    // A window at (100, 100) to (400, 500) of the screen, the window's pixels being the screen's; the
    // pointer rests at (700, 20), away from it, then moves to (250, 300) inside it, and the wheel turns
    // there before the program looks at its events.
    const Rect bounds{100, 100, 400, 500};
    WindowRef window = nullptr;
    if (CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window) != noErr)
        return 1;
    ShowWindow(window);
    Turned turned;
    const EventTypeSpec wheel = {kEventClassMouse, kEventMouseWheelMoved};
    InstallWindowEventHandler(window, NewEventHandlerUPP(&RecordWheel), 1, &wheel, &turned, nullptr);
    PushMotion(20, 700);
    EventRecord any{};
    for (int i = 0; i < 20; ++i)
        GetNextEvent(everyEvent, &any), usleep(1000);
    PushMotion(300, 250);
    PushWheelDown(300, 250);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (turned.count == 0 && std::chrono::steady_clock::now() < until)
    {
        GetNextEvent(everyEvent, &any);
        usleep(1000);
    }
    DisposeWindow(window);
    if (turned.count != 1 || turned.delta != -1)
    {
        std::fprintf(stderr, "the window under the pointer got %d turns of the wheel (delta %d)\n",
                     turned.count, int(turned.delta));
        return 1;
    }
    std::printf("a turn of the wheel right after a motion went to the window under the pointer\n");
    return 0;
}
