#include "tessel/documents/ZAudioDocument.h"

#include "baylib/common/ZSignalBay.h"
#include "tessel/core/ZAlert.h"
#include "tessel/app/ZApp.h"
#include "tessel/documents/ZAudioFormatElement.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZFiletype.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZTransactionManager.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/document_files.h"
#include "tessel/elements/ZElementLoading.h"
#include "tessel/core/ZFile.h"
#include "zdsp/common/ZBuffer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace orvel
{

namespace
{

// Preset files are small; a larger file is refused rather than read.
constexpr size_t kPresetFileLimit = 16 * 1024 * 1024;

[[noreturn]] void Refuse(const char* name, const char* problem)
{
    const std::string text = std::string("Preset value of \"") + (name ? name : "") + "\" " + problem;
    ZTHROW(-1, text.c_str());
}

// Checks one <element> entry against the element that will load it. Floats that will be loaded are
// collected so that they can be clamped once the preset is in place.
void CheckElementEntry(ZElement& element, ZXMLElement& entry, std::vector<ZElement*>& floats)
{
    // The entry's name is looked up only for a refusal's message.
    switch (element.Type())
    {
    case ZGROUP:
        if (auto sub = entry.GetChildElement("subelements", 0))
            for (const auto& child : sub->ChildElements("element"))
            {
                const char* childName = child->GetValue("name");
                boost::shared_ptr<ZElement> found;
                if (childName && element.GetElement(ZString(childName), found))
                    CheckElementEntry(*found, *child, floats);
            }
        break;
    case ZFLOAT:
        // An absent value reads as 0, which is finite.
        if (!std::isfinite(entry.GetZFloat("floatvalue")))
            Refuse(entry.GetValue("name"), "is not a finite number.");
        // Clamping is done once the preset is in place, and twice in a row does nothing more.
        if (floats.empty() || floats.back() != &element)
            floats.push_back(&element);
        break;
    case ZDISCRETE:
    {
        const long index = entry.HasAttr("int32value") ? entry.GetInt32("int32value") : -1;
        if (index < 0 || index >= element.CountDiscreteValues())
            Refuse(entry.GetValue("name"), "names no choice.");
        break;
    }
    case ZBUFFER:
    {
        auto buffer = entry.GetChildElement("buffer", 0);
        ZBuffer* samples = element.GetZBuffer();
        if (!buffer || !samples || !buffer->HasAttr("length") ||
            buffer->GetUInt32("length") != samples->Count())
            Refuse(entry.GetValue("name"), "does not hold a buffer of the element's length.");
        break;
    }
    case ZRANGE:
        // The last position of a range or its limit is followed by the end of the span.
        for (const char* end : {"rangeEnd", "rangeMax"})
            if (entry.HasAttr(end) && entry.GetInt64(end) == INT64_MAX)
                Refuse(entry.GetValue("name"), "ends past the last position.");
        break;
    case ZPOS:
    case ZMESSAGE:
        break;
    }
}

// Checks a bay entry the way ZBay::Load walks it: child bays by name, else the group element.
void CheckBayEntry(ZBay& bay, ZXMLElement& entry, std::vector<ZElement*>& floats)
{
    if (auto bays = entry.GetChildElement("bays", 0))
    {
        for (const auto& child : bays->ChildElements("bay"))
        {
            if (auto found = bay.FindBay(child->GetValue("name")))
                CheckBayEntry(*found, *child, floats);
        }
        return;
    }
    auto saved = entry.GetChildElement("element", 0);
    auto group = bay.Element();
    if (!saved || !group)
        return;
    const char* name = saved->GetValue("name");
    if (!name || !group->mName || std::strcmp(name, group->mName) != 0)
        ZTHROW(-1, "Invalid XML segment for this element.");
    CheckElementEntry(*group, *saved, floats);
}

void ClampToRange(ZElement& element)
{
    const float value = element.GetZFloat();
    const float low = element.Min();
    const float high = element.Max();
    if (!(low <= high))
        return;
    const float clamped = value < low ? low : value > high ? high : value;
    if (clamped != value)
        element.SetZFloat(clamped, false, nullptr);
}

// The bay state of a <document>: its own first <bay>, else the <bay> of its first output network.
boost::shared_ptr<ZXMLElement> BayState(const boost::shared_ptr<ZXMLElement>& document)
{
    if (auto bay = document->GetChildElement("bay", 0))
        return bay;
    if (auto networks = document->GetChildElement("networks", 0))
        for (const auto& network : networks->ChildElements("network"))
        {
            if (network->IsValue("type", "output"))
                return network->GetChildElement("bay", 0);
        }
    return {};
}

} // namespace

std::string PresetText(const boost::shared_ptr<ZXMLElement>& root)
{
    return root->mText ? std::string(root->mText, size_t(root->mLength)) : std::string();
}

// ---------------------------------------------------------------------------------------------------
// Construction

ZAudioDocument::ZAudioDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZDocument(xml, looper)
{
    if (auto networks = xml->GetChildElement("networks", 0))
        for (long i = 0; i < networks->NumChildElements("network"); i++)
        {
            auto network = networks->GetChildElement("network", int(i));
            const bool input = network->IsValue("type", "input");
            if (!input && !network->IsValue("type", "output"))
                continue;
            auto description = network->GetChildElement("bay", 0);
            if (!description)
                continue;
            boost::shared_ptr<ZSignalBay> bay(new ZSignalBay(description, App()));
            (input ? mInputSignalBay : mOutputSignalBay) = bay;
            bay->Initialize();
            if (auto element = bay->Element())
                AddChildElement(element);
            bay->SetDocument(this);
        }
    mAudioFormat.reset(new ZAudioFormatElement("audioformat", Looper()));
    mAudioFormat->SetArchivable(false);
    AddChildElement(mAudioFormat);
}

ZAudioDocument::~ZAudioDocument()
{
    mOutputSignalBay.reset();
    mInputSignalBay.reset();
    mSourceBay.reset();
    mAudioFormat.reset();
}

bool ZAudioDocument::IsA(const char* className)
{
    if (!className)
        return false;
    for (const char* name : {"ZAudioDocumentClass", "ZDocumentClass", "ZHandlerClass", "ZObject"})
        if (std::strcmp(className, name) == 0)
            return true;
    return false;
}

bool ZAudioDocument::OpenDocument(boost::shared_ptr<ZFile>)
{
    return false;
}

bool ZAudioDocument::AboutToClose()
{
    // Refusing always would keep every other document from opening and quit from finishing.
    return !IsDirty();
}

boost::shared_ptr<ZSignalBay> ZAudioDocument::GetInputSignalBay() const
{
    return mInputSignalBay;
}

boost::shared_ptr<ZSignalBay> ZAudioDocument::GetOutputSignalBay() const
{
    return mOutputSignalBay;
}

boost::shared_ptr<ZBay> ZAudioDocument::GetSourceBay() const
{
    return mSourceBay;
}

long ZAudioDocument::Latency() const
{
    return mOutputSignalBay ? long(int32_t(mOutputSignalBay->Latency())) : 0;
}

// ---------------------------------------------------------------------------------------------------
// Preset XML

boost::shared_ptr<ZXMLElement> ZAudioDocument::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> header(new ZXMLElement("document"));
    header->AddAttr("name", mName ? mName : "");
    header->AddAttr("class", "ZAudioDocumentClass");
    return header;
}

