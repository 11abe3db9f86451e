#pragma once
// The application's paste history: the clips of copied audio, oldest first, each an edit decision
// list. A copying push writes the copied range, with up to the longest crossfade of the source's
// audio on either side, into a temporary raw file and keeps a clip that plays the range out of it;
// the file is deleted when its clip leaves the history.
// Thread: pushes, resets and reads on the main thread; the clip's overview builds on its own thread.

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"

#include <boost/shared_ptr.hpp>
#include <mutex>
#include <vector>

namespace orvel
{

class ZAudioEDL;
class ZFile;
class ZRange;

class ZPasteDataManager : private ZHandler
{
public:
    // The history depth is the "history" of the first <pasteattributes> child (1 without one).
    ZPasteDataManager(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Drops every clip and deletes every temporary file.
    ~ZPasteDataManager() override;

    virtual long GetNumAvailable();
    // Drops every clip and deletes the temporary files of the copied ones.
    virtual void Reset();
    // Without copy, keeps edl itself. With copy, keeps a copy of range of edl in a temporary file;
    // a failure or a cancel is reported in an alert and answers -1, leaving nothing behind.
    virtual long long PushData(boost::shared_ptr<ZAudioEDL> edl, boost::shared_ptr<ZRange> range, bool copy);
    // The clip pushed last; null when the history is empty.
    virtual boost::shared_ptr<ZAudioEDL> GetData() const;
    // Clips carry no identifier: always throws ZException -2.
    virtual boost::shared_ptr<ZAudioEDL> GetDataById(unsigned long long id);

    long HistoryDepth() const { return mHistoryDepth; }
    // The temporary files of the clips in the history, oldest first.
    std::vector<boost::shared_ptr<ZFile>> TemporaryFiles() const;

private:
    // Writes the copy; throws on any failure, with what it made already recorded in `file`.
    boost::shared_ptr<ZAudioEDL> Copy(const boost::shared_ptr<ZAudioEDL>& edl,
                                      const boost::shared_ptr<ZRange>& range, boost::shared_ptr<ZFile>& file);
    static void Discard(const boost::shared_ptr<ZFile>& file);

    struct CopiedClip
    {
        boost::shared_ptr<ZAudioEDL> clip;
        boost::shared_ptr<ZFile> file;
    };

    long mHistoryDepth = 1;
    ZList<boost::shared_ptr<ZAudioEDL>> mClips{"paste clips"};
    mutable std::mutex mFilesLock;
    std::vector<CopiedClip> mFiles;
};

} // namespace orvel
