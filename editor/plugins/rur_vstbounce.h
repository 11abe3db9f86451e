#pragma once
// Bounce Plug-Ins: the current document's selection (the whole document when nothing is selected)
// rendered through the insert chain, block by block in the document's own format, into a workspace
// that then takes the selection's place as one undo step. A wet/dry envelope (VSTEnvelope) blends
// the processed and the dry signal over the selection; a delay compensates the inserts' latency by
// dropping the first delay frames of output and reading as far past the selection's end.
// Always the current document is read and changed, whatever window is in front.
// Thread: main thread, while nothing plays.

#include <cstdint>

// Renders with a delay in frames (0 or more). 1 when the document was changed, 0 otherwise (the
// reason shown; Command-period in the progress display leaves the document as it was).
int16_t RUR_VSTBounce(int32_t delay);
