/*
 * A static object builds and fills the table of message names at load and deletes it at unload.
 * The two exported functions at the end run the same steps on request, so each step is written to
 * be repeatable.
 */
#include "tessel/core/ZMessageRegistry.h"

#include "tessel/core/ZString.h"
#include "tessel/core/ZThrow.h"

namespace orvel
{

ZMessageRegistry* zmsgreg = nullptr;

namespace
{

// The library's load-time and unload-time work.
struct RegistryLifetime
{
    RegistryLifetime() { ZMessageRegistry::ConstructRegistry(); }
    ~RegistryLifetime() { ZMessageRegistry::DeleteRegistry(); }
} sRegistryLifetime;

} // namespace

void ZMessageRegistry::ConstructRegistry()
{
    // Calling this again starts afresh: names added beyond the built-in ones are lost, and
    // pointers to the old registry dangle.
    delete zmsgreg;
    zmsgreg = new ZMessageRegistry;
    RegisterMessages();
}

void ZMessageRegistry::DeleteRegistry()
{
    delete zmsgreg;
    // Null makes a second DeleteRegistry harmless, as when TerminateMachOLibrary runs before the
    // static destructor.
    zmsgreg = nullptr;
}

// Needs a registry without these names, since AddMessage throws on a repeat.
void ZMessageRegistry::RegisterMessages()
{
    for (long i = 0; i < kBuiltInMessageCount; i++)
        zmsgreg->AddMessage(kBuiltInMessages[i].name, kBuiltInMessages[i].what);
}

void ZMessageRegistry::AddMessage(const char* name, long what)
{
    if (!mNames.emplace(name, what).second)
        ZTHROW(-1, "Message already defined");
}

long ZMessageRegistry::MessageWhatFromString(const char* name) const
{
    // A null name counts as not found; it must not reach find, which would build a std::string
    // from it.
    auto found = name ? mNames.find(name) : mNames.end();
    if (found == mNames.end())
        ZTHROW(-1, "Message not found");
    return found->second;
}

bool ZMessageRegistry::MessageStringFromWhat(long what, boost::shared_ptr<ZString>& out) const
{
    for (const auto& [name, code] : mNames)
    {
        if (code == what)
        {
            out.reset(new ZString(name.c_str()));
            return true;
        }
    }
    return false;
}

} // namespace orvel

void InitMachOLibrary()
{
    orvel::ZMessageRegistry::ConstructRegistry();
}

void TerminateMachOLibrary()
{
    orvel::ZMessageRegistry::DeleteRegistry();
}
