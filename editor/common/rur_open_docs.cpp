/*
 * Holds the document table, empty at start, and bounds-checks the front index before reading a
 * record.
 */
#include "editor/common/rur_open_docs.h"

RURWin* gafmWin = nullptr;
int16_t numRURWin = 0;
int16_t currRURWin = -1;

RURWin* RUR_FrontDocument()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return nullptr;
    return &gafmWin[currRURWin];
}
