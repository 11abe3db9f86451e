#include "marlo/editor/MarloProgramMenu.h"

#include "pluginwrappers/common/ZVSTPlugin.h"
#include "pluginwrappers/common/ZVSTSetParameterFn.h"
#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/documents/ZPluginPresetsAudioDocument.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

MarloProgramMenu::MarloProgramMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZMetalPopupMenu(element, looper)
{
}

MarloProgramMenu::~MarloProgramMenu()
{
    Unbind();
}

boost::shared_ptr<ZXMLElement> MarloProgramMenu::ExtractHeader()
{
    ZTHROW_FROM(-2, "Implement ExtractHeader\n", "marlo/editor/MarloProgramMenu", __LINE__);
}

void MarloProgramMenu::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW_FROM(-2, "Implement ExtractBody\n", "marlo/editor/MarloProgramMenu", __LINE__);
}

ZVSTPlugin* MarloProgramMenu::Effect()
{
    ZPlugin* plugin = dynamic_cast<ZPlugin*>(App());
    if (!plugin)
        return nullptr;
    auto bridge = boost::dynamic_pointer_cast<ZVSTSetParameterFn>(plugin->SetParameterFunc());
    return bridge ? bridge->Effect() : nullptr;
}

long MarloProgramMenu::CurrentProgram()
{
    ZVSTPlugin* effect = Effect();
    return effect ? long(effect->getProgram()) : -1;
}

long MarloProgramMenu::ProgramCount()
{
    return mPrograms ? mPrograms->CountDiscreteValues() : 0;
}

void MarloProgramMenu::Unbind()
{
    for (const boost::shared_ptr<ZElement>& element : mFollowed)
        element->RemoveTarget(this);
    mFollowed.clear();
}

void MarloProgramMenu::DocumentSet()
{
    Unbind();
    boost::shared_ptr<ZElement> programs(new ZElement("program", ZDISCRETE, Looper()));
    if (auto* presets = dynamic_cast<ZPluginPresetsAudioDocument*>(Document()); presets)
        for (long i = 0; i < presets->NumPresets(); i++)
            programs->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString(presets->GetPresetName((unsigned long)i))));
    mPrograms = programs;
    SetTarget(mPrograms);
    // A program the host selects loads a preset, whose values change the host parameters: each
    // change redraws the face, which then reads the effect's program.
    if (ZPlugin* plugin = dynamic_cast<ZPlugin*>(App()))
        for (long i = 0; i < plugin->NumberPublicElements(); i++)
            if (boost::shared_ptr<ZElement> element = plugin->GetPublicElement(i))
            {
                element->AddTarget(this);
                mFollowed.push_back(element);
            }
    FollowEffect();
    Invalidate();
}

void MarloProgramMenu::DocumentClosed()
{
    Unbind();
}

void MarloProgramMenu::FollowEffect()
{
    const long current = CurrentProgram();
    if (mPrograms && current >= 0 && current < mPrograms->CountDiscreteValues() &&
        mPrograms->DiscreteValue() != current)
        mPrograms->SetDiscrete(current, true, nullptr);
}

void MarloProgramMenu::Draw(const ZRect& area)
{
    FollowEffect();
    ZMetalPopupMenu::Draw(area);
}

void MarloProgramMenu::MouseDown(const ZPoint& point, unsigned long modifiers)
{
    if (!mPrograms || mPrograms->CountDiscreteValues() < 1)
        return;
    FollowEffect();
    const long before = mPrograms->DiscreteValue();
    ZMetalPopupMenu::MouseDown(point, modifiers);
    const long after = mPrograms->DiscreteValue();
    ZVSTPlugin* effect = Effect();
    if (after != before && effect)
        effect->setProgram(int32_t(after));
}

} // namespace orvel
