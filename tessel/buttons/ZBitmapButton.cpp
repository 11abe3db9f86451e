/*
 * Draws a button from a set of state images and turns mouse events into commands and element
 * writes. The on state is not stored here: On() reads it from the target element each time, and
 * SetCurrent combines it with the held, pointer and enabled states to pick mCurrentBitmap, which
 * Draw paints. MouseDown opens a gesture by taking mouse tracking, MouseMoved and MouseUp act only
 * within one, and EndGesture closes it. Choosing an image does not repaint: that takes an
 * Invalidate after SetCurrent.
 */
#include "tessel/buttons/ZBitmapButton.h"

#include "tessel/buttons/ZCheckBox.h"
#include "tessel/commands/ZCommand.h"
#include "tessel/commands/ZCommandList.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"
#include "tessel/views/ZWindow.h"

#include <cstring>

namespace orvel
{

// Slot pairs these words with the image members by index, so both arrays must keep the same order:
// "press" is entry 2 here and mPressedBitmap is entry 2 there.
const char* const kButtonImageTypes[10] = {"off",          "on",           "press",         "disabled_off",
                                           "disabled_on",  "over",         "presswhileon",  "presswhileoff",
                                           "overwhileon",  "overwhileoff"};

namespace
{

boost::shared_ptr<ZMessage> ButtonMessage()
{
    return boost::shared_ptr<ZMessage>(new ZMessage(ZBUTTON));
}

ZCommandList* CommandListOf(ZApp* app)
{
    if (!app)
        ZTHROW(-1, "Unable to return ZCommandManager because it doesn't exist.");
    return app->CommandList();
}

bool Inside(const ZRect& bounds, const ZPoint& p)
{
    // All four edges count as inside: with left 0 and right 20, x = 20 is in and x = 21 is out.
    // MouseMoved and MouseUp share this test, so the pressed look and the click agree on where the
    // button ends.
    return p.x >= bounds.left && p.x <= bounds.right && p.y >= bounds.top && p.y <= bounds.bottom;
}

} // namespace

ZBitmapButton::ZBitmapButton(const char* name, ZString& offName, ZString& onName, ZLooper* looper)
    : ZControl(name, ButtonMessage(), looper)
{
    if (CFStringRef(offName))
        mOffBitmap.reset(new ZBitmap(offName, App()));
    if (CFStringRef(onName))
        mOnBitmap.reset(new ZBitmap(onName, App()));
    SizeToOffBitmap();
    // Starts on the off image without asking SetCurrent; an element that is on shows once a notice
    // or another state change makes the choice again.
    mCurrentBitmap = mOffBitmap;
}

ZBitmapButton::ZBitmapButton(const char* name, boost::shared_ptr<ZBitmap> off, boost::shared_ptr<ZBitmap> on,
                             ZLooper* looper)
    : ZControl(name, ButtonMessage(), looper), mOffBitmap(off), mOnBitmap(on)
{
    SizeToOffBitmap();
    mCurrentBitmap = mOffBitmap;
}

ZBitmapButton::ZBitmapButton(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZControl(element, looper)
{
    const long bitmaps = element->NumChildElements("bitmap");
    for (long i = 0; i < bitmaps; i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("bitmap", int(i));
        if (!child)
            continue;
        // A type outside the table is skipped, and a later child of the same type replaces the
        // earlier image. Slot cannot return null here because the word comes from its own table.
        for (const char* type : kButtonImageTypes)
            if (child->IsValue("type", type))
            {
                *Slot(type) = LoadNamedBitmap(child, App(), "ZBitmapButton", type);
                break;
            }
    }
    const long actions = element->NumChildElements("action");
    for (long i = 0; i < actions; i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("action", int(i));
        if (!child)
            continue;
        if (child->IsValue("when", "OnMomentaryClick"))
        {
            // Goes through SetMomentaryCommand so that the button joins the command's targets and
            // hears of its changes. The two turn commands are only stored: their enabled state is
            // looked up at the press.
            boost::shared_ptr<ZCommand> command;
            CommandListOf(App())->GetCommand(child->GetZString("command"), command);
            SetMomentaryCommand(command);
        }
        else if (child->IsValue("when", "OnTurnOn"))
            CommandListOf(App())->GetCommand(child->GetZString("command"), mTurnOnCommand);
        else if (child->IsValue("when", "OnTurnOff"))
            CommandListOf(App())->GetCommand(child->GetZString("command"), mTurnOffCommand);
    }
    // After the actions: an OnMomentaryClick action alone does not make the button momentary.
    mMomentary = element->IsValue("momentary", "true");
    SetCurrent();
    SizeToOffBitmap();
}

ZBitmapButton::~ZBitmapButton()
{
    EndGesture();
    // The command outlives the button: it must not keep notifying a button that is gone.
    if (mMomentaryCommand)
        mMomentaryCommand->RemoveTarget(this);
}

boost::shared_ptr<ZBitmap>* ZBitmapButton::Slot(const char* type)
{
    boost::shared_ptr<ZBitmap>* slots[10] = {&mOffBitmap,           &mOnBitmap,
                                             &mPressedBitmap,       &mDisabledOffBitmap,
                                             &mDisabledOnBitmap,    &mOverBitmap,
                                             &mPressedWhileOnBitmap, &mPressedWhileOffBitmap,
                                             &mOverWhileOnBitmap,   &mOverWhileOffBitmap};
    for (int i = 0; i < 10; i++)
        if (type && std::strcmp(type, kButtonImageTypes[i]) == 0)
            return slots[i];
    return nullptr;
}

boost::shared_ptr<ZBitmap> ZBitmapButton::Bitmap(const char* type) const
{
    boost::shared_ptr<ZBitmap>* slot = const_cast<ZBitmapButton*>(this)->Slot(type);
    return slot ? *slot : boost::shared_ptr<ZBitmap>();
}

void ZBitmapButton::SizeToOffBitmap()
{
    if (mOffBitmap)
        Resize(mOffBitmap->Width(), mOffBitmap->Height());
}

// ---- Writing ----

boost::shared_ptr<ZXMLElement> ZBitmapButton::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> header = ZControl::ExtractHeader();
    if (mMomentary)
        header->AddAttr("momentary", "true");
    return header;
}

void ZBitmapButton::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZControl::ExtractBody(element);
    for (const char* type : kButtonImageTypes)
        if (boost::shared_ptr<ZBitmap> image = *Slot(type))
            image->Extract(element, type);
    const std::pair<const char*, boost::shared_ptr<ZCommand>> commands[3] = {
        {"OnMomentaryClick", mMomentaryCommand}, {"OnTurnOn", mTurnOnCommand}, {"OnTurnOff", mTurnOffCommand}};
    for (const auto& [when, command] : commands)
    {
        if (!command)
            continue;
        boost::shared_ptr<ZXMLElement> action(new ZXMLElement("action"));
        action->AddAttr("when", when);
        action->AddAttr("command", command->mName ? command->mName : "");
        element->AddChildElement(action, 0);
    }
}

