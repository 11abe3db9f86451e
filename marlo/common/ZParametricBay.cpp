#include "marlo/common/ZParametricBay.h"

#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvel
{

namespace
{

constexpr float kFreqMin = 20.0f, kFreqMax = 20000.0f;
constexpr float kGainMin = -24.0f, kGainMax = 24.0f;
constexpr float kQMin = 0.05f, kQPeakMax = 10.0f, kQShelfMax = 2.0f;
constexpr float kOutputGainMin = -32.0f, kOutputGainMax = 16.0f;
constexpr float kDefaultQ = 2.0f;
constexpr long kTypeChoices = 6;

long CheckedCount(long count, const char* text)
{
    if (count < 0)
        ZTHROW(-1, text);
    return count;
}

ZSignalPort* MakeControl(const char* format, long index, float min, float max)
{
    char name[64];
    std::snprintf(name, sizeof name, format, index);
    ZSignalPort* port = new ZSignalPort(name, kControlPort);
    port->SetRange(min, max);
    return port;
}

// The first sample of the port's current buffer; an import without a buffer reads 0.
float ControlValue(ZSignalPort* port)
{
    ZBuffer* buffer = port->Buffer();
    return buffer && buffer->Count() > 0 ? buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0]
                                         : 0.0f;
}

uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

ZParametricBay::ZParametricBay(const char* name, long numFilters, long numChannels)
    : ZSignalBay(name),
      mNumChannels(CheckedCount(numChannels, "The equaliser needs \"numchannels\" of 0 or more.")),
      mNumFilters(CheckedCount(numFilters, "The equaliser needs \"numfilters\" of 0 or more."))
{
    CreatePorts();
    CreateElements();
}

ZParametricBay::ZParametricBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper),
      mNumChannels(CheckedCount(long(xml->GetInt32("numchannels")),
                                "The equaliser needs \"numchannels\" of 0 or more.")),
      mNumFilters(
          CheckedCount(long(xml->GetInt32("numfilters")), "The equaliser needs \"numfilters\" of 0 or more."))
{
    CreatePorts();
    CreateElements();
}

ZParametricBay::ZParametricBay(const ZParametricBay& other)
    : ZSignalBay(other), mNumChannels(other.mNumChannels), mNumFilters(other.mNumFilters)
{
    // The copy has its own ports already; the output gain is its control import 3N.
    mOutputGainPort = GetControlImport(3 * mNumFilters);
    CreateElements();
}

ZParametricBay::~ZParametricBay()
{
    DetachFromElements();
}

void ZParametricBay::DetachFromElements()
{
    // Leave the type elements' target lists, so that no change is posted to a bay that is gone.
    for (auto& type : mFilterTypes)
        if (type)
            type->RemoveTarget(this);
}

ZBay* ZParametricBay::CloneBay() const
{
    return new ZParametricBay(*this);
}

void ZParametricBay::CreatePorts()
{
    for (long c = 0; c < mNumChannels; c++)
    {
        char name[64];
        std::snprintf(name, sizeof name, "Audio %ld", c);
        AddImport(new ZSignalPort(name, kAudioPort));
    }
    for (long i = 0; i < mNumFilters; i++)
    {
        AddImport(MakeControl("Freq %ld", i, kFreqMin, kFreqMax));
        AddImport(MakeControl("Gain %ld", i, kGainMin, kGainMax));
        AddImport(MakeControl("Q %ld", i, kQMin, kQPeakMax));
    }
    mOutputGainPort = MakeControl("OutputGain", 0, kOutputGainMin, kOutputGainMax);
    AddImport(mOutputGainPort);
    for (long c = 0; c < mNumChannels; c++)
    {
        char name[64];
        std::snprintf(name, sizeof name, "Audio %ld", c);
        AddExport(new ZSignalPort(name, kAudioPort));
    }
}

