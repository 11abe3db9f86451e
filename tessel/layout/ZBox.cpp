// The box: its XML reading, the flex layout and packing, its computed limits and the three
// redistributions that splitter bars ask for.

#include "tessel/layout/ZBox.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/layout/ZSplitterBar.h"
#include "tessel/views/ZMessageItems.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvel
{

namespace
{

// A decimal integer read from the attribute's start; 0 without digits, `absent` without the attribute.
long ReadDecimal(const boost::shared_ptr<ZXMLElement>& e, const char* name, long absent)
{
    const char* text = e->GetValue(name);
    // strtol stops at the first character that is not part of the number, so "12px" reads as 12,
    // and text that starts with letters reads as 0 rather than as `absent`.
    return text ? std::strtol(text, nullptr, 10) : absent;
}

} // namespace

ZBox::ZBox(const char* name, const ZRect& frame, ZBoxOrient orient, ZBoxPacking packing, ZLooper* looper)
    : ZView(name, frame, looper, 0), mOrientation(orient), mPacking(packing)
{
}

// Orientation and packing are settled before the children are made, because LayoutBoxviews reads
// mOrientation to decide which side of a spacer or splitter is its length.
ZBox::ZBox(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    mOrientation = kBoxHorizontal;
    mPacking = kPackBegin;
    if (xml->IsValue("orient", "vertical"))
        mOrientation = kBoxVertical;
    if (xml->HasAttr("packing"))
    {
        // The side words are plain synonyms and are not checked against the axis: "top" in a
        // horizontal box means begin, just as "left" does. A word outside the table leaves
        // kPackBegin.
        static const struct
        {
            const char* word;
            ZBoxPacking packing;
        } kWords[] = {{"left", kPackBegin}, {"top", kPackBegin}, {"begin", kPackBegin},  {"bottom", kPackEnd},
                      {"right", kPackEnd},  {"end", kPackEnd},   {"center", kPackCenter}};
        for (const auto& w : kWords)
            if (xml->IsValue("packing", w.word))
            {
                mPacking = w.packing;
                break;
            }
    }
    // Named with its class because a virtual call made during construction reaches ZBox's own
    // version anyway; an override in a derived class does not run for these children.
    if (boost::shared_ptr<ZXMLElement> boxviews = xml->GetChildElement("boxviews", 0))
        ZBox::LayoutBoxviews(boxviews);
}

ZBox::~ZBox() = default;

boost::shared_ptr<ZXMLElement> ZBox::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZBox::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Children are appended in document order, and that order is also their position along the axis
// and the index that the redistribution messages use. Spacers and splitters take an index like any
// other child.
void ZBox::LayoutBoxviews(boost::shared_ptr<ZXMLElement> boxviews)
{
    if (!boxviews)
        return;
    const bool horizontal = mOrientation == kBoxHorizontal;
    const long n = boxviews->NumChildElements();
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> e = boxviews->GetChildElement(int(i));
        if (!e)
            continue;
        if (e->IsName("view"))
        {
            const char* className = e->GetValue("class");
            if (!className)
                ZTHROW(-1, "ERROR (ZView::LayoutSubviews) no class name found in XML!\n");
            // Copied: the object made from the element may move the element's text.
            const std::string cls(className);
            const std::string name(e->GetValue("name") ? e->GetValue("name") : "");
            // Without an application or a registry `object` stays null, which ends in the same
            // exception as a class the registry cannot make.
            ZApp* app = App();
            boost::shared_ptr<ZObject> object;
            if (app && app->ClassRegistry())
                object = app->ClassRegistry()->ClassInstance(cls.c_str(), e);
            // An object that is made but is not a view fails this cast and is reported like one
            // that could not be made.
            boost::shared_ptr<ZView> child = boost::dynamic_pointer_cast<ZView>(object);
            if (!child)
            {
                // snprintf cuts the text to the buffer, so a very long class or view name shortens
                // the message but cannot overrun it.
                char text[512];
                std::snprintf(
                    text, sizeof text,
                    "ERROR (ZView::LayoutSubviews) '%s' class (name='%s') found in XML, unable to make "
                    "instance!\n",
                    cls.c_str(), name.c_str());
                ZTHROW(-1, text);
            }
            AddChild(child, false);
        }
        else if (e->IsName("spacer"))
        {
            // A spacer is a plain view built from its own element. Nothing here sets its flex, so
            // the value tested below for the colour is the one its constructor left.
            boost::shared_ptr<ZView> spacer(new ZView(e, Looper()));
            const long size = ReadDecimal(e, "size", 0);
            if (horizontal)
            {
                spacer->SetWidth(int(size));
                // The 2 is only the extent across the axis; the length along it comes from "size".
                spacer->SetHeight(2);
            }
            else
            {
                spacer->SetHeight(int(size));
                spacer->SetWidth(2);
            }
            // Red marks a spacer that stretches and green one of fixed length. The colour is
            // painted only with debug="true".
            spacer->SetBackgroundColor(spacer->Flex() > 0 ? ZColor{255, 0, 0, 255} : ZColor{0, 255, 0, 255});
            spacer->SetBackgroundDrawing(e->IsValue("debug", "true"));
            const long minimum = ReadDecimal(e, "minsize", 0);
            const long maximum = ReadDecimal(e, "maxsize", 0);
            if (horizontal)
            {
                spacer->SetMinWidth(int(minimum));
                spacer->SetMaxWidth(int(maximum));
            }
            else
            {
                spacer->SetMinHeight(int(minimum));
                spacer->SetMaxHeight(int(maximum));
            }
            AddChild(spacer, false);
        }
        else if (e->IsName("splitter"))
        {
            const long thickness = ReadDecimal(e, "size", 5);
            // Only the thickness is given. The length across the box starts at 0 and is filled in
            // by Place, because the bar gets alignment 3 below.
            const ZRect frame =
                horizontal ? ZRect(0, 0, int32_t(thickness), 0) : ZRect(0, 0, 0, int32_t(thickness));
            // The bar runs across the box, so it takes the opposite orientation: a horizontal box,
            // whose children stand side by side, gets a vertical bar between them.
            boost::shared_ptr<ZSplitterBar> bar(new ZSplitterBar("splitter", frame,
                                                                 horizontal ? kBoxVertical : kBoxHorizontal,
                                                                 kPackCenter, AppAsLooper(App())));
            if (horizontal)
                bar->SetWidth(int(thickness));
            else
                bar->SetHeight(int(thickness));
            // A missing or unknown word leaves the bar's own default in place. "grow" is
            // understood only for the side after the bar.
            if (e->IsValue("before", "closest"))
                bar->SetResizeBefore(kResizeClosest);
            else if (e->IsValue("before", "farthest"))
                bar->SetResizeBefore(kResizeFarthest);
            else if (e->IsValue("before", "none"))
                bar->SetResizeBefore(kResizeNone);
            if (e->IsValue("after", "closest"))
                bar->SetResizeAfter(kResizeClosest);
            else if (e->IsValue("after", "farthest"))
                bar->SetResizeAfter(kResizeFarthest);
            else if (e->IsValue("after", "grow"))
                bar->SetResizeAfter(kResizeGrow);
            else if (e->IsValue("after", "none"))
                bar->SetResizeAfter(kResizeNone);
            // With flex 0 the bar keeps its thickness: FrameResized subtracts it from the length
            // to share instead of stretching it.
            bar->SetFlex(0);
            bar->SetAlign(3);
            bar->SetBackgroundColor(ZColor{190, 190, 210, 255});
            bar->SetBackgroundDrawing(true);
            bar->SetShowGrippy(e->IsValue("grippy", "true"));
            AddChild(bar, false);
        }
    }
}

