#pragma once
// What the pieces of the playlist window share (aps_plwindow*.cpp): the control strip's labels, small
// helpers over the window, its controls and the playlist, and the routines one piece calls in another.
// Not for use outside the playlist window: aps_plwindow.h is its public face.
// Thread: main thread only.

#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_popup_menu.h"
#include "editor/common/rur_window_point.h"
#include "editor/documents/rur_win.h"
#include "editor/playlist/aps_playlist.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Controls.h"

#include <array>
#include <initializer_list>
#include <string>

namespace plwindow
{

constexpr OSType C(const char (&s)[5])
{
    return platform::FourCC(s);
}

// The nudge field's units pop-up menu.
constexpr int16_t kNudgeUnitsMenuID = 455;
// The pane and the list share the window below the control strip (its group boxes end at 82): both
// begin at 86, so that neither covers the strip's controls.
constexpr int16_t kPartsTop = 86;
// The pane's own strip (its disclosure, channel buttons, view and zoom toolbars) above its doors.
constexpr int16_t kPaneStripHeight = 40;
// The program duration's text: wide enough for "Program Duration: " and an h:m:s.ms time on one line in
// the small system font.
constexpr int16_t kDurationWidth = 240;
// The control strip's toolbars' buttons are drawn at 0.44 of their images' size, one row of them
// fitting a row of the strip.
constexpr float kStripToolbarScale = 0.44f;
// Drags: the flavour of a row of the event list and of a Contents list item, and the first Contents
// list ID (references below it are rows of the event list).
constexpr OSType kFlavorZeph = platform::FourCC("veVA");
constexpr OSType kFlavorItem = platform::FourCC("magn");
constexpr uint32_t kListIDBase = 2000;

// The static texts of the window, by their index in PlaylistRecord::staticTexts.
enum StaticText : int
{
    kXFadeLabel,
    kPrerollLabel,
    kPostrollLabel,
    kSlipLabel,
    kNudgeInLabel,
    kOutLabel,
    kByLabel,
    kViewLabel,
    kZoomLabel,
    kDurationText,
};

// ---- helpers (aps_plwindow.cpp) ----

// The playlist a pane's control belongs to; the playlist whose event list this is (there is one
// playlist at a time).
PlaylistRecord* Owner(SDControl* control);
PlaylistRecord* FromList(ControlRef list);
// Anything queued to play.
bool Playing();
// The playlist's rate, 44100 when it has none.
double Rate(const PlaylistRecord* p);
// The fixed-point gain of unity for the playlist's bit depth.
double UnityGain(const PlaylistRecord* p);
// A CFString of a UTF-8 C string (the caller releases it).
CFStringRef Str(const char* text);
// A Pascal string of a C string, cut to 255 bytes.
void ToPascal(const std::string& text, Str255 out);
void SetText(ControlRef control, const char* text);
std::string GetText(ControlRef control);
void SmallFont(ControlRef control);
// A time of the playlist in the units, with the pane's beat settings.
void TimeText(const PlaylistRecord* p, double frames, int16_t units, char* text, Boolean padded);
Rect PortRect(WindowRef window);
int16_t W(const Rect& r);
int16_t H(const Rect& r);
void Move(ControlRef c, int h, int v);
void Place(ControlRef c, int top, int left, int bottom, int right);
void ShowIf(ControlRef c, bool show);
// One of the pre-roll, post-roll and nudge fields.
bool IsEditField(const PlaylistRecord* p, ControlRef control);
// The window's eight toolbars (null where one does not exist), and their places in the record.
std::array<KTBToolbar*, 8> Toolbars(const PlaylistRecord* p);
std::array<KTBToolbar**, 8> ToolbarSlots(PlaylistRecord* p);
// Selects only event index (-1: none) in the events, not the doors.
void SelectOnly(PlaylistRecord* p, int16_t index);
void Invalidate(PlaylistRecord* p);
// Centres the first selected event's start (or end) in the pane.
void CentreStart(PlaylistRecord* p, bool end);
// Draws the window whole.
void DrawWindow(PlaylistRecord* p);

// ---- the waveform pane (aps_plwindow_wave.cpp, aps_plwindow_timeline.cpp) ----

// Frees every waveform outline of the pane.
void DropAllOutlines();
// The pane's control follows the window: the live record's timeline is replaced by undo and redo.
void AttachTimeline(PlaylistRecord* p);
// The pane's door-changed callback: keeps an audio-CD playlist's doors on CD frames and, when final,
// brings the events and the list in line.
Boolean PaneDoorChanged(SDControl* c, int16_t index, int16_t part, double trackOffset, double start,
                        double end, double sourceStart, double sourceEnd, double pauseOffset, Boolean final,
                        long refCon);
// The pane's scroll bar: its range and value follow the view; its action scrolls the view.
void UpdateSlider(SDControl* c, double viewStart);
void dmyPLWDScrollAction(ControlRef bar, ControlPartCode part);
// Raises the timeline's total length to the last door's end.
void GrowTotalLength(SDControl* c);

// ---- layout (aps_plwindow_layout.cpp) ----

// The width of a toolbar's buttons side by side in one row.
int ToolbarWidth(const KTBToolbar* t);

// ---- controls (aps_plwindow_controls.cpp) ----

void UpdateDuration(PlaylistRecord* p);
// Makes every control show the record's state.
void UpdateControls(PlaylistRecord* p);
// Adds the items (name, code) with their help tags to a toolbar.
void AddItems(KTBToolbar* t, std::initializer_list<std::pair<const char*, const char*>> items, OSType group,
              std::initializer_list<const char*> help);
// The action of the disclosure triangles, radio buttons, check boxes and units pop-up.
void dmyDisclosureAction(ControlRef control, ControlPartCode part);
// Reads the three edit fields after a key reached one of them.
void ReadTypedTimes(PlaylistRecord* p);
ControlKeyFilterResult MyControlKeyFilterProc(ControlRef control, int16_t* keyCode, int16_t* charCode,
                                              EventModifiers* modifiers);

// ---- the event list (aps_plwindow_list.cpp) ----

// Rebuilds the list's rows from the events, keeping their selection.
void RebuildList(PlaylistRecord* p);
void SyncListToDoors(PlaylistRecord* p);
// The doors take the list's selection, row by row; true when one changed. The list reports the rows
// a click selects but not one a Command-click takes out of the selection, so the window calls this
// after every click the list handled, besides the list's own report.
bool DoorsFollowList(PlaylistRecord* p);

} // namespace plwindow
