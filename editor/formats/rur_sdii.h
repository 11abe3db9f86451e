#pragma once
// Sound Designer II (and JAM Image, the same format under another creator): big-endian samples from
// the first byte of the data fork, and everything else in the resource fork: sample size, rate and
// channels as text resources, markers ('sdML'), loops ('sdLL') and regions ('ddRL').

#include "editor/common/rur_types.h"

// Fills the record (and, with a window, its markers, loops and regions) from the resource fork, which
// is opened and closed here. 1, or 0 after a message.
Boolean GetSDIIHeaderInfo(RURFile* file, RURWin* window);
Boolean RUR_RetrieveSDII(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                         Boolean async);
// Keys and channels for the dual-mono check: 1 when the file has no channel resource, else 0 (after a
// message for more than two channels).
Boolean RUR_GetGenericSDIIInfo(FSSpec spec, int16_t* lowKey, int16_t* rootKey, int16_t* highKey,
                               int16_t* channels);
// Replaces the document's resources in the open resource fork; the document's bits field holds the
// output depth. Errors are reported and the writing goes on; 1.
Boolean RUR_WriteSDIIHeader(RURWin* document, int16_t resRefNum);
// Adds only the three text resources. 1.
Boolean RUR_WriteSDIIResources(int16_t resRefNum, int16_t channels, double rate, int16_t bits);
void RUR_WriteRegionsToFile(RURWin* document, int16_t resRefNum);
// The regions of the current resource file's 'ddRL'; false when the list is malformed (after a
// message), true when it was read or there is none.
Boolean RUR_ReadRegionsFromFile(RURWin* document, int16_t resRefNum);
// Copies the source file's resources of other programs into the destination fork; the overview only
// when the depth is the same.
void RUR_PreserveSDIIResources(FSSpec source, int16_t destinationResRefNum, Boolean sameDepth);
