#pragma once
// The words of one line of the text resources we author (dialog item lists, dialogs, menus).

#include <optional>
#include <string>
#include <vector>

namespace platform::toolbox
{

// Bare words and double-quoted strings (kept with their quotes, no escapes), up to a '#' comment;
// none for a line with an open quote.
std::optional<std::vector<std::string>> ResourceWords(const std::string& line);

} // namespace platform::toolbox
