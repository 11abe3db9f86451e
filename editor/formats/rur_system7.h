#pragma once
// System 7 sound files: the whole sound as one 'snd ' resource (ID 10000, "Sound") in the resource
// fork, 8-bit unsigned or 16-bit big-endian samples behind an extended sound header. Written here;
// their samples are read by the movie import, and only their loop is read here.

#include "editor/common/rur_types.h"

// Adds the document's sound, read through its edit list, as the 'snd ' resource of the open resource
// fork. Output at 1 byte a sample is 8-bit; every other depth is written at 16 bits, the widest a
// sampled-sound resource holds. 1, or 0 after a message.
Boolean RUR_WriteSystemSevenSound(RURWin* document, int16_t resRefNum);
// With the file's resource fork current: its first 'snd ' resource's loop becomes the document's when
// both ends are non-zero and within the file.
void RUR_ReadSystemSevenHeader(RURFile* file, RURWin* window);
