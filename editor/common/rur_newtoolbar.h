#pragma once
// The toolbar widget: a grid of picture buttons drawn with Quartz into part of a window. Each button
// shows one of five PNG images of the application bundle, one per state, tracks the pointer itself
// (hover, press, toggle, pop-up menus, help tags) and tells its owner through one callback when it is
// switched on or off. Buttons are addressed by their four-character command.

#include "platform/base/MacTypes.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/MacHelp.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <cstdint>

// Button states: 0 disabled, 1 off, 2 hover, 3 pressed, 4 on; -1 (new) draws as 1.
enum : int16_t
{
    kKTBDisabled = 0,
    kKTBOff = 1,
    kKTBHover = 2,
    kKTBPressed = 3,
    kKTBOn = 4,
};

constexpr OSType kKTBSpacer = platform::FourCC("SPAC");
// The status KTB_AddItemToToolbar gives when one of a button's images cannot be loaded.
constexpr int32_t kKTBImageMissing = -1055;

struct KTBToolbar;
typedef void (*KTBCallback)(OSType command, long refCon, KTBToolbar* toolbar, int16_t state);

struct KTBToolbarItem
{
    int16_t itemState;
    CGImageRef itemImages[5];
    OSType itemCommand;
    int32_t itemGroup;
    CFStringRef itemHelp;
    char itemName[512];
    Boolean itemDontTrack;
    MenuRef itemMenu;
    int16_t itemLastMenuItem;
};

struct KTBToolbar
{
    WindowRef tbWindow;
    Rect tbContentSize;
    Rect tbLocalBounds;
    Point tbOrigin;
    int16_t tbAlignment; // 0 left from the top, 1 right from the top, 2 right on a line from the bottom
    Boolean tbHalfSpacers;
    Boolean tbSnapBounds;
    Boolean tbActivate;
    EventHandlerUPP tbHandlerUPP;
    EventHandlerRef tbHandlerRef;
    HMHelpContentRec tbHelpTag;
    int16_t tbItemCount;
    int32_t tbCurrentGroup;
    int16_t tbItemWidth;
    int16_t tbItemHeight;
    float tbScale;
    KTBCallback tbCallback;
    long tbRefCon;
    CGContextRef tbContext;
    int16_t tbHelpItem;
    Handle tbItems;
};

// Installs the toolbar's window event handler (hover and press tracking, drawing, the window's size
// changes) on its window; KTB_NewToolbar does so for every toolbar it makes.
OSStatus KTB_InstallWindowHandler(KTBToolbar* toolbar);
KTBToolbar* KTB_NewToolbar(WindowRef window, Point origin, Boolean snapBounds, Boolean halfSpacers,
                           Boolean activate, int16_t alignment, float scale, KTBCallback callback, long refCon);
// 0, -1 for a null toolbar, kKTBImageMissing when an image cannot be loaded (the button is not added).
int32_t KTB_AddItemToToolbar(KTBToolbar* toolbar, const char* name, OSType command, int32_t group,
                             const char* help);
void KTB_SetToolbarItemState(KTBToolbar* toolbar, OSType command, int16_t state, Boolean notify);
// The state of the first button with the command, or -2 when none has it.
int16_t KTB_GetToolbarItemState(const KTBToolbar* toolbar, OSType command);
void KTB_ToolbarItemDontTrack(KTBToolbar* toolbar, OSType command);
MenuRef KTB_ToolbarItemAttachMenu(KTBToolbar* toolbar, OSType command, MenuRef menu);
int16_t KTB_GetLastMenuSelection(const KTBToolbar* toolbar, OSType command);
int32_t KTB_ChangeToolbarScale(KTBToolbar* toolbar, float scale);
void KTB_WindowBoundsChanged(KTBToolbar* toolbar);
// Hover, press and help-tag handling for the pointer at `where` (the window's local coordinates);
// true when a button was pressed.
Boolean KTB_ToolbarIdle(KTBToolbar* toolbar, Boolean mouseDown, Point where);
void KTB_ToolbarRefresh(KTBToolbar* toolbar);
void KTB_DisposeToolbar(KTBToolbar* toolbar);

// A button's rectangle in the window's local coordinates; false for a spacer (nothing is written).
Boolean TB_GetButtonLocation(const KTBToolbar* toolbar, int16_t index, float* x, float* y, float* w, float* h);
// Snaps a window's bounds to whole buttons (with room for the grow box).
void TB_SnapBoundsRectToToolbarSizes(const KTBToolbar* toolbar, Rect* bounds);
// A name cut at its first '.' when it is longer than two characters.
void RemoveDotDotDot(char* name);
// The help-tag delay in whole seconds for a system delay in milliseconds (2 when it cannot be read).
double TB_HelpDelaySeconds(OSStatus status, Duration milliseconds);
