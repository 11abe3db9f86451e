// The framework's XML dialect as the tag reader and the child scanner read it: one table of input
// texts against the trees they give, then the bounded buffers and the comment filter.

#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace orvel;

namespace
{

// A tree written compactly: name[attr=value,...]{children} for each top-level element, or
// name[...]("text") when the element's text is what matters.
std::string Describe(ZXMLDocument& doc, int depth);

std::string DescribeElement(ZXMLElement& e, int depth)
{
    std::string out = e.Name();
    out += "[";
    for (int i = 0; e.GetAttr(i); i++)
    {
        if (i)
            out += ",";
        out += e.GetAttr(i);
        out += "=";
        out += e.GetValue(i);
    }
    out += "]";
    if (depth > 0)
        out += "{" + Describe(e, depth - 1) + "}";
    else
        out += "(" + std::string(e.mText, size_t(e.mLength)) + ")";
    return out;
}

std::string Describe(ZXMLDocument& doc, int depth)
{
    std::string out;
    const long n = doc.NumChildElements();
    for (long i = 0; i < n; i++)
    {
        if (i)
            out += " ";
        out += DescribeElement(*doc.GetChildElement(int(i)), depth);
    }
    return out;
}

std::string Read(const std::string& text, int depth)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return Describe(doc, depth);
}

struct Case
{
    const char* text;
    int depth; // levels of children to describe below the top level
    const char* tree;
};

const Case kCases[] = {
    {"", 0, ""},
    {"just text", 0, ""},
    {"<a><b x=\"1\"/></a>", 0, "a[](<b x=\"1\"/>)"},
    {"<a><b x=\"1\"/></a>", 1, "a[]{b[x=1]()}"},
    {"<a/>rest<b></b>", 0, "a/[](rest<b></b>)"},
    {"<a>1</b></a>tail", 0, "a[](1</b></a>tail)"},
    {"<a><b>1</b></a>", 0, "a[](<b>1</b>)"},
    {"</x><a></a><b></b>", 0, "a[](</a><b></b>)"},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r k=\"v\"></r>", 0, "r[k=v]()"},
    {"<?xml?><r></r>", 0, "?xml?[](<r></r>)"},
    {"<e v=-3.5 ></e>", 0, "e[v=3.5]()"},
    {"<e v=3.5></e>", 0, "e[]()"},
    {"<e v=abc></e>", 0, "e[]()"},
    {"<e v=7/>", 0, "e[v=7]()"},
    {"<e v=abc w=\"2\"></e>", 0, "e[v=2]()"},
    {"<e b c=\"1\"></e>", 0, "e[b=1]()"},
    {"<e t=\"a>b\"></e>", 0, "e[](b\">)"},
    {"<e a=\"1\" b=\"x\" a=\"2\" />", 0, "e[a=1,b=x,a=2]()"},
    {"< e  a = \"1\" ></e>", 0, "e[a=1]()"},
    {"<a><a></a></a>", 0, "a[](<a></a>)"},
    {"<a x=\"1\"></a> <b/ >", 0, "a[x=1]() b/[]()"},
    {"<open", 0, ""},
    // Character references are decoded in values; anything else after '&' stays literal.
    {"<e v=\"&quot;&lt;&gt;&amp;\"/>", 0, "e[v=\"<>&]()"},
    {"<e v=\"a&b &amp &&lt; &#65;\"/>", 0, "e[v=a&b &amp &< &#65;]()"},
};

} // namespace

TEST(ZXMLDocument, ReadsTheDialectAsTheTableSays)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(c.text, c.depth), c.tree);
    }
}

TEST(ZXMLDocument, LooksChildrenUpByName)
{
    const std::string text = "<a n=\"1\"/><b /><a n=\"2\"></a>";
    ZXMLDocument doc(text.data(), int(text.size()));
    EXPECT_EQ(doc.NumChildElements("a"), 2);
    EXPECT_STREQ(doc.GetChildElement("a", 1)->GetValue("n"), "2");
    EXPECT_FALSE(doc.GetChildElement("a", 2));
    EXPECT_FALSE(doc.GetChildElement("a", -1));
    EXPECT_FALSE(doc.GetChildElement("c", 0));
    const auto all = doc.ChildElements("a");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[0]->GetValue("n"), "1");
    EXPECT_STREQ(all[1]->GetValue("n"), "2");
    EXPECT_TRUE(doc.ChildElements("c").empty());
}

