// The view object, its tree, geometry, element targets, interaction services and message dispatch.
// Drawing, the background and the XML form are in ZView_Drawing.cpp and ZView_XML.cpp; the help
// tags, which ask the toolbox, in macos/ZView_HelpTags.cpp.

#include "tessel/views/ZView.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/core/ZDebug.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/elements/ZElement.h"
#include "tessel/views/ZMessageItems.h"
#include "tessel/views/ZWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orvel
{

namespace
{

// All four edges count as inside, so a rectangle from 0 to 10 holds both 0 and 10. Two frames that
// share an edge both contain a point on it; the order of the search decides between them.
bool Contains(const ZRect& r, const ZPoint& p)
{
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}


} // namespace

// The frame and bounds keep their 1 by 1 defaults until the view is sized.
ZView::ZView(const char* name, ZLooper* looper, ZViewFlags flags) : ZHandler(name, looper), mFlags(flags)
{
    MakeDefaultFont();
}

// The bounds start at the view's own origin with the frame's size: a frame of (10, 20, 110, 70)
// gives bounds of (0, 0, 100, 50).
ZView::ZView(const char* name, const ZRect& frame, ZLooper* looper, ZViewFlags flags)
    : ZHandler(name, looper), mFrame(frame), mBounds(0, 0, frame.right - frame.left, frame.bottom - frame.top),
      mFlags(flags)
{
    MakeDefaultFont();
}

ZView::ZView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZHandler(element, looper)
{
    MakeDefaultFont();
    try
    {
        ReadXML(element);
    }
    catch (...)
    {
        // The children laid out so far go with the half-built view; nothing else refers to it yet.
        mChildren.clear();
        // A constructor that throws gets no call of its own destructor, so the name and the
        // bitmap, both held by plain pointers, must be released here.
        std::free(mTargetName);
        mTargetName = nullptr;
        DeleteBackgroundBitmap();
        throw;
    }
}

ZView::~ZView()
{
    if (mDocument)
        DocumentAsElement(mDocument)->RemoveTarget(this);
    // A child that lives on elsewhere must not keep a pointer to this view.
    for (auto& child : mChildren)
        if (child && child->mParent == this)
            child->mParent = nullptr;
    mChildren.clear();
    std::free(mTargetName);
    mTargetName = nullptr;
    ZView::DetachFromElements();
    // A view that was detached in the ordinary way has no window by now. This branch serves one
    // destroyed while still attached: its timer and the window's pointers to it must go before its
    // memory does.
    if (mWindow)
    {
        CancelHelpTagTimer();
        LeaveWindow();
    }
    DeleteBackgroundBitmap();
}

// ---- The tree ----

void ZView::AddChild(const boost::shared_ptr<ZView>& child, bool atBack)
{
    // A child that still has a parent is silently left where it is; take it out with RemoveChild
    // first.
    if (!child || child->mParent)
        return;
    // The list runs from back to front: the last entry is front-most, which is why the searches
    // for a click go through it in reverse.
    if (atBack)
        mChildren.insert(mChildren.begin(), child);
    else
        mChildren.push_back(child);
    // The parent must be set before the attach message goes out: HandleAttached takes the stretch
    // size, the edge distances and the window offset from it.
    child->mParent = this;
    child->SetDrawingContext(mDrawingContext);
    // Without a window nothing is sent now; the child is attached later, when this view's own
    // ZATTACHED is passed down.
    if (mWindow)
    {
        boost::shared_ptr<ZMessage> attached(new ZMessage(ZATTACHED));
        attached->AddObject("AttachedWindow", mWindow);
        child->HandleZMessage(attached);
    }
    // A child that already has a document keeps it.
    if (mDocument && !child->mDocument)
    {
        boost::shared_ptr<ZMessage> document(new ZMessage(ZDOCUMENTNEW));
        document->AddObject("Document", mDocument);
        child->HandleZMessage(document);
    }
}

// The child is taken by value so that this share keeps it alive after the list drops its own; the
// messages below still need it. A child without a parent passes the test too and is simply looked
// for in the list.
void ZView::RemoveChild(boost::shared_ptr<ZView> child)
{
    if (!child || (child->mParent && child->mParent != this))
        return;
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it)
        if (it->get() == child.get())
        {
            mChildren.erase(it);
            break;
        }
    child->mParent = nullptr;
    if (!mWindow)
        return;
    // The detach comes before the drawing context is taken away, so the DetachedFromWindow hooks
    // still run with it. The child's document is left as it is.
    child->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZDETACHED)));
    child->SetDrawingContext(boost::shared_ptr<ZDrawingContext>());
}