void ZBox::AttachedToWindow()
{
    FrameResized();
}

void ZBox::HandleElementChanged(long)
{
    Invalidate();
}

// The items are read according to the mode: one child index for the first two modes, two for the
// third. Both indices of the third are fetched before anything moves.
void ZBox::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZBOXREDISTIBUTE)
    {
        ZView::HandleZMessage(message);
        return;
    }
    ZResizeTargetMode mode = kResizeChildSize;
    if (!message->FindObject("Mode", mode))
        ZTHROW(-1, "Couldn't find mode in Message");
    const long offset = RequireItem<long>(message, "Offset", "Couldn't find Offset in Message");
    switch (mode)
    {
    case kResizeChildSize:
        ChangeChildSize(RequireItem<long>(message, "View", "Couldn't find View in Message"), offset);
        break;
    case kResizeChildAndBox:
        GrowChildAndBox(RequireItem<long>(message, "View", "Couldn't find View in Message"), offset);
        break;
    case kResizeRedistribute:
    {
        const long first = RequireItem<long>(message, "View1", "Couldn't find View1 in Message");
        const long second = RequireItem<long>(message, "View2", "Couldn't find View2 in Message");
        RedistributeChildren(first, second, offset);
        break;
    }
    // An unknown mode is dropped without a layout and without reaching the base class.
    default:
        break;
    }
}

