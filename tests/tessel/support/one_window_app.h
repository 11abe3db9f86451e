#pragma once
// An application built from a setup text whose window manager has one window type, "main": 300 x 200
// at (100, 80) on the screen over a white backdrop, holding the test's views and opened for every new
// document. The recording host hears the plug-in.

#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"
#include "tests/tessel/support/object_test_support.h"
#include "tests/tessel/support/recording_host.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel_test
{

// The setup text: `app` is the <app ...> start tag, `commands` what comes before the window manager.
inline std::string OneWindowSetup(const std::string& app, const std::string& commands, const std::string& subviews)
{
    return app + commands +
           "<windowmanager name=\"apps windows\"><documenttypes>"
           "<documenttype winname=\"main\" show=\"true\"/></documenttypes><windowtypes>"
           "<windowtype name=\"main\" class=\"ZWindowClass\" title=\"Main\" closestyle=\"doc\">"
           "<rect left=\"100\" top=\"80\" width=\"300\" height=\"200\"/><subviews>"
           "<view class=\"ZViewClass\" name=\"backdrop\" fill=\"true\">"
           "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"300\" height=\"200\"/>"
           "<bgcolor red=\"255\" green=\"255\" blue=\"255\"/></view>" +
           subviews + "</subviews></windowtype></windowtypes></windowmanager></app>";
}

// Builds the application from `setup` (its empty-element tags spelled out), kept as the resource
// `resource`, installs the recording host over the document and opens the document's window.
// Fails the test when the build throws or the window does not open.
template <typename App>
void BuildAndOpenWindow(App& app, const std::string& resource, const std::string& setup,
                        const boost::shared_ptr<orvel::ZDocument>& document,
                        boost::shared_ptr<RecordingHost>& host, boost::shared_ptr<orvel::ZWindow>& window)
{
    app.mTexts[resource] = objects::Expand(setup);
    app.SetResource(orvel::ZString(resource.c_str()));
    try
    {
        app.Build();
    }
    catch (const orvel::ZException& e)
    {
        FAIL() << "build: " << objects::Text(e.Message());
    }
    ASSERT_NE(app.WindowManager(), nullptr);
    host = RecordingHost::Install(app, document);
    auto opened = objects::Message(orvel::ZDOCUMENTNEW);
    opened->AddObject("Document", document.get());
    app.WindowManager()->HandleZMessage(opened);
    ASSERT_EQ(app.WindowManager()->NumWindows(), 1);
    window = app.WindowManager()->Window(0);
}

} // namespace tessel_test
