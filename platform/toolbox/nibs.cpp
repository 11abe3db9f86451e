// Interface descriptions of a bundle, read from their text and made into windows with controls.

#include "platform/toolbox/IBCarbonRuntime.h"

#include "platform/cf/CFString.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/resource_words.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform::toolbox
{

namespace
{

enum class NibControlKind
{
    Button,
    Static,
    Progress,
};

struct NibControl
{
    // The kind picks the creation call in CreateWindowFromNib and is filled in by ReadControl.
    NibControlKind kind;
    Rect bounds;
    std::string text;
    // A signature of 0 stands for no id in the description, and CreateWindowFromNib then sets
    // none; command 0 works the same way.
    ControlID id{0, 0};
    uint32_t command = 0;
};

struct NibWindow
{
    std::string name;
    WindowClass windowClass;
    Rect bounds;
    std::string title;
    std::vector<NibControl> controls;
};

// Nib files are small and read whole; a longer file is no description of ours.
constexpr std::streamsize kMaxNibBytes = 1 << 20;

// A four-character code, bare or quoted (a code with blanks, such as "ok  ", is quoted).
std::optional<uint32_t> FourChars(const std::string& bare)
{
    // A word that ResourceQuoted does not take as quoted is used as it stands.
    const std::string word = ResourceQuoted(bare).value_or(bare);
    if (word.size() != 4)
        return std::nullopt;
    // The first character lands in the highest byte, so "ok  " gives 0x6F6B2020. The uint8_t casts
    // keep bytes above 0x7F from being sign-extended over the others.
    return (uint32_t(uint8_t(word[0])) << 24) | (uint32_t(uint8_t(word[1])) << 16) |
           (uint32_t(uint8_t(word[2])) << 8) | uint32_t(uint8_t(word[3]));
}

// The match is exact, case included. A word outside this list makes ReadWindow refuse the whole
// line.
std::optional<WindowClass> ClassWord(const std::string& word)
{
    static const std::map<std::string, WindowClass> classes = {
        {"document", kDocumentWindowClass}, {"movable-modal", kMovableModalWindowClass},
        {"modal", kModalWindowClass},       {"floating", kFloatingWindowClass},
        {"utility", kUtilityWindowClass},   {"plain", kPlainWindowClass},
    };
    auto it = classes.find(word);
    if (it == classes.end())
        return std::nullopt;
    return it->second;
}

// Reads four numbers starting at word `at`, in Rect's own order: top, left, bottom, right. The
// rectangle is stored before its edges are compared, so *r may have changed even when the result
// is false.
bool ReadNibRect(const std::vector<std::string>& w, size_t at, Rect* r)
{
    if (w.size() < at + 4)
        return false;
    std::optional<int16_t> v[4];
    for (size_t i = 0; i < 4; i++)
        if (!(v[i] = ResourceNumber(w[at + i])))
            return false;
    *r = Rect{*v[0], *v[1], *v[2], *v[3]};
    // Equal edges pass, so an empty rectangle is accepted; only an inverted one is refused.
    return r->top <= r->bottom && r->left <= r->right;
}

bool ReadWindow(const std::vector<std::string>& w, NibWindow* out)
{
    // The line is fixed at eight words: the keyword, the quoted name, the class, four numbers at 3
    // to 6 and the quoted title at 7.
    if (w.size() != 8)
        return false;
    std::optional<std::string> name = ResourceQuoted(w[1]), title = ResourceQuoted(w[7]);
    std::optional<WindowClass> windowClass = ClassWord(w[2]);
    if (!name || !title || !windowClass || !ReadNibRect(w, 3, &out->bounds))
        return false;
    out->name = *name;
    out->title = *title;
    out->windowClass = *windowClass;
    return true;
}

// A control line is a kind, four numbers, an optional quoted text, then "id" and "command" entries
// in either order. If an entry is repeated, the last one wins.
bool ReadControl(const std::vector<std::string>& w, NibControl* out)
{
    static const std::map<std::string, NibControlKind> kinds = {
        {"button", NibControlKind::Button}, {"static", NibControlKind::Static}, {"progress", NibControlKind::Progress}};
    auto kind = kinds.find(w[0]);
    if (kind == kinds.end() || !ReadNibRect(w, 1, &out->bounds))
        return false;
    out->kind = kind->second;
    size_t at = 5;
    // An unquoted word here is not an error yet: `at` stays at 5 and the loop below tries the word
    // as an entry.
    if (at < w.size())
        if (std::optional<std::string> text = ResourceQuoted(w[at]))
        {
            out->text = *text;
            at++;
        }
    while (at < w.size())
    {
        // Both operands must be present: with "id" at index 6 the line needs at least nine words.
        // A cut-off entry falls through to the final else and fails the line.
        if (w[at] == "id" && at + 2 < w.size())
        {
            std::optional<uint32_t> signature = FourChars(w[at + 1]);
            std::optional<int16_t> number = ResourceNumber(w[at + 2]);
            if (!signature || !number)
                return false;
            out->id = ControlID{*signature, *number};
            at += 3;
        }
        else if (w[at] == "command" && at + 1 < w.size())
        {
            std::optional<uint32_t> command = FourChars(w[at + 1]);
            if (!command)
                return false;
            out->command = *command;
            at += 2;
        }
        else
            return false;
    }
    return true;
}

// Control lines name no window; each belongs to the window line last read before it, so the order
// of lines in the text matters.
std::optional<std::vector<NibWindow>> ParseNib(const std::string& text)
{
    std::vector<NibWindow> windows;
    const bool read = ForEachResourceLine(text, [&](const std::vector<std::string>& w)
    {
        if (w[0] == "window")
        {
            NibWindow window;
            if (!ReadWindow(w, &window))
                return false;
            windows.push_back(std::move(window));
            return true;
        }
        NibControl control;
        // A control ahead of the first window has no owner and is refused, as is a line of unknown
        // kind.
        if (windows.empty() || !ReadControl(w, &control))
            return false;
        windows.back().controls.push_back(std::move(control));
        return true;
    });
    if (!read || windows.empty())
        return std::nullopt;
    return windows;
}

// The standard behaviour of a window made from a description: its controls are drawn with its
// content, and a control that takes a click sends its command.
OSStatus NibWindowHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    // CreateWindowFromNib passes the window itself as user data when it installs this handler.
    WindowRef window = static_cast<WindowRef>(userData);
    // Just two event kinds are registered, so whatever is not a draw is taken as a click below.
    // Registering a further kind needs its own branch here.
    if (GetEventKind(event) == kEventWindowDrawContent)
    {
        DrawControls(window);
        return noErr;
    }
    Point where{0, 0};
    if (GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where) !=
        noErr)
        return eventNotHandledErr;
    // The mouse location is global, while controls are found in content coordinates. With the
    // content's top left at v 100, h 200, a click at v 150, h 220 becomes v 50, h 20.
    Point local{int16_t(where.v - window->content.top), int16_t(where.h - window->content.left)};
    ControlRef control = nullptr;
    // Returning eventNotHandledErr lets a click outside the controls pass on to other handlers.
    if (FindControl(local, window, &control) == kControlNoPart || !control)
        return eventNotHandledErr;
    // The button was let go outside the control: the click is used up, but no command goes out.
    if (TrackControl(control, local, nullptr) == kControlNoPart)
        return noErr;
    HICommand command{};
    command.attributes = kHICommandFromControl;
    if (GetControlCommandID(control, &command.commandID) != noErr || command.commandID == 0)
        return noErr;
    EventRef process = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &process);
    SetEventParameter(process, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    // The command starts at the window's own target, so handlers installed there see it first.
    // Sending is synchronous, which is why the event can be released right after.
    SendEventToEventTarget(process, GetWindowEventTarget(window));
    ReleaseEvent(process);
    return noErr;
}

} // namespace

