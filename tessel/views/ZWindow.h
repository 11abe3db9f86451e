#pragma once
// The framework's top-level window: a handler (not a view) that owns one root view named after the
// window, the system window its views draw into, the window managers declared inside it and the
// lists through which views ask for focus, tab order, idle time, animation and early sight of
// messages. It turns the system window's events into messages for its views (the system half, in
// macos/ZWindow.cpp, over the toolbox's window calls) and dispatches every message it receives to
// its views, to itself or up to the application (ZWindow_Common.cpp).
// Thread: the user-interface thread (the main event loop, or the host's editor thread in a plug-in).
// Timer ticks arrive there too. The lists have locks of their own; the dispatcher takes none.

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZLocker.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <vector>

namespace platform::toolbox
{
struct Window;
struct Event;
struct HandlerEntry;
struct HandlerCall;
struct Timer;
struct Drag;
} // namespace platform::toolbox
typedef platform::toolbox::Window* WindowRef;
typedef platform::toolbox::Event* EventRef;
typedef platform::toolbox::HandlerEntry* EventHandlerRef;
typedef platform::toolbox::HandlerCall* EventHandlerCallRef;
typedef platform::toolbox::Timer* EventLoopTimerRef;
typedef platform::toolbox::Drag* DragRef;

namespace orvel
{

class ZDocument;
class ZDocumentMap;
class ZDrawingContext;
class ZMenu;
class ZView;
class ZWindowManager;

// A callback that a window calls for every message of one code before its own dispatch.
class ZSpecialMessageHandler
{
public:
    virtual ~ZSpecialMessageHandler() = default;
    virtual void Invoke(boost::shared_ptr<ZMessage> message) = 0;
};

// The animation timer's "none": all bits set.
inline EventLoopTimerRef const kNoWindowTimer = reinterpret_cast<EventLoopTimerRef>(~uintptr_t(0));

class ZWindow : public ZHandler
{
public:
    // Throws ZException -1 "XML Parser error: No bounds information found in Window!\n" without a
    // "rect" child, and lets a view constructor's exception pass.
    ZWindow(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Deletes the owned window managers, releases the views and the drawing context, removes every
    // timer still installed for the window, the event handler and, unless the window is a child,
    // the system window.
    ~ZWindow() override;
    ZWindow(const ZWindow&) = delete;
    ZWindow& operator=(const ZWindow&) = delete;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    virtual ZString classNameString() { return ZString("ZWindowClass"); }

    // The system half.
    // Creates the system window (or adopts sysParent), gives the views a drawing context on its port
    // and installs the event handler; `parent` is not used here.
    virtual void CreateSysWindow(ZWindow* parent, WindowRef sysParent);
    virtual void DetachSysWindow() {}
    virtual void Ready() {}
    virtual bool IsReady() { return mReady; }
    virtual void Activated() {}
    virtual void Deactivated() {}
    virtual void Idle() {}
    virtual bool Timer(EventLoopTimerRef timer) { return false; }
    virtual bool Quit() { return true; }
    // Attaches the views on the first call, places and shows the system window (not a child's).
    virtual void Show();
    virtual void Hide();
    virtual bool IsShowing();
    // Open and close one drawing pass on the drawing context; Draw hands ZDRAW to the root view.
    virtual void* BeginDrawing(ZRect* area);
    virtual void EndDrawing(const ZRect& area);
    virtual void Draw(boost::shared_ptr<ZMessage> message);
    // Marks a rectangle of the content (window coordinates) for drawing; nothing before the system
    // window exists. Throws ZException -1 "Error in ZWindow::InvalidateRect" on another refusal.
    virtual void InvalidateRect(const ZRect& area);
    virtual bool RegisterForIdle(const ZView* view);
    virtual void UnregisterFromIdle(const ZView* view);
    virtual bool SupportsIdle() { return false; }
    virtual void AddSpecialMessageHandler(long what, boost::shared_ptr<ZSpecialMessageHandler> handler);
    virtual void RemoveSpecialMessageHandler(long what, boost::shared_ptr<ZSpecialMessageHandler> handler);
    virtual void PerformAnimation();
    virtual void SetAnimationFrameRate(long framesPerSecond);
    // Event translation: each answers 0 for an event it handled and -9874 for one it leaves.
    virtual int32_t HandleWindowEvents(EventHandlerCallRef call, EventRef event, void* userData);
    virtual int32_t HandleMouseEvents(EventHandlerCallRef call, EventRef event, void* userData);
    virtual int32_t HandleCommandEvents(EventHandlerCallRef call, EventRef event, void* userData);
    virtual int32_t HandleKeyboardEvents(EventHandlerCallRef call, EventRef event, void* userData);
    virtual int32_t HandleMenuEvents(EventHandlerCallRef call, EventRef event, void* userData);
    virtual int32_t HandleControlEvents(EventHandlerCallRef call, EventRef event, void* userData);

    // The one system event handler of every framework window; userData is the window.
    static int32_t HandleEvent(EventHandlerCallRef call, EventRef event, void* userData);

    // Files dropped on the window (macos/ZWindow_Drag.cpp). A drop-target window opens the first file
    // of a drag through the application's file document manager; its views see nothing of a drag.
    // Installs the drag tracking and receive handlers on the system window, once.
    virtual void EnableAsDropTarget();
    // Removes both handlers; nothing when the window is no drop target.
    virtual void DisableAsDropTarget();
    bool IsEnabledAsDropTarget() const { return mDragTrackingHandler != nullptr; }
    // Cursor feedback as a drag enters and leaves the window; always 0.
    virtual int16_t DragTrackingHandler(short message, WindowRef window, void* refCon, DragRef drag);
    // Opens the dropped file: 0 when taken, -128 when refused, or the error of the step that failed.
    virtual int16_t DragReceiveHandler(WindowRef window, void* refCon, DragRef drag);
    // Sets drag accepted when the drag's first item is a file or a promised file; -128 for a drag
    // still inside the window it started from, or the error of a failed Drag Manager call.
    virtual int16_t ApproveDragReference(DragRef drag);
    // Makes the folder dirID on volume vRefNum the drag's drop location, where a sender creates
    // promised files. 0 or the error of the failing step.
    virtual int16_t SetDragAndDropDirectory(DragRef drag, short vRefNum, long dirID);
    bool IsDragAccepted() const { return mDragAccepted; }
    // The callbacks registered with the Drag Manager; refCon is the window (null: 0, nothing done).
    static int16_t SysDragTrackingHandler(short message, WindowRef window, void* refCon, DragRef drag);
    static int16_t SysDragReceiveHandler(WindowRef window, void* refCon, DragRef drag);

    // Construction and structure.
    bool IsToolWindow() const { return mTool; }
    bool IsMDIFrameWindow() const { return mMDIFrame; }
    bool IsMDIChild() const { return mMDIChild; }
    bool IsChild() const { return mChild; }
    bool IsDialog() const { return mDialog; }
    bool IsResizable() const { return mResizable; }
    bool IsDropTarget() const { return mDropTarget; }
    bool IsVisibleWhenCreated() const { return mVisibleWhenCreated; }
    unsigned long TitleStyle() const { return mTitleStyle; }
    unsigned long CloseStyle() const { return mCloseStyle; }
    void SetCloseStyle(unsigned long style) { mCloseStyle = style; }
    long MaxFrameRate() const { return mMaxFrameRate; }
    long AnimationFrameRate() const { return mAnimationFrameRate; }
    ZString Title() const { return mTitle; }
    void SetTitle(ZString title) { mTitle = title; }
    ZRect Bounds() const { return ZRect(0, 0, mWidth, mHeight); }
    ZRect Frame() const { return ZRect(mLeft, mTop, mLeft + mWidth, mTop + mHeight); }
    ZPoint LeftTop() const { return ZPoint{int32_t(mLeft), int32_t(mTop)}; }
    long NormalWidth() const { return mInitialWidth; }
    long NormalHeight() const { return mInitialHeight; }
    void SetParent(ZWindow* parent) { mParentWindow = parent; }
    ZWindow* ParentWindow() const { return mParentWindow; }
    void SetDocument(ZDocument* document) { mDocument = document; }
    ZDocument* Document() const { return mDocument; }
    // Background views are not kept by the window: the call does nothing.
    void SetBackgroundView(boost::shared_ptr<ZView>) {}
    void AddWindowManagers(boost::shared_ptr<ZXMLElement> xml);
    long NumWindowManagers() const { return mWindowManagers.CountItems(); }
    ZWindowManager* WindowManager(int i) const { return mWindowManagers.ItemAt(i); }
    void AddDocumentTypes(boost::shared_ptr<ZXMLElement> xml);
    long NumDocumentMaps() const { return mDocumentMaps.CountItems(); }
    ZDocumentMap* DocumentMap(int i) const { return mDocumentMaps.ItemAt(i); }
    void StyleWindowTitle(const ZDocument* document);
    // Sends ZATTACHED down the view tree once, then Ready().
    void Attach();
    boost::shared_ptr<ZView> RootView() const { return mRootView; }
    WindowRef SysWindow() const { return mSysWindow; }
    boost::shared_ptr<ZDrawingContext> GetDrawingContext() const { return mDrawingContext; }
    boost::shared_ptr<ZMenu> MenuBar() const { return mMenuBar; }

    // View lists.
    void SetFocus(const ZView* view);
    ZView* FocusView() const { return mFocusView; }
    void AddNavigableView(const ZView* view);
    // Takes a view out of the navigable list (every entry of it).
    void RemoveNavigableView(const ZView* view);
    long NumNavigableViews() const { return mNavigableViews.CountItems(); }
    void NextNavigableView(long ignored);
    long NumIdleViews() const { return mIdleViews.CountItems(); }
    void AddAnimatedView(ZView* view);
    void RemoveAnimatedView(ZView* view);
    long NumAnimatedViews() const { return mAnimatedViews.CountItems(); }
    EventLoopTimerRef AnimationTimer() const { return mAnimationTimer; }
    bool IsMouseTrackingView(ZView* view) const { return view == mMouseTrackingView; }
    ZView* MouseTrackingView() const { return mMouseTrackingView; }
    ZView* MouseOverView() const { return mMouseOverView; }
    // The view last told that the mouse entered it; views set it and clear it when they go.
    void SetMouseOverView(ZView* view) { mMouseOverView = view; }
    // Forgets every reference the window keeps to the view: focus, tracking, entered view and the
    // navigable, idle and animated lists. Views call it when they leave the window or are destroyed.
    void ForgetView(const ZView* view);
    void AddChild(boost::shared_ptr<ZView> view);
    void RemoveChild(boost::shared_ptr<ZView> view);
    bool FindView(boost::shared_ptr<ZView>& out, const char* name);
    void Invalidate();
    void Lock();
    void Unlock();

    // Interaction services of the system half.
    // Starts or ends the mouse capture for a view; a plug-in is told of a captured control's element
    // being touched and released, in pairs.
    void SetMouseTracking(bool on, ZView* view, bool capture);
    void SetCursor(unsigned long cursorId);
    // A repeating timer on the main event loop whose ticks arrive as ZTIMER "TimerID"; the window
    // removes those still installed when it is destroyed.
    EventLoopTimerRef AddTimer(unsigned long long microseconds);
    void RemoveTimer(EventLoopTimerRef timer);
    long NumTimers() const { return long(mTimers.size()); }
    static void TimerAction(EventLoopTimerRef timer, void* window);
    // Draws the window's invalid area now, through its event handler.
    void Redraw();
    ZPoint ScreenLocation();
    void SetWindowTitle(const char* title);
    void Move(const ZPoint& where);
    void Resize(long width, long height);

    // Not available on this platform: each throws ZException -2 "Implement ZWindow::<name>".
    void Minimize();
    void Restore();
    void SetTopMost(bool topMost);
    void TileChildWindows(bool horizontal);
    void CascadeChildWindows();

protected:
    // Builds the list of system events the handler is installed for: the short list for an adopted
    // window, the long one for a window of its own.
    void CreateEventTypeList(bool ownWindow);
    // One drawing pass over the whole content, closed again when a view throws.
    void DrawingPass();
    void InstallEventHandler(WindowRef target);

    std::vector<std::pair<uint32_t, uint32_t>> mEventTypes;
    EventHandlerRef mEventHandler = nullptr;
    ZString mTitle;
    long mLeft = 0;
    long mTop = 0;
    long mWidth = 0;
    long mHeight = 0;
    long mInitialWidth = 0;
    long mInitialHeight = 0;
    boost::shared_ptr<ZMenu> mMenuBar;
    boost::shared_ptr<ZDrawingContext> mDrawingContext;
    boost::shared_ptr<ZView> mRootView;
    ZView* mMouseTrackingView = nullptr;
    ZView* mMouseOverView = nullptr;
    ZView* mFocusView = nullptr;
    bool mReady = false;
    bool mChild = false;
    EventLoopTimerRef mAnimationTimer = kNoWindowTimer;
    WindowRef mSysWindow = nullptr;
    ZList<ZWindowManager*> mWindowManagers{"window managers"};
    ZLocker mWindowLock{"window lock"};
    ZList<const ZView*> mIdleViews{"idle view list"};
    ZList<const ZView*> mNavigableViews{"navigable view list"};
    ZList<ZView*> mAnimatedViews;
    ZList<ZDocumentMap*> mDocumentMaps{"docchange list"};
    bool mMDIFrame = false;
    bool mMDIChild = false;
    bool mTool = false;
    bool mDialog = false;
    bool mResizable = true;
    bool mDropTarget = false;
    bool mDragAccepted = false;
    // The Drag Manager callbacks: present exactly while the window is a drop target.
    int16_t (*mDragTrackingHandler)(short, WindowRef, void*, DragRef) = nullptr;
    int16_t (*mDragReceiveHandler)(WindowRef, void*, DragRef) = nullptr;
    bool mVisibleWhenCreated = true;
    unsigned long mTitleStyle = 0;
    unsigned long mCloseStyle = 0;
    ZWindow* mParentWindow = nullptr;
    ZDocument* mDocument = nullptr;
    long mMaxFrameRate = 30;
    long mAnimationFrameRate = 15;
    std::multimap<long, boost::shared_ptr<ZSpecialMessageHandler>> mSpecialHandlers;
    // The timers installed for this window and not yet removed.
    std::vector<EventLoopTimerRef> mTimers;

private:
    void ToRootView(const boost::shared_ptr<ZMessage>& message, const char* pointItem);
    void HandleMouseDown(const boost::shared_ptr<ZMessage>& message);
    void HandleMouseUp(const boost::shared_ptr<ZMessage>& message);
    void HandleMouseMoved(const boost::shared_ptr<ZMessage>& message);
    void HandleSized(const boost::shared_ptr<ZMessage>& message);
    void HandleTimerMessage(const boost::shared_ptr<ZMessage>& message);
    void HandleDocumentChange(const boost::shared_ptr<ZMessage>& message);
    void HandleClose();
    void RemoveAllTimers();
};

} // namespace orvel
