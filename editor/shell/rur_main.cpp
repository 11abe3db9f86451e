#include "editor/shell/rur_main.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_resources.h"
#include "editor/common/rur_utils.h"
#include "editor/common/rur_zs.h"
#include "editor/dialogs/about_box.h"
#include "editor/dialogs/rur_about.h"
#include "editor/dialogs/rur_colors.h"
#include "editor/dialogs/rur_driver_dialog.h"
#include "editor/dialogs/rur_prefsdialogs.h"
#include "editor/dialogs/rur_scratch_dialog.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/driver/rur_driver.h"
#include "editor/events/rur_databrowser.h"
#include "editor/formats/rur_compression.h"
#include "editor/formats/rur_mp3.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/navigation.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_transport.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_envfiles.h"
#include "editor/processing/apm_registry.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_handlers.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_prefsfile.h"
#include "editor/shell/rur_quit.h"
#include "editor/shell/rur_shortcuts.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/rur_midi_window.h"
#include "editor/windows/rur_transport_window.h"
#include "platform/alert/alert.h"
#include "platform/cdvolume/audio_cd.h"
#include "platform/files/resources.h"
#include "platform/mp/timing.h"
#include "platform/sound/Sound.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"

#include <cstdlib>
#include <unistd.h>

uint8_t gOSX = 1;
int32_t ThePlayBackBufferSize = 0;
int16_t gMeterMomentFrames = 24;
int16_t gAppResID = 0;
uint8_t gLAMEAvailable = 0;
uint8_t gProcessorG5 = 0;
int32_t gQTVersion = 0x0500;

namespace
{
constexpr int64_t kMinimumMemory = 16777216;

// Whether the audio driver can play now: it is active already, or the device it opens (a JACK server)
// answers.
bool DriverCanPlay()
{
    if (gCurrentASIODriver.load() >= 0)
        return true;
    for (int16_t i = 0; i < gNumASIODrivers; ++i)
        if (RUR_ASIODriverAnswers(i))
            return true;
    return false;
}

// The driver's settings would show empty pop-ups and end in an error without its device: instead the
// person learns in words that JACK is not running, whether the sound card plays meanwhile, and what to
// do to hear the documents; Zeph goes on either way.
void SayWhyThereIsNoDriverToSetUp()
{
    const bool card = SndOutputDeviceAnswers();
    Str255 title, text, ok;
    PStrFromUTF8(card ? "JACK is not running" : "No sound output device was found", title);
    PStrFromUTF8(
        card ? "Zeph plays through the sound card (Default Output). To play through JACK, start a JACK "
               "server, then choose CoreAudio... in the Audio menu's Output Device menu."
             : "JACK is not running, and no sound card answers. Zeph goes on without sound: documents "
               "play silently. To hear them, start a JACK server (or connect a sound card), then choose "
               "CoreAudio... in the Audio menu's Output Device menu.",
        text);
    PStrFromUTF8("OK", ok);
    RUR_StandardAlert(kAlertNoteAlert, 0, title, text, ok, nullptr);
}

// The first launch's welcome: on Yes, the hardware settings, the audio driver dialog and, when a MIDI
// device is attached, the MIDI settings; without a device for the driver, why not, in words.
void OfferFirstLaunchSetUp()
{
    Str255 title, text, yes, no;
    PStrFromUTF8("Welcome to Zeph™!", title);
    PStrFromUTF8(
        "If this is the first time you are launching Zeph, would you like to configure your Audio/MIDI "
        "preferences?",
        text);
    PStrFromUTF8("Yes", yes);
    PStrFromUTF8("No", no);
    const int16_t answer = RUR_StandardAlert(kAlertNoteAlert, 0, title, text, yes, no);
    // Answered, the question is not asked again, even should this run never quit normally: the
    // preferences file is written at once (and again with what the set-up chose).
    SavePreferences();
    if (answer != 1)
        return;
    if (DriverCanPlay())
    {
        DoAudioMenu(kAudioMenuHardwareSettings);
        RUR_DoASIODialog();
    }
    else
        SayWhyThereIsNoDriverToSetUp();
    if (RUR_IsMIDIAttached())
        DoMIDISettings();
    SavePreferences();
}

// Set once every table the quit takes down has been built.
bool sStartedUp = false;

// A termination signal (the session ending, kill, Ctrl-C), at any time, modal dialogs included: no
// question can be asked, so the documents close unsaved (their files were never touched: edits live
// in edit lists and scratch files) and the rest is taken down as at a quit: playback and drivers
// stopped, scratch files removed, preferences saved. Before start-up has built everything there is
// nothing of the run's own to take down but the launch listener.
void TerminateOnSignal()
{
    // Nobody may be there to answer: an alert the quit raises (preferences that cannot be written)
    // is recorded instead of waiting for a click.
    platform::alert::SetAlertRunner(nullptr);
    if (sStartedUp)
        RUR_QuitZeph();
    RUR_StopListening();
    std::exit(0);
}

} // namespace

