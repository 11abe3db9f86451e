/*
 * Writes a small signal network as XML text, wires it between a looper's input and output, and
 * drives it block by block so tests can examine the samples. DefaultControls picks the controls
 * and their import slots, NetworkXML turns them into bays, routes and published ports, and Build
 * parses the text into the network a Rig holds. The Rig constructor finishes its routing before
 * Initialize; elements can then be changed between calls to Run.
 */
#include "tests/signalbays/restoration/restoration_rig.h"

#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZXMLElement.h"

#include <cmath>
#include <cstdio>

using namespace orvel;

namespace restoration_test
{

RigApp::RigApp()
{
    RegisterSignalBayClasses(ClassRegistry());
}

// Imports 0 to n - 1 carry the audio, so controls start at import n. A class name not listed here
// gets the broad band layout: with n = 2, thresholds at imports 2 and 3 and one reductions buffer
// at 4.
std::vector<Control> DefaultControls(const std::string& cls, long n)
{
    if (cls == "ZNoiseGateBayClass" || cls == "ZNoiseGateBayAdvClass")
        return {{"NoiseGateThreshold", n, -40.0f}, {"NoiseGateReduction", n + 1, 2.0f}};
    if (cls == "ZHumReductionBayClass" || cls == "ZHumReductionBayLinPhClass")
        return {{"HumFrequency", n, 60.0f}, {"HumQ", n + 1, 20.0f}, {"HumDepth", n + 2, 20.0f},
                {"RumbleFrequency", n + 3, 20.0f}};
    if (cls == "ZClickAndCrackleBayClass")
        return {{"CrackleThreshold", n, 14.0f}, {"ClickThreshold", n + 1, 3.0f}};
    if (cls == "ZClickRemovalBayClass")
        return {{"ClickThreshold", n, -20.0f}, {"ClickSensitivity", n + 1, 0.5f}};
    std::vector<Control> controls;
    for (long c = 0; c < n; c++)
        controls.push_back({"BroadBandThresholds" + std::to_string(c), n + c, 0.0f, 513});
    controls.push_back({"BroadBandReductions", 2 * n, 0.0f, 513});
    return controls;
}

// The port sits just past the class's controls, so these offsets must move with DefaultControls:
// two broad band channels fill imports 2 to 4, giving 2 * 2 + 1 = 5.
long OnImport(const std::string& cls, long n)
{
    if (cls == "ZBroadBandReductionBayClass")
        return 2 * n + 1;
    if (cls == "ZHumReductionBayClass" || cls == "ZHumReductionBayLinPhClass")
        return n + 4;
    return n + 2;
}

std::string NetworkXML(const std::string& cls, long n, const std::vector<Control>& controls)
{
    std::string bays, routes, publish;
    for (const Control& control : controls)
    {
        char value[64];
        // Nine significant digits let a float survive the trip through text unchanged.
        std::snprintf(value, sizeof value, "%.9g", double(control.value));
        bays += "<bay name=\"e" + control.name + "\" class=\"ZElementBayClass\"><element name=\"" + control.name;
        if (control.length)
            bays += "\" type=\"ZBUFFER\"><buffer name=\"b\" length=\"" + std::to_string(control.length) +
                    "\"></buffer></element></bay>";
        else
            bays += "\" type=\"ZFLOAT\" floatvalue=\"" + std::string(value) +
                    "\" min=\"-1000\" max=\"1000\"></element></bay>";
        routes += "<route outbay=\"e" + control.name + "\" export=\"0\" inbay=\"bay\" import=\"" +
                  std::to_string(control.import) + "\"></route>";
    }
    // Publishing exposes the inner bay's audio ports on the outer network under the same numbers,
    // which the Rig constructor then routes to.
    for (long c = 0; c < n; c++)
        publish += "<publish bay=\"bay\" import=\"" + std::to_string(c) + "\"></publish>";
    for (long c = 0; c < n; c++)
        publish += "<publish bay=\"bay\" export=\"" + std::to_string(c) + "\"></publish>";
    return "<bay name=\"net\" class=\"ZSignalBayClass\"><bays>" + bays + "<bay name=\"bay\" class=\"" + cls +
           "\" numchannels=\"" + std::to_string(n) + "\"></bay></bays><routes>" + routes + "</routes>" + publish +
           "</bay>";
}

namespace
{

boost::shared_ptr<ZSignalBay> Build(RigApp& app, const std::string& cls, long n, std::vector<Control> controls)
{
    if (controls.empty())
        controls = DefaultControls(cls, n);
    const std::string text = NetworkXML(cls, n, controls);
    ZXMLDocument doc(text.data(), int(text.size()));
    return boost::shared_ptr<ZSignalBay>(new ZSignalBay(doc.GetChildElement(0), &app));
}

} // namespace

Rig::Rig(RigApp& app, const std::string& cls, long channels, unsigned long pass, std::vector<Control> controls,
         float rate)
    : Rig(app, Build(app, cls, channels, controls), channels, pass, rate)
{
}

Rig::Rig(RigApp& app, boost::shared_ptr<ZSignalBay> net, long channels, unsigned long pass, float rate)
    : mLooper(&app), mNet(net), mChannels(channels), mPass(pass)
{
    mLooper.SetDriverModel(std::make_shared<ZSignalDriver>());
    mLooper.SetBufferSizes(pass, pass);
    mLooper.SetSampleRate(rate);
    mNet->SetLooper(&mLooper);
    for (long c = 0; c < channels; c++)
        mNet->Route(c, mLooper.InputBay(), c);
    for (long c = 0; c < channels; c++)
        mLooper.OutputBay()->Route(c, mNet.get(), c);
    mLooper.Initialize();
    mLooper.ProcessMessages();
}

Rig::~Rig()
{
    mLooper.Stop();
    // The network is shared and may outlive this rig, so it must not keep a pointer to a looper
    // about to be destroyed.
    mNet->SetLooper(nullptr);
}

ZSignalBay& Rig::Bay() const
{
    // NetworkXML gives the inner bay this name; a network passed in ready-made needs a bay of the
    // same name.
    return *boost::static_pointer_cast<ZSignalBay>(mNet->FindBay("bay"));
}

boost::shared_ptr<ZElement> Rig::Find(const char* name) const
{
    // A copied network has no element group of its own: its bay's group holds the bay's elements.
    boost::shared_ptr<ZElement> found;
    if (mNet->Element())
        mNet->Element()->GetElement(ZString(name), found);
    if (!found && Bay().Element())
        Bay().Element()->GetElement(ZString(name), found);
    return found;
}

void Rig::SetChoice(const char* name, long index)
{
    // The result is used unchecked, so the name must exist in the network.
    Find(name)->SetDiscrete(index, false, nullptr);
    mLooper.ProcessMessages();
}

void Rig::SetFloat(const char* name, float value)
{
    Find(name)->SetZFloat(value, false, nullptr);
    mLooper.ProcessMessages();
}

// Input needs mChannels channels, each no shorter than the first, whose length sets the frame
// count. With 1300 samples and a block of 512, 1300 / 512 * 512 = 1024 frames come back and the
// last 276 are ignored.
std::vector<std::vector<float>> Rig::Run(const std::vector<std::vector<float>>& input, unsigned long block)
{
    if (block == 0)
        block = mPass;
    // Whole blocks only; a block the looper has not delivered stays silent. The output is sized once
    // and read into in place: growing it block by block copied it over and over.
    const size_t frames = input[0].size() / block * block;
    std::vector<std::vector<float>> output(size_t(mChannels), std::vector<float>(frames, 0.0f));
    for (size_t start = 0; start < frames; start += block)
    {
        for (long c = 0; c < mChannels; c++)
            mLooper.Write(input[size_t(c)].data() + start, block, c);
        mLooper.ProcessMessages();
        mLooper.ProcessInputToOutput(block);
        for (long c = 0; c < mChannels; c++)
            if (mLooper.FramesReadable(c) >= block)
                mLooper.Read(output[size_t(c)].data() + start, block, c);
    }
    return output;
}

// Combining both projections makes the result independent of phase. A sine of amplitude 0.5 over
// 1000 samples holding whole periods gives s = 250 and c = 0, hence 2 * 250 / 1000 = 0.5; a range
// that cuts a period short gives an approximation. The range must not be empty, as its length is
// the divisor.
double Amplitude(const std::vector<float>& x, double hz, double rate, size_t start, size_t end)
{
    double s = 0.0, c = 0.0;
    for (size_t i = start; i < end; i++)
    {
        const double w = 2.0 * M_PI * hz * double(i) / rate;
        s += double(x[i]) * std::sin(w);
        c += double(x[i]) * std::cos(w);
    }
    const double n = double(end - start);
    return 2.0 * std::sqrt(s * s + c * c) / n;
}

// The sum is not divided by the length, so compare ranges of equal size; an empty range gives 0.
double Energy(const std::vector<float>& x, size_t start, size_t end)
{
    double e = 0.0;
    for (size_t i = start; i < end; i++)
        e += double(x[i]) * double(x[i]);
    return e;
}

} // namespace restoration_test