void ZParametricBay::CreateElements()
{
    static const char* const kBypass[] = {"Processing", "Bypassed"};
    static const char* const kTypes[kTypeChoices] = {"thru",      "peak",    "lowshelf",
                                                     "highshelf", "lowpass", "highpass"};
    for (long i = 0; i < mNumFilters; i++)
    {
        char name[64];
        std::snprintf(name, sizeof name, "filter bypass %ld", i);
        boost::shared_ptr<ZElement> bypass(new ZElement(name, ZDISCRETE, Looper()));
        for (const char* text : kBypass)
        {
            ZString label(text);
            bypass->AddDiscreteValue(&label);
        }
        bypass->SetDiscrete(0, true, nullptr);
        bypass->SetArchivable(true);
        AddChildElement(bypass);
        mFilterBypasses.push_back(bypass);

        std::snprintf(name, sizeof name, "filter type %ld", i);
        boost::shared_ptr<ZElement> type(new ZElement(name, ZDISCRETE, Looper()));
        for (const char* text : kTypes)
        {
            ZString label(text);
            type->AddDiscreteValue(&label);
        }
        type->SetDiscrete(0, true, nullptr);
        type->SetArchivable(true);
        AddChildElement(type);
        type->AddTarget(this);
        mFilterTypes.push_back(type);
    }
    // The band types and bypasses are part of a saved state: the bay's XML carries its element group,
    // and loading the XML sets them again.
    if (boost::shared_ptr<ZElement> group = Element())
        group->SetArchivable(true);
}

boost::shared_ptr<ZElement> ZParametricBay::ParentElement(const char* format, long band) const
{
    boost::shared_ptr<ZElement> found;
    ZBay* parent = Container();
    if (!parent)
        return found;
    boost::shared_ptr<ZElement> group = parent->Element();
    if (!group)
        return found;
    char name[64];
    std::snprintf(name, sizeof name, format, band);
    group->GetElement(ZString(name), found);
    return found;
}

boost::shared_ptr<ZXMLElement> ZParametricBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZParametricBayClass");
    element->AddInt32("numfilters", mNumFilters);
    element->AddInt32("numchannels", mNumChannels);
    return element;
}

ZParametricFilter* ZParametricBay::Filter(long channel, long band) const
{
    if (mFilters.empty())
        return nullptr;
    return mFilters[size_t(channel)][size_t(band)].get();
}

void ZParametricBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZELEMENTCHANGED)
    {
        ZSignalBay::HandleZMessage(message);
        return;
    }
    long id = 0;
    if (!message->FindObject("elementid", id))
        return;
    // The id is only compared with the bay's own elements; it is never followed.
    for (long i = 0; i < mNumFilters; i++)
        if (mFilterTypes[size_t(i)]->ElementID() == id && !mFilters.empty())
            AdaptBandType(i);
}

void ZParametricBay::AdaptBandType(long band)
{
    long t = mFilterTypes[size_t(band)]->DiscreteValue();
    if (t == ZParametricFilter::kPeak || t == ZParametricFilter::kLowShelf ||
        t == ZParametricFilter::kHighShelf)
    {
        // Found when the bay was made ready, so the signal graph's thread builds no name here.
        const boost::shared_ptr<ZElement> q =
            size_t(band) < mQElements.size() ? mQElements[size_t(band)] : boost::shared_ptr<ZElement>();
        if (q)
        {
            // Keep Q at the same relative place in its range when the range changes.
            const float oldMin = q->Min(), oldMax = q->Max();
            const float newMax = t == ZParametricFilter::kPeak ? kQPeakMax : kQShelfMax;
            // A Q already in the type's range stays as it is: a preset or chunk loads the range with
            // the value, and the type change that reaches the bay after them must not move it.
            if (oldMin != kQMin || oldMax != newMax)
            {
                const float p = oldMax != oldMin ? (q->GetZFloat() - oldMin) / (oldMax - oldMin) : 0.0f;
                // Stored at once (the Q port's element bay reads it next pass), announced later.
                q->SetRange(kQMin, newMax, true);
                q->SetZFloat(p * (newMax - kQMin) + kQMin, true, nullptr);
                if (ZElementNotifier::Slot* slot = size_t(band) < mQSlots.size() ? mQSlots[size_t(band)] : nullptr)
                    slot->Mark();
            }
        }
    }
    else if (t != ZParametricFilter::kLowPass && t != ZParametricFilter::kHighPass)
        t = ZParametricFilter::kThru;
    for (long c = 0; c < mNumChannels; c++)
    {
        ZParametricFilter* filter = mFilters[size_t(c)][size_t(band)].get();
        filter->SetParameters(ZParametricFilter::zparametrictype(t), filter->Frequency(), filter->Q(),
                              filter->Gain(), false);
    }
    if (size_t(band) < mApplied.size())
        mApplied[size_t(band)].held = false;
}

