#include "editor/common/rur_open_request.h"

namespace
{

RUROpenDialogProc sOpenDialog = nullptr;

} // namespace

void RUR_SetOpenDialog(RUROpenDialogProc dialog)
{
    sOpenDialog = dialog;
}

OSErr GetSFRFilePointer(StandardFileReply* reply, int16_t)
{
    *reply = StandardFileReply{};
    if (!sOpenDialog || !sOpenDialog(reply) || !reply->sfGood)
    {
        reply->sfGood = false;
        return -128;
    }
    return noErr;
}
