#pragma once
// A piano keyboard of 61 keys, MIDI notes 48 to 108 (five octaves and the top C), drawn from twelve
// images that the XML element names: "w1".."w4" idle, "l1".."l4" on, "d1".."d4" held by the mouse,
// the digit giving the key's shape (1 C and F, 2 D, G and A, 3 E and B, 4 the black keys). A click on
// a key toggles its note through the virtual Note, which keeps the table of notes that are on; the
// keyboard latches (the release plays nothing). It sends no MIDI itself: a subclass overrides Note.
//
// The layout takes its sizes from the "w1" image (a white key) and the "w4" image (a black key) and
// is made again every time the view is attached to a window. Hit areas count all four edges as
// inside; where two areas share an edge the higher note wins.
// Thread: the thread that handles the view's window; nothing is locked and nothing is allocated
// after construction.

#include "tessel/views/ZView.h"

#include <cstdint>

namespace orvel
{

class ZBitmap;

class ZBWKeys : public ZView
{
public:
    // Reads the "bitmap" children ("type" one of the twelve names, case counting; "id" the image
    // resource) in document order, a later child of a type replacing an earlier one; other types
    // are ignored. Throws ZException -1 for a "bitmap" child of a known type without "id", and for a
    // description without a "w1" or a "w4" image, which leaves the keyboard without a layout.
    ZBWKeys(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZBWKeys() override;

    ZString classNameString() override { return ZString("ZBWKeysClass"); }
    // Lays the keys out again (through the virtual InitializeMIDIRects).
    void AttachedToWindow() override;
    // Draws all 61 keys, the white ones first; the area does not limit it.
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;

    // Stores `on` as the note's state and invalidates the whole view; channel and velocity are not
    // used here. A note number above 127 names no key and changes nothing.
    virtual void Note(bool on, unsigned char note, unsigned char channel, unsigned char velocity);
    // Places the keys' images and hit areas from the sizes of the "w1" and "w4" images.
    virtual void InitializeMIDIRects();

    static constexpr int kNotes = 128;
    static constexpr int kImageCount = 12;
    // The twelve image types in slot order.
    static const char* const kImageTypes[kImageCount];

    bool NoteOn(long note) const { return note >= 0 && note < kNotes && mNoteOn[note]; }
    bool NoteHeld(long note) const { return note >= 0 && note < kNotes && mNoteHeld[note]; }
    long ClickKey() const { return mClickKey; }
    ZRect ClickRect() const { return mClickRect; }
    ZPoint KeyOrigin(long note) const { return note >= 0 && note < kNotes ? mKeyOrigins[note] : ZPoint{}; }
    ZRect UpperRect(long note) const { return note >= 0 && note < kNotes ? mUpperRects[note] : ZRect(); }
    ZRect LowerRect(long note) const { return note >= 0 && note < kNotes ? mLowerRects[note] : ZRect(); }
    // The image of a type ("w1" ... "d4"); empty for another word or a slot that no child named.
    boost::shared_ptr<ZBitmap> KeyBitmap(const char* type) const;
    // The key under a point, or -1; ties go to the higher note.
    long KeyAt(const ZPoint& point, ZRect* area) const;

protected:
    bool mNoteOn[kNotes];
    bool mNoteHeld[kNotes];
    uint16_t mKeyEnd = 109;
    uint16_t mKeyStart = 48;
    boost::shared_ptr<ZBitmap> mKeyBitmaps[kImageCount];
    ZPoint mKeyOrigins[kNotes];
    ZRect mUpperRects[kNotes];
    ZRect mLowerRects[kNotes];
    ZRect mClickRect;
    int32_t mClickKey = -1;

private:
    // The image a key shows now: held, else on, else idle, of its shape.
    ZBitmap* ImageFor(long note) const;
};

} // namespace orvel
