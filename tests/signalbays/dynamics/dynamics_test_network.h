#pragma once
// A network of element bays and one processing bay, read from XML, between the boundary bays of a
// host-driven signal looper: what the dynamics bays' tests run.

#include "baylib/common/ZSignalLooper.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dynamics_test
{

using namespace orvel;

inline boost::shared_ptr<ZXMLElement> ReadXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

inline std::string ToText(boost::shared_ptr<ZXMLElement> element)
{
    ZXMLDocument doc;
    doc.AddChildElement(element, 0);
    return std::string(doc.mText, size_t(doc.mLength));
}

class App : public tessel_test::TestPlugin
{
public:
    App()
    {
        RegisterSignalBayClasses(ClassRegistry());
    }
};

// An element bay carrying a float element of that name, routed into import `import` of "dut".
struct Control
{
    std::string name;
    float value, min, max;
    long import; // -1: not routed
};

// "net" holding the bay under test "dut" (its "bay" attributes given) and one element bay per control;
// the bay's first `channels` imports and exports are published.
inline std::string NetworkXML(const std::string& bayAttributes, long channels, const std::vector<Control>& controls)
{
    std::string xml = "<bay name=\"net\" class=\"ZSignalBayClass\"><bays><bay name=\"dut\" " + bayAttributes + "></bay>";
    for (const Control& c : controls)
        xml += "<bay name=\"e" + c.name + "\" class=\"ZElementBayClass\"><element name=\"" + c.name +
               "\" type=\"ZFLOAT\" floatvalue=\"" + std::to_string(c.value) + "\" min=\"" + std::to_string(c.min) +
               "\" max=\"" + std::to_string(c.max) + "\"></element></bay>";
    xml += "</bays><routes>";
    for (const Control& c : controls)
        if (c.import >= 0)
            xml += "<route outbay=\"e" + c.name + "\" export=\"0\" inbay=\"dut\" import=\"" + std::to_string(c.import) +
                   "\"></route>";
    xml += "</routes>";
    for (long c = 0; c < channels; c++)
        xml += "<publish bay=\"dut\" import=\"" + std::to_string(c) + "\"></publish>";
    for (long c = 0; c < channels; c++)
        xml += "<publish bay=\"dut\" export=\"" + std::to_string(c) + "\"></publish>";
    return xml + "</bay>";
}

inline boost::shared_ptr<ZSignalBay> BuildNetwork(App& app, const std::string& xml)
{
    return boost::shared_ptr<ZSignalBay>(new ZSignalBay(ReadXML(xml), &app));
}

// A signal looper driven by the host in blocks of `block` frames (the pass size too).
class Engine
{
public:
    Engine(App& app, boost::shared_ptr<ZSignalBay> net, long channels, unsigned long block = 512,
           float rate = 44100.0f)
        : mLooper(&app), mNet(net), mChannels(channels)
    {
        mLooper.SetDriverModel(std::make_shared<ZSignalDriver>());
        mLooper.SetBufferSizes(block, block);
        mLooper.SetSampleRate(rate);
        mNet->SetLooper(&mLooper);
        for (long c = 0; c < channels; c++)
            mNet->Route(c, mLooper.InputBay(), c);
        for (long c = 0; c < channels; c++)
            mLooper.OutputBay()->Route(c, mNet.get(), c);
        mLooper.Initialize();
    }
    ~Engine()
    {
        mLooper.Stop();
        mNet->SetLooper(nullptr);
    }

    // Runs `frames` frames of signal(c, i) from frame `start` in host blocks; returns the outputs.
    std::vector<std::vector<float>> Run(long start, long frames, const std::function<float(long, long)>& signal,
                                        unsigned long block)
    {
        auto outputs = std::vector<std::vector<float>>(size_t(mChannels));
        std::vector<float> in(block), out(block);
        for (long done = 0; done < frames; done += long(block))
        {
            for (long c = 0; c < mChannels; c++)
            {
                for (unsigned long i = 0; i < block; i++)
                    in[i] = signal(c, start + done + long(i));
                mLooper.Write(in.data(), block, c);
            }
            mLooper.ProcessMessages();
            if (mLooper.FramesReadable(0) < block)
                mLooper.ProcessInputToOutput(block);
            for (long c = 0; c < mChannels; c++)
            {
                out.assign(block, 0.0f);
                if (mLooper.FramesReadable(c) >= block)
                    mLooper.Read(out.data(), block, c);
                outputs[size_t(c)].insert(outputs[size_t(c)].end(), out.begin(), out.end());
            }
        }
        mLooper.ProcessMessages();
        return outputs;
    }

    ZSignalLooper mLooper;
    boost::shared_ptr<ZSignalBay> mNet;
    long mChannels;
};

inline boost::shared_ptr<ZElement> Find(ZSignalBay& net, const char* name)
{
    boost::shared_ptr<ZElement> found;
    net.Element()->GetElement(ZString(name), found);
    return found;
}

// RMS of v[from, to).
inline double Rms(const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; i++)
        sum += double(v[i]) * double(v[i]);
    return std::sqrt(sum / double(to - from));
}

inline double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

} // namespace dynamics_test
