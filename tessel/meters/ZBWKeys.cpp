#include "tessel/meters/ZBWKeys.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"

#include <cstring>
#include <string>

namespace orvel
{

const char* const ZBWKeys::kImageTypes[ZBWKeys::kImageCount] = {"w1", "w2", "w3", "w4", "l1", "l2",
                                                                 "l3", "l4", "d1", "d2", "d3", "d4"};

namespace
{

// The shape of a key by its pitch class: 1 C and F, 2 D, G and A, 3 E and B, 4 the black keys.
int Shape(long note)
{
    static const int kShapes[12] = {1, 4, 2, 4, 3, 1, 4, 2, 4, 2, 4, 3};
    return kShapes[note % 12];
}

bool IsBlack(long note)
{
    return Shape(note) == 4;
}

// A zero rectangle is no area: a black key's lower part, or any key before the first layout.
bool Inside(const ZRect& area, const ZPoint& p)
{
    if (area.right <= area.left || area.bottom <= area.top)
        return false;
    return p.x >= area.left && p.x <= area.right && p.y >= area.top && p.y <= area.bottom;
}

// Slot offsets of the three states in kImageTypes.
constexpr int kIdle = 0;
constexpr int kLit = 4;
constexpr int kPressed = 8;

} // namespace

ZBWKeys::ZBWKeys(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    const long count = element->NumChildElements("bitmap");
    for (long i = 0; i < count; i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("bitmap", int(i));
        if (!child)
            continue;
        for (int slot = 0; slot < kImageCount; slot++)
        {
            if (!child->IsValue("type", kImageTypes[slot]))
                continue;
            boost::shared_ptr<ZString> id = child->GetZString("id");
            if (!id)
            {
                const std::string text = std::string("ZBWKeys: the bitmap of type \"") + kImageTypes[slot] +
                                         "\" names no image (\"id\" is missing)";
                ZTHROW(-1, text.c_str());
            }
            mKeyBitmaps[slot].reset(new ZBitmap(id, App()));
            break;
        }
    }
    // The white and black key images give the layout its sizes: without them there is no keyboard.
    if (!mKeyBitmaps[0])
        ZTHROW(-1, "ZBWKeys: no bitmap of type \"w1\" is given");
    if (!mKeyBitmaps[3])
        ZTHROW(-1, "ZBWKeys: no bitmap of type \"w4\" is given");
    for (int note = 0; note < kNotes; note++)
    {
        mNoteOn[note] = false;
        mNoteHeld[note] = false;
    }
}

ZBWKeys::~ZBWKeys()
{
    for (int slot = kImageCount - 1; slot >= 0; slot--)
        mKeyBitmaps[slot].reset();
}

boost::shared_ptr<ZBitmap> ZBWKeys::KeyBitmap(const char* type) const
{
    for (int slot = 0; slot < kImageCount; slot++)
        if (type && std::strcmp(type, kImageTypes[slot]) == 0)
            return mKeyBitmaps[slot];
    return boost::shared_ptr<ZBitmap>();
}

void ZBWKeys::AttachedToWindow()
{
    InitializeMIDIRects();
}

void ZBWKeys::InitializeMIDIRects()
{
    const int32_t w = int32_t(mKeyBitmaps[0] ? mKeyBitmaps[0]->Width() : 0);
    const int32_t h = int32_t(mKeyBitmaps[0] ? mKeyBitmaps[0]->Height() : 0);
    const int32_t bw = int32_t(mKeyBitmaps[3] ? mKeyBitmaps[3]->Width() : 0);
    const int32_t bh = int32_t(mKeyBitmaps[3] ? mKeyBitmaps[3]->Height() : 0);
    const int32_t hb = bw / 2;

    int32_t x = 0;
    for (long note = mKeyStart; note < mKeyEnd && note < kNotes; note++)
    {
        if (IsBlack(note))
        {
            mLowerRects[note] = ZRect();
            continue;
        }
        mKeyOrigins[note] = ZPoint{x, 0};
        mLowerRects[note] = ZRect(x, bh, x + w, h);
        switch (Shape(note))
        {
        case 1:
            mUpperRects[note] = ZRect(x, 0, x + w - hb, bh);
            break;
        case 2:
            mUpperRects[note] = ZRect(x + hb, 0, x + w - hb, bh);
            break;
        default:
            mUpperRects[note] = ZRect(x + hb, 0, x + w, bh);
            break;
        }
        x += w;
    }

    // The lowest key is a C, so the first black key sits hb short of the first white key's edge.
    int32_t xb = w - hb;
    for (long note = mKeyStart; note < mKeyEnd && note < kNotes; note++)
    {
        if (!IsBlack(note))
            continue;
        mKeyOrigins[note] = ZPoint{xb, 0};
        mUpperRects[note] = ZRect(xb, 0, xb + bw, bh);
        const long pitch = note % 12;
        // After D sharp and A sharp the next black key is past the E-F or B-C gap.
        xb += (pitch == 3 || pitch == 10) ? 2 * w : w;
    }
}

ZBitmap* ZBWKeys::ImageFor(long note) const
{
    const int state = mNoteHeld[note] ? kPressed : (mNoteOn[note] ? kLit : kIdle);
    return mKeyBitmaps[state + Shape(note) - 1].get();
}

void ZBWKeys::Draw(const ZRect&)
{
    if (!DrawingContext())
        return;
    for (int black = 0; black < 2; black++)
        for (long note = mKeyStart; note < mKeyEnd && note < kNotes; note++)
        {
            if (IsBlack(note) != (black == 1))
                continue;
            if (ZBitmap* image = ImageFor(note))
                DrawBitmap(image, mKeyOrigins[note]);
        }
}

long ZBWKeys::KeyAt(const ZPoint& point, ZRect* area) const
{
    long key = -1;
    for (long note = mKeyStart; note < mKeyEnd && note < kNotes; note++)
    {
        if (Inside(mUpperRects[note], point))
        {
            key = note;
            if (area)
                *area = mUpperRects[note];
        }
        if (Inside(mLowerRects[note], point))
        {
            key = note;
            if (area)
                *area = mLowerRects[note];
        }
    }
    return key;
}

void ZBWKeys::MouseDown(const ZPoint& point, unsigned long)
{
    mClickKey = -1;
    SetMouseTracking(true, true);
    ZRect area;
    const long key = KeyAt(point, &area);
    if (key < 0)
        return;
    mClickKey = int32_t(key);
    mClickRect = area;
    mNoteHeld[key] = true;
    Note(!mNoteOn[key], static_cast<unsigned char>(key), 0, 64);
    Invalidate();
}

void ZBWKeys::MouseMoved(const ZPoint& point, unsigned long)
{
    if (mClickKey < 0 || mClickKey >= kNotes)
        return;
    mNoteHeld[mClickKey] = Inside(mClickRect, point);
    Invalidate();
}

void ZBWKeys::MouseUp(const ZPoint& point, unsigned long)
{
    SetMouseTracking(false, true);
    if (mClickKey < 0 || mClickKey >= kNotes || !Inside(mClickRect, point))
        return;
    mNoteHeld[mClickKey] = false;
    mClickKey = -1;
    Invalidate();
}

void ZBWKeys::Note(bool on, unsigned char note, unsigned char, unsigned char)
{
    // The tables cover MIDI notes 0 to 127; a larger number is no note of this keyboard.
    if (note >= kNotes)
        return;
    mNoteOn[note] = on;
    Invalidate();
}

} // namespace orvel
