#pragma once
// The text and number fields, the scroll bars and views, the scaled view and the controls over the
// Control Manager and the text engine, in the class registry under their class names.

namespace orvel
{

class ZClassRegistry;

// Adds "ZFloatEditClass", "ZScrollBarClass", "ZScrollViewClass", "ZScaleViewClass",
// "ZSysScrollBarClass", "ZSysScrollViewClass", "ZSysTextEditClass" and "ZSysTextOutClass". The text
// field and the system control are bases only and stay unregistered.
void RegisterTextAndScrollControls(ZClassRegistry* registry);

} // namespace orvel
