#pragma once
// Interface descriptions ("nibs") of a bundle: windows with their controls, described as text in the
// bundle's Resources folder under "<name>.nib" and made into windows on request. Main thread only.
//
// The text, one statement a line ('#' starts a comment):
//   window "NAME" CLASS TOP LEFT BOTTOM RIGHT "TITLE"     starts a window; the bounds are its content
//                                                        in global coordinates; CLASS is one of
//                                                        document, movable-modal, modal, floating,
//                                                        utility, plain
//   KIND TOP LEFT BOTTOM RIGHT ["TEXT"] [id SIG NUMBER] [command CODE]
//                                                        a control of the window above, in its local
//                                                        coordinates; KIND is button, static or
//                                                        progress; SIG and CODE are four characters,
//                                                        quoted when they hold blanks ("ok  ")
// A window made from a nib is hidden. It draws its controls, and a click that a control with a command
// ID takes sends a command-process event with that command (kHICommandFromControl) to the window.

#include "platform/cf/CFBundle.h"
#include "platform/toolbox/MacWindows.h"

namespace platform::toolbox
{
struct Nib;
}
typedef platform::toolbox::Nib* IBNibRef;

constexpr OSStatus kIBCarbonRuntimeCantFindNibFile = -10960;
constexpr OSStatus kIBCarbonRuntimeObjectNotOfRequestedType = -10961;
constexpr OSStatus kIBCarbonRuntimeCantFindObject = -10962;

// Reads "<nibName>.nib" from the bundle's Resources: kIBCarbonRuntimeCantFindNibFile when there is no
// such file or its text is not a description; paramErr for a null bundle, name or result.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef* outNibRef);
void DisposeNibReference(IBNibRef nib);
// A new hidden window from the description's window of that name; kIBCarbonRuntimeCantFindObject when
// the nib has none.
OSStatus CreateWindowFromNib(IBNibRef nib, CFStringRef name, WindowRef* outWindow);
