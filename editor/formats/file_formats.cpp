#include "editor/formats/file_formats.h"

namespace
{
// Constant-initialised: every member is ready before any static initialiser or thread runs.
constinit FileFormats sFileFormats;
} // namespace

FileFormats& TheFileFormats()
{
    return sFileFormats;
}