// This is what an IBNibRef points to, so it sits outside the unnamed namespace. It holds parsed
// descriptions only, not live windows.
struct Nib
{
    std::vector<NibWindow> windows;
};

} // namespace platform::toolbox

using namespace platform::toolbox;

// On success the caller owns the reference and gives it back through DisposeNibReference. On
// failure *outNibRef is null.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef* outNibRef)
{
    if (!outNibRef)
        return paramErr;
    *outNibRef = nullptr;
    if (!bundle || !nibName)
        return paramErr;
    const std::string path = bundle->ResourcePath(platform::cf::ToUTF8(nibName) + ".nib");
    if (path.empty())
        return kIBCarbonRuntimeCantFindNibFile;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A failed open shows in the state of `file`. The size is checked after reading, and exactly
    // 1048576 bytes still pass.
    if (!file || std::streamsize(text.str().size()) > kMaxNibBytes)
        return kIBCarbonRuntimeCantFindNibFile;
    std::optional<std::vector<NibWindow>> windows = ParseNib(text.str());
    if (!windows)
        return kIBCarbonRuntimeCantFindNibFile;
    *outNibRef = new Nib{std::move(*windows)};
    return noErr;
}

void DisposeNibReference(IBNibRef nib)
{
    delete nib;
}

// Names are compared exactly and the first match wins, so a later window of the same name is never
// reached. Each successful call makes a new window from the same description.
OSStatus CreateWindowFromNib(IBNibRef nib, CFStringRef name, WindowRef* outWindow)
{
    if (!outWindow)
        return paramErr;
    *outWindow = nullptr;
    if (!nib || !name)
        return paramErr;
    const std::string wanted = platform::cf::ToUTF8(name);
    for (const NibWindow& description : nib->windows)
    {
        if (description.name != wanted)
            continue;
        WindowRef window = nullptr;
        OSStatus err = CreateNewWindow(description.windowClass, kWindowNoAttributes, &description.bounds, &window);
        if (err != noErr)
            return err;
        CFStringRef title = CFStringCreateWithCString(nullptr, description.title.c_str(), kCFStringEncodingUTF8);
        SetWindowTitleWithCFString(window, title);
        CFRelease(title);
        for (const NibControl& c : description.controls)
        {
            CFStringRef text = CFStringCreateWithCString(nullptr, c.text.c_str(), kCFStringEncodingUTF8);
            ControlRef control = nullptr;
            switch (c.kind)
            {
            case NibControlKind::Button:
                CreatePushButtonControl(window, &c.bounds, text, &control);
                break;
            case NibControlKind::Static:
                CreateStaticTextControl(window, &c.bounds, text, nullptr, &control);
                break;
            case NibControlKind::Progress:
                // The bar runs from 0 to 100, starts at 0 and is determinate; any text in its
                // description goes unused.
                CreateProgressBarControl(window, &c.bounds, 0, 0, 100, false, &control);
                break;
            }
            CFRelease(text);
            // A control that could not be made is left out, and the rest of the window is still
            // built.
            if (!control)
                continue;
            if (c.id.signature != 0)
                SetControlID(control, &c.id);
            if (c.command != 0)
                SetControlCommandID(control, c.command);
        }
        static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowDrawContent},
                                              {kEventClassWindow, kEventWindowClickContentRgn}};
        // The count 2 must match the entries in `kinds`.
        InstallWindowEventHandler(window, NewEventHandlerUPP(NibWindowHandler), 2, kinds, window, nullptr);
        *outWindow = window;
        return noErr;
    }
    return kIBCarbonRuntimeCantFindObject;
}
