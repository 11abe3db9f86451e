#pragma once
// The Control Manager: push buttons, check boxes, radio buttons, static and edit text and pop-up buttons
// in a window, with values between a minimum and a maximum, highlighting, finding the control under a
// point and tracking a click in it. Controls draw in one plain theme. Main thread only.

#include "platform/cf/CFString.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <cstdint>

struct OpaqueControlRef;
typedef OpaqueControlRef* ControlRef;
typedef ControlRef ControlHandle;
typedef int16_t ControlPartCode;
typedef uint32_t ControlKind;
typedef uint32_t ResType;
typedef uint32_t ControlButtonContentInfo;
typedef void (*ControlActionProcPtr)(ControlRef control, ControlPartCode part);
typedef ControlActionProcPtr ControlActionUPP;

enum : ControlPartCode
{
    kControlNoPart = 0,
    kControlLabelPart = 1,
    kControlEditTextPart = 5,
    kControlButtonPart = 10,
    kControlCheckBoxPart = 11,
    kControlRadioButtonPart = 11,
    kControlMenuPart = 2,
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
    kControlEditTextCFStringTag = 0x63667374,   // 'cfst'
    kControlStaticTextCFStringTag = 0x63667374, // 'cfst'
    kControlPushButtonDefaultTag = 0x646C6674,  // 'dflt'
    kControlPushButtonCancelTag = 0x636E636C,   // 'cncl'
    kControlPopupButtonMenuRefTag = 0x6D687164, // 'mhnd'
};

constexpr OSStatus errDataNotSupported = -30583;
constexpr OSStatus errInvalidControl = -30584; // not a live control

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
void DisposeControl(ControlRef control);
WindowRef GetControlOwner(ControlRef control);

// Values. Setting the minimum or maximum pulls the value into the new range.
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

// Text: titles of buttons, the text of static and edit text (a copy the caller releases).
void SetControlTitleWithCFString(ControlRef control, CFStringRef title);
OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data);
OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize);

// Highlighting: kControlInactivePart dims the control and makes it ignore clicks; 0 restores it.
void HiliteControl(ControlRef control, ControlPartCode part);
ControlPartCode GetControlHilite(ControlRef control);
Boolean IsControlActive(ControlRef control);
Boolean IsControlVisible(ControlRef control);
void ShowControl(ControlRef control);
void HideControl(ControlRef control);
void MoveControl(ControlRef control, int16_t h, int16_t v);
void SizeControl(ControlRef control, int16_t w, int16_t h);
Rect* GetControlBounds(ControlRef control, Rect* bounds);

// Drawing into the window's port.
void Draw1Control(ControlRef control);
void DrawControls(WindowRef window);

// The part of the visible, active control under a point in the window's local coordinates, or 0.
ControlPartCode FindControl(Point where, WindowRef window, ControlRef* control);
// Follows the pressed mouse from startPoint (local) until release, highlighting the control while the
// mouse is inside it; returns the part released in, or 0. Check boxes and radio buttons made to
// toggle themselves do so; a pop-up button shows its menu and takes the item chosen as its value.
ControlPartCode TrackControl(ControlRef control, Point startPoint, ControlActionUPP action);
