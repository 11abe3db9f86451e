#pragma once
// Text conversions inside platform/cf: Mac Roman, UTF-8 and case mapping over UTF-16 units.
// Other services reach them through CFString.h. Thread: any.

#include "CFString.h"

#include <string>
#include <string_view>

namespace platform::cf
{

// UTF-8 to UTF-16. Strict (lenient false): false on any invalid or overlong sequence. Lenient:
// each bad sequence becomes U+FFFD.
bool DecodeUTF8(std::string_view bytes, std::u16string& out, bool lenient);
// UTF-8 in which a byte that is not part of a character stands for its Mac Roman character.
void DecodeUTF8OrMacRoman(std::string_view bytes, std::u16string& out);
// UTF-16 to UTF-8. Strict: false on an unpaired surrogate. Lenient: it becomes U+FFFD.
bool EncodeUTF8(std::u16string_view units, std::string& out, bool lenient);
void AppendUTF8(std::string& out, char32_t c);
// Unicode's simple, locale-independent case mapping; the length never changes.
std::u16string ChangeCase(std::u16string_view units, bool upper);

} // namespace platform::cf
