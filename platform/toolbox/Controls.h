#pragma once
// The Control Manager: push buttons, check boxes, radio buttons, static and edit text, pop-up buttons,
// scroll bars, sliders, progress bars, disclosure triangles, tabs and user panes in a window, nested
// in one another under the window's root control, with values between a minimum and a maximum,
// highlighting, finding the control under a point, tracking a click in it with an action procedure,
// and keyboard focus with key filters for edit text. Controls draw in one plain theme. Main thread
// only.

#include "platform/cf/CFString.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <cstdint>

namespace platform::toolbox
{
struct EventTarget;
}
typedef platform::toolbox::EventTarget* EventTargetRef;

struct OpaqueControlRef;
typedef OpaqueControlRef* ControlRef;
typedef ControlRef ControlHandle;
typedef int16_t ControlPartCode;
typedef uint32_t ControlKind;
typedef uint32_t ResType;
typedef uint32_t ControlButtonContentInfo;
typedef void (*ControlActionProcPtr)(ControlRef control, ControlPartCode part);
typedef ControlActionProcPtr ControlActionUPP;
typedef int16_t ControlKeyFilterResult;
typedef ControlKeyFilterResult (*ControlKeyFilterProcPtr)(ControlRef control, int16_t* keyCode,
                                                          int16_t* charCode, EventModifiers* modifiers);
typedef ControlKeyFilterProcPtr ControlKeyFilterUPP;
typedef int16_t ControlFocusPart;

// TrackControl's and HandleControlClick's action: the one stored with SetControlAction.
#define kControlUseStoredAction (reinterpret_cast<ControlActionUPP>(intptr_t(-1)))

// A control's name in its window, for GetControlByID.
struct ControlID
{
    OSType signature;
    int32_t id;
};

// The font of a text control; only the font flag and the font are read.
struct ControlFontStyleRec
{
    int16_t flags;
    int16_t font;
    int16_t size;
    int16_t style;
    int16_t mode;
    int16_t just;
    RGBColor foreColor;
    RGBColor backColor;
};

enum : int16_t
{
    kControlUseFontMask = 0x0001,
    kControlFontSmallSystemFont = -2,
};

enum : ControlKeyFilterResult
{
    kControlKeyFilterBlockKey = 0,
    kControlKeyFilterPassKey = 1,
};

enum : ControlFocusPart
{
    kControlFocusNoPart = 0,
    kControlFocusNextPart = -1,
};

// An edit text's selection, as the 'sele' data tag gives it.
struct ControlEditTextSelectionRec
{
    int16_t selStart;
    int16_t selEnd;
};

enum : ControlPartCode
{
    kControlNoPart = 0,
    kControlLabelPart = 1,
    kControlEditTextPart = 5,
    kControlButtonPart = 10,
    kControlCheckBoxPart = 11,
    kControlRadioButtonPart = 11,
    kControlMenuPart = 2,
    kControlTrianglePart = 4,
    kControlUpButtonPart = 20,
    kControlDownButtonPart = 21,
    kControlPageUpPart = 22,
    kControlPageDownPart = 23,
    kControlIndicatorPart = 129,
    kControlInactivePart = 255,
};

// Classic procIDs, as NewControl and dialog item lists name the kinds.
enum : int16_t
{
    pushButProc = 0,
    checkBoxProc = 1,
    radioButProc = 2,
    kControlStaticTextProc = 288,
    kControlEditTextProc = 272,
    kControlPopupButtonProc = 400,
    scrollBarProc = 16,
    kControlScrollBarLiveProc = 386,
    kControlSliderProc = 48,
    kControlProgressBarProc = 80,
    kControlTriangleProc = 64,
    kControlUserPaneProc = 256,
    // Tabs: NewControl's maximum is the number of tabs (named afterwards with kControlTabInfoTag).
    kControlTabLargeProc = 128,
    kControlTabSmallProc = 129,
};

enum : uint32_t
{
    kControlCheckBoxUncheckedValue = 0,
    kControlCheckBoxCheckedValue = 1,
    kControlCheckBoxMixedValue = 2,
};

