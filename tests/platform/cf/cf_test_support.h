#pragma once
// Helpers shared by the Core Foundation tests: ownership of one reference, and strings from UTF-8.

#include "platform/cf/CFString.h"

#include <string>

namespace cftest
{

// Owns one reference for the length of a test (null is allowed).
template <typename Ref> class Owned
{
public:
    explicit Owned(Ref object = nullptr) : mObject(object) {}
    ~Owned()
    {
        if (mObject)
            CFRelease(mObject);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    operator Ref() const { return mObject; }
    Ref get() const { return mObject; }

private:
    Ref mObject;
};

inline CFStringRef MakeString(const std::string& text)
{
    return platform::cf::MakeStringFromUTF8(text);
}

inline std::string Text(CFStringRef s)
{
    return platform::cf::ToUTF8(s);
}

} // namespace cftest
