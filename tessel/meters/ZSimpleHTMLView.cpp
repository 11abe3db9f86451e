// The simple HTML view.

#include "tessel/meters/ZSimpleHTMLView.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZResource.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/meters/ZSimpleHTMLDocument.h"

#include <climits>
#include <memory>
#include <string>

namespace orvel
{

namespace
{

constexpr int32_t kTopMargin = 16;
constexpr int32_t kHeadingDrop = 4;
constexpr int32_t kHeadingHeight = 14;

// The block's text as it stands between its tags, read as Mac Roman.
ZString BlockText(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!element->mText || element->mLength <= 0)
        return ZString("");
    return ZString(std::string(element->mText, size_t(element->mLength)).c_str());
}

} // namespace

ZSimpleHTMLView::ZSimpleHTMLView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    const boost::shared_ptr<ZXMLElement> html = xml->GetChildElement("html", 0);
    if (!html)
        return;
    const char* name = html->GetValue("resource");
    // Without a file name there is nothing to look up: the view stays empty.
    if (!name)
        return;
    ZApp* app = App();
    std::unique_ptr<ZResource> resource(app ? app->GetAppResource(ZString(name)) : nullptr);
    if (!resource || !resource->GetData() || resource->GetSize() > static_cast<unsigned long>(INT_MAX))
        ZTHROW(-1, "Application failed to load HTML resource.");
    mDocument.reset(new ZSimpleHTMLDocument(static_cast<const char*>(resource->GetData()),
                                            int(resource->GetSize())));
    // The page is read now, so that a page the reader refuses is refused with the view, not while it
    // is drawn.
    mDocument->NumChildElements();
}

ZSimpleHTMLView::~ZSimpleHTMLView()
{
    mBitmap.reset();
    mDocument.reset();
}

void ZSimpleHTMLView::AttachedToWindow()
{
    if (mBitmap)
        return;
    try
    {
        Render();
    }
    catch (const ZException&)
    {
        // A bitmap that cannot be made leaves the view empty; the attach goes on.
    }
}

void ZSimpleHTMLView::Render()
{
    if (Width() <= 0 || Height() <= 0)
        return;
    // A new rendered bitmap is clear: every pixel fully transparent.
    mBitmap.reset(new ZBitmap(Width(), Height(), DrawingContext(), true, !DrawingContext()));
    mBitmap->SetAntiAliased(true);
    const ZRect frame = Frame();
    ZRect cursor(frame.left, frame.top + kTopMargin, frame.right, frame.bottom + kTopMargin);
    try
    {
        const long n = mDocument ? mDocument->NumChildElements() : 0;
        for (long i = 0; i < n; i++)
        {
            const boost::shared_ptr<ZXMLElement> block = mDocument->GetChildElement(int(i));
            if (!block)
                continue;
            if (block->IsName("p"))
                DrawParagraph(frame, cursor, block);
            else if (block->IsName("h1"))
                DrawH1Text(frame, cursor, block);
        }
    }
    catch (const ZException&)
    {
        // The blocks drawn so far stay; the rest of the page cannot be read.
    }
    mBitmap->SetAntiAliased(false);
}

void ZSimpleHTMLView::DrawBlock(ZRect& cursor, const boost::shared_ptr<ZXMLElement>& element, long gap)
{
    const ZString text = BlockText(element);
    const ZRect box = mBitmap->StringBoundingBox(text, cursor, kZStringAlignLeft);
    const int32_t width = box.right - box.left;
    const int32_t height = box.bottom - box.top;
    const ZRect block(cursor.left, cursor.top, cursor.left + width, cursor.top + height);
    mBitmap->DrawString(text, block, false, kZStringAlignLeft, true);
    const int32_t cursorHeight = cursor.bottom - cursor.top;
    cursor.top = block.top + height + int32_t(gap);
    cursor.bottom = cursor.top + cursorHeight;
}

void ZSimpleHTMLView::DrawH1Text(const ZRect&, ZRect& cursor, boost::shared_ptr<ZXMLElement> element)
{
    if (!mBitmap || !element)
        return;
    const boost::shared_ptr<ZFont> font = Font() ? Font() : boost::shared_ptr<ZFont>(new ZFont());
    const int32_t height = font->Height();
    const bool bold = font->Bold();
    font->SetHeight(kHeadingHeight);
    font->SetBold(true);
    try
    {
        mBitmap->SetFont(font);
        cursor.top += kHeadingDrop;
        cursor.bottom += kHeadingDrop;
        DrawBlock(cursor, element, font->Height());
    }
    catch (...)
    {
        font->SetHeight(height);
        font->SetBold(bold);
        throw;
    }
    font->SetHeight(height);
    font->SetBold(bold);
}

void ZSimpleHTMLView::DrawParagraph(const ZRect&, ZRect& cursor, boost::shared_ptr<ZXMLElement> element)
{
    if (!mBitmap || !element)
        return;
    const boost::shared_ptr<ZFont> font = Font() ? Font() : boost::shared_ptr<ZFont>(new ZFont());
    mBitmap->SetFont(font);
    DrawBlock(cursor, element, font->Height());
}

void ZSimpleHTMLView::Draw(const ZRect&)
{
    if (mBitmap)
        DrawBitmap(mBitmap, ZPoint{0, 0});
}

} // namespace orvel
