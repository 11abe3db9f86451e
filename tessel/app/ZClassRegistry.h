#pragma once
// The class registry turns XML into objects: each registry name ("ZViewClass") has a creator that
// builds its class from an element, with the application as the object's looper. Each application
// owns one registry.
// Thread: filled on the thread that constructs the application, then only read.

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

namespace orvel
{

class ZApp;
class ZLooper;
class ZObject;
class ZXMLElement;

// Builds objects of one class from XML.
class ZCreator
{
public:
    virtual boost::shared_ptr<ZObject> CreateObject(boost::shared_ptr<ZXMLElement> element) = 0;
    virtual ~ZCreator() = default;
};

// The application as a looper; ZApp derives from ZLooper, which this header need not see.
ZLooper* AppAsLooper(ZApp* app);

// Builds a T with its XML constructor T(element, looper), the application as the looper.
template <typename T> class ZStandardCreator : public ZCreator
{
public:
    explicit ZStandardCreator(ZApp* app) : mApp(app) {}
    boost::shared_ptr<ZObject> CreateObject(boost::shared_ptr<ZXMLElement> element) override
    {
        return boost::shared_ptr<T>(new T(element, AppAsLooper(mApp)));
    }

    ZApp* mApp;
};

class ZClassRegistry
{
public:
    explicit ZClassRegistry(ZApp* app);
    ~ZClassRegistry();
    ZClassRegistry(const ZClassRegistry&) = delete;
    ZClassRegistry& operator=(const ZClassRegistry&) = delete;

    ZApp* App() const { return mApp; }

    // Takes ownership of `creator`; a name already registered keeps its first creator and `creator`
    // is deleted.
    void AddClassWithCreator(const char* name, ZCreator* creator);
    // Throws ZException -1 "Unregistered Class found in xml\n" for a name without a creator; the
    // constructor's own exceptions pass through.
    boost::shared_ptr<ZObject> ClassInstance(const char* name, boost::shared_ptr<ZXMLElement> element);
    // Registers the framework's classes that exist so far, in the framework's fixed order.
    void RegisterZClasses();

    // The framework's registry names in their fixed order; a name whose class is not part of this
    // build has no creator and so is an unregistered class.
    static const char* const kFrameworkClassNames[];
    static const long kFrameworkClassCount;

private:
    std::map<std::string, ZCreator*> mClassMap;
    ZApp* mApp;
};

// Nothing sets it; an application destroys a registry it finds here.
extern ZClassRegistry* zreg;

} // namespace orvel
