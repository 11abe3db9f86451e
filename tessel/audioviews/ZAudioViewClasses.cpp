// The audio display views in the class registry.

#include "tessel/audioviews/ZAudioViewClasses.h"

#include "tessel/audioviews/ZTimelineControl.h"
#include "tessel/audioviews/ZTimelineView.h"
#include "tessel/audioviews/ZZoomScrollBar.h"
#include "tessel/audioviews/ZZoomScrollView.h"
#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterAudioViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    (void)app;
    registry->AddClassWithCreator("ZZoomScrollViewClass", new ZStandardCreator<ZZoomScrollView>(app));
    registry->AddClassWithCreator("ZTimelineViewClass", new ZStandardCreator<ZTimelineView>(app));
    registry->AddClassWithCreator("ZTimelineControlClass", new ZStandardCreator<ZTimelineControl>(app));
    registry->AddClassWithCreator("ZZoomScrollBarClass", new ZStandardCreator<ZZoomScrollBar>(app));
}

} // namespace orvel