TEST(ZXMLDocument, RemovesCommentsAndTabsFromTextOnly)
{
    const char text[] = "<!-- c --><a\tx=\"<!-- gone -->1\"><!---->\t</a>";
    ZXMLDocument doc(text, int(std::strlen(text)));
    EXPECT_EQ(std::string(doc.mText), "<ax=\"1\"></a>");

    // An unfinished comment swallows the rest; a "<!--" too near the end is text.
    const char open[] = "<a></a><!-- never closed <b></b>";
    EXPECT_EQ(std::string(ZXMLDocument(open, int(std::strlen(open))).mText), "<a></a>");
    const char shortText[] = "x<!-";
    EXPECT_EQ(std::string(ZXMLDocument(shortText, 4).mText), "x<!-");
}

TEST(ZXMLDocument, ReadsAFileUnfiltered)
{
    const std::string path = testing::TempDir() + "/zxml_file.xml";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("<a\tb=\"1\"><!-- c --></a>", f);
    std::fclose(f);
    ZXMLDocument doc(path.c_str());
    EXPECT_EQ(Describe(doc, 0), "a\tb=\"1\"[](<!-- c --></a>)");

    ZXMLDocument missing((testing::TempDir() + "/no_such.xml").c_str());
    EXPECT_EQ(missing.mLength, 0);
    EXPECT_EQ(missing.NumChildElements(), 0);
}

TEST(ZXMLDocument, ParsesAgainAfterTheTextChanges)
{
    ZXMLDocument doc;
    doc.AddString("<a></a>");
    boost::shared_ptr<ZXMLElement> first = doc.GetChildElement(0);
    EXPECT_EQ(doc.GetChildElement(0), first); // cached between changes
    doc.AddString("<b></b>");
    EXPECT_EQ(doc.NumChildElements(), 2);
    EXPECT_NE(doc.GetChildElement(0), first);
}

TEST(ZXMLDocument, RefusesNamesAndValuesLongerThanItsBuffers)
{
    const std::string name63(63, 'n'), value5000(5000, 'v');
    struct Bound
    {
        std::string text;
        bool ok;
    };
    const Bound kBounds[] = {
        {"<" + name63 + "></" + name63 + ">", true},
        {"<" + name63 + "n></x>", false},
        {"<e " + name63 + "=\"1\"/>", true},
        {"<e " + name63 + "x=\"1\"/>", false},
        {"<e v=\"" + value5000 + "\"/>", true},
        {"<e v=\"" + value5000 + "v\"/>", false},
        {"<e v=" + std::string(5001, '9') + " />", false},
        // The limit counts decoded characters, so escaped text of 5,000 characters fits.
        {"<e v=\"" + std::string(4999, 'v') + "&amp;\"/>", true},
        // Nested tags are read by every enclosing scan, so they are refused at the top.
        {"<a><" + name63 + "toolong/></a>", false},
    };
    for (const Bound& b : kBounds)
    {
        SCOPED_TRACE(b.text.substr(0, 80));
        ZXMLDocument doc(b.text.data(), int(b.text.size()));
        if (b.ok)
            EXPECT_EQ(doc.NumChildElements(), 1);
        else
        {
            EXPECT_THROW(doc.NumChildElements(), ZException);
            EXPECT_THROW(doc.NumChildElements(), ZException); // still refused, never half-parsed
        }
    }
    EXPECT_THROW(ZXMLElement(std::string(64, 'n').c_str()), ZException);
}

