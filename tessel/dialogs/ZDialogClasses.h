#pragma once
// The dialog layer's registration: the XML dialog, the about box, the credits roll and the two-pane
// view under their registry names, and the progress dialog ("QTProgress", "Saving Data") as what the
// audio manager's offline bounce shows.

namespace orvel
{

class ZClassRegistry;

// The nib of the progress dialog, in the framework's bundle.
constexpr const char* kProgressNibName = "QTProgress";

void RegisterDialogClasses(ZClassRegistry* registry);

} // namespace orvel
