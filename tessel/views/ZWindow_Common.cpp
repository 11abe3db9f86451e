// The platform-independent half of the window: construction from XML, title styling, attaching the
// view tree, the view lists and the message dispatcher. The system half is macos/ZWindow.cpp.

#include "tessel/views/ZWindow.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZDebug.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/drawing/ZDrawingContext.h"
#include "tessel/macos/ZMenu.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZMessageItems.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindowMgr.h"

#include <algorithm>
#include <cstring>

namespace orvel
{

namespace
{


} // namespace

// Builds the window from its XML element and later routes the messages that reach it. The
// constructor reads geometry, flags and styles, then makes the root view, its drawing context, its
// subviews and last the child window managers. Attach tells the finished view tree which window it
// belongs to, and from then on HandleZMessage passes input, drawing, sizing, timer and document
// messages to the root view, the focus view or the view that captured the mouse. Views register
// themselves in the window's lists by plain pointer, so ForgetView has to clear those pointers
// before a view goes away.
ZWindow::ZWindow(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZHandler(xml, looper)
{
    boost::shared_ptr<ZXMLElement> rect = xml->GetChildElement("rect", 0);
    if (!rect)
        ZTHROW(-1, "XML Parser error: No bounds information found in Window!\n");
    mLeft = rect->GetInt32("left");
    mTop = rect->GetInt32("top");
    mWidth = rect->GetInt32("width");
    mHeight = rect->GetInt32("height");
    // The size from the XML is kept apart because HandleSized overwrites mWidth and mHeight on
    // every resize.
    mInitialWidth = mWidth;
    mInitialHeight = mHeight;

    mMDIChild = xml->IsValue("mdichild", "true");
    mMDIFrame = xml->IsValue("mdiframe", "true");
    mTool = xml->IsValue("tool", "true");
    mChild = xml->IsValue("child", "true");
    mDialog = xml->IsValue("dialog", "true");
    mDropTarget = xml->IsValue("droptarget", "true");
    // This flag and mResizable are on unless the XML says "false", while the flags above are off
    // unless it says "true". A missing attribute therefore gives a visible, resizable, ordinary
    // window.
    mVisibleWhenCreated = !xml->IsValue("visiblewhencreated", "false");

    if (boost::shared_ptr<ZXMLElement> documents = xml->GetChildElement("documentchange", 0))
        AddDocumentTypes(documents);
    if (const char* title = xml->GetValue("title"))
        mTitle.AssignFrom(title);

    // The position in this table is the style number that StyleWindowTitle switches on: "app-doc"
    // is at index 1 and gives case 1. Reordering the entries changes what existing XML means. With
    // no match mTitleStyle keeps the value it had.
    static const char* const kTitleStyles[] = {"title", "app-doc", "doc", "app"};
    for (unsigned long i = 0; i < 4; i++)
        if (xml->IsValue("titlestyle", kTitleStyles[i]))
        {
            mTitleStyle = i;
            break;
        }

    // The default depends on the tool flag, so mTool must be read before this. An explicit
    // "closestyle" wins over it: a tool window with "app" gets 0 instead of 2, and an unknown
    // value leaves the default in place.
    mCloseStyle = mTool ? 2 : 0;
    if (xml->IsValue("closestyle", "doc"))
        mCloseStyle = 1;
    else if (xml->IsValue("closestyle", "app"))
        mCloseStyle = 0;
    else if (xml->IsValue("closestyle", "hide"))
        mCloseStyle = 2;

    mResizable = !xml->IsValue("resize", "false");
    mMaxFrameRate = xml->GetInt32("maxfps");
    // Zero and negative rates are replaced by 30, so mMaxFrameRate is at least 1 after
    // construction.
    if (mMaxFrameRate < 1)
        mMaxFrameRate = 30;

    if (ZApp* app = App())
        mMenuBar = app->GetMenuBar();

    // The root view covers the content and bears the window's name, so FindView finds it by that.
    mRootView.reset(new ZView("main", ZRect(0, 0, 0, 0), App(), 0));
    if (mName)
        mRootView->SetName(mName);
    mRootView->SetFollow(kFollowAll);
    // The root view starts as an empty rectangle and gets the content size here, before
    // LayoutSubviews places the children in it.
    mRootView->Resize(mWidth, mHeight);

    mDrawingContext.reset(new ZDrawingContext());
    mRootView->SetDrawingContext(mDrawingContext);

    if (boost::shared_ptr<ZXMLElement> subviews = xml->GetChildElement("subviews", 0))
        mRootView->LayoutSubviews(subviews);
    if (boost::shared_ptr<ZXMLElement> managers = xml->GetChildElement("windowmanagers", 0))
        AddWindowManagers(managers);
}

// Makes one manager for each <windowmanager> child and records this window as its parent. A null
// or wrongly named element is reported and leaves the list as it was.
void ZWindow::AddWindowManagers(boost::shared_ptr<ZXMLElement> xml)
{
    if (!xml || !xml->IsName("windowmanagers"))
    {
        ZPRINT("\nError: ZWindow::AddWindowManagers,  XML tag is not a <windowmanagers>.\n");
        return;
    }
    const long n = xml->NumChildElements("windowmanager");
    for (long i = 0; i < n; i++)
    {
        auto* manager = new ZWindowManager(xml->GetChildElement("windowmanager", int(i)), App());
        // The parent is set only after the manager's constructor has returned, so code in that
        // constructor still sees a null ParentWindow().
        manager->SetParentWindow(this);
        mWindowManagers.AddItem(manager);
    }
}

// Adds a document map for each <documenttype> child. Repeated calls append to the maps already
// there, and a null or wrongly named element adds nothing.
void ZWindow::AddDocumentTypes(boost::shared_ptr<ZXMLElement> xml)
{
    if (!xml || !xml->IsName("documentchange"))
    {
        ZPRINT("\nError: ZWindowType::AddDocumentTypes,  XML tag is not a <documentchange>.\n");
        return;
    }
    const long n = xml->NumChildElements("documenttype");
    for (long i = 0; i < n; i++)
        mDocumentMaps.AddItem(new ZDocumentMap(xml->GetChildElement("documenttype", int(i))));
}

// Composes the title from the style chosen in the constructor and passes it to the system window.
// With style 1, an application titled "Editor" and a document titled "Song" give "Editor - Song";
// without a document, or with an untitled one, the separator is left out too and "Editor" remains.
// A null document or application counts as an empty title.
void ZWindow::StyleWindowTitle(const ZDocument* document)
{
    ZString appTitle = App() ? App()->Title() : ZString();
    ZString docTitle = document ? document->Title() : ZString();
    ZString title;
    switch (mTitleStyle)
    {
    case 1:
        title = appTitle;
        if (docTitle.Length() > 0)
        {
            title.Cat(ZString(" - "));
            title.Cat(docTitle);
        }
        break;
    case 2:
        title = docTitle;
        break;
    case 3:
        title = appTitle;
        break;
    default:
        title = mTitle;
        break;
    }
    // For styles 1 to 3 this replaces the title read from the XML; the default style writes mTitle
    // back unchanged.
    mTitle = title;
    Zboost_char_array bytes(mTitle);
    // The converted bytes can be null, so an empty string is passed in their place.
    SetWindowTitle(bytes.get() ? bytes.get() : "");
}

// Runs once: mReady turns later calls into no-ops. The views hear ZATTACHED before Ready() is
// called, so Ready() can count on a tree that already knows its window.
void ZWindow::Attach()
{
    if (mReady)
        return;
    boost::shared_ptr<ZMessage> attached(new ZMessage(ZATTACHED));
    attached->AddObject("AttachedWindow", this);
    mRootView->HandleZMessage(attached);
    Ready();
    mReady = true;
}

// ---- View lists ----

void ZWindow::SetFocus(const ZView* view)
{
    if (ZView* old = mFocusView)
    {
        old->MakeFocus(false);
        // Read again: MakeFocus(false) may have changed it.
        if (mFocusView)
            mFocusView->Invalidate();
    }
    mFocusView = const_cast<ZView*>(view);
    if (view)
        view->Invalidate();
}

void ZWindow::AddNavigableView(const ZView* view)
{
    mNavigableViews.AddItem(view);
}

void ZWindow::RemoveNavigableView(const ZView* view)
{
    mNavigableViews.RemoveItem(view);
}

// Moves the focus to the next view that is showing and has kViewNavigable, wrapping round at the
// end of the list. With A, B and C listed, B focused and C hidden, the first loop finds nothing
// after B and the second one picks A. The argument is not used.
void ZWindow::NextNavigableView(long)
{
    // The entries are read first and the focus moved after the list's lock is released, so a view
    // that takes the focus may touch the list.
    std::vector<const ZView*> entries;
    mNavigableViews.ForEach([&](const ZView* v) {
        entries.push_back(v);
        return true;
    });
    if (entries.empty())
        return;
    auto eligible = [](const ZView* v) { return v->IsShowing() && (v->Flags() & kViewNavigable); };
    // When the focus view is null or not listed, the search yields end() and the first loop is
    // skipped, so the first eligible view in the list takes the focus.
    auto focus = std::find(entries.begin(), entries.end(), mFocusView);
    if (focus != entries.end())
        for (auto it = focus + 1; it != entries.end(); ++it)
            if (eligible(*it))
            {
                const_cast<ZView*>(*it)->MakeFocus(true);
                return;
            }
    for (const ZView* v : entries)
    {
        // Coming back round to the focused view means that no other view is eligible, and the
        // focus stays where it is.
        if (v == mFocusView)
            return;
        if (eligible(v))
        {
            const_cast<ZView*>(v)->MakeFocus(true);
            return;
        }
    }
}

bool ZWindow::RegisterForIdle(const ZView* view)
{
    mIdleViews.AddItem(view);
    return true;
}

void ZWindow::UnregisterFromIdle(const ZView* view)
{
    mIdleViews.RemoveItem(view);
}

// The first animated view starts the shared timer, and later ones join it. The interval is an
// integer division: 30 frames per second gives 1000000 / 30 = 33333. The upper limit on the rate
// matters because anything above 1,000,000 would divide to an interval of 0.
void ZWindow::AddAnimatedView(ZView* view)
{
    if (mAnimationTimer == kNoWindowTimer && mAnimationFrameRate > 0 && mAnimationFrameRate <= 1000000)
        mAnimationTimer = AddTimer(1000000ull / (unsigned long long)mAnimationFrameRate);
    mAnimatedViews.AddItem(view);
}

void ZWindow::RemoveAnimatedView(ZView* view)
{
    mAnimatedViews.RemoveItem(view);
    // The timer lives only as long as some view is animated. ForgetView repeats this test because
    // it takes views out of the list without coming through here.
    if (mAnimatedViews.CountItems() == 0 && mAnimationTimer != kNoWindowTimer)
    {
        RemoveTimer(mAnimationTimer);
        mAnimationTimer = kNoWindowTimer;
    }
}

void ZWindow::SetAnimationFrameRate(long framesPerSecond)
{
    if (framesPerSecond == mAnimationFrameRate)
        return;
    // The rate is stored even when no timer is running; AddAnimatedView then uses it when it
    // starts one.
    mAnimationFrameRate = framesPerSecond;
    if (mAnimationTimer != kNoWindowTimer)
    {
        RemoveTimer(mAnimationTimer);
        mAnimationTimer = kNoWindowTimer;
        // A rate outside 1 .. 1,000,000 stops the animation until a valid rate is set.
        if (framesPerSecond > 0 && framesPerSecond <= 1000000)
            mAnimationTimer = AddTimer(1000000ull / (unsigned long long)framesPerSecond);
    }
}

void ZWindow::PerformAnimation()
{
    if (mAnimatedViews.CountItems() == 0)
        return;
    // A copy, so that an Animate that leaves or joins the list does not wait on its lock.
    std::vector<ZView*> views;
    mAnimatedViews.ForEach([&](ZView* v) {
        views.push_back(v);
        return true;
    });
    for (ZView* v : views)
    {
        // Skipped when an earlier Animate took it out of the list.
        bool listed = false;
        // Only the pointer is compared, so a view that left the list during this pass is not
        // dereferenced, even if it has been destroyed. Returning false ends the walk at the first
        // match.
        mAnimatedViews.ForEach([&](ZView* w) { return !(listed = (w == v)); });
        if (listed)
            v->Animate();
    }
}

void ZWindow::AddSpecialMessageHandler(long what, boost::shared_ptr<ZSpecialMessageHandler> handler)
{
    mSpecialHandlers.emplace(what, handler);
}

// Removes each registration of this handler under the given message, comparing by object identity.
// The loop continues from the iterator erase returns, since the erased one can no longer be
// advanced.
void ZWindow::RemoveSpecialMessageHandler(long what, boost::shared_ptr<ZSpecialMessageHandler> handler)
{
    auto [first, last] = mSpecialHandlers.equal_range(what);
    for (auto it = first; it != last;)
        if (it->second.get() == handler.get())
            it = mSpecialHandlers.erase(it);
        else
            ++it;
}

// Drops each pointer the window holds to the view in its tracking, focus and hover fields and its
// three view lists. A new member that stores a plain view pointer must be cleared here as well, or
// it would dangle once the view is destroyed.
void ZWindow::ForgetView(const ZView* view)
{
    if (!view)
        return;
    // Ending the capture the regular way lets a plug-in hear the release that matches its earlier
    // touch. Clearing the field alone would leave that control touched.
    if (mMouseTrackingView == view)
        SetMouseTracking(false, const_cast<ZView*>(view), true);
    if (mMouseTrackingView == view)
        mMouseTrackingView = nullptr;
    // The focus is cleared without MakeFocus(false), so the departing view is not called back.
    if (mFocusView == view)
        mFocusView = nullptr;
    if (mMouseOverView == view)
        mMouseOverView = nullptr;
    mNavigableViews.RemoveItem(view);
    mIdleViews.RemoveItem(view);
    mAnimatedViews.RemoveItem(const_cast<ZView*>(view));
    if (mAnimatedViews.CountItems() == 0 && mAnimationTimer != kNoWindowTimer)
    {
        RemoveTimer(mAnimationTimer);
        mAnimationTimer = kNoWindowTimer;
    }
}

void ZWindow::AddChild(boost::shared_ptr<ZView> view)
{
    mRootView->AddChild(view, false);
}

void ZWindow::RemoveChild(boost::shared_ptr<ZView> view)
{
    mRootView->RemoveChild(view);
}

bool ZWindow::FindView(boost::shared_ptr<ZView>& out, const char* name)
{
    // The root view is compared here first, and only then are the views below it searched. A null
    // name skips the comparison and is handed on.
    if (name && mRootView->mName && std::strcmp(mRootView->mName, name) == 0)
    {
        out = mRootView;
        return true;
    }
    return mRootView->FindView(out, name);
}

void ZWindow::Invalidate()
{
    InvalidateRect(ZRect(0, 0, int32_t(mWidth), int32_t(mHeight)));
}

// Each call needs a matching Unlock on every path out of the caller, since nothing here releases
// the semaphore by itself.
void ZWindow::Lock()
{
    mWindowLock.Semaphore()->Acquire();
}

void ZWindow::Unlock()
{
    mWindowLock.Semaphore()->Release();
}

void ZWindow::SetMouseTracking(bool on, ZView* view, bool capture)
{
    // Only a capture starts or ends an edit gesture, so a plug-in hears of a touch and its release
    // in pairs; hovering over a view with a help tag tracks without capture and tells nobody.
    if (!capture || !view)
        return;
    if (on)
    {
        if (view == mMouseTrackingView)
            return;
        // Another view's capture ends first.
        if (mMouseTrackingView)
            SetMouseTracking(false, mMouseTrackingView, true);
        mMouseTrackingView = view;
    }
    else
    {
        // A release from a view that does not hold the capture is ignored, so it cannot end
        // another view's gesture.
        if (!mMouseTrackingView || mMouseTrackingView != view)
            return;
        mMouseTrackingView = nullptr;
    }
    boost::shared_ptr<ZElement> target = view->Target();
    // A view without a target element still gains or loses the capture; only the plug-in notice is
    // left out.
    if (!target)
        return;
    if (auto* plugin = dynamic_cast<ZPlugin*>(App()))
    {
        if (on)
            plugin->TouchControl(target->ElementID());
        else
            plugin->ReleaseControl(target->ElementID());
    }
}

// ---- The dispatcher ----

void ZWindow::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // A snapshot: handlers may add or remove handlers while they run, and a removed one lives on
    // until this dispatch ends.
    std::vector<boost::shared_ptr<ZSpecialMessageHandler>> special;
    auto [first, last] = mSpecialHandlers.equal_range(message->what);
    for (auto it = first; it != last; ++it)
        special.push_back(it->second);
    for (auto& handler : special)
        handler->Invoke(message);

    switch (static_cast<unsigned long>(message->what))
    {
    case ZPREFSCHANGED:
    case ZDOCUMENTCLOSED:
    case ZMODALENABLE:
    case ZMODALDISABLE:
    case ZSAMPLERATECHANGED:
    case ZQTEVENT:
    case ZENABLE:
    case ZDISABLE:
    case ZRELEASEMOVIE:
        mRootView->HandleZMessage(message);
        break;
    case ZMOUSEWHEEL:
        ToRootView(message, "WheelPoint");
        break;
    case ZCLOSE:
        HandleClose();
        break;
    case ZCREATE:
        break;
    case ZDRAW:
        Draw(message);
        break;
    case ZDOCUMENTCHANGED:
    case ZDOCUMENTNEW:
        HandleDocumentChange(message);
        break;
    case ZMOUSEDOWN:
    case ZMOUSEDOUBLECLICK:
        HandleMouseDown(message);
        break;
    case ZMOUSEUP:
        HandleMouseUp(message);
        break;
    case ZMOUSEMOVED:
        HandleMouseMoved(message);
        break;
    case ZMOVED:
    {
        const ZPoint p = RequireItem<ZPoint>(message, "MovePoint", "Couldn't find MovePoint in Message");
        mLeft = p.x;
        mTop = p.y;
        break;
    }
    case ZQUIT:
        // Quit() may refuse, and then the application is not asked to quit.
        if (Quit() && App())
            App()->Quit();
        break;
    case ZREADY:
        Ready();
        break;
    case ZSIZED:
        HandleSized(message);
        break;
    case ZTIMER:
        HandleTimerMessage(message);
        break;
    case ZWINMINIMIZE:
    case ZWINRESTORE:
        // The managers receive a new message that carries only the type, without the items of the
        // original. MDI children do not pass these messages on.
        if (!mMDIChild && App() && App()->WindowManager())
            App()->WindowManager()->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(message->what)));
        break;
    case ZTEXTINPUT:
    case ZKEYDOWN:
        // Keys and text go to the focus view alone and are dropped when there is none.
        if (mFocusView)
            mFocusView->HandleZMessage(message);
        break;
    default:
        if (App())
            App()->HandleZMessage(message);
        break;
    }
}