// Data tags for SetControlData and GetControlData.
enum : ResType
{
    kControlEditTextCFStringTag = 0x63667374,         // 'cfst'
    kControlStaticTextCFStringTag = 0x63667374,       // 'cfst'
    kControlPushButtonDefaultTag = 0x646C6674,        // 'dflt'
    kControlPushButtonCancelTag = 0x636E636C,         // 'cncl'
    kControlPopupButtonMenuRefTag = 0x6D687164,       // 'mhnd'
    kControlKindTag = 0x6B696E64,                     // 'kind': the ControlKind
    kControlEditTextKeyFilterTag = 0x666C7472,        // 'fltr': a ControlKeyFilterUPP
    kControlEditTextTextTag = 0x74657874,             // 'text': the text's bytes, Mac Roman, no length byte
    kControlEditTextSelectionTag = 0x73656C65,        // 'sele': a ControlEditTextSelectionRec
    kControlFontStyleTag = 0x666F6E74,                // 'font': a ControlFontStyleRec
    kControlProgressBarIndeterminateTag = 0x696E6465, // 'inde': a Boolean
    // Tab controls; the part names the tab (from 1).
    kControlTabInfoTag = 0x74616269,        // 'tabi': a ControlTabInfoRec or ControlTabInfoRecV1
    kControlTabEnabledFlagTag = 0x656E6162, // 'enab': a Boolean
    kControlTabContentRectTag = 0x72656374, // 'rect': a Rect, the pane area (read only)
};

// The kinds GetControlData's kControlKindTag reports: the signature 'appl' and one of these.
struct ControlKindRec
{
    OSType signature;
    OSType kind;
};
enum : OSType
{
    kControlKindSignatureApple = 0x6170706C,     // 'appl'
    kControlKindPushButton = 0x70757368,         // 'push'
    kControlKindCheckBox = 0x63626F78,           // 'cbox'
    kControlKindRadioButton = 0x72646F62,        // 'rdob'
    kControlKindStaticText = 0x73746174,         // 'stat'
    kControlKindEditText = 0x65747874,           // 'etxt'
    kControlKindEditUnicodeText = 0x65757474,    // 'eutt'
    kControlKindPopupButton = 0x706F7062,        // 'popb'
    kControlKindScrollBar = 0x73626172,          // 'sbar'
    kControlKindSlider = 0x736C6472,             // 'sldr'
    kControlKindProgressBar = 0x7072676C,        // 'prgb'
    kControlKindDisclosureTriangle = 0x64697363, // 'disc'
    kControlKindUserPane = 0x75736572,           // 'user'
    kControlKindTabs = 0x74616273,               // 'tabs'
};

enum : uint16_t
{
    kControlSliderPointsDownOrRight = 1,
    kControlSliderLiveFeedback = 2,
};

// User pane features.
enum : uint32_t
{
    kControlSupportsEmbedding = 1 << 1, // other controls may be embedded in it
};

// Tab controls.
typedef uint16_t ControlTabSize;
typedef uint16_t ControlTabDirection;
enum : uint16_t
{
    kControlTabSizeLarge = 0,
    kControlTabSizeSmall = 1,
    kControlTabDirectionNorth = 0,
};
// A tab as CreateTabsControl takes it; the icon is not drawn.
struct ControlTabEntry
{
    ControlButtonContentInfo* icon;
    CFStringRef name;
    Boolean enabled;
};
// A tab's name as kControlTabInfoTag gives and takes it: version 0 with a Pascal string (Mac Roman),
// version 1 with a CFString (on reading, a copy the caller releases).
struct ControlTabInfoRec
{
    int16_t version;
    int16_t iconSuiteID;
    Str255 name;
};
struct ControlTabInfoRecV1
{
    int16_t version;
    int16_t iconSuiteID;
    CFStringRef name;
};
enum : int16_t
{
    kControlTabInfoVersionZero = 0,
    kControlTabInfoVersionOne = 1,
};

constexpr OSStatus errDataNotSupported = -30583;
constexpr OSStatus errInvalidControl = -30584; // not a live control
constexpr OSStatus errItemNotControl = -30560; // no such control
constexpr OSStatus errNoRootControl = -30586;
constexpr OSStatus errRootAlreadyExists = -30587;
constexpr OSStatus errControlIsNotEmbedder = -30590;
constexpr OSStatus errCantEmbedIntoSelf = -30594;
constexpr OSStatus errCantEmbedRoot = -30595;

// Making and disposing. Bounds are in the window's local coordinates; a new control is visible.
ControlRef NewControl(WindowRef window, const Rect* bounds, ConstStr255Param title, Boolean visible,
                      int16_t value, int16_t min, int16_t max, int16_t procID, long refCon);
OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                 ControlRef* outControl);
OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, int32_t initialValue,
                               Boolean autoToggle, ControlRef* outControl);
OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  int32_t initialValue, Boolean autoToggle, ControlRef* outControl);
OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void* style,
                                 ControlRef* outControl);
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                      Boolean isPassword, const void* style, ControlRef* outControl);
// A pop-up button over the menu with that ID (in the menu list as a submenu); the value is the item.
OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, MenuID menuID,
                                  Boolean variableWidth, int16_t titleWidth, int16_t titleJustification,
                                  Style titleStyle, ControlRef* outControl);
