#pragma once
// An edit decision list: audio data computed from a layered list of edits over other audio data.
// Cutting, copying, pasting, slipping and layering change edits only, never samples, and the
// editing operations return new lists, leaving this one unchanged.
// Thread: no lock of its own; each vector locks its single changes. The user serialises reads (one
// read position) and changes.

#include "tessel/audio/ZAudioData.h"
#include "tessel/core/ZRange.h"
#include "tessel/core/ZVector.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZAudioEdit;
class ZUniqueId;

class ZAudioEDL : public ZAudioData
{
public:
    // A fixed underlying type: values outside the four are stored and refused when read.
    enum ZEDLMixType : long
    {
        SILENT = 0,
        SUM = 1,
        LAYERED = 2,
        BYONSET = 3
    };
    static constexpr long kReduxReduceBy = 256;

    ZAudioEDL();
    // One edit playing the whole source from frame 0.
    explicit ZAudioEDL(boost::shared_ptr<ZAudioData> source);
    // One edit playing sourceRange of source at destRange (the destination comes after the source).
    ZAudioEDL(boost::shared_ptr<ZAudioData> source, boost::shared_ptr<ZRange> destRange,
              boost::shared_ptr<ZRange> sourceRange);
    // New edits sharing other's sources, in other's layer order; shares other's identity.
    ZAudioEDL(const ZAudioEDL& other, zfilemode mode);
    ~ZAudioEDL() override;

    ZAudioData* Copy(zfilemode mode) override;
    // Refused: a list has no closed state and cannot be written.
    void Close() override;
    zfilemode Mode() const override { return mMode; }
    int64_t GetTotalFrames() const override { return mTotalFrames; }
    int64_t GetPosition() const override { return mPosition; }
    // Holds the position within 0 .. frame count - 1.
    void SetPosition(int64_t frame) override;
    void SetNumChannels(long channels) override { ZAudioData::SetNumChannels(channels); }
    // The mixdown of the edits for frames frames from position (0 or more) or the current position.
    // Returns frames; uncovered frames are silence. The mode BYONSET has no mixdown: it throws
    // ZException -2 "Implement ZAudioEDL BYONSET mixdown\n", as does a mode outside the four
    // ("Undefined ZAudioEDL mixdown mode\n").
    unsigned long ReadBufferArray(ZBuffer** buffers, long channels, unsigned long frames,
                                  int64_t position) override;
    unsigned long WriteBufferArray(ZBuffer** buffers, long channels, unsigned long frames) override;

    // The frame count becomes the greatest destination end (0 without edits).
    virtual void UpdateFrameCount();
    // Splits at range: intersecting gets the pieces inside, divergent those outside, at their
    // positions.
    virtual void GetIntersectingAndDivergentEDLs(boost::shared_ptr<ZRange> range,
                                                 boost::shared_ptr<ZAudioEDL>& intersecting,
                                                 boost::shared_ptr<ZAudioEDL>& divergent);
    // Moves every edit lying wholly inside range by offset.
    virtual void SlipRangeByOffset(boost::shared_ptr<ZRange> range, int64_t offset);
    // remainder: the list without range, the gap closed; cut: the part inside range, starting at 0.
    virtual void CCPCut(boost::shared_ptr<ZRange> range, boost::shared_ptr<ZAudioEDL>& remainder,
                        boost::shared_ptr<ZAudioEDL>& cut);
    // copy: the part inside range, starting at 0.
    virtual void CCPCopy(boost::shared_ptr<ZRange> range, boost::shared_ptr<ZAudioEDL>& copy);
    // result: the list with range replaced by clip (at range's start, on top of every layer).
    virtual void CCPPaste(boost::shared_ptr<ZRange> range, boost::shared_ptr<ZAudioEDL> clip,
                          boost::shared_ptr<ZAudioEDL>& result);
    // On top of the layers / at the bottom; neither sorts nor updates the frame count.
    virtual void PrependEdit(boost::shared_ptr<ZAudioEdit> edit);
    virtual void AppendEdit(boost::shared_ptr<ZAudioEdit> edit);
    // The share of edits whose overview is complete; asking starts the builds.
    virtual float GetReduxPercentDone() const;
    virtual long GetReduxReduceBy() const { return kReduxReduceBy; }
    virtual void SetMixMode(ZEDLMixType mode) { mMixMode = mode; }
    virtual void SetBlendingMode(bool on) { mBlending = on; }
    // Moves the top edit at frame one layer down.
    virtual void EditAtPositionPushback(int64_t frame);
    // These three take a frame and do nothing: only Pushback reorders the layers.
    virtual void EditAtPositionPushToBottom(int64_t) {}
    virtual void EditAtPositionBringForward(int64_t) {}
    virtual void EditAtPositionBringToFront(int64_t) {}
    // Appends the edits overlapping range (their blended ranges when blended), top layer first.
    virtual bool GetOrderedEditsInRange(boost::shared_ptr<ZRange> range,
                                        ZVector<boost::shared_ptr<ZAudioEdit>>& edits, bool blended) const;
    // The top edit holding frame, and the span around frame that the edits above leave it.
    virtual bool GetTopEditAtPosition(int64_t frame, boost::shared_ptr<ZAudioEdit>& edit,
                                      boost::shared_ptr<ZRange>& span);
    // Puts copies of other's edits on top of this list's edits.
    virtual void Subsume(boost::shared_ptr<ZAudioEDL> other);

    ZEDLMixType GetMixMode() const { return mMixMode; }
    bool GetBlendingMode() const { return mBlending; }
    boost::shared_ptr<ZUniqueId> GetUniqueId() const { return mUniqueId; }
    long CountEdits() const { return mEditHierarchy.CountItems(); }
    // Layer order: 0 is the top layer.
    boost::shared_ptr<ZAudioEdit> EditAtLayer(long index) const { return mEditHierarchy.ItemAt(index); }
    // Start order (after construction and cut).
    boost::shared_ptr<ZAudioEdit> EditInStartOrder(long index) const { return mAudioEdits.ItemAt(index); }

private:
    void SortAudioEdits();
    boost::shared_ptr<ZAudioEDL> MakeEmptyLike() const;
    void AdoptFormatOf(const boost::shared_ptr<ZAudioData>& source);

    ZVector<boost::shared_ptr<ZAudioEdit>> mAudioEdits;
    ZVector<boost::shared_ptr<ZAudioEdit>> mEditHierarchy;
    int64_t mPosition = 0;
    int64_t mTotalFrames = 0;
    zfilemode mMode = 1;
    ZEDLMixType mMixMode = LAYERED;
    bool mBlending = true;
    boost::shared_ptr<ZUniqueId> mUniqueId;
};

} // namespace orvel
