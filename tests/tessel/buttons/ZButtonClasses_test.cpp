// The button classes in the class registry: each registered name builds its class, which reports the
// same name; the radio button is not registered; the classes that write no XML refuse with code -2
// and the source their messages have always named.

#include "tests/tessel/buttons/buttons_test_support.h"

#include "tessel/app/ZClassRegistry.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

struct Registered
{
    const char* name;
    const char* children; // what the class needs to be built
    const char* refusedSource; // the source of its refusal to write XML; null when it writes
    unsigned long headerLine;
};

const Registered kRegistered[] = {
    {"ZBitmapButtonClass", "", nullptr, 0},
    {"ZLabelButtonClass", "<label text=\"L\"/>", nullptr, 0},
    {"ZMetalButtonClass", "", nullptr, 0},
    {"ZCheckBoxClass", "<bitmap type=\"off\" id=\"Box16.png\"/>", nullptr, 0},
    {"ZCheckBoxGroupClass", "<bitmap type=\"off\" id=\"Box16.png\"/>", nullptr, 0},
    {"ZRadioButtonGroupClass", "<bitmap type=\"off\" id=\"Off.png\"/>", nullptr, 0},
    {"ZPopupMenuClass", "", "tessel/common/ZPopupMenu", 34},
    {"ZMetalPopupMenuClass", "", "tessel/common/ZMetalPopupMenu", 32},
    {"ZPopupSliderClass", "", "tessel/common/ZPopupSlider", 51},
};

class ButtonClasses : public ::testing::TestWithParam<Registered>
{
};

TEST_P(ButtonClasses, TheRegistryBuildsEachClassUnderItsName)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    const Registered& r = GetParam();
    const std::string xml = "<view class=\"" + std::string(r.name) + "\" name=\"v\">" + r.children + "</view>";
    boost::shared_ptr<ZObject> made = app.ClassRegistry()->ClassInstance(r.name, ReadXML(xml));
    auto view = boost::dynamic_pointer_cast<ZView>(made);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Text(view->classNameString()), r.name);
    EXPECT_EQ(view->Looper(), static_cast<ZLooper*>(&app));
    if (!r.refusedSource)
    {
        EXPECT_NE(Written(*view).find("class=\"" + std::string(r.name) + "\""), std::string::npos);
        return;
    }
    try
    {
        view->ExtractHeader();
        ADD_FAILURE() << "wrote a header";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.Code(), -2);
        EXPECT_EQ(Text(e.Message()), "Implement ExtractHeader\n");
        EXPECT_EQ(Text(e.File()), r.refusedSource);
        EXPECT_EQ(e.Line(), r.headerLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Every, ButtonClasses, ::testing::ValuesIn(kRegistered),
                         [](const ::testing::TestParamInfo<Registered>& p) { return std::string(p.param.name); });

TEST(ButtonClassesRegistry, TheRadioButtonIsNotRegistered)
{
    ButtonsApp app;
    EXPECT_EQ(Thrown([&] { app.ClassRegistry()->ClassInstance("ZRadioButtonClass", ReadXML("<view name=\"r\"/>")); }),
              "-1 Unregistered Class found in xml\n");
}

} // namespace
