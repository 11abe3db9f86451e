#pragma once
// File names made from names the user typed (documents, regions, markers): the one place where such a
// name becomes a file name, so that whatever it holds the file lands in the folder meant for it.

#include <cstddef>
#include <string>

// A Linux file name holds up to 255 bytes (an FSSpec carries a name longer than 63 bytes
// in its catalog form, which reaches the file under its whole name).
constexpr size_t kMaxFileNameBytes = 255;

// The file name stem + suffix: '/', ':' (the separator of Mac names) and NUL in the stem become '-',
// and the stem is cut at a character boundary so the whole name, suffix kept, fits in limit bytes.
// False (out untouched) when the result would be empty, "." or "..", or the suffix alone does not fit.
bool RUR_SafeFileName(const std::string& stem, const std::string& suffix, std::string* out,
                      size_t limit = kMaxFileNameBytes);
