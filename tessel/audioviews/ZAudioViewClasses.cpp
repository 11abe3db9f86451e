// The audio display views in the class registry.

#include "tessel/audioviews/ZAudioViewClasses.h"

#include "tessel/audioviews/ZAudioOverview.h"
#include "tessel/audioviews/ZAudioWaveformView.h"
#include "tessel/audioviews/ZTimelineControl.h"
#include "tessel/audioviews/ZTimelineView.h"
#include "tessel/audioviews/ZZoomScrollBar.h"
#include "tessel/audioviews/ZZoomScrollView.h"
#include "tessel/audioviews/ZSpectrogramDataView.h"
#include "tessel/audioviews/ZZidararZoomScrollBar.h"
#include "tessel/audioviews/ZZidararZoomScrollView.h"
#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"

namespace orvel
{

// Fills the class registry with creators for the audio display views, so that a view type can be
// found by its class name string. All the creators share the application object that the registry
// itself hands out, so the registry must be non-null and must know its application before this
// runs.
void RegisterAudioViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    // The string is the key and the template argument the C++ type behind it. Nothing but this
    // line ties the two together, so a change to either has to be made here as well.
    registry->AddClassWithCreator("ZZoomScrollViewClass", new ZStandardCreator<ZZoomScrollView>(app));
    registry->AddClassWithCreator("ZAudioOverviewClass", new ZStandardCreator<ZAudioOverview>(app));
    registry->AddClassWithCreator("ZAudioWaveformViewClass", new ZStandardCreator<ZAudioWaveformView>(app));
    registry->AddClassWithCreator("ZTimelineViewClass", new ZStandardCreator<ZTimelineView>(app));
    registry->AddClassWithCreator("ZTimelineControlClass", new ZStandardCreator<ZTimelineControl>(app));
    registry->AddClassWithCreator("ZZoomScrollBarClass", new ZStandardCreator<ZZoomScrollBar>(app));
    registry->AddClassWithCreator("ZSpectrogramDataViewClass", new ZStandardCreator<ZSpectrogramDataView>(app));
    registry->AddClassWithCreator("ZZidararZoomScrollBarClass", new ZStandardCreator<ZZidararZoomScrollBar>(app));
    registry->AddClassWithCreator("ZZidararZoomScrollViewClass", new ZStandardCreator<ZZidararZoomScrollView>(app));
}

} // namespace orvel