void ZView::RemoveAllChildren()
{
    // The former children forget this view: a child that lives on must not point at it.
    std::vector<boost::shared_ptr<ZView>> children;
    // With the list swapped out, mChildren is already empty when the former children are released
    // at the end of the call.
    children.swap(mChildren);
    for (auto& child : children)
        if (child->mParent == this)
            child->mParent = nullptr;
}

// Builds one child for each "view" element, in document order, so later elements lie in front of
// earlier ones. A missing class name, a missing registry or a class that is no view throws, and
// the children added before that stay in the list; a creator that returns nothing gets a
// placeholder instead.
void ZView::LayoutSubviews(boost::shared_ptr<ZXMLElement> subviews)
{
    if (!subviews)
        return;
    const long n = subviews->NumChildElements("view");
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> e = subviews->GetChildElement("view", int(i));
        const char* className = e->GetValue("class");
        if (!className)
            ZTHROW(-1, "ERROR (ZView::LayoutSubviews) no class name found in XML!\n");
        ZApp* app = App();
        if (!app || !app->ClassRegistry())
            ZTHROW(-1, "ERROR (ZView::LayoutSubviews) no class registry to build views with\n");
        // The name is copied: the registry's object reads the element, which may move its text.
        const std::string name(className);
        boost::shared_ptr<ZObject> object = app->ClassRegistry()->ClassInstance(name.c_str(), e);
        if (object)
        {
            boost::shared_ptr<ZView> view = boost::dynamic_pointer_cast<ZView>(object);
            if (!view)
                ZTHROW(-1, "ERROR (ZView::LayoutSubviews) the class is not a view class\n");
            AddChild(view, false);
        }
        else
            AddChild(MakePlaceholderView(e, name.c_str()), false);
    }
}

// An index outside 0 to NumChildren() - 1 returns false and leaves out untouched.
bool ZView::Child(boost::shared_ptr<ZView>& out, long index) const
{
    if (index < 0 || index >= NumChildren())
        return false;
    out = mChildren[size_t(index)];
    return true;
}

// Searches depth first and never tests this view itself: a child's name, then everything below
// that child, then the next sibling. With children A and X, where A also holds an X, the inner X
// is found first. The lock of each level stays held while the levels below it are searched.
bool ZView::FindView(boost::shared_ptr<ZView>& out, const char* name)
{
    if (!name)
        return false;
    ZAutoLocker lock(mChildLock);
    for (const auto& child : mChildren)
    {
        if (child->mName && std::strcmp(child->mName, name) == 0)
        {
            out = child;
            return true;
        }
        if (child->FindView(out, name))
            return true;
    }
    return false;
}

// The point is in the coordinates that the children's frames use. Going in reverse finds the
// front-most child where frames overlap; hidden children are passed over.
bool ZView::FindChild(boost::shared_ptr<ZView>& out, const ZPoint& point)
{
    ZAutoLocker lock(mChildLock);
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
        if ((*it)->mShowCount > 0 && Contains((*it)->mFrame, point))
        {
            out = *it;
            return true;
        }
    return false;
}

// Measures to the nearest vertical and the nearest horizontal edge and adds the two, so lying
// inside a frame does not count as zero. For the point (50, 50) a frame of (0, 0, 100, 100) scores
// 50 + 50 = 100, while (55, 45, 65, 55) scores 5 + 5 = 10 and wins. Hidden children take part, and
// a tie stays with the child further back.
bool ZView::FindNearestChild(boost::shared_ptr<ZView>& out, const ZPoint& point)
{
    ZAutoLocker lock(mChildLock);
    long best = 2147483647;
    bool found = false;
    for (const auto& child : mChildren)
    {
        const ZRect& f = child->mFrame;
        const long dx = std::min(std::labs(long(point.x) - f.left), std::labs(long(point.x) - f.right));
        const long dy = std::min(std::labs(long(point.y) - f.top), std::labs(long(point.y) - f.bottom));
        if (!found || dx + dy < best)
        {
            best = dx + dy;
            out = child;
            found = true;
        }
    }
    return found;
}

