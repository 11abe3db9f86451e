#pragma once
// Font activation for this process only (what ATS font activation with the local context gives on
// the Mac): the fonts of a file become available to the process's text drawing until deactivated.
// Thread: any; calls are serialised.

#include "platform/cf/CFURL.h"

#include <cstdint>
#include <string>

typedef uint32_t ATSFontContainerRef;
typedef uint32_t ATSOptionFlags;
typedef uint32_t ATSFontContext;
typedef uint32_t ATSFontFormat;

enum : uint32_t
{
    kATSFontContextLocal = 2,
    kATSFontFormatUnspecified = 0,
    kATSOptionFlagsDefault = 0,
};

// Activates the fonts of the file at `url` for this process. 0 with a container other than 0, or -1
// when the file cannot be read as a font (the container is then 0). The format and the reserved
// pointer are not used.
int32_t ATSFontActivateFromFileURL(CFURLRef url, ATSFontContext context, ATSFontFormat format, void* reserved,
                                   ATSOptionFlags options, ATSFontContainerRef* container);
// Deactivates a container; 0, or -1 for a container that is not active.
int32_t ATSFontDeactivate(ATSFontContainerRef container, void* reserved, ATSOptionFlags options);

namespace platform::ats
{
// Whether the fonts of the file at `path` are active for this process (for tests).
bool IsFontFileActive(const std::string& path);
} // namespace platform::ats