void ZWindow::ToRootView(const boost::shared_ptr<ZMessage>& message, const char* pointItem)
{
    // The root view takes points in its own coordinates. It lies at the content's corner in a window
    // of its own, and the message goes on as it came; in a pane placed inside a host's window the
    // point is brought from the window's coordinates into the root view's, as for a tracking view.
    const ZPoint offset = mRootView->WindowOffset();
    ZPoint p;
    if ((offset.x == 0 && offset.y == 0) || !message->FindObject(pointItem, p))
    {
        mRootView->HandleZMessage(message);
        return;
    }
    // Only the point, the modifiers, the wheel axis and the wheel delta are carried over. An item
    // newly added to a mouse message must be copied here too, or views in an offset pane will not
    // receive it. With the root at (100, 50), a point (120, 80) arrives as (20, 30).
    boost::shared_ptr<ZMessage> moved(new ZMessage(message->what));
    moved->AddObject(pointItem, ZPoint{p.x - offset.x, p.y - offset.y});
    unsigned long mods = 0;
    if (message->FindObject("MouseMods", mods))
        moved->AddObject("MouseMods", mods);
    unsigned short axis = 0;
    if (message->FindObject("WheelAxis", axis))
        moved->AddObject("WheelAxis", axis);
    long delta = 0;
    if (message->FindObject("WheelDelta", delta))
        moved->AddObject("WheelDelta", delta);
    mRootView->HandleZMessage(moved);
}