bool ZView::FindDeepChild(ZView*& out, const ZPoint& point)
{
    // Brings the point from the parent's coordinates into those of the children's frames: with the
    // frame's corner at (10, 20), the point (15, 25) becomes (5, 5).
    const ZPoint local{int32_t(point.x - mFrame.left), int32_t(point.y - mFrame.top)};
    bool hit = false;
    if (Contains(mBounds, local))
    {
        // This view is only the first answer; a deeper hit below overwrites it, and a child that
        // reports no hit leaves it standing.
        out = this;
        hit = true;
    }
    ZAutoLocker lock(mChildLock);
    // Front-most first, as FindChild routes a click: the view the mouse enters is the one a click
    // there reaches.
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
        if ((*it)->mShowCount > 0 && Contains((*it)->mFrame, local))
        {
            if ((*it)->FindDeepChild(out, local))
                hit = true;
            // Only the front-most child under the point is asked, even when it finds nothing;
            // siblings behind it are covered.
            break;
        }
    return hit;
}

void ZView::BringToFront()
{
    if (!mParent)
        return;
    ZView* parent = mParent;
    // This view itself moves, never a sibling that happens to bear the same name.
    boost::shared_ptr<ZView> self;
    // The share found here keeps the view alive between RemoveChild and AddChild, when the
    // parent's list no longer holds it.
    for (const auto& child : parent->mChildren)
        if (child.get() == this)
            self = child;
    if (!self)
        return;
    // Hide and Show cancel out in the count: 1 goes to 0 and back, and a hidden view stays hidden.
    // In a window the view is really detached and attached again in between, so those hooks run as
    // well.
    Hide();
    parent->RemoveChild(self);
    parent->AddChild(self, false);
    Show();
}

void ZView::SendMessageToChildren(boost::shared_ptr<ZMessage> message)
{
    // The count is taken once, so children added at the end by a handler do not get this message;
    // the second test in the loop guards against a list that became shorter.
    const size_t count = mChildren.size();
    for (size_t i = 0; i < count && i < mChildren.size(); i++)
    {
        // A share held for the call: a child that removes itself must not be destroyed under it.
        boost::shared_ptr<ZView> child = mChildren[i];
        child->HandleZMessage(message);
    }
}

void ZView::SendMessageToChildren(long what)
{
    SendMessageToChildren(boost::shared_ptr<ZMessage>(new ZMessage(what)));
}

void ZView::Show()
{
    // Only a change of state goes down the tree: a redundant Show or Hide moves this view's count
    // but not its children's, so their counts never drift from their own calls.
    const bool wasShowing = mShowCount > 0;
    // Calls are counted, and the view shows only while the count is above 0. After two Hides from
    // 1 the count is -1, so one Show gives 0, still hidden, and a second gives 1.
    mShowCount++;
    if (!wasShowing && mShowCount > 0)
    {
        SendMessageToChildren(ZSHOW);
        Shown();
    }
}

void ZView::Hide()
{
    const bool wasShowing = mShowCount > 0;
    mShowCount--;
    if (wasShowing && mShowCount <= 0)
    {
        // The children get a Hide of their own through the message. A child already hidden by its
        // own call goes from 0 to -1 and returns to 0 when this view shows again, so it stays
        // hidden.
        SendMessageToChildren(ZHIDE);
        Hidden();
    }
}

// ---- Geometry ----

void ZView::SetWindowOffset()
{
    const ZPoint parent = mParent ? mParent->mWindowOffset : ZPoint{};
    mWindowOffset.x = mFrame.left + parent.x - mBounds.left;
    mWindowOffset.y = mFrame.top + parent.y - mBounds.top;
    FrameMoved();
}

ZRect ZView::WindowFrame() const
{
    return ZRect(mWindowOffset.x, mWindowOffset.y, int32_t(mWindowOffset.x + Width()),
                 int32_t(mWindowOffset.y + Height()));
}

