#pragma once
// Helpers for the MIDI client and manager tests: a handler that records the ZMIDI* messages its
// looper hands it, and the bytes of a sent packet as text.

#include "platform/midi/headless/test_midi.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"

#include <cstdio>
#include <string>
#include <vector>

namespace midi_test
{

// "145 ch3 w60 a100 b0 t1500" for a message of the ZMIDI* family; items that are missing read "-".
inline std::string Describe(const orvel::ZMessage& m)
{
    unsigned char channel = 0, which = 0, amount = 0;
    unsigned short big = 0;
    unsigned long long time = 0;
    std::string out = std::to_string(m.what);
    out += m.FindObject("Channel", channel) ? " ch" + std::to_string(channel) : " ch-";
    out += m.FindObject("Which", which) ? " w" + std::to_string(which) : " w-";
    out += m.FindObject("Amount", amount) ? " a" + std::to_string(amount) : " a-";
    out += m.FindObject("BigAmount", big) ? " b" + std::to_string(big) : " b-";
    out += m.FindObject("Timestamp", time) ? " t" + std::to_string(time) : " t-";
    return out;
}

class RecordingHandler : public orvel::ZHandler
{
public:
    explicit RecordingHandler(orvel::ZLooper* looper) : ZHandler("recorder", looper) {}
    void HandleZMessage(boost::shared_ptr<orvel::ZMessage> message) override
    {
        seen.push_back(Describe(*message));
        objects.push_back(message.get());
    }
    std::vector<std::string> seen;
    std::vector<const orvel::ZMessage*> objects;
};

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (uint8_t b : bytes)
    {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", b);
        out += (out.empty() ? "" : " ") + std::string(two);
    }
    return out;
}

inline std::vector<std::string> SentHex(MIDIEndpointRef destination)
{
    std::vector<std::string> out;
    for (const auto& packet : platform::midi::test::Sent(destination))
        out.push_back(Hex(packet));
    return out;
}

} // namespace midi_test
