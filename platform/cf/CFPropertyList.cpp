/*
 * Converts property lists to and from CFData and turns parse failures into readable text. The two
 * C functions are thin wrappers: ReadPropertyList and WritePropertyList do the work on raw bytes
 * and a std::string, while the code here moves the bytes in and out of CFData. When reading fails,
 * the error code and line it reports are looked up in a table and joined into one message for the
 * caller.
 */
#include "CFPropertyList.h"

#include <string>
#include <vector>

namespace platform::cf
{

namespace
{

struct ErrorText
{
    PropertyListError error;
    const char* text;
};

// Searched by value, so the order of the entries is free. An error added to the enum needs an
// entry here too, or it gets the general text at the end of PropertyListErrorText.
const ErrorText kErrorTexts[] = {
    {PropertyListError::None, "no error"},
    {PropertyListError::NoContent, "the data holds no property list"},
    {PropertyListError::UnexpectedEnd, "the data ends inside the property list"},
    {PropertyListError::InvalidUTF8, "the text is not valid UTF-8"},
    {PropertyListError::UnsupportedEncoding, "the XML declaration names an encoding other than UTF-8"},
    {PropertyListError::MalformedMarkup, "malformed markup"},
    {PropertyListError::UnknownElement, "an element that property lists do not have"},
    {PropertyListError::MismatchedEndTag, "an end tag that does not match its element"},
    {PropertyListError::TextOutsideElement, "text where an element was expected"},
    {PropertyListError::ElementInsideText, "an element inside a text value"},
    {PropertyListError::BadEntity, "an unknown or malformed character reference"},
    {PropertyListError::MissingKey, "a dictionary value without a <key>"},
    {PropertyListError::KeyWithoutValue, "a dictionary <key> without a value"},
    {PropertyListError::BadInteger, "an <integer> that is not a whole number in range"},
    {PropertyListError::BadReal, "a <real> that is not a number"},
    {PropertyListError::BadDate, "a <date> not of the form YYYY-MM-DDTHH:MM:SSZ"},
    {PropertyListError::BadData, "<data> that is not valid base64"},
    {PropertyListError::TooDeep, "arrays and dictionaries nested too deeply"},
    {PropertyListError::TrailingContent, "content after the end of the property list"},
};

} // namespace

const char* PropertyListErrorText(PropertyListError error)
{
    for (const ErrorText& entry : kErrorTexts)
    {
        if (entry.error == error)
            return entry.text;
    }
    return "unknown property list error";
}

} // namespace platform::cf

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef propertyList)
{
    std::string xml;
    if (!platform::cf::WritePropertyList(propertyList, &xml))
        return nullptr;
    return new platform::cf::CFData(std::vector<uint8_t>(xml.begin(), xml.end()));
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags,
                                                  CFStringRef* errorString)
{
    using namespace platform::cf;
    PropertyListError error = PropertyListError::NoContent;
    int line = 1;
    CFPropertyListRef result = nullptr;
    if (xmlData)
        result = ReadPropertyList(xmlData->Bytes().data(), xmlData->Bytes().size(), &error, &line);
    // On success *errorString is left as it was, so the caller has to look at the result before
    // reading or releasing it.
    if (!result && errorString)
    {
        std::string message = "Malformed property list: " + std::string(PropertyListErrorText(error)) +
                              " on line " + std::to_string(line);
        *errorString = MakeStringFromUTF8(message);
    }
    return result;
}