// Keeps the left and top of both rectangles and tells nobody; Resize is the call that also informs
// the children and the hook.
void ZView::SetSize(long width, long height)
{
    mFrame.right = int32_t(mFrame.left + width);
    mFrame.bottom = int32_t(mFrame.top + height);
    mBounds.right = int32_t(mBounds.left + width);
    mBounds.bottom = int32_t(mBounds.top + height);
}

void ZView::SetWidth(int width)
{
    mFrame.right = mFrame.left + width;
    mBounds.right = mBounds.left + width;
    // The other dimension of the bounds is taken from the frame again, so bounds set apart by
    // SetBounds fall back into line.
    mBounds.bottom = int32_t(mBounds.top + Height());
}

void ZView::SetHeight(int height)
{
    mFrame.bottom = mFrame.top + height;
    mBounds.bottom = mBounds.top + height;
    mBounds.right = int32_t(mBounds.left + Width());
}

void ZView::Move(const ZPoint& where)
{
    // The size is read before the frame is replaced, since Width and Height are computed from it.
    const long w = Width();
    const long h = Height();
    mFrame = ZRect(where.x, where.y, int32_t(where.x + w), int32_t(where.y + h));
    if (mParent && mWindow)
        HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINDOWOFFSETCHANGED)));
    // In a window the message above has already run FrameMoved through SetWindowOffset, so an
    // override must bear being called twice for one move.
    FrameMoved();
}

// Scrolling moves the origin of the bounds and keeps their size; the frame stays put. The message
// then brings the window offsets of this view and its descendants up to date. Nothing is
// invalidated here.
void ZView::ScrollTo(long x, long y)
{
    const long w = long(mBounds.right) - mBounds.left;
    const long h = long(mBounds.bottom) - mBounds.top;
    mBounds = ZRect(int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h));
    if (mParent && mWindow)
        HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINDOWOFFSETCHANGED)));
}

void ZView::Resize(long width, long height)
{
    SetSize(width, height);
    // The distances to the parent's edges are recorded anew; otherwise the next resize of the
    // parent would bring back the old margins.
    if (mFollow != 0 && mParent)
    {
        mLeftDistance = mFrame.left;
        mTopDistance = mFrame.top;
        mRightDistance = mParent->Width() - mFrame.right;
        mBottomDistance = mParent->Height() - mFrame.bottom;
    }
    // HandleFollow in the children uses only the width and height of this rectangle, so it does
    // not matter that the frame is in the parent's coordinates. FrameResized runs after the
    // children have been laid out.
    boost::shared_ptr<ZMessage> resize(new ZMessage(ZRESIZE));
    resize->AddObject("ResizeRect", mFrame);
    SendMessageToChildren(resize);
    FrameResized();
}

// ---- Element targets ----

void ZView::SetTarget(boost::shared_ptr<ZElement> element)
{
    // Null does not clear the target; the present one stays set and registered.
    if (!element)
        return;
    if (mTarget)
    {
        mTarget->RemoveTarget(this);
        mTarget.reset();
    }
    mTarget = element;
    // The hook runs with the new target already stored but before this view is registered with it.
    TargetSet();
    element->AddTarget(this);
}

boost::shared_ptr<ZElement> ZView::Target()
{
    return mTarget;
}

void ZView::RemoveTarget(boost::shared_ptr<ZElement> element)
{
    if (element)
        element->RemoveTarget(this);
}

// Ends the registration only; mTarget keeps its share of the element.
void ZView::DetachFromElements()
{
    RemoveTarget(mTarget);
}

// ---- Interaction services ----

void ZView::MakeFocus(bool focus)
{
    // Passing false does nothing: focus leaves a view by other means than this call.
    if (focus && mWindow)
        mWindow->SetFocus(this);
}

bool ZView::IsFocus() const
{
    return mWindow && mWindow->FocusView() == this;
}

void ZView::SetCursor(unsigned int cursorId)
{
    if (mWindow)
        mWindow->SetCursor(cursorId);
}

void ZView::SetMouseTracking(bool track, bool capture)
{
    mMouseTracking = track;
    if (mWindow)
        mWindow->SetMouseTracking(track, this, capture);
}