long ZBox::BoxLength(const ZView* child) const
{
    auto found = mBoxLengths.find(child);
    return found == mBoxLengths.end() ? 0 : found->second;
}

// The result holds shares, so the listed children stay alive while a caller moves and resizes
// them, even if the box's own list changes meanwhile.
std::vector<boost::shared_ptr<ZView>> ZBox::ShownChildren() const
{
    std::vector<boost::shared_ptr<ZView>> shown;
    for (const auto& child : mChildren)
        if (child && child->IsShowing())
            shown.push_back(child);
    return shown;
}

// Sets only the side along the axis. The callers lay out afterwards, since mBoxLengths still holds
// the old length until then.
void ZBox::SetLength(ZView* view, long length)
{
    if (mOrientation == kBoxVertical)
        view->SetHeight(int(length));
    else
        view->SetWidth(int(length));
}

// ---- Layout ----

void ZBox::FrameResized()
{
    // One flex child during the sharing. `work` is its length so far, kept as a float so that
    // fractions are not lost between passes; `flex` is set to 0 once the child has reached its
    // maximum and takes no more.
    struct Entry
    {
        long flex;
        float work;
        long minimum;
        long maximum;
    };
    // A copy: a child's layout may not change this list, but a share keeps each child alive meanwhile.
    const std::vector<boost::shared_ptr<ZView>> children = mChildren;
    // L starts as the whole length of the box and loses each fixed child below, so after the loop
    // it is what the flex children have to share.
    long L = mOrientation == kBoxVertical ? Height() : Width();
    std::vector<Entry> entries;
    long totalFlex = 0, sumMinimums = 0, fixed = 0;
    for (const auto& child : children)
    {
        if (!child || !child->IsShowing())
            continue;
        if (child->Flex() > 0)
        {
            // Each flex child starts at its minimum, and only the length beyond the minimums is
            // shared out.
            const long minimum = MinLength(child.get());
            entries.push_back(Entry{child->Flex(), float(minimum), minimum, MaxLength(child.get())});
            totalFlex += child->Flex();
            sumMinimums += minimum;
        }
        else
        {
            const long length = Length(child.get());
            L -= length;
            fixed += length;
        }
    }

    // When the minimums already use up L, nothing is shared: the flex children stay at their
    // minimums and may run past the end of the box.
    if (sumMinimums < L && !entries.empty())
    {
        // F is always the sum of the flexes still sharing, so no division below meets a zero.
        float F = float(totalFlex), given = float(sumMinimums);
        const float A = float(L);
        // Each pass fills one child to its maximum or ends the sharing. Say L is 300 with flexes 1
        // and 2, minimums 0 and maximums 50 and 1000. The first pass finds rooms 3*50/1 = 150 and
        // 3*1000/2 = 1500, hands out 150 as 50 and 100, and retires the first child. The second
        // pass hands the remaining 150 to the other child, giving 50 and 250.
        for (size_t pass = 0; pass < entries.size(); pass++)
        {
            float best = 100000.0f;
            size_t chosen = 0;
            bool found = false;
            for (size_t i = 0; i < entries.size(); i++)
            {
                const Entry& e = entries[i];
                if (e.flex <= 0)
                    continue;
                // How much all sharing children together could receive before this one reaches its
                // maximum. The smallest such amount names the child that fills up first.
                const float room = F * (float(e.maximum) - e.work) / float(e.flex);
                // Rooms of 100000 or more count as unlimited. If no child has a smaller one,
                // `best` keeps 100000, which in a box shorter than that sends the pass to the
                // final branch.
                if (room < 100000.0f && (!found || room < best))
                {
                    best = room;
                    chosen = i;
                    found = true;
                }
            }
            bool last = false;
            if (given + best < A)
            {
                for (Entry& e : entries)
                    if (e.flex > 0)
                        e.work += best * float(e.flex) / F;
            }
            else
            {
                // The next maximum lies at or beyond the end of the free length, so what remains
                // is split by flex and the sharing stops.
                for (Entry& e : entries)
                    if (e.flex > 0)
                        e.work += (A - given) * float(e.flex) / F;
                last = true;
            }
            // The filled child leaves the sharing and takes its flex with it, so later passes
            // divide the rest among the others alone.
            F -= float(entries[chosen].flex);
            entries[chosen].flex = 0;
            given += best;
            if (last)
                break;
        }
    }

    // Only the present children keep a length: one that left the box is forgotten.
    std::unordered_map<const ZView*, long> kept;
    // Hidden children carry over their previous length here; the loop below overwrites only those
    // that are shown.
    for (const auto& child : children)
        if (child)
            kept[child.get()] = BoxLength(child.get());
    mBoxLengths.swap(kept);

    long sigma = 0;
    // `next` walks the entries in step with the children, so the tests in this loop must pick the
    // same children in the same order as the loop that filled them.
    size_t next = 0;
    for (const auto& child : children)
    {
        if (!child || !child->IsShowing())
            continue;
        if (child->Flex() > 0)
        {
            // The conversion cuts the fraction off. The pixels lost this way turn up in R below.
            const long length = long(entries[next++].work);
            mBoxLengths[child.get()] = length;
            sigma += length;
        }
        else
            mBoxLengths[child.get()] = Length(child.get());
    }

    // Leftover pixels: one each to the flex children among the first R children.
    long R = L - sigma;
    // With L at 100 and three children of flex 1 without a tight maximum, each gets 33 and R is 1,
    // so the lengths become 34, 33 and 33. A fixed or hidden child uses up a turn without taking a
    // pixel.
    for (const auto& child : children)
    {
        if (!child)
            continue;
        // Minimums larger than L make R negative; it is held at 0 so that nobody gains a pixel.
        if (R < 0)
            R = 0;
        if (child->Flex() > 0 && R > 0)
            mBoxLengths[child.get()] += 1;
        R--;
    }

    switch (mPacking)
    {
    case kPackBegin:
        PackBegin(0);
        break;
    case kPackEnd:
        PackEnd(0);
        break;
    case kPackCenter:
    {
        const long full = mOrientation == kBoxVertical ? Height() : Width();
        // Half of the unused length goes before the first child: 200 with 120 used starts at 40.
        // If the children are longer than the box the offset is negative, so 100 with 140 used
        // starts at -20 and they overhang both ends.
        PackBegin(long(float(full - (sigma + fixed)) * 0.5f));
        break;
    }
    default:
        break;
    }
}

