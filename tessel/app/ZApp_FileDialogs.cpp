// ZApp's file dialogs: each request makes one framework dialog, runs it once and lets it go.

#include "tessel/app/ZApp.h"
#include "tessel/app/ZNavServicesGetFileDialog.h"
#include "tessel/app/ZNavServicesPutFileDialog.h"

namespace orvel
{

bool ZApp::OpenFileDialog(boost::shared_ptr<ZFile>& file, const ZString& title, const ZString&,
                          const ZList<boost::shared_ptr<ZFiletype>>& types, WindowRef)
{
    boost::shared_ptr<ZNavServicesGetFileDialog> dialog(new ZNavServicesGetFileDialog(title, types));
    return dialog->Run(file);
}

bool ZApp::SaveFileDialog(boost::shared_ptr<ZFile>& file, const ZString& title, const ZString& prompt,
                          const ZList<boost::shared_ptr<ZFiletype>>& types,
                          boost::shared_ptr<ZFiletype> defaultType, WindowRef parent)
{
    boost::shared_ptr<ZNavServicesPutFileDialog> dialog(
        new ZNavServicesPutFileDialog(title, prompt, types, defaultType, parent));
    return dialog->Run(file);
}

} // namespace orvel
