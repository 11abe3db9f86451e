// New audio edits take their crossfade ("BlendObject") and whether they blend ("BlendsEnabled") from
// the application's preferences, and the defaults (512 frames, blending on) when the application
// has no preference manager or the preferences lack the settings.

#include "tessel/app/ZApp.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/audio/ZAudioEdit.h"
#include "tessel/core/ZException.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tests/tessel/support/audio_test_source.h"
#include "tests/tessel/support/document_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;

namespace
{

// The document type is called "Preferences" because the test opens a new document under that same
// name. The dictionary text goes in as given, so it has to be valid XML.
std::string Preferences(const std::string& dictionary)
{
    return "<preferencemanager><documentmanager name=\"prefs\" type=\"sdi\"><documenttypes>"
           "<doctype name=\"Preferences\" class=\"ZPrefsDocumentClass\"><dictionary>" +
           dictionary + "</dictionary></doctype></documenttypes></documentmanager></preferencemanager>";
}

} // namespace

// Each case runs with its own application. The last one sets only the blending flag and still
// expects 512 frames, which shows that each setting falls back on its own.
TEST(ZAudioEditPreferences, NewEditsReadTheCrossfadeSettings)
{
    struct Case
    {
        const char* what;
        const char* dictionary; // null: the application has no preference manager
        unsigned long frames;
        bool blending;
    };
    const Case cases[] = {
        {"no preference manager", nullptr, 512, true},
        {"preferences without the settings", "", 512, true},
        {"both settings",
         "<bool name=\"BlendsEnabled\" value=\"false\"></bool>"
         "<ZObject name=\"BlendObject\" class=\"ZAudioBlend\" framecount=\"1000\"></ZObject>",
         1000, false},
        {"blending only", "<bool name=\"BlendsEnabled\" value=\"false\"></bool>", 512, false},
    };
    // The try block is the loop's body, so an exception is reported under its case name and the
    // next case still runs.
    for (const Case& c : cases)
        try
        {
            SCOPED_TRACE(c.what);
            docs_test::DocsApp app;
            // A new preferences document reaches the window, audio and command managers.
            docs_test::Recorder windows{"win", &app}, audio{"audio", &app}, commands{"cmd", &app};
            // The receivers have to be in place before the document is opened, since opening one
            // sends them messages.
            docs_test::gReceivers = {&windows, &audio, &commands};
            // The edits below are given no application, so the global has to point at this case's
            // app before they are built.
            zapp = &app; // as a started application is
            if (c.dictionary)
            {
                // Order matters: the manager is added, its document manager is put to use, and
                // only then does the ZFILENEW message create the document that holds the settings.
                app.AddPreferenceManager(ReadXML(Preferences(c.dictionary)));
                app.UseDocumentManager(app.PreferenceManager()->DocumentManager());
                boost::shared_ptr<ZMessage> open(new ZMessage(ZFILENEW));
                open->AddObject("filename", boost::shared_ptr<ZString>(new ZString("Preferences")));
                app.PreferenceManager()->HandleZMessage(open);
                // Without a current document the edits would fall back to the defaults, and the
                // cause would be hard to see from the checks below.
                ASSERT_NE(app.PreferenceManager()->CurrentDocument(), nullptr);
            }
            boost::shared_ptr<ZAudioData> source(new audio_test::RampData(100, 1));
            // Both ways of building an edit are covered, over a whole source and with none, and
            // they have to agree.
            ZAudioEdit whole(source, boost::shared_ptr<ZRedux>());
            ZAudioEdit empty;
            for (ZAudioEdit* edit : {&whole, &empty})
            {
                EXPECT_EQ(edit->GetLeftBlending(), c.blending);
                EXPECT_EQ(edit->GetRightBlending(), c.blending);
                EXPECT_EQ(edit->GetLeftBlend()->GetFrameCount(), c.frames);
                EXPECT_EQ(edit->GetRightBlend()->GetFrameCount(), c.frames);
                EXPECT_NE(edit->GetLeftBlend(), edit->GetRightBlend()) << "each edge has its own copy";
            }
            // The preferences' object is copied, never shared.
            if (c.dictionary)
            {
                boost::shared_ptr<ZAudioBlend> stored;
                // The lookup fails in cases that store no BlendObject, and then there is nothing
                // to compare.
                if (app.PreferenceManager()->FindPreferenceObject("BlendObject", stored))
                {
                    EXPECT_NE(stored, whole.GetLeftBlend());
                }
            }
        }
        catch (const ZException& e)
        {
            ADD_FAILURE() << c.what << ": " << docs_test::Text(e.Message());
        }
    // The list holds pointers to the last case's local recorders, which are gone by now, so it is
    // emptied before another test can use it.
    docs_test::gReceivers = {};
}
