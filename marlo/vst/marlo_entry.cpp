#include "marlo/vst/marlo_entry.h"

#include "marlo/common/ZParametricBay.h"
#include "marlo/editor/MarloEditorClasses.h"
#include "marlo/vst/MarloDocument.h"
#include "marlo/vst/MarloPlugin.h"
#include "marlo/vst/ZPluginWindow.h"
#include "marlo/vst/ZVSTEditor.h"
#include "platform/cf/CFBundle.h"
#include "platform/toolbox/backend.h"
#include "platform/vst/zeph_handshake.h"
#include "pluginwrappers/common/ZVSTPlugin.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"

#include <exception>
#include <memory>

namespace orvel
{

namespace
{

// The identifier the bundle is registered under (its Info.plist says the same); used when the code
// runs outside its bundle.
constexpr const char* kBundleIdentifier = "com.orvel.marlo";

// The application's current window: the editor's window when the setup resource describes one.
boost::shared_ptr<ZWindow> CurrentWindow(ZApp* application)
{
    ZWindowManager* windows = application->WindowManager();
    if (!windows)
        return {};
    return windows->Window(windows->CurrentIndex());
}

} // namespace

AEffect* CreateMarloEffect(audioMasterCallback host)
{
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // The editor shows in the host's window; the plug-in opens no screen window of its own.
    platform::toolbox::PreferHeadlessBackend();
    host(nullptr, audioMasterCurrentId, 0, kZephHostHandshake, nullptr, 0.0f);
    try
    {
        std::unique_ptr<MarloPlugin> application(new MarloPlugin());
        const platform::cf::CFBundle* bundle =
            platform::cf::BundleForAddress(reinterpret_cast<const void*>(&CreateMarloEffect));
        CFStringRef identifier = bundle ? bundle->Identifier() : nullptr;
        ZApp::sIdentifier = identifier ? ZString(identifier, 0) : ZString(kBundleIdentifier);
        application->SetName("Marlo2VST");
        RegisterPluginDocumentClasses(application->ClassRegistry());
        RegisterParametricBay(application->ClassRegistry());
        RegisterMarloDocument(application->ClassRegistry());
        RegisterViewClasses(application->ClassRegistry());
        RegisterPluginWindowClass(application->ClassRegistry());
        RegisterMarloEditorClasses(application->ClassRegistry());
        application->SetResource(ZString("numarlo_vst.xml"));
        application->PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZLOOPERSTART)), application.get());
        // The whole build happens here, on the host's thread.
        application->ProcessAllMessages();
        application->MapDocumentElements();
        ZVSTPlugin* effect = new ZVSTPlugin(host, application.get());
        // Without a window in the setup resource the host sees an effect without an editor.
        if (boost::shared_ptr<ZWindow> window = CurrentWindow(application.get()))
            effect->setEditor(new ZVSTEditor(effect, window));
        MarloPlugin* running = application.release();
        running->Initialize();
        return effect->getAeffect();
    }
    catch (const ZException& error)
    {
        error.Display();
        return nullptr;
    }
    catch (const std::exception&)
    {
        // Out of memory and the like: the host gets no effect, and no exception crosses into it.
        return nullptr;
    }
}

} // namespace orvel