void ZParametricBay::SetFilterParameters(long band)
{
    ApplyBand(band, false);
}

void ZParametricBay::ApplyBand(long band, bool immediate)
{
    ZASSERT(band < mNumFilters);
    long t = mFilterTypes[size_t(band)]->DiscreteValue();
    if (t < 0 || t >= kTypeChoices)
        t = ZParametricFilter::kThru;
    const float frequency = ControlValue(Control(3 * band));
    const float gain = ControlValue(Control(3 * band + 1));
    const float q = ControlValue(Control(3 * band + 2));
    // A band whose frequency or Q control is not routed reads 0, which no filter design accepts: the
    // band keeps the setting it had.
    if (!(frequency > 0.0f) || !(q > 0.0f))
        return;
    // The controls deliver their values on every pass: a filter that already holds them is left as it
    // is, which filters exactly as setting them again would. Once every channel's filter was found
    // holding this band's settings, the same settings on a later pass are not looked at again, until
    // something else sets the band's filters (a type change, a new rate, a new Initialize).
    AppliedBand* applied = size_t(band) < mApplied.size() ? &mApplied[size_t(band)] : nullptr;
    const AppliedBand now{true, t, BitsOf(frequency), BitsOf(gain), BitsOf(q)};
    if (applied && applied->held && applied->type == now.type && applied->frequency == now.frequency &&
        applied->gain == now.gain && applied->q == now.q)
        return;
    bool held = true;
    for (long c = 0; c < mNumChannels; c++)
    {
        ZParametricFilter* filter = mFilters[size_t(c)][size_t(band)].get();
        const auto type = ZParametricFilter::zparametrictype(t);
        if (!filter->Holds(type, frequency, q, gain))
        {
            filter->SetParameters(type, frequency, q, gain, immediate);
            held = false;
        }
    }
    if (applied)
    {
        *applied = now;
        applied->held = held;
    }
}

void ZParametricBay::ForgetAppliedBands()
{
    for (AppliedBand& applied : mApplied)
        applied.held = false;
}

void ZParametricBay::SetDefaults()
{
    if (ZBay* parent = Container())
    {
        boost::shared_ptr<ZElement> group = parent->Element();
        boost::shared_ptr<ZElement> output;
        if (group && group->GetElement(ZString("OutputGain"), output))
        {
            output->SetZFloat(0.0f, false, nullptr);
            output->SetZFloatDefault(0.0f);
        }
    }
    for (long i = 0; i < mNumFilters; i++)
    {
        if (boost::shared_ptr<ZElement> freq = ParentElement("Freq%ld", i))
        {
            const float ratio = float(i + 1) / float(mNumFilters + 1);
            const float span = freq->Max() / freq->Min();
            const float value =
                float(double(freq->Min()) * std::pow(10.0, double(ratio) * std::log10(double(span))));
            freq->SetZFloat(value, false, nullptr);
            freq->SetZFloatDefault(value);
        }
        if (boost::shared_ptr<ZElement> q = ParentElement("Q%ld", i))
        {
            q->SetZFloat(kDefaultQ, false, nullptr);
            q->SetZFloatDefault(kDefaultQ);
        }
        if (boost::shared_ptr<ZElement> gain = ParentElement("Gain%ld", i))
        {
            gain->SetZFloat(0.0f, false, nullptr);
            gain->SetZFloatDefault(0.0f);
        }
        mFilterBypasses[size_t(i)]->SetDiscrete(0, false, nullptr);
        mFilterBypasses[size_t(i)]->SetDiscreteDefault(0);
        mFilterTypes[size_t(i)]->SetDiscrete(ZParametricFilter::kPeak, false, nullptr);
        mFilterTypes[size_t(i)]->SetDiscreteDefault(ZParametricFilter::kPeak);
    }
}

