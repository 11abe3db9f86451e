#pragma once
// Helpers for tests of framework objects: XML from compact text, the text an object writes of
// itself, the code and text of a thrown ZException, and messages and strings to send.

#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZObject.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"

#include <regex>
#include <string>

// Test helpers that include this header take these names into their own namespace.
namespace tessel_test::objects
{

// The framework's XML dialect has no empty-element tags: each <tag .../> is spelled out first.
inline std::string Expand(const std::string& compact)
{
    static const std::regex empty("<([A-Za-z_]+)([^<>]*)/>");
    return std::regex_replace(compact, empty, "<$1$2></$1>");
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
