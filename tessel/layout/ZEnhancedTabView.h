#pragma once
// The picture-faced tab view: labels only (no joins, no chevron), each showing the face view that the
// view's <tabs> gives its pane (a label contents view with an active and an inactive picture), the row
// centred when it fits. The first pane shown is the "DefaultView" preference when it names one. The
// strip is built on each attach and taken down on each detach. Built from XML as
// "ZEnhancedTabViewClass"; faces as "ZEnhancedTabLabelContentsClass".
// Thread: the user-interface thread.

#include "tessel/layout/ZTabLabel.h"
#include "tessel/layout/ZTabView.h"

#include <map>
#include <string>

namespace orvel
{

class ZEnhancedTabView : public ZTabView
{
public:
    ZEnhancedTabView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZEnhancedTabView() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // The view paints nothing of its own and follows size changes through its strip's edge following.
    void Draw(const ZRect& area) override {}
    void FrameResized() override {}

    // The face view made for a pane's name, or none.
    boost::shared_ptr<ZView> LabelContents(const char* paneName) const;

    // The strip's height: 37, raised by every face built taller; never lowered.
    static int32_t sEnhancedLabelHeight;
    static const int32_t sEnhancedLaunchLabelWidth = 25;

protected:
    // The strip: sEnhancedLabelHeight high, the tab box alone centred in it; each pane hidden before it
    // moves under the strip and its tab given the face made for its name; the "DefaultView"
    // preference names the first pane shown when it names one; the tab box leaves the enclosing box
    // before that leaves the view.
    int32_t StripHeight() const override;
    void BuildStrip(const ZRect& strip, ZLooper* app) override;
    bool HidesPaneBeforeFitting() const override { return true; }
    void AddPaneTab(const ZString& title, long index, const boost::shared_ptr<ZView>& pane) override;
    long FirstPane(long children) override;
    void TakeDownStrip() override;

private:
    std::map<std::string, boost::shared_ptr<ZView>> mLabelContents;
};

// The enhanced strip: tab i's label is child i; labels keep their own widths.
class ZEnhancedTabBox : public ZTabBox
{
public:
    ZEnhancedTabBox(const char* name, const ZRect& frame, ZBoxOrient orient, ZTabView* tabView,
                    ZLooper* looper);
    ~ZEnhancedTabBox() override;

    long MinWidth() override;
    void AddTab(const ZString& title, long index, boost::shared_ptr<ZView> pane) override;
    void RemoveTab(long index) override;
    void HideTab(long index) override;
    void ShowTab(long index) override;
    // Moves the face into label `index` (clearing the face's old parent link first).
    virtual void SetTabViewContents(boost::shared_ptr<ZView> face, long index);

    boost::shared_ptr<ZTabLabel> Label(long index) const override;

protected:
    // No joins: the labels alone fill the row.
    long JoinWidth() const override;
    // A join's width when the active tab lay before the first visible one, none otherwise.
    long LeadWidth(bool before) const override;
};

// The label of an enhanced tab: a fixed width from its face (25 for "Launch Area"); draws itself as a
// rounded tab only when it has no face; a press on a control in its face goes to that control.
class ZEnhancedTabLabel : public ZTabLabel
{
public:
    ZEnhancedTabLabel(const char* name, const ZRect& frame, const ZString& text, long index,
                      boost::shared_ptr<ZView> pane, ZTabView* tabView, ZLooper* looper);
    ~ZEnhancedTabLabel() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void Draw(const ZRect& area) override;
    long MinWidth() override;
    long MaxWidth() override;
    void SetActive(bool active) override;

    virtual bool IsLaunchAreaTab();
    virtual long MaxChildWidth();
};

// A face of an enhanced tab: shows its active or inactive picture and dims or brightens its text.
class ZEnhancedTabLabelContents : public ZView
{
public:
    ZEnhancedTabLabelContents(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZEnhancedTabLabelContents() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    virtual void SetActive(bool active);

    boost::shared_ptr<ZBitmap> ActiveBitmap() const { return mActiveBitmap; }
    boost::shared_ptr<ZBitmap> InactiveBitmap() const { return mInactiveBitmap; }

private:
    boost::shared_ptr<ZBitmap> mActiveBitmap;
    boost::shared_ptr<ZBitmap> mInactiveBitmap;
};

// A thin divider: a dark line with a light line beside it along its longer side.
class ZEnhancedDividerView : public ZView
{
public:
    ZEnhancedDividerView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZEnhancedDividerView() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Draw(const ZRect& area) override;
};

} // namespace orvel
