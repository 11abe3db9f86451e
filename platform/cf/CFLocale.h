#pragma once
// The user's locale, as far as our code needs it: the conventions for reading numbers.
// Thread: any; a locale never changes once made.

#include "CFString.h"

#include <string>

namespace platform::cf
{

// A locale by its POSIX name ("de_DE.UTF-8", "C"), with the decimal separator and the grouping
// separator that name's conventions use.
class CFLocale final : public CFObject
{
public:
    CFLocale(std::string name, std::string decimalSeparator, std::string groupingSeparator)
        : CFObject(kLocaleTypeID), mName(std::move(name)), mDecimalSeparator(std::move(decimalSeparator)),
          mGroupingSeparator(std::move(groupingSeparator))
    {
    }

    const std::string& Name() const { return mName; }
    const std::string& DecimalSeparator() const { return mDecimalSeparator; }   // UTF-8
    const std::string& GroupingSeparator() const { return mGroupingSeparator; } // UTF-8, may be empty

    // Reads the conventions of a POSIX locale name from the C library's locale data, without
    // touching the process's global locale. An unknown name gives the "C" conventions.
    static CFLocale* Create(const std::string& name);

private:
    std::string mName;
    std::string mDecimalSeparator;
    std::string mGroupingSeparator;
};

} // namespace platform::cf

CFTypeID CFLocaleGetTypeID();
// The user's locale for numbers: the first of LC_ALL, LC_NUMERIC and LANG that is set and not
// empty, else "C". The caller owns the result.
CFLocaleRef CFLocaleCopyCurrent();
