#pragma once
// A network of element bays feeding one restoration bay, built from XML by registry name and run host
// block by host block through a signal looper: what the tests of the restoration bays drive.

#include "baylib/common/ZSignalLooper.h"
#include "tests/tessel/support/tessel_test_app.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace restoration_test
{

class RigApp : public tessel_test::TestPlugin
{
public:
    RigApp();
};

// One element bay routed into an import of the bay: a float element, or (length > 0) a buffer element.
struct Control
{
    std::string name;
    long import;
    float value;
    unsigned long length = 0;
};

// The controls a network of that class gives its bay, with the network's usual values.
std::vector<Control> DefaultControls(const std::string& cls, long channels);
// The import index of the bay's "On" port.
long OnImport(const std::string& cls, long channels);

std::string NetworkXML(const std::string& cls, long channels, const std::vector<Control>& controls);

class Rig
{
public:
    Rig(RigApp& app, const std::string& cls, long channels, unsigned long pass = 512,
        std::vector<Control> controls = {}, float rate = 44100.0f);
    // A rig around an existing network (a copy of another rig's, for one).
    Rig(RigApp& app, boost::shared_ptr<orvel::ZSignalBay> net, long channels, unsigned long pass, float rate);
    ~Rig();

    orvel::ZSignalBay& Bay() const;
    boost::shared_ptr<orvel::ZElement> Find(const char* name) const;
    void SetChoice(const char* name, long index);
    void SetFloat(const char* name, float value);
    // Runs the input through the network in host blocks of `block` frames; returns each channel's output.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& input, unsigned long block = 0);

    orvel::ZSignalLooper mLooper;
    boost::shared_ptr<orvel::ZSignalBay> mNet;
    long mChannels;
    unsigned long mPass;
};

// Amplitude of the component at `hz` in x[start, end): the projection on a sine and a cosine.
double Amplitude(const std::vector<float>& x, double hz, double rate, size_t start, size_t end);
double Energy(const std::vector<float>& x, size_t start, size_t end);

} // namespace restoration_test
