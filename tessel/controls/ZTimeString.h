#pragma once
// The time display: a label showing a play position of the current document as hours, minutes and
// seconds with one decimal ("00:01:5.3"). It follows the document's position element, named in its
// XML, whose value is a frame count, and the audio-format element "audioformat", whose value carries
// the frame rate; every change message divides the one by the other and shows the result. A format
// without a usable rate (none, or 0 or less) leaves the text as it was. The display leaves both
// elements' target lists when it is bound anew, when its document closes and when it goes.
// Made from XML as "ZTimeStringClass".
// Thread: the user-interface thread; the position element may change on any thread, and its changes
// arrive as posted messages.

#include "tessel/controls/ZStringView.h"
#include "tessel/drawing/ZTimeValue.h"

namespace orvel
{

class ZElement;

class ZTimeString : public ZStringView
{
public:
    // The label from the same XML; the position element's name from the last "element" child whose
    // "target" is "playpos" (its "name"); shows "00:00:0.0" centred.
    ZTimeString(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZTimeString() override;

    // The label's body, then an "element" child with "target" "playpos" and the position element's
    // name (left out when there is no name).
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZELEMENTCHANGED, about any element, shows the position again; the rest goes to the view.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZTimeStringClass"); }
    // Binds "audioformat" and the position element of the new document.
    void DocumentSet() override;
    void DocumentClosed() override;
    void TargetSet() override {}

    // The name is used at the next DocumentSet.
    void SetPlayPositionElementName(boost::shared_ptr<ZString>& name) { mPositionName = name; }

    boost::shared_ptr<ZElement> AudioFormatElement() const { return mAudioFormat; }
    boost::shared_ptr<ZElement> PositionElement() const { return mPosition; }

private:
    void LeaveElements();
    void Refresh();

    boost::shared_ptr<ZString> mPositionName;
    boost::shared_ptr<ZElement> mAudioFormat;
    boost::shared_ptr<ZElement> mPosition;
    ZTimeValue mTimeValue{0.0f};
};

} // namespace orvel
