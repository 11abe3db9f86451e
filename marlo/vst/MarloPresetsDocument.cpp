/*
 * Holds the output network of one document and moves its element values to and from preset XML.
 * The constructor finds the network's XML, builds the network and keeps the stored preset elements
 * unparsed until ActivatePreset hands one to LoadPreset. Saving walks the element tree and writes
 * each float or discrete leaf; loading goes the other way, looking up each saved entry by name.
 * Attach and Detach share mLooper, which is non-null just while the network is wired to a looper.
 */
#include "marlo/vst/MarloPresetsDocument.h"

#include "baylib/common/ZSignalLooper.h"
#include "tessel/common/ZElement.h"
#include "tessel/common/ZMessage.h"
#include "tessel/common/ZThrow.h"
#include "tessel/common/ZXMLElement.h"

#include <functional>

namespace orvel
{

namespace
{

// The float and discrete leaves under root, depth first in child order.
void ForEachValueLeaf(const boost::shared_ptr<ZElement>& root,
                      const std::function<void(const boost::shared_ptr<ZElement>&)>& visit)
{
    if (!root)
        return;
    const long n = root->NumChildren();
    // A node with children is not visited itself, even if its type is float or discrete; a leaf of
    // another type is skipped.
    if (n == 0)
    {
        if (root->Type() == ZFLOAT || root->Type() == ZDISCRETE)
            visit(root);
        return;
    }
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZElement> child;
        if (root->Child(child, i))
            ForEachValueLeaf(child, visit);
    }
}

// Finds the XML the network is built from. A direct "bay" child wins; otherwise the first network
// of type "output" decides, and if that one has no bay the result is null, with later networks not
// tried. The constructor turns null into an exception.
boost::shared_ptr<ZXMLElement> NetworkElement(const boost::shared_ptr<ZXMLElement>& xml)
{
    if (auto bay = xml->GetChildElement("bay", 0))
        return bay;
    if (auto networks = xml->GetChildElement("networks", 0))
        for (long i = 0, n = networks->NumChildElements("network"); i < n; i++)
        {
            auto network = networks->GetChildElement("network", int(i));
            if (network->IsValue("type", "output"))
                return network->GetChildElement("bay", 0);
        }
    return {};
}

} // namespace

MarloPresetsDocument::MarloPresetsDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
{
    if (const char* name = xml->GetValue("name"))
        mName = ZString(name);
    boost::shared_ptr<ZXMLElement> bay = NetworkElement(xml);
    if (!bay)
        ZTHROW(-1, "Plugin Document does not contain a Bay.");
    mNetwork.reset(new ZSignalBay(bay, looper));
    if (auto presets = xml->GetChildElement("presets", 0))
        for (long i = 0, n = presets->NumChildElements("preset"); i < n; i++)
            mPresets.push_back(presets->GetChildElement("preset", int(i)));
}

MarloPresetsDocument::~MarloPresetsDocument()
{
    Detach();
}

void MarloPresetsDocument::Attach(ZSignalLooper* looper)
{
    mLooper = looper;
    mNetwork->SetLooper(looper);
    // Channels are paired by index up to the smaller count: with 2 imports and 8 exports, 0 goes
    // to 0, 1 goes to 1 and the other exports stay unrouted.
    for (long c = 0; c < looper->OutputBay()->CountImports() && c < mNetwork->CountExports(); c++)
        looper->OutputBay()->Route(c, mNetwork.get(), c);
}

void MarloPresetsDocument::Detach()
{
    // A null mLooper means not attached, so the destructor can call this after an explicit Detach
    // or without an Attach.
    if (!mLooper)
        return;
    // Routes are cut on both sides while both bays still have their looper; mLooper is cleared
    // last because the output bay is reached through it.
    mNetwork->ClearAllRoutes();
    mLooper->OutputBay()->ClearAllRoutes();
    mNetwork->SetLooper(nullptr);
    mLooper = nullptr;
}

boost::shared_ptr<ZElement> MarloPresetsDocument::Elements() const
{
    return mNetwork->Element();
}

long MarloPresetsDocument::Latency() const
{
    return long(mNetwork->Latency());
}

void MarloPresetsDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // The network resets itself; the MIDI messages have no use in this document.
    if (message->what == ZRESET)
        mNetwork->HandleZMessage(message);
}

ZString MarloPresetsDocument::PresetName(unsigned long index) const
{
    // A stored preset without a name falls through to "Init", as does an index past the end.
    if (index < mPresets.size())
        if (const char* name = mPresets[index]->GetValue("name"))
            return ZString(name);
    return ZString("Init");
}

void MarloPresetsDocument::ActivatePreset(unsigned long index)
{
    if (index < mPresets.size())
        LoadPreset(mPresets[index]);
}

void MarloPresetsDocument::SavePreset(boost::shared_ptr<ZXMLElement> element) const
{
    Zboost_char_array name(mName);
    boost::shared_ptr<ZXMLElement> preset(new ZXMLElement("preset"));
    // The character array can hold null, which is written as an empty name.
    preset->AddAttr("name", name.get() ? name.get() : "");
    preset->AddAttr("class", "ZPluginAudioDocumentClass");
    preset->AddAttr("version", "1.0");
    boost::shared_ptr<ZXMLElement> document(new ZXMLElement("document"));
    document->AddAttr("name", name.get() ? name.get() : "");
    document->AddAttr("class", "ZAudioDocumentClass");
    boost::shared_ptr<ZXMLElement> elements(new ZXMLElement("elements"));
    // Leaves are stored as one flat list in tree order; the tree's shape is not saved, so
    // LoadPreset depends on element names to find them again.
    ForEachValueLeaf(Elements(), [&](const boost::shared_ptr<ZElement>& leaf)
                     { elements->AddChildElement(leaf->Extract(), 0); });
    document->AddChildElement(elements, 0);
    preset->AddChildElement(document, 0);
    element->AddChildElement(preset, 0);
}

void MarloPresetsDocument::LoadPreset(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        ZTHROW(-1, "Malformed Preset file");
    boost::shared_ptr<ZXMLElement> document = element;
    if (element->IsName("preset"))
    {
        // Version and document are checked before any element is touched, so a refused preset
        // leaves the current values as they were. A bare "document" element carries no version
        // check.
        if (!element->IsValue("version", "1.0"))
            ZTHROW(-1, "Incorrect Preset version.");
        document = element->GetChildElement("document", 0);
        if (!document)
            ZTHROW(-1, "Corrupted Preset file.");
    }
    else if (!element->IsName("document"))
        ZTHROW(-1, "Corrupted Preset file.");
    boost::shared_ptr<ZXMLElement> elements = document->GetChildElement("elements", 0);
    // A document without "elements" is accepted and changes nothing.
    if (!elements)
        return;
    boost::shared_ptr<ZElement> root = Elements();
    for (long i = 0, n = elements->NumChildElements("element"); i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> entry = elements->GetChildElement("element", int(i));
        const char* name = entry->GetValue("name");
        boost::shared_ptr<ZElement> target;
        // Entries with no name or with a name this network does not know are skipped, and elements
        // the preset does not mention keep their values.
        if (!name || !root || !root->GetElement(ZString(name), target))
            continue;
        if (target->Type() == ZFLOAT)
        {
            // A float's range travels with it (a band's Q range follows its type), and a value from
            // outside is kept inside that range.
            if (entry->HasAttr("min") && entry->HasAttr("max"))
            {
                const float min = entry->GetZFloat("min"), max = entry->GetZFloat("max");
                // An empty or reversed range, such as min 5 and max 5, is ignored and the element
                // keeps the range it had. The range is set before Load so that the value arrives
                // under its own limits.
                if (min < max)
                    target->SetRange(min, max, true);
            }
            target->Load(entry);
            const float value = target->GetZFloat();
            // The negated comparison also catches NaN, which fails every ordering test and so ends
            // at Min. With a range of 0 to 10, 12 becomes 10 and -3 becomes 0.
            if (!(value >= target->Min()) || value > target->Max())
                target->SetZFloat(value > target->Max() ? target->Max() : target->Min(), false, nullptr);
        }
        else if (target->Type() == ZDISCRETE)
            target->Load(entry);
    }
}

} // namespace orvel
