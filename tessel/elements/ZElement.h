#pragma once
// An element: a named, typed, observable value (a group of child elements, a discrete choice, a
// float, a position, a sample buffer or a span). Elements are the parameters of bays, documents and
// controls; every change is posted to the element's targets through their loopers.
// Thread: values, flags and the target list are read and written from any thread (the UI thread and
// the audio thread share them): scalars are atomics, the target list is replaced whole (copy on
// write) so a notification walks a stable snapshot. Child and choice lists change under their locks.

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZLocker.h"
#include "tessel/core/ZRange.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZThrow.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orvel
{

class ZBuffer;
class ZDocument;
class ZElement;
class ZMessage;
class ZXMLElement;

enum zelementtype
{
    ZGROUP = 0,
    ZMESSAGE = 1,
    ZDISCRETE = 2,
    ZFLOAT = 3,
    ZPOS = 4,
    ZBUFFER = 5,
    ZRANGE = 6
};

enum zelementlabellentype
{
    kFullLabel = 0,
    kMediumLabel = 1,
    kShortLabel = 2
};

// One choice of a discrete element: its label and, for choices read from XML, the choice's element
// (whose "element" children are settings applied when the choice is selected).
class DiscreteItem
{
public:
    DiscreteItem(const ZString& label, boost::shared_ptr<ZXMLElement> xml) : mLabel(label), mXML(xml) {}
    virtual ~DiscreteItem() = default;

    ZString mLabel;
    boost::shared_ptr<ZXMLElement> mXML;
};

// A choice that also carries one datum of type T.
template <typename T> class DiscreteDataContentItem : public DiscreteItem
{
public:
    DiscreteDataContentItem(const ZString& label, const T& data) : DiscreteItem(label, {}), mData(data) {}
    T mData;
};

// A shared pointer that one thread replaces while others take copies of it. The lock is a spin flag
// held only for the copy or the swap of the pointer, never while anything else runs, so a reader on
// the audio thread waits at most for one pointer copy; the replaced object is released after the
// flag is cleared.
// Thread: any.
template <typename T> class ZSharedSnapshot
{
public:
    std::shared_ptr<T> load() const
    {
        Hold hold(mFlag);
        return mPointer;
    }
    void store(std::shared_ptr<T> next)
    {
        {
            Hold hold(mFlag);
            mPointer.swap(next);
        }
    }

private:
    class Hold
    {
    public:
        explicit Hold(std::atomic_flag& flag) : mHeld(flag)
        {
            while (mHeld.test_and_set(std::memory_order_acquire))
                ;
        }
        ~Hold() { mHeld.clear(std::memory_order_release); }

    private:
        std::atomic_flag& mHeld;
    };

    mutable std::atomic_flag mFlag = ATOMIC_FLAG_INIT;
    std::shared_ptr<T> mPointer;
};

// The document as a group element: the answer of the hook the document layer installs (each
// document installs it when made), else null. Without a document in the program an element's
// document link never names an element and choices apply no settings. Defined in an object file of
// its own (ZDocumentAsElement.cpp), so a test program may define it itself in place of this one.
ZElement* DocumentAsElement(ZDocument* document);

using ZDocumentAsElementHook = ZElement* (*)(ZDocument* document);
// Installs the hook that DocumentAsElement answers with; null restores the default.
void SetDocumentAsElementHook(ZDocumentAsElementHook hook);
ZDocumentAsElementHook DocumentAsElementHook();

class ZElement : public ZHandler
{
public:
    ZElement(const char* name, zelementtype type, ZLooper* looper, unsigned long bufferLength = 0);
    ZElement(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZElement() override;
    ZElement(const ZElement&) = delete;
    ZElement& operator=(const ZElement&) = delete;

    zelementtype Type() const { return mType; }

    // XML form: the header names the element and its class; the body holds its type and values.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // Puts the values of `element` into this existing element; the names must match.
    void Load(boost::shared_ptr<ZXMLElement> element) override;
    void AddChildElements(boost::shared_ptr<ZXMLElement> subelements);

    // Elements ignore the messages posted to them.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // Tree
    void AddChildElement(boost::shared_ptr<ZElement> child);
    void RemoveChildElement(boost::shared_ptr<ZElement> child);
    virtual long NumChildren();
    virtual bool Child(boost::shared_ptr<ZElement>& out, long i);
    virtual bool GetElement(const ZString& name, boost::shared_ptr<ZElement>& out);
    void SetParent(ZElement* parent) { mParent.store(parent); }
    ZElement* Parent() const { return mParent.load(); }
    void SetDocument(ZDocument* document);
    ZDocument* Document() const { return mDocument.load(); }

    // Labels and units
    virtual ZString GetLabel(zelementlabellentype length);
    virtual ZString GetLabel(long maxLength);
    virtual void AddLabel(const ZString& text, zelementlabellentype length);
    virtual long GetUnits() const { return mUnits.load(); }
    void SetUnits(long units) { mUnits.store(units); }

    // Flags
    bool IsArchivable() const { return mArchivable.load(); }
    void SetArchivable(bool archivable) { mArchivable.store(archivable); }
    bool IsExposed() const { return mExposed.load(); }
    void SetExposed(bool exposed) { mExposed.store(exposed); }
    bool IsUIEnabled() const { return mUIEnabled.load(); }

    // Message elements: subclasses whose value is a message override both; these throw.
    virtual boost::shared_ptr<ZMessage> GetValue();
    virtual void SetValue(boost::shared_ptr<ZMessage> value, bool quiet);

    // Discrete elements
    virtual long CountDiscreteValues();
    long AddDiscreteValue(ZString* label);
    long AddDiscreteValue(boost::shared_ptr<ZString> label);
    long AddDiscreteValue(boost::shared_ptr<ZXMLElement> choice);
    // A choice that carries a datum beside its label (the label is copied). Throws ZException -1 on
    // an element that is not discrete.
    template <typename T> long AddDiscreteValue(boost::shared_ptr<ZString> label, const T& data);
    // The datum of choice i; always true. Throws ZException -1 on an element that is not discrete and
    // for a choice that carries no datum of type T.
    template <typename T> bool GetDiscreteData(long i, T& data) const;
    long InsertDiscreteValue(ZString* label, long index);
    long InsertDiscreteValue(boost::shared_ptr<ZString> label, long index);
    virtual boost::shared_ptr<ZString> GetDiscreteString(long i);
    // The text a person sees for choice i: its label without trailing line feeds and carriage
    // returns (some tables end every label in a line feed, which belongs to the stored label but
    // shows as nothing, or as a stray mark). Menus, sliders, button groups and the host's parameter
    // display show this text.
    boost::shared_ptr<ZString> GetDiscreteLabel(long i);
    // The first choice whose visible label (GetDiscreteLabel) is `text`, itself read without trailing
    // line feeds; -1 when none is. So "9" and "9\n" both find the choice stored as "9\n".
    long FindDiscreteLabel(const ZString& text);
    virtual void RemoveDiscreteValues(bool quiet);
    virtual void SetDiscrete(long i, bool quiet, const ZHandler* source);
    virtual long GetDiscrete();
    // The choice as this class's GetDiscrete reads it, without the type check and the call: for a caller
    // that made the element itself, as a discrete element of this class.
    long DiscreteValue() const { return mDiscrete.load(); }
    virtual void SetDiscreteDefault(long i);
    virtual long GetDiscreteDefault();

    // Float elements
    virtual void SetZFloat(float v, bool quiet, const ZHandler* source);
    virtual float GetZFloat();
    // The float value as this class's GetZFloat reads it, without the type check and the call: for a
    // caller that made the element itself, as a float of this class.
    float ZFloatValue() const { return mValue.load(); }
    virtual void SetZFloatDefault(float v);
    virtual float GetZFloatDefault();
    virtual void SetRange(float min, float max, bool quiet);
    virtual float Range();
    virtual float Min();
    virtual float Max();

    // Position elements
    // Quiet stores the position without telling the targets (a caller that announces it later).
    void SetZPos(long long p, bool quiet = false);
    long long GetZPos();
    void SetPosRange(long long min, long long max);
    long long GetMinPos();
    long long GetMaxPos();
    long long PosRange();

    // Buffer elements
    void SetZBuffer(ZBuffer* samples, bool quiet, const ZHandler* source);
    ZBuffer* GetZBuffer();
    void SetZBufferRange(float min, float max);
    float ZBufferMin();
    float ZBufferMax();
    float ZBufferRange();

    // Range elements
    virtual void SetZRange(boost::shared_ptr<ZRange> span);
    virtual boost::shared_ptr<ZRange> GetZRange();
    virtual void SetZRangeLimit(boost::shared_ptr<ZRange> span);
    virtual boost::shared_ptr<ZRange> GetZRangeLimit();

    // Targets and notification
    void AddTarget(ZHandler* target);
    void RemoveTarget(ZHandler* target);
    void RemoveAllTargets();
    ZHandler* Target(long i) const;
    long CountTargets() const;
    void PostMessageToTargets(boost::shared_ptr<ZMessage> message, const ZHandler* source);
    virtual void ValueChanged(const ZHandler* source);
    virtual void RangeChanged();
    virtual void DiscreteChoicesChanged(const ZHandler* source);
    void UIEnable(bool recursive);
    void ForceUIEnable(bool recursive);
    void UIDisable(bool recursive);

    // The identity carried by the element messages' "elementid" item.
    long ElementID() const { return long(reinterpret_cast<intptr_t>(this)); }

private:
    using TargetList = std::vector<ZHandler*>;

    static zelementtype ReadType(const boost::shared_ptr<ZXMLElement>& xml);
    // An absent attribute reads as -1.
    static long long ReadInt64(const boost::shared_ptr<ZXMLElement>& xml, const char* name);
    void CheckType(zelementtype type, const char* text) const;
    boost::shared_ptr<ZMessage> MakeMessage(long what) const;
    long AppendChoice(boost::shared_ptr<DiscreteItem> item);
    void ApplyChoiceSettings(long i);
    boost::shared_ptr<DiscreteItem> ChoiceAt(long i) const;
    std::shared_ptr<const TargetList> Targets() const { return mTargets.load(); }

    const zelementtype mType;
    std::atomic<ZDocument*> mDocument{nullptr};
    std::atomic<ZElement*> mParent{nullptr};
    ZList<boost::shared_ptr<ZElement>> mChildren{"childelements"};
    std::atomic<bool> mArchivable{true};
    std::atomic<bool> mUIEnabled{true};
    std::atomic<bool> mExposed{false};
    // Replaced whole by AddTarget and RemoveTarget; the writers serialize on mTargetsWrite.
    ZSharedSnapshot<const TargetList> mTargets;
    std::mutex mTargetsWrite;
    ZList<boost::shared_ptr<DiscreteItem>> mChoices{"discretelist"};
    std::atomic<long> mDiscrete{0};
    std::atomic<long> mDiscreteDefault{0};
    std::atomic<float> mValue{0.0f};
    std::atomic<float> mDefault{0.0f};
    std::atomic<float> mMin{-1.0f};
    std::atomic<float> mMax{1.0f};
    std::atomic<long long> mPos{0};
    std::atomic<long long> mPosMin{0};
    std::atomic<long long> mPosMax{0};
    std::unique_ptr<ZBuffer> mBuffer;
    std::atomic<float> mBufferMin{-1.0f};
    std::atomic<float> mBufferMax{1.0f};
    std::unique_ptr<ZLocker> mElementLock;
    ZSharedSnapshot<const ZRange> mSpan;
    ZSharedSnapshot<const ZRange> mSpanLimit;
    std::map<zelementlabellentype, ZString> mLabels;
    mutable std::mutex mLabelsLock;
    std::atomic<long> mUnits{0};
};

template <typename T> long ZElement::AddDiscreteValue(boost::shared_ptr<ZString> label, const T& data)
{
    CheckType(ZDISCRETE, "AddDiscreteValue() called on a non discrete element.");
    return AppendChoice(boost::shared_ptr<DiscreteItem>(new DiscreteDataContentItem<T>(*label, data)));
}

template <typename T> bool ZElement::GetDiscreteData(long i, T& data) const
{
    CheckType(ZDISCRETE, "GetDiscreteValue() called on a non discrete element.");
    // A plain choice, a choice of another data type and a position outside the list all carry no T.
    auto typed = boost::dynamic_pointer_cast<DiscreteDataContentItem<T>>(ChoiceAt(i));
    if (!typed)
        ZTHROW(-1, "GetDiscreteData() called on a non discrete data element");
    data = typed->mData;
    return true;
}

} // namespace orvel
