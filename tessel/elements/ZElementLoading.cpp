#include "tessel/elements/ZElementLoading.h"

namespace orvel
{

namespace
{

thread_local bool tLoadWithoutNotice = false;

} // namespace

bool ZElementNames::Find(const char* name, boost::shared_ptr<ZElement>& out)
{
    auto found = mFound.find(name);
    if (found == mFound.end())
    {
        boost::shared_ptr<ZElement> element;
        if (!mRoot.GetElement(ZString(name), element))
            element.reset();
        found = mFound.emplace(name, std::move(element)).first;
    }
    if (!found->second)
        return false;
    out = found->second;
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
