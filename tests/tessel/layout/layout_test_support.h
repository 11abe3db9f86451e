#pragma once
// Helpers for the layout tests: an application whose registry builds views and the layout classes,
// plain child views with given limits, and the ZBOXREDISTIBUTE message a splitter bar sends.

#include "tessel/layout/ZBox.h"
#include "tessel/layout/ZLayoutClasses.h"
#include "tests/tessel/views/views_test_support.h"

#include <gtest/gtest.h>

namespace layout_test
{

class LayoutApp : public views_test::ViewsApp
{
public:
    LayoutApp()
    {
        orvel::RegisterViewClasses(ClassRegistry());
        orvel::RegisterLayoutClasses(ClassRegistry());
    }
    // The pictures of bars, joins and chevrons are looked for in the application's bundle: the test
    // bundle stands in for it (it has none of them, so they load empty).
    static void UseTestBundle()
    {
        tessel_test::LoadTestBundle();
        orvel::ZApp::sIdentifier.AssignFrom("com.example.tesseltest");
    }
    // The "DefaultView" preference, when set here.
    bool ReadPreference(const orvel::ZString& key, long* value) override
    {
        if (mDefaultView < -1000 || !key.IsEqual("DefaultView"))
            return false;
        *value = mDefaultView;
        return true;
    }
    long mDefaultView = -100000;
};

// A plain view with a size, a flex, limits along both axes and an alignment.
struct ChildSpec
{
    long width;
    long height;
    long flex = 0;
    long minimum = 1;     // along the box's axis
    long maximum = 10000; // along the box's axis
    long align = 1;
    bool shown = true;
    long crossMinimum = 1;
    long crossMaximum = 10000;
};

inline boost::shared_ptr<orvel::ZView> MakeChild(const ChildSpec& spec, bool vertical, int n)
{
    const std::string name = "c" + std::to_string(n);
    boost::shared_ptr<orvel::ZView> v(new orvel::ZView(
        name.c_str(), orvel::ZRect(0, 0, int32_t(spec.width), int32_t(spec.height)), nullptr, 0));
    v->SetFlex(spec.flex);
    v->SetAlign(spec.align);
    if (vertical)
    {
        v->SetMinHeight(int(spec.minimum));
        v->SetMaxHeight(int(spec.maximum));
        v->SetMinWidth(int(spec.crossMinimum));
        v->SetMaxWidth(int(spec.crossMaximum));
    }
    else
    {
        v->SetMinWidth(int(spec.minimum));
        v->SetMaxWidth(int(spec.maximum));
        v->SetMinHeight(int(spec.crossMinimum));
        v->SetMaxHeight(int(spec.crossMaximum));
    }
    if (!spec.shown)
        v->Hide();
    return v;
}

inline boost::shared_ptr<orvel::ZMessage> Redistribute(long mode, long offset, long view, long view2 = -1)
{
    boost::shared_ptr<orvel::ZMessage> m(new orvel::ZMessage(orvel::ZBOXREDISTIBUTE));
    m->AddObject("Mode", orvel::ZResizeTargetMode(mode));
    m->AddObject("Offset", offset);
    if (mode == orvel::kResizeRedistribute)
    {
        m->AddObject("View1", view);
        m->AddObject("View2", view2);
    }
    else
        m->AddObject("View", view);
    return m;
}

// Set once for the whole test program (ZBox_test.cpp registers it).
class BundleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { LayoutApp::UseTestBundle(); }
};

inline std::string RectText(const orvel::ZRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace layout_test
