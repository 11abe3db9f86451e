#include "tessel/core/ZXMLDocument.h"

#include "tessel/core/ZDebug.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <algorithm>
#include <bit>
#include <boost/make_shared.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace orvel
{

namespace
{

constexpr long kGrowStep = 128;

// Collects an attribute value, decoding the four character references the writer produces
// (&quot; &lt; &gt; &amp;); any other '&' sequence stays as written.
class ValueBuffer
{
public:
    void Add(char c)
    {
        if (mPendingLength == 0)
        {
            if (c == '&')
                mPending[mPendingLength++] = c;
            else
                Push(c);
            return;
        }
        mPending[mPendingLength++] = c;
        mPending[mPendingLength] = 0;
        for (const Reference& r : kReferences)
        {
            if (std::strcmp(mPending, r.text) == 0)
            {
                mPendingLength = 0;
                Push(r.character);
                return;
            }
            if (std::strncmp(mPending, r.text, size_t(mPendingLength)) == 0)
                return;
        }
        // Not a reference: the '&' and what followed it are literal text, except a new '&'.
        const long pending = mPendingLength;
        mPendingLength = 0;
        for (long i = 0; i < pending - 1; i++)
            Push(mPending[i]);
        Add(c);
    }

    bool Pending() const { return mPendingLength != 0; }

    // Characters with no '&' among them, while no reference is pending.
    void AddRun(const char* run, long n)
    {
        if (long(mText.size()) + n > kXMLMaxValueLength)
            ZTHROW(-1, "XML attribute value is longer than 5000 characters.");
        mText.append(run, size_t(n));
    }

    const char* Finish()
    {
        for (long i = 0; i < mPendingLength; i++)
            Push(mPending[i]);
        mPendingLength = 0;
        return mText.c_str();
    }

    void Clear()
    {
        mText.clear();
        mPendingLength = 0;
    }

private:
    struct Reference
    {
        const char* text;
        char character;
    };
    static constexpr Reference kReferences[] = {
        {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};

    void Push(char c)
    {
        if (long(mText.size()) >= kXMLMaxValueLength)
            ZTHROW(-1, "XML attribute value is longer than 5000 characters.");
        mText.push_back(c);
    }

    std::string mText;
    char mPending[8] = {};
    long mPendingLength = 0;
};

void CopyName(char* to, const char* from)
{
    const size_t length = strnlen(from, kXMLMaxNameLength);
    std::memcpy(to, from, length);
    to[length] = 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// ZXMLTag

ZXMLTag::ZXMLTag() : mTagType(0), mAttrCount(0), mAttrData(nullptr), mAttrDataSize(0), mAttrCapacity(0)
{
    mName[0] = 0;
}

ZXMLTag::ZXMLTag(const char* name) : ZXMLTag()
{
    if (name)
    {
        if (long(std::strlen(name)) > kXMLMaxNameLength)
            ZTHROW(-1, "XML tag name is longer than 63 characters.");
        CopyName(mName, name);
    }
}

ZXMLTag::ZXMLTag(const ZXMLTag& other)
    : mTagType(other.mTagType), mAttrCount(other.mAttrCount), mAttrData(nullptr),
      mAttrDataSize(other.mAttrDataSize), mAttrCapacity(0)
{
    std::memcpy(mName, other.mName, sizeof mName);
    if (other.mAttrData && mAttrDataSize > 0)
    {
        mAttrData = static_cast<char*>(std::malloc(size_t(mAttrDataSize)));
        if (!mAttrData)
            throw std::bad_alloc();
        std::memcpy(mAttrData, other.mAttrData, size_t(mAttrDataSize));
        mAttrCapacity = mAttrDataSize;
    }
    else
        mAttrDataSize = 0;
}

ZXMLTag::~ZXMLTag()
{
    if (mAttrCapacity > 0)
        std::free(mAttrData);
}

void ZXMLTag::AddAttr(const char* name, const char* value)
{
    const long nameLength = long(std::strlen(name));
    const long valueLength = long(std::strlen(value));
    const long added = nameLength + valueLength + 2;
    if (mAttrDataSize + added > mAttrCapacity)
    {
        const long capacity = std::max(mAttrDataSize + added, 2 * mAttrCapacity);
        // A shared block (capacity 0) is copied, never reallocated.
        char* block = static_cast<char*>(mAttrCapacity > 0 ? std::realloc(mAttrData, size_t(capacity))
                                                           : std::malloc(size_t(capacity)));
        if (!block)
            throw std::bad_alloc();
        if (mAttrCapacity == 0 && mAttrDataSize > 0)
            std::memcpy(block, mAttrData, size_t(mAttrDataSize));
        mAttrData = block;
        mAttrCapacity = capacity;
        mAttrShared.reset();
    }
    std::memcpy(mAttrData + mAttrDataSize, name, size_t(nameLength) + 1);
    std::memcpy(mAttrData + mAttrDataSize + nameLength + 1, value, size_t(valueLength) + 1);
    mAttrDataSize += added;
    mAttrCount++;
}

void ZXMLTag::ClearAttrs()
{
    // The block stays for the next tag read into this one, unless it is shared.
    if (mAttrCapacity == 0)
    {
        mAttrData = nullptr;
        mAttrShared.reset();
    }
    mAttrDataSize = 0;
    mAttrCount = 0;
    mCursorIndex = 0;
    mCursorOffset = 0;
}

// ---------------------------------------------------------------------------------------------------
// ZXMLDocument: construction and text building

ZXMLDocument::ZXMLDocument()
{
    Reserve(256);
}

ZXMLDocument::ZXMLDocument(const char* text, int size)
{
    Reserve(size > 0 ? long(size) + 1 : 1);
    ZPRINT("Making an XML Document (size = %d)\n", size);
    // The filtered text is never longer than the input, so it is written straight into the buffer.
    char* out = mText;
    long n = 0;
    bool inComment = false;
    for (long i = 0; i < size;)
    {
        if (!inComment)
        {
            // A run of plain text up to the next '<' is copied whole, less its tabs.
            const void* found = std::memchr(text + i, '<', size_t(size - i));
            const long runEnd = found ? static_cast<const char*>(found) - text : size;
            if (std::memchr(text + i, '\t', size_t(runEnd - i)))
            {
                for (long k = i; k < runEnd; k++)
                    if (text[k] != '\t')
                        out[n++] = text[k];
            }
            else
            {
                std::memcpy(out + n, text + i, size_t(runEnd - i));
                n += runEnd - i;
            }
            i = runEnd;
            if (i >= size)
                break;
        }
        const long left = size - i - 1; // bytes after the current one
        if (!inComment && text[i] == '<' && left >= 3 && std::memcmp(text + i + 1, "!--", 3) == 0)
        {
            const long j = i + 3; // the comment's last '-'
            if (size - j - 1 >= 3 && std::memcmp(text + j + 1, "-->", 3) == 0)
                i = j + 4;
            else
            {
                inComment = true;
                i = j + 1;
            }
        }
        else if (inComment)
        {
            if (left >= 3 && std::memcmp(text + i + 1, "-->", 3) == 0)
            {
                inComment = false;
                i += 4;
            }
            else
                i++;
        }
        else
        {
            // A '<' that opens no comment.
            out[n++] = text[i];
            i++;
        }
    }
    out[n] = 0;
    mLength = n;
    mNeedsParse = 1;
}

ZXMLDocument::ZXMLDocument(const char* path)
{
    Reserve(256);
    mFile = std::fopen(path, "r");
    if (!mFile)
    {
        ZPRINT("XML file failed to open!\n");
        return;
    }
    for (int c = std::fgetc(mFile); c != EOF; c = std::fgetc(mFile))
        AddChar(char(c));
}

ZXMLDocument::ZXMLDocument(std::shared_ptr<char> block, const char* text, long length, SharedText)
    : mText(const_cast<char*>(text)), mLength(length), mBlock(std::move(block))
{
    if (!mBlock)
    {
        mText = nullptr;
        mLength = 0;
        Reserve(1);
    }
    else if (mLength <= 0)
    {
        // An empty text reads as a terminated one, as one built empty does, but allocates nothing (a
        // preset's entries are mostly empty elements): it points at a constant empty text, held as
        // shared, so that the first change makes a buffer of its own and nothing frees the constant.
        static char sEmpty[1] = {0};
        mBlock = std::shared_ptr<char>(std::move(mBlock), sEmpty);
        mText = sEmpty;
        mLength = 0;
    }
}

ZXMLDocument::ZXMLDocument(const ZXMLDocument& other)
{
    Reserve(std::max(other.mCapacity, other.mLength + 1));
    if (other.mLength > 0)
        std::memcpy(mText, other.mText, size_t(other.mLength));
    mText[other.mLength] = 0;
    mLength = other.mLength;
}

ZXMLDocument::~ZXMLDocument()
{
    // The tree below is let go one element at a time: an element nobody else holds gives up its
    // children to this list before it goes, so a deeply nested tree never nests the destructors.
    std::vector<boost::shared_ptr<ZXMLElement>> pending = std::move(mChildren);
    while (!pending.empty())
    {
        boost::shared_ptr<ZXMLElement> element = std::move(pending.back());
        pending.pop_back();
        if (element && element.use_count() == 1)
        {
            for (boost::shared_ptr<ZXMLElement>& child : element->mChildren)
                pending.push_back(std::move(child));
            element->mChildren.clear();
        }
    }
    if (mFile)
        std::fclose(mFile);
    if (!mBlock)
        std::free(mText);
}

const std::shared_ptr<char>& ZXMLDocument::ShareText()
{
    if (!mBlock)
    {
        // The buffer becomes the block's; this document's next change copies it, as any sharer's does.
        mBlock = std::shared_ptr<char>(mText, [](char* p) { std::free(p); });
        mCapacity = 0;
    }
    return mBlock;
}

void ZXMLDocument::Reserve(long capacity)
{
    if (mBlock)
    {
        // Room to grow by half again, as the growing callers would have asked of a buffer of their own.
        const long size = std::max(capacity, mLength + std::max(kGrowStep, mLength / 2));
        char* own = static_cast<char*>(std::malloc(size_t(size)));
        if (!own)
            throw std::bad_alloc();
        if (mLength > 0)
            std::memcpy(own, mText, size_t(mLength));
        own[mLength] = 0;
        mText = own;
        mCapacity = size;
        mBlock.reset();
        return;
    }
    char* text = static_cast<char*>(std::realloc(mText, size_t(capacity)));
    if (!text)
        throw std::bad_alloc();
    if (!mText)
        text[0] = 0;
    mText = text;
    mCapacity = capacity;
}

void ZXMLDocument::AddChar(char c)
{
    if (mLength >= mCapacity - 1)
        // Grows by half again at least, so that a long text is built in time linear in its length.
        Reserve(mCapacity + std::max(kGrowStep, mCapacity / 2));
    mText[mLength++] = c;
    mText[mLength] = 0;
    mNeedsParse = 1;
    mKnownWhole = -1;
}

void ZXMLDocument::AddString(const char* s)
{
    AddData(s, long(std::strlen(s)));
}

void ZXMLDocument::AddData(const char* data, long n)
{
    if (n <= 0)
        return;
    if (mLength + n > mCapacity - 1)
        // The same growth as AddChar's, by half again at least, so that the text stays linear to build.
        Reserve(std::max(mLength + n + 1, mCapacity + std::max(kGrowStep, mCapacity / 2)));
    std::memcpy(mText + mLength, data, size_t(n));
    mLength += n;
    mText[mLength] = 0;
    mNeedsParse = 1;
    mKnownWhole = -1;
}

void ZXMLDocument::AddChildElement(boost::shared_ptr<ZXMLElement> child, long indent)
{
    for (long i = 0; i < indent; i++)
        AddChar('\t');
    AddChar('<');
    AddString(child->mTag.mName);
    for (int i = 0; i < child->mTag.mAttrCount; i++)
    {
        AddChar(' ');
        AddString(child->GetAttr(i));
        AddString("=\"");
        // Escaped so that every value reads back whole.
        for (const char* v = child->GetValue(i); *v; v++)
        {
            switch (*v)
            {
            case '"':
                AddString("&quot;");
                break;
            case '<':
                AddString("&lt;");
                break;
            case '>':
                AddString("&gt;");
                break;
            case '&':
                AddString("&amp;");
                break;
            default:
                AddChar(*v);
            }
        }
        AddChar('"');
    }
    AddString(">\n");
    AddData(child->mText, child->mLength);
    for (long i = 0; i < indent; i++)
        AddChar('\t');
    AddString("</");
    AddString(child->mTag.mName);
    AddString(">\n");
}

// ---------------------------------------------------------------------------------------------------
// The tag reader

int ZXMLDocument::GetTagData(ZXMLTag* tag, int pos)
{
    return ReadTag(tag, pos, true);
}

long ZXMLDocument::RunLength(long from, char stop1, char stop2, char stop3) const
{
    long i = from;
    while (i < mLength && mText[i] != stop1 && mText[i] != stop2 && mText[i] != stop3)
        i++;
    return i - from;
}

int ZXMLDocument::ReadTag(ZXMLTag* tag, int pos, bool keepAttrs, long* nameAt)
{
    tag->mTagType = 0;
    tag->ClearAttrs();
    if (pos < 0 || pos >= mLength)
        return 0;
    if (mText[pos] == '>')
        return pos;

    enum State
    {
        S0,
        S1,
        S3,
        S4,
        S5,
        S6,
        S7,
        S8,
        S9,
        S10,
        S11,
        S12
    };
    State state = S0;
    long nameLength = 0;
    char attrName[kXMLMaxNameLength + 1];
    long attrNameLength = 0;
    attrName[0] = 0;
    ValueBuffer value;
    long rawValueLength = 0; // characters of the value read, before decoding

    long i = pos;
    for (;;)
    {
        const char c = mText[i];
        bool advance = true;
        switch (state)
        {
        case S0:
            if (c != ' ' && c != '<')
            {
                state = S1;
                advance = false;
            }
            break;
        case S1:
            if (c == '/')
                tag->mTagType = -1;
            else
            {
                tag->mTagType = 1;
                advance = false;
            }
            state = S3;
            break;
        case S3:
            if (c == ' ')
                state = S4;
            else
            {
                // The name runs to the next space, or to the '>' or the end of the text, taken at once.
                const long run = RunLength(i, ' ', '>');
                if (nameLength + run > kXMLMaxNameLength)
                    ZTHROW(-1, "XML tag name is longer than 63 characters.");
                std::memcpy(tag->mName + nameLength, mText + i, size_t(run));
                if (nameAt && nameLength == 0)
                    *nameAt = i;
                nameLength += run;
                tag->mName[nameLength] = 0;
                i += run - 1; // the advance below moves onto what ends the run
            }
            break;
        case S4:
            state = S5;
            advance = false;
            break;
        case S5:
            if (c == '/')
                tag->mTagType = 0;
            if (c != ' ')
            {
                state = S6;
                advance = false;
            }
            break;
        case S6:
            if (c == ' ' || c == '=')
            {
                state = S7;
                advance = false;
            }
            else
            {
                const long run = RunLength(i, ' ', '=', '>');
                if (attrNameLength + run > kXMLMaxNameLength)
                    ZTHROW(-1, "XML attribute name is longer than 63 characters.");
                std::memcpy(attrName + attrNameLength, mText + i, size_t(run));
                attrNameLength += run;
                attrName[attrNameLength] = 0;
                i += run - 1;
            }
            break;
        case S7:
            state = S8;
            advance = false;
            break;
        case S8:
            if (c == '=')
                state = S9;
            else if (c != ' ')
                ZPRINT("ERROR: assignment expected in xml (%c found)\n", c);
            break;
        case S9:
            if (c == '"')
                state = S10;
            else if (c == '/')
            {
                ZPRINT("ERROR: Value expected, tag termination found\n");
                state = S10;
            }
            else if ((c >= '0' && c <= '9') || c == '.')
            {
                state = S11;
                advance = false;
            }
            break;
        case S10:
            if (c == '"')
            {
                state = S12;
                advance = false;
            }
            else if (keepAttrs)
            {
                // Plain characters up to the closing quote, a '&' or the '>' are taken at once.
                const long run = value.Pending() ? 0 : RunLength(i, '"', '&', '>');
                if (run == 0)
                    value.Add(c);
                else
                {
                    value.AddRun(mText + i, run);
                    i += run - 1;
                }
            }
            else
            {
                // Passed over to the closing quote (or the '>' that ends the tag first).
                const long run = RunLength(i, '"', '>');
                rawValueLength += run;
                if (rawValueLength > kXMLMaxValueLength)
                    // Decoded, the value may still fit: the reader that keeps it decides.
                    return ReadTag(tag, pos, true, nameAt);
                i += run - 1;
            }
            break;
        case S11:
            if (c == ' ' || c == '/')
            {
                state = S12;
                advance = false;
            }
            else if (keepAttrs)
                value.Add(c);
            else if (++rawValueLength > kXMLMaxValueLength)
                return ReadTag(tag, pos, true, nameAt);
            break;
        case S12:
            if (keepAttrs)
                tag->AddAttr(attrName, value.Finish());
            rawValueLength = 0;
            attrNameLength = 0;
            attrName[0] = 0;
            value.Clear();
            state = S5;
            advance = c != '/';
            break;
        }
        if (advance)
        {
            i++;
            if (i >= mLength)
                return 0;
            if (mText[i] == '>')
                return int(i);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Splitting the top-level elements

template <class Add> void ZXMLDocument::SplitChildren(Add&& add)
{
    ZXMLTag tag;
    if (mLength == 0)
        return;
    long depth = 0;
    bool inside = false;
    char openName[kXMLMaxNameLength + 1] = {};
    boost::shared_ptr<ZXMLElement> current;
    long contentStart = 0; // where the open element's text begins
    // Only a '<' starts anything: the scan jumps from one to the next. Every '<' is read as a tag,
    // nested ones too, so that a tag the dialect refuses is refused at the top.
    for (long i = 0; i < mLength; i++)
    {
        const void* found = std::memchr(mText + i, '<', size_t(mLength - i));
        if (!found)
            break;
        i = static_cast<const char*>(found) - mText;
        // A tag inside the open element matters only for its name and type.
        const int end = ReadTag(&tag, int(i), !inside);
        depth += tag.mTagType;
        if (!inside)
        {
            // A tag left open at the end of the text ends the scan: nothing after it is an element.
            if (end == 0)
                break;
            if (std::strcmp(tag.mName, "?xml") == 0)
                depth -= 1;
            else if (tag.mTagType == 1)
            {
                CopyName(openName, tag.mName);
                current.reset(new ZXMLElement(&tag));
                current->mEnded = false;
                add(current);
                inside = true;
                i = end;
                contentStart = end + 1;
            }
            else if (tag.mTagType == 0)
                add(boost::shared_ptr<ZXMLElement>(new ZXMLElement(&tag)));
        }
        else if (depth == 0 && std::strcmp(tag.mName, openName) == 0)
        {
            // The element's text is everything between its tags, copied at once.
            current->AddData(mText + contentStart, i - contentStart);
            // An end tag the text ends inside still closes the element, but does not end it whole.
            current->mEnded = end != 0;
            inside = false;
        }
    }
    // An element the text ended inside holds the rest of the text.
    if (inside)
        current->AddData(mText + contentStart, mLength - contentStart);
}

void ZXMLDocument::ChildList(ZList<boost::shared_ptr<ZXMLElement>>* list)
{
    SplitChildren([&](const boost::shared_ptr<ZXMLElement>& child) { list->AddItem(child); });
}

bool ZXMLDocument::IsWhole()
{
    if (mKnownWhole >= 0)
        return mKnownWhole != 0;
    ZXMLTag tag;
    std::vector<std::string> open;
    for (long i = 0; i < mLength; i++)
    {
        const void* found = std::memchr(mText + i, '<', size_t(mLength - i));
        if (!found)
            break;
        i = static_cast<const char*>(found) - mText;
        if (mLength - i >= 4 && std::memcmp(mText + i, "<!--", 4) == 0)
        {
            // A comment (in a text read unfiltered) ends at its own "-->".
            // Searched within the text's length: a shared text is not terminated.
            const std::string_view rest(mText + i + 4, size_t(mLength - i - 4));
            const size_t close = rest.find("-->");
            if (close == std::string_view::npos)
                return false;
            i += 4 + long(close) + 2;
            continue;
        }
        const int end = ReadTag(&tag, int(i), false);
        if (end == 0)
            return false;
        // The reader ends a tag at its first '>', so a quote left open means one cut or damaged.
        if (std::count(mText + i, mText + end, '"') % 2 != 0)
            return false;
        if (tag.mName[0] == '?' || tag.mName[0] == '!')
            ;
        else if (tag.mTagType == 1)
            open.emplace_back(tag.mName);
        else if (tag.mTagType == -1)
        {
            if (open.empty() || open.back() != tag.mName)
                return false;
            open.pop_back();
        }
        i = end;
    }
    return open.empty();
}

long ZXMLDocument::ScanChildren(long wanted, boost::shared_ptr<ZXMLElement>* out)
{
    ZXMLTag tag;
    long depth = 0, count = 0;
    bool inside = false, collecting = false;
    char openName[kXMLMaxNameLength + 1] = {};
    boost::shared_ptr<ZXMLElement> current;
    for (long i = 0; i < mLength; i++)
    {
        const char c = mText[i];
        if (c != '<')
        {
            if (collecting)
                current->AddChar(c);
            continue;
        }
        const int end = GetTagData(&tag, int(i));
        if (end == 0)
            break;
        depth += tag.mTagType;
        if (!inside)
        {
            if (std::strcmp(tag.mName, "?xml") == 0)
                depth -= 1;
            else if (tag.mTagType == 1)
            {
                inside = true;
                CopyName(openName, tag.mName);
                if (out && count == wanted)
                {
                    current.reset(new ZXMLElement(&tag));
                    collecting = true;
                }
            }
            else if (tag.mTagType == 0)
            {
                if (out && count == wanted)
                {
                    out->reset(new ZXMLElement(&tag));
                    return count + 1;
                }
                count++;
            }
            i = end;
        }
        else if (depth == 0 && std::strcmp(tag.mName, openName) == 0)
        {
            if (collecting)
            {
                *out = current;
                return count + 1;
            }
            count++;
            inside = false;
            i = end;
        }
        else if (collecting)
            current->AddChar(c);
        else
            i = end;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------
// Reading the children

namespace
{

// One tag as the top-level split read it, kept for the splits of the elements below it.
struct TagRead
{
    // Positions fit an int: the tag reader answers them as one.
    int pos; // its '<'
    int end; // the reader's answer: its '>', or 0 when the text ended first
    int type;
    int nameAt; // where the name it read starts, or -1 when the read wrote none
    int nameLength;
    int attrCount;
    long attrAt; // its attribute block in the reads' shared store
    long attrSize;
};

// An element a split finds: the read of its tag, the name the tag held then, and its text.
struct FoundElement
{
    long read;
    long nameAt; // -1 for an empty name
    long nameLength;
    bool open; // an opening tag, which has a text; else an empty-element tag
    long contentStart;
    long contentEnd;
    bool ended;
    long readsBegin; // the reads of the tags inside its text
    long readsEnd;
    signed char whole = -1; // IsWhole of its text when the split found it out, else -1
};

// Whether [p, end) holds an odd number of double quotes, read eight bytes at a time: in a word
// XOR'ed with quotes, a byte's top bit is set below exactly where the byte is zero, and the words
// so marked are folded together, which keeps the parity of their marks.
bool OddQuotes(const char* p, const char* end)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    uint64_t marks = 0;
    for (; end - p >= 8; p += 8)
    {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t x = word ^ 0x2222222222222222ULL;
        marks ^= ~(((x & kLow7) + kLow7) | x | kLow7);
    }
    long count = std::popcount(marks);
    for (; p < end; p++)
        count += *p == '"';
    return count % 2 != 0;
}

// IsWhole of a top-level element's text, found from the reads the top-level split makes anyway: fed
// each read inside the element as the split reaches it, and finished at the element's end tag. It
// passes over the same comments and tags as IsWhole, so it follows IsWhole's reads among the
// split's. Where the text IsWhole reads would end (at the end tag) is known only at the end: a
// comment or tag that must end before it says where in mustEndBy.
class WholeCheck
{
public:
    WholeCheck(const char* text, long length) : mText(text), mLength(length) {}

    void Start(long contentStart)
    {
        mOK = true;
        mSkipTo = contentStart;
        mMustEndBy = 0;
        mNameAt = -1;
        mNameLength = 0;
        mOpen.clear();
    }

    // The read of the tag at pos: its '>' at end (0 when the text ended first), the name it wrote
    // (nameAt -1 when it wrote none) and its type.
    void Read(long pos, long end, long nameAt, long nameLength, long type)
    {
        if (!mOK || pos < mSkipTo)
            return;
        if (mLength - pos >= 4 && std::memcmp(mText + pos, "<!--", 4) == 0)
        {
            const std::string_view rest(mText + pos + 4, size_t(mLength - pos - 4));
            const size_t close = rest.find("-->");
            if (close == std::string_view::npos)
            {
                mOK = false;
                return;
            }
            mSkipTo = pos + 4 + long(close) + 3;
            mMustEndBy = std::max(mMustEndBy, mSkipTo);
            return;
        }
        if (end == 0)
        {
            mOK = false;
            return;
        }
        mMustEndBy = std::max(mMustEndBy, end + 1);
        if (OddQuotes(mText + pos, mText + end))
        {
            mOK = false;
            return;
        }
        // A read that writes no name leaves the last one in place, as IsWhole's tag does.
        if (nameAt >= 0)
        {
            mNameAt = nameAt;
            mNameLength = nameLength;
        }
        const char first = mNameLength > 0 ? mText[mNameAt] : 0;
        if (first == '?' || first == '!')
            ;
        else if (type == 1)
            mOpen.emplace_back(mNameAt, mNameLength);
        else if (type == -1)
        {
            if (mOpen.empty() || !Same(mOpen.back().first, mOpen.back().second, mNameAt, mNameLength))
            {
                mOK = false;
                return;
            }
            mOpen.pop_back();
        }
        mSkipTo = end + 1;
    }

    // Whether the text up to contentEnd, the '<' of the element's end tag, is whole.
    signed char Finish(long contentEnd) const
    {
        return mOK && mOpen.empty() && mMustEndBy <= contentEnd ? 1 : 0;
    }

private:
    bool Same(long at1, long length1, long at2, long length2) const
    {
        return length1 == length2 && (length1 == 0 || std::memcmp(mText + at1, mText + at2, size_t(length1)) == 0);
    }

    const char* mText;
    long mLength;
    bool mOK = true;
    long mSkipTo = 0;
    long mMustEndBy = 0;
    long mNameAt = -1;
    long mNameLength = 0;
    std::vector<std::pair<long, long>> mOpen; // the open elements' names, as places in the text
};

bool SameName(const char* text, long at1, long length1, long at2, long length2)
{
    return length1 == length2 && (length1 == 0 || std::memcmp(text + at1, text + at2, size_t(length1)) == 0);
}

// Splits the text [textStart, textEnd) whose '<'s were read as reads[first, last) (those may begin
// with reads inside the tag before the text), as SplitChildren splits a copy of that text on its own.
// Answers false when a tag it would read ends past the text (its '>' lies after the end, or there is
// none): the copy reads that tag differently.
bool SplitReads(const char* text, const std::vector<TagRead>& reads, long first, long last, long textStart,
                long textEnd, std::vector<FoundElement>& out)
{
    long depth = 0;
    bool inside = false;
    long skipTo = textStart;
    // A split's tag starts with an empty name and keeps its last one through a read that writes none.
    long nameAt = -1, nameLength = 0;
    long openAt = -1, openLength = 0;
    for (long k = first; k < last; k++)
    {
        const TagRead& r = reads[size_t(k)];
        if (r.pos < skipTo)
            continue;
        if (r.end == 0 || r.end >= textEnd)
            return false;
        if (r.nameAt >= 0)
        {
            nameAt = r.nameAt;
            nameLength = r.nameLength;
        }
        depth += r.type;
        if (!inside)
        {
            if (nameLength == 4 && std::memcmp(text + nameAt, "?xml", 4) == 0)
                depth -= 1;
            else if (r.type == 1)
            {
                out.push_back({k, nameAt, nameLength, true, r.end + 1, textEnd, false, k + 1, last});
                openAt = nameAt;
                openLength = nameLength;
                inside = true;
                skipTo = r.end + 1;
            }
            else if (r.type == 0)
                out.push_back({k, nameAt, nameLength, false, 0, 0, true, k + 1, k + 1});
        }
        else if (depth == 0 && SameName(text, nameAt, nameLength, openAt, openLength))
        {
            out.back().contentEnd = r.pos;
            out.back().ended = true;
            out.back().readsEnd = k;
            inside = false;
        }
    }
    return true;
}

} // namespace

void ZXMLDocument::ParseTree()
{
    if (mLength == 0)
        return;
    std::vector<TagRead> reads;
    std::vector<char> attrs;
    // Sized for a text of short tags, so that a large one grows its reads a few times at most. The
    // attributes take less room than the text they are read from (but for tags read again inside
    // others), so their store is sized for the text and is not copied as it grows: the elements
    // share it.
    reads.reserve(size_t(mLength / 32) + 16);
    attrs.reserve(size_t(mLength) + 256);
    std::vector<FoundElement> top;
    ZXMLTag tag;
    long depth = 0;
    bool inside = false;
    char openName[kXMLMaxNameLength + 1] = {};
    long nameAt = -1, nameLength = 0; // the name `tag` holds, as a place in the text
    // Whether the tags nest: each read starts after the one before ended and has a name, every end
    // tag closes the element opened last, and nothing is left open. Then every element's children are
    // found by stepping from each opening tag to its end tag (closeOf), in time linear in the text.
    bool nested = true;
    std::vector<long> closeOf;
    std::vector<long> open;
    closeOf.reserve(reads.capacity());
    WholeCheck whole(mText, mLength);
    // The top-level split of SplitChildren, reading every tag with its attributes (a tag the reader
    // refuses is refused either way) and keeping each read.
    for (long i = 0; i < mLength; i++)
    {
        const void* found = std::memchr(mText + i, '<', size_t(mLength - i));
        if (!found)
            break;
        i = static_cast<const char*>(found) - mText;
        long readNameAt = -1;
        const int end = ReadTag(&tag, int(i), true, &readNameAt);
        const long readNameLength = readNameAt >= 0 ? long(std::strlen(tag.mName)) : 0;
        if (readNameAt >= 0)
        {
            nameAt = readNameAt;
            nameLength = readNameLength;
        }
        const long k = long(reads.size());
        reads.push_back({int(i), end, int(tag.mTagType), int(readNameAt), int(readNameLength),
                         int(tag.mAttrCount), long(attrs.size()), tag.mAttrDataSize});
        attrs.insert(attrs.end(), tag.mAttrData, tag.mAttrData + tag.mAttrDataSize);
        closeOf.push_back(-1);
        if (nested)
        {
            const bool declaration = std::strcmp(tag.mName, "?xml") == 0;
            if (end == 0 || readNameAt < 0 || (k > 0 && i <= reads[size_t(k - 1)].end))
                nested = false;
            else if (declaration)
                nested = open.empty();
            else if (tag.mTagType == 1)
                open.push_back(k);
            else if (tag.mTagType == -1)
            {
                const TagRead& opened = reads[size_t(open.empty() ? k : open.back())];
                if (open.empty() ||
                    !SameName(mText, opened.nameAt, opened.nameLength, readNameAt, readNameLength))
                    nested = false;
                else
                {
                    closeOf[size_t(open.back())] = k;
                    open.pop_back();
                }
            }
        }
        depth += tag.mTagType;
        if (!inside)
        {
            if (end == 0)
                break;
            if (std::strcmp(tag.mName, "?xml") == 0)
                depth -= 1;
            else if (tag.mTagType == 1)
            {
                CopyName(openName, tag.mName);
                top.push_back({k, nameAt, nameLength, true, end + 1, mLength, false, k + 1, -1});
                inside = true;
                i = end;
                whole.Start(end + 1);
            }
            else if (tag.mTagType == 0)
                top.push_back({k, nameAt, nameLength, false, 0, 0, true, k + 1, k + 1});
        }
        else if (depth == 0 && std::strcmp(tag.mName, openName) == 0)
        {
            top.back().contentEnd = i;
            top.back().ended = end != 0;
            top.back().readsEnd = k;
            top.back().whole = whole.Finish(i);
            inside = false;
        }
        else
            whole.Read(i, end, readNameAt, readNameLength, tag.mTagType);
    }
    if (inside)
        top.back().readsEnd = long(reads.size());
    if (!open.empty())
        nested = false;

    // The elements, and below each one the children its own split would find, from the same reads.
    // Each element's tag shares its attributes in the reads' store, which lives as long as one of
    // them does: no element allocates a block of its own until it changes its attributes.
    const std::shared_ptr<char> shared = ShareText();
    const auto store = std::make_shared<const std::vector<char>>(std::move(attrs));
    const std::shared_ptr<const char> attrBlock(store, store->data());
    ZXMLTag scratch;
    auto make = [&](const FoundElement& f)
    {
        const TagRead& r = reads[size_t(f.read)];
        scratch.mTagType = r.type;
        if (f.nameAt >= 0)
            std::memcpy(scratch.mName, mText + f.nameAt, size_t(f.nameLength));
        scratch.mName[f.nameAt >= 0 ? f.nameLength : 0] = 0;
        // An empty-element tag has no text.
        const long length = f.open ? f.contentEnd - f.contentStart : 0;
        boost::shared_ptr<ZXMLElement> element =
            boost::make_shared<ZXMLElement>(scratch, shared, mText + (f.open ? f.contentStart : 0), length);
        if (r.attrSize > 0)
        {
            ZXMLTag& made = element->mTag;
            made.mAttrData = const_cast<char*>(attrBlock.get() + r.attrAt);
            made.mAttrDataSize = r.attrSize;
            made.mAttrCount = r.attrCount;
            made.mAttrCapacity = 0;
            made.mAttrShared = attrBlock;
        }
        element->mEnded = f.ended;
        element->mKnownWhole = f.whole;
        return element;
    };
    struct Work
    {
        ZXMLElement* element;
        FoundElement found;
        long depth; // 1 for the top-level elements
    };
    // Elements are filled this many levels down at most: deeper ones split their own (shared) text
    // when asked, so that a text nested a million deep builds no more elements at once than a few
    // thousand levels hold.
    constexpr long kFilledDepth = 4096;
    std::vector<Work> work;
    // A child joins its parent's list, and is queued for its own children only when tags lie inside
    // its text: one without has none, as its own split would find, and is done at once (a preset's
    // hundreds of thousands of `<element ...></element>` entries queue nothing).
    auto adopt = [&](std::vector<boost::shared_ptr<ZXMLElement>>& list, const FoundElement& f, long level)
    {
        list.push_back(make(f));
        if (!f.open)
            return;
        if (f.readsBegin < f.readsEnd)
            work.push_back({list.back().get(), f, level});
        else
            list.back()->mNeedsParse = 0;
    };
    mChildren.reserve(top.size());
    for (const FoundElement& f : top)
        adopt(mChildren, f, 1);
    std::vector<FoundElement> found;
    // Where the tags do not nest, each element's split walks every read inside it, which a deeply
    // nested text would pay at each level: past a few times all the reads, the elements left are split
    // when asked, as before.
    long budget = 8 * long(reads.size()) + 4096;
    while (!work.empty())
    {
        const Work w = work.back();
        work.pop_back();
        if (w.depth >= kFilledDepth)
            continue;
        found.clear();
        if (nested)
        {
            // The children: each opening tag steps to its end tag, the element's text between them;
            // counted first, then made straight into the element's list.
            auto next = [&](long k) { return reads[size_t(k)].type == 1 ? closeOf[size_t(k)] + 1 : k + 1; };
            long count = 0;
            for (long k = w.found.readsBegin; k < w.found.readsEnd; k = next(k))
                count++;
            w.element->mChildren.reserve(size_t(count));
            for (long k = w.found.readsBegin; k < w.found.readsEnd; k = next(k))
            {
                const TagRead& r = reads[size_t(k)];
                if (r.type == 1)
                {
                    const long close = closeOf[size_t(k)];
                    adopt(w.element->mChildren,
                          {k, r.nameAt, r.nameLength, true, r.end + 1, reads[size_t(close)].pos, true, k + 1, close},
                          w.depth + 1);
                }
                else
                    adopt(w.element->mChildren, {k, r.nameAt, r.nameLength, false, 0, 0, true, k + 1, k + 1},
                          w.depth + 1);
            }
            w.element->mNeedsParse = 0;
            continue;
        }
        else
        {
            const long walked = w.found.readsEnd - w.found.readsBegin;
            if (walked > budget)
                continue;
            budget -= walked;
            // An element whose split would read some tag differently is left to split itself.
            if (!SplitReads(mText, reads, w.found.readsBegin, w.found.readsEnd, w.found.contentStart,
                            w.found.contentEnd, found))
                continue;
        }
        w.element->mChildren.reserve(found.size());
        for (const FoundElement& f : found)
            adopt(w.element->mChildren, f, w.depth + 1);
        w.element->mNeedsParse = 0;
    }
}

void ZXMLDocument::ParseHoldingLock()
{
    mChildren.clear();
    mParsing = 1;
    try
    {
        ParseTree();
    }
    catch (...)
    {
        // A refused tag leaves the document stale and empty, so the next look-up reports it again.
        mChildren.clear();
        mParsing = 0;
        throw;
    }
    mNeedsParse = 0;
    mParsing = 0;
}

void ZXMLDocument::Parse()
{
    std::lock_guard<std::mutex> lock(mParseMutex);
    ParseHoldingLock();
}

long ZXMLDocument::NumChildElements()
{
    std::unique_lock<std::mutex> lock(mParseMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return ScanChildren(-1, nullptr);
    if (mNeedsParse)
        ParseHoldingLock();
    return long(mChildren.size());
}

boost::shared_ptr<ZXMLElement> ZXMLDocument::GetChildElement(int i)
{
    std::unique_lock<std::mutex> lock(mParseMutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        boost::shared_ptr<ZXMLElement> found;
        ScanChildren(i, &found);
        return found;
    }
    if (mNeedsParse)
        ParseHoldingLock();
    if (i < 0 || i >= long(mChildren.size()))
        return {};
    return mChildren[size_t(i)];
}

template <class F> void ZXMLDocument::VisitChildren(F&& visit)
{
    // An empty text has no children (a chunk's entries are mostly empty elements, each asked for
    // its children by name).
    if (mLength == 0)
        return;
    std::unique_lock<std::mutex> lock(mParseMutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        // Another thread is filling the cache: split the text into a list of this call's own.
        ZList<boost::shared_ptr<ZXMLElement>> children("scanned children");
        ChildList(&children);
        children.ForEach(visit);
        return;
    }
    if (mNeedsParse)
        ParseHoldingLock();
    for (const boost::shared_ptr<ZXMLElement>& child : mChildren)
        if (!visit(child))
            return;
}

long ZXMLDocument::NumChildElements(const char* name)
{
    long matches = 0;
    VisitChildren(
        [&](const boost::shared_ptr<ZXMLElement>& child)
        {
            if (child && child->IsName(name))
                matches++;
            return true;
        });
    return matches;
}

boost::shared_ptr<ZXMLElement> ZXMLDocument::GetChildElement(const char* name, int k)
{
    boost::shared_ptr<ZXMLElement> found;
    if (k < 0)
        return found;
    VisitChildren(
        [&](const boost::shared_ptr<ZXMLElement>& child)
        {
            if (child && child->IsName(name) && k-- == 0)
                found = child;
            return !found;
        });
    return found;
}

std::vector<boost::shared_ptr<ZXMLElement>> ZXMLDocument::ChildElements(const char* name)
{
    std::vector<boost::shared_ptr<ZXMLElement>> found;
    VisitChildren(
        [&](const boost::shared_ptr<ZXMLElement>& child)
        {
            if (child && child->IsName(name))
                found.push_back(child);
            return true;
        });
    return found;
}

bool ZXMLDocument::Checksum(const char*, int)
{
    return true;
}

void ZXMLDocument::Print()
{
    ZPRINT("Number of characters = %d\n", int(mLength));
    ZPRINT("         buffer size = %d\n", int(mCapacity));
    for (long i = 0; i < mLength; i++)
        ZPRINT("%c", mText[i]);
}

} // namespace orvel
