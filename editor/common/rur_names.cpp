/*
 * Builds a file name from a typed stem and a suffix, replacing separators and cutting the stem to
 * fit.
 */
#include "editor/common/rur_names.h"

#include "platform/base/utf8_cut.h"

bool RUR_SafeFileName(const std::string& stem, const std::string& suffix, std::string* out, size_t limit)
{
    if (suffix.size() > limit)
        return false;
    std::string name = stem;
    for (char& c : name)
        if (c == '/' || c == ':' || c == '\0')
            c = '-';
    // The test above keeps this from wrapping; ".wav" leaves 251 of 255 bytes.
    const size_t room = limit - suffix.size();
    name.resize(platform::UTF8PrefixLength(name, room));
    name += suffix;
    if (name.empty() || name == "." || name == "..")
        return false;
    *out = name;
    return true;
}
