/*
 * Splits resource text into words, line by line, and turns single words into strings or 16-bit
 * numbers. ForEachResourceLine runs each line through ResourceWords and gives the result to its
 * callback, which can pass words on to ResourceQuoted and ResourceNumber. No state is kept between
 * calls.
 */
#include "platform/toolbox/resource_words.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace platform::toolbox
{

std::optional<std::vector<std::string>> ResourceWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        // The carriage return counts as blank, so text with CRLF line ends leaves none on a line's
        // last word.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')
            ++i;
        else if (line[i] == '#')
            break;
        else if (line[i] == '"')
        {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                return std::nullopt;
            words.push_back(line.substr(i, end - i + 1));
            i = end + 1;
        }
        else
        {
            // A bare word runs to the next blank, so a '#' or a quote inside it belongs to it: a#b
            // is one word.
            size_t end = line.find_first_of(" \t\r", i);
            words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? line.size() : end;
        }
    }
    return words;
}

bool ForEachResourceLine(const std::string& text, const std::function<bool(const std::vector<std::string>&)>& line)
{
    std::istringstream in(text);
    std::string one;
    while (std::getline(in, one))
    {
        const std::optional<std::vector<std::string>> words = ResourceWords(one);
        if (!words)
            return false;
        if (!words->empty() && !line(*words))
            return false;
    }
    return true;
}

std::optional<std::string> ResourceQuoted(const std::string& word)
{
    // Only the opening quote is checked; the last character is dropped as the closing one, which
    // holds for words made by ResourceWords.
    if (word.size() < 2 || word.front() != '"')
        return std::nullopt;
    return word.substr(1, word.size() - 2);
}

std::optional<int16_t> ResourceNumber(const std::string& word)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would reject
    // a good number.
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    // The `*end` test refuses trailing characters, as in 12x. An empty word needs its own test,
    // because strtol stops at its terminator and returns 0.
    if (word.empty() || *end || errno || v < INT16_MIN || v > INT16_MAX)
        return std::nullopt;
    return int16_t(v);
}

} // namespace platform::toolbox