// ---- Settings ----

void ZBitmapButton::SetMomentary(bool momentary)
{
    mMomentary = momentary;
    SetCurrent();
}

void ZBitmapButton::SetMomentaryCommand(boost::shared_ptr<ZCommand> command)
{
    // The copy serves the comparison below, after the member has changed. Setting the same command
    // again neither leaves nor joins its targets, so the button is not added twice.
    boost::shared_ptr<ZCommand> old = mMomentaryCommand;
    // The button leaves the targets of the command it no longer runs, whatever replaces it.
    if (old && old != command)
        old->RemoveTarget(this);
    // The member is set first because SetMomentary calls SetCurrent, which reads the new command's
    // enabled state.
    mMomentaryCommand = command;
    SetMomentary(true);
    if (command && command != old)
        command->AddTarget(this);
}

void ZBitmapButton::SetOffBitmap(boost::shared_ptr<ZBitmap> bitmap)
{
    mOffBitmap = bitmap;
    SetCurrent();
}

void ZBitmapButton::SetOnBitmap(boost::shared_ptr<ZBitmap> bitmap)
{
    mOnBitmap = bitmap;
    SetCurrent();
}

void ZBitmapButton::SetPressedBitmap(boost::shared_ptr<ZBitmap> bitmap)
{
    mPressedBitmap = bitmap;
    SetCurrent();
}

void ZBitmapButton::SetDisabledOff(boost::shared_ptr<ZBitmap> bitmap)
{
    mDisabledOffBitmap = bitmap;
    SetCurrent();
}

void ZBitmapButton::SetDisabledOn(boost::shared_ptr<ZBitmap> bitmap)
{
    mDisabledOnBitmap = bitmap;
    SetCurrent();
}

// ---- State ----

bool ZBitmapButton::On()
{
    boost::shared_ptr<ZElement> target = Target();
    return target && target->GetDiscrete() > 0;
}

bool ZBitmapButton::EffectivelyEnabled()
{
    // Only the momentary command counts for the look; a disabled turn-on or turn-off command can
    // refuse the press in PressAllowed but leaves the image as it is.
    return IsEnabled() && !(mMomentaryCommand && !mMomentaryCommand->IsEnabled());
}

