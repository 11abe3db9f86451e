// Identities of edit decision lists: new identifiers differ, assigned ones share a value for life,
// the text is the standard 8-4-4-4-12 upper-case form, and a list shares its identity only with its
// copies.
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/audio/ZUniqueId.h"
#include "tessel/core/ZRange.h"
#include "tessel/core/ZString.h"
#include "tests/tessel/support/audio_test_source.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

using namespace orvel;

namespace
{

std::string Text(const ZUniqueId& id)
{
    boost::shared_ptr<ZString> s = id.getString();
    std::string bytes(size_t(s->Size()), '\0');
    if (bytes.empty() || !s->GetANSIString(bytes.data()))
        return "(none)";
    bytes.pop_back();
    return bytes;
}

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

TEST(ZUniqueId, NewIdentifiersDifferAndTheirTextHasTheStandardForm)
{
    // Two made one after the other, then a thousand more: no value and no text repeats.
    ZUniqueId a, b;
    EXPECT_FALSE(a.IsEquivalent(b));
    EXPECT_FALSE(b.IsEquivalent(a));
    EXPECT_NE(Text(a), Text(b));
    std::set<std::string> texts;
    for (int i = 0; i < 1000; i++)
    {
        const std::string text = Text(ZUniqueId());
        ASSERT_EQ(text.size(), 36u) << text;
        for (size_t k = 0; k < text.size(); k++)
        {
            // Hyphens as the 9th, 14th, 19th and 24th characters (indexes 8, 13, 18, 23).
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(text[k], '-') << text;
            else
                EXPECT_TRUE(IsUpperHex(text[k])) << text << " at " << k;
        }
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 1000u);
    // An identifier is equivalent to itself.
    EXPECT_TRUE(a.IsEquivalent(a));
}

TEST(ZUniqueId, EachTextIsANewStringWithTheSameCharacters)
{
    ZUniqueId id;
    boost::shared_ptr<ZString> first = id.getString(), second = id.getString();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(first->IsEqual(*second));
    // A change to one returned string is not seen in the identifier's next text.
    const std::string before = Text(id);
    first->Cat(ZString("x"));
    EXPECT_EQ(Text(id), before);
}

TEST(ZUniqueId, AssignmentSharesTheValueBothWaysAndForLife)
{
    struct Case
    {
        const char* how;
        void (*assign)(ZUniqueId& to, const ZUniqueId& from);
    };
    const Case cases[] = {
        {"AssignFrom", [](ZUniqueId& to, const ZUniqueId& from) { to.AssignFrom(from); }},
        {"operator=",
         [](ZUniqueId& to, const ZUniqueId& from)
         {
             ZUniqueId& result = (to = from);
             EXPECT_EQ(&result, &to) << "operator= yields the assigned identifier";
         }},
    };
    for (const Case& c : cases)
    {
        auto a = std::make_unique<ZUniqueId>();
        ZUniqueId b;
        const std::string textOfA = Text(*a);
        ASSERT_FALSE(b.IsEquivalent(*a)) << c.how;
        c.assign(b, *a);
        EXPECT_TRUE(b.IsEquivalent(*a)) << c.how;
        EXPECT_TRUE(a->IsEquivalent(b)) << c.how;
        EXPECT_EQ(Text(b), textOfA) << c.how;
        // The source goes first: what was assigned from it keeps the value.
        a.reset();
        EXPECT_EQ(Text(b), textOfA) << c.how;
        // Assigning an identifier to itself keeps its value.
        c.assign(b, b);
        EXPECT_EQ(Text(b), textOfA) << c.how;
    }
}

TEST(ZUniqueId, AListSharesItsIdentityWithItsCopiesOnly)
{
    boost::shared_ptr<ZAudioData> source(new audio_test::RampData(1000, 1));
    ZAudioEDL empty;
    ZAudioEDL whole(source);
    ZAudioEDL part(source, boost::shared_ptr<ZRange>(new ZRange(0, 100)),
                   boost::shared_ptr<ZRange>(new ZRange(200, 300)));
    const ZAudioEDL* lists[] = {&empty, &whole, &part};
    for (const ZAudioEDL* list : lists)
        ASSERT_TRUE(list->GetUniqueId()) << "every list holds an identity";
    for (size_t i = 0; i < 3; i++)
        for (size_t k = i + 1; k < 3; k++)
            EXPECT_FALSE(lists[i]->GetUniqueId()->IsEquivalent(*lists[k]->GetUniqueId()))
                << i << " and " << k;

    // A copy, and a copy of the copy, share the one identity object, which outlives the original.
    boost::shared_ptr<ZUniqueId> original = whole.GetUniqueId();
    std::unique_ptr<ZAudioData> copy(whole.Copy(0));
    auto* copied = dynamic_cast<ZAudioEDL*>(copy.get());
    ASSERT_TRUE(copied);
    std::unique_ptr<ZAudioData> again(copied->Copy(0));
    auto* copiedAgain = dynamic_cast<ZAudioEDL*>(again.get());
    ASSERT_TRUE(copiedAgain);
    EXPECT_EQ(copied->GetUniqueId().get(), original.get());
    EXPECT_EQ(copiedAgain->GetUniqueId().get(), original.get());
    EXPECT_TRUE(copiedAgain->GetUniqueId()->IsEquivalent(*whole.GetUniqueId()));
}
