/*
 * Looks up element names through a cache that remembers misses as well, and passes a one-shot,
 * per-thread request from LoadElementWithoutNotice to the Load it calls.
 */
#include "tessel/elements/ZElementLoading.h"

namespace orvel
{

namespace
{

thread_local bool tLoadWithoutNotice = false;

} // namespace

bool ZElementNames::Find(const char* name, boost::shared_ptr<ZElement>& out)
{
    if (!mLast || mLastName != name)
    {
        auto found = mFound.find(name);
        if (found == mFound.end())
        {
            boost::shared_ptr<ZElement> element;
            if (!mRoot.GetElement(ZString(name), element))
                element.reset();
            // Adding names to an unordered_map never moves its existing entries, so the pointer
            // kept in mLast stays valid.
            found = mFound.emplace(name, std::move(element)).first;
        }
        mLastName = name;
        mLast = &found->second;
    }
    if (!*mLast)
        return false;
    out = *mLast;
    return true;
}

void LoadElementWithoutNotice(ZElement& element, const boost::shared_ptr<ZXMLElement>& entry)
{
    tLoadWithoutNotice = true;
    try
    {
        element.Load(entry);
    }
    catch (...)
    {
        // Cleared here too, so a Load that throws before taking the flag cannot silence the next
        // load on this thread.
        tLoadWithoutNotice = false;
        throw;
    }
    tLoadWithoutNotice = false;
}

bool TakeLoadWithoutNotice()
{
    const bool take = tLoadWithoutNotice;
    tLoadWithoutNotice = false;
    return take;
}

} // namespace orvel