TEST(ZXMLDocument, ReadsDamagedTextWithoutCrashing)
{
    // Texts made of the dialect's own characters in random order, read down to every level: each
    // either reads or is refused with a ZException.
    const char kAlphabet[] = "<</>>  =\"\"ab/?!-.19&;\t\n";
    unsigned seed = 12345;
    int refused = 0;
    for (int round = 0; round < 300; round++)
    {
        std::string text;
        const int length = int(seed % 200);
        for (int i = 0; i < length; i++)
        {
            seed = seed * 1103515245 + 12345;
            text += kAlphabet[(seed >> 16) % (sizeof kAlphabet - 1)];
        }
        if (round % 50 == 0)
            text += "<" + std::string(80, 'n') + ">";
        try
        {
            ZXMLDocument doc(text.data(), int(text.size()));
            Describe(doc, 3);
            ZXMLTag tag;
            EXPECT_EQ(doc.GetTagData(&tag, -1), 0);
            EXPECT_EQ(doc.GetTagData(&tag, int(text.size())), 0);
        }
        catch (const ZException&)
        {
            refused++;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(ZXMLDocument, ThreadsAskingDuringAParseSeeTheSameChildren)
{
    std::string text;
    for (int i = 0; i < 400; i++)
        text +=
            "<e" + std::to_string(i) + " v=\"" + std::to_string(i) + "\"><c /></e" + std::to_string(i) + ">";
    ZXMLDocument doc(text.data(), int(text.size()));
    std::atomic<int> wrong{0};
    auto reader = [&]
    {
        if (doc.NumChildElements() != 400)
            wrong++;
        for (int i : {0, 17, 399})
        {
            boost::shared_ptr<ZXMLElement> e = doc.GetChildElement(i);
            if (!e || e->GetInt32("v") != i || e->mLength != 5)
                wrong++;
        }
        const auto named = doc.ChildElements("e17");
        if (named.size() != 1 || named[0]->GetInt32("v") != 17 || doc.NumChildElements("e399") != 1)
            wrong++;
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ZXMLDocument, TellsAWholeTextFromOneCutOrUnbalanced)
{
    struct Text
    {
        const char* text;
        bool whole;
    };
    const Text kTexts[] = {
        {"", true},
        {"just text", true},
        {"<a></a>", true},
        {"<?xml version=\"1.0\"?>\n<a x=\"1\"><b y=\"2\" /></a>\n", true},
        {"<a><b x=\"1\"></b><b x=\"2\"></b></a><c />", true},
        {"<e v=7/>", true},
        {"<a>", false},
        {"<a><b></b>", false},
        {"<a></b>", false},
        {"<a><b></a></b>", false},
        {"</a>", false},
        {"<a></a", false},
        {"<a x=\"1", false},
        {"<a x=\"1\"", false},
        {"<a x=", false},
        {"<elem", false},
        // The reader ends a tag at its first '>', which leaves this one's quote open.
        {"<a t=\"x>y\"></a>", false},
    };
    for (const Text& t : kTexts)
    {
        SCOPED_TRACE(t.text);
        ZXMLDocument doc(t.text, int(std::strlen(t.text)));
        EXPECT_EQ(doc.IsWhole(), t.whole);
    }
    // A text read unfiltered keeps its comments, which are passed over whole.
    const std::string path = testing::TempDir() + "/zxml_whole.xml";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("<a><!-- <b> x=\" --></a>", f);
    std::fclose(f);
    EXPECT_TRUE(ZXMLDocument(path.c_str()).IsWhole());
}

// Whether an element read from a text is whole, for texts whose top-level <p> holds each shape of
// content: the answer of the element as read, of its copy (which checks its own text), and of the
// same text's element when the text was read unfiltered (comments kept).
TEST(ZXMLDocument, TellsAWholeElementForEveryShapeOfItsText)
{
    struct Shape
    {
        const char* text;
        bool whole;
    };
    const Shape kShapes[] = {
        {"<p></p>", true},
        {"<p>text</p>", true},
        {"<p><a></a></p>", true},
        {"<p><a x=\"1\" y=\"2\"><b /></a><c x=\"3\" /></p>", true},
        {"<p>< ></p>", true},
        {"<p><a></A></p>", false},
        {"<p><a></b></p>", false},
        {"<p><a><b></a></b></p>", false},
        // An end tag without a name closes the element whose name the reader read last.
        {"<p><a></></p>", true},
        // Declarations and '!' tags stand alone; a '<' inside a tag belongs to that tag.
        {"<p><?pi </q>?></p>", true},
        {"<p><!x </q>></p>", true},
        {"<p><?pi a=\"1\"?></q></p>", false},
        // Quotes: a tag's quotes pair up, or the reader ended it at a '>' inside a value.
        {"<p><a t=\"x>y\"></a></p>", false},
        {"<p><a t=\"x\" u=\"\"></a></p>", true},
        {"<p><a t=\"x\"\"></a></p>", false},
        {"<p></a \"></p>", false},
        // A tag that runs past the element's end tag ends, for the element, with its text.
        {"<p><q></ </p>", false},
        // Elements that never close, or close inside a tag the text ends in.
        {"<p><a></p>", false},
        {"<p><a x=\"1\"</p>", false},
        {"<p>", false},
        {"<p></p", false},
        {"<p><a></a></p><x>", true},
        // A comment left in the text (a tab inside "<!--" is removed after the comments are) is
        // passed over whole, up to its own "-->"; one without "-->" leaves the text unfinished.
        {"<p><!\t-- \" </y> --></p>", true},
        {"<p><!\t-- </y></p>", false},
        {"<p><!\t-- </y> \"--></p>", true},
        {"<p><!\t--></y> --></p>", true},
    };
    for (const Shape& s : kShapes)
    {
        SCOPED_TRACE(s.text);
        ZXMLDocument doc(s.text, int(std::strlen(s.text)));
        boost::shared_ptr<ZXMLElement> p = doc.GetChildElement("p", 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->IsWhole(), s.whole);
        EXPECT_EQ(ZXMLElement(*p).IsWhole(), s.whole);
    }
    // Read unfiltered, a comment stays in the text and is passed over up to its own "-->".
    const Shape kUnfiltered[] = {
        {"<p><!-- \" </y> --></p>", true},
        {"<p><!-- </y></p>", false},
        {"<p><!--></y> --></p>", true},
    };
    for (const Shape& s : kUnfiltered)
    {
        SCOPED_TRACE(s.text);
        ZXMLDocument doc;
        doc.AddString(s.text);
        boost::shared_ptr<ZXMLElement> p = doc.GetChildElement("p", 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->IsWhole(), s.whole);
        EXPECT_EQ(ZXMLElement(*p).IsWhole(), s.whole);
    }
}

// Texts pieced together at random from the pieces the shapes above are made of: each top-level
// element answers as its copy does, which reads its own text, for the text read filtered and
// unfiltered.
TEST(ZXMLDocument, AnElementAnswersWhetherItIsWholeAsItsOwnTextSays)
{
    const char* const kPieces[] = {"<a>",  "</a>", "<b x=\"1\">", "</b>", "\"",    "<!--", "-->", "<!\t--",
                                   "</",   ">",    "<",           " ",    "<?q ",  "<!q ", "</ >", "</>",
                                   "t",    "<c />", "</p>",       "<p>",  "<a/>",  "=",    "-"};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> count(0, 12);
    int whole = 0, notWhole = 0;
    for (int round = 0; round < 4000; round++)
    {
        std::string text = "<p>";
        for (int n = count(random); n > 0; n--)
            text += kPieces[piece(random)];
        text += "</p>";
        for (int n = count(random) / 4; n > 0; n--)
            text += kPieces[piece(random)];
        SCOPED_TRACE(text);
        ZXMLDocument filtered(text.data(), int(text.size()));
        ZXMLDocument unfiltered;
        unfiltered.AddString(text.c_str());
        for (ZXMLDocument* doc : {&filtered, &unfiltered})
            for (long i = 0; i < doc->NumChildElements(); i++)
            {
                boost::shared_ptr<ZXMLElement> e = doc->GetChildElement(int(i));
                const bool answer = e->IsWhole();
                EXPECT_EQ(answer, ZXMLElement(*e).IsWhole());
                (answer ? whole : notWhole)++;
            }
    }
    // Both answers are common enough for the comparison to mean something.
    EXPECT_GT(whole, 1000);
    EXPECT_GT(notWhole, 1000);
}

TEST(ZXMLDocument, AnElementReadFromATextCutShortIsNotWhole)
{
    // A preset as the writer makes it; every cut that loses any of its end tag leaves a preset that
    // still reads (the reader is lenient) or none at all, but never a whole one.
    ZXMLDocument written;
    boost::shared_ptr<ZXMLElement> preset(new ZXMLElement("preset"));
    preset->AddAttr("version", "1.0");
    boost::shared_ptr<ZXMLElement> entries(new ZXMLElement("elements"));
    for (int i = 0; i < 3; i++)
    {
        boost::shared_ptr<ZXMLElement> entry(new ZXMLElement("element"));
        entry->AddAttr("name", ("Gain" + std::to_string(i)).c_str());
        entry->AddFloat("floatvalue", 1.5f + float(i));
        entries->AddChildElement(entry, 0);
    }
    preset->AddChildElement(entries, 0);
    written.AddChildElement(preset, 0);
    const std::string text(written.mText, size_t(written.mLength));
    const size_t end = text.rfind("</preset>") + std::strlen("</preset>");
    ASSERT_NE(text.rfind("</preset>"), std::string::npos);

    ZXMLDocument full(text.data(), int(text.size()));
    ASSERT_TRUE(full.GetChildElement("preset", 0));
    EXPECT_TRUE(full.GetChildElement("preset", 0)->IsWhole());
    EXPECT_EQ(full.GetChildElement("preset", 0)->GetChildElement("elements", 0)->NumChildElements("element"),
              3);
    int readAnyway = 0;
    for (size_t cut = 1; cut < end; cut++)
    {
        SCOPED_TRACE(cut);
        ZXMLDocument doc(text.data(), int(cut));
        EXPECT_FALSE(doc.IsWhole());
        if (boost::shared_ptr<ZXMLElement> read = doc.GetChildElement("preset", 0))
        {
            readAnyway++;
            EXPECT_FALSE(read->IsWhole());
            // Its copy says the same.
            EXPECT_FALSE(ZXMLElement(*read).IsWhole());
        }
    }
    // Most cuts still give a preset, which is why the flag is needed at all.
    EXPECT_GT(readAnyway, int(end) / 2);
}

namespace
{

// The tree as each level splits its own text (ChildList splits a level anew, from its text alone),
// with names, attributes, texts and whether each element ended, at every level.
std::string SplitLevelByLevel(ZXMLDocument& doc)
{
    ZList<boost::shared_ptr<ZXMLElement>> children("children");
    doc.ChildList(&children);
    std::string out;
    for (long i = 0; i < children.CountItems(); i++)
    {
        ZXMLElement& e = *children.ItemAt(i);
        out += std::string("<") + e.Name() + (e.mEnded ? "" : " unended");
        for (int k = 0; e.GetAttr(k); k++)
            out += std::string(" ") + e.GetAttr(k) + "=" + e.GetValue(k);
        out += "|" + std::string(e.mText, size_t(e.mLength)) + "|" + SplitLevelByLevel(e) + ">";
    }
    return out;
}

// The same tree as the cached look-ups give it.
std::string ReadThroughCache(ZXMLDocument& doc)
{
    std::string out;
    for (long i = 0; i < doc.NumChildElements(); i++)
    {
        ZXMLElement& e = *doc.GetChildElement(int(i));
        out += std::string("<") + e.Name() + (e.mEnded ? "" : " unended");
        for (int k = 0; e.GetAttr(k); k++)
            out += std::string(" ") + e.GetAttr(k) + "=" + e.GetValue(k);
        out += "|" + std::string(e.mText, size_t(e.mLength)) + "|" + ReadThroughCache(e) + ">";
    }
    return out;
}

} // namespace

// A parse reads the whole tree at once; every level must still hold what splitting that level's own
// text gives, for odd texts and for every cut of a nested one (where tags end past an element's text).
TEST(ZXMLDocument, ATreeReadAtOnceMatchesEachLevelSplitOnItsOwn)
{
    const std::string nested =
        "<?xml version=\"1.0\"?>\n<a x=\"1\"><b y=\"q&amp;\"><c/><b><c z=\"2\"></c></b></b>"
        "<d v=\"a>b\"><e></e></d><f w=\"<g>\"><g></g></f></a>\n<h k=\"3\"/><i></i>";
    std::vector<std::string> texts = {
        "<a><b></b></a>",
        "<a><a></a></a><a/>",
        "<a></b></a><c>",
        "<a><b></></b></a>",
        "<a><b><></b></a>",
        "<a><b x=\"1\" y=\"2\"><b></b></b><b/></a>",
        "<a>text<b>more</b>tail</a>",
        "</a><a><b></b></a>",
        "<a><b c=\"1<d\"></b></a>",
        "<a><b </a>",
        "<a><b><c></c></b></a",
        "<a>\n<b n=\"1\">\n<c n=\"2\">\n</c>\n</b>\n</a>\n",
    };
    for (size_t n = 1; n <= nested.size(); n++)
        texts.push_back(nested.substr(0, n));
    int nonEmpty = 0;
    for (const std::string& text : texts)
    {
        ZXMLDocument split(text.data(), int(text.size()));
        ZXMLDocument cached(text.data(), int(text.size()));
        const std::string expected = SplitLevelByLevel(split);
        EXPECT_EQ(ReadThroughCache(cached), expected) << text;
        nonEmpty += !expected.empty();
    }
    EXPECT_GT(nonEmpty, 100);

    const std::string simple = "<a x=\"1\"><b y=\"q&amp;\"><c /></b></a><h k=\"3\"/>";
    ZXMLDocument whole(simple.data(), int(simple.size()));
    EXPECT_EQ(ReadThroughCache(whole), "<a x=1|<b y=\"q&amp;\"><c /></b>|<b y=q&|<c />|<c||>>><h k=3||>");
}

// Elements share the text they were read from until they change: a change to one must reach neither
// the document, nor its siblings, nor elements read before the document itself changed; a deep text
// is read at every level as splitting each level gives.
// The elements of one text share their attributes until one changes its own: the others, its
// copies and the elements read before it keep theirs, after the document and the rest are gone.
TEST(ZXMLDocument, ElementsKeepTheirAttributesWhenAnyOfThemChangesOrTheTextGoes)
{
    boost::shared_ptr<ZXMLElement> a, b, c, empty;
    {
        const std::string text = "<a x=\"1\" y=\"two\"><c z=\"3\"></c></a><b x=\"4\" /><e></e>";
        ZXMLDocument doc(text.data(), int(text.size()));
        a = doc.GetChildElement("a", 0);
        b = doc.GetChildElement("b", 0);
        empty = doc.GetChildElement("e", 0);
        ASSERT_TRUE(a && b && empty);
        c = a->GetChildElement("c", 0);
        ASSERT_TRUE(c);
    }
    ZXMLElement copy(*a);
    a->AddAttr("w", "new");
    copy.AddAttr("v", "copied");
    EXPECT_EQ(DescribeElement(*a, 0), "a[x=1,y=two,w=new](<c z=\"3\"></c>)");
    EXPECT_EQ(DescribeElement(copy, 0), "a[x=1,y=two,v=copied](<c z=\"3\"></c>)");
    EXPECT_EQ(DescribeElement(*b, 0), "b[x=4]()");
    EXPECT_EQ(DescribeElement(*c, 0), "c[z=3]()");
    a.reset();
    EXPECT_STREQ(b->GetValue("x"), "4");
    EXPECT_STREQ(c->GetValue("z"), "3");
    empty->AddAttr("first", "1");
    EXPECT_EQ(DescribeElement(*empty, 0), "e[first=1]()");
}

TEST(ZXMLDocument, ElementsKeepTheirTextsWhenAnyOfThemOrTheDocumentChanges)
{
    const std::string text = "<a n=\"1\"><b>one</b><c>two</c></a><d>three</d>";
    ZXMLDocument doc(text.data(), int(text.size()));
    boost::shared_ptr<ZXMLElement> a = doc.GetChildElement("a", 0);
    boost::shared_ptr<ZXMLElement> d = doc.GetChildElement("d", 0);
    ASSERT_TRUE(a && d);
    boost::shared_ptr<ZXMLElement> b = a->GetChildElement("b", 0);
    boost::shared_ptr<ZXMLElement> c = a->GetChildElement("c", 0);
    ASSERT_TRUE(b && c);

    b->AddString(" more");
    EXPECT_EQ(std::string(b->mText, size_t(b->mLength)), "one more");
    EXPECT_EQ(std::string(b->mText), "one more"); // a changed text is terminated again
    EXPECT_EQ(std::string(c->mText, size_t(c->mLength)), "two");
    EXPECT_EQ(std::string(a->mText, size_t(a->mLength)), "<b>one</b><c>two</c>");

    // The document grows well past its buffer; what was read from it stays as it was.
    for (int i = 0; i < 1000; i++)
        doc.AddString("<e>padding</e>");
    EXPECT_EQ(std::string(d->mText, size_t(d->mLength)), "three");
    EXPECT_EQ(std::string(c->mText, size_t(c->mLength)), "two");
    EXPECT_EQ(doc.NumChildElements(), 1002);
    EXPECT_EQ(std::string(doc.mText, 9), "<a n=\"1\">");

    // An element copied, then changed, leaves its original alone.
    ZXMLElement copy(*c);
    copy.AddChar('!');
    EXPECT_EQ(std::string(copy.mText), "two!");
    EXPECT_EQ(std::string(c->mText, size_t(c->mLength)), "two");

    // A deep text: each level as splitting its own text gives it (the split itself is slow to build at
    // great depths, so a modest one), then a great depth walked by hand.
    auto nestedText = [](int depth)
    {
        std::string t;
        for (int i = 0; i < depth; i++)
            t += "<l i=\"" + std::to_string(i) + "\">";
        t += "<leaf />";
        for (int i = 0; i < depth; i++)
            t += "</l>";
        return t;
    };
    const std::string modest = nestedText(60);
    ZXMLDocument split(modest.data(), int(modest.size()));
    ZXMLDocument cached(modest.data(), int(modest.size()));
    EXPECT_EQ(ReadThroughCache(cached), SplitLevelByLevel(split));

    constexpr int kDepth = 5000;
    const std::string deep = nestedText(kDepth);
    ZXMLDocument deepDoc(deep.data(), int(deep.size()));
    ZXMLDocument* level = &deepDoc;
    boost::shared_ptr<ZXMLElement> keep;
    long expectedLength = long(deep.size());
    for (int i = 0; i < kDepth; i++)
    {
        keep = level->GetChildElement("l", 0);
        ASSERT_TRUE(keep) << i;
        ASSERT_STREQ(keep->GetValue("i"), std::to_string(i).c_str());
        // Its text: the whole text less its own and every outer level's opening and closing tags.
        expectedLength -= long(std::string("<l i=\"" + std::to_string(i) + "\">").size() + 4);
        ASSERT_EQ(keep->mLength, expectedLength) << i;
        level = keep.get();
    }
    EXPECT_EQ(std::string(keep->mText, size_t(keep->mLength)), "<leaf />");

    // A text nested 200,000 deep (a hostile chunk) is read and let go without a tree as deep as the
    // text: released level by level, that would run the stack out.
    {
        const std::string hostile = nestedText(200000);
        ZXMLDocument hostileDoc(hostile.data(), int(hostile.size()));
        ASSERT_EQ(hostileDoc.NumChildElements(), 1);
        EXPECT_STREQ(hostileDoc.GetChildElement("l", 0)->GetValue("i"), "0");
    }
}
