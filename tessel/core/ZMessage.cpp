/*
 * Builds messages from XML and manages the lifetime of their items. The XML constructor gets the
 * code from the registry, then passes each child element to AddItemFromXML, which picks a value
 * type by tag and stores the item under the child's name. Object items are made by a hook shared
 * by the whole process, so SetClassInstanceHook must have been called, and the looper must have an
 * application, before such an item is read.
 */
#include "tessel/core/ZMessage.h"

#include "tessel/core/ZColor.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessageRegistry.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <atomic>
#include <cstring>

namespace orvel
{

ZMessage::ZMessage() = default;

ZMessage::ZMessage(long code) : what(code) {}

ZMessage::ZMessage(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
{
    // A missing "id" is refused like an unregistered one.
    if (!zmsgreg)
        ZTHROW(-1, "Message not found");
    what = zmsgreg->MessageWhatFromString(element->GetValue("id"));
    // The answer is ignored, so a child with an unknown tag or no name is skipped, and of two
    // children with the same name the first one stays. An exception from an object child still
    // ends the construction.
    for (long i = 0; i < element->NumChildElements(); i++)
        AddItemFromXML(this, element->GetChildElement(int(i)), looper, false);
}

ZMessage::~ZMessage()
{
    MakeEmpty();
}

// Frees the items but keeps the code in what. A shared pointer item gives up its share; the target
// of a plain pointer item is left alone.
void ZMessage::MakeEmpty()
{
    mItems.clear();
}

boost::shared_ptr<ZXMLElement> ZMessage::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZMessage::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZMessage::Print() {}

namespace
{

// Each channel is cut to its low 8 bits: 255 stays 255, 256 becomes 0 and -1 becomes 255.
ZColor ColorFromXML(const ZXMLElement& child)
{
    ZColor color;
    color.red = uint8_t(child.GetInt32("red"));
    color.green = uint8_t(child.GetInt32("green"));
    color.blue = uint8_t(child.GetInt32("blue"));
    color.alpha = uint8_t(child.GetInt32("alpha"));
    return color;
}

// The application layer's class registry, installed by every application made (tessel/app).
std::atomic<ZClassInstanceHook> sClassInstance{nullptr};

boost::shared_ptr<ZObject> ObjectFromXML(boost::shared_ptr<ZXMLElement> child, ZLooper* looper,
                                         const char* className)
{
    ZApp* app = looper ? looper->App() : nullptr;
    // Loaded once, so the pointer that is checked is also the one that is called, even if another
    // thread installs a hook meanwhile. The acquire pairs with the release in
    // SetClassInstanceHook.
    ZClassInstanceHook classInstance = sClassInstance.load(std::memory_order_acquire);
    if (!app || !classInstance)
        ZTHROW(-1, "An object item needs a looper that belongs to an application.");
    return classInstance(app, className, child);
}

} // namespace

// The new hook replaces the previous one; passing null makes object items throw again.
void SetClassInstanceHook(ZClassInstanceHook hook)
{
    sClassInstance.store(hook, std::memory_order_release);
}

bool AddItemFromXML(ZMessage* message, boost::shared_ptr<ZXMLElement> child, ZLooper* looper, bool dictionary)
{
    ZXMLElement& c = *child;
    const char* name = c.GetValue("name");
    // The object is built before the name is checked: its constructor's errors still count.
    if (c.IsName("ZObject"))
    {
        boost::shared_ptr<ZObject> object = ObjectFromXML(child, looper, c.GetValue("class"));
        return name && message->AddObject(name, object);
    }
    if (dictionary && c.IsName("element"))
    {
        // Elements are made by the element subsystem's class; until it is registered, an element
        // child is refused as an unregistered class rather than dropped.
        boost::shared_ptr<ZObject> element = ObjectFromXML(child, looper, "ZElementClass");
        return name && message->AddObject(name, element);
    }
    if (!name)
        return false;
    if (c.IsName("ZPoint"))
        return message->AddObject(name, ZPoint{c.GetInt32("x"), c.GetInt32("y")});
    if (c.IsName("ZRect"))
        return message->AddObject(name, ZRect(child));
    if (c.IsName("ZColor") || (dictionary && c.IsName("color")))
        return message->AddObject(name, ColorFromXML(c));
    if (c.IsName("ZString"))
        return message->AddObject(name, c.GetZString("value"));
    // The casts from here on fix the type of the item, and FindObject must name exactly that type.
    // An "int8" is found as char, not as signed char; an "int32" is found as long, not as int; an
    // "int64" is found as long long, not as long, even where the two have the same width.
    if (c.IsName("int8"))
        return message->AddObject(name, char(c.GetInt8("value")));
    if (c.IsName("uint8"))
        return message->AddObject(name, (unsigned char)c.GetUInt8("value"));
    if (c.IsName("int16"))
        return message->AddObject(name, short(c.GetInt16("value")));
    if (c.IsName("uint16"))
        return message->AddObject(name, (unsigned short)c.GetUInt16("value"));
    if (c.IsName("int32"))
        return message->AddObject(name, long(c.GetInt32("value")));
    if (c.IsName("uint32"))
        return message->AddObject(name, (unsigned long)c.GetUInt32("value"));
    if (c.IsName("int64"))
        return message->AddObject(name, (long long)c.GetInt64("value"));
    if (c.IsName("uint64"))
        return message->AddObject(name, (unsigned long long)c.GetUInt64("value"));
    if (c.IsName("float"))
        return message->AddObject(name, c.GetFloat("value"));
    if (c.IsName("double"))
        return message->AddObject(name, c.GetDouble("value"));
    if (c.IsName("zfloat"))
        return message->AddObject(name, c.GetZFloat("value"));
    if (c.IsName("bool"))
        return message->AddObject(name, c.GetBool("value"));
    return false;
}

} // namespace orvel