void ZAudioDocument::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    boost::shared_ptr<ZXMLElement> networks(new ZXMLElement("networks"));
    for (auto [bay, type] : {std::pair{mInputSignalBay, "input"}, std::pair{mOutputSignalBay, "output"}})
    {
        if (!bay)
            continue;
        boost::shared_ptr<ZXMLElement> network(new ZXMLElement("network"));
        network->AddAttr("type", type);
        network->AddChildElement(bay->Extract(), 0);
        networks->AddChildElement(network, 0);
    }
    element->AddChildElement(networks, 0);

    boost::shared_ptr<ZXMLElement> elements(new ZXMLElement("elements"));
    for (long i = 0; i < NumChildren(); i++)
    {
        boost::shared_ptr<ZElement> child;
        if (Child(child, i) && child && child->IsArchivable())
            elements->AddChildElement(child->Extract(), 0);
    }
    element->AddChildElement(elements, 0);
}

void ZAudioDocument::SavePreset(boost::shared_ptr<ZXMLElement> parent)
{
    parent->AddChildElement(Extract(), 0);
}

void ZAudioDocument::LoadPreset(boost::shared_ptr<ZXMLElement> document)
{
    if (document && document->IsName("preset"))
        document = document->GetChildElement("document", 0);
    if (!document)
        ZTHROW(-1, "Malformed Preset file");
    ApplyDocumentElement(document);
}

struct ZAudioDocument::PresetPlan
{
    boost::shared_ptr<ZXMLElement> bayState;
    std::vector<std::pair<boost::shared_ptr<ZElement>, boost::shared_ptr<ZXMLElement>>> entries;
    std::vector<ZElement*> floats;
};

void ZAudioDocument::CheckDocumentElement(const boost::shared_ptr<ZXMLElement>& document, PresetPlan& plan)
{
    plan.bayState = BayState(document);
    if (plan.bayState && mOutputSignalBay)
        CheckBayEntry(*mOutputSignalBay, *plan.bayState, plan.floats);
    // Each name is looked up once, however many entries repeat it.
    ZElementNames names(*this);
    if (auto elements = document->GetChildElement("elements", 0))
        for (const auto& entry : elements->ChildElements("element"))
        {
            const char* name = entry->GetValue("name");
            boost::shared_ptr<ZElement> found;
            if (!name || !names.Find(name, found))
                continue;
            CheckElementEntry(*found, *entry, plan.floats);
            plan.entries.emplace_back(found, entry);
        }
}

void ZAudioDocument::CheckDocumentElement(const boost::shared_ptr<ZXMLElement>& document)
{
    PresetPlan plan;
    CheckDocumentElement(document, plan);
}