void ZView::SetAnimated(bool animated)
{
    // The window's list changes only when the state does. Without a window just the flag is kept,
    // and HandleAttached registers the view later.
    if (mAnimated && !animated && mWindow)
        mWindow->RemoveAnimatedView(this);
    if (!mAnimated && animated && mWindow)
        mWindow->AddAnimatedView(this);
    mAnimated = animated;
}

void ZView::AddAdornment(boost::shared_ptr<ZViewAdornment> adornment)
{
    if (!adornment)
        return;
    mAdornments.push_back(adornment);
    Invalidate();
}

void ZView::RemoveAdornment(boost::shared_ptr<ZViewAdornment> adornment)
{
    // Going backwards, an erase shifts only entries that have already been looked at, so
    // neighbouring duplicates are all found.
    for (size_t i = mAdornments.size(); i-- > 0;)
        if (mAdornments[i] == adornment)
        {
            mAdornments.erase(mAdornments.begin() + long(i));
            Invalidate();
        }
}

void ZView::SetHorizontalScale(float scale)
{
    mHorizontalScale = scale;
    Invalidate();
}

void ZView::SetVerticalScale(float scale)
{
    mVerticalScale = scale;
    Invalidate();
}

void ZView::CancelHelpTagTimer()
{
    // The timer can be taken out only while mWindow is set, so callers must do this before they
    // clear it. A repeated call finds kNoViewTimer and removes nothing.
    if (mWindow && mHelpTagTimer != kNoViewTimer)
        mWindow->RemoveTimer(reinterpret_cast<EventLoopTimerRef>(mHelpTagTimer));
    mHelpTagTimer = kNoViewTimer;
}

void ZView::LeaveWindow()
{
    if (mWindow)
        mWindow->ForgetView(this);
}

// ---- Invalidation ----

namespace
{

// Only factors above 1 change the rectangle, and they grow it from its left and top: 10 to 110 at
// 1.5 becomes 10 to 160. At 0.5 the full unscaled area is kept.
ZRect Widen(ZRect r, float horizontal, float vertical)
{
    if (horizontal > 1.0f)
        r.right = r.left + int32_t(horizontal * float(long(r.right) - r.left));
    if (vertical > 1.0f)
        r.bottom = r.top + int32_t(vertical * float(long(r.bottom) - r.top));
    return r;
}

} // namespace

void ZView::Invalidate() const
{
    if (!mWindow || mShowCount <= 0)
        return;
    mWindow->InvalidateRect(Widen(WindowFrame(), HorizontalScale(), VerticalScale()));
}

void ZView::Invalidate(ZRect area)
{
    // Moves the area from the view's own coordinates into the window's: with an offset of (100,
    // 50), (0, 0, 20, 10) becomes (100, 50, 120, 60).
    area.left += mWindowOffset.x;
    area.right += mWindowOffset.x;
    area.top += mWindowOffset.y;
    area.bottom += mWindowOffset.y;
    if (!mWindow || mShowCount <= 0)
        return;
    mWindow->InvalidateRect(Widen(area, HorizontalScale(), VerticalScale()));
}

void ZView::Redraw()
{
    // Unlike Invalidate, this does not look at the show count.
    if (!mWindow)
        return;
    mWindow->InvalidateRect(WindowFrame());
    mWindow->Redraw();
}

// ---- Message dispatch ----

