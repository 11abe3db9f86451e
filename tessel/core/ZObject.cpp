/*
 * Gives objects an owned, optional name and a basic XML form. Constructors, assignment and SetName
 * all copy the text, so two objects never share a name buffer through them.
 */
#include "tessel/core/ZObject.h"

#include "tessel/core/ZDebug.h"
#include "tessel/core/ZXMLElement.h"

#include <cstdlib>
#include <cstring>

namespace orvel
{

namespace
{

// Null stays null, which keeps an unnamed object distinct from one named "".
char* CopyObjectName(const char* name)
{
    return name ? strdup(name) : nullptr;
}

} // namespace

ZObject::ZObject() = default;

ZObject::ZObject(const char* name) : mName(CopyObjectName(name)) {}

ZObject::ZObject(const ZObject& other) : mName(CopyObjectName(other.mName)) {}

ZObject& ZObject::operator=(const ZObject& other)
{
    if (this != &other)
        SetName(other.mName);
    return *this;
}

ZObject::ZObject(boost::shared_ptr<ZXMLElement> xml, ZLooper*) : mName(CopyObjectName(xml->GetValue("name")))
{
}

ZObject::~ZObject()
{
    // Pairs with strdup, so anything written straight to the public mName must come from malloc as
    // well.
    std::free(mName);
}

void ZObject::SetName(const char* name)
{
    // Copied before the old name is freed, so passing the object's own mName works.
    char* copy = CopyObjectName(name);
    std::free(mName);
    mName = copy;
}

// Compares the whole name, case included; className must not be null.
bool ZObject::IsA(const char* className)
{
    return std::strcmp(className, "ZObject") == 0;
}

boost::shared_ptr<ZXMLElement> ZObject::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("ZObject"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZObject");
    return element;
}

void ZObject::ExtractBody(boost::shared_ptr<ZXMLElement>) {}

void ZObject::Load(boost::shared_ptr<ZXMLElement>) {}

boost::shared_ptr<ZXMLElement> ZObject::Extract()
{
    // Both calls are virtual, so a derived class can replace either step.
    boost::shared_ptr<ZXMLElement> element = ExtractHeader();
    ExtractBody(element);
    return element;
}

void ZObject::Print()
{
    ZPRINT("ZObject\n \tName=%s\n \tmFavouriteColour=", mName ? mName : "");
}

} // namespace orvel
