#pragma once
// Dual-mono pairs: a stereo document kept as two mono files whose names differ only in a channel
// letter before the extension (Take.l.aif and Take.r.aif). Export splits a stereo document into such
// a pair; import joins two mono files of one sample rate into a new stereo document that remembers
// both, so that saving it writes the pair again.

#include "editor/common/rur_types.h"

#include <string>

// Splits the stereo document into one file per channel. ask true saves each through the Save dialog
// (proposing the channel's name); false writes each channel over the pair's stored file. Each
// channel lives in a hidden document that is closed once its file is written. The document itself
// is never changed, and is current again at the end.
void DoExportDualMono(RURWin* window, Boolean ask);
// Joins two mono files into a new stereo document, which is then current: a window of its own, in the
// Window menu, named after the left file, drawn, with "to Original" as its first undo state; saving it
// writes the pair. A reply whose good flag is clear is filled by the partner search (right only) or the
// open dialog. True when the document was made; false after a cancel, the same file chosen twice, or a
// message (a window made by then is closed without a question).
Boolean DoImportDualMono(StandardFileReply* left, StandardFileReply* right);
// The joining itself, for two files both chosen: as DoImportDualMono once nothing is left to ask.
Boolean RUR_ImportDualMonoPair(StandardFileReply* left, StandardFileReply* right);
// Looks for the right channel's file beside the left one ('R', then 'r', in place of the channel
// letter); true when it exists, with the right reply's file and good flag set.
Boolean RUR_TryToFindDualMonoPartner(const StandardFileReply* left, StandardFileReply* right);
// Appends copies of the source's markers (positions less the source's selection start), its loop
// (when both its markers exist) and its regions to the destination's tables.
void RUR_CopyAllLoopsMarkersAndRegions(RURWin* source, RURWin* destination);

// The file name of a channel of a document of this name (channel 0 left, 1 right): a file extension
// and a channel mark dropped, ".l" or ".r" added, fitted by RUR_SafeFileName. False when no usable
// file name remains. The name leaves room for an extension of four bytes within a file name's 255.
bool RUR_DualMonoChannelName(const std::string& documentName, int16_t channel, std::string* out);
// Whether a file name marks a left channel: it ends in ".L" or ".l", or in ".L" or ".l" and a
// four-character extension.
bool RUR_IsLeftChannelName(const std::string& name);
