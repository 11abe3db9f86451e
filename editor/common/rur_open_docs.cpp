#include "editor/common/rur_open_docs.h"

RURWin* gafmWin = nullptr;
int16_t numRURWin = 0;
int16_t currRURWin = -1;
