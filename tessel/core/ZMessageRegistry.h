#pragma once
// Maps message names (as XML writes them) to message codes and back. One registry serves the whole
// library; it is made when the library loads and deleted when it unloads.
// Thread: filled before other threads look names up, then only read.

#include "tessel/core/ZMessageCodes.h"

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

namespace orvel
{

class ZString;

class ZMessageRegistry
{
public:
    static void ConstructRegistry();
    static void DeleteRegistry();
    static void RegisterMessages();

    // Throws ZException -1 "Message already defined" for a name that is taken.
    void AddMessage(const char* name, long what);
    // Throws ZException -1 "Message not found" for a name that is not registered.
    long MessageWhatFromString(const char* name) const;
    // The first name in byte order that carries `what`.
    bool MessageStringFromWhat(long what, boost::shared_ptr<ZString>& out) const;

private:
    std::map<std::string, long> mNames; // std::string orders byte-wise, as unsigned bytes
};

extern ZMessageRegistry* zmsgreg;

} // namespace orvel

extern "C" void InitMachOLibrary();
extern "C" void TerminateMachOLibrary();
