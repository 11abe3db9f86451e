#pragma once
// Help for reading a preset or host chunk into a tree of elements, which may hold hundreds of
// thousands of entries naming the same few elements again and again: a lookup by name that walks
// the tree once a name, and a load that leaves out the change notice, so the reader posts one an
// element (see ZAudioDocument). One thread.

#include "tessel/elements/ZElement.h"

#include <boost/shared_ptr.hpp>
#include <string>
#include <unordered_map>

namespace orvel
{

// The elements of a tree by name as its root's GetElement finds them (the first in a depth-first
// walk, or the root's own override), each name looked up once. The tree must not gain or lose
// elements while one is in use (a preset is checked and applied without either).
class ZElementNames
{
public:
    explicit ZElementNames(ZElement& root) : mRoot(root) {}
    ZElementNames(const ZElementNames&) = delete;
    ZElementNames& operator=(const ZElementNames&) = delete;

    // As root.GetElement(ZString(name), out): true with out set to the element found, false with out
    // left alone when none has the name.
    bool Find(const char* name, boost::shared_ptr<ZElement>& out);

private:
    ZElement& mRoot;
    // Every name asked for, with what the root's lookup answered (null: no such element).
    std::unordered_map<std::string, boost::shared_ptr<ZElement>> mFound;
    // The name asked for last and its entry in mFound: entries that repeat one name come in runs.
    std::string mLastName;
    const boost::shared_ptr<ZElement>* mLast = nullptr;
};

// element.Load(entry) without the ValueChanged that ends it: the caller posts the change (a
// discrete element's choice notice, and a group's children's loads with their notices, are posted
// as Load posts them).
void LoadElementWithoutNotice(ZElement& element, const boost::shared_ptr<ZXMLElement>& entry);

// True once for each LoadElementWithoutNotice, read and cleared by ZElement::Load on entry, so that
// only the element asked for leaves its notice out (not the children a group loads).
bool TakeLoadWithoutNotice();

} // namespace orvel
