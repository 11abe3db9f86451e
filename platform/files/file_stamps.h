#pragma once
// Telling one version of a file from another: for a program that keeps a file open while a person
// works on it, and must know at a save whether another program has changed the file in place or put
// another file in its name's place since.

#include "platform/files/files.h"

#include <cstdint>

// What tells one version of a file from another as the system keeps it: the file's device and node
// (another file put in its name's place by a rename, as editors save, has others), its length and the
// time its contents last changed, in nanoseconds (a change in place moves it). All zero for none.
struct FSFileStamp
{
    uint64_t device;
    uint64_t node;
    int64_t length;
    int64_t modifiedNanoseconds;
};

// The stamp of the file an open data fork reads, through the open file itself: the file the fork was
// opened on, whatever its name names now. paramErr for a resource fork or a file of a provided volume
// (a disc's track, which no other program changes).
OSErr FSGetForkStamp(int16_t refNum, FSFileStamp* stamp);
// The stamp of the file the FSSpec names now (a link is followed); fnfErr when nothing has that name.
OSErr FSpGetFileStamp(const FSSpec* spec, FSFileStamp* stamp);
