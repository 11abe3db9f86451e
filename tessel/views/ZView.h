#pragma once
// The base of every visible element of a window: a message handler with a frame in its parent's
// coordinates, bounds in its own, a tree of child views it shares ownership of, a look (colours,
// font, background and frame), an optional target element and the services of its window (focus,
// mouse capture, timers, help tags, animation). Views are made in code or from a <view> element
// through the class registry ("ZViewClass"), and write themselves back in the same vocabulary.
// Thread: the user-interface thread (the main thread, or the host's editor thread in a plug-in).
// Element notices reach a view through its looper; everything else is a direct call.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZLocker.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZString.h"
#include "tessel/drawing/ZDrawingContext.h"

#include <boost/shared_ptr.hpp>
#include <vector>

namespace orvel
{

class ZBitmap;
class ZDocument;
class ZDrawingContext;
class ZElement;
class ZFont;
class ZGraphicRegion;
class ZPath;
class ZViewAdornment;
class ZWindow;

typedef unsigned long ZViewFlags;
enum : unsigned long
{
    kViewNavigable = 1,
};

typedef unsigned long ZViewFollow;
enum : unsigned long
{
    kFollowLeft = 1,
    kFollowRight = 2,
    kFollowTop = 4,
    kFollowBottom = 8,
    kFollowAll = 15,
};

typedef long ZBoxAlign; // 0 center, 1 begin, 2 end, 3 stretch
typedef long ZBackgroundStyle; // 0 origin, 1 center, 2 stretch, 3 stretchwidth, 4 stretchheight, 5 tile
typedef long ZFrameStyle; // 0 off, 1 rect, 2 rounded, 3 debug, 4 outline

// A timer id that names no timer.
constexpr unsigned long kNoViewTimer = 0xFFFFFFFFul;

class ZView : public ZHandler
{
public:
    ZView(const char* name, ZLooper* looper, ZViewFlags flags);
    ZView(const char* name, const ZRect& frame, ZLooper* looper, ZViewFlags flags);
    ZView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZView() override;
    ZView(const ZView&) = delete;
    ZView& operator=(const ZView&) = delete;

    // XML form: the <view> element's attributes, then its children.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    virtual ZString classNameString() { return ZString("ZViewClass"); }

    // Hooks; all do nothing here.
    virtual void HandleElementChanged(long elementId) {}
    virtual void DetachFromElements();
    virtual void AttachedToWindow() {}
    virtual void DetachedFromWindow() {}
    virtual void DocumentSet() {}
    virtual void DocumentClosed() {}
    virtual void TargetSet() {}
    virtual void Shown() {}
    virtual void Hidden() {}
    virtual void Draw(const ZRect& area) {}
    virtual void DrawOnChildren(const ZRect& area) {}
    virtual void MouseDoubleClick(const ZPoint& point) {}
    virtual void MouseDown(const ZPoint& point, unsigned long modifiers) {}
    virtual void MouseUp(const ZPoint& point, unsigned long modifiers) {}
    virtual void MouseMoved(const ZPoint& point, unsigned long modifiers) {}
    virtual void MouseEntered(const ZPoint& point) {}
    virtual void MouseLeft() {}
    virtual void MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta) {}
    virtual void KeyDown(const char* bytes, long count) {}
    // True when the timer was the view's own; the tick then goes no further.
    virtual bool Timer(unsigned long id) { return false; }
    virtual void FrameResized() {}
    virtual void FrameMoved() {}
    virtual void ChildResized() {}
    virtual void Idle() const {}
    virtual void Animate() {}

