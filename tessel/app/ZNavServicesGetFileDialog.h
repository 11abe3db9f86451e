#pragma once
// The open dialog of the framework: a Navigation Services get-file dialog that lists folders and the
// files matching a list of file types, and hands the chosen file back as a ZFile. Made, run once and
// destroyed by ZApp::OpenFileDialog. A derived dialog may react to the platform's notifications
// through the Handle hooks, which do nothing here.

#include "platform/toolbox/Navigation.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZFile;
class ZFiletype;

class ZNavServicesGetFileDialog
{
public:
    // The title is not shown: the open dialog keeps the platform's own.
    ZNavServicesGetFileDialog(const ZString& title, const ZList<boost::shared_ptr<ZFiletype>>& types);
    virtual ~ZNavServicesGetFileDialog();
    ZNavServicesGetFileDialog(const ZNavServicesGetFileDialog&) = delete;
    ZNavServicesGetFileDialog& operator=(const ZNavServicesGetFileDialog&) = delete;

    // Shows the dialog until the user answers. True when a file was chosen: `file` then holds a new,
    // unopened ZFile for the first item chosen. False, with `file` unchanged, for a cancel, a dialog
    // that could not be made, or an answer that names no usable file.
    virtual bool Run(boost::shared_ptr<ZFile>& file);
    // Whether an item is listed: every folder; a file when one of the types matches it (type codes
    // decide when both the type and the file have one, otherwise the name extension, case and all).
    virtual bool FileFilter(AEDesc* item, void* info, void* clientData, short filterMode);
    virtual void EventHook(long selector, NavCBRec* params, void* clientData);
    virtual void HandleAdjustRect(NavCBRec*) {}
    virtual void HandleCustomize(NavCBRec*) {}
    virtual void HandleStart(NavCBRec*) {}
    virtual void HandleTerminate(NavCBRec*) {}
    virtual void HandleNormalEvents(NavCBRec*) {}

    static Boolean FileFilterCB(AEDesc* item, void* info, void* clientData, NavFilterModes filterMode);
    static void EventHookCB(NavEventCallbackMessage selector, NavCBRec* params, void* clientData);

protected:
    NavDialogRef mDialog = nullptr;
    ZList<boost::shared_ptr<ZFiletype>> mFileTypes;
};

} // namespace orvel