int32_t RUR_PlaybackBufferSize(int64_t largestFreeBlock, int32_t preferredSize)
{
    int64_t sixth = largestFreeBlock / 6;
    sixth -= sixth % 32768;
    if (sixth > INT32_MAX / 4)
        sixth = (INT32_MAX / 4) - (INT32_MAX / 4) % 32768;
    return preferredSize < sixth ? preferredSize : int32_t(sixth);
}

void RUR_SizeBuffers(int64_t largestFreeBlock)
{
    PB_BUFFER_SIZE = RUR_PlaybackBufferSize(largestFreeBlock, ThePreferences().gBufferSizePref);
    DOCUMENT_BUFFER_SIZE = ThePreferences().gDocBufferSizePref;
    ThePlayBackBufferSize = PB_BUFFER_SIZE;
    BUFFER_SIZE = 4 * PB_BUFFER_SIZE;
    switch (ThePreferences().gBufferSizePref)
    {
    case 32768:
        gMeterMomentFrames = 12;
        break;
    case 65536:
        gMeterMomentFrames = 24;
        break;
    case 131072:
        gMeterMomentFrames = 48;
        break;
    case 262144:
        gMeterMomentFrames = 128;
        break;
    default:
        break;
    }
}

int64_t RUR_MaxMem()
{
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return kMinimumMemory;
    return int64_t(pages) * size;
}

bool InitToolbox()
{
    SetThemeCursor(kThemeArrowCursor);
    EventRecord e;
    for (int i = 0; i < 3; ++i)
        EventAvail(everyEvent, &e);
    int64_t free = RUR_MaxMem();
    if (free < kMinimumMemory)
        return false; // silently, before any window exists
    ZS_Init(1);
    UpdateWorkspaceBounds();
    gOSX = 1;
    // The application's own resources live in its bundle; without them nothing can be shown.
    if (CurResFile() <= 0 || !Get1Resource(platform::FourCC("MENU"), kAppleMenuID))
    {
        if (RUR_OpenAppResources() <= 0)
        {
            std::fprintf(stderr,
                         "Zeph: its resource file Zeph.rsrc was not found in the application bundle.\n");
            return false;
        }
    }
    // The scratch disks are listed before the preferences restore the person's choices on them.
    RUR_GetDisks();
    ReadPreferences();
    RUR_NoteRecentListStored();
    RUR_WinInit();
    RUR_ApplyUserColors();
    RUR_InstallFileFormats();
    RUR_SizeBuffers(free);
    gLAMEAvailable = LAMEExists() ? 1 : 0;
    TheNavigation().dialogs.gPOWRAvailable = 0;
    gProcessorG5 = 0;
    return true;
}