    // Text measures in the view's font; 0 for a view without a drawing context.
    virtual long StringWidth(ZString text);
    virtual long StringHeight(ZString text);
    // Paints the background bitmap or shading, the background colour and the frame.
    virtual void DrawBackground(const ZRect& area);
    virtual ZString BackgroundShaderName() { return mBackgroundShaderName; }
    // The deepest showing view under a point given in the parent's coordinates.
    virtual bool FindDeepChild(ZView*& out, const ZPoint& point);
    virtual boost::shared_ptr<ZElement> Target();
    virtual void Invalidate() const;
    virtual void Invalidate(ZRect area);
    virtual void ScrollTo(long x, long y);
    virtual ZPoint ScrollOffset() { return ZPoint{mBounds.left, mBounds.top}; }
    virtual void MakeFocus(bool focus);
    virtual ZString GetHelpTagText(ZPoint point, bool extended) const { return mHelpTagText; }
    virtual ZRect GetHelpTagArea() const { return Bounds(); }
    // The area the view paints completely, in its own coordinates; none here.
    virtual ZGraphicRegion OpaqueRegion() const;
    virtual long MinWidth() { return mMinWidth; }
    virtual long MaxWidth() { return mMaxWidth; }
    virtual long MinHeight() { return mMinHeight; }
    virtual long MaxHeight() { return mMaxHeight; }
    virtual void SetMinWidth(int w) { mMinWidth = w; }
    virtual void SetMinHeight(int h) { mMinHeight = h; }
    virtual void SetMaxWidth(int w) { mMaxWidth = w; }
    virtual void SetMaxHeight(int h) { mMaxHeight = h; }
    virtual ZFrameStyle FrameStyle() { return mFrameStyle; }
    virtual void SetFrameStyle(ZFrameStyle style) { mFrameStyle = style; }
    virtual void SetFrameRadius(long radius) { mFrameRadius = radius; }
    virtual void SetFrameStrokeWidth(long width) { mFrameStrokeWidth = width; }
    virtual void SetFrameStrokeColor(ZColor color) { mFrameStrokeColor = color; }
    virtual void SetFrameFillColor(ZColor color) { mFrameFillColor = color; }
    virtual long FrameRadius() const { return mFrameRadius; }
    virtual long FrameStrokeWidth() const { return mFrameStrokeWidth; }
    virtual ZColor FrameStrokeColor() const { return mFrameStrokeColor; }
    virtual ZColor FrameFillColor() const { return mFrameFillColor; }
    // Store the factor, then invalidate the view; factors above 1.0 widen what it invalidates.
    virtual void SetHorizontalScale(float scale);
    virtual void SetVerticalScale(float scale);
    virtual float HorizontalScale() const { return mHorizontalScale; }
    virtual float VerticalScale() const { return mVerticalScale; }
    virtual void SetAlign(ZBoxAlign align) { mAlign = align; }
    // Appends (duplicates allowed) and invalidates; RemoveAdornment erases every entry of it.
    virtual void AddAdornment(boost::shared_ptr<ZViewAdornment> adornment);
    virtual void RemoveAdornment(boost::shared_ptr<ZViewAdornment> adornment);

    // Plain accessors.
    ZRect Frame() const { return mFrame; }
    ZRect Bounds() const { return mBounds; }
    long Width() const { return long(mFrame.right) - mFrame.left; }
    long Height() const { return long(mFrame.bottom) - mFrame.top; }
    bool IsShowing() const { return mShowCount > 0; }
    long ShowCount() const { return mShowCount; }
    ZWindow* Window() const { return mWindow; }
    bool HasWindow() const { return mWindow != nullptr; }
    void SetWindow(ZWindow* window) { mWindow = window; }
    ZDocument* Document() { return mDocument; }
    void SetDocument(ZDocument* document) { mDocument = document; }
    ZView* Parent() const { return mParent; }
    void SetParent(ZView* parent) { mParent = parent; }
    ZViewFlags Flags() const { return mFlags; }
    ZViewFollow Follow() const { return mFollow; }
    void SetFollow(ZViewFollow follow) { mFollow = follow; }
    // Stores the flag; the view then follows all four edges, whatever the flag.
    void SetStretchToParent(bool stretch)
    {
        mStretchToParent = stretch;
        mFollow = kFollowAll;
    }
    bool StretchToParent() const { return mStretchToParent; }
    long Flex() { return mFlex; }
    void SetFlex(long flex) { mFlex = flex; }
    ZBoxAlign Align() { return mAlign; }
    bool IsDrawBackground() { return mDrawBackground; }
    void SetBackgroundDrawing(bool draw) { mDrawBackground = draw; }
    ZBitmap* BackgroundBitmap() { return mBackgroundBitmap; }
    // Stores the pointer: the view owns it from now on; the bitmap held before is not deleted.
    void SetBackgroundBitmap(ZBitmap* bitmap) { mBackgroundBitmap = bitmap; }
    ZBackgroundStyle BackgroundStyle() const { return mBackgroundStyle; }
    void SetBackgroundStyle(ZBackgroundStyle style) { mBackgroundStyle = style; }
    void TrackHelpTag(bool) {}
    bool HasHelpTag() const { return mHasHelpTag; }
    unsigned long HelpTagTimer() const { return mHelpTagTimer; }
    bool IsAnimated() const { return mAnimated; }
    const char* TargetName() const { return mTargetName; }
    long LeftDistance() const { return mLeftDistance; }
    long TopDistance() const { return mTopDistance; }
    long RightDistance() const { return mRightDistance; }
    long BottomDistance() const { return mBottomDistance; }

