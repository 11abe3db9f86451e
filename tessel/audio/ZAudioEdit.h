#pragma once
// One edit of an edit decision list: which frames of which audio source (the source range) play
// where on the list's frame line (the destination range), which source channel feeds each output
// channel, and whether and with which crossfade each edge blends with what lies beneath.
// Thread: no lock; calls on one edit, and reads of edits sharing a source, are serialised by the
// caller (a read positions the source, then reads it).

#include "tessel/audio/ZAudioData.h"
#include "tessel/core/ZRange.h"
#include "tessel/core/ZVector.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZAudioBlend;
class ZBuffer;
class ZPreferenceManager;
class ZRedux;

// How new edits read the crossfade settings of the application's preference manager. The manager
// belongs to the document layer, which builds on this library, so that layer installs the lookup
// when it registers its classes; without it edits take the default crossfade and blend.
// Thread: installed before any edit is made; then only read.
class ZAudioEditPreferences
{
public:
    virtual ~ZAudioEditPreferences() = default;
    // Each answers true and sets value when the manager's current preferences hold the setting.
    virtual bool FindBlend(ZPreferenceManager* manager, const char* name,
                           boost::shared_ptr<ZAudioBlend>& value) = 0;
    virtual bool FindBool(ZPreferenceManager* manager, const char* name, bool& value) = 0;

    // The installed lookup; null while the document layer is not part of the program.
    static ZAudioEditPreferences* Installed();
    static void Install(ZAudioEditPreferences* preferences);
};

class ZAudioEdit
{
public:
    static constexpr long kReduxFramesPerPoint = 256;

    // Plays sourceRange of source at destRange; output channel i reads source channel channelMap[i].
    ZAudioEdit(boost::shared_ptr<ZAudioData> source, boost::shared_ptr<ZRedux> overview,
               boost::shared_ptr<ZRange> destRange, boost::shared_ptr<ZRange> sourceRange,
               const ZVector<long>& channelMap);
    // The whole source at frame 0, every channel to itself.
    ZAudioEdit(boost::shared_ptr<ZAudioData> source, boost::shared_ptr<ZRedux> overview);
    // No source; both ranges start at -1 with length 1.
    ZAudioEdit();
    // Shares the source and its overview (making the overview of other first when it has none);
    // copies ranges, crossfades, edge flags and channel map. The mode is not used.
    ZAudioEdit(ZAudioEdit& other, zfilemode mode);
    virtual ~ZAudioEdit();
    ZAudioEdit(const ZAudioEdit&) = delete;
    ZAudioEdit& operator=(const ZAudioEdit&) = delete;

    virtual ZAudioEdit* Copy(zfilemode mode);

    // Writes the material of destination frames [position, position + frames), channel-mapped;
    // unmapped outputs are zeroed. Source frames before 0 read as silence. Returns the frames the
    // read delivered.
    virtual unsigned long ReadBufferArray(ZBuffer** buffers, long numBuffers, unsigned long frames,
                                          int64_t position);
    // Blends the edit over what buffers already hold for request: body replaced, left zone fading
    // in, right zone fading out, both counted from the zone's start. Returns the work length.
    virtual unsigned long ReadBlendedBufferArray(ZBuffer** buffers, long numBuffers,
                                                 boost::shared_ptr<ZRange> request,
                                                 boost::shared_ptr<ZRange> clip);

    // Fresh copies: changing them leaves the edit alone.
    virtual boost::shared_ptr<ZRange> GetSourceRange();
    virtual boost::shared_ptr<ZRange> GetDestRange();
    // The destination range widened by each blending edge's crossfade length.
    virtual boost::shared_ptr<ZRange> GetBlendedRange();
    virtual boost::shared_ptr<ZAudioData> GetAudioSource() { return mAudioSource; }
    // Made on first use (256 frames per point).
    virtual boost::shared_ptr<ZRedux> GetReduxSource();
    virtual bool GetLeftBlending() const { return mLeftBlending; }
    virtual bool GetRightBlending() const { return mRightBlending; }
    virtual ZVector<long> GetChannelMapping() const { return ZVector<long>(mChannelMap); }
    virtual boost::shared_ptr<ZRange> MapDestRangeToSource(boost::shared_ptr<ZRange> range);
    virtual boost::shared_ptr<ZRange> MapSourceRangeToDest(boost::shared_ptr<ZRange> range);
    // Empty pointers are ignored; a copy is stored.
    virtual void SetSourceRange(boost::shared_ptr<ZRange> range);
    virtual void SetDestRange(boost::shared_ptr<ZRange> range);
    // Plays a read-write copy of source from now on; data that makes no copy leaves the old source.
    virtual void SetAudioSource(boost::shared_ptr<ZAudioData> source);
    virtual void SetLeftBlending(bool on) { mLeftBlending = on; }
    virtual void SetRightBlending(bool on) { mRightBlending = on; }
    virtual void SetChannelMapOffset(long offset);
    virtual void SetChannelMap(long index, long channel);

    boost::shared_ptr<ZAudioBlend> GetLeftBlend() const { return mLeftBlend; }
    boost::shared_ptr<ZAudioBlend> GetRightBlend() const { return mRightBlend; }

    // True when a starts before b: each edit's start is its blended start when its left edge blends.
    static bool compareStartTimes(const boost::shared_ptr<ZAudioEdit>& a,
                                  const boost::shared_ptr<ZAudioEdit>& b);

private:
    void TakeBlendPreferences();
    int64_t LeftBlendFrames();
    int64_t RightBlendFrames();

    boost::shared_ptr<ZAudioData> mAudioSource;
    boost::shared_ptr<ZRedux> mReduxSource;
    boost::shared_ptr<ZRange> mSourceRange;
    boost::shared_ptr<ZRange> mDestRange;
    ZVector<long> mChannelMap;
    boost::shared_ptr<ZAudioBlend> mLeftBlend;
    boost::shared_ptr<ZAudioBlend> mRightBlend;
    bool mLeftBlending = true;
    bool mRightBlending = true;
};

} // namespace orvel
