// The <view> vocabulary: the XML constructor's reading and the writers ExtractHeader and
// ExtractBody, one format.

#include "tessel/views/ZView.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZFont.h"

#include <cstdlib>
#include <cstring>

namespace orvel
{

namespace
{

// Each component's low 8 bits; an absent one reads -1 and so gives 255.
ZColor ReadColor(const boost::shared_ptr<ZXMLElement>& e)
{
    return ZColor{uint8_t(e->GetInt32("red")), uint8_t(e->GetInt32("green")), uint8_t(e->GetInt32("blue")),
                  uint8_t(e->GetInt32("alpha"))};
}

// Writes all four components, so ReadColor gets back exactly the same colour and never meets an
// absent one.
boost::shared_ptr<ZXMLElement> WriteColor(const char* tag, const ZColor& c)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement(tag));
    e->AddInt32("red", c.red);
    e->AddInt32("green", c.green);
    e->AddInt32("blue", c.blue);
    e->AddInt32("alpha", c.alpha);
    return e;
}

// A present attribute's leading integer (0 for text that is no number); absent keeps `value`.
void ReadAtoi(const boost::shared_ptr<ZXMLElement>& e, const char* name, long& value)
{
    if (const char* text = e->GetValue(name))
        value = std::atoi(text);
}

// The copy comes from malloc, so it must be released with free, as ReadXML does with the old
// target name. The text must not be null.
char* CopyOf(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// A word's position is the value of mBackgroundStyle, and DrawBackground switches on the same
// numbers. Reordering this table changes both how documents are read and how they are written.
const char* const kBackgroundStyles[] = {"origin", "center", "stretch", "stretchwidth", "stretchheight", "tile"};

} // namespace

