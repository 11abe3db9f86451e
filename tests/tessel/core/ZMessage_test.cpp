// Messages and their typed items, the registry of message names, and messages and dictionaries
// described in XML.

#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZColor.h"
#include "tessel/core/ZDictionary.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZXMLElement.h"

#include <gtest/gtest.h>
#include <string>

using namespace orvel;

namespace
{

std::string Text(const ZException& e)
{
    // The byte array must stay alive until its text has been copied into the returned string.
    Zboost_char_array bytes(e.Message());
    return bytes.get() ? bytes.get() : "";
}

// Counts its instances, to see shares taken and released.
struct Counted : ZObject
{
    Counted() { sLive++; }
    // Used when an object is made from XML. Both constructors count, so the destructor's decrement
    // always has its match.
    Counted(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZObject(xml, looper) { sLive++; }
    ~Counted() override { sLive--; }
    static int sLive;
};
int Counted::sLive = 0;

boost::shared_ptr<ZXMLElement> Element(const std::string& text)
{
    // The document is local and ends with this call; the returned shared pointer is what keeps the
    // element for the caller.
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

// Supplies the class registry through which ZObject elements find their creators.
class TestApp : public ZPlugin
{
};

} // namespace

TEST(ZMessage, HoldsOneItemPerNameInByteOrder)
{
    EXPECT_EQ(ZMessage().what, 0);
    ZMessage message(29);
    EXPECT_EQ(message.what, 29);
    EXPECT_EQ(message.CountItems(), 0u);

    EXPECT_TRUE(message.AddObject("elementid", 5L));
    // The first item under a name wins; a second add answers false and does not overwrite it.
    EXPECT_FALSE(message.AddObject("elementid", 6L));
    long id = 0;
    EXPECT_TRUE(message.FindObject("elementid", id));
    EXPECT_EQ(id, 5);

    EXPECT_TRUE(message.AddObject("b", 1.5f));
    EXPECT_TRUE(message.AddObject("A", ZPoint{1, 2}));
    EXPECT_TRUE(message.AddObject("a", true));
    EXPECT_TRUE(message.AddObject("", 'x'));
    ZString name;
    // Sorted by byte value: the empty name first, then A (0x41) before a (0x61). The items were
    // added in another order.
    const char* kOrder[] = {"", "A", "a", "b", "elementid"};
    for (int i = 0; i < 5; i++)
    {
        // Reading as another type than the item holds answers false; the name is left alone then.
        char c;
        ZPoint p;
        bool flag;
        float f;
        // Each item has a different type, so exactly one of these reads succeeds per index, and
        // the chain stops there with the name filled in.
        bool found = message.GetObject(i, c, name) || message.GetObject(i, p, name) ||
                     message.GetObject(i, flag, name) || message.GetObject(i, f, name) ||
                     message.GetObject(i, id, name);
        EXPECT_TRUE(found);
        EXPECT_TRUE(name.IsEqual(kOrder[i])) << i;
    }
    float untouched = 7;
    // Five items take indexes 0 to 4, so 5 is just past the end.
    EXPECT_FALSE(message.GetObject(5, untouched, name));
    EXPECT_FALSE(message.FindObject("clickpoint", untouched));
    EXPECT_FALSE(message.FindObject("b", id)); // the wrong type is no item
    EXPECT_EQ(untouched, 7);

    message.MakeEmpty();
    EXPECT_EQ(message.CountItems(), 0u);
    // Emptying removes the items but keeps the message code.
    EXPECT_EQ(message.what, 29);
}

TEST(ZMessage, SharesValuesWithoutOwningPlainPointers)
{
    // The count is shared by the tests in this file, so each one that uses it starts it again from
    // 0.
    Counted::sLive = 0;
    Counted onStack;
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(1));
        boost::shared_ptr<ZObject> object(new Counted);
        message->AddObject("object", object);
        message->AddObject("plain", static_cast<ZObject*>(&onStack));
        // From here the message alone keeps the heap object alive. The count of 2 is that object
        // and onStack.
        object.reset();
        EXPECT_EQ(Counted::sLive, 2);
        // An object item reads as a pointer to the object's own class.
        boost::shared_ptr<Counted> counted;
        EXPECT_TRUE(message->FindObject("object", counted));
        EXPECT_TRUE(counted);
        // This extra reference must go first, or emptying the message would not destroy the
        // object.
        counted.reset();
        message->MakeEmpty();
        EXPECT_EQ(Counted::sLive, 1);
    }
    EXPECT_EQ(Counted::sLive, 1); // the plain pointer's object lives on

