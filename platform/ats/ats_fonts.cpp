#include "platform/ats/ats_fonts.h"

#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>

namespace platform::ats
{

namespace
{

std::mutex sLock;
bool sInitialised = false;

// fontconfig is not shut down at exit: the text layer's font map still holds its caches then, and
// FcFini over caches in use aborts the process. The system takes the memory back.
std::map<ATSFontContainerRef, std::string> sActive;
ATSFontContainerRef sNextContainer = 1;

// fontconfig can only drop all application fonts at once, so the remaining ones are added again.
void RebuildApplicationFonts()
{
    FcConfig* config = FcConfigGetCurrent();
    FcConfigAppFontClear(config);
    for (const auto& [container, path] : sActive)
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
}

} // namespace

bool IsFontFileActive(const std::string& path)
{
    std::lock_guard<std::mutex> lock(sLock);
    FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    for (int i = 0; fonts && i < fonts->nfont; i++)
    {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            path == reinterpret_cast<const char*>(file))
            return true;
    }
    return false;
}

} // namespace platform::ats

using namespace platform::ats;

int32_t ATSFontActivateFromFileURL(CFURLRef url, ATSFontContext, ATSFontFormat, void*, ATSOptionFlags,
                                   ATSFontContainerRef* container)
{
    *container = 0;
    if (!url)
        return -1;
    const std::string path = url->AbsolutePath();
    std::lock_guard<std::mutex> lock(sLock);
    sInitialised = sInitialised || FcInit();
    if (!sInitialised ||
        !FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str())))
        return -1;
    *container = sNextContainer++;
    sActive[*container] = path;
    return 0;
}

int32_t ATSFontDeactivate(ATSFontContainerRef container, void*, ATSOptionFlags)
{
    std::lock_guard<std::mutex> lock(sLock);
    if (!sActive.erase(container))
        return -1;
    RebuildApplicationFonts();
    return 0;
}
