#pragma once
// The application object: one per running application (one per instance in a plug-in). A looper
// named "app looper" that owns the class registry, builds its managers from its XML setup resource
// when it handles ZLOOPERSTART, answers the application messages and decides whether it may quit.
// It cannot be made itself: the plug-in application supplies AddAudioManager.
// Thread: handles messages on the thread that drains its queue; WaitForBuilt from any thread.

#include "tessel/core/ZList.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZString.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>

struct OpaqueMenuRef;
typedef OpaqueMenuRef* MenuRef;
namespace platform::toolbox
{
struct Window;
}
typedef platform::toolbox::Window* WindowRef;
struct AEDesc;
typedef AEDesc AppleEvent;

namespace orvel
{

class ZAudioManager;
class ZClassRegistry;
class ZCommandList;
class ZDocument;
class ZDocumentManager;
class ZFile;
class ZFiletype;
class ZMenu;
class ZMidiManager;
class ZPasteDataManager;
class ZPreferenceManager;
class ZResource;
class ZSemaphore;
class ZToolbar;
class ZWindowManager;
class ZXMLElement;

class ZApp : public ZLooper
{
public:
    ZApp();
    ~ZApp() override;

    ZApp* App() override { return this; }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Runs the looper on the calling thread: the drain timer, ZLOOPERSTART, then the run loop.
    long Loop() override;
    void MessageLoop() override;
    // SetLooper(this), ReadyToRun, Build; then releases "built" (also when Build fails).
    void Start() override;

    virtual ZString Title();
    virtual void AddAudioManager(boost::shared_ptr<ZXMLElement> element) = 0;
    virtual void AddWindowManager(boost::shared_ptr<ZXMLElement> element);
    virtual void AddDocumentManager(boost::shared_ptr<ZXMLElement> element);
    virtual void AddCommandList(boost::shared_ptr<ZXMLElement> element);
    virtual void AddPasteDataManager(boost::shared_ptr<ZXMLElement> element);
    virtual void AddPreferenceManager(boost::shared_ptr<ZXMLElement> element);
    virtual void About();
    // Not available on this platform: throws ZException -2.
    virtual void MainWindow();
    // Builds the application from the setup resource named by SetResource; throws ZException.
    virtual void Build();
    // Blocks until Start has run; true when the build succeeded, false when it failed.
    virtual bool WaitForBuilt();
    // Installs the Apple-event handlers (InstallAEHandler); their status is not used.
    virtual void ReadyToRun();
    // Clears the queue and closes every document; false when one refuses. The plug-in application
    // also stops its signal graph meanwhile.
    virtual bool Quit();
    virtual void SetQuitAllowed(bool allowed);
    // The whole bundle resource file `name`, from the identified bundle, else the main bundle; null
    // when there is none. The caller owns the result.
    virtual ZResource* GetAppResource(ZString name) const;
    // Activates a font file of the bundle for this process; 0 on failure.
    virtual unsigned long LoadFont(const ZString& fileName);
    virtual void UnloadFont(unsigned long container);
    // The "Localizable" entry for the decimal `key` in the identified bundle.
    virtual bool GetLocalizedString(long key, ZString& text) const;
    virtual boost::shared_ptr<ZMenu>& GetMenuBar();
    // Stores the message's string items as a dictionary under its "PrefName".
    virtual void WritePreference(boost::shared_ptr<ZMessage> message);
    virtual void WritePreference(const ZString& key, long value);
    // Does nothing: preferences are read back one key at a time, below.
    virtual void ReadPreference(boost::shared_ptr<ZMessage> message);
    // The number stored under key, as a 32-bit integer, into *value: false (value untouched) when
    // nothing is stored there, and false when what is stored is not a number.
    virtual bool ReadPreference(const ZString& key, long* value);
    // The application's MIDI manager. The base application has none: it always throws ZException -1
    // "Unable to return ZMidiManager because it doesn't exist."; an application that takes MIDI
    // overrides it.
    virtual boost::shared_ptr<ZMidiManager> GetMidiManager();
    // Whether the application lives in a host as a plug-in (ZPlugin): then the host owns the menu bar.
    virtual bool IsPlugin() const { return false; }
    // Installs HandleAppleEvents for open application, open documents and quit, in that order, with
    // the application as reference constant. 0, or the error of the first installation that failed
    // (the later ones are then not installed).
    virtual long InstallAEHandler();
    // The file dialogs, modal on the main thread. False when the user cancelled, `file` then as it
    // was; true when the user chose, `file` then holding a new, closed ZFile for the choice. The open
    // dialog lists the files of the given types (the prompt and the parent are not used); the save
    // dialog offers the types' descriptions as formats, starting with defaultType (one of types,
    // not null), and leaves any existing file untouched: the caller writes a temporary file and
    // puts it in the chosen file's place.
    virtual bool OpenFileDialog(boost::shared_ptr<ZFile>& file, const ZString& title, const ZString& prompt,
                                const ZList<boost::shared_ptr<ZFiletype>>& types, WindowRef parent);
    virtual bool SaveFileDialog(boost::shared_ptr<ZFile>& file, const ZString& title, const ZString& prompt,
                                const ZList<boost::shared_ptr<ZFiletype>>& types,
                                boost::shared_ptr<ZFiletype> defaultType, WindowRef parent);