// A scroll bar: horizontal when wider than tall. Arrows and pages call the action procedure while they
// are held; with live tracking the thumb sets the value (and calls the action with the thumb part) as it
// moves, otherwise when it is released.
OSStatus CreateScrollBarControl(WindowRef window, const Rect* bounds, int32_t value, int32_t minimum,
                                int32_t maximum, int32_t viewSize, Boolean liveTracking,
                                ControlActionUPP liveTrackingProc, ControlRef* outControl);
// A slider: a thumb on a track; a click on the track moves the thumb there.
OSStatus CreateSliderControl(WindowRef window, const Rect* bounds, int32_t value, int32_t minimum,
                             int32_t maximum, uint16_t orientation, uint16_t numTickMarks,
                             Boolean liveTracking, ControlActionUPP liveTrackingProc, ControlRef* outControl);
// A progress bar: filled in proportion to its value, or striped and moving while indeterminate.
OSStatus CreateProgressBarControl(WindowRef window, const Rect* bounds, int32_t value, int32_t minimum,
                                  int32_t maximum, Boolean indeterminate, ControlRef* outControl);
// A disclosure triangle: value 1 open, 0 closed; a click toggles it when autoToggle is set.
OSStatus CreateDisclosureTriangleControl(WindowRef window, const Rect* bounds, uint16_t orientation,
                                         CFStringRef title, int32_t initialValue, Boolean drawTitle,
                                         Boolean autoToggle, ControlRef* outControl);
// A user pane: draws nothing of its own; its owner draws there. With kControlSupportsEmbedding other
// controls may be embedded in it (NewControl takes the features as its value).
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, uint32_t features,
                               ControlRef* outControl);
// A row of tabs along the top edge over a framed pane; the value is the chosen tab (from 1), and a
// click on an enabled tab chooses it. Other controls may be embedded in it: the owner shows the user
// pane of the chosen tab and hides the others. Only tabs along the top are drawn: other directions
// answer paramErr.
OSStatus CreateTabsControl(WindowRef window, const Rect* bounds, ControlTabSize size,
                           ControlTabDirection direction, uint16_t numTabs, const ControlTabEntry* tabArray,
                           ControlRef* outControl);
// Disposes of the control and of every control embedded in it.
void DisposeControl(ControlRef control);
// The control's Carbon event target; events its handlers leave go on to its window. A user pane sends
// its handlers kEventControlDraw (class kEventClassControl) with the control as direct object and
// the window's port as kEventParamGrafPort each time it is drawn. Null for a control that is gone.
EventTargetRef GetControlEventTarget(ControlRef control);
WindowRef GetControlOwner(ControlRef control);

// Embedding. Every window's controls hang from its root control, made with the window's first
// control (or by CreateRootControl before it); a new control lies in the root. A control embedded in
// another is shown, active and drawn only while that one is, moves with it, is found in front of it
// and goes when it is disposed of. Bounds stay in the window's local coordinates.
// CreateRootControl answers the root; errRootAlreadyExists (with the root) when there was one.
OSStatus CreateRootControl(WindowRef window, ControlRef* outControl);
OSStatus GetRootControl(WindowRef window, ControlRef* outControl);
// Moves the control (with what lies in it) into the container, in front of the container's others.
OSStatus EmbedControl(ControlRef control, ControlRef container);
// Embeds the control in the innermost container whose bounds hold its bounds, else in the root.
OSStatus AutoEmbedControl(ControlRef control, WindowRef window);
// The container of a control; null for the root.
OSStatus GetSuperControl(ControlRef control, ControlRef* outControl);
OSStatus CountSubControls(ControlRef control, uint16_t* outNumChildren);
// The index-th control embedded in this one, from 1, bottom first.
OSStatus GetIndexedSubControl(ControlRef control, uint16_t index, ControlRef* outSubControl);

