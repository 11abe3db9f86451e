#include "platform/toolbox/resource_words.h"

namespace platform::toolbox
{

std::optional<std::vector<std::string>> ResourceWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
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
            size_t end = line.find_first_of(" \t\r", i);
            words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? line.size() : end;
        }
    }
    return words;
}

} // namespace platform::toolbox
