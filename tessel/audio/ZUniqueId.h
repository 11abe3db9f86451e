#pragma once
// An identity that survives copying: a 128-bit UUID the system makes when the identifier is
// constructed. Identifiers assigned from one another refer to one UUID object, so they stay
// equivalent for their whole lives; every edit decision list holds one, shared by its copies.
// Thread: any; the 128-bit value of a UUID object never changes.

#include "platform/cf/CFUUID.h"

#include <boost/shared_ptr.hpp>
#include <memory>

namespace orvel
{

class ZString;

class ZUniqueId
{
public:
    // A new UUID: each construction gives a new value.
    ZUniqueId();
    ZUniqueId(const ZUniqueId&) = delete;
    virtual ~ZUniqueId();

    // The UUID's text in a new string on each call: 36 characters, groups of 8, 4, 4, 4 and 12
    // upper-case hexadecimal digits separated by hyphens.
    virtual boost::shared_ptr<ZString> getString() const;
    // True when both hold the same 128-bit value.
    virtual bool IsEquivalent(const ZUniqueId& other) const;
    // Assigns through the virtual AssignFrom and returns this identifier.
    virtual ZUniqueId& operator=(const ZUniqueId& other);
    // Makes this identifier refer to other's UUID object.
    virtual void AssignFrom(const ZUniqueId& other);

private:
    // The UUID object, released when the last identifier referring to it goes: identifiers that
    // share it through AssignFrom keep it alive, whichever of them was made first.
    std::shared_ptr<const platform::cf::CFUUID> mUUID;
};

} // namespace orvel
