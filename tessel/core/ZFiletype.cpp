/*
 * Builds and edits the record of one document kind from separate texts, another record or an XML
 * element. The constructors other than the copy constructor fill the fields through the setters.
 * The three C strings are malloc blocks owned by the object, so they change through Replace and
 * are freed in the destructor.
 */
#include "tessel/core/ZFiletype.h"

#include "platform/base/byte_order.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <cstdlib>
#include <cstring>

namespace orvel
{

namespace
{

void Replace(char*& field, const char* text)
{
    // Copied before the old block is freed, so text may point into the field's own current string.
    char* copy = ZString::CopyCString(text);
    std::free(field);
    field = copy;
}

} // namespace

ZFiletype::ZFiletype() = default;

// Duplicates the C strings because each object frees its own; shared pointers would be freed
// twice.
ZFiletype::ZFiletype(const ZFiletype& other)
    : docclass(ZString::CopyCString(other.docclass)), mimetype(ZString::CopyCString(other.mimetype)),
      mactype(other.mactype), winext(ZString::CopyCString(other.winext)), description(other.description)
{
}

ZFiletype::ZFiletype(const char* documentClass, const char* descriptionText, const char* extension,
                     const char* mimeType, const char* macType)
{
    SetDescription(descriptionText);
    // A null argument leaves its field at the default, null or 0.
    if (documentClass)
        SetDocumentClass(documentClass);
    if (extension)
        SetFileExtension(extension);
    if (mimeType)
        SetMimeType(mimeType);
    if (macType)
        SetMacType(macType);
}

ZFiletype::ZFiletype(boost::shared_ptr<ZXMLElement> xml)
{
    if (!xml->IsName("filetype"))
        ZTHROW(-1, "ZFileType::ZFileType,  XML tag is not a <filetype>.");
    if (const char* value = xml->GetValue("docclass"))
        SetDocumentClass(value);
    if (const char* value = xml->GetValue("winext"))
        SetFileExtension(value);
    if (const char* value = xml->GetValue("mactype"))
        SetMacType(value);
    if (const char* value = xml->GetValue("mimetype"))
        SetMimeType(value);
    if (const char* value = xml->GetValue("description"))
        SetDescription(value);
}

ZFiletype::~ZFiletype()
{
    std::free(docclass);
    std::free(winext);
    std::free(mimetype);
}

void ZFiletype::SetDocumentClass(const char* text)
{
    Replace(docclass, text);
}

void ZFiletype::SetFileExtension(const char* text)
{
    Replace(winext, text);
}

void ZFiletype::SetMimeType(const char* text)
{
    Replace(mimetype, text);
}

void ZFiletype::SetMacType(const char* text)
{
    // Checked before the assignment because CodeOf answers 0 for other lengths, which would wipe a
    // code set earlier.
    if (text && std::strlen(text) == 4)
        mactype = CodeOf(text);
}

void ZFiletype::SetDescription(const char* text)
{
    description = ZString(text);
}

uint32_t ZFiletype::CodeOf(const char* text)
{
    if (!text || std::strlen(text) != 4)
        return 0;
    // "TEXT" gives 0x54455854 whatever the host's byte order.
    return platform::ReadBE32(reinterpret_cast<const uint8_t*>(text));
}

} // namespace orvel
