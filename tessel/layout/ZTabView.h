#pragma once
// A view that shows one of its child views (the panes) at a time under a strip of tabs. The strip is
// built when the view joins a window and taken down when it leaves: an enclosing box along the top (or
// bottom) edge holding the tab box, a stretchable gap and the overflow chevron, whose pop-up menu lists
// every pane. Built from XML as "ZTabViewClass".
// Thread: the user-interface thread.

#include "tessel/layout/ZBox.h"

#include <vector>

namespace orvel
{

class ZBitmap;
class ZMenu;
class ZTabBox;
class ZTabChevron;
class ZTabLabel;

class ZTabView : public ZView
{
public:
    ZTabView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZTabView() override;

    // A tab view cannot be written back: both throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZTabViewClass"); }
    // Builds the strip, one tab per pane, and shows pane 0.
    void AttachedToWindow() override;
    // Takes the strip down and gives the panes their height back, so the next attach builds one strip
    // again (a plug-in's editor is closed and reopened this way).
    void DetachedFromWindow() override;

    // Activates tab `index` and shows pane `index` alone.
    virtual void ShowPane(long index);

    static const int32_t sLabelHeight = 16;
    static const int32_t sJoinWidth = 10;

    boost::shared_ptr<ZTabBox> TabBox() const { return mTabBox; }
    boost::shared_ptr<ZBox> EnclosingBox() const { return mEnclosingBox; }
    boost::shared_ptr<ZView> ChevronGlue() const { return mChevronGlue; }
    boost::shared_ptr<ZTabChevron> Chevron() const { return mChevron; }
    int32_t Orientation() const { return mOrientation; }

protected:
    bool IsStripPiece(const ZView* child) const { return mEnclosingBox && child == mEnclosingBox.get(); }

    // The steps of building and taking down the strip that the picture-faced view changes; first the
    // strip's height.
    virtual int32_t StripHeight() const { return sLabelHeight; }
    // Makes the enclosing box over `strip`, the tab box in it and the rest of the strip (the gap and
    // the chevron here), and adds the enclosing box to the children.
    virtual void BuildStrip(const ZRect& strip, ZLooper* app);
    // Whether a showing pane is hidden before it is moved under the strip; not here.
    virtual bool HidesPaneBeforeFitting() const { return false; }
    // Gives pane `index` its tab, and here its item in the chevron's menu.
    virtual void AddPaneTab(const ZString& title, long index, const boost::shared_ptr<ZView>& pane);
    // The pane shown once the strip is built, `children` counting the children without the strip;
    // pane 0 here.
    virtual long FirstPane(long children) { return 0; }
    // Takes the enclosing box out of the children and drops the strip's pieces.
    virtual void TakeDownStrip();

    boost::shared_ptr<ZTabBox> mTabBox;
    boost::shared_ptr<ZBox> mEnclosingBox;
    boost::shared_ptr<ZView> mChevronGlue;
    boost::shared_ptr<ZTabChevron> mChevron;
    int32_t mOrientation = 0; // 0 top, 1 bottom, 2 left, 3 right
    // The strip's height that the attached panes gave up (0 while detached).
    int32_t mStripHeight = 0;
};

// The row of tabs: joins and labels alternate, tab k's label is child 2k + 1. It keeps the shown tabs a
// run of neighbours around the active tab that fits its width.
class ZTabBox : public ZBox
{
public:
    ZTabBox(const char* name, const ZRect& frame, ZBoxOrient orient, ZTabView* tabView, ZLooper* looper);
    ~ZTabBox() override;

    void FrameResized() override;
    long MinWidth() override;
    long MaxWidth() override;

    virtual void AddTab(const ZString& title, long index, boost::shared_ptr<ZView> pane);
    // Tabs of the plain strip stay for its life: nothing happens.
    virtual void RemoveTab(long index) {}
    virtual void ActivateTab(long index);
    // Hide or show the label and the join after it; each acts only when the tab's state changes, so a
    // tab hidden twice comes back with one ShowTab.
    virtual void HideTab(long index);
    virtual void ShowTab(long index);

    long ActiveTab() const { return mActiveTab; }
    long FirstVisibleTab() const { return mFirstVisibleTab; }
    long LastVisibleTab() const { return mLastVisibleTab; }
    long TabCount() const { return mTabCount; }
    // The label of tab `index`, or none.
    virtual boost::shared_ptr<ZTabLabel> Label(long index) const;

protected:
    // The room a tab's join takes on each side of its label.
    virtual long JoinWidth() const;
    // The room the row keeps ahead of the active tab's label when it is rebuilt around it; `before`
    // tells that the tab lay before the first visible one.
    virtual long LeadWidth(bool before) const;
    // The title as an 8-bit name for a label; empty when it cannot be converted.
    static std::vector<char> LabelName(const ZString& title);
    // Shows or hides one child only when its state changes.
    static void ShowChild(const boost::shared_ptr<ZView>& child);
    static void HideChild(const boost::shared_ptr<ZView>& child);

    long mActiveTab = 0;
    long mLastVisibleTab = -1;
    long mFirstVisibleTab = 0;
    long mTabCount = 0;
    ZTabView* mTabView;
};

// The 15 x 15 button at the strip's end whose pop-up menu names every pane.
class ZTabChevron : public ZView
{
public:
    ZTabChevron(const char* name, const ZRect& frame, ZTabView* tabView, ZLooper* looper);
    ~ZTabChevron() override;

    void Draw(const ZRect& area) override;
    // Pops the menu up under the click and shows the chosen pane.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    virtual void AddItem(const ZString& text);

    boost::shared_ptr<ZMenu> Menu() const { return mMenu; }
    long ItemCount() const { return mItemCount; }

private:
    ZBitmap* mChevronBitmap = nullptr;
    ZTabView* mTabView;
    boost::shared_ptr<ZMenu> mMenu;
    long mItemCount = 0;
};

} // namespace orvel
