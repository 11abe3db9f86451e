#pragma once
// The running file dialogs' custom items and the descriptors they hand back, shared by the open, save and
// folder dialogs (rur_nav.h) and the open dialog's preview (rur_open_dialog.h).

#include "editor/common/rur_types.h"
#include "platform/toolbox/Navigation.h"

// The file specification of a descriptor: a specification, or a file reference converted to one.
OSErr GetFSSpecInfoFromAEDesc(const AEDesc* desc, FSSpec* spec);
// Custom item `item` (counted from the first custom item) of a running dialog as a control; null
// when there is none.
ControlRef RUR_NavCustomControl(NavCBRecPtr params, int16_t item);
// Activates or dims a control and draws it; nothing for null.
void RUR_NavSetActive(ControlRef c, bool active);
