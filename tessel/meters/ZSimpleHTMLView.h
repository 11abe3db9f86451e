#pragma once
// A view that shows a short page of level-one headings and paragraphs from an HTML file among the
// application's resources, stacked from the top and broken into lines at the view's width. The page is
// rendered once, at the first attach to a window, into an offscreen bitmap of the view's size; drawing
// then only copies it, and nothing renders it again (resizing, attaching again or a new font leave it
// as it was). Built from XML as "ZSimpleHTMLViewClass" with <html resource="file name">. Only
// top-level "h1" and "p" elements are drawn, their inner text taken as it stands (inner tags show as
// characters, entities are not decoded).
// Thread: the user-interface thread.

#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;
class ZSimpleHTMLDocument;

class ZSimpleHTMLView : public ZView
{
public:
    // The view part, then the file named by the first <html>'s "resource", read whole. Throws
    // ZException -1 "Application failed to load HTML resource." when there is no such resource, and
    // the parser's ZException for a page it cannot read. Without an <html> child, or without its
    // "resource", the view shows nothing.
    ZSimpleHTMLView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZSimpleHTMLView() override;

    ZString classNameString() override { return ZString("ZSimpleHTMLViewClass"); }
    // Renders the page on the first attach only. A block that cannot be drawn ends the rendering with
    // what was drawn so far; nothing leaves the handler.
    void AttachedToWindow() override;
    // Copies the rendered page at (0, 0); nothing before the first attach.
    void Draw(const ZRect& area) override;

    // Lay out and draw one block at the cursor and move the cursor below it: a heading in the view's
    // typeface at 14 points, bold, 4 pixels lower, with a 14-pixel gap after it; a paragraph in the
    // view's font with a gap of the font's height. The frame is not used. Nothing is drawn before the
    // first attach.
    void DrawH1Text(const ZRect& frame, ZRect& cursor, boost::shared_ptr<ZXMLElement> element);
    void DrawParagraph(const ZRect& frame, ZRect& cursor, boost::shared_ptr<ZXMLElement> element);

    boost::shared_ptr<ZSimpleHTMLDocument> Page() const { return mDocument; }
    boost::shared_ptr<ZBitmap> Rendered() const { return mBitmap; }

private:
    void Render();
    // Draws the block's text with the bitmap's current font at the cursor and moves the cursor down
    // by the block's height and the gap.
    void DrawBlock(ZRect& cursor, const boost::shared_ptr<ZXMLElement>& element, long gap);

    boost::shared_ptr<ZSimpleHTMLDocument> mDocument;
    boost::shared_ptr<ZBitmap> mBitmap;
};

} // namespace orvel
