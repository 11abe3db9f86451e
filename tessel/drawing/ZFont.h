#pragma once
// A font as views and the drawing context use it: a typeface name, a point size and a bold flag.
// Read from a "font" element ("typeface", "height"). Held through boost::shared_ptr.

#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZXMLElement;

class ZFont
{
public:
    // "Arial" at 12 points, not bold.
    ZFont();
    // Height 12 to begin with, then "typeface" and "height" (absent: -1). A missing typeface keeps
    // "Arial".
    explicit ZFont(boost::shared_ptr<ZXMLElement> element);
    virtual ~ZFont() = default;

    // Point size; the drawing context uses its low 16 bits.
    int32_t Height() const { return mHeight; }
    void SetHeight(int32_t height) { mHeight = height; }
    bool Bold() const { return mBold != 0; }
    void SetBold(bool bold) { mBold = bold ? 1 : 0; }
    const ZString& Typeface() const { return mTypeface; }
    void SetTypeface(const ZString& typeface) { mTypeface = typeface; }

private:
    int32_t mHeight = 12;
    int32_t mBold = 0;
    ZString mTypeface;
};

} // namespace orvel