// Absent parts fall into two groups. Colours, font, constraints, flex and alignment keep what the
// view already has, while animation, following and the background flag are set afresh on each
// reading.
void ZView::ReadXML(const boost::shared_ptr<ZXMLElement>& element)
{
    // With several targets the last one wins, each freeing the name before it.
    for (const auto& target : element->ChildElements("element"))
        if (const char* name = target->GetValue("target"))
        {
            std::free(mTargetName);
            mTargetName = CopyOf(name);
        }

    if (boost::shared_ptr<ZXMLElement> constraint = element->GetChildElement("constraint", 0))
    {
        ReadAtoi(constraint, "minheight", mMinHeight);
        ReadAtoi(constraint, "minwidth", mMinWidth);
        ReadAtoi(constraint, "maxheight", mMaxHeight);
        ReadAtoi(constraint, "maxwidth", mMaxWidth);
    }
    ReadAtoi(element, "flex", mFlex);

    if (element->HasAttr("align"))
    {
        // Several words share a value, so ExtractHeader may write a different word from the one
        // read: "left" comes back as "begin". An unknown word matches no row and leaves mAlign
        // alone.
        static const struct
        {
            const char* word;
            ZBoxAlign align;
        } kAligns[] = {{"top", 1},    {"begin", 1},  {"left", 1},    {"bottom", 2},  {"right", 2},
                       {"end", 2},    {"center", 0}, {"middle", 0},  {"stretch", 3}, {"fill", 3}};
        for (const auto& a : kAligns)
            if (element->IsValue("align", a.word))
            {
                mAlign = a.align;
                break;
            }
    }
    mAnimated = element->IsValue("animated", "true");
    if (element->IsValue("fill", "true"))
    {
        mFollow = kFollowAll;
        mStretchToParent = true;
    }
    else
        mFollow = 0;

    const auto rects = element->ChildElements("rect");
    // A "bounds" rectangle sets both members: left 10, top 20, width 100, height 50 give a frame
    // of (10, 20, 110, 70) and bounds of (0, 0, 100, 50).
    for (const auto& r : rects)
        if (r->IsValue("name", "bounds"))
        {
            const long l = r->GetInt32("left"), t = r->GetInt32("top");
            const long w = r->GetInt32("width"), h = r->GetInt32("height");
            mFrame = ZRect(int32_t(l), int32_t(t), int32_t(l + w), int32_t(t + h));
            mBounds = ZRect(0, 0, int32_t(w), int32_t(h));
        }
    // A second pass, so that an explicit "frame" overrides the position taken from "bounds"
    // whichever comes first in the element. It leaves mBounds untouched.
    for (const auto& r : rects)
        if (r->IsValue("name", "frame"))
        {
            const long l = r->GetInt32("left"), t = r->GetInt32("top");
            const long w = r->GetInt32("width"), h = r->GetInt32("height");
            mFrame = ZRect(int32_t(l), int32_t(t), int32_t(l + w), int32_t(t + h));
        }

    if (boost::shared_ptr<ZXMLElement> scale = element->GetChildElement("scale", 0))
    {
        SetHorizontalScale(scale->GetFloat("horizontal"));
        SetVerticalScale(scale->GetFloat("vertical"));
    }
    // A <font> without a typeface is not a font: the view keeps its default one.
    if (boost::shared_ptr<ZXMLElement> font = element->GetChildElement("font", 0); font && font->HasAttr("typeface"))
        mFont.reset(new ZFont(font));
    if (boost::shared_ptr<ZXMLElement> pen = element->GetChildElement("pencolor", 0))
        mPenColor = ReadColor(pen);
    if (boost::shared_ptr<ZXMLElement> brush = element->GetChildElement("brushcolor", 0))
        mBrushColor = ReadColor(brush);
    // This is the one place that turns the background off, so it must come before the bitmap,
    // shader and frame, each of which may turn it on again without a colour.
    if (boost::shared_ptr<ZXMLElement> bg = element->GetChildElement("bgcolor", 0))
    {
        mBackgroundColor = ReadColor(bg);
        mDrawBackground = true;
    }
    else
        mDrawBackground = false;

    if (boost::shared_ptr<ZXMLElement> bitmap = element->GetChildElement("bgbitmap", 0))
    {
        if (boost::shared_ptr<ZString> resource = bitmap->GetZString("resource"))
        {
            // Frees the previous bitmap before its pointer is overwritten.
            DeleteBackgroundBitmap();
            mBackgroundBitmap = new ZBitmap(resource, App());
            mDrawBackground = true;
            // Style 0, "origin", is set first and stands when the style is missing or not in the
            // table.
            mBackgroundStyle = 0;
            for (long i = 0; i < 6; i++)
                if (bitmap->IsValue("style", kBackgroundStyles[i]))
                    mBackgroundStyle = i;
        }
        // Only the name is stored here, because the shading is rendered at the view's size when it
        // is first drawn. If a resource was read as well, its bitmap already fills the pointer and
        // DrawBackground uses that instead.
        if (const char* shader = bitmap->GetValue("shader"))
        {
            mBackgroundShaderName.AssignFrom(shader);
            mDrawBackground = true;
        }
    }

    // An unrecognised style leaves mFrameStyle as it was, and the two colours are read whatever
    // the style.
    if (boost::shared_ptr<ZXMLElement> frame = element->GetChildElement("frame", 0))
    {
        if (frame->IsValue("style", "off"))
            mFrameStyle = 0;
        else if (frame->IsValue("style", "rect"))
        {
            mFrameStyle = 1;
            mFrameStrokeWidth = frame->GetInt32("width");
        }
        else if (frame->IsValue("style", "debug"))
            mFrameStyle = 3;
        else if (frame->IsValue("style", "rounded"))
        {
            mFrameStyle = 2;
            mFrameRadius = frame->GetInt32("radius");
            mFrameStrokeWidth = frame->GetInt32("width");
        }
        if (boost::shared_ptr<ZXMLElement> stroke = frame->GetChildElement("strokecolor", 0))
            mFrameStrokeColor = ReadColor(stroke);
        if (boost::shared_ptr<ZXMLElement> fill = frame->GetChildElement("fillcolor", 0))
            mFrameFillColor = ReadColor(fill);
        // HandleDraw calls DrawBackground only when this flag is set, and the frame is drawn
        // there, so a frame without a background colour needs it too.
        if (mFrameStyle != 0)
            mDrawBackground = true;
    }

    // A short tooltip without text is no tooltip.
    for (const auto& tip : element->ChildElements("tooltip"))
        if (tip->IsValue("type", "short") && tip->HasAttr("text"))
        {
            mHelpTagText.AssignFrom(tip->GetValue("text"));
            mHasHelpTag = true;
        }

    // Children come last, when this view's frame, bounds and scale have already been read.
    if (boost::shared_ptr<ZXMLElement> subviews = element->GetChildElement("subviews", 0))
        LayoutSubviews(subviews);
}

// Writes the attributes of the element itself; ExtractBody adds its children. Flex of 0, alignment
// 0 and partial following are left out, and an absent name is written as empty text.
boost::shared_ptr<ZXMLElement> ZView::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement("view"));
    ZString className = classNameString();
    e->AddZString("class", className);
    e->AddAttr("name", mName ? mName : "");
    if (mFlex != 0)
        e->AddInt32("flex", int32_t(mFlex));
    if (mAlign == 1)
        e->AddAttr("align", "begin");
    else if (mAlign == 2)
        e->AddAttr("align", "end");
    else if (mAlign == 3)
        e->AddAttr("align", "stretch");
    // Needs every follow flag set, because "fill" is the only form of following that this
    // vocabulary can express.
    if (mFollow == kFollowAll)
        e->AddAttr("fill", "true");
    return e;
}

