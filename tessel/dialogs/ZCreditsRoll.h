#pragma once
// The credits roll of the about box: lines of text and pictures from its XML, rendered once per
// attachment into an image as wide as the view (14 pixels a line plus 28, whatever the lines hold),
// which after a pause of 75 ticks scrolls up one pixel a tick (a tick every 66666 microseconds) and
// wraps without a gap. Registered as "ZCreditsRollClass"; it cannot be written back to XML.
//   <view class="ZCreditsRollClass" ...>
//     <creditslist>
//       <credittext text=".." style="bold" align="center" fontheight="20"/>   a text line
//       <creditimage bitmap="name.png"/>                                     a picture line
//     </creditslist>
//   </view>
// Thread: the user-interface thread.

#include "tessel/core/ZList.h"
#include "tessel/drawing/ZDrawingContext.h"
#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

// One line of the roll: 0 a bare line, 1 text, 2 a picture.
class ZCreditsLine
{
public:
    // Reads nothing of the element; the type is 0.
    ZCreditsLine(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    virtual ~ZCreditsLine();
    virtual long GetLineType() const { return mLineType; }
    virtual void SetLineType(long type) { mLineType = int32_t(type); }

protected:
    int32_t mLineType = 0;
    ZLooper* mLooper;
};

class ZCreditsTextLine : public ZCreditsLine
{
public:
    ZCreditsTextLine(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZCreditsTextLine() override;
    // Called just before the line is drawn; the text line does nothing.
    virtual void SetContents();

    int32_t mBold = 0;
    ZString mText;
    ZStringAlign mAlign = kZStringAlignLeft;
    int32_t mFontHeight = -1;
};

class ZCreditsImageLine : public ZCreditsLine
{
public:
    // The picture is loaded from the "bitmap" PNG of the looper's application; empty without one.
    ZCreditsImageLine(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZCreditsImageLine() override;

    boost::shared_ptr<ZBitmap> mPicture;
};

class ZCreditsRoll : public ZView
{
public:
    ZCreditsRoll(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    // Removes a running timer while attached; releases lines and image.
    ~ZCreditsRoll() override;

    // Both throw ZException -2: a credits roll cannot be written back to XML.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZCreditsRollClass"); }
    // Builds the image at the view's width and starts the timer.
    void AttachedToWindow() override;
    // Removes the timer; image, position and pause stay.
    void DetachedFromWindow() override;
    void Draw(const ZRect& area) override;
    // The roll's own ticks step it (true); others are left to the view (false).
    bool Timer(unsigned long id) override;

    virtual void BuildCreditsImage();
    // Installs the timer when attached and none runs.
    virtual void StartTimer(unsigned long long microseconds);

    long NumLines() const { return mLines.CountItems(); }
    boost::shared_ptr<ZCreditsLine> Line(long i) const { return mLines.ItemAt(i); }
    int32_t Position() const { return mPosition; }
    int32_t Pause() const { return mPause; }
    int32_t ImageHeight() const { return mImageHeight; }
    boost::shared_ptr<ZBitmap> Image() const { return mImage; }
    unsigned long TimerID() const { return mTimer; }

    static constexpr unsigned long long kTickMicroseconds = 66666;
    static constexpr int32_t kPauseTicks = 75;

private:
    void StopTimer();

    boost::shared_ptr<ZBitmap> mImage;
    int32_t mPosition = 0;
    ZList<boost::shared_ptr<ZCreditsLine>> mLines{"creditslist"};
    unsigned long mTimer = ~0ul;
    int32_t mPause = kPauseTicks;
    int32_t mImageHeight = 0;
};

} // namespace orvel
