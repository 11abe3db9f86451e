/*
 * Keeps two installed dialog routines in file-level pointers and forwards requests to them.
 */
#include "editor/common/rur_open_request.h"

namespace
{

RUROpenDialogProc sOpenDialog = nullptr;
RUROpenDocumentsProc sOpenDocumentsDialog = nullptr;

} // namespace

void RUR_SetOpenDialog(RUROpenDialogProc dialog)
{
    sOpenDialog = dialog;
}

OSErr RUR_AskForFileToOpen(StandardFileReply* reply)
{
    *reply = StandardFileReply{};
    // A routine that returns true still counts as a cancel if it left sfGood false; the reply was
    // cleared beforehand.
    if (!sOpenDialog || !sOpenDialog(reply) || !reply->sfGood)
    {
        reply->sfGood = false;
        return -128;
    }
    return noErr;
}

void RUR_SetOpenDocumentsDialog(RUROpenDocumentsProc dialog)
{
    sOpenDocumentsDialog = dialog;
}

Boolean RUR_OpenDocumentsDialog()
{
    if (!sOpenDocumentsDialog)
        return false;
    sOpenDocumentsDialog();
    return true;
}
