// The audio display views in the class registry.

#include "tessel/audioviews/ZAudioViewClasses.h"

#include "tessel/audioviews/ZSpectrogramDataView.h"
#include "tessel/audioviews/ZZidararZoomScrollBar.h"
#include "tessel/audioviews/ZZidararZoomScrollView.h"
#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterAudioViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZSpectrogramDataViewClass", new ZStandardCreator<ZSpectrogramDataView>(app));
    registry->AddClassWithCreator("ZZidararZoomScrollBarClass", new ZStandardCreator<ZZidararZoomScrollBar>(app));
    registry->AddClassWithCreator("ZZidararZoomScrollViewClass", new ZStandardCreator<ZZidararZoomScrollView>(app));
}

} // namespace orvel