// Without a capture, a click first takes the focus away and then goes down the tree, so a view
// that wants the focus can claim it while handling the click. During a capture the focus is left
// alone and the capturing view gets the point in its own coordinates, with a double click arriving
// as a plain ZMOUSEDOWN.
void ZWindow::HandleMouseDown(const boost::shared_ptr<ZMessage>& message)
{
    if (!mMouseTrackingView)
    {
        if (ZView* focus = mFocusView)
        {
            focus->MakeFocus(false);
            if (mFocusView)
                mFocusView->Invalidate();
            mFocusView = nullptr;
        }
        ToRootView(message, "ClickPoint");
        return;
    }
    const ZPoint p = RequireItem<ZPoint>(message, "ClickPoint", "Couldn't find ClickPoint in Message");
    const unsigned long mods = RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in Message");
    const ZPoint offset = mMouseTrackingView->WindowOffset();
    boost::shared_ptr<ZMessage> down(new ZMessage(ZMOUSEDOWN));
    down->AddObject("ClickPoint", ZPoint{p.x - offset.x, p.y - offset.y});
    down->AddObject("MouseMods", mods);
    mMouseTrackingView->HandleZMessage(down);
}

// The capturing view gets the release wherever the pointer is, even outside its bounds. The
// capture is not ended here; that takes a call to SetMouseTracking.
void ZWindow::HandleMouseUp(const boost::shared_ptr<ZMessage>& message)
{
    if (!mMouseTrackingView)
    {
        ToRootView(message, "UpPoint");
        return;
    }
    const ZPoint p = RequireItem<ZPoint>(message, "UpPoint", "Couldn't find UpPoint in Message");
    const unsigned long mods = RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in Message");
    const ZPoint offset = mMouseTrackingView->WindowOffset();
    boost::shared_ptr<ZMessage> up(new ZMessage(ZMOUSEUP));
    up->AddObject("UpPoint", ZPoint{p.x - offset.x, p.y - offset.y});
    up->AddObject("MouseMods", mods);
    mMouseTrackingView->HandleZMessage(up);
}

