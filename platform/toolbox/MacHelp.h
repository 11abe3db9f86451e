#pragma once
// Help tags: a small window of text shown below a hot rectangle until the mouse leaves it. Main thread
// only.

#include "platform/base/byte_order.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"

#include <cstdint>

typedef uint32_t HMContentType;
typedef int16_t HMTagDisplaySide;
typedef int32_t Duration; // milliseconds when positive

constexpr HMContentType kHMNoContent = platform::FourCC("none");
constexpr HMContentType kHMCFStringContent = platform::FourCC("cfst");
constexpr HMContentType kHMPascalStrContent = platform::FourCC("pstr");

enum : HMTagDisplaySide
{
    kHMDefaultSide = 0,
    kHMOutsideBottomCenterAligned = 14,
};

struct HMHelpContent
{
    HMContentType contentType;
    union
    {
        CFStringRef tagCFString;
        Str255 tagString;
    } u;
};

struct HMHelpContentRec
{
    int32_t version;
    Rect absHotRect; // global
    HMTagDisplaySide tagSide;
    HMHelpContent content[2]; // the tag's text, then the text shown with Command held (not used here)
};

OSStatus HMDisplayTag(const HMHelpContentRec* content);
OSStatus HMHideTag();
OSStatus HMGetTagDelay(Duration* delay);
OSStatus HMSetTagDelay(Duration delay);
