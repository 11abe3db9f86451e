#pragma once
// File names made from names the user typed (documents, regions, markers): the one place where such a
// name becomes a file name, so that whatever it holds the file lands in the folder meant for it.

#include <cstddef>
#include <string>

// File specifications hold names of up to 63 bytes.
constexpr size_t kMaxFileNameBytes = 63;

// The file name stem + suffix: '/', ':' (the separator of Mac names) and NUL in the stem become '-',
// and the stem is cut at a character boundary so the whole name, suffix kept, fits in limit bytes.
// False (out untouched) when the result would be empty, "." or "..", or the suffix alone does not fit.
bool RUR_SafeFileName(const std::string& stem, const std::string& suffix, std::string* out,
                      size_t limit = kMaxFileNameBytes);