void ZWindow::HandleMouseMoved(const boost::shared_ptr<ZMessage>& message)
{
    const ZPoint p = RequireItem<ZPoint>(message, "MovePoint", "Couldn't find MovePoint in Message");
    const unsigned long mods = RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in Message");
    ZView* found = nullptr;
    if (mRootView->FindDeepChild(found, p) && found && found != mMouseOverView)
    {
        if (mMouseOverView)
            mMouseOverView->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSELEFT)));
        // While a view holds the capture, the view under the pointer is not told that the mouse
        // entered it.
        if (!mMouseTrackingView)
        {
            boost::shared_ptr<ZMessage> entered(new ZMessage(ZMOUSEENTERED));
            entered->AddObject("EnteredPoint", p);
            found->HandleZMessage(entered);
        }
    }
    if (!mMouseTrackingView)
    {
        ToRootView(message, "MovePoint");
        return;
    }
    const ZPoint offset = mMouseTrackingView->WindowOffset();
    boost::shared_ptr<ZMessage> moved(new ZMessage(ZMOUSEMOVED));
    moved->AddObject("MovePoint", ZPoint{p.x - offset.x, p.y - offset.y});
    moved->AddObject("MouseMods", mods);
    mMouseTrackingView->HandleZMessage(moved);
}