// Writes mostly what differs from a plain view, in the forms ReadXML understands, and descends
// into the children at the end.
void ZView::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (mTargetName && *mTargetName)
    {
        boost::shared_ptr<ZXMLElement> target(new ZXMLElement("element"));
        target->AddAttr("target", mTargetName);
        element->AddChildElement(target, 0);
    }
    // A minimum of 1 or less and a maximum of 10000 or more count as no limit. With only a minimum
    // width of 200 set, the element holds "minwidth" and nothing else.
    if (mMinHeight > 1 || mMinWidth > 1 || mMaxWidth < 10000 || mMaxHeight < 10000)
    {
        boost::shared_ptr<ZXMLElement> c(new ZXMLElement("constraint"));
        if (mMinHeight > 1)
            c->AddInt32("minheight", int32_t(mMinHeight));
        if (mMinWidth > 1)
            c->AddInt32("minwidth", int32_t(mMinWidth));
        if (mMaxWidth < 10000)
            c->AddInt32("maxwidth", int32_t(mMaxWidth));
        if (mMaxHeight < 10000)
            c->AddInt32("maxheight", int32_t(mMaxHeight));
        element->AddChildElement(c, 0);
    }
    {
        // One rectangle carries both position and size: left and top come from the frame, and
        // ReadXML rebuilds the frame and zero-based bounds from it. Bounds that start elsewhere
        // than 0 are not recorded.
        boost::shared_ptr<ZXMLElement> r(new ZXMLElement("rect"));
        r->AddAttr("name", "bounds");
        r->AddInt32("left", mFrame.left);
        r->AddInt32("top", mFrame.top);
        r->AddInt32("width", int32_t(Width()));
        r->AddInt32("height", int32_t(Height()));
        element->AddChildElement(r, 0);
    }
    if (mHorizontalScale != 1.0f || mVerticalScale != 1.0f)
    {
        boost::shared_ptr<ZXMLElement> s(new ZXMLElement("scale"));
        if (mHorizontalScale != 1.0f)
            s->AddZFloat("horizontal", mHorizontalScale);
        if (mVerticalScale != 1.0f)
            s->AddZFloat("vertical", mVerticalScale);
        element->AddChildElement(s, 0);
    }
    // The typeface must be written, since ReadXML ignores a font element without one.
    if (mFont)
    {
        boost::shared_ptr<ZXMLElement> f(new ZXMLElement("font"));
        f->AddZString("typeface", mFont->Typeface());
        f->AddInt32("height", mFont->Height());
        element->AddChildElement(f, 0);
    }
    element->AddChildElement(WriteColor("pencolor", mPenColor), 0);
    element->AddChildElement(WriteColor("brushcolor", mBrushColor), 0);
    // Written only when a background is drawn, because the mere presence of this element turns the
    // background on when read.
    if (mDrawBackground)
        element->AddChildElement(WriteColor("bgcolor", mBackgroundColor), 0);
    if (mBackgroundBitmap)
    {
        boost::shared_ptr<ZXMLElement> b(new ZXMLElement("bgbitmap"));
        b->AddZString("resource", mBackgroundBitmap->ResourceName());
        // The range test keeps a style outside the table from indexing past its end; the attribute
        // is then omitted.
        if (mBackgroundStyle >= 0 && mBackgroundStyle <= 5)
            b->AddAttr("style", kBackgroundStyles[mBackgroundStyle]);
        element->AddChildElement(b, 0);
    }
    if (mFrameStyle != 0)
    {
        boost::shared_ptr<ZXMLElement> f(new ZXMLElement("frame"));
        if (mFrameStyle == 1)
        {
            f->AddAttr("style", "rect");
            f->AddInt32("width", int32_t(mFrameStrokeWidth));
        }
        else if (mFrameStyle == 2)
        {
            f->AddAttr("style", "rounded");
            f->AddInt32("radius", int32_t(mFrameRadius));
            f->AddInt32("width", int32_t(mFrameStrokeWidth));
        }
        else if (mFrameStyle == 3)
            f->AddAttr("style", "debug");
        f->AddChildElement(WriteColor("strokecolor", mFrameStrokeColor), 0);
        f->AddChildElement(WriteColor("fillcolor", mFrameFillColor), 0);
        element->AddChildElement(f, 0);
    }
    if (!mChildren.empty())
    {
        boost::shared_ptr<ZXMLElement> subviews(new ZXMLElement("subviews"));
        // Each child extracts itself, so the whole tree is written recursively, in list order.
        for (const auto& child : mChildren)
            subviews->AddChildElement(child->Extract(), 0);
        element->AddChildElement(subviews, 0);
    }
}

// The new view shares this view's looper and is not added to mChildren here; the caller receives
// the only reference and must place it.
boost::shared_ptr<ZView> ZView::MakePlaceholderView(const boost::shared_ptr<ZXMLElement>& element, const char*)
{
    // Stands where the child would have been, with the name, frame, look and children the element
    // gives it.
    return boost::shared_ptr<ZView>(new ZView(element, Looper()));
}

} // namespace orvel
