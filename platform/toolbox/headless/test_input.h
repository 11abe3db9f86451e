#pragma once
// Driving the display layer from tests, as the headless backend's source of input: post mouse and key
// events by global position and virtual key code, run the event loop until nothing is left to do, and
// save or read the composited screen. Every call here is for tests and tools, never for the program.

#include "platform/graphics/port.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Menus.h"
#include "platform/toolbox/nav_dialog_state.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::toolbox::test
{

void MouseMove(Point where, EventModifiers modifiers = 0);
// A press of the primary button, or of `button` (2 the secondary, 3 the middle one).
void MouseDown(Point where, EventModifiers modifiers = 0, EventMouseButton button = 1);
void MouseUp(Point where, EventModifiers modifiers = 0);
void Click(Point where, EventModifiers modifiers = 0);
// Presses at `from`, moves in `steps` even steps to `to`, and releases there.
void Drag(Point from, Point to, int steps = 4, EventModifiers modifiers = 0);
void Wheel(Point where, int32_t delta, EventMouseWheelAxis axis = kEventMouseWheelAxisY);
void KeyDown(uint8_t keyCode, char charCode, EventModifiers modifiers = 0);
void KeyUp(uint8_t keyCode, char charCode, EventModifiers modifiers = 0);
void AutoKey(uint8_t keyCode, char charCode, EventModifiers modifiers = 0);
// A key pressed and released.
void Type(uint8_t keyCode, char charCode, EventModifiers modifiers = 0);
// Text typed as an input method, or a keyboard with a key for each character, gives it: a key down and
// up for each character (UTF-8), carrying the character and its Mac Roman code ('?' where it has none).
void TypeText(const std::string& utf8, EventModifiers modifiers = 0);
void Suspend();
void Resume();
// An open-documents event carrying the given files, as a drop on the live window gives.
void OpenDocuments(const std::vector<std::string>& files);
// A drag of files from another application, one item per path, dropped on the screen at `where` (the
// window's drag handlers are told it enters, moves and leaves). `attributes` are the drag's own
// (kDragInsideSenderWindow for a drag that started in that window). Returns the receive handler's
// answer: noErr when the drop was taken, dragNotAcceptedErr when no window there takes drops.
OSErr DropFiles(Point where, const std::vector<std::string>& paths, uint32_t attributes = 0);
// A drag of one item offering only the given flavour's bytes (text, say), dropped at `where`.
OSErr DropFlavor(Point where, uint32_t flavorType, const std::string& bytes);
// A drag of one promised file: the item offers a 'phfs' flavour naming `promisedType`; asking for that
// flavour runs `make` with the folder the receiver chose as drop location ("" when none) and returns its
// answer; on noErr the data is the file specification of `made` (a file that need not exist, as when
// the sender failed to write it).
OSErr DropPromisedFile(Point where, uint32_t promisedType,
                       std::function<OSErr(const std::string& dropFolder, std::string* made)> make);
// What the program's drags (TrackDrag) carried: each item's reference and its flavours' types and data,
// as they were when the drag was dropped (promised data as the sender made it).
struct DraggedFlavor
{
    uint32_t type;
    uint32_t flags;
    std::string data;
};
struct DraggedItem
{
    uint32_t ref;
    std::vector<DraggedFlavor> flavors;
};
// The drags the program starts from now on are dropped on the folder at `path`, as a file manager
// takes a drop: the drop location becomes the folder, and every item offering a 'phfs' promise is
// asked for its promised flavour. An empty path drops them where nothing takes them.
void DropDragsOnFolder(const std::string& path);
// The items of the last drag the program tracked.
std::vector<DraggedItem> LastDraggedItems();
// A quit request, as the live window's close button gives.
void RequestQuit();

// Runs the event loop, handlers and all, until no event is queued or pending and no timer is due, or
// until `maxSeconds` passes. Timers that fall due later than that do not keep it running.
void RunUntilIdle(double maxSeconds = 1.0);

// The title the program last gave the screen's window on the desktop ("*song.wav - Zeph"), as the
// event loop keeps it.
std::string ScreenWindowTitle();

// What item `item` of `menu` shows as its shortcut when the menu is drawn; empty without one.
std::string MenuItemShortcutText(MenuRef menu, MenuItemIndex item);

// The composited screen: saved as PNG, or one pixel of it read (global coordinates).
bool SaveScreenPNG(const std::string& path);
bool SaveWindowPNG(WindowRef window, const std::string& path);
graphics::Pixel ScreenPixel(Point where);

// The cursor the program last set: the resource ID of a cursor or a theme cursor number, and whether it
// is shown.
struct CursorState
{
    int32_t id;
    bool themeCursor;
    bool visible;
};
CursorState CurrentCursor();

// The texts of the Notification Manager's notices on the screen, oldest first.
std::vector<std::string> ShownNotices();

// The file dialogs (Navigation Services). `script` runs once inside the next file dialog, when it has
// started: the place to queue that dialog's clicks and keys, found with FileDialogPoint.
void OnNextFileDialog(std::function<void()> script);
// DefaultButton, CancelButton, ParentButton, NameField, FormatPopup, Row (a row of the list, from 0).
using FileDialogPart = NavDialogPart;
// Where a part of the running file dialog is (global); -1, -1 when there is no such part.
Point FileDialogPoint(FileDialogPart part, int row = 0);
// What the running or last file dialog lists, in order; a folder's name ends in "/".
std::vector<std::string> FileDialogListing();
// The folder the next file dialog opens in (later ones open where the last confirmed one was).
void SetFileDialogFolder(const std::string& path);

// Disposes of every window and forgets queued input, handlers and timers: a fresh screen for a test.
void Reset();

} // namespace platform::toolbox::test
