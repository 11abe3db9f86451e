#pragma once
// The text label: one string in the view's font and pen colour, aligned left, centred or right, and
// shortened with an ellipsis when trim mode is on and it is too wide. It measures its text when it is
// attached to a window (box layouts read that size), renders the text once into an off-screen bitmap
// of the view's size at its first drawing, and then only copies the bitmap; the text, font, colour
// and alignment setters discard it. Made from XML as "ZStringViewClass" (with an optional localized
// text) or with a name, frame and text; the base of the time display.
// Thread: the user-interface thread.

#include "tessel/views/ZView.h"

namespace orvel
{

class ZBitmap;

class ZStringView : public ZView
{
public:
    // Left-aligned until SetAlignment.
    ZStringView(const char* name, const ZRect& frame, const ZString& text, ZLooper* looper);
    // Reads the first "label" child: "text", "align" ("right", "left" or "center"; left otherwise) and
    // "key", a number looked up in the application's localized strings, whose translation replaces
    // the text. Measures nothing until attached.
    ZStringView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZStringView() override;

    // A "label" child with "text" and "align", then the view's body.
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZStringViewClass"); }
    // Measures the text.
    void AttachedToWindow() override;
    // Copies the text's image, rendering it first when there is none.
    void Draw(const ZRect& area) override;
    long MinWidth() override { return mTextWidth; }
    long MaxWidth() override { return mTextWidth + 15; }
    long MinHeight() override { return mTextHeight; }
    long MaxHeight() override { return mTextHeight + 15; }

    // Each discards the image and invalidates; SetString also measures when the view is in a window.
    virtual void SetPenColor(const ZColor& color);
    virtual void SetFont(boost::shared_ptr<ZFont> font);
    virtual void SetString(const ZString& text);
    // Stored only: it shows when the image is next made.
    virtual void SetTrimMode(bool trim) { mTrimMode = trim; }
    virtual void SetAlignment(ZStringAlign align);

    const ZString& String() const { return mText; }
    ZStringAlign Alignment() const { return mAlignment; }
    bool TrimMode() const { return mTrimMode; }
    boost::shared_ptr<ZBitmap> CachedImage() const { return mCachedImage; }

protected:
    void Measure();

    ZString mText;
    long mTextWidth = 0;
    long mTextHeight = 0;
    ZStringAlign mAlignment = kZStringAlignLeft;
    bool mTrimMode = false;
    boost::shared_ptr<ZBitmap> mCachedImage;
};

} // namespace orvel