void ZView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // The message must not be null. Each case decides for itself whether the message goes on to
    // the children; kinds not listed go to the base handler.
    switch (message->what)
    {
    case ZPREFSCHANGED:
    case ZSAMPLERATECHANGED:
    case ZQTEVENT:
    case ZENABLE:
    case ZDISABLE:
    case ZRELEASEMOVIE:
        // The view has nothing of its own to do for these; it only carries them down the tree.
        SendMessageToChildren(message);
        break;
    case ZATTACHED:
        HandleAttached(message);
        break;
    case ZCHILDRESIZED:
        ChildResized();
        // This one travels upwards: each ancestor gets its ChildResized hook in turn.
        if (mParent)
            mParent->HandleZMessage(message);
        break;
    case ZDETACHED:
        HandleDetached();
        break;
    case ZDRAW:
        HandleDraw(message);
        break;
    case ZDOCUMENTCHANGED:
    case ZDOCUMENTNEW:
        HandleDocument(message);
        break;
    case ZDOCUMENTCLOSED:
        HandleDocumentClosed(message);
        break;
    case ZELEMENTCHANGED:
    case ZELEMENTATTACHED:
        HandleElementChanged(RequireItem<long>(message, "elementid", "Couldn't find elementid in Message"));
        break;
    case ZHIDE:
        Hide();
        break;
    case ZSHOW:
        Show();
        break;
    case ZMOUSEDOWN:
    case ZMOUSEUP:
    case ZMOUSEDOUBLECLICK:
    case ZMOUSEMOVED:
    case ZMOUSEWHEEL:
        HandleMouse(message);
        break;
    case ZRESIZE:
        HandleFollow(message);
        break;
    case ZTIMER:
        HandleTimer(message);
        break;
    case ZWINDOWOFFSETCHANGED:
        // The view's own offset comes first, because each child adds its frame to it.
        SetWindowOffset();
        SendMessageToChildren(message);
        break;
    case ZSCALEHORIZONTAL:
        SetHorizontalScale(RequireItem<float>(message, "Scale", "Couldn't find Scale in Message"));
        SendMessageToChildren(message);
        break;
    case ZSCALEVERTICAL:
        SetVerticalScale(RequireItem<float>(message, "Scale", "Couldn't find Scale in Message"));
        SendMessageToChildren(message);
        break;
    case ZMOUSEENTERED:
        HandleEntered(message);
        break;
    case ZMOUSELEFT:
        HandleLeft();
        break;
    default:
        ZHandler::HandleZMessage(message);
        break;
    }
}

void ZView::HandleAttached(const boost::shared_ptr<ZMessage>& message)
{
    ZWindow* window = RequireItem<ZWindow*>(message, "AttachedWindow", "Couldn't find Window in Message");
    // Attached to another window without a detach first: the old one forgets the view.
    if (mWindow && mWindow != window)
    {
        CancelHelpTagTimer();
        LeaveWindow();
    }
    mWindow = window;
    if (mFlags & kViewNavigable)
    {
        // Once per window, however often the view is attached.
        window->RemoveNavigableView(this);
        window->AddNavigableView(this);
    }
    // The size comes from the parent's size less the stored distances, while left and top stay. In
    // a parent 500 wide with distances 10 and 20, the width becomes 470.
    if (mStretchToParent && mParent)
    {
        const long w = mParent->Width() - mLeftDistance - mRightDistance;
        const long h = mParent->Height() - mTopDistance - mBottomDistance;
        mFrame.right = int32_t(mFrame.left + w);
        mFrame.bottom = int32_t(mFrame.top + h);
        mBounds.right = int32_t(mBounds.left + w);
        mBounds.bottom = int32_t(mBounds.top + h);
    }
    // Measured after the stretch, so the distances describe the final frame, from which
    // HandleFollow works later.
    if (mFollow != 0 && mParent)
    {
        mLeftDistance = mFrame.left;
        mTopDistance = mFrame.top;
        mRightDistance = mParent->Width() - mFrame.right;
        mBottomDistance = mParent->Height() - mFrame.bottom;
    }
    if (mAnimated)
    {
        // Taking the view out first keeps it from being listed twice when it is attached again.
        window->RemoveAnimatedView(this);
        window->AddAnimatedView(this);
    }
    // The offset needs the final frame, and the children need the offset. They are attached before
    // this view's hook, so AttachedToWindow finds the whole subtree in the window.
    SetWindowOffset();
    SendMessageToChildren(message);
    AttachedToWindow();
}

void ZView::HandleDetached()
{
    if (mAnimated && mWindow)
        mWindow->RemoveAnimatedView(this);
    // The children and the hook go first, while mWindow is still set; it is cleared last because
    // the timer and LeaveWindow need it. mAnimated stays on, so a later attach registers the view
    // again.
    SendMessageToChildren(boost::shared_ptr<ZMessage>(new ZMessage(ZDETACHED)));
    DetachedFromWindow();
    // Nothing of the window may keep pointing at a view that has left it: its help-tag timer goes,
    // and the window forgets it as focus, tracking or entered view and in its lists.
    CancelHelpTagTimer();
    LeaveWindow();
    mMouseTracking = false;
    mWindow = nullptr;
}