    // The tree.
    void AddChild(const boost::shared_ptr<ZView>& child, bool atBack);
    void RemoveChild(boost::shared_ptr<ZView> child);
    void RemoveAllChildren();
    void LayoutSubviews(boost::shared_ptr<ZXMLElement> subviews);
    long NumChildren() const { return long(mChildren.size()); }
    bool Child(boost::shared_ptr<ZView>& out, long index) const;
    bool FindView(boost::shared_ptr<ZView>& out, const char* name);
    bool FindChild(boost::shared_ptr<ZView>& out, const ZPoint& point);
    bool FindNearestChild(boost::shared_ptr<ZView>& out, const ZPoint& point);
    void BringToFront();
    void SendMessageToChildren(boost::shared_ptr<ZMessage> message);
    void SendMessageToChildren(long what);
    void Show();
    void Hide();

    // Geometry.
    ZPoint LeftTop() const { return ZPoint{mFrame.left, mFrame.top}; }
    ZPoint WindowOffset() const { return mWindowOffset; }
    void SetWindowOffset();
    ZRect WindowFrame() const;
    ZPoint ScreenOffset() const;
    void SetSize(long width, long height);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(const ZRect& bounds) { mBounds = bounds; }
    void Move(const ZPoint& where);
    void Resize(long width, long height);
    void SubtractChildOpaqueRegions(ZGraphicRegion* region);

    // Element targets.
    void SetTarget(boost::shared_ptr<ZElement> element);
    void RemoveTarget(boost::shared_ptr<ZElement> element);

    // Interaction services.
    bool IsFocus() const;
    void SetCursor(unsigned int cursorId);
    void SetMouseTracking(bool track, bool capture);
    bool MouseTracking() const { return mMouseTracking; }
    void GetHelpTagDelay(unsigned long long* delay) const;
    void DisplayHelpTag(const ZRect& area, const ZString& text, const ZString& extended);
    void SetAnimated(bool animated);

    // Drawing context, colours and font.
    void SetDrawingContext(boost::shared_ptr<ZDrawingContext> context);
    boost::shared_ptr<ZDrawingContext> DrawingContext() const { return mDrawingContext; }
    ZColor PenColor() const { return mPenColor; }
    ZColor BrushColor() const { return mBrushColor; }
    ZColor BackgroundColor() const { return mBackgroundColor; }
    void SetPenColor(const ZColor& color) { mPenColor = color; }
    void SetBrushColor(const ZColor& color) { mBrushColor = color; }
    void SetBackgroundColor(const ZColor& color) { mBackgroundColor = color; }
    boost::shared_ptr<ZFont> Font() const { return mFont; }
    void SetFont(boost::shared_ptr<ZFont> font) { mFont = font; }

