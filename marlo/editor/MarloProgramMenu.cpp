#include "marlo/editor/MarloProgramMenu.h"

#include "pluginwrappers/common/ZVSTPlugin.h"
#include "pluginwrappers/common/ZVSTSetParameterFn.h"
#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/documents/ZPluginPresetsAudioDocument.h"
#include "tessel/elements/ZElement.h"
#include "tessel/macos/ZMenu.h"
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
        {
            const ZString name = presets->GetPresetName((unsigned long)i);
            programs->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString(name)));
        }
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

void MarloProgramMenu::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZELEMENTCHANGED)
    {
        const long current = CurrentProgram();
        if (mPrograms && current >= 0 && current != mPrograms->DiscreteValue())
        {
            FollowEffect();
            Invalidate();
        }
        return;
    }
    ZMetalPopupMenu::HandleZMessage(message);
}

void MarloProgramMenu::Draw(const ZRect& area)
{
    FollowEffect();
    ZMetalPopupMenu::Draw(area);
}

void MarloProgramMenu::MouseDown(const ZPoint&, unsigned long)
{
    ZWindow* window = Window();
    ZVSTPlugin* effect = Effect();
    if (!window || !effect || !mPrograms || mPrograms->CountDiscreteValues() < 1)
        return;
    FollowEffect();
    const long count = mPrograms->CountDiscreteValues();
    const long current = mPrograms->DiscreteValue();
    const bool valid = current >= 0 && current < count;
    // A list that drops below the face, the first program at the top and the current one checked:
    // the menu stays clear of the host window's top edge, which the face is near.
    const ZPoint offset = WindowOffset();
    const ZPoint screen = window->ScreenLocation();
    const ZPoint anchor{offset.x + screen.x, int32_t(offset.y + screen.y + Height())};
    for (long i = 0; i < count; i++)
        mMenu->CheckItem((unsigned long)i, i == current);
    // The pick is one gesture of the window's mouse tracking, as in every pop-up; inside a host the
    // list stays open between the host's calls and the pick arrives with a later event.
    PopMenu(anchor, 0,
            [this, effect, current, valid, count](long item)
            {
                if (item == current || item < 0 || item >= count)
                    return;
                if (valid)
                    mMenu->CheckItem((unsigned long)current, false);
                mMenu->CheckItem((unsigned long)item, true);
                mPrograms->SetDiscrete(item, true, nullptr);
                Invalidate();
                effect->setProgram(int32_t(item));
            });
}

} // namespace orvel
