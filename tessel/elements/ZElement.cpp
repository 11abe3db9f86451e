/*
 * Implements a named node in a tree of typed values that handlers can watch. The type chosen at
 * construction decides which fields are in use, and the typed accessors throw when called on
 * another type. A setter stores first and then notifies: ValueChanged or DiscreteChoicesChanged
 * builds a message carrying the element's id, and PostMessageToTargets queues it on the looper of
 * each watching handler. The same state goes to XML in ExtractBody and comes back either through
 * the XML constructor, which builds the tree, or through Load, which only updates elements that
 * already exist.
 */
#include "tessel/elements/ZElement.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZDebug.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/elements/ZElementLoading.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orvel
{

namespace
{
// The document layer's answer to DocumentAsElement; null until a document has been made.
std::atomic<ZDocumentAsElementHook> sDocumentAsElement{nullptr};
} // namespace

// The release store pairs with the acquire load in DocumentAsElementHook, so a thread that sees
// the hook also sees everything written before it was set.
void SetDocumentAsElementHook(ZDocumentAsElementHook hook)
{
    sDocumentAsElement.store(hook, std::memory_order_release);
}

ZDocumentAsElementHook DocumentAsElementHook()
{
    return sDocumentAsElement.load(std::memory_order_acquire);
}

namespace
{

// Indexed by zelementtype in both directions: ReadType casts the index to the type and ExtractBody
// looks the name up by type. The order must therefore follow the enum, and the texts are what
// saved XML holds.
const char* const kTypeNames[] = {"ZGROUP", "ZMESSAGE", "ZDISCRETE", "ZFLOAT", "ZPOS", "ZBUFFER", "ZRANGE"};

// A buffer element's samples in XML: "buffer" with "name" and "length" and one "data" child whose
// "values" holds each sample's bit pattern as 8 lower-case hexadecimal digits.
boost::shared_ptr<ZXMLElement> BufferXML(const ZBuffer& buffer)
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("buffer"));
    element->AddAttr("name", "ElementBuffer");
    element->AddUInt32("length", uint32_t(buffer.Count()));
    const float* samples = buffer.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    // Each snprintf writes 8 digits and a terminator, which the next sample overwrites. The extra
    // character takes the last terminator, and the resize below drops it again.
    std::string values(size_t(buffer.Count()) * 8 + 1, '\0');
    for (unsigned long i = 0; i < buffer.Count(); i++)
    {
        uint32_t bits = 0;
        // Copying the bits rather than printing a decimal number brings each sample back exactly:
        // 1.0 is written as 3f800000.
        std::memcpy(&bits, &samples[i], sizeof bits);
        std::snprintf(&values[i * 8], 9, "%08x", unsigned(bits));
    }
    values.resize(size_t(buffer.Count()) * 8);
    boost::shared_ptr<ZXMLElement> data(new ZXMLElement("data"));
    data->AddAttr("values", values.c_str());
    element->AddChildElement(data, 0);
    return element;
}

// Restores the samples that "values" holds whole; a short or damaged text leaves the rest as they were.
void LoadBufferXML(ZXMLElement& element, ZBuffer& buffer)
{
    auto data = element.GetChildElement("data", 0);
    const char* values = data ? data->GetValue("values") : nullptr;
    if (!values)
        return;
    float* samples = buffer.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < buffer.Count(); i++, values += 8)
    {
        uint32_t bits = 0;
        for (int d = 0; d < 8; d++)
        {
            const char ch = values[d];
            const int digit =
                ch >= '0' && ch <= '9' ? ch - '0' : (ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1);
            // The terminator of a short text is no digit either, so reading stops there and never
            // runs past the end. A sample is stored only after all 8 of its digits were read.
            if (digit < 0)
                return;
            // The highest digit comes first, matching the %08x of BufferXML.
            bits = bits << 4 | uint32_t(digit);
        }
        std::memcpy(&samples[i], &bits, sizeof bits);
    }
}
// Indexed by units code.
const char* const kUnitNames[] = {"Generic", "Percent", "Seconds",  "SampleFrames", "Phase",       "Rate",
                                  "Hertz",   "Cents",   "Decibels", "LinearGain",   "Milliseconds"};

// A span as its first and last frame; a last frame before the first gives an empty span.
std::shared_ptr<const ZRange> SpanFromEnds(long long start, long long end)
{
    auto span = std::make_shared<ZRange>();
    // ZRange takes an end one past the last frame. Ends 10 and 19 become Set(10, 20), ten frames;
    // ends 10 and 5 become Set(10, 10), which is empty.
    span->Set(start, end + 1 < start ? start : end + 1);
    return span;
}

// Gives the caller a copy of its own, so changing it cannot alter the stored span, which other
// threads may be reading. Null stays null.
boost::shared_ptr<ZRange> BoostCopy(const std::shared_ptr<const ZRange>& span)
{
    if (!span)
        return {};
    return boost::shared_ptr<ZRange>(new ZRange(*span));
}

} // namespace

