#pragma once
// One kind of document file: the document class that opens it, its file-name extension, its Finder
// type code, its MIME type and the name shown to the user. Shared through boost::shared_ptr by the
// lists, documents and files that use it; users read the fields directly.

#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZXMLElement;

class ZFiletype
{
public:
    ZFiletype();
    // A deep copy: the copy owns texts of its own.
    ZFiletype(const ZFiletype& other);
    ZFiletype(const char* documentClass, const char* description, const char* extension, const char* mimeType,
              const char* macType);
    // Reads a <filetype> element; throws ZException -1 for any other tag.
    explicit ZFiletype(boost::shared_ptr<ZXMLElement> xml);
    ~ZFiletype();
    ZFiletype& operator=(const ZFiletype&) = delete;

    void SetDocumentClass(const char* text);
    void SetFileExtension(const char* text);
    void SetMimeType(const char* text);
    // Only a text of exactly four bytes gives a code; any other leaves the code as it was.
    void SetMacType(const char* text);
    void SetDescription(const char* text);

    // The four bytes of a type code, first in the most significant byte; 0 for any other length.
    static uint32_t CodeOf(const char* text);

    char* docclass = nullptr; // owned (malloc), or null
    char* mimetype = nullptr; // owned (malloc), or null
    uint32_t mactype = 0;     // 0: no type code
    char* winext = nullptr;   // without the dot; owned (malloc), or null
    ZString description;
};

} // namespace orvel
