/*
 * Keeps the texts of a file kind as malloc copies owned by one object, so neither a copied
 * ZFiletype nor a caller's buffer shares memory with it. The constructors fill the fields from
 * another object, from arguments or from XML, the setters swap single fields, and the destructor
 * frees the three raw texts.
 */
#include "tessel/common/ZFiletype.h"

#include "tessel/common/ZThrow.h"
#include "tessel/common/ZXMLElement.h"

#include <cstdlib>
#include <cstring>

namespace orvel
{

namespace
{

char* CopyText(const char* text)
{
    return text ? strdup(text) : nullptr;
}

void ReplaceText(char*& field, const char* text)
{
    // Copies before freeing, so a caller may pass the field's own current text.
    char* copy = CopyText(text);
    std::free(field);
    field = copy;
}

} // namespace

uint32_t ZFiletype::MacTypeCode(const char* text)
{
    if (!text || std::strlen(text) != 4)
        return 0;
    // Unsigned bytes keep characters above 0x7F from sign-extending into the higher bytes. "TEXT"
    // gives 0x54455854.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

ZFiletype::ZFiletype() = default;

ZFiletype::ZFiletype(const ZFiletype& other)
    : mDocumentClass(CopyText(other.mDocumentClass)), mMimeType(CopyText(other.mMimeType)),
      mMacType(other.mMacType), mFileExtension(CopyText(other.mFileExtension)),
      mDescription(other.mDescription)
{
}

ZFiletype::ZFiletype(const char* documentClass, const char* description, const char* extension,
                     const char* mimeType, const char* macType)
{
    if (description)
        mDescription.AssignFrom(description);
    mDocumentClass = CopyText(documentClass);
    mFileExtension = CopyText(extension);
    mMimeType = CopyText(mimeType);
    mMacType = MacTypeCode(macType);
}

ZFiletype::ZFiletype(boost::shared_ptr<ZXMLElement> xml)
{
    // Throws before any text is copied: the destructor does not run for a constructor that throws,
    // so copies made earlier would leak.
    if (!xml || !xml->IsName("filetype"))
        ZTHROW(-1, "ZFileType::ZFileType,  XML tag is not a <filetype>.");
    mDocumentClass = CopyText(xml->GetValue("docclass"));
    mFileExtension = CopyText(xml->GetValue("winext"));
    mMacType = MacTypeCode(xml->GetValue("mactype"));
    mMimeType = CopyText(xml->GetValue("mimetype"));
    if (const char* description = xml->GetValue("description"))
        mDescription.AssignFrom(description);
}

ZFiletype::~ZFiletype()
{
    std::free(mDocumentClass);
    std::free(mFileExtension);
    std::free(mMimeType);
}

void ZFiletype::SetDocumentClass(const char* text)
{
    ReplaceText(mDocumentClass, text);
}

void ZFiletype::SetFileExtension(const char* text)
{
    ReplaceText(mFileExtension, text);
}

void ZFiletype::SetMimeType(const char* text)
{
    ReplaceText(mMimeType, text);
}

void ZFiletype::SetMacType(const char* text)
{
    // No four-byte text gives 0, since strlen stops at a zero byte, so 0 can stand for unusable
    // input.
    if (const uint32_t code = MacTypeCode(text))
        mMacType = code;
}

void ZFiletype::SetDescription(const char* text)
{
    mDescription.AssignFrom(text ? text : "");
}

} // namespace orvel
