#pragma once
// A text in the framework's own XML dialect plus a cache of its top-level elements. Elements are
// documents themselves, each with its own text: an element read from a document shares the document's
// text (the mLength characters at mText, not terminated) and takes a copy of it the first time it is
// changed. The first look-up reads every tag of the text once and fills the children's caches too, as
// each one's own split would, so that a text is read in time linear in its length however deeply its
// elements nest; an element changed later, or one of a text whose tags do not pair up, splits its own
// text when its children are first asked for.
// Thread: one thread builds and parses a document; another thread that asks for children while a parse
// runs scans the text instead of reading the half-filled cache.

#include "tessel/core/ZList.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace orvel
{

class ZXMLElement;

// Limits of the dialect: longer names and values are refused with a ZException, never cut or
// written past a buffer.
constexpr long kXMLMaxNameLength = 63;
constexpr long kXMLMaxValueLength = 5000;

// One tag as the tag reader returns it: name, type and the attributes packed as zero-terminated
// name/value pairs in the order read (duplicates stay).
// The attribute block is the tag's own, or (mAttrCapacity 0, mAttrShared set) part of a block it
// shares with the other tags of a parsed text: a tag that changes its attributes copies them into
// a block of its own first.
struct ZXMLTag
{
    ZXMLTag();
    explicit ZXMLTag(const char* name);
    ZXMLTag(const ZXMLTag& other);
    ZXMLTag& operator=(const ZXMLTag&) = delete;
    ~ZXMLTag();

    void AddAttr(const char* name, const char* value);
    void ClearAttrs();

    char mName[kXMLMaxNameLength + 1];
    long mTagType; // 1 opening, -1 closing, 0 empty-element (or nothing)
    long mAttrCount;
    char* mAttrData;
    long mAttrDataSize;
    // Bytes allocated at mAttrData: the block grows by doubling and is kept when it is cleared, so a
    // tag read again and again for a scan allocates only while its largest tag grows. 0 for no
    // block or a shared one.
    long mAttrCapacity;
    // Where attribute mCursorIndex starts in mAttrData: reading the attributes in order by index
    // continues from the last one read instead of walking the block from its start each time. Reset when
    // the attributes are cleared; adding one leaves the earlier ones where they are.
    mutable long mCursorIndex = 0;
    mutable long mCursorOffset = 0;
    // Keeps a shared attribute block alive; empty while the block is the tag's own.
    std::shared_ptr<const char> mAttrShared;
};

class ZXMLDocument
{
public:
    ZXMLDocument();
    // Text of a setup resource, dialog resource or plug-in chunk: tabs and comments are removed.
    ZXMLDocument(const char* text, int size);
    // The whole file at `path`, unfiltered; a file that does not open gives an empty document.
    explicit ZXMLDocument(const char* path);
    ZXMLDocument& operator=(const ZXMLDocument&) = delete;
    virtual ~ZXMLDocument();

    virtual void Print();

    void AddChar(char c);
    void AddString(const char* s);
    void AddData(const char* data, long n);
    // Appends `child` as text: its tag with escaped attribute values, its text, its closing tag.
    void AddChildElement(boost::shared_ptr<ZXMLElement> child, long indent);

    // Reads the tag starting at `pos` into `tag`; answers the position of its '>' or 0 when the text
    // ends first. Throws ZException for a name or value longer than the dialect allows.
    int GetTagData(ZXMLTag* tag, int pos);
    void ChildList(ZList<boost::shared_ptr<ZXMLElement>>* list);
    void Parse();

    long NumChildElements();
    boost::shared_ptr<ZXMLElement> GetChildElement(int i);
    long NumChildElements(const char* name);
    boost::shared_ptr<ZXMLElement> GetChildElement(const char* name, int k);
    // The top-level elements named name, in text order, found in one walk over the children. Readers
    // of many siblings use this: looking each one up by position walks the children from the first.
    std::vector<boost::shared_ptr<ZXMLElement>> ChildElements(const char* name);

    // True when the text is whole: every tag ends before the text does, with its quotes paired, and
    // every element that opens is closed by an end tag of its name, in order. A text cut short (a
    // host's chunk truncated in transit) is not whole; comments, `<?...?>` declarations and text
    // between the elements are allowed. An element is whole when the reader also found its own end
    // tag. Throws ZException, as the reader does, for a name or value longer than the dialect allows.
    // A top-level element of a parsed text answers from what the parse found, without reading its
    // text again.
    virtual bool IsWhole();

    // The signature test of a setup or dialog resource; every text passes.
    static bool Checksum(const char* data, int size);

    FILE* mFile = nullptr;
    // mLength characters; terminated unless the text is shared with the document it was read from.
    char* mText = nullptr;
    long mLength = 0;
    long mCapacity = 0;
    // The parsed top-level elements, in text order; read and replaced under the parse lock.
    std::vector<boost::shared_ptr<ZXMLElement>> mChildren;
    std::atomic<long> mParsing{0};
    std::atomic<long> mNeedsParse{1};
    // Whether the text is whole as IsWhole reads it, when the parse that made this element found it
    // out (1 or 0); -1 when it is to be read from the text. Any change to the text sets it back to -1.
    signed char mKnownWhole = -1;

protected:
    struct SharedText
    {
    };
    // The `length` characters at `text`, inside `block`, which the document keeps alive; nothing
    // copied until the text is changed.
    ZXMLDocument(std::shared_ptr<char> block, const char* text, long length, SharedText);
    // The text part of an element's copy: same text, length and capacity; children parsed anew.
    ZXMLDocument(const ZXMLDocument& other);

private:
    // Grows the text's buffer to `capacity` bytes at least; a shared text is copied into a buffer of
    // this document's own first.
    void Reserve(long capacity);
    // The block holding this document's text, made shared first when it is the document's own.
    const std::shared_ptr<char>& ShareText();
    // GetTagData's reader; without `keepAttrs` it reads the tag's name and type (and refuses what
    // GetTagData refuses) but leaves the attributes out, for the tags a scan passes over.
    // With `nameAt`, stores where in the text the name it read starts (left alone when the read
    // wrote no name, so the tag keeps the name it held).
    int ReadTag(ZXMLTag* tag, int pos, bool keepAttrs, long* nameAt = nullptr);
    // Characters from `from` up to the first of the stops or the end of the text.
    long RunLength(long from, char stop1, char stop2, char stop3 = '>') const;
    // ChildList's splitter: calls add with each top-level element, in text order.
    template <class Add> void SplitChildren(Add&& add);
    void ParseHoldingLock();
    // ParseHoldingLock's reader: splits the top level as SplitChildren does, reading every tag once,
    // and fills each element's children from those reads wherever its own split would read the same.
    void ParseTree();
    // Counts (or, with `out`, fetches element `wanted` of) the top-level elements by scanning the text,
    // for a thread that finds another one parsing.
    long ScanChildren(long wanted, boost::shared_ptr<ZXMLElement>* out);
    // Calls visit with each top-level element, in order, until it answers false; parses first when
    // the cache is stale, or splits the text into a list of its own while another thread parses.
    template <class F> void VisitChildren(F&& visit);

    std::mutex mParseMutex;
    // Set while mText lies in a block shared with other documents (mCapacity is 0 then).
    std::shared_ptr<char> mBlock;
};

} // namespace orvel
