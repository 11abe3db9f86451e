#include "editor/common/rur_names.h"

bool RUR_SafeFileName(const std::string& stem, const std::string& suffix, std::string* out, size_t limit)
{
    if (suffix.size() > limit)
        return false;
    std::string name = stem;
    for (char& c : name)
        if (c == '/' || c == ':' || c == '\0')
            c = '-';
    const size_t room = limit - suffix.size();
    if (name.size() > room)
    {
        // A cut inside a UTF-8 character steps back to where that character starts.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    name += suffix;
    if (name.empty() || name == "." || name == "..")
        return false;
    *out = name;
    return true;
}
