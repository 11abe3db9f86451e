/*
 * LogView writes the hooks a view receives as strings into a log the test owns, and ViewsApp
 * collects control touches and message codes in vectors of its own, so a test can drive input and
 * then compare what was recorded and in which order. Views made in code are handed their log,
 * while views built from XML take the one LogView::sLog points to at that moment, so a test sets
 * it before building the window. Draws, element changes and resizes are counted rather than
 * logged, which keeps them out of the compared sequences.
 */
#pragma once
// Helpers for the view and window tests: an application whose registry builds documents, views and
// windows and that records what a plug-in host would hear of touched controls; views that record
// their hooks; XML from text.

#include "baylib/common/ZBayClasses.h"
#include "platform/toolbox/headless/test_input.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"
#include "tests/tessel/support/object_test_support.h"
#include "tests/tessel/support/tessel_test_app.h"

#include <string>
#include <vector>

namespace views_test
{

using tessel_test::objects::Message;
using tessel_test::objects::ReadXML;
using tessel_test::objects::Str;
using tessel_test::objects::Text;
using tessel_test::objects::Thrown;
using tessel_test::objects::Written;

// A view that writes each hook it runs into a shared log, prefixed with its name.
class LogView : public orvel::ZView
{
public:
    // The log is borrowed and must outlive the view; with a null log the hooks still run but
    // nothing is written.
    LogView(const char* name, const orvel::ZRect& frame, std::vector<std::string>* log,
            orvel::ZLooper* looper = nullptr, orvel::ZViewFlags flags = 0)
        : ZView(name, frame, looper, flags), mLog(log)
    {
    }
    // From XML, for windows built from a setup resource: "navigable" makes the view navigable and
    // "follow" gives its follow bits, as a control class would set them itself.
    LogView(boost::shared_ptr<orvel::ZXMLElement> element, orvel::ZLooper* looper)
        : ZView(element, looper), mLog(sLog)
    {
        // Added to the flags the base constructor left, so none of those are lost.
        if (element->IsValue("navigable", "true"))
            mFlags |= orvel::kViewNavigable;
        // Without the attribute, mFollow keeps what the base constructor gave it.
        if (element->HasAttr("follow"))
            mFollow = element->GetInt32("follow");
    }
    // Where views built from XML log.
    static inline std::vector<std::string>* sLog = nullptr;
    void MouseDown(const orvel::ZPoint& p, unsigned long mods) override
    {
        Note("down " + Pt(p) + " " + std::to_string(mods));
        // The press is noted before tracking is requested, so whatever the request makes this view
        // log comes after the "down" entry.
        if (mCaptureOnDown)
            SetMouseTracking(true, true);
    }
    void MouseUp(const orvel::ZPoint& p, unsigned long) override
    {
        Note("up " + Pt(p));
        if (mCaptureOnDown)
            SetMouseTracking(false, true);
    }
    void MouseMoved(const orvel::ZPoint& p, unsigned long) override { Note("moved " + Pt(p)); }
    void MouseEntered(const orvel::ZPoint&) override { Note("entered"); }
    void MouseLeft() override { Note("left"); }
    void MouseDoubleClick(const orvel::ZPoint& p) override { Note("double " + Pt(p)); }
    void MouseWheelMoved(const orvel::ZPoint& p, unsigned long, unsigned short axis, long delta) override
    {
        Note("wheel " + Pt(p) + " " + std::to_string(axis) + " " + std::to_string(delta));
    }
    // Unlike the other hooks here, this one passes on to ZView after noting the change, so the
    // base class still does its own focus work.
    void MakeFocus(bool focus) override
    {
        Note(focus ? "focus on" : "focus off");
        ZView::MakeFocus(focus);
    }
    void Shown() override { Note("shown"); }
    void Hidden() override { Note("hidden"); }
    void Animate() override { Note("animate"); }
    void Draw(const orvel::ZRect& r) override
    {
        // Counted before the throw, so a draw that fails still shows in mDraws.
        mDraws++;
        if (mThrowOnDraw)
            throw orvel::ZException(-1, orvel::ZString("draw failed"), orvel::ZString(__FILE__), __LINE__);
    }
    void HandleElementChanged(long id) override
    {
        mChanges++;
        Invalidate();
    }
    void FrameResized() override { mResizes++; }

    static std::string Pt(const orvel::ZPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    // Entries read "name what"; a view without a name logs as "?", for example "? shown".
    void Note(const std::string& what)
    {
        if (mLog)
            mLog->push_back(std::string(mName ? mName : "?") + " " + what);
    }

    std::vector<std::string>* mLog;
    bool mCaptureOnDown = false;
    bool mThrowOnDraw = false;
    int mDraws = 0;
    int mChanges = 0;
    int mResizes = 0;
};

// The application under test. Besides the stock classes it registers LogView as "LogViewClass", so
// a setup resource can ask for logging views by that name.
class ViewsApp : public tessel_test::TestPlugin
{
public:
    ViewsApp()
    {
        orvel::RegisterSignalBayClasses(ClassRegistry());
        orvel::RegisterAudioClasses(ClassRegistry());
        orvel::RegisterDocumentClasses(ClassRegistry());
        orvel::RegisterViewClasses(ClassRegistry());
        ClassRegistry()->AddClassWithCreator("LogViewClass", new orvel::ZStandardCreator<LogView>(this));
    }
    void TouchControl(long elementId) override { mEdits.push_back("touch " + std::to_string(elementId)); }
    void ReleaseControl(long elementId) override { mEdits.push_back("release " + std::to_string(elementId)); }
    // The code is stored before the base class handles the message, so codes stand in order of
    // arrival even if handling one message leads to another.
    void HandleZMessage(boost::shared_ptr<orvel::ZMessage> message) override
    {
        mCodes.push_back(message->what);
        TestPlugin::HandleZMessage(message);
    }
    // Built from mTitleText on each call, so a test can change the text between calls.
    orvel::ZString Title() override { return orvel::ZString(mTitleText.c_str()); }
    // Adds one for each recorded code equal to what: with codes 5, 7, 5, Count(5) is 2.
    long Count(long what) const
    {
        long n = 0;
        for (long code : mCodes)
            n += code == what;
        return n;
    }
    std::vector<std::string> mEdits;
    std::vector<long> mCodes;
    std::string mTitleText = "Mixer";
};

inline boost::shared_ptr<LogView> MakeLogView(const char* name, orvel::ZRect frame, std::vector<std::string>* log,
                                              orvel::ZLooper* looper = nullptr, orvel::ZViewFlags flags = 0)
{
    return boost::shared_ptr<LogView>(new LogView(name, frame, log, looper, flags));
}

} // namespace views_test
