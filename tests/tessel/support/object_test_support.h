#pragma once
// Helpers for tests of framework objects: XML from compact text, the text an object writes of
// itself, the code and text of a thrown ZException, and messages and strings to send.

#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZObject.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"

#include <string>

// Test helpers that include this header take these names into their own namespace.
namespace tessel_test::objects
{

// The framework's XML dialect has no empty-element tags: each <tag .../> is spelled out first, as
// <tag ...></tag>. The tag is the run of letters and underscores after the '<'; an element is empty
// when the first '>' after it (with no '<' between) follows a '/'. Scanned by hand: this header is in
// many test files, and the regular-expression library would be compiled again in each.
inline std::string Expand(const std::string& compact)
{
    const auto isNameChar = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    std::string out;
    out.reserve(compact.size() + compact.size() / 4);
    size_t i = 0;
    while (i < compact.size())
    {
        size_t name = i + 1;
        while (name < compact.size() && isNameChar(compact[name]))
            ++name;
        const size_t close = compact[i] == '<' && name > i + 1 ? compact.find_first_of("<>", name) : std::string::npos;
        if (close == std::string::npos || compact[close] != '>' || compact[close - 1] != '/' || close - 1 < name)
        {
            out += compact[i++];
            continue;
        }
        out.append(compact, i, close - 1 - i); // "<tag attributes"
        out += "></";
        out.append(compact, i + 1, name - i - 1);
        out += '>';
        i = close + 1;
    }
    return out;
}

// The first element of compact XML text, its empty-element tags spelled out.
inline boost::shared_ptr<orvel::ZXMLElement> ReadXML(const std::string& compact)
{
    const std::string text = Expand(compact);
    orvel::ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

inline std::string Text(const orvel::ZString& s)
{
    orvel::Zboost_char_array bytes(s);
    return bytes.get() ? bytes.get() : "";
}

// The whole element an object writes of itself, as text.
inline std::string Written(orvel::ZObject& object)
{
    orvel::ZXMLElement holder("holder");
    holder.AddChildElement(object.Extract(), 0);
    return std::string(holder.mText, size_t(holder.mLength));
}

// "code text" of the ZException that `action` throws, or "(nothing)".
template <typename F> std::string Thrown(F action)
{
    try
    {
        action();
    }
    catch (const orvel::ZException& e)
    {
        return std::to_string(e.Code()) + " " + Text(e.Message());
    }
    return "(nothing)";
}

inline boost::shared_ptr<orvel::ZMessage> Message(long what)
{
    return boost::shared_ptr<orvel::ZMessage>(new orvel::ZMessage(what));
}

inline boost::shared_ptr<orvel::ZString> Str(const char* text)
{
    return boost::shared_ptr<orvel::ZString>(new orvel::ZString(text));
}

} // namespace tessel_test::objects
