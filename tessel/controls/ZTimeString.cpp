/*
 * Keeps a label in step with two document elements, a frame position and an audio format.
 * DocumentSet looks both up and adds this view as their target; a ZELEMENTCHANGED message from
 * then on makes Refresh read both again and rebuild the text. LeaveElements undoes the binding and
 * runs before each new one, on closing and on destruction.
 */
#include "tessel/controls/ZTimeString.h"

#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/elements/ZElement.h"

namespace orvel
{

ZTimeString::ZTimeString(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZStringView(xml, looper)
{
    for (int i = 0, n = int(xml->NumChildElements("element")); i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> child = xml->GetChildElement("element", i);
        if (!child->IsValue("target", "playpos"))
            continue;
        boost::shared_ptr<ZString> name = child->GetZString("name");
        // A matching child without a name stores an empty string, which DocumentSet and
        // ExtractBody treat as no position element.
        mPositionName = name ? name : boost::shared_ptr<ZString>(new ZString(""));
    }
    SetString(ZString("00:00:0.0"));
    SetAlignment(kZStringAlignCenter);
}

ZTimeString::~ZTimeString()
{
    LeaveElements();
}

void ZTimeString::LeaveElements()
{
    // The elements were given this view as a target, so it must be withdrawn before the references
    // are dropped or the view goes.
    if (mAudioFormat)
        mAudioFormat->RemoveTarget(this);
    if (mPosition)
        mPosition->RemoveTarget(this);
    mAudioFormat.reset();
    mPosition.reset();
}

void ZTimeString::DocumentSet()
{
    LeaveElements();
    ZDocument* document = Document();
    if (!document)
        return;
    ZElement* root = DocumentAsElement(document);
    boost::shared_ptr<ZElement> found;
    if (root->GetElement(ZString("audioformat"), found) && found)
    {
        mAudioFormat = found;
        mAudioFormat->AddTarget(this);
    }
    // Cleared so that the format element cannot be mistaken for the result of the second lookup.
    found.reset();
    if (mPositionName && mPositionName->Length() > 0 && root->GetElement(*mPositionName, found) && found)
    {
        mPosition = found;
        mPosition->AddTarget(this);
    }
}

void ZTimeString::DocumentClosed()
{
    LeaveElements();
}

void ZTimeString::Refresh()
{
    // A position element of another kind has no position: it reads as 0.
    long long position = 0;
    if (mPosition && mPosition->Type() == ZPOS)
        position = mPosition->GetZPos();
    if (mAudioFormat)
    {
        boost::shared_ptr<ZMessage> format;
        try
        {
            format = mAudioFormat->GetValue();
        }
        catch (const ZException&)
        {
            // An "audioformat" element that holds no message has no rate to read.
        }
        long rate = 1;
        if (format)
            format->FindObject("Framerate", rate);
        // The check also prevents a division by zero.
        if (format && rate > 0)
        {
            // Frames divided by frames per second give seconds: 2879730 at 44100 is 65.3, shown as
            // "00:01:5.3".
            mTimeValue.SetTime(float(position) / float(rate));
            boost::shared_ptr<ZString> text = mTimeValue.FractSMPTEString(1);
            SetString(*text);
        }
    }
    Invalidate();
}

void ZTimeString::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZELEMENTCHANGED)
    {
        Refresh();
        return;
    }
    ZStringView::HandleZMessage(message);
}

void ZTimeString::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZStringView::ExtractBody(element);
    if (!mPositionName || mPositionName->Length() == 0)
        return;
    boost::shared_ptr<ZXMLElement> child(new ZXMLElement("element"));
    child->AddAttr("target", "playpos");
    child->AddZString("name", *mPositionName);
    element->AddChildElement(child, 0);
}

} // namespace orvel