    ZMessage byShared;
    byShared.AddObject("key", 3L);
    long value = 0;
    EXPECT_TRUE(byShared.FindObject(boost::shared_ptr<ZString>(new ZString("key")), value));
    // A ZString built without text matches no item.
    EXPECT_FALSE(byShared.FindObject(boost::shared_ptr<ZString>(new ZString), value));
}

TEST(ZMessage, RefusesToWriteItselfAsXML)
{
    ZMessage message;
    try
    {
        message.ExtractHeader();
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.Code(), -2);
        EXPECT_EQ(Text(e), "Implement ExtractHeader\n");
    }
    EXPECT_THROW(message.ExtractBody(boost::shared_ptr<ZXMLElement>(new ZXMLElement("m"))), ZException);
}

TEST(ZMessage, IsBuiltFromTypedChildElements)
{
    TestApp app;
    // Must come before the message is built, since the creator is looked up by the class attribute
    // while the XML is read.
    app.ClassRegistry()->AddClassWithCreator("CountedClass", new ZStandardCreator<Counted>(&app));
    Counted::sLive = 0;
    boost::shared_ptr<ZXMLElement> xml = Element(
        "<m id=\"ZELEMENTCHANGED\">"
        "<int32 name=\"elementid\" value=\"3\" /><float name=\"elementid\" value=\"2.5\" />"
        "<uint8 name=\"n\" /><ZColor name=\"c\" red=\"255\" green=\"128\" blue=\"0\" />"
        "<ZRect name=\"r\" left=\"10\" top=\"20\" width=\"100\" height=\"50\" /><ZPoint name=\"p\" x=\"3\" />"
        "<ZString name=\"s\" /><ZString name=\"t\" value=\"text\" /><zfloat name=\"z\" value=\"0.5\" />"
        "<bool name=\"yes\" value=\"yes\" /><uint64 name=\"u64\" /><Int32 name=\"skipped\" value=\"1\" />"
        "<int16 value=\"4\" /><ZObject name=\"o\" class=\"CountedClass\" />"
        "<ZObject name=\"o\" class=\"CountedClass\" /><color name=\"notamessagetag\" /></m>");
    ZMessage message(xml, &app);
    EXPECT_EQ(message.what, ZELEMENTCHANGED);
    // Sixteen children give eleven items. Left out are the float and the second ZObject, whose
    // names are taken, the int16 without a name, and the tags Int32 and color, which are not
    // recognised here.
    EXPECT_EQ(message.CountItems(), 11u);
    long elementid = 0;
    EXPECT_TRUE(message.FindObject("elementid", elementid));
    // The int32 came first, so the float of the same name was dropped.
    EXPECT_EQ(elementid, 3);
    unsigned char n = 0;
    EXPECT_TRUE(message.FindObject("n", n));
    // A missing value reads as -1, which becomes 255 in an unsigned byte.
    EXPECT_EQ(n, 255);
    ZColor c;
    EXPECT_TRUE(message.FindObject("c", c));
    // No alpha is given, so it becomes 255.
    EXPECT_EQ(c, (ZColor{255, 128, 0, 255}));
    ZRect r;
    EXPECT_TRUE(message.FindObject("r", r));
    // Width and height are turned into right and bottom edges: 10 + 100 = 110 and 20 + 50 = 70.
    EXPECT_EQ(r, ZRect(10, 20, 110, 70));
    ZPoint p;
    EXPECT_TRUE(message.FindObject("p", p));
    // The missing y reads as -1, not 0.
    EXPECT_EQ(p, (ZPoint{3, -1}));
    boost::shared_ptr<ZString> s(new ZString("was set"));
    EXPECT_TRUE(message.FindObject("s", s));
    // An element without a value is stored as a null string. The item exists, so the look-up
    // succeeds and overwrites the pointer with null.
    EXPECT_FALSE(s);
    float z = 0;
    EXPECT_TRUE(message.FindObject("z", z));
    EXPECT_EQ(z, 0.5f);
    bool yes = true;
    EXPECT_TRUE(message.FindObject("yes", yes));
    // The text yes is not taken as true; the variable starts as true to show that it was written.
    EXPECT_FALSE(yes);
    unsigned long long u64 = 0;
    EXPECT_TRUE(message.FindObject("u64", u64));
    // The missing value's -1 fills all 64 bits.
    EXPECT_EQ(u64, ~0ULL);
    boost::shared_ptr<Counted> object;
    EXPECT_TRUE(message.FindObject("o", object));
    EXPECT_STREQ(object->mName, "o");
    EXPECT_EQ(Counted::sLive, 1); // the second object of a taken name was released

    // A null looper is enough when no child object has to be created.
    EXPECT_EQ(ZMessage(Element("<m id=\"ZQUIT\"></m>"), nullptr).what, 82);
}

