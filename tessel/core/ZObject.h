#pragma once
// The root of the framework's object model: an optional name, a kind test by registry name, and the
// two steps by which an object writes itself as an XML element (ExtractHeader, then ExtractBody).

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZLooper;
class ZXMLElement;

class ZObject
{
public:
    ZObject();
    explicit ZObject(const char* name);
    ZObject(const ZObject& other);
    ZObject& operator=(const ZObject& other);
    // Reads only the "name" attribute; the looper is for derived classes.
    ZObject(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    virtual ~ZObject();

    virtual bool IsA(const char* className);
    virtual boost::shared_ptr<ZXMLElement> ExtractHeader();
    virtual void ExtractBody(boost::shared_ptr<ZXMLElement> element);
    virtual void Load(boost::shared_ptr<ZXMLElement> element);
    virtual void Print();

    // The element describing this object: ExtractHeader with ExtractBody applied to it.
    boost::shared_ptr<ZXMLElement> Extract();

    void SetName(const char* name);

    // Owned copy of the name, or null for an unnamed object.
    char* mName = nullptr;
};

} // namespace orvel