void ZWindow::HandleSized(const boost::shared_ptr<ZMessage>& message)
{
    const ZRect r = RequireItem<ZRect>(message, "SizedRect", "Couldn't find SizedRect in Message");
    // The edges are widened to long before the subtraction. A rectangle from left 10 to right 650
    // gives a width of 640.
    mWidth = long(r.right) - r.left;
    mHeight = long(r.bottom) - r.top;
    // Before the root view is attached to a window only the new size is recorded; there is nothing
    // to lay out or redraw yet.
    if (!mRootView->Window())
        return;
    boost::shared_ptr<ZMessage> resize(new ZMessage(ZRESIZE));
    resize->AddObject("ResizeRect", r);
    mRootView->HandleZMessage(resize);
    InvalidateRect(ZRect(0, 0, int32_t(mWidth), int32_t(mHeight)));
}

void ZWindow::HandleTimerMessage(const boost::shared_ptr<ZMessage>& message)
{
    const unsigned long id = RequireItem<unsigned long>(message, "TimerID", "Couldn't find TimerID in Message");
    EventLoopTimerRef timer = reinterpret_cast<EventLoopTimerRef>(id);
    // The animation timer is handled here but still goes on to Timer() below. The local copy of
    // the ID stays valid for that call even if an Animate removed the last view and reset
    // mAnimationTimer.
    if (timer == mAnimationTimer && mAnimationTimer != kNoWindowTimer)
        PerformAnimation();
    // The root view sees the timer message only when Timer() returns false.
    if (!Timer(timer))
        mRootView->HandleZMessage(message);
}

