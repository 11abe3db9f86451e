#pragma once
// One kind of document file: the document class that opens it, its extension (without the dot),
// its four-character Mac type code, its MIME type and the description shown to the user. File
// document managers read them from <filetype> elements; the preset commands make them in code.
// Shared, not copied: lists, documents and files hold them through boost::shared_ptr.
// Thread: filled by its maker, then only read.

#include "tessel/common/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZXMLElement;

class ZFiletype
{
public:
    ZFiletype();
    // A deep copy: the copy owns its own texts.
    ZFiletype(const ZFiletype& other);
    ZFiletype& operator=(const ZFiletype&) = delete;
    // Null texts leave their fields empty; a Mac type that is not exactly four bytes gives no code.
    ZFiletype(const char* documentClass, const char* description, const char* extension, const char* mimeType,
              const char* macType);
    // Reads "docclass", "winext", "mactype", "mimetype" and "description" of a <filetype>; throws
    // ZException -1 for another tag.
    explicit ZFiletype(boost::shared_ptr<ZXMLElement> xml);
    ~ZFiletype();

    void SetDocumentClass(const char* text);
    void SetFileExtension(const char* text);
    void SetMimeType(const char* text);
    // Keeps the earlier code unless text is exactly four bytes long.
    void SetMacType(const char* text);
    void SetDescription(const char* text);

    // The code of a four-byte text, first character in the most significant byte; 0 for any other
    // length.
    static uint32_t MacTypeCode(const char* text);

    // Owned copies (malloc), null when unset.
    char* mDocumentClass = nullptr;
    char* mMimeType = nullptr;
    uint32_t mMacType = 0;
    char* mFileExtension = nullptr;
    ZString mDescription;
};

} // namespace orvel
