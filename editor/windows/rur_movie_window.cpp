#include "editor/windows/rur_movie_window.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_quicktime.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/windows_services.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <string>

Movie gMovie = nullptr;
WindowRef gMovieWindow = nullptr;
Rect gMovieRect{0, 0, 0, 0};

namespace
{

int16_t sMovieRef = 0;
EventLoopTimerRef sTimer = nullptr;
EventHandlerRef sHandler = nullptr;
int16_t sSize = 3; // the checked size item: 2 half, 3 natural, 4 double

// The document whose movie is shown.
RURWin* MovieDocument()
{
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].showsMovie)
            return &gafmWin[i];
    return nullptr;
}

void Redraw()
{
    if (!gMovie || !gMovieWindow || !IsWindowVisible(gMovieWindow))
        return;
    CGrafPtr port = GetWindowPort(gMovieWindow);
    UpdateMovie(gMovie);
    MoviesTask(gMovie, 0);
    QDFlushPortBuffer(port, nullptr);
}

void Tick(EventLoopTimerRef, void*)
{

    RUR_MovieFollow();
}

OSStatus WindowEvents(EventHandlerCallRef, EventRef event, void*)
{
    switch (GetEventKind(event))
    {
    case kEventWindowDrawContent:
        Redraw();
        return noErr;
    case kEventWindowClose:
        ThePreferences().gShowMovie = 0;
        HideWindow(gMovieWindow);
        RUR_MaintainMenus();
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

bool MakeWindow()
{
    if (gMovieWindow)
        return true;
    Rect bounds{150, 500, 250, 600};
    const WindowAttributes attributes =
        ThePreferences().gFloatMoviePref
            ? WindowAttributes(kWindowCloseBoxAttribute | kWindowHorizontalZoomAttribute |
                               kWindowHideOnSuspendAttribute)
            : WindowAttributes(kWindowCloseBoxAttribute | kWindowHorizontalZoomAttribute |
                               kWindowStandardHandlerAttribute);
    if (CreateNewWindow(ThePreferences().gFloatMoviePref ? kFloatingWindowClass : kDocumentWindowClass,
                        attributes, &bounds, &gMovieWindow) != noErr)
    {
        gMovieWindow = nullptr;
        return false;
    }
    static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowDrawContent},
                                          {kEventClassWindow, kEventWindowClose}};
    InstallWindowEventHandler(gMovieWindow, WindowEvents, 2, kinds, nullptr, &sHandler);
    return true;
}

void SizeTo(int16_t item)
{
    const int16_t w = int16_t(gMovieRect.right - gMovieRect.left), h = int16_t(gMovieRect.bottom - gMovieRect.top);
    const int16_t width = item == 2 ? int16_t(w / 2) : item == 4 ? int16_t(w * 2) : w;
    const int16_t height = item == 2 ? int16_t(h / 2) : item == 4 ? int16_t(h * 2) : h;
    const Rect box{0, 0, height, width};
    SizeWindow(gMovieWindow, width, height, true);
    SetMovieBox(gMovie, &box);
    InvalWindowRect(gMovieWindow, &box);
    sSize = item;
    if (MenuHandle menu = RUR_Menu(kMovieMenuID))
        for (int16_t i = 2; i <= 4; ++i)
            CheckMenuItem(menu, MenuItemIndex(i), i == item);
}

} // namespace

void RUR_CloseMovieWindow()
{
    if (gMovie)
    {
        DisposeMovie(gMovie);
        gMovie = nullptr;
    }
    if (sMovieRef)
        CloseMovieFile(sMovieRef);
    sMovieRef = 0;
    if (sTimer)
        RemoveEventLoopTimer(sTimer);
    sTimer = nullptr;
    if (gMovieWindow)
        HideWindow(gMovieWindow);
    for (int16_t i = 0; i < numRURWin; ++i)
        gafmWin[i].showsMovie = 0;
    ThePreferences().gShowMovie = 0;
}

void RUR_DisposeMovieWindow()
{
    RUR_CloseMovieWindow();
    if (sHandler)
        RemoveEventHandler(sHandler);
    sHandler = nullptr;
    if (gMovieWindow)
        DisposeWindow(gMovieWindow);
    gMovieWindow = nullptr;
}