void ZBitmapButton::SetCurrent()
{
    // The first match wins, in the order held, pointer over, enabled, disabled. A state without a
    // fitting image falls through to the next: an enabled on button held down with only "off",
    // "on" and "overwhileon" set shows mOverWhileOnBitmap if the pointer is over it and mOnBitmap
    // otherwise.
    const bool enabled = EffectivelyEnabled();
    if (mHeldDown)
    {
        if (mPressedBitmap)
        {
            mCurrentBitmap = mPressedBitmap;
            return;
        }
        if (mPressedWhileOnBitmap && On())
        {
            mCurrentBitmap = mPressedWhileOnBitmap;
            return;
        }
        if (mPressedWhileOffBitmap && !On())
        {
            mCurrentBitmap = mPressedWhileOffBitmap;
            return;
        }
    }
    if (mMouseOver)
    {
        if (mOverBitmap && !On() && enabled)
        {
            mCurrentBitmap = mOverBitmap;
            return;
        }
        if (mOverWhileOnBitmap && On())
        {
            mCurrentBitmap = mOverWhileOnBitmap;
            return;
        }
        if (mOverWhileOffBitmap && !On())
        {
            mCurrentBitmap = mOverWhileOffBitmap;
            return;
        }
    }
    if (enabled)
    {
        // An on button without an on image shows the off image, which may be empty; Draw then
        // strokes an outline.
        mCurrentBitmap = mOnBitmap && On() ? mOnBitmap : mOffBitmap;
        return;
    }
    if (mDisabledOnBitmap && On())
        mCurrentBitmap = mDisabledOnBitmap;
    else if (mDisabledOffBitmap)
        mCurrentBitmap = mDisabledOffBitmap;
    // Otherwise the image shown before stays, unless that was the pressed look of a press that has
    // ended (the button was disabled while held): then the state's plain image.
    else if (!mHeldDown && mCurrentBitmap &&
             (mCurrentBitmap == mPressedBitmap || mCurrentBitmap == mPressedWhileOnBitmap ||
              mCurrentBitmap == mPressedWhileOffBitmap))
        mCurrentBitmap = mOnBitmap && On() ? mOnBitmap : mOffBitmap;
}

void ZBitmapButton::SetEnabled(bool enabled)
{
    // The base goes first so that SetCurrent sees the new enabled state.
    ZControl::SetEnabled(enabled);
    SetCurrent();
    Invalidate();
}

void ZBitmapButton::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZELEMENTCHANGED || message->what == ZELEMENTATTACHED)
    {
        long id = 0;
        message->FindObject("elementid", id);
        HandleElementChanged(id);
        return;
    }
    ZControl::HandleZMessage(message);
}

void ZBitmapButton::HandleElementChanged(long)
{
    // The id is not used: any notice makes the button read its element again. In a window with
    // idle calls the repaint is left to Idle, so a burst of changes does not ask for one each
    // time.
    SetCurrent();
    if (Window() && !Window()->SupportsIdle())
        Invalidate();
}

void ZBitmapButton::DocumentSet()
{
    if (!Document())
        return;
    SetCurrent();
    Invalidate();
}

void ZBitmapButton::AttachedToWindow()
{
    if (Window() && Window()->SupportsIdle())
        Window()->RegisterForIdle(this);
}

void ZBitmapButton::DetachedFromWindow()
{
    EndGesture();
    if (Window() && Window()->SupportsIdle())
        Window()->UnregisterFromIdle(this);
}

void ZBitmapButton::Idle() const
{
    Invalidate();
}

// ---- The mouse ----

bool ZBitmapButton::PressAllowed()
{
    if (!IsEnabled())
        return false;
    boost::shared_ptr<ZElement> target = Target();
    if (target && !target->IsUIEnabled())
        return false;
    // The command the click would run decides, and only that one.
    if (mMomentary && mMomentaryCommand)
        return mMomentaryCommand->IsEnabled();
    // Picks the command TurnOver would run. With the element at 1 and a disabled turn-off command
    // the press is refused, even if the turn-on command is enabled.
    boost::shared_ptr<ZCommand> turn = On() ? mTurnOffCommand : mTurnOnCommand;
    if (turn)
        return turn->IsEnabled();
    // Without a command to run the click acts only on an element.
    return bool(target);
}

void ZBitmapButton::TurnOver()
{
    // Without an element On() is false, so such a button runs its turn-on command whenever it
    // turns over. The command runs before the write, so if it throws, the write does not happen.
    boost::shared_ptr<ZElement> target = Target();
    if (On())
    {
        if (mTurnOffCommand)
            mTurnOffCommand->Dispatch();
        if (target)
            target->SetDiscrete(0, false, nullptr);
    }
    else
    {
        if (mTurnOnCommand)
            mTurnOnCommand->Dispatch();
        if (target)
            target->SetDiscrete(1, false, nullptr);
    }
}

void ZBitmapButton::EndGesture()
{
    // The test lets the release, a detach and the destructor each call this: only the first one
    // ends the hold.
    if (MouseTracking())
        SetMouseTracking(false, true);
}

