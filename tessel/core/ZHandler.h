#pragma once
// The base of every object that receives messages. A handler is bound to at most one looper; messages
// posted to it wait in that looper and are delivered by HandleZMessage on the thread that drains it.
// Thread: PostZMessage from any thread; binding changes from one thread at a time.

#include "tessel/core/ZObject.h"

#include <atomic>
#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZApp;
class ZLooper;
class ZMessage;

class ZHandler : public ZObject
{
public:
    explicit ZHandler(ZLooper* looper);
    ZHandler(const char* name, ZLooper* looper);
    ZHandler(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZHandler() override;

    bool IsA(const char* className) override;
    // Throws ZException -2: handler classes that are written as XML replace it.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    // The bound looper's application; null for an unbound handler.
    virtual ZApp* App();
    virtual void SetLooper(ZLooper* looper);
    virtual ZLooper* Looper() { return mLooper.load(std::memory_order_acquire); }
    // Ignores every message; subclasses handle the codes they know and pass on the rest.
    virtual void HandleZMessage(boost::shared_ptr<ZMessage> message);

    // Queue a message for this handler in its looper; dropped when the handler is unbound.
    void PostZMessage(long what);
    void PostZMessage(boost::shared_ptr<ZMessage> message);

private:
    friend class ZLooper;
    void Bind(ZLooper* looper);

    // Atomic because posters on other threads read it while the owner binds.
    std::atomic<ZLooper*> mLooper{nullptr};
};

} // namespace orvel