int16_t OpenZephMovieFile(RURWin* window, const FSSpec* movie)
{
    RUR_CloseMovieWindow();
    if (!window || !movie)
        return 0;
    if (OpenMovieFile(movie, &sMovieRef, fsRdPerm) != noErr)
    {
        sMovieRef = 0;
        return 0;
    }
    if (!MakeWindow())
    {
        CloseMovieFile(sMovieRef);
        sMovieRef = 0;
        return 0;
    }
    if (CFStringRef name = RUR_GetLongFilenameWithFSSpec(movie))
    {
        SetWindowTitleWithCFString(gMovieWindow, name);
        CFRelease(name);
    }
    const OSErr err = NewMovieFromFile(&gMovie, sMovieRef, nullptr, nullptr, newMovieActive, nullptr);
    CloseMovieFile(sMovieRef);
    sMovieRef = 0;
    if (err != noErr)
    {
        gMovie = nullptr;
        return 0;
    }
    Rect box;
    GetMovieBox(gMovie, &box);
    if (box.right <= box.left || box.bottom <= box.top)
    {
        DisposeMovie(gMovie);
        gMovie = nullptr;
        return 0;
    }
    gMovieRect = Rect{0, 0, int16_t(box.bottom - box.top), int16_t(box.right - box.left)};
    SetMovieGWorld(gMovie, GetWindowPort(gMovieWindow), nullptr);
    // The edited sound track plays from the document, never from the movie.
    if (Track edited = GetMovieTrack(gMovie, window->movieVideoTrack))
        SetTrackEnabled(edited, false);
    if (TheFileFormats().quickTime.gMuteOtherQTAudioTracks)
        for (long i = 1; Track t = GetMovieIndTrackType(gMovie, i, SoundMediaType, movieTrackMediaType); ++i)
            SetTrackEnabled(t, false);
    GoToBeginningOfMovie(gMovie);
    window->showsMovie = 1;
    ThePreferences().gShowMovie = 1;
    SizeTo(3);
    ShowWindow(gMovieWindow);
    Redraw();
    if (!sTimer)
        InstallEventLoopTimer(GetMainEventLoop(), 0, kEventDurationSecond / 30, NewEventLoopTimerUPP(Tick), nullptr,
                              &sTimer);
    return 1;
}

TimeValue RUR_MovieShownTime()
{
    return gMovie ? GetMovieTime(gMovie, nullptr) : 0;
}

void RUR_MovieFollow()
{
    RURWin* doc = MovieDocument();
    if (!gMovie || !doc || !doc->editList || doc->editList->rate <= 0)
        return;
    // While the document plays, the picture follows the play position; else it shows the selection.
    int32_t frame = doc->selStart;
    if (RUR_AQCount() > 0 && RUR_AQCurrent() >= 0 && RUR_AQCurrent() < kMaxAQEvents &&
        !AQIsPlaylist(RUR_AQEntry(RUR_AQCurrent())) && AQDocument(RUR_AQEntry(RUR_AQCurrent())) == doc &&
        RUR_AQState(RUR_AQCurrent()) == kAQPlaying)
        frame = RUR_AQPosition();
    const TimeValue time = TimeValue(std::trunc(600.0 * double(std::max(frame, 0)) / doc->editList->rate));
    if (time == GetMovieTime(gMovie, nullptr))
        return;
    SetMovieTimeValue(gMovie, time);
    Redraw();
}

void ResizeMovieWindow(int16_t item)
{
    if (!gMovie || !gMovieWindow || item < 2 || item > 4)
        return;
    SizeTo(item);
    Redraw();
}

void RUR_MovieZoomBox(bool option)
{
    ResizeMovieWindow(option ? int16_t(2) : sSize != 3 ? int16_t(3) : int16_t(4));
}

void DoMovieMenu(int16_t item)
{
    if (!gMovieWindow || !gMovie)
        return;
    if (item == 1)
        DoQTMovieSoundTracks();
    else
        ResizeMovieWindow(item);
}

void RUR_InstallMovieWindowHooks(FormatsUpcalls::Windows& formats)
{
    // The formats' calls to the movie window: an import shows its movie, a save lets it go first.
    formats.openMovieWindow = OpenZephMovieFile;
    formats.closeMovieWindow = RUR_CloseMovieWindow;
}
