#pragma once
// Helpers for the dialog tests: an application whose registry makes views, windows and the dialog
// classes, a framework bundle in a fresh folder holding the interface descriptions (the shipped
// "QTProgress" and a test dialog), and a one-shot event-loop timer through which a test acts from
// inside a modal loop.

#include "platform/cf/CFBundle.h"
#include "platform/cf/CFURL.h"
#include "platform/toolbox/CarbonEvents.h"
#include "tessel/core/ZResource.h"
#include "tessel/dialogs/ZDialogClasses.h"
#include "tests/tessel/views/views_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace dialogs_test
{

class DialogsApp : public views_test::ViewsApp
{
public:
    DialogsApp() { orvel::RegisterDialogClasses(ClassRegistry()); }
    void SetQuitAllowed(bool allowed) override
    {
        mQuitAllowed.push_back(allowed);
        ViewsApp::SetQuitAllowed(allowed);
    }
    std::vector<bool> mQuitAllowed;
};

// The test dialog of the framework bundle: OK at (70..90, 200..280) and Cancel at (70..90, 100..180) of
// a window whose content is at (200, 300), and a window of another name.
constexpr const char* kAskNib = "window \"Ask\" movable-modal 200 300 300 600 \"Ask\"\n"
                                "static 20 20 36 280 \"Go on?\"\n"
                                "button 70 200 90 280 \"OK\" command \"ok  \"\n"
                                "button 70 100 90 180 \"Cancel\" command not!\n"
                                "window \"Other\" plain 10 10 50 50 \"\"\n";

// The framework's own bundle, "org.tessel.framework", made once per process in a fresh folder with
// the shipped progress dialog's description and the test dialog.
inline void LoadFrameworkBundle()
{
    static bool loaded = false;
    if (loaded)
        return;
    const char* data = std::getenv("ZEPH_TEST_DATA");
    const std::filesystem::path source =
        std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "resources" / "interfaces";
    char pattern[] = "/tmp/tessel_dialogs_XXXXXX";
    const std::filesystem::path folder = std::filesystem::path(mkdtemp(pattern)) / "Tessel.framework";
    std::filesystem::create_directories(folder / "Contents" / "Resources");
    std::ofstream(folder / "Contents" / "Info.plist")
        << "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
        << orvel::ZResource::kTesselBundleIdentifier << "</string></dict></plist>\n";
    std::filesystem::copy_file(source / "QTProgress.nib", folder / "Contents" / "Resources" / "QTProgress.nib");
    std::ofstream(folder / "Contents" / "Resources" / "Ask.nib") << kAskNib;
    // A 3 x 2 picture: red, green, blue over white at half alpha, black, transparent.
    std::filesystem::copy_file(std::filesystem::path(data ? data : "tests/data") / "tessel" / "drawing" /
                                   "Tessel.framework" / "Contents" / "Resources" / "Swatch.png",
                               folder / "Contents" / "Resources" / "Swatch.png");
    CFURLRef url = platform::cf::MakeFileURL(folder.string(), true);
    CFBundleCreate(nullptr, url);
    CFRelease(url);
    loaded = true;
}

// Runs `action` once from the event loop, `seconds` from now: inside whatever loop runs then.
inline void Soon(std::function<void()> action, double seconds = 0.02)
{
    auto* held = new std::function<void()>(std::move(action));
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(
        GetMainEventLoop(), seconds, 0,
        [](EventLoopTimerRef t, void* data)
        {
            auto* f = static_cast<std::function<void()>*>(data);
            RemoveEventLoopTimer(t);
            (*f)();
            delete f;
        },
        held, &timer);
}

// Posts a command event for the window, as a button or menu item of it would send.
inline void PostCommand(WindowRef window, uint32_t commandID)
{
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &event);
    HICommand command{};
    command.commandID = commandID;
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    EventTargetRef target = GetWindowEventTarget(window);
    SetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, sizeof target, &target);
    PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
    ReleaseEvent(event);
}

// A window of the application with the given views, made and shown (its views attached).
inline boost::shared_ptr<orvel::ZWindow> ShowWindow(orvel::ZApp& app, const std::string& views, int width,
                                                    int height)
{
    const std::string xml = "<window name=\"w\"><rect left=\"40\" top=\"60\" width=\"" + std::to_string(width) +
                            "\" height=\"" + std::to_string(height) + "\"/><subviews>" + views +
                            "</subviews></window>";
    boost::shared_ptr<orvel::ZWindow> window(new orvel::ZWindow(views_test::ReadXML(xml), &app));
    window->CreateSysWindow(nullptr, nullptr);
    window->Show();
    return window;
}

inline Point Global(int h, int v)
{
    return Point{int16_t(v), int16_t(h)};
}

} // namespace dialogs_test
