// The dialog layer's classes in the class registry, and the progress dialog the audio manager's
// offline bounce shows.

#include "tessel/dialogs/ZDialogClasses.h"

#include "tessel/audiomgr/ZAudioMgr.h"
#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZResource.h"
#include "tessel/dialogs/ZAboutDialog.h"
#include "tessel/dialogs/ZCreditsRoll.h"
#include "tessel/dialogs/ZDialog.h"
#include "tessel/dialogs/ZSysDialog.h"
#include "tessel/dialogs/ZTwoPaneView.h"

namespace orvel
{

namespace
{

// The bounce's progress in the progress dialog, loaded from the framework's own bundle (in a
// plug-in that is the plug-in's, never the host's main bundle).
class BounceProgressDialog : public ZBounceProgress
{
public:
    explicit BounceProgressDialog(ZApp* app)
        : mDialog(ZString(kProgressNibName), ZString(ZResource::kTesselBundleIdentifier), ZString("Saving Data"), app)
    {
    }
    void Show() override { mDialog.Show(); }
    void Hide() override { mDialog.Hide(); }
    void SetPercentDone(float fraction) override { mDialog.SetPercentDone(fraction); }
    bool IsCanceled() override { return mDialog.IsCanceled(); }

private:
    ZProgressDialog mDialog;
};

std::unique_ptr<ZBounceProgress> MakeBounceProgress()
{
    return std::unique_ptr<ZBounceProgress>(new BounceProgressDialog(zapp.load()));
}

} // namespace

void RegisterDialogClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZDialogClass", new ZStandardCreator<ZDialog>(app));
    registry->AddClassWithCreator("ZAboutDialogClass", new ZStandardCreator<ZAboutDialog>(app));
    registry->AddClassWithCreator("ZCreditsRollClass", new ZStandardCreator<ZCreditsRoll>(app));
    registry->AddClassWithCreator("ZTwoPaneViewClass", new ZStandardCreator<ZTwoPaneView>(app));
    ZBounceProgress::InstallMaker(&MakeBounceProgress);
}

} // namespace orvel
