// The registry of message names: every built-in name and code, look-ups both ways, additions.

#include "tessel/core/ZException.h"
#include "tessel/core/ZMessageRegistry.h"
#include "tessel/core/ZString.h"

#include <gtest/gtest.h>
#include <string>

using namespace orvel;

namespace
{

std::string ExceptionText(const ZException& e)
{
    // The array owns the converted bytes, so they are copied into a string before it goes out of
    // scope; a null array gives an empty text.
    Zboost_char_array bytes(e.Message());
    return bytes.get() ? bytes.get() : "";
}

} // namespace

TEST(ZMessageRegistry, MapsEveryBuiltInNameToItsCode)
{
    ASSERT_TRUE(zmsgreg);
    // Pins the table's size, so adding or dropping an entry has to be matched here.
    EXPECT_EQ(kBuiltInMessageCount, 165);
    for (long i = 0; i < kBuiltInMessageCount; i++)
        EXPECT_EQ(zmsgreg->MessageWhatFromString(kBuiltInMessages[i].name), kBuiltInMessages[i].what);
    EXPECT_EQ(zmsgreg->MessageWhatFromString("ZQUIT"), 82);
    EXPECT_EQ(zmsgreg->MessageWhatFromString("ZELEMENTCHANGED"), 29);
    EXPECT_EQ(zmsgreg->MessageWhatFromString("ZERROR"), -1);
    EXPECT_EQ(zmsgreg->MessageWhatFromString("ZUSERMESSAGESTART"), 16777216);
    EXPECT_EQ(zmsgreg->MessageWhatFromString("PLUGINRECALLPRESETD"), 169);
    // These codes have no name; the look-up answers false and leaves the pointer null.
    for (long unnamed : {45L, 49L, 50L, 77L, 78L, 79L, 131L, 170L})
    {
        boost::shared_ptr<ZString> name;
        EXPECT_FALSE(zmsgreg->MessageStringFromWhat(unnamed, name)) << unnamed;
        EXPECT_FALSE(name);
    }
    try
    {
        // Names are case sensitive, so the lower-case form is unknown.
        zmsgreg->MessageWhatFromString("zquit");
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(ExceptionText(e), "Message not found");
    }
}

TEST(ZMessageRegistry, AddsNamesAndAnswersTheFirstNameOfACode)
{
    ZMessageRegistry::ConstructRegistry();
    try
    {
        zmsgreg->AddMessage("ZQUIT", 1);
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(ExceptionText(e), "Message already defined");
    }
    // The refused addition did not replace the code 82 by 1.
    EXPECT_EQ(zmsgreg->MessageWhatFromString("ZQUIT"), 82);
    // Registering the built-in names again meets names that are already defined.
    EXPECT_THROW(ZMessageRegistry::RegisterMessages(), ZException);

    boost::shared_ptr<ZString> name;
    // Code 82 now has two names. The reverse look-up answers the first in sorted order, not the
    // first added: ZQUIT precedes ZZQUIT, but AQUIT, added last, precedes both.
    zmsgreg->AddMessage("ZZQUIT", 82);
    ASSERT_TRUE(zmsgreg->MessageStringFromWhat(82, name));
    EXPECT_TRUE(name->IsEqual("ZQUIT"));
    zmsgreg->AddMessage("AQUIT", 82);
    ASSERT_TRUE(zmsgreg->MessageStringFromWhat(82, name));
    EXPECT_TRUE(name->IsEqual("AQUIT"));

    ZMessageRegistry::DeleteRegistry();
    // Deleting twice is allowed; the global pointer is null afterwards.
    ZMessageRegistry::DeleteRegistry();
    EXPECT_EQ(zmsgreg, nullptr);
    // Builds the registry again with the built-in names only, so AQUIT is gone, and later tests in
    // this process find a registry.
    InitMachOLibrary();
    EXPECT_THROW(zmsgreg->MessageWhatFromString("AQUIT"), ZException);
    EXPECT_EQ(zmsgreg->MessageWhatFromString("ZQUIT"), 82);
}
