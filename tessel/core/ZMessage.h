#pragma once
// A message: a numeric code and named, typed items. Handlers exchange messages through loopers; the
// same class serves as a name-to-value store (the dictionary derives from it).
// Thread: filled by one thread before it is posted and only read afterwards; shared through
// boost::shared_ptr, whose counts are thread-safe.

#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZObject.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace orvel
{

class ZApp;
class ZLooper;
class ZXMLElement;

// The base of every item: what a message owns and deletes.
class ZMsgItem
{
public:
    virtual ~ZMsgItem() = default;
};

// One value of type T, copied in. A shared pointer holds a share; a plain pointer is never owned.
template <typename T> class ZMsgTemplateItem : public ZMsgItem
{
public:
    explicit ZMsgTemplateItem(const T& value) : mValue(value) {}
    T mValue;
};

class ZMessage : public ZObject
{
public:
    ZMessage();
    explicit ZMessage(long what);
    // Built from XML: the code from "id", one item per typed child element.
    ZMessage(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZMessage() override;

    // A message cannot write itself as XML: both throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Print() override;

    // False, storing nothing, when the name is taken.
    template <typename T> bool AddObject(const char* name, const T& value);
    // False, leaving `out` alone, when no item has that name or it holds another type.
    template <typename T> bool FindObject(const char* name, T& out) const;
    template <typename T> bool FindObject(boost::shared_ptr<ZString> name, T& out) const;
    // The item at `position` in name order, with its name.
    template <typename T> bool GetObject(int position, T& out, ZString& name) const;

    unsigned long CountItems() const { return mItems.size(); }
    // Removes and frees the item of that name; false when there is none.
    bool RemoveName(const char* name) { return name && mItems.erase(name) > 0; }
    void MakeEmpty();

    long what = 0;

private:
    template <typename T> static bool ReadItem(const ZMsgItem* item, T& out);

    std::map<std::string, std::unique_ptr<ZMsgItem>> mItems;
};

// Adds the item that one typed child element describes (the vocabulary of messages from XML; with
// `dictionary`, also "color" and "element"). False when the tag is unknown, the child has no name or
// the name is taken. Shared by ZMessage and ZDictionary.
bool AddItemFromXML(ZMessage* message, boost::shared_ptr<ZXMLElement> child, ZLooper* looper,
                    bool dictionary);

// How object and element items are built: the instance of the registry class `className` that the
// application's class registry makes from `element`. The application layer (tessel/app) installs it
// when an application is made; an item read with no application behind its looper throws.
using ZClassInstanceHook = boost::shared_ptr<ZObject> (*)(ZApp* app, const char* className,
                                                          boost::shared_ptr<ZXMLElement> element);
void SetClassInstanceHook(ZClassInstanceHook hook);

template <typename T> bool ZMessage::AddObject(const char* name, const T& value)
{
    auto [where, added] = mItems.try_emplace(name);
    if (!added)
        return false;
    try
    {
        where->second.reset(new ZMsgTemplateItem<T>(value));
    }
    catch (...)
    {
        mItems.erase(where);
        throw;
    }
    return true;
}

namespace detail
{
template <typename T> struct SharedObjectOf
{
    using type = void;
};
template <typename U> struct SharedObjectOf<boost::shared_ptr<U>>
{
    using type = U;
};
} // namespace detail

// Items carry their type: a read names the type the item was added with. The one cross-type read in
// use: an object item (a shared ZObject) read as a shared pointer to the object's own class.
template <typename T> bool ZMessage::ReadItem(const ZMsgItem* item, T& out)
{
    if (auto typed = dynamic_cast<const ZMsgTemplateItem<T>*>(item))
    {
        out = typed->mValue;
        return true;
    }
    using U = typename detail::SharedObjectOf<T>::type;
    if constexpr (!std::is_void_v<U> && std::is_polymorphic_v<U>)
    {
        if (auto object = dynamic_cast<const ZMsgTemplateItem<boost::shared_ptr<ZObject>>*>(item))
        {
            T cast = boost::dynamic_pointer_cast<U>(object->mValue);
            if (cast || !object->mValue)
            {
                out = cast;
                return true;
            }
        }
    }
    return false;
}

template <typename T> bool ZMessage::FindObject(const char* name, T& out) const
{
    if (!name)
        return false;
    auto found = mItems.find(name);
    return found != mItems.end() && ReadItem(found->second.get(), out);
}

template <typename T> bool ZMessage::FindObject(boost::shared_ptr<ZString> name, T& out) const
{
    // A name with no byte form cannot name an item.
    Zboost_char_array bytes(*name);
    return bytes.get() && FindObject(bytes.get(), out);
}

template <typename T> bool ZMessage::GetObject(int position, T& out, ZString& name) const
{
    if (position < 0 || position >= long(mItems.size()))
        return false;
    auto item = mItems.begin();
    std::advance(item, position);
    if (!ReadItem(item->second.get(), out))
        return false;
    name = ZString(item->first.c_str());
    return true;
}

} // namespace orvel