bool ZephStartUp(const std::vector<std::string>& files)
{
    if (!InitToolbox())
        return false;
    GetPort(&gOriginalPort);
    AboutBox(2);
    DialogHelpersInit();
    if (GDHandle d = GetMainDevice())
        gMainMonitorResolution = (*d)->gdRect;
    AboutMessage("• Processes.");
    if (RUR_AQInit() != 1)
    {
        AboutBoxGoodbye();
        return false;
    }
    AboutMessage("• Menus");
    if (!SetUpMenus())
    {
        AboutBoxGoodbye();
        ErrMessText("Zeph™ was unable to load its menus.", 0);
        return false;
    }
    APM_InitMenus();
    APM_Init();
    APM_InstallEnvelopePresets(); // the shipped envelope files the crossfade presets load by name
    // The recent documents the preferences brought back.
    RUR_UpdateRecentFileItems();
    // The "Contents" list window, shown when it was open at the last quit.
    RUR_MakeContentsWindow();
    if (gRML && ThePreferences().gShowRML)
        ShowWindow(gRML);
    // The Transport window lives for the whole run; without its digit strip Zeph cannot show times.
    if (!WT_Initialize(false))
    {
        AboutBoxGoodbye();
        ErrMessText("Zeph™ was unable to load the Transport window's pictures.", 1);
        return false;
    }
    if (ThePreferences().gShowTransport)
    {
        ShowWindow(ThePlayback().transport.gTransport);
        WT_Update(true, 0);
    }
    AboutMessage("• DSP");
    // The driver table and the driver bundle inside the application, offered by SetupMenus2 below.
    AboutMessage("• Plug-ins");
    RUR_ASIODriversInit();
    // The insert chain's buffers, then the VST plug-in scan into the insert-slot menus.
    if (!RUR_InitVSTPlugs())
        ErrMessText(
            "Zeph™ has run out of memory and is unable to perform the requested action.  Try increasing "
            "application memory from Finder or closing some audio document windows.",
            0);
    RUR_MakeRarezeroMenus(RUR_DefaultVSTScanOptions());
    AboutMessage("• Shortcuts");
    ReadShortcuts();
    AboutMessage("• Apple Events.");
    InstallAEHandlers();
    // File > Open, the commands that ask for a file and the saves ask through the file dialogs.
    RUR_InstallNavDialogs();
    AboutMessage("• Audio Compressors");
    BuildCompressorList();
    AboutMessage("• QuickTime™");
    SetupMenus2();
    RUR_SMInit();
    AboutMessage("• Toolbar");
    APM_BuildNewToolbar();
    AboutMessage("• CoreMIDI");
    RUR_MIDIWindowInitialize();
    AboutBoxGoodbye();
    RUR_TestPermissions();
    if (gHasPermissionsErrs)
        SetScratchDisks();
    // What an earlier run that was killed or crashed left behind: its scratch files, the temporary
    // file of a save it never finished and the private folders of the disc images it had open.
    RUR_RemoveStaleTemporaries();
    platform::cdvolume::RemoveStaleDiscFolders();
    if (!gPrefsReadProblem.empty())
        ErrMessText(gPrefsReadProblem.c_str(), 0);
    if (!gScratchFolderProblem.empty())
        ErrMessText(gScratchFolderProblem.c_str(), 0);
    RUR_CheckDigiComm();
    gAppResID = CurResFile();
    gLastKbdALPHA = (GetCurrentKeyModifiers() & alphaLock) ? 1 : 0;
    gLastUserTime = gLastDiskSyncTime = TickCount();
    gAppOpened = 10;
    RUR_InstallGUITimer();
    sStartedUp = true;
    ThePlayback().driverPlay.gRate = 44100.0f;
    if (ThePreferences().gASIOPrefs.sampleRate != -1.0 && ThePreferences().gASIOPrefs.sampleRate > 0)
        ThePlayback().driverPlay.gRate = float(ThePreferences().gASIOPrefs.sampleRate);
    // The very first launch (no preferences file was found) offers the audio and MIDI set-up.
    if (ThePreferences().gNoUserPrefs)
        OfferFirstLaunchSetUp();
    // The files named at launch open from the main loop: an event posted now would be taken by the
    // first modal loop that runs before it (the plug-in scan's note on a first start) and lost.
    RUR_QueueLaunch(files);
    MaintainMenus();
    return true;
}

int ZephRun()
{
    for (;;)
    {
        while (MainEvent())
            gAppIsIdle = uint32_t(TickCount() - gLastUserTime) >= 601;
        if (RUR_QuitZeph() == 0)
            return 0;
        gQuitRequested = 0; // a save prompt was cancelled: keep running
    }
}

int ZephMain(int argc, char** argv)
{
    // The hooks through which the lower layers reach the higher ones, before anything can call them.
    InstallZephServices();
    platform::toolbox::InstallAlertWindows();
    platform::toolbox::InstallTerminationHandler(&TerminateOnSignal);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        files.emplace_back(argv[i]);
    // One editor per user: a later launch hands its files to the running one and ends.
    if (RUR_HandOffLaunch(files))
        return 0;
    RUR_ListenForLaunches();
    if (!ZephStartUp(files))
    {
        RUR_StopListening();
        return 1;
    }
    int result = ZephRun();
    RUR_StopListening();
    return result;
}
