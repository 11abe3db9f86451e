/*
 * Swaps document state back and forth for undo and redo. Each memo holds two states and a toggle:
 * Apply puts one state in place and flips the toggle, so repeated calls alternate between them.
 * The position and selection memos take the old state from the elements when they are constructed,
 * so they must be made before the change they record. The selection memo can also be fed new
 * states until its first Apply.
 */
#include "tessel/audiomemos/ZAudioMemos.h"

#include "tessel/documents/ZAppAudioDocument.h"
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/core/ZDebug.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZString.h"

namespace orvel
{

ZPositionMemo::ZPositionMemo(boost::shared_ptr<ZElement> element, int64_t position)
    : mElement(element), mGivenPosition(position), mCapturedPosition(element->GetZPos())
{
}

void ZPositionMemo::Apply()
{
    // With the element at 100 and a given position of 250, successive calls set 250, 100, 250 and
    // so on.
    mElement->SetZPos(mToggle ? mCapturedPosition : mGivenPosition);
    mToggle = !mToggle;
}

ZSelectAudioMemo::ZSelectAudioMemo(boost::shared_ptr<ZElement> start, boost::shared_ptr<ZElement> end,
                                   boost::shared_ptr<ZElement> channels)
    : mStartElement(start), mEndElement(end), mChannelsElement(channels)
{
    mOldStart = mNewStart = mStartElement->GetZPos();
    mOldEnd = mNewEnd = mEndElement->GetZPos();
    for (long i = 0; i < mChannelsElement->CountDiscreteValues(); i++)
    {
        bool flag = false;
        mChannelsElement->GetDiscreteData<bool>(i, flag);
        mOldChannels.AddItem(flag);
    }
}

bool ZSelectAudioMemo::LiveTrack(int64_t start, int64_t end, ZVector<bool> channels)
{
    // After the first Apply the recorded states are fixed; a late drag update is refused before it
    // touches an element.
    if (!mLive)
        return false;
    mStartElement->SetZPos(start);
    mEndElement->SetZPos(end);
    // The old choices go first because the loop only appends; without this each drag step would
    // lengthen the channel list.
    mChannelsElement->RemoveDiscreteValues(true);
    mNewChannels.RemoveAll();
    for (long i = 0; i < channels.CountItems(); i++)
    {
        mChannelsElement->AddDiscreteValue<bool>(boost::shared_ptr<ZString>(new ZString("Channel")),
                                                 channels.ItemAt(i));
        mNewChannels.AddItem(channels.ItemAt(i));
    }
    mNewStart = start;
    mNewEnd = end;
    return true;
}

// Appends the channel flags without clearing, so the caller must have emptied the channels element
// first, as Apply does.
void ZSelectAudioMemo::PutInPlace(int64_t start, int64_t end, const ZVector<bool>& channels)
{
    mStartElement->SetZPos(start);
    mEndElement->SetZPos(end);
    for (long i = 0; i < channels.CountItems(); i++)
        mChannelsElement->AddDiscreteValue<bool>(boost::shared_ptr<ZString>(new ZString("Channel")),
                                                 channels.ItemAt(i));
}

void ZSelectAudioMemo::Apply()
{
    mChannelsElement->RemoveDiscreteValues(true);
    mLive = false;
    if (!mToggle)
        PutInPlace(mNewStart, mNewEnd, mNewChannels);
    else
        PutInPlace(mOldStart, mOldEnd, mOldChannels);
    mToggle = !mToggle;
}

ZEditAudioRangeMemo::ZEditAudioRangeMemo(boost::shared_ptr<ZString>, ZAppAudioDocument* document,
                                         int64_t start, int64_t end, boost::shared_ptr<ZAudioEDL> first,
                                         boost::shared_ptr<ZAudioEDL> second)
    : mDocument(document), mFirstEDL(first), mSecondEDL(second), mStart(start), mEnd(end)
{
    ZASSERT(mDocument);
}

void ZEditAudioRangeMemo::Apply()
{
    // The list is swapped before the change call, so whatever reacts to that call finds the new
    // list in the document.
    mDocument->SetAudioEDL(mToggle ? mSecondEDL : mFirstEDL);
    mDocument->AudioEDLChanged();
    mToggle = !mToggle;
}

} // namespace orvel