// bufferLength matters only for ZBUFFER; the other types get no buffer.
ZElement::ZElement(const char* name, zelementtype type, ZLooper* looper, unsigned long bufferLength)
    : ZHandler(name, looper), mType(type)
{
    // The list pointer must never be null: AddTarget, CountTargets and the posting code
    // dereference it without a test.
    mTargets.store(std::make_shared<const TargetList>());
    if (type == ZBUFFER)
        mBuffer.reset(new ZBuffer(bufferLength, "ElementBuffer"));
    mElementLock.reset(new ZLocker("element lock"));
}

// The type is read in the initializer list, so an unknown type name throws before any of the body
// runs.
ZElement::ZElement(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZHandler(xml, looper), mType(ReadType(xml))
{
    // Has to come before the type switch, since adding children or choices posts to the targets
    // and so reads this list.
    mTargets.store(std::make_shared<const TargetList>());
    for (long i = 0, n = xml->NumChildElements("label"); i < n; i++)
    {
        auto label = xml->GetChildElement("label", int(i));
        const char* text = label->GetValue("text");
        ZString labelText(text ? text : "");
        if (label->HasAttr("key"))
        {
            // A localized string replaces the literal text only when there is an application and
            // it knows the key; otherwise the "text" attribute stands.
            ZApp* app = App();
            ZString localized;
            if (app && app->GetLocalizedString(label->GetInt32("key"), localized))
                labelText = localized;
        }
        // A label with no type, or with one that is neither medium nor short, counts as the full
        // label.
        zelementlabellentype length = kFullLabel;
        if (label->IsValue("type", "medium"))
            length = kMediumLabel;
        else if (label->IsValue("type", "short"))
            length = kShortLabel;
        AddLabel(labelText, length);
    }
    mArchivable.store(xml->IsValue("archivable", "true"));
    mExposed.store(xml->IsValue("exposed", "true"));
    if (xml->HasAttr("units"))
    {
        // The position in kUnitNames is the units code. A name not in the table ends construction
        // with an exception; without the attribute mUnits is left alone.
        long found = -1;
        for (size_t i = 0; i < std::size(kUnitNames); i++)
            if (xml->IsValue("units", kUnitNames[i]))
                found = long(i);
        if (found < 0)
            ZTHROW(-1, "Unrecognized Units Type.");
        mUnits.store(found);
    }
    switch (mType)
    {
    case ZGROUP:
        if (auto sub = xml->GetChildElement("subelements", 0))
            AddChildElements(sub);
        break;
    case ZMESSAGE:
        break;
    case ZDISCRETE:
        for (long i = 0, n = xml->NumChildElements("discrete"); i < n; i++)
            AddDiscreteValue(xml->GetChildElement("discrete", int(i)));
        // Stored after the choices are in, because each added choice clamps the index to the count
        // so far: a value of 2 stored earlier would drop to 0 when the first choice arrived.
        mDiscrete.store(xml->HasAttr("int32value") ? xml->GetInt32("int32value") : -1);
        mDiscreteDefault.store(xml->HasAttr("int32default") ? xml->GetInt32("int32default") : -1);
        break;
    case ZFLOAT:
        mValue.store(xml->HasAttr("floatvalue") ? xml->GetZFloat("floatvalue") : 0.0f);
        mDefault.store(xml->HasAttr("floatdefault") ? xml->GetZFloat("floatdefault") : 0.0f);
        mMin.store(xml->HasAttr("min") ? xml->GetZFloat("min") : 0.0f);
        mMax.store(xml->HasAttr("max") ? xml->GetZFloat("max") : 0.0f);
        break;
    case ZPOS:
        mPos.store(xml->HasAttr("int64value") ? xml->GetInt64("int64value") : -1);
        break;
    case ZBUFFER:
    {
        mBufferMin.store(xml->HasAttr("buffermin") ? xml->GetZFloat("buffermin") : 0.0f);
        mBufferMax.store(xml->HasAttr("buffermax") ? xml->GetZFloat("buffermax") : 0.0f);
        auto buffer = xml->GetChildElement("buffer", 0);
        // The child is required because its "length" sizes the buffer.
        if (!buffer)
            ZTHROW(-1, "A buffer element needs a buffer child.");
        // The samples of a buffer's XML form are not read here: the buffer starts silent.
        mBuffer.reset(new ZBuffer(buffer->GetUInt32("length"), "ElementBuffer"));
        mBuffer->Zero();
        break;
    }
    case ZRANGE:
        mSpan.store(SpanFromEnds(ReadInt64(xml, "rangeStart"), ReadInt64(xml, "rangeEnd")));
        mSpanLimit.store(SpanFromEnds(ReadInt64(xml, "rangeMin"), ReadInt64(xml, "rangeMax")));
        break;
    }
    mElementLock.reset(new ZLocker("element lock"));
}

ZElement::~ZElement()
{
    mBuffer.reset();
    mChildren.RemoveAll();
    mElementLock.reset();
}

// Without a "type" attribute the element is a group; a name that matches no entry of kTypeNames
// throws.
zelementtype ZElement::ReadType(const boost::shared_ptr<ZXMLElement>& xml)
{
    if (!xml->HasAttr("type"))
        return ZGROUP;
    for (size_t i = 0; i < std::size(kTypeNames); i++)
        if (xml->IsValue("type", kTypeNames[i]))
            return zelementtype(i);
    ZTHROW(-1, "Unrecognized Element Type.");
}

// Returns -1 for an absent attribute, so callers cannot tell that from a stored -1.
long long ZElement::ReadInt64(const boost::shared_ptr<ZXMLElement>& xml, const char* name)
{
    return xml->HasAttr(name) ? xml->GetInt64(name) : -1;
}

// The typed accessors call this before they touch their fields. The text names the calling method,
// so the exception tells which call met the wrong type.
void ZElement::CheckType(zelementtype type, const char* text) const
{
    if (mType != type)
        ZTHROW(-1, text);
}

void ZElement::HandleZMessage(boost::shared_ptr<ZMessage>) {}

// ---------------------------------------------------------------------------------------------------
// Tree

void ZElement::AddChildElement(boost::shared_ptr<ZElement> child)
{
    // A child that already has a parent stays where it is and nothing is reported. To move an
    // element, remove it from its old parent first.
    if (child->Parent())
        return;
    mChildren.AddItem(child);
    child->SetParent(this);
    // For a group this only posts ZELEMENTUPDATED, telling the targets that the set of children
    // changed; the index clamping is for discrete elements.
    DiscreteChoicesChanged(nullptr);
}

// The pointer is taken by value, so the child outlives its removal from the list and its parent
// can still be cleared.
void ZElement::RemoveChildElement(boost::shared_ptr<ZElement> child)
{
    mChildren.RemoveItem(child);
    child->SetParent(nullptr);
    DiscreteChoicesChanged(nullptr);
}

long ZElement::NumChildren()
{
    return mChildren.CountItems();
}

bool ZElement::Child(boost::shared_ptr<ZElement>& out, long i)
{
    // An index out of range returns false and leaves out as it was.
    if (i < 0 || i >= NumChildren())
        return false;
    out = mChildren.ItemAt(i);
    return true;
}

// Searches depth first: a child, then everything below it, then the next sibling. The first match
// wins when names repeat. This element's own name is not tested, and out is written only on
// success.
bool ZElement::GetElement(const ZString& name, boost::shared_ptr<ZElement>& out)
{
    for (long i = 0; i < NumChildren(); i++)
    {
        boost::shared_ptr<ZElement> child = mChildren.ItemAt(i);
        if (!child)
            continue;
        if (child->mName && name.IsEqual(child->mName))
        {
            out = child;
            return true;
        }
        if (child->GetElement(name, out))
            return true;
    }
    return false;
}

// Passes the document down through all the children present at the time of the call, so
// ApplyChoiceSettings can reach it from anywhere in the tree.
void ZElement::SetDocument(ZDocument* document)
{
    mDocument.store(document);
    for (long i = 0; i < NumChildren(); i++)
        if (auto child = mChildren.ItemAt(i))
            child->SetDocument(document);
}

// ---------------------------------------------------------------------------------------------------
// Labels

void ZElement::AddLabel(const ZString& text, zelementlabellentype length)
{
    std::lock_guard<std::mutex> hold(mLabelsLock);
    // A second label of the same length replaces the first.
    mLabels.insert_or_assign(length, text);
}

ZString ZElement::GetLabel(zelementlabellentype length)
{
    std::lock_guard<std::mutex> hold(mLabelsLock);
    auto found = mLabels.find(length);
    if (found != mLabels.end())
        return found->second;
    // Without a label of that length the element's name is used, or an empty text if it has none.
    return ZString(mName ? mName : "");
}

// Returns the first label, in the map's order, that fits in maxLength. If none fits, the last one
// visited is returned although it is too long. With "Frequency" and then "Freq", a limit of 5
// gives "Freq", and so does a limit of 3.
ZString ZElement::GetLabel(long maxLength)
{
    std::lock_guard<std::mutex> hold(mLabelsLock);
    const ZString* last = nullptr;
    for (const auto& [length, text] : mLabels)
    {
        last = &text;
        if (text.Length() <= maxLength)
            return text;
    }
    if (last)
        return *last;
    return ZString(mName ? mName : "");
}

// ---------------------------------------------------------------------------------------------------
// Message elements

boost::shared_ptr<ZMessage> ZElement::GetValue()
{
    // There is no type check here: the call throws for every type, ZMESSAGE included.
    ZTHROW(-1, "This element doesn't have GetValue()");
}

void ZElement::SetValue(boost::shared_ptr<ZMessage>, bool)
{
    ZTHROW(-1, "This element doesn't have SetValue()");
}

// ---------------------------------------------------------------------------------------------------
// Discrete elements

long ZElement::CountDiscreteValues()
{
    CheckType(ZDISCRETE, "CountDiscreteValues() called on a non discrete element.");
    return mChoices.CountItems();
}

// Shared tail of the AddDiscreteValue overloads. Returns the index of the new choice, 0 for the
// first, after the targets have been told that the list changed.
long ZElement::AppendChoice(boost::shared_ptr<DiscreteItem> item)
{
    mChoices.AddItem(item);
    DiscreteChoicesChanged(nullptr);
    return mChoices.CountItems() - 1;
}

long ZElement::AddDiscreteValue(ZString* label)
{
    CheckType(ZDISCRETE, "AddDiscreteValue() called on a non discrete element.");
    // The label is dereferenced, so it must not be null. A choice added this way has no XML and
    // therefore no settings to apply.
    return AppendChoice(boost::shared_ptr<DiscreteItem>(new DiscreteItem(*label, {})));
}

long ZElement::AddDiscreteValue(boost::shared_ptr<ZString> label)
{
    return AddDiscreteValue(label.get());
}

long ZElement::AddDiscreteValue(boost::shared_ptr<ZXMLElement> choice)
{
    CheckType(ZDISCRETE, "AddDiscreteValue() called on a non discrete element.");
    const char* name = choice->GetValue("name");
    // The item keeps the XML it came from: ApplyChoiceSettings reads the settings in it, and
    // ExtractBody writes its children out again.
    return AppendChoice(boost::shared_ptr<DiscreteItem>(new DiscreteItem(ZString(name ? name : ""), choice)));
}

long ZElement::InsertDiscreteValue(ZString* label, long index)
{
    CheckType(ZDISCRETE, "InsertDiscreteValue() called on a non discrete element.");
    mChoices.InsertItem(index, boost::shared_ptr<DiscreteItem>(new DiscreteItem(*label, {})));
    // A choice inserted before the selected one pushes it along, so the index follows: with 2
    // selected, an insertion at 0 makes it 3. Going through SetDiscrete also applies that choice's
    // settings again and posts ZELEMENTCHANGED.
    if (index < mDiscrete.load())
        SetDiscrete(mDiscrete.load() + 1, false, nullptr);
    DiscreteChoicesChanged(nullptr);
    return mChoices.CountItems() - 1;
}

long ZElement::InsertDiscreteValue(boost::shared_ptr<ZString> label, long index)
{
    return InsertDiscreteValue(label.get(), index);
}

boost::shared_ptr<DiscreteItem> ZElement::ChoiceAt(long i) const
{
    // Null for any index outside the list, which covers the -1 used when nothing is selected.
    if (i < 0 || i >= mChoices.CountItems())
        return {};
    return mChoices.ItemAt(i);
}

boost::shared_ptr<ZString> ZElement::GetDiscreteString(long i)
{
    CheckType(ZDISCRETE, "GetDiscreteString() called on a non discrete element.");
    auto choice = ChoiceAt(i);
    // An index without a choice gives an empty string, never a null pointer; GetDiscreteLabel
    // relies on this when it dereferences the result.
    return boost::shared_ptr<ZString>(new ZString(choice ? choice->mLabel : ZString("")));
}

namespace
{

// The text without its trailing line feeds and carriage returns; the text as it stands when it has
// none or cannot be read as Mac Roman.
boost::shared_ptr<ZString> VisibleText(const ZString& text)
{
    if (text.Size() < 1)
        return boost::shared_ptr<ZString>(new ZString(text));
    std::vector<char> bytes(size_t(text.Size()) + 1, '\0');
    if (!text.GetANSIString(bytes.data()))
        return boost::shared_ptr<ZString>(new ZString(text));
    size_t end = std::strlen(bytes.data());
    const size_t full = end;
    // "Hall" followed by a carriage return and a line feed has 6 characters; end stops at 4 and
    // the text becomes "Hall".
    while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        end--;
    // With nothing to trim the original text is copied, which spares it the trip through the
    // narrower encoding.
    if (end == full)
        return boost::shared_ptr<ZString>(new ZString(text));
    bytes[end] = '\0';
    return boost::shared_ptr<ZString>(new ZString(bytes.data()));
}

} // namespace

boost::shared_ptr<ZString> ZElement::GetDiscreteLabel(long i)
{
    return VisibleText(*GetDiscreteString(i));
}

long ZElement::FindDiscreteLabel(const ZString& text)
{
    CheckType(ZDISCRETE, "FindDiscreteLabel() called on a non discrete element.");
    // Trailing line breaks are trimmed on both sides, so a text with one still finds the choice
    // without it. The first of several equal labels is returned, and -1 when there is none.
    const boost::shared_ptr<ZString> wanted = VisibleText(text);
    for (long i = 0; i < CountDiscreteValues(); i++)
        if (GetDiscreteLabel(i)->IsEqual(*wanted))
            return i;
    return -1;
}

void ZElement::RemoveDiscreteValues(bool quiet)
{
    CheckType(ZDISCRETE, "RemoveDiscreteValues() called on a non discrete element.");
    mChoices.RemoveAll();
    // The quiet flag does not cover this call: targets still get ZELEMENTUPDATED, and an index of
    // 0 or more becomes 0 now that the list is empty.
    DiscreteChoicesChanged(nullptr);
    if (!quiet)
        ValueChanged(nullptr);
}

// A choice can carry "element" entries, each naming an element anywhere below the document and a
// float for it. An entry named Mix with floatvalue 0.5 sets Mix to 0.5 when the choice is
// selected. Names that are not found are skipped.
void ZElement::ApplyChoiceSettings(long i)
{
    auto choice = ChoiceAt(i);
    // Null when the element has no document or no hook has been installed; the choice is then
    // selected without its settings.
    ZElement* document = Document() ? DocumentAsElement(Document()) : nullptr;
    if (!choice || !choice->mXML || !document)
        return;
    for (long k = 0, n = choice->mXML->NumChildElements("element"); k < n; k++)
    {
        auto setting = choice->mXML->GetChildElement("element", int(k));
        const char* name = setting->GetValue("name");
        boost::shared_ptr<ZElement> target;
        // A setting without "floatvalue" sets 0. The call is neither quiet nor given a source, so
        // all targets of the changed element are told. An entry naming an element that is not a
        // float makes SetZFloat throw.
        if (name && document->GetElement(ZString(name), target))
            target->SetZFloat(setting->HasAttr("floatvalue") ? setting->GetZFloat("floatvalue") : 0.0f, false,
                              nullptr);
    }
}

// The index is stored as given, without a range check; one outside the choices simply applies no
// settings. Quiet holds back only this element's own message, not those of the elements that the
// settings change.
void ZElement::SetDiscrete(long i, bool quiet, const ZHandler* source)
{
    CheckType(ZDISCRETE, "SetDiscrete() called on a non discrete element.");
    mDiscrete.store(i);
    if (mChoices.CountItems() > 0)
        ApplyChoiceSettings(i);
    if (!quiet)
        ValueChanged(source);
}

long ZElement::GetDiscrete()
{
    CheckType(ZDISCRETE, "GetDiscrete() called on a non discrete element.");
    return mDiscrete.load();
}

void ZElement::SetDiscreteDefault(long i)
{
    CheckType(ZDISCRETE, "SetDiscreteDefault() called on a non discrete element.");
    mDiscreteDefault.store(i);
}

long ZElement::GetDiscreteDefault()
{
    CheckType(ZDISCRETE, "GetDiscreteDefault() called on a non discrete element.");
    return mDiscreteDefault.load();
}

// ---------------------------------------------------------------------------------------------------
// Float elements

void ZElement::SetZFloat(float v, bool quiet, const ZHandler* source)
{
    CheckType(ZFLOAT, "SetZFloat() called on a non float element.");
    // Stored before the notice, so a target that reacts to the message reads the new value. The
    // value is not limited to the range between Min and Max.
    mValue.store(v);
    if (!quiet)
        ValueChanged(source);
}

float ZElement::GetZFloat()
{
    CheckType(ZFLOAT, "GetZFloat() called on a non float element.");
    return mValue.load();
}

void ZElement::SetZFloatDefault(float v)
{
    CheckType(ZFLOAT, "SetZFloatDefault() called on a non float element.");
    mDefault.store(v);
}

float ZElement::GetZFloatDefault()
{
    CheckType(ZFLOAT, "GetZFloatDefault() called on a non float element.");
    return mDefault.load();
}

// Both ends are in place before the notice goes out. The current value is left as it is, even when
// it falls outside the new range.
void ZElement::SetRange(float min, float max, bool quiet)
{
    CheckType(ZFLOAT, "SetRange() called on a non float element.");
    mMin.store(min);
    mMax.store(max);
    if (!quiet)
        RangeChanged();
}

float ZElement::Range()
{
    CheckType(ZFLOAT, "Range() called on a non float element.");
    return mMax.load() - mMin.load();
}

float ZElement::Min()
{
    CheckType(ZFLOAT, "Min() called on a non float element.");
    return mMin.load();
}

float ZElement::Max()
{
    CheckType(ZFLOAT, "Max() called on a non float element.");
    return mMax.load();
}

// ---------------------------------------------------------------------------------------------------
// Position elements

void ZElement::SetZPos(long long p, bool quiet)
{
    CheckType(ZPOS, "SetZPos() called on a non zpos element.");
    // There is no source to leave out here, so a handler that set the position also hears of it.
    mPos.store(p);
    if (!quiet)
        ValueChanged(nullptr);
}

long long ZElement::GetZPos()
{
    CheckType(ZPOS, "GetZPos() called on a non zpos element.");
    return mPos.load();
}

// Unlike SetRange this posts nothing, so a view showing the limits has to be told in another way.
void ZElement::SetPosRange(long long min, long long max)
{
    CheckType(ZPOS, "SetPosRange() called on a non zpos element.");
    mPosMin.store(min);
    mPosMax.store(max);
}

long long ZElement::GetMinPos()
{
    CheckType(ZPOS, "GetMinPos() called on a non zpos element.");
    return mPosMin.load();
}

long long ZElement::GetMaxPos()
{
    CheckType(ZPOS, "GetMaxPos() called on a non zpos element.");
    return mPosMax.load();
}

long long ZElement::PosRange()
{
    CheckType(ZPOS, "PosRange() called on a non zpos element.");
    return mPosMax.load() - mPosMin.load();
}

// ---------------------------------------------------------------------------------------------------
// Buffer elements

void ZElement::SetZBuffer(ZBuffer* samples, bool quiet, const ZHandler* source)
{
    CheckType(ZBUFFER, "SetZBuffer() called on a non buffer element.");
    // A caller may edit the buffer from GetZBuffer in place and pass it back just to announce the
    // change; copying it onto itself is then skipped.
    if (samples != mBuffer.get())
        mBuffer->Copy(samples);
    if (!quiet)
        ValueChanged(source);
}

// Returns the element's own buffer, not a copy. The element keeps ownership, and writing into the
// buffer notifies nobody until SetZBuffer is called.
ZBuffer* ZElement::GetZBuffer()
{
    CheckType(ZBUFFER, "GetZBuffer() called on a non buffer element.");
    return mBuffer.get();
}

void ZElement::SetZBufferRange(float min, float max)
{
    CheckType(ZBUFFER, "SetZBufferRange() called on a non buffer element.");
    mBufferMin.store(min);
    mBufferMax.store(max);
    // There is no quiet form: each call notifies the targets.
    RangeChanged();
}

float ZElement::ZBufferMin()
{
    CheckType(ZBUFFER, "ZBufferMin() called on a non buffer element.");
    return mBufferMin.load();
}

float ZElement::ZBufferMax()
{
    CheckType(ZBUFFER, "ZBufferMax() called on a non buffer element.");
    return mBufferMax.load();
}

float ZElement::ZBufferRange()
{
    CheckType(ZBUFFER, "ZBufferRange() called on a non buffer element.");
    return mBufferMax.load() - mBufferMin.load();
}

// ---------------------------------------------------------------------------------------------------
// Range elements

void ZElement::SetZRange(boost::shared_ptr<ZRange> span)
{
    CheckType(ZRANGE, "SetZRange() called on a non ZRange element.");
    // Stores a fresh copy and swaps the whole pointer, so a reader sees either the old span or the
    // new one, never a mix, and later changes to the caller's object have no effect. The argument
    // must not be null.
    mSpan.store(std::make_shared<const ZRange>(*span));
    ValueChanged(nullptr);
}

boost::shared_ptr<ZRange> ZElement::GetZRange()
{
    CheckType(ZRANGE, "GetZRange() called on a non ZRange element.");
    // A copy for the caller, or null when no span has been stored.
    return BoostCopy(mSpan.load());
}

void ZElement::SetZRangeLimit(boost::shared_ptr<ZRange> span)
{
    CheckType(ZRANGE, "SetZRangeLimit() called on a non ZRange element.");
    // The limit is only recorded; the current span is not cut to fit it. Targets get the same
    // ZELEMENTCHANGED as for a new span.
    mSpanLimit.store(std::make_shared<const ZRange>(*span));
    ValueChanged(nullptr);
}

boost::shared_ptr<ZRange> ZElement::GetZRangeLimit()
{
    CheckType(ZRANGE, "GetZRangeLimit() called on a non ZRange element.");
    return BoostCopy(mSpanLimit.load());
}

// ---------------------------------------------------------------------------------------------------
// Targets and notification

boost::shared_ptr<ZMessage> ZElement::MakeMessage(long what) const
{
    boost::shared_ptr<ZMessage> message(new ZMessage(what));
    // The id lets a handler that watches several elements tell which one sent the message.
    message->AddObject("elementid", ElementID());
    return message;
}

void ZElement::AddTarget(ZHandler* target)
{
    {
        // Writers copy the list, change the copy and publish it, while readers walk whichever list
        // they loaded without locking. The mutex keeps two writers from starting from the same
        // list and losing one of the changes.
        std::lock_guard<std::mutex> hold(mTargetsWrite);
        auto next = std::make_shared<TargetList>(*mTargets.load());
        // Duplicates are not filtered: a handler added twice is listed twice and needs two
        // removals.
        next->push_back(target);
        mTargets.store(std::move(next));
    }
    // Posted after the lock is released, and to every target rather than just the new one.
    PostMessageToTargets(MakeMessage(ZELEMENTATTACHED), nullptr);
}

void ZElement::RemoveTarget(ZHandler* target)
{
    std::lock_guard<std::mutex> hold(mTargetsWrite);
    auto next = std::make_shared<TargetList>(*mTargets.load());
    // Only the first entry for the target is removed, and an unknown target changes nothing. A
    // post already under way finishes on the list it loaded.
    auto found = std::find(next->begin(), next->end(), target);
    if (found == next->end())
        return;
    next->erase(found);
    mTargets.store(std::move(next));
}

void ZElement::RemoveAllTargets()
{
    std::lock_guard<std::mutex> hold(mTargetsWrite);
    mTargets.store(std::make_shared<const TargetList>());
}

ZHandler* ZElement::Target(long i) const
{
    // The bounds test and the access use the same loaded list, so a removal in between cannot make
    // the index invalid.
    auto targets = Targets();
    return i >= 0 && size_t(i) < targets->size() ? (*targets)[size_t(i)] : nullptr;
}

long ZElement::CountTargets() const
{
    return long(Targets()->size());
}

// Queues the message for each target and returns without waiting for it to be handled. All targets
// share the one message object.
void ZElement::PostMessageToTargets(boost::shared_ptr<ZMessage> message, const ZHandler* source)
{
    auto targets = Targets();
    for (ZHandler* target : *targets)
    {
        // The source made the change itself, so it is left out; otherwise a control would be
        // answered with its own edit.
        if (!target || target == source)
            continue;
        ZLooper* looper = target->Looper();
        // A target without a looper cannot receive anything. One that still has such a message
        // queued gets no second, so a rapidly changing value does not flood the queue; the target
        // reads the current value when it handles the first.
        if (!looper || looper->MessageQueueHasA(message, target))
            continue;
        looper->PostZMessage(message, target);
    }
}

void ZElement::ValueChanged(const ZHandler* source)
{
    // Nothing is allocated for an element nobody watches.
    if (Targets()->empty())
        return;
    PostMessageToTargets(MakeMessage(ZELEMENTCHANGED), source);
}

// Range changes have no message code of their own: they go out as ZELEMENTCHANGED, to all targets.
void ZElement::RangeChanged()
{
    ValueChanged(nullptr);
}

// Called after any change to the choices or children. The indices are written directly, so a
// clamped selection neither applies the choice's settings nor posts ZELEMENTCHANGED.
void ZElement::DiscreteChoicesChanged(const ZHandler* source)
{
    if (mType == ZDISCRETE)
    {
        const long count = mChoices.CountItems();
        // With 3 choices an index of 5 becomes 2, and with none it becomes 0. A negative index,
        // meaning no selection, is kept.
        const long last = count - 1 < 0 ? 0 : count - 1;
        for (std::atomic<long>* field : {&mDiscrete, &mDiscreteDefault})
        {
            const long v = field->load();
            if (v >= 0 && v >= count)
                field->store(last);
        }
    }
    PostMessageToTargets(MakeMessage(ZELEMENTUPDATED), source);
}

void ZElement::UIEnable(bool recursive)
{
    // The flag is set and the message posted even if the element was already enabled. Children are
    // handled first, so their messages are queued ahead of this element's.
    mUIEnabled.store(true);
    if (recursive)
        for (long i = 0; i < NumChildren(); i++)
            if (auto child = mChildren.ItemAt(i))
                child->UIEnable(true);
    PostMessageToTargets(MakeMessage(ZENABLE), nullptr);
}

void ZElement::ForceUIEnable(bool recursive)
{
    // Here this has the same effect as UIEnable, passed on to the children through ForceUIEnable.
    mUIEnabled.store(true);
    if (recursive)
        for (long i = 0; i < NumChildren(); i++)
            if (auto child = mChildren.ItemAt(i))
                child->ForceUIEnable(true);
    PostMessageToTargets(MakeMessage(ZENABLE), nullptr);
}

void ZElement::UIDisable(bool recursive)
{
    // Without recursive the children keep their own flags; disabling a group does not by itself
    // mark them disabled.
    mUIEnabled.store(false);
    if (recursive)
        for (long i = 0; i < NumChildren(); i++)
            if (auto child = mChildren.ItemAt(i))
                child->UIDisable(true);
    PostMessageToTargets(MakeMessage(ZDISABLE), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// XML

void ZElement::AddChildElements(boost::shared_ptr<ZXMLElement> subelements)
{
    for (long i = 0, n = subelements->NumChildElements("element"); i < n; i++)
    {
        auto child = subelements->GetChildElement("element", int(i));
        const char* className = child->GetValue("class");
        const char* childName = child->GetValue("name");
        ZPRINT("Element (%s): Adding %s instance named '%s' ", mName ? mName : "", className ? className : "",
               childName ? childName : "");
        ZApp* app = App();
        // Tested inside the loop, so an empty "subelements" loads without a registry.
        if (!app || !app->ClassRegistry())
            ZTHROW(-1, "No class registry to build child elements.");
        // The registry makes the object from its class name and hands it the child's XML. A child
        // that is itself a group builds its own children the same way.
        boost::shared_ptr<ZObject> object = app->ClassRegistry()->ClassInstance(className, child);
        auto element = boost::dynamic_pointer_cast<ZElement>(object);
        // Covers both a class the registry could not make and one that is not a ZElement. One such
        // child stops the construction of the whole tree.
        if (!element)
        {
            char text[512];
            std::snprintf(text, sizeof text,
                          "ERROR (ZElement::AddChildElements) '%s' class (name='%s') found in XML, unable to "
                          "make instance!\n",
                          className ? className : "", childName ? childName : "");
            ZTHROW(-1, text);
        }
        AddChildElement(element);
    }
}

boost::shared_ptr<ZXMLElement> ZElement::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("element"));
    element->AddAttr("name", mName ? mName : "");
    // This is the name that AddChildElements gives to the class registry when the XML is read
    // back.
    element->AddAttr("class", "ZElementClass");
    return element;
}

void ZElement::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    // Guards the lookup in kTypeNames, whose seven entries cover the types 0 to 6.
    if (int(mType) < 0 || int(mType) > 6)
        ZTHROW(-1, "Trying to extract a non XML specified type.");
    element->AddAttr("type", kTypeNames[mType]);
    switch (mType)
    {
    case ZGROUP:
    {
        boost::shared_ptr<ZXMLElement> sub(new ZXMLElement("subelements"));
        for (long i = 0; i < NumChildren(); i++)
        {
            auto child = mChildren.ItemAt(i);
            // A child that is not archivable is left out together with everything below it.
            if (child && child->IsArchivable())
                sub->AddChildElement(child->Extract(), 0);
        }
        element->AddChildElement(sub, 0);
        break;
    }
    case ZMESSAGE:
        break;
    case ZDISCRETE:
        element->AddInt32("int32value", int32_t(mDiscrete.load()));
        for (long i = 0; i < mChoices.CountItems(); i++)
        {
            auto choice = mChoices.ItemAt(i);
            boost::shared_ptr<ZXMLElement> discrete(new ZXMLElement("discrete"));
            discrete->AddZString("name", choice->mLabel);
            discrete->AddInt32("value", int32_t(i));
            // Writes back the entries the choice was loaded with, so its settings survive saving
            // and reloading. Choices added from a plain label have none.
            if (choice->mXML)
                for (long k = 0, n = choice->mXML->NumChildElements(); k < n; k++)
                    discrete->AddChildElement(choice->mXML->GetChildElement(int(k)), 0);
            element->AddChildElement(discrete, 0);
        }
        break;
    case ZFLOAT:
        element->AddZFloat("floatvalue", mValue.load());
        element->AddZFloat("min", mMin.load());
        element->AddZFloat("max", mMax.load());
        break;
    case ZPOS:
        element->AddInt64("int64value", mPos.load());
        break;
    case ZBUFFER:
        element->AddZFloat("buffermin", mBufferMin.load());
        element->AddZFloat("buffermax", mBufferMax.load());
        // The samples go with the element, so a preset restores a learned buffer (a noise profile).
        if (mBuffer)
            element->AddChildElement(BufferXML(*mBuffer), 0);
        break;
    case ZRANGE:
    {
        auto span = mSpan.load();
        auto limit = mSpanLimit.load();
        if (span)
        {
            element->AddInt64("rangeStart", span->Start());
            // The end is written as the last frame included: start 10 and length 10 give 19, which
            // SpanFromEnds reads back as the same span. An empty span at 10 writes 9 and comes
            // back empty.
            element->AddInt64("rangeEnd", span->Start() + span->Length() - 1);
        }
        if (limit)
        {
            element->AddInt64("rangeMin", limit->Start());
            element->AddInt64("rangeMax", limit->Start() + limit->Length() - 1);
        }
        break;
    }
    }
}