// The length along the axis comes from mBoxLengths, not from the child, so FrameResized has to run
// first: a child without an entry is placed with length 0. Across the axis, alignment 0 centres
// the child, 2 puts it at the far edge, 3 stretches it, and other values leave it at the near
// edge.
void ZBox::Place(ZView* child, long p, bool fromEnd)
{
    const long len = BoxLength(child);
    const long W = Width(), H = Height();
    long x = 0, y = 0, w = 0, h = 0;
    if (mOrientation == kBoxHorizontal)
    {
        const long ch = child->Height();
        x = p;
        w = len;
        switch (child->Align())
        {
        case 0:
            y = H / 2 - ch / 2;
            h = ch;
            break;
        case 2:
            y = H - ch;
            h = ch;
            break;
        case 3:
        {
            // Stretching stops at the child's limits, and a child that cannot match the box is
            // centred. With H at 100 and a maximum of 40 it gets y = 50 - 20 = 30; with H at 30
            // and a minimum of 50 it gets y = 15 - 25 = -10 and overhangs both edges equally.
            const long mh = child->MaxHeight(), nh = child->MinHeight();
            if (H > mh)
            {
                y = H / 2 - mh / 2;
                h = mh;
            }
            else if (H < nh)
            {
                y = H / 2 - nh / 2;
                h = nh;
            }
            else
            {
                y = 0;
                h = H;
            }
            break;
        }
        default:
            y = 0;
            h = ch;
            break;
        }
    }
    else
    {
        const long cw = child->Width();
        y = p;
        h = len;
        switch (child->Align())
        {
        case 0:
            x = W / 2 - cw / 2;
            w = cw;
            break;
        case 2:
            x = W - cw;
            w = cw;
            break;
        case 3:
            // In a vertical box the width limits apply only when packing from the end. Begin and
            // center packing both come through PackBegin and give the child the full width.
            if (!fromEnd)
            {
                x = 0;
                w = W;
                break;
            }
            else
            {
                const long mw = child->MaxWidth(), nw = child->MinWidth();
                if (W > mw)
                {
                    x = W / 2 - mw / 2;
                    w = mw;
                }
                else if (W < nw)
                {
                    x = W / 2 - nw / 2;
                    w = nw;
                }
                else
                {
                    x = 0;
                    w = W;
                }
            }
            break;
        default:
            x = 0;
            w = cw;
            break;
        }
    }
    child->Move(ZPoint{int32_t(x), int32_t(y)});
    child->Resize(w, h);
}