void ZBitmapButton::MouseDown(const ZPoint&, unsigned long)
{
    if (!PressAllowed())
        return;
    mHeldDown = true;
    // Tracking begins before TurnOver so that the element's new value falls inside the edit a host
    // hears of.
    SetMouseTracking(true, true);
    // A toggle button acts on the press; its pressed look lasts until the release.
    if (!mMomentary)
    {
        try
        {
            TurnOver();
        }
        catch (...)
        {
            // A failed command leaves no press behind: with tracking off, the later MouseUp
            // returns at once.
            mHeldDown = false;
            EndGesture();
            throw;
        }
    }
    SetCurrent();
    Invalidate();
}

void ZBitmapButton::MouseMoved(const ZPoint& point, unsigned long)
{
    if (!mMomentary || !MouseTracking())
        return;
    // Tracking goes on while the pointer is outside, so dragging back in restores the pressed
    // look. A toggle button has already acted and stays held down wherever the pointer goes.
    mHeldDown = Inside(Bounds(), point);
    SetCurrent();
    Invalidate();
}

void ZBitmapButton::MouseUp(const ZPoint& point, unsigned long)
{
    // Only the release of a press this button accepted ends anything; it always ends the gesture,
    // also when the control or its element was disabled meanwhile (then the click is cancelled).
    if (!MouseTracking())
        return;
    mHeldDown = false;
    try
    {
        if (mMomentary && Inside(Bounds(), point) && PressAllowed())
        {
            if (mMomentaryCommand)
                mMomentaryCommand->Dispatch();
            else
                TurnOver();
        }
        SetCurrent();
    }
    catch (...)
    {
        EndGesture();
        throw;
    }
    EndGesture();
    Invalidate();
}

void ZBitmapButton::MouseEntered(const ZPoint&)
{
    mMouseOver = true;
    if (mOverBitmap || mOverWhileOnBitmap || mOverWhileOffBitmap)
    {
        SetCurrent();
        Invalidate();
    }
}

void ZBitmapButton::MouseLeft()
{
    mMouseOver = false;
    if (mOverBitmap || mOverWhileOnBitmap || mOverWhileOffBitmap)
    {
        SetCurrent();
        Invalidate();
    }
}

// ---- Drawing ----

void ZBitmapButton::Draw(const ZRect&)
{
    if (!mCurrentBitmap)
    {
        // Without an image the frame's outline is drawn; the -1 keeps its far sides on the last
        // pixels, 19 and 9 for a 20 by 10 button.
        const int32_t W = int32_t(Width()), H = int32_t(Height());
        StrokeLine(ZPoint{0, 0}, ZPoint{W - 1, 0});
        StrokeLine(ZPoint{W - 1, 0}, ZPoint{W - 1, H - 1});
        StrokeLine(ZPoint{W - 1, H - 1}, ZPoint{0, H - 1});
        StrokeLine(ZPoint{0, H - 1}, ZPoint{0, 0});
        return;
    }
    ZBitmap* image = mCurrentBitmap.get();
    // Inversion relies on four bytes a pixel with alpha last; an image in another layout, or
    // without pixels, is drawn as it is.
    if (mInvertedMode && On() && image->Pixels() && image->AlphaInfo() == kCGImageAlphaPremultipliedLast)
    {
        // The colours of the image on show, inverted (premultiplied: each channel becomes alpha minus
        // itself), made once per image.
        if (mInvertedSource != image || !mInvertedImage)
        {
            const long w = image->Width(), h = image->Height();
            boost::shared_ptr<ZBitmap> inverted(new ZBitmap(w, h, nullptr, true, true));
            inverted->LockPixels();
            // Rows are stepped by BytesPerRow, which may exceed 4 * w.
            const unsigned char* row = image->Pixels();
            for (long y = 0; y < h; y++, row += image->BytesPerRow())
                for (long x = 0; x < w; x++)
                {
                    // With alpha 200 a red of 50 becomes 150. Premultiplied channels do not exceed
                    // alpha, so the subtraction stays in range, and a fully transparent pixel
                    // stays 0.
                    const unsigned char* p = row + 4 * x;
                    inverted->SetPixel(x, y, ZColor{uint8_t(p[3] - p[0]), uint8_t(p[3] - p[1]),
                                                    uint8_t(p[3] - p[2]), p[3]});
                }
            inverted->UnlockPixels();
            mInvertedImage = inverted;
            mInvertedSource = image;
        }
        // mInvertedImage keeps the copy while the button is off, so turning on again with the same
        // image reuses it.
        image = mInvertedImage.get();
    }
    DrawBitmap(image, ZPoint{0, 0});
}

} // namespace orvel
