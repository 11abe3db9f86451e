#pragma once
// The document layer's file reads and writes: a chosen file's path, a whole small file read with a
// size bound, and a save that writes a temporary file beside the target and renames it over it, so
// that a failed save leaves the old file whole. Failures throw ZException -1 with a text that says
// what failed.
// Thread: any.

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <string>

namespace orvel
{

class ZFile;

// The file's path in the file system; throws when the file has no location.
std::string DocumentFilePath(const boost::shared_ptr<ZFile>& file);
// Throws when the file cannot be read or holds more than limit bytes.
std::string ReadDocumentFile(const std::string& path, size_t limit);
void ReplaceDocumentFile(const std::string& path, const std::string& contents);

} // namespace orvel
