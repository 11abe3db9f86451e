#pragma once
// The call types of the windows' interface to the layers above them (windows_upcalls.h), apart from the
// units that make the calls, so that the interface and those units need not include each other.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_types.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/windows/HIContentsList.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Drag.h"
#include "platform/toolbox/MacWindows.h"

// The event side of the windows (editor/events), as the windows reach it (rur_window_events.h).
struct RURWindowEvents
{
    // A document window's and its drawer's Carbon handlers, installed as the window is made.
    OSStatus (*installWindowHandler)(WindowRef window, EventHandlerUPP* upp, EventHandlerRef* ref);
    OSStatus (*installDrawerHandler)(WindowRef drawer, EventHandlerUPP* upp, EventHandlerRef* ref);
    // The callbacks of a document window's tool bar and of its drawer's, which it is made with.
    KTBCallback documentToolbarAction;
    KTBCallback drawerToolbarAction;
    // Makes a Contents list (the Contents window's or a drawer's) when *list is null, rebuilds its rows
    // when asked and draws it.
    void (*updateContentsList)(Boolean inUpdate, Boolean rebuild, WindowRef window, ControlRef* list,
                               Boolean isContentsWindow, int16_t bottomInset, Boolean forceDataBrowser);
    // The Window and Go To menus' commands, by item.
    Boolean (*windowMenu)(int16_t item);
    Boolean (*goToMenu)(int16_t item);
    // The playlist window's Carbon handler and drop handler, installed as it is made.
    EventHandlerUPP playlistWindowHandler;
    DragReceiveHandlerUPP playlistDropHandler;
    // Makes its transport, edit, nudge and audition toolbars; refills its "Add" menu when the documents
    // or their regions changed since it was made.
    void (*makePlaylistToolbars)(PlaylistRecord* playlist);
    void (*refreshAddMenu)();
    // The command of a button of its toolbars (the callback they are made with).
    KTBCallback playlistToolbarAction;
    // Applies a typed cell of its event list (noErr, or errDataBrowserPropertyNotSupported); opens the
    // double-click editor of a cell.
    OSStatus (*editEventCell)(PlaylistRecord* playlist, int16_t index, OSType column, const char* text);
    void (*eventCellDoubleClick)(PlaylistRecord* playlist, ControlRef list, DataBrowserItemID item, OSType column);
};

// What the windows need of the processing layer above, installed as the program starts (the one
// interface through which they reach it): the one-value dialogs' level measurement and envelope
// editor, and the envelope editor's drawing for the playlist window's crossfade cells.
struct APMProcessingRoutines
{
    // The largest sample magnitude of frames [start, end) on the channels (0 left, 1 right, 2 both),
    // -1 when the user cancelled the search; level gets the mean power in dB.
    int32_t (*findMaxAmp)(RURWin* window, int32_t start, int32_t end, int32_t* peakFrame, int16_t channels,
                          double* level);
    // Edits the envelope in the envelope editor under the title; 0 when closed with OK.
    int16_t (*editEnvelope)(Envelope* envelope, const char* title);
    // Draws an envelope's curve into a rectangle of the current port in the colour of the colour
    // table's entry (fill: the rectangle painted black first). The event list's crossfade cells draw
    // their thumbnails with it; without it they show only their selection.
    void (*drawEnvelopeBox)(const Envelope* envelope, Rect box, Boolean fill, int16_t colorIndex);
};

// Where messages for the inserted plug-ins go (the VST host's queue): status, two data bytes and the
// message's byte count (1 to 3). Called on the MIDI thread as well as the main thread: it must neither
// block nor allocate.
using RURInsertMIDISink = void (*)(uint8_t status, uint8_t data1, uint8_t data2, int32_t count);
