/*
 * Turns incoming MIDI messages into key changes and sends them on through the manager. The
 * constructor joins the manager's targets and the destructor leaves them. In between,
 * HandleZMessage unpacks a message and routes it: notes go through Note, which updates the key
 * state first and then sends that state, while controllers, pitch bends and program changes go
 * straight to the manager.
 */
#include "tessel/meters/ZMidiBWKeysView.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/midi/ZMidiManager.h"

namespace orvel
{

ZMidiBWKeysView::ZMidiBWKeysView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZBWKeys(element, looper)
{
    if (boost::shared_ptr<ZMidiManager> manager = Manager())
    {
        // The manager is given a bare this, so the join is remembered in mJoined. The destructor
        // then leaves the same manager, whatever the application would answer by that time.
        manager->AddTarget(this);
        mJoined = manager;
    }
}

ZMidiBWKeysView::~ZMidiBWKeysView()
{
    if (boost::shared_ptr<ZMidiManager> manager = mJoined.lock())
        manager->RemoveTarget(this);
}

boost::shared_ptr<ZMidiManager> ZMidiBWKeysView::Manager()
{
    ZApp* app = App();
    return app ? app->GetMidiManager() : boost::shared_ptr<ZMidiManager>();
}

void ZMidiBWKeysView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    boost::shared_ptr<ZMidiManager> manager = Manager();
    const long what = message->what;
    // Other codes leave here, before the field checks below, which would throw for a message that
    // lacks the MIDI fields.
    if (what != ZMIDINOTEON && what != ZMIDINOTEOFF && what != ZMIDIPROGRAMCHANGE && what != ZMIDICONTROLLER &&
        what != ZMIDIPITCHBEND)
    {
        ZBWKeys::HandleZMessage(message);
        return;
    }
    unsigned char amount = 0, channel = 0, which = 0;
    unsigned short bigAmount = 0;
    unsigned long long timeStamp = 0;
    if (!message->FindObject("Amount", amount))
        ZTHROW(-1, "Couldn't find amount in Message");
    if (!message->FindObject("Channel", channel))
        ZTHROW(-1, "Couldn't find channel in Message");
    if (!message->FindObject("Which", which))
        ZTHROW(-1, "Couldn't find which in Message");
    if (!message->FindObject("BigAmount", bigAmount))
        ZTHROW(-1, "Couldn't find bigamount in Message");
    // The timestamp must be present but is not passed on. The five lookups come before the switch,
    // so an incomplete message throws before a key changes or anything is sent.
    if (!message->FindObject("Timestamp", timeStamp))
        ZTHROW(-1, "Couldn't find timestamp in Message");
    switch (what)
    {
    case ZMIDINOTEON:
        Note(true, which, channel, amount);
        break;
    case ZMIDINOTEOFF:
        Note(false, which, channel, amount);
        break;
    case ZMIDICONTROLLER:
        if (manager)
            manager->Controller(which, channel, amount);
        break;
    case ZMIDIPITCHBEND:
        if (manager)
            manager->PitchBend(which, channel, bigAmount);
        break;
    // The filter above lets five codes through and four have their own case. A code added to the
    // filter alone would be sent as a program change.
    default: // ZMIDIPROGRAMCHANGE
        if (manager)
            manager->ProgramChange(which, channel, amount);
        break;
    }
}

void ZMidiBWKeysView::Note(bool on, unsigned char key, unsigned char channel, unsigned char velocity)
{
    // The key indexes mNoteOn below, and an unsigned char can reach 255, so the range check has to
    // come first.
    if (key >= kNotes)
        return;
    // The base call comes first because the state sent below is read back from mNoteOn, not taken
    // from the on argument.
    ZBWKeys::Note(on, key, channel, velocity);
    if (boost::shared_ptr<ZMidiManager> manager = Manager())
        manager->PlayNote(mNoteOn[key], key, channel, velocity);
}

} // namespace orvel