bool ZParametricBay::Initialize()
{
    const bool first = mFilters.empty();
    if (first)
    {
        mFilters.resize(size_t(mNumChannels));
        for (auto& channel : mFilters)
            for (long i = 0; i < mNumFilters; i++)
                channel.emplace_back(ZParametricFilter::Create(SampleRate()));
        // Defaults only when the bay is first made ready: a re-initialisation of the signal looper
        // (resume, new block size or rate) must not overwrite the band values a project has loaded.
        SetDefaults();
    }
    if (!mNotifier)
        mNotifier.reset(new ZElementNotifier);
    mQElements.resize(size_t(mNumFilters));
    mQSlots.resize(size_t(mNumFilters), nullptr);
    for (long i = 0; i < mNumFilters; i++)
        if (!mQElements[size_t(i)])
        {
            mQElements[size_t(i)] = ParentElement("Q%ld", i);
            mQSlots[size_t(i)] = mNotifier->Watch(mQElements[size_t(i)]);
        }
    Reset();
    if (!mTempBuffer)
        mTempBuffer.reset(new ZBuffer(MaxBuffer(), "mTempBuffer"));
    if (!mTempBuffer2)
        mTempBuffer2.reset(new ZBuffer(MaxBuffer(), "mTempBuffer"));
    for (auto& active : mActiveFilters)
        active.assign(size_t(mNumFilters), nullptr);
    mApplied.resize(size_t(mNumFilters));
    ForgetAppliedBands();
    if (!mGain)
        mGain.reset(ZGain::Create(false));
    mLastOutputGain = 1.0f;
    GatherPorts();
    return ZSignalBay::Initialize();
}

void ZParametricBay::GatherPorts()
{
    mControls.resize(size_t(CountControlImports()));
    for (long i = 0; i < CountControlImports(); i++)
        mControls[size_t(i)] = GetControlImport(i);
    mAudioIn.resize(size_t(CountAudioImports()));
    for (long c = 0; c < CountAudioImports(); c++)
        mAudioIn[size_t(c)] = GetAudioImport(c);
    mAudioOut.resize(size_t(CountAudioExports()));
    for (long c = 0; c < CountAudioExports(); c++)
        mAudioOut[size_t(c)] = GetAudioExport(c);
}

void ZParametricBay::SampleRateAdjusted()
{
    for (auto& channel : mFilters)
        for (auto& filter : channel)
            filter->SetSampleRate(SampleRate());
    ForgetAppliedBands();
}

void ZParametricBay::MaxBufferAdjusted()
{
    mTempBuffer.reset(new ZBuffer(MaxBuffer(), "mTempBuffer"));
    mTempBuffer2.reset(new ZBuffer(MaxBuffer(), "mTempBuffer"));
}

void ZParametricBay::Reset()
{
    for (auto& channel : mFilters)
        for (auto& filter : channel)
            filter->Reset();
    ForgetAppliedBands();
    mStartAtSettings = true;
}

