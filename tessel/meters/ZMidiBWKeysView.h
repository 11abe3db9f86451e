#pragma once
// The piano keyboard wired to the application's MIDI manager: it joins the manager's targets when it
// is built, lights a key for every note on it receives and clears it for every note off, and re-sends
// every note, controller, program change and pitch bend it receives, and every note played on it
// with the mouse, to the manager's connected destinations (a MIDI thru with a keyboard display).
// Registered under its bare class name, "ZMidiBWKeysView". An application without a MIDI manager
// (one whose GetMidiManager throws) cannot build it.
// Thread: messages arrive through the view's looper, on the thread that drains it, never on the MIDI
// thread; mouse playing on the window's thread.

#include "tessel/meters/ZBWKeys.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace orvel
{

class ZMidiManager;

class ZMidiBWKeysView : public ZBWKeys
{
public:
    // Builds the keyboard, then joins the targets of the application's manager. The exception of
    // GetMidiManager leaves the constructor, and no view is made.
    ZMidiBWKeysView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    // Leaves the targets of the manager it joined, so no message is posted to it afterwards.
    ~ZMidiBWKeysView() override;

    // ZMIDINOTEON and ZMIDINOTEOFF play the key; ZMIDICONTROLLER, ZMIDIPITCHBEND and
    // ZMIDIPROGRAMCHANGE are re-sent; each needs "Amount", "Channel", "Which", "BigAmount" and
    // "Timestamp" (ZException -1 naming the first one missing). Every other code is the view's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZMidiBWKeysView"); }
    // The keyboard's Note, then the note's new state sent through the manager (a note on with the
    // velocity, a note off with 0). A note number above 127 is no MIDI note: nothing happens.
    void Note(bool on, unsigned char key, unsigned char channel, unsigned char velocity) override;

private:
    // The application's manager, asked afresh; empty for a view without an application.
    boost::shared_ptr<ZMidiManager> Manager();

    // The manager whose targets this view joined; it may go before the view does.
    boost::weak_ptr<ZMidiManager> mJoined;
};

} // namespace orvel