void ZAudioDocument::ApplyDocumentElement(const boost::shared_ptr<ZXMLElement>& document)
{
    // Everything is checked before anything changes, so a refused preset leaves the document whole.
    PresetPlan plan;
    CheckDocumentElement(document, plan);

    PresetChecked(document);
    if (plan.bayState && mOutputSignalBay)
        mOutputSignalBay->Load(plan.bayState);
    // Each element posts its change when its first entry is loaded, as Load does, and once more
    // after the last when more entries set it. The posts of the entries between would find the
    // first one still waiting in the looper's queue and add nothing, but each cost a message and the
    // queue's locks to find that out (most of the time of a chunk of 240,000 entries); the last
    // post tells a target that took the first one meanwhile of the value the element keeps.
    std::unordered_map<ZElement*, bool> repeated;
    std::vector<ZElement*> again;
    for (auto& [element, entry] : plan.entries)
    {
        LoadElementWithoutNotice(*element, entry);
        auto [at, first] = repeated.try_emplace(element.get(), false);
        if (first)
            element->ValueChanged(nullptr);
        else if (!at->second)
        {
            at->second = true;
            again.push_back(element.get());
        }
    }
    for (ZElement* element : again)
        element->ValueChanged(nullptr);
    for (ZElement* element : plan.floats)
        ClampToRange(*element);
}

void ZAudioDocument::PresetChecked(const boost::shared_ptr<ZXMLElement>&) {}

// ---------------------------------------------------------------------------------------------------
// Commands

void ZAudioDocument::SavePresetCommand(const boost::shared_ptr<ZMessage>& message, const char* description)
{
    boost::shared_ptr<ZFiletype> type(new ZFiletype(nullptr, description, "xml", "text/xml", nullptr));
    ZList<boost::shared_ptr<ZFiletype>> types("type list");
    types.AddItem(type);
    platform::toolbox::Window* window = nullptr;
    message->FindObject("CmdWindow", window);
    boost::shared_ptr<ZFile> file(new ZFile);
    if (!App()->SaveFileDialog(file, ZString("Save Preset"), ZString("Save your preset"), types, type,
                               window))
        return;
    try
    {
        boost::shared_ptr<ZXMLElement> root(new ZXMLElement());
        SavePreset(root);
        // A dialog that hands the file open is done with it: the preset replaces it whole.
        if (file->IsOpened())
            file->Close();
        ReplaceDocumentFile(DocumentFilePath(file), PresetText(root));
    }
    catch (const ZException& e)
    {
        ZAlert::ShowAlert(kZAlertError, false, ZString("Could not save preset"), e.Message());
    }
}

void ZAudioDocument::LoadPresetCommand(const boost::shared_ptr<ZMessage>& message)
{
    try
    {
        boost::shared_ptr<ZFiletype> type(
            new ZFiletype(nullptr, "Pell preset xml", "xml", "text/xml", nullptr));
        ZList<boost::shared_ptr<ZFiletype>> types("type list");
        types.AddItem(type);
        platform::toolbox::Window* window = nullptr;
        message->FindObject("CmdWindow", window);
        boost::shared_ptr<ZFile> file(new ZFile);
        if (App()->OpenFileDialog(file, ZString("Load Preset"), ZString("Select Preset"), types, window))
        {
            const std::string text = ReadDocumentFile(DocumentFilePath(file), kPresetFileLimit);
            ZXMLDocument xml(text.data(), int(text.size()));
            // A plug-in's own files hold a <preset>; a plain audio document's a <document>.
            auto element = xml.GetChildElement("preset", 0);
            if (!element)
                element = xml.GetChildElement("document", 0);
            LoadPreset(element);
        }
    }
    catch (...)
    {
        ZAlert::ShowAlert(kZAlertError, false, ZString("Invalid File"), ZString("Invalid Preset File."));
    }
}

void ZAudioDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZDOCUMENTCHANGED:
    {
        boost::shared_ptr<ZDocument> current;
        if (!message->FindObject("NewDocument", current))
            ZTHROW(-1, "Couldn't find NewDocument in msg");
        if (current.get() == static_cast<ZDocument*>(this))
            ResetCommandStates();
        break;
    }
    case ZPRESETSAVE:
        SetBusyDocumentState();
        SavePresetCommand(message, "Preset");
        SetReadyDocumentState();
        break;
    case ZPRESETLOAD:
        SetBusyDocumentState();
        LoadPresetCommand(message);
        SetReadyDocumentState();
        break;
    case ZUNDO:
        GetTransactionManager()->Undo();
        ResetCommandStates();
        break;
    case ZREDO:
        GetTransactionManager()->Redo();
        ResetCommandStates();
        break;
    case ZSETDEFAULTS:
    case ZRESET:
        if (mInputSignalBay)
            mInputSignalBay->HandleZMessage(message);
        if (mOutputSignalBay)
            mOutputSignalBay->HandleZMessage(message);
        break;
    default:
        ZElement::HandleZMessage(message);
    }
}

} // namespace orvel