void ZElement::Load(boost::shared_ptr<ZXMLElement> element)
{
    // A preset reader that sets this element many times over posts its change itself.
    const bool notice = !TakeLoadWithoutNotice();
    const char* entryName = element ? element->GetValue("name") : nullptr;
    // The entry must carry this element's own name. An absent entry, a missing name on either side
    // or a different name throws before any value is changed.
    if (!entryName || !mName || std::strcmp(entryName, mName) != 0)
        ZTHROW(-1, "Invalid XML segment for this element.");
    switch (mType)
    {
    case ZGROUP:
        if (auto sub = element->GetChildElement("subelements", 0))
            for (const auto& child : sub->ChildElements("element"))
            {
                // Entries are matched by name at any depth below this group, not by position.
                // Unknown names are skipped, no children are created, and elements without an
                // entry keep their values.
                const char* name = child->GetValue("name");
                boost::shared_ptr<ZElement> found;
                if (name && GetElement(ZString(name), found))
                    found->Load(child);
            }
        break;
    case ZDISCRETE:
    {
        // Presets and host chunks are outside input: an index outside the choices (or an absent
        // one) is pulled into 0 .. count - 1 rather than kept.
        long value = element->HasAttr("int32value") ? element->GetInt32("int32value") : -1;
        const long count = mChoices.CountItems();
        // The upper bound is tested first: with no choices this gives -1, which the next test
        // lifts to 0. With 3 choices a stored 7 becomes 2.
        if (value >= count)
            value = count - 1;
        if (value < 0)
            value = 0;
        // Stored directly rather than through SetDiscrete, so the choice's settings are not
        // applied over the values that other elements load.
        mDiscrete.store(value);
        // Posts ZELEMENTUPDATED even when the change notice at the end is held back.
        DiscreteChoicesChanged(nullptr);
        break;
    }
    case ZFLOAT:
        // An absent value reads as 0.
        mValue.store(element->GetZFloat("floatvalue"));
        break;
    case ZPOS:
        mPos.store(ReadInt64(element, "int64value"));
        break;
    case ZBUFFER:
    {
        auto buffer = element->GetChildElement("buffer", 0);
        if (!buffer)
            ZTHROW(-1, "A buffer element needs a buffer child.");
        // Samples of another length belong to another buffer: they are left out.
        if (mBuffer && buffer->GetUInt32("length") == mBuffer->Count())
            LoadBufferXML(*buffer, *mBuffer);
        break;
    }
    case ZRANGE:
        mSpan.store(SpanFromEnds(ReadInt64(element, "rangeStart"), ReadInt64(element, "rangeEnd")));
        mSpanLimit.store(SpanFromEnds(ReadInt64(element, "rangeMin"), ReadInt64(element, "rangeMax")));
        break;
    case ZMESSAGE:
        break;
    }
    // Sent once the new state is stored, and with no source, so all targets hear of it. For a
    // group this comes after its children have loaded.
    if (notice)
        ValueChanged(nullptr);
}

} // namespace orvel
