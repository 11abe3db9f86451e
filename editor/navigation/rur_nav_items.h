#pragma once
// What the editor's file dialogs (rur_nav.cpp) and the open dialog's preview (rur_open_dialog.cpp)
// share: the open dialog's custom items and access to them.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Navigation.h"

// The open dialog's preview items, counted from the first custom item F.
constexpr int16_t kPlayButton = 1;
constexpr int16_t kFirstInfoLine = 2; // then 3 and 4

// Custom item `item` (counted from the first custom item) of a running dialog as a control; null
// when there is none.
ControlRef RUR_NavCustomControl(NavCBRecPtr params, int16_t item);
// Activates or dims a control and draws it; nothing for null.
void RUR_NavSetActive(ControlRef c, bool active);

// A new selection in the open dialog: described in the preview area, and Play offered when it could
// play.
void RUR_PreviewSelection(NavCBRecPtr params);