// The two messages carry their document under different item names, "NewDocument" and "Document".
// In both cases the title is updated before the views are told.
void ZWindow::HandleDocumentChange(const boost::shared_ptr<ZMessage>& message)
{
    if (message->what == ZDOCUMENTCHANGED)
    {
        // Held until the dispatch ends.
        const auto document =
            RequireItem<boost::shared_ptr<ZDocument>>(message, "NewDocument", "Couldn't find NewDocument in Message");
        StyleWindowTitle(document.get());
        mRootView->HandleZMessage(message);
        return;
    }
    // Declared at function scope so that a reference placed in it lasts until the root view has
    // handled the message.
    boost::shared_ptr<ZDocument> held;
    ZDocument* document = RequireDocumentItem(message, "Document", "Couldn't find Document in Message", held);
    StyleWindowTitle(document);
    mRootView->HandleZMessage(message);
}

// Carries out the close style chosen in the constructor. Style 0 reports the window to the
// application as closed, style 1 asks the document manager to close the document, and style 2 only
// hides the window, which keeps its state.
void ZWindow::HandleClose()
{
    switch (mCloseStyle)
    {
    case 0:
    {
        boost::shared_ptr<ZMessage> closed(new ZMessage(ZWINDOWCLOSED));
        // The message carries a plain pointer to this window, and no member is touched after the
        // application has handled it. Keep it so, since the handler may let go of the window.
        closed->AddObject("WindowClosed", this);
        if (App())
            App()->HandleZMessage(closed);
        break;
    }
    case 1:
        // With no document or no application nothing is sent, and the window stays open.
        if (mDocument && App())
        {
            boost::shared_ptr<ZMessage> close(new ZMessage(ZDOCCLOSE));
            close->AddObject("Document", mDocument);
            App()->DocumentManager()->HandleZMessage(close);
        }
        break;
    case 2:
        Hide();
        break;
    default:
        break;
    }
}

} // namespace orvel