    ZClassRegistry* ClassRegistry() { return mClassRegistry; }
    ZDocumentManager* DocumentManager() const;
    ZWindowManager* WindowManager() { return mWindowManager; }
    // The toolbar model of the setup's <toolbarmanager>; empty without one.
    boost::shared_ptr<ZToolbar> Toolbar() const { return mToolbar; }
    ZAudioManager* AudioManager() { return mAudioManager; }
    ZCommandList* CommandList();
    ZPasteDataManager* PasteDataManager();
    ZPreferenceManager* PreferenceManager();
    // The document manager's current document; throws as DocumentManager without one.
    boost::shared_ptr<ZDocument> CurrentDocument();

    void SetResource(const ZString& name);
    // Replaces the menu bar with the menus of a <menubar> element, put into the system menu bar after
    // the menus there; needs the command list. Built by the command layer, which Build reaches through
    // its services.
    void CreateSysMenuBar(boost::shared_ptr<ZXMLElement> menubar);
    long Run();
    static ZString Identifier();
    static void LaunchBrowserWithURL(const ZString& url);
    // The Apple-event handler; `refcon` holds the ZApp. Open documents posts one ZFILEOPEN ("doctype"
    // "Media File", "file" a ZFile) per readable file to the document manager; quit hands ZQUIT to
    // HandleZMessage before returning; any other event does nothing. No exception leaves it: a failure
    // inside (no document manager, a quit that throws) answers errAEEventFailed. The result is an
    // OSErr, spelled out so that this header keeps the platform's type names out of its includers.
    static int16_t HandleAppleEvents(const AppleEvent* event, AppleEvent* reply, long refcon);

    // The application identifier: the bundle of resources, fonts and strings, and the application ID
    // of every preference value.
    static ZString sIdentifier;

protected:
    ZString mTitle;
    ZAudioManager* mAudioManager = nullptr;
    ZString mResourceName;
    ZDocumentManager* mDocumentManager = nullptr;
    ZWindowManager* mWindowManager = nullptr;
    ZCommandList* mCommandList = nullptr;
    ZClassRegistry* mClassRegistry = nullptr;
    ZPasteDataManager* mPasteDataManager = nullptr;
    ZPreferenceManager* mPreferenceManager = nullptr;
    boost::shared_ptr<ZMenu> mMenuBar;
    boost::shared_ptr<ZToolbar> mToolbar;
    bool mQuitAllowed = true;
    std::unique_ptr<ZSemaphore> mBuilt;

private:
    // Checks the element's name for an Add operation whose manager class is not part of this build
    // (the window layer, and the document and command layers when they have installed no services),
    // so that a matching element makes nothing yet.
    static void CheckManagerElement(const boost::shared_ptr<ZXMLElement>& element, const char* name,
                                    const char* error);

    std::atomic<bool> mBuildFailed{false};
};

// The application being built or running, for code that has no other way to reach it (the audio
// edits read the preferences through it); null when there is none, and such code falls back to
// defaults. Set by Start, cleared when that application is destroyed.
extern std::atomic<ZApp*> zapp;

} // namespace orvel

extern "C" void InitTesselFramework();
extern "C" int tesselFrameworkInited;
