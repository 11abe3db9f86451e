#pragma once
// Undo records of audio documents that work through the document's elements: the end marker's and
// the playhead's position, and the audio selection (start, end and selected channels), which also
// follows the selection live while the user drags it; and the edit of a range of the audio, which
// swaps the document's whole edit decision list.
// Thread: main thread (elements notify their targets through their loopers).

#include "tessel/core/ZMemo.h"
#include "tessel/core/ZVector.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZAppAudioDocument;
class ZAudioEDL;
class ZElement;
class ZString;

// The position of one ZPOS element: the first Apply sets the given position, the next restores
// the one the element had when the memo was made, and so on.
class ZPositionMemo : public ZMemo
{
public:
    ZPositionMemo(boost::shared_ptr<ZElement> element, int64_t position);
    void Apply() override;

private:
    boost::shared_ptr<ZElement> mElement;
    int64_t mGivenPosition;
    int64_t mCapturedPosition;
    bool mToggle = false;
};

class ZEndMarkerPositionMemo : public ZPositionMemo
{
public:
    using ZPositionMemo::ZPositionMemo;
};

class ZPlayheadPositionMemo : public ZPositionMemo
{
public:
    using ZPositionMemo::ZPositionMemo;
};

class ZSelectAudioMemo : public ZMemo
{
public:
    // Records the selection the three elements hold now (start and end ZPOS, channel choices
    // carrying a bool each).
    ZSelectAudioMemo(boost::shared_ptr<ZElement> start, boost::shared_ptr<ZElement> end,
                     boost::shared_ptr<ZElement> channels);
    // Until the first Apply: puts the selection in place and records it as the new state.
    // Returns whether it did.
    virtual bool LiveTrack(int64_t start, int64_t end, ZVector<bool> channels);
    // Ends live tracking; alternately puts the new and the old selection in place.
    void Apply() override;

private:
    void PutInPlace(int64_t start, int64_t end, const ZVector<bool>& channels);

    boost::shared_ptr<ZElement> mStartElement;
    boost::shared_ptr<ZElement> mEndElement;
    boost::shared_ptr<ZElement> mChannelsElement;
    int64_t mNewStart;
    int64_t mNewEnd;
    int64_t mOldStart;
    int64_t mOldEnd;
    ZVector<bool> mNewChannels;
    ZVector<bool> mOldChannels;
    bool mToggle = false;
    bool mLive = true;
};

// An edit of a range of a document's audio: the first Apply hands the document the first list, the
// next the second, and so on, each followed by the document's change call. The name and the range
// are what the creator labels and bounds the edit with; the swap does not read them.
class ZEditAudioRangeMemo : public ZMemo
{
public:
    // document is not owned and must outlive the memo.
    ZEditAudioRangeMemo(boost::shared_ptr<ZString> name, ZAppAudioDocument* document, int64_t start,
                        int64_t end, boost::shared_ptr<ZAudioEDL> first, boost::shared_ptr<ZAudioEDL> second);
    void Apply() override;

private:
    ZAppAudioDocument* mDocument;
    boost::shared_ptr<ZAudioEDL> mFirstEDL;
    boost::shared_ptr<ZAudioEDL> mSecondEDL;
    int64_t mStart;
    int64_t mEnd;
    bool mToggle = false;
};

} // namespace orvel