void ZView::HandleFollow(const boost::shared_ptr<ZMessage>& message)
{
    const ZRect r = RequireItem<ZRect>(message, "ResizeRect", "Couldn't find SizedRect in Message");
    const long W = long(r.right) - r.left;
    const long H = long(r.bottom) - r.top;
    long left = mFrame.left, top = mFrame.top, right = mFrame.right, bottom = mFrame.bottom;
    bool move = false;
    // Say the parent grows from 300 to 400 wide, with the frame from 200 to 280 and a right
    // distance of 20. Following right alone moves the frame to 300 to 380; following left as well
    // keeps 200 and stretches it to 380. The vertical pair works the same way.
    if (mFollow & kFollowRight)
    {
        const long newRight = W - mRightDistance;
        if (!(mFollow & kFollowLeft))
        {
            left = newRight - (long(mFrame.right) - mFrame.left);
            move = true;
        }
        right = newRight;
    }
    if (mFollow & kFollowBottom)
    {
        const long newBottom = H - mBottomDistance;
        if (!(mFollow & kFollowTop))
        {
            top = newBottom - (long(mFrame.bottom) - mFrame.top);
            move = true;
        }
        bottom = newBottom;
    }
    // Move must come before Resize, which measures the edge distances from the new position.
    // Resize also runs when the size is unchanged, so the children still get their ZRESIZE.
    if (move)
        Move(ZPoint{int32_t(left), int32_t(top)});
    if (mFollow & (kFollowRight | kFollowBottom))
        Resize(right - left, bottom - top);
}

void ZView::HandleDocument(const boost::shared_ptr<ZMessage>& message)
{
    if (mDocument)
        DocumentAsElement(mDocument)->RemoveTarget(this);
    ZDocument* document = nullptr;
    boost::shared_ptr<ZDocument> held;
    // The two messages carry the document under different names. The share in held lasts only for
    // this call.
    if (message->what == ZDOCUMENTCHANGED)
    {
        held = RequireItem<boost::shared_ptr<ZDocument>>(message, "NewDocument", "Couldn't find NewDocument in msg");
        document = held.get();
    }
    else
        document = RequireDocumentItem(message, "Document", "Couldn't find NewDocument in msg", held);
    // Only a plain pointer is kept, and the destructor uses it too, so a document must not go away
    // before its views have handled ZDOCUMENTCLOSED or moved to another.
    mDocument = document;
    if (document)
        DocumentAsElement(document)->AddTarget(this);
    ZView::DetachFromElements();
    // A view with a target name looks its element up afresh in each new document, before its own
    // DocumentSet runs and before the children hear of the document.
    if (mDocument && mTargetName)
    {
        boost::shared_ptr<ZElement> element;
        if (DocumentAsElement(mDocument)->GetElement(ZString(mTargetName), element) && element)
            SetTarget(element);
    }
    DocumentSet();
    SendMessageToChildren(message);
}

void ZView::HandleDocumentClosed(const boost::shared_ptr<ZMessage>& message)
{
    if (mDocument)
        DocumentAsElement(mDocument)->RemoveTarget(this);
    ZView::DetachFromElements();
    // The hook still sees the closing document through mDocument, which is cleared right after it.
    DocumentClosed();
    mDocument = nullptr;
    SendMessageToChildren(message);
}

