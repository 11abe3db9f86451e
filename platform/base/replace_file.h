#pragma once
// Replacing a file's contents all at once: the new contents go to a temporary file next to the old
// one, which is synced to the disk and then renamed over it, so that a crash or a full disk leaves
// either the old file or the new one, whole. Every save goes through here. Thread: any.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform
{

// Writes `contents` to `path` as above, the new file with the permission bits `mode`. 0 on success;
// otherwise the errno of the step that failed, with the old file untouched and no temporary left.
int ReplaceFileContents(const std::string& path, std::string_view contents, mode_t mode);

} // namespace platform