void ZBox::PackBegin(long offset)
{
    long p = offset;
    for (const auto& child : ShownChildren())
    {
        Place(child.get(), p, false);
        p += BoxLength(child.get());
    }
}

// Walks backwards from the far end, taking off each length before placing. In a box of 100 with
// lengths 30 and 20 and offset 0, the last child starts at 80 and the one before it at 50.
void ZBox::PackEnd(long offset)
{
    long p = (mOrientation == kBoxVertical ? Height() : Width()) - offset;
    const auto shown = ShownChildren();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    {
        p -= BoxLength(it->get());
        Place(it->get(), p, true);
    }
}

// ---- Limits ----

long ZBox::MinWidth()
{
    long sum = 0;
    // The layout never shrinks a child without a flex, so its present width counts as its minimum:
    // a fixed child of 50 beside a flex child with minimum 20 gives 70.
    for (const auto& child : ShownChildren())
        sum += child->Flex() > 0 ? child->MinWidth() : child->Width();
    return sum;
}

long ZBox::MaxWidth()
{
    long sum = 0;
    for (const auto& child : ShownChildren())
        sum += (mOrientation == kBoxHorizontal && child->Flex() <= 0) ? child->Width() : child->MaxWidth();
    return sum;
}

// Side by side the children share one height, so the largest minimum decides; stacked, their
// heights add up.
long ZBox::MinHeight()
{
    const auto shown = ShownChildren();
    if (mOrientation == kBoxHorizontal)
    {
        long largest = 0;
        for (const auto& child : shown)
            largest = std::max(largest, child->MinHeight());
        return largest;
    }
    // Tests all children, not just the shown ones: a vertical box without children answers with
    // its own stored minimum, while one whose children are all hidden answers 0.
    if (mChildren.empty())
        return mMinHeight;
    long sum = 0;
    for (const auto& child : shown)
        sum += child->Flex() > 0 ? child->MinHeight() : child->Height();
    return sum;
}

