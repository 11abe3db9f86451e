#pragma once
// The save dialog of the framework: a Navigation Services put-file dialog with a format pop-up of file
// types, which keeps the extension of the typed name in step with the chosen format. Made, run once
// and destroyed by ZApp::SaveFileDialog.

#include "platform/toolbox/Navigation.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZFile;
class ZFiletype;

class ZNavServicesPutFileDialog
{
public:
    // Proposes "Untitled." and the default type's extension; defaultType must be one of types (it is
    // compared by identity) and not null. The prompt is not shown.
    ZNavServicesPutFileDialog(const ZString& title, const ZString& prompt,
                              const ZList<boost::shared_ptr<ZFiletype>>& types,
                              boost::shared_ptr<ZFiletype> defaultType, WindowRef parent);
    virtual ~ZNavServicesPutFileDialog();
    ZNavServicesPutFileDialog(const ZNavServicesPutFileDialog&) = delete;
    ZNavServicesPutFileDialog& operator=(const ZNavServicesPutFileDialog&) = delete;

    // Shows the dialog until the user answers. True when a place was chosen: `file` then holds a new
    // ZFile for the chosen folder and name, carrying the chosen format's type, closed and untouched:
    // an existing file there keeps its contents, and the caller writes a temporary file and puts it
    // in the file's place. False, with `file` unchanged, for a cancel, a dialog that could not be
    // made or an answer that names no usable folder. Throws ZException -1 when the chosen format's
    // type code cannot be given to an existing file.
    virtual bool Run(boost::shared_ptr<ZFile>& file);

    void EventHook(long selector, NavCBRec* params, void* clientData);
    static void EventHookCB(NavEventCallbackMessage selector, NavCBRec* params, void* clientData);

    // The format chosen in the pop-up (a position in the type list).
    int32_t SelectedTypeIndex() const { return mSelectedTypeIndex; }

protected:
    // Replaces the edited name's extension with that of the type at mSelectedTypeIndex.
    void ExchangeExtension();
    boost::shared_ptr<ZFiletype> SelectedType() const;

    NavDialogRef mDialog = nullptr;
    boost::shared_ptr<ZFiletype> mDefaultType;
    int32_t mDefaultTypeIndex = 0;
    int32_t mSelectedTypeIndex = 0;
    ZList<boost::shared_ptr<ZFiletype>> mFileTypes;
};

} // namespace orvel