    // Drawing operations, in the view's own coordinates, through the shared context. The stroke
    // operations apply the pen colour first and the fill operations the brush colour.
    void StrokeLine(long x1, long y1, long x2, long y2);
    void StrokeLine(const ZPoint& from, const ZPoint& to);
    void StrokeRect(ZRect rect);
    void StrokePath();
    void FillRect(ZRect rect);
    void FillPath();
    // Passes the context's ZException -2 on: the drawing context offers no inverting operation.
    void InvertRect(ZRect rect);
    void DrawBitmap(ZBitmap* bitmap, long x, long y);
    void DrawBitmap(ZBitmap* bitmap, ZPoint where);
    void DrawBitmap(boost::shared_ptr<ZBitmap> bitmap, ZPoint where);
    void DrawBitmap(ZBitmap* bitmap, ZRect source, ZRect destination);
    void ClearPath();
    void ClosePath();
    void MoveToPoint(const ZPoint& point);
    void AddLineToPath(const ZPoint& from, const ZPoint& to);
    void AddArcToPath(const ZPoint& centre, long radius, long start, long sweep);
    void AddPathToPath(const ZPath& path);
    void SetPenWidth(long width);
    void SetPenCap(bool round, bool square);
    void SetAntiAliased(bool on);
    void SetAlpha(bool on);
    void SetTrimEllipsis(bool on);
    void SetTranslation(ZPoint offset);
    void SetRotation(ZPoint centre, float degrees);
    void SetScale(float horizontal, float vertical);
    void DrawString(ZString text, ZRect rect, bool unused, ZStringAlign align, bool wrap);
    // Invalidates the unscaled window frame and has the window draw at once.
    void Redraw();

protected:
    ZRect mFrame{0, 0, 1, 1};
    ZRect mBounds{0, 0, 1, 1};
    ZPoint mWindowOffset;
    ZViewFlags mFlags = 0;
    long mFlex = 0;
    long mMinWidth = 1;
    long mMinHeight = 1;
    long mMaxWidth = 10000;
    long mMaxHeight = 10000;
    ZBoxAlign mAlign = 0;
    bool mStretchToParent = false;
    ZViewFollow mFollow = 0;
    long mLeftDistance = 0;
    long mTopDistance = 0;
    long mRightDistance = 0;
    long mBottomDistance = 0;
    long mShowCount = 1;
    std::vector<boost::shared_ptr<ZView>> mChildren;
    mutable ZLocker mChildLock{"childviewlock"};
    ZView* mParent = nullptr;
    ZWindow* mWindow = nullptr;
    ZDocument* mDocument = nullptr;
    boost::shared_ptr<ZElement> mTarget;
    char* mTargetName = nullptr;
    boost::shared_ptr<ZDrawingContext> mDrawingContext;
    ZColor mPenColor{0, 0, 0, 255};
    ZColor mBrushColor{0, 0, 0, 255};
    boost::shared_ptr<ZFont> mFont;
    bool mMouseTracking = false;
    bool mDrawBackground = false;
    ZColor mBackgroundColor{255, 255, 255, 255};
    ZBitmap* mBackgroundBitmap = nullptr;
    ZBackgroundStyle mBackgroundStyle = 0;
    ZString mBackgroundShaderName;
    ZFrameStyle mFrameStyle = 0;
    long mFrameRadius = 10;
    long mFrameStrokeWidth = 1;
    ZColor mFrameStrokeColor{0, 255, 0, 255};
    ZColor mFrameFillColor{0, 255, 0, 255};
    float mHorizontalScale = 1.0f;
    float mVerticalScale = 1.0f;
    std::vector<boost::shared_ptr<ZViewAdornment>> mAdornments;
    bool mHasHelpTag = false;
    ZString mHelpTagText;
    unsigned long mHelpTagTimer = kNoViewTimer;
    ZPoint mHelpTagPoint;
    bool mAnimated = false;

private:
    void ReadXML(const boost::shared_ptr<ZXMLElement>& element);
    void MakeDefaultFont();
    void HandleAttached(const boost::shared_ptr<ZMessage>& message);
    void HandleDetached();
    void HandleDraw(const boost::shared_ptr<ZMessage>& message);
    void HandleFollow(const boost::shared_ptr<ZMessage>& message);
    void HandleDocument(const boost::shared_ptr<ZMessage>& message);
    void HandleDocumentClosed(const boost::shared_ptr<ZMessage>& message);
    void HandleMouse(const boost::shared_ptr<ZMessage>& message);
    void HandleTimer(const boost::shared_ptr<ZMessage>& message);
    void HandleEntered(const boost::shared_ptr<ZMessage>& message);
    void HandleLeft();
    // Takes the view's help-tag timer out of its window.
    void CancelHelpTagTimer();
    // The window forgets every pointer it keeps to this view (lists, focus, tracking, entered view).
    void LeaveWindow();
    void DeleteBackgroundBitmap();
    // What LayoutSubviews adds for a class whose creator made nothing.
    boost::shared_ptr<ZView> MakePlaceholderView(const boost::shared_ptr<ZXMLElement>& element,
                                                 const char* className);
};

// A decoration drawn over a view after its children (a drop shadow, a highlight); held in shared
// ownership by the views that carry it.
class ZViewAdornment
{
public:
    virtual ~ZViewAdornment() = default;
    // `area` is the view's local rectangle being drawn.
    virtual void Draw(ZView* view, const ZRect& area) = 0;
};

} // namespace orvel
