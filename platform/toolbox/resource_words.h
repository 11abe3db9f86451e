#pragma once
// The words of one line of the text resources we author (dialog item lists, dialogs, menus).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::toolbox
{

// Bare words and double-quoted strings (kept with their quotes, no escapes), up to a '#' comment;
// none for a line with an open quote.
std::optional<std::vector<std::string>> ResourceWords(const std::string& line);

// Calls `line` with the words of each line of `text` that has any, in order. False when a line has an
// open quote or `line` returns false for one (the rest is not read).
bool ForEachResourceLine(const std::string& text, const std::function<bool(const std::vector<std::string>&)>& line);

// A quoted word's text without its quotes; none for a bare word.
std::optional<std::string> ResourceQuoted(const std::string& word);

// A decimal word as a 16-bit number; none when it is not one or does not fit.
std::optional<int16_t> ResourceNumber(const std::string& word);

} // namespace platform::toolbox