long ZBox::MaxHeight()
{
    const auto shown = ShownChildren();
    // Side by side the tallest child decides, where one without a flex counts with its present
    // height. A horizontal box with nothing shown answers 0.
    if (mOrientation == kBoxHorizontal)
    {
        long largest = 0;
        for (const auto& child : shown)
            largest = std::max(largest, child->Flex() > 0 ? child->MaxHeight() : child->Height());
        return largest;
    }
    if (mChildren.empty())
        return mMaxHeight;
    long sum = 0;
    for (const auto& child : shown)
        sum += child->MaxHeight();
    return sum;
}

// ---- Redistribution ----

void ZBox::ChangeChildSize(long index, long delta)
{
    boost::shared_ptr<ZView> child;
    if (!Child(child, index) || !child)
        return;
    // A change beyond a limit is refused whole, not cut to fit: a child of 100 with maximum 120
    // ignores a delta of 30 and stays at 100. A negative delta shrinks the child.
    const long length = Length(child.get()) + delta;
    if (length < MinLength(child.get()) || length > MaxLength(child.get()))
        return;
    // Has to come before FrameResized, which reads the length of a flex-0 child from the view
    // itself. A child with a flex gets its length from the sharing instead.
    SetLength(child.get(), length);
    child->Resize(child->Width(), child->Height());
    FrameResized();
    Invalidate();
}

void ZBox::GrowChildAndBox(long index, long delta)
{
    boost::shared_ptr<ZView> child;
    if (!Child(child, index) || !child)
        return;
    // Either one having a flex ends the request, since its length is then decided by the layout
    // around it.
    if (child->Flex() != 0 || mFlex != 0)
        return;
    const long childLength = Length(child.get()) + delta;
    const long boxLength = Length(this) + delta;
    const bool vertical = mOrientation == kBoxVertical;
    const long boxMin = vertical ? MinHeight() : MinWidth();
    const long boxMax = vertical ? MaxHeight() : MaxWidth();
    // All four limits are tested before anything is set, so a refusal leaves both the child and
    // the box as they were.
    if (childLength < MinLength(child.get()) || childLength > MaxLength(child.get()) || boxLength < boxMin ||
        boxLength > boxMax)
        return;
    SetLength(child.get(), childLength);
    child->Resize(child->Width(), child->Height());
    // The extent across the axis is handed back unchanged; only the axis grows.
    if (vertical)
        Resize(Width(), boxLength);
    else
        Resize(boxLength, Height());
    // A box at the root of its tree has nobody to tell; it shows its own new size.
    if (ZView* parent = Parent())
    {
        parent->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZCHILDRESIZED)));
        parent->Invalidate();
    }
    else
        Invalidate();
}

void ZBox::RedistributeChildren(long index1, long index2, long delta)
{
    boost::shared_ptr<ZView> first, second;
    if (!Child(first, index1) || !Child(second, index2) || !first || !second)
        return;
    if (first->Flex() != 0 || second->Flex() != 0)
        return;
    // The two lengths change in opposite directions, so their sum and the rest of the box stay
    // put: 100 and 60 with delta 15 become 115 and 45. A negative delta moves the border the other
    // way.
    const long firstLength = Length(first.get()) + delta;
    const long secondLength = Length(second.get()) - delta;
    if (firstLength < MinLength(first.get()) || firstLength > MaxLength(first.get()) ||
        secondLength < MinLength(second.get()) || secondLength > MaxLength(second.get()))
        return;
    SetLength(first.get(), firstLength);
    SetLength(second.get(), secondLength);
    // Neither child is resized separately here, because the layout reads both new lengths and
    // Place resizes each shown child to fit.
    FrameResized();
    Invalidate();
}

} // namespace orvel
