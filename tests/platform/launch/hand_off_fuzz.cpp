// libFuzzer target for the hand-off message reader: any bytes a peer sends, in any number of pieces,
// are judged the same way as the whole, and whatever is taken as a message decodes into files that
// encode back to exactly those bytes.
// Built with ZEPH_FUZZ (tools/fuzz platform/launch).

#include "platform/launch/hand_off.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace platform::launch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t length = 0;
    const HandOffProgress whole = HandOffMessageProgress(bytes, &length);
    if (whole == HandOffProgress::Complete && length > bytes.size())
        __builtin_trap();
    // Every prefix of a message is incomplete, never malformed or complete early; a malformed input
    // stays malformed however much follows.
    if (whole == HandOffProgress::Complete && length > 0 &&
        HandOffMessageProgress(bytes.substr(0, length - 1), nullptr) != HandOffProgress::Incomplete)
        __builtin_trap();
    if (whole != HandOffProgress::Malformed &&
        HandOffMessageProgress(bytes.substr(0, size / 2), nullptr) == HandOffProgress::Malformed)
        __builtin_trap();
    std::vector<std::string> files;
    if (DecodeHandOff(bytes, &files))
    {
        if (whole != HandOffProgress::Complete || length != bytes.size() || EncodeHandOff(files) != bytes)
            __builtin_trap();
    }
    if (whole == HandOffProgress::Complete && DecodeHandOff(bytes.substr(0, length), &files) &&
        EncodeHandOff(files) != bytes.substr(0, length))
        __builtin_trap();
    return 0;
}