// Values. Setting the minimum or maximum pulls the value into the new range; a tab control's
// maximum is its number of tabs.
int16_t GetControlValue(ControlRef control);
void SetControlValue(ControlRef control, int16_t value);
int32_t GetControl32BitValue(ControlRef control);
void SetControl32BitValue(ControlRef control, int32_t value);
int16_t GetControlMinimum(ControlRef control);
void SetControlMinimum(ControlRef control, int16_t min);
int16_t GetControlMaximum(ControlRef control);
void SetControlMaximum(ControlRef control, int16_t max);
int32_t GetControl32BitMinimum(ControlRef control);
void SetControl32BitMinimum(ControlRef control, int32_t min);
int32_t GetControl32BitMaximum(ControlRef control);
void SetControl32BitMaximum(ControlRef control, int32_t max);
long GetControlReference(ControlRef control);
void SetControlReference(ControlRef control, long refCon);
// A scroll bar's visible span, which sizes its thumb.
void SetControlViewSize(ControlRef control, int32_t viewSize);
int32_t GetControlViewSize(ControlRef control);
void SetControlAction(ControlRef control, ControlActionUPP action);
ControlActionUPP GetControlAction(ControlRef control);
inline ControlActionUPP NewControlActionUPP(ControlActionProcPtr proc)
{
    return proc;
}
inline void DisposeControlActionUPP(ControlActionUPP) {}
inline ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr proc)
{
    return proc;
}
OSStatus SetControlCommandID(ControlRef control, uint32_t commandID);
OSStatus GetControlCommandID(ControlRef control, uint32_t* outCommandID);
OSStatus SetControlID(ControlRef control, const ControlID* id);
OSStatus GetControlID(ControlRef control, ControlID* outID);
// The first control of the window with that signature and ID.
OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl);
OSStatus GetControlKind(ControlRef control, ControlKindRec* outKind);
// A small value kept on the control under a creator code and tag; controlPropertyNotFoundErr when absent.
OSStatus SetControlProperty(ControlRef control, OSType creator, OSType tag, uint32_t size, const void* data);
OSStatus GetControlProperty(ControlRef control, OSType creator, OSType tag, uint32_t bufferSize,
                            uint32_t* actualSize, void* buffer);
constexpr OSStatus controlPropertyNotFoundErr = -5603;

// Text: titles of buttons, the text of static and edit text (a copy the caller releases).
void SetControlTitleWithCFString(ControlRef control, CFStringRef title);
OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* title);
OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data);
OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize);

// Highlighting: kControlInactivePart dims the control and makes it ignore clicks; 0 restores it. What
// is embedded in an inactive control is inactive too (IsControlActive), and in a hidden one hidden
// (IsControlVisible), until its container comes back.
void HiliteControl(ControlRef control, ControlPartCode part);
ControlPartCode GetControlHilite(ControlRef control);
Boolean IsControlActive(ControlRef control);
Boolean IsControlVisible(ControlRef control);
void ShowControl(ControlRef control);
void HideControl(ControlRef control);
OSStatus SetControlVisibility(ControlRef control, Boolean visible, Boolean draw);
void MoveControl(ControlRef control, int16_t h, int16_t v);
void SizeControl(ControlRef control, int16_t w, int16_t h);
Rect* GetControlBounds(ControlRef control, Rect* bounds);

// The window's default button, drawn as such; Return answers it in dialogs.
OSStatus SetWindowDefaultButton(WindowRef window, ControlRef control);
OSStatus GetWindowDefaultButton(WindowRef window, ControlRef* outControl);

// Drawing into the window's port; a container is drawn with what lies in it.
void Draw1Control(ControlRef control);
void DrawControls(WindowRef window);

// The part of the visible, active control under a point in the window's local coordinates, or 0.
ControlPartCode FindControl(Point where, WindowRef window, ControlRef* control);
// Follows the pressed mouse from startPoint (local) until release, highlighting the control while the
// mouse is inside it; returns the part released in, or 0. Check boxes and radio buttons made to
// toggle themselves do so; a pop-up button shows its menu and takes the item chosen as its value.
// Action kControlUseStoredAction uses the control's own; null calls none.
ControlPartCode TrackControl(ControlRef control, Point startPoint, ControlActionUPP action);
// As TrackControl, and a click in an edit text moves the keyboard focus there.
ControlPartCode HandleControlClick(ControlRef control, Point where, EventModifiers modifiers,
                                   ControlActionUPP action);
// The part of this control under the point (local), or 0.
ControlPartCode TestControl(ControlRef control, Point testPoint);
// Lets indeterminate progress bars of the window move on a step.
void IdleControls(WindowRef window);

// Keyboard focus: the edit text of a window that takes its keys.
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlFocusPart part);
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl);
OSStatus ClearKeyboardFocus(WindowRef window);
// Moves the focus to the next edit text of the window, after the last back to the first.
OSStatus AdvanceKeyboardFocus(WindowRef window);
// A key for the focused edit text: the key filter sees it first and may block it; Backspace deletes the
// selection or the character before the caret; arrows move the caret; others replace the selection.
ControlPartCode HandleControlKey(ControlRef control, int16_t keyCode, int16_t charCode,
                                 EventModifiers modifiers);