void ZParametricBay::Process(long long, unsigned long frames, long, long)
{
    // The first pass after a reset (a fresh bay, a resume) filters at the band and output settings
    // from its first frame: what came before, the settings it had then included, leaves no trace.
    const bool atOnce = mStartAtSettings;
    mStartAtSettings = false;
    for (long i = 0; i < mNumFilters; i++)
    {
        const bool f = Control(3 * i)->ReceivedFrames() != 0;
        const bool g = Control(3 * i + 1)->ReceivedFrames() != 0;
        const bool q = Control(3 * i + 2)->ReceivedFrames() != 0;
        if (atOnce)
            ApplyBand(i, true);
        else if (f || g || q)
            SetFilterParameters(i);
    }
    // The same level in dB gives the same gain: it is converted again only when it changes.
    const float level = ControlValue(mOutputGainPort);
    if (!mOutputTarget.known || std::memcmp(&level, &mOutputTarget.level, sizeof level) != 0)
        mOutputTarget = {std::pow(10.0f, level / 20.0f), level, true};
    const float target = mOutputTarget.gain;
    if (atOnce)
        mLastOutputGain = target;
    // A gain of exactly 1 from the first sample to the last gives every sample back as it is.
    const bool unity = mLastOutputGain == 1.0f && target == 1.0f;
    const bool gathered = mAudioIn.size() == size_t(mNumChannels) && mAudioOut.size() == size_t(mNumChannels);
    if (mNumChannels == 2 && gathered && mAudioIn[0]->ReceivedFrames() != 0 && mAudioIn[1]->ReceivedFrames() != 0 &&
        mActiveFilters[0].size() == size_t(mNumFilters))
    {
        // Both channels at once: their filters run side by side, band after band as for one channel.
        long active = 0;
        for (long i = 0; i < mNumFilters; i++)
            if (mFilterBypasses[size_t(i)]->DiscreteValue() == 0)
            {
                mActiveFilters[0][size_t(active)] = mFilters[0][size_t(i)].get();
                mActiveFilters[1][size_t(active)] = mFilters[1][size_t(i)].get();
                active++;
            }
        ZBuffer* temp[2] = {mTempBuffer.get(), mTempBuffer2.get()};
        const float* source[2];
        // When the input fills the whole scratch length and the export's buffer has that length, the
        // export's buffer serves as the scratch and the filters read the input where it lies: the same
        // samples without two copies.
        bool direct[2];
        for (long c = 0; c < 2; c++)
        {
            ZBuffer* in = mAudioIn[size_t(c)]->Buffer();
            ZBuffer* out = mAudioOut[size_t(c)]->Buffer();
            direct[c] = in->Count() >= temp[c]->Count() && out->Count() == temp[c]->Count() && out != in;
            if (direct[c])
            {
                temp[c] = out;
                source[c] = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            }
            else
            {
                temp[c]->Copy(in);
                source[c] = temp[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            }
        }
        ZParametricFilter::FilterCascade(mActiveFilters[0].data(), mActiveFilters[1].data(), active, source[0],
                                         source[1], temp[0]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(),
                                         temp[1]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(),
                                         temp[0]->Count());
        for (long c = 0; c < 2; c++)
        {
            if (!unity)
                mGain->Gain(temp[c], mLastOutputGain, target);
            ZSignalPort* out = mAudioOut[size_t(c)];
            if (!direct[c])
                out->Buffer()->Copy(temp[c]);
            out->SetReceivedFrames(frames);
        }
        mLastOutputGain = target;
        return;
    }
    for (long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* in = GetAudioImport(c);
        ZSignalPort* out = GetAudioExport(c);
        if (in->ReceivedFrames() == 0)
        {
            out->SetReceivedFrames(0);
            continue;
        }
        mTempBuffer->Copy(in->Buffer());
        for (long i = 0; i < mNumFilters; i++)
            if (mFilterBypasses[size_t(i)]->DiscreteValue() == 0)
                mFilters[size_t(c)][size_t(i)]->Filter(mTempBuffer.get(), mTempBuffer.get());
        if (!unity)
            mGain->Gain(mTempBuffer.get(), mLastOutputGain, target);
        out->Buffer()->Copy(mTempBuffer.get());
        out->SetReceivedFrames(frames);
    }
    mLastOutputGain = target;
}

void ZParametricBay::RouteInputChannel(long channel, ZBay* bay, long port)
{
    ZASSERT(channel < CountAudioImports());
    Route(GetAudioImport(channel)->Index(), bay, port);
}

void ZParametricBay::RouteOutputChannel(long channel, ZBay* bay, long port)
{
    ZASSERT(channel < CountAudioExports());
    bay->Route(port, this, GetAudioExport(channel)->Index());
}

void ZParametricBay::RouteFilterFreq(long band, ZBay* bay, long port)
{
    ZASSERT(band < mNumFilters);
    Route(GetControlImport(3 * band)->Index(), bay, port);
}

void ZParametricBay::RouteFilterGain(long band, ZBay* bay, long port)
{
    ZASSERT(band < mNumFilters);
    Route(GetControlImport(3 * band + 1)->Index(), bay, port);
}

void ZParametricBay::RouteFilterQ(long band, ZBay* bay, long port)
{
    ZASSERT(band < mNumFilters);
    Route(GetControlImport(3 * band + 2)->Index(), bay, port);
}

void RegisterParametricBay(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZParametricBayClass",
                                  new ZStandardCreator<ZParametricBay>(registry->App()));
}

} // namespace orvel
