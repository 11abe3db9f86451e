// The audio display views in the class registry.

#include "tessel/audioviews/ZAudioViewClasses.h"

#include "tessel/audioviews/ZAudioOverview.h"
#include "tessel/audioviews/ZAudioWaveformView.h"
#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterAudioViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZAudioOverviewClass", new ZStandardCreator<ZAudioOverview>(app));
    registry->AddClassWithCreator("ZAudioWaveformViewClass", new ZStandardCreator<ZAudioWaveformView>(app));
}

} // namespace orvel
