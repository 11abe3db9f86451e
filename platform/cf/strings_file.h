#pragma once
// The text tables of localized strings that bundles keep as "<table>.strings" files.
// Thread: any.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::cf
{

// Reads the "key" = "value"; entries of a .strings file (UTF-8, or UTF-16 with a byte-order mark),
// with /* */ and // comments and the escapes \" \\ \n \t \r and \Uxxxx in the quoted texts. Keys and
// values come out as UTF-8. Returns false on a syntax error, keeping the entries read before it.
bool ParseStringsFile(const std::vector<uint8_t>& bytes, std::map<std::string, std::string>* entries);

} // namespace platform::cf