TEST(ZMessage, FromXMLRefusesUnknownCodesAndClasses)
{
    TestApp app;
    struct Bad
    {
        const char* text;
        const char* error;
    };
    // A missing id fails like an unknown name, and a missing class like an unregistered one. The
    // last two cases use a valid id, so only the class can cause their error.
    const Bad kBad[] = {
        {"<m id=\"ZNOTHING\"><int32 name=\"a\" value=\"1\" /></m>", "Message not found"},
        {"<m><int32 name=\"a\" value=\"1\" /></m>", "Message not found"},
        {"<m id=\"ZOK\"><ZObject name=\"v\" class=\"ZViewClass\" /></m>",
         "Unregistered Class found in xml\n"},
        {"<m id=\"ZOK\"><ZObject name=\"v\" /></m>", "Unregistered Class found in xml\n"},
    };
    for (const Bad& bad : kBad)
    {
        SCOPED_TRACE(bad.text);
        try
        {
            ZMessage message(Element(bad.text), &app);
            FAIL();
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.Code(), -1);
            EXPECT_EQ(Text(e), bad.error);
        }
    }
}

TEST(ZDictionary, IsAStoreBuiltFromTheWiderVocabulary)
{
    TestApp app;
    ZDictionary empty(Element("<dictionary></dictionary>"), &app);
    EXPECT_EQ(empty.what, 0);
    EXPECT_EQ(empty.CountItems(), 0u);

    ZDictionary dictionary(
        Element("<dictionary id=\"ZQUIT\"><int32 name=\"a\" value=\"5\" /><int32 name=\"a\" value=\"7\" />"
                "<color name=\"c1\" red=\"300\" green=\"1\" blue=\"2\" />"
                "<ZColor name=\"c2\" red=\"44\" green=\"1\" blue=\"2\" /><int32 name=\"absent\" />"
                "<dictionary name=\"nested\"></dictionary><int16 value=\"1\" /></dictionary>"),
        &app);
    // A dictionary ignores the id attribute that would set a message's code to 82.
    EXPECT_EQ(dictionary.what, 0);
    // The four items are a, c1, c2 and absent. The second a, the nested dictionary and the
    // nameless int16 add nothing.
    EXPECT_EQ(dictionary.CountItems(), 4u);
    long a = 0, absent = 0;
    EXPECT_TRUE(dictionary.FindObject("a", a));
    EXPECT_EQ(a, 5);
    EXPECT_TRUE(dictionary.FindObject("absent", absent));
    // As in a message, a missing number is stored as -1 and still counts as an item.
    EXPECT_EQ(absent, -1);
    ZColor c1, c2;
    EXPECT_TRUE(dictionary.FindObject("c1", c1));
    EXPECT_TRUE(dictionary.FindObject("c2", c2));
    // Red keeps only its low eight bits: 300 - 256 = 44. The comparison also shows that both tag
    // names produce the same type of item.
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(c1.alpha, 255);

    // Elements are made by the element layer's registered class.
    EXPECT_THROW(ZDictionary(Element("<d><element name=\"e\" key=\"k\" type=\"ZFLOAT\" /></d>"), &app),
                 ZException);
}