void ZView::HandleMouse(const boost::shared_ptr<ZMessage>& message)
{
    const long what = message->what;
    const char* pointItem = what == ZMOUSEUP      ? "UpPoint"
                            : what == ZMOUSEMOVED ? "MovePoint"
                            : what == ZMOUSEWHEEL ? "WheelPoint"
                                                  : "ClickPoint";
    const char* pointText = what == ZMOUSEUP      ? "Couldn't find UpPoint in Message"
                            : what == ZMOUSEMOVED ? "Couldn't find MovePoint in Message"
                            : what == ZMOUSEWHEEL ? "Couldn't find WheelPoint in Message"
                                                  : "Couldn't find ClickPoint in Message";
    const ZPoint point = RequireItem<ZPoint>(message, pointItem, pointText);
    const unsigned long mods = RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in Message");
    unsigned short axis = 0;
    long delta = 0;
    if (what == ZMOUSEWHEEL)
    {
        axis = RequireItem<unsigned short>(message, "WheelAxis", "Couldn't find WheelAxis in Message");
        delta = RequireItem<long>(message, "WheelDelta", "Couldn't find WheelDelta in Message");
    }

    if (what == ZMOUSEMOVED)
    {
        mHelpTagPoint = point;
        // Every move starts the wait again, so the tag appears only once the mouse has rested for
        // the whole delay.
        CancelHelpTagTimer();
        if (mHasHelpTag && mWindow)
        {
            unsigned long long delay = 0;
            GetHelpTagDelay(&delay);
            mHelpTagTimer = reinterpret_cast<unsigned long>(mWindow->AddTimer(delay));
        }
        // A tracking view takes the move itself and its children do not see it.
        if (mMouseTracking)
        {
            MouseMoved(point, mods);
            return;
        }
    }

    boost::shared_ptr<ZView> child;
    const bool hit = FindChild(child, point);
    if (hit)
    {
        boost::shared_ptr<ZMessage> routed(new ZMessage(what));
        // The child gets a fresh message with the point relative to its frame: (50, 40) over a
        // child at (30, 10) becomes (20, 30).
        routed->AddObject(pointItem, ZPoint{point.x - child->mFrame.left, point.y - child->mFrame.top});
        routed->AddObject("MouseMods", mods);
        if (what == ZMOUSEWHEEL)
        {
            routed->AddObject("WheelAxis", axis);
            routed->AddObject("WheelDelta", delta);
        }
        child->HandleZMessage(routed);
    }
    // Presses, double clicks and wheel turns reach this view only when no child was under the
    // point. A release goes to every view on the path, the innermost first, whoever took the
    // press.
    switch (what)
    {
    case ZMOUSEDOWN:
        if (!hit)
            MouseDown(point, mods);
        break;
    case ZMOUSEDOUBLECLICK:
        if (!hit)
            MouseDoubleClick(point);
        break;
    case ZMOUSEWHEEL:
        if (!hit)
            MouseWheelMoved(point, mods, axis, delta);
        break;
    case ZMOUSEUP:
        MouseUp(point, mods);
        break;
    default:
        break;
    }
}

void ZView::HandleTimer(const boost::shared_ptr<ZMessage>& message)
{
    const unsigned long id = RequireItem<unsigned long>(message, "TimerID", "Couldn't find Timer in Message");
    if (Timer(id))
        return;
    // The second test keeps an id equal to the "no timer" value from matching a view that has no
    // timer running. The timer is cancelled before the tag is shown, so it fires once for each
    // rest of the mouse.
    if (id == mHelpTagTimer && id != kNoViewTimer)
    {
        CancelHelpTagTimer();
        DisplayHelpTag(GetHelpTagArea(), GetHelpTagText(mHelpTagPoint, false), ZString());
    }
    // The children are told even when the help tag was this view's own; only a true result from
    // Timer stops the tick.
    SendMessageToChildren(message);
}

void ZView::HandleEntered(const boost::shared_ptr<ZMessage>& message)
{
    const ZPoint point = RequireItem<ZPoint>(message, "EnteredPoint", "Couldn't find EnteredPoint in Message");
    // The point comes in window coordinates; the help-tag area is in the view's own, so the point is
    // brought into them before the test, or a view away from the window's corner would never track.
    const ZPoint local{point.x - mWindowOffset.x, point.y - mWindowOffset.y};
    if (mHasHelpTag && Contains(GetHelpTagArea(), local))
    {
        mMouseTracking = true;
        if (mWindow)
            mWindow->SetMouseTracking(true, this, false);
    }
    // The hook gets the point as it came, in window coordinates, unlike MouseDown and MouseMoved.
    MouseEntered(point);
    if (mWindow)
        mWindow->SetMouseOverView(this);
}

void ZView::HandleLeft()
{
    // Only views with a help tag give up tracking here; others that turned it on keep it.
    if (mHasHelpTag)
    {
        mMouseTracking = false;
        if (mWindow)
        {
            mWindow->SetMouseTracking(false, this, false);
            CancelHelpTagTimer();
        }
        // Covers a view without a window, for which the cancel above is not reached.
        mHelpTagTimer = kNoViewTimer;
    }
    MouseLeft();
}

} // namespace orvel
