/*
 * Fills and serves a map from registry names to the creators that build objects from XML elements.
 * RegisterZClasses walks the framework's name list, looks each name up in the table of built
 * classes, and passes a fresh creator for every match to AddClassWithCreator. ClassInstance later
 * finds a creator by name and lets it build the object, so it can serve only names registered
 * before the call. The map owns its creators, and the destructor deletes them.
 */
#include "tessel/app/ZClassRegistry.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"

#include <cstring>

namespace orvel
{

ZClassRegistry* zreg = nullptr;

ZLooper* AppAsLooper(ZApp* app)
{
    // The conversion to the base class needs ZApp's full definition, so it is done here, where
    // ZApp.h is included, and not in the header's template.
    return app;
}

namespace
{

// A class of this build, by registry name, and how its creator is made.
struct BuiltClass
{
    const char* name;
    // A plain function pointer lets creators for unrelated classes share one constant table; each
    // entry points to its own MakeCreator instantiation.
    ZCreator* (*makeCreator)(ZApp* app);
};

template <typename T> ZCreator* MakeCreator(ZApp* app)
{
    return new ZStandardCreator<T>(app);
}

// A name must match its entry in kFrameworkClassNames character for character, or RegisterZClasses
// never reaches it. The class needs a constructor taking (element, looper) and must derive from
// ZObject.
const BuiltClass kBuiltClasses[] = {
    {"ZHandlerClass", &MakeCreator<ZHandler>},
    {"ZMessageClass", &MakeCreator<ZMessage>},
};

} // namespace

const char* const ZClassRegistry::kFrameworkClassNames[] = {
    "ZHandlerClass",
    "ZWindowClass",
    "ZCarbonPaneClass",
    "ZPluginWindowClass",
    "ZPluginLogoViewClass",
    "ZPluginBackgroundClass",
    "ZMsgWindowClass",
    "ZMessageClass",
    "ZDialogClass",
    "ZAboutDialogClass",
    "ZViewClass",
    "ZBevelViewClass",
    "ZBWKeysClass",
    "ZSplitterClass",
    "ZBoxClass",
    "ZCreditsRollClass",
    "ZTabViewClass",
    "ZEnhancedTabViewClass",
    "ZEnhancedTabLabelContentsClass",
    "ZScrollViewClass",
    "ZSysScrollViewClass",
    "ZZoomScrollViewClass",
    "ZAudioOverviewClass",
    "ZBufferViewClass",
    "ZScaleViewClass",
    "ZSimpleHTMLViewClass",
    "ZStringViewClass",
    "ZAudioWaveformViewClass",
    "ZTimelineViewClass",
    "ZTimelineControlClass",
    "ZTreeClass",
    "ZSpectrogramDataViewClass",
    "ZTwoPaneViewClass",
    "ZWorkAreaBackgroundClass",
    "ZGraphAreaBackgroundClass",
    "ZCheckBoxGroupClass",
    "ZArcKnobClass",
    "ZBitmapButtonClass",
    "ZCheckBoxClass",
    "ZControlClass",
    "ZKnobClass",
    "ZLabelButtonClass",
    "ZPopupMenuClass",
    "ZPopupSliderClass",
    "ZProgressBarClass",
    "ZRadioButtonGroupClass",
    "ZSliderClass",
    "ZDiscreteSliderClass",
    "ZComboSliderMeterClass",
    "ZSysTextEditClass",
    "ZSysTextOutClass",
    "ZSysScrollBarClass",
    "ZScrollBarClass",
    "ZZoomScrollBarClass",
    "ZFloatViewClass",
    "ZFloatEditClass",
    "ZTimeStringClass",
    "ZMetalButtonClass",
    "ZMetalDividerViewClass",
    "ZMetalPopupMenuClass",
    "ZMetalSliderClass",
    "ZMeterClass",
    "ZBevelMeterClass",
    "ZMidiBWKeysView",
    "ZZidararZoomScrollBarClass",
    "ZZidararZoomScrollViewClass",
    "ZDocumentClass",
    "ZAudioDocumentClass",
    "ZPluginDocumentClass",
    "ZElementClass",
    "ZAudioFormatElementClass",
    "ZElementTreeDataClass",
    "ZBayClass",
    "ZSignalBayClass",
    "ZElementBayClass",
    "ZEQMatchBayClass",
    "ZRegionBayClass",
    "ZTransportBayClass",
    "ZClickRemovalBayClass",
    "ZClickAndCrackleBayClass",
    "ZHumReductionBayClass",
    "ZHumReductionBayLinPhClass",
    "ZBroadBandReductionBayClass",
    "ZNoiseGateBayClass",
    "ZNoiseGateBayAdvClass",
    "ZAnalysisBayClass",
    "ZDiffBayClass",
    "ZThruBayClass",
    "ZPsolaBayClass",
    "ZMeterBayClass",
    "ZLinPhMBCompressorBayClass",
    "ZAudioBlend",
};

// The header declares the array without a bound, so its size is known only after the list above.
// Adding a name changes the count by itself.
const long ZClassRegistry::kFrameworkClassCount =
    long(sizeof kFrameworkClassNames / sizeof kFrameworkClassNames[0]);

ZClassRegistry::ZClassRegistry(ZApp* app) : mApp(app) {}

ZClassRegistry::~ZClassRegistry()
{
    // Each creator is deleted once per map entry, so one creator must not be registered under two
    // names.
    for (auto& [name, creator] : mClassMap)
        delete creator;
    mClassMap.clear();
}

void ZClassRegistry::AddClassWithCreator(const char* name, ZCreator* creator)
{
    // emplace leaves an existing entry alone and reports false, so the caller must not use
    // `creator` after this call. The map keeps its own copy of the name.
    if (!mClassMap.emplace(name, creator).second)
        delete creator;
}

boost::shared_ptr<ZObject> ZClassRegistry::ClassInstance(const char* name,
                                                         boost::shared_ptr<ZXMLElement> element)
{
    // A null name counts as not found, because the map's std::string key cannot be built from
    // null.
    auto found = name ? mClassMap.find(name) : mClassMap.end();
    if (found == mClassMap.end())
        ZTHROW(-1, "Unregistered Class found in xml\n");
    return found->second->CreateObject(element);
}

void ZClassRegistry::RegisterZClasses()
{
    // The outer loop sets the registration order: "ZHandlerClass" matches at 0, "ZWindowClass" at
    // 1 matches nothing, and "ZMessageClass" matches at 7. A second run changes nothing, as the
    // duplicate creators are deleted.
    for (long i = 0; i < kFrameworkClassCount; i++)
        for (const BuiltClass& built : kBuiltClasses)
            if (std::strcmp(built.name, kFrameworkClassNames[i]) == 0)
                AddClassWithCreator(built.name, built.makeCreator(mApp));
}

} // namespace orvel
