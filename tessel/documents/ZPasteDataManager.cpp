#include "tessel/documents/ZPasteDataManager.h"

#include "tessel/core/ZAlert.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/audio/ZAudioEdit.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZRange.h"
#include "tessel/audio/ZRawData.h"
#include "tessel/audio/ZRedux.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/document_files.h"
#include "tessel/core/ZFile.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <memory>

namespace orvel
{

namespace
{

// Frames moved per block, as the audio manager's bounce moves them.
constexpr unsigned long kBlockFrames = 512;

// Copies frames of source from first on into dest from its current position, then closes dest.
void CopyFrames(ZAudioData& source, ZAudioData& dest, int64_t first, int64_t frames)
{
    const long channels = source.GetNumChannels();
    std::vector<std::unique_ptr<ZBuffer>> owned;
    std::vector<ZBuffer*> buffers;
    for (long c = 0; c < channels; c++)
    {
        owned.emplace_back(new ZBuffer(kBlockFrames, "paste copy"));
        buffers.push_back(owned.back().get());
    }
    int64_t position = first;
    while (position < first + frames)
    {
        const auto want =
            static_cast<unsigned long>(std::min<int64_t>(kBlockFrames, first + frames - position));
        const unsigned long got = source.ReadBufferArray(buffers.data(), channels, want, position);
        if (got == 0)
            break;
        if (dest.WriteBufferArray(buffers.data(), channels, got) != got)
            ZTHROW(-1, "Unable to write the copied audio.");
        position += int64_t(got);
    }
    dest.Close();
}

} // namespace

ZPasteDataManager::ZPasteDataManager(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZHandler(xml, looper)
{
    if (auto attributes = xml->GetChildElement("pasteattributes", 0))
        mHistoryDepth = attributes->GetInt32("history");
}

ZPasteDataManager::~ZPasteDataManager()
{
    mClips.RemoveAll();
    std::lock_guard<std::mutex> hold(mFilesLock);
    for (const CopiedClip& copied : mFiles)
        Discard(copied.file);
    mFiles.clear();
}

void ZPasteDataManager::Discard(const boost::shared_ptr<ZFile>& file)
{
    // A clip still held elsewhere keeps reading: its raw data holds the file open.
    try
    {
        file->Close();
    }
    catch (const ZException&)
    {
    }
    file->Delete();
}

long ZPasteDataManager::GetNumAvailable()
{
    return mClips.CountItems();
}

void ZPasteDataManager::Reset()
{
    mClips.RemoveAll();
    std::lock_guard<std::mutex> hold(mFilesLock);
    for (const CopiedClip& copied : mFiles)
        Discard(copied.file);
    mFiles.clear();
}

boost::shared_ptr<ZAudioEDL> ZPasteDataManager::GetData() const
{
    const long count = mClips.CountItems();
    return count > 0 ? mClips.ItemAt(count - 1) : boost::shared_ptr<ZAudioEDL>();
}

boost::shared_ptr<ZAudioEDL> ZPasteDataManager::GetDataById(unsigned long long)
{
    ZTHROW(-2, "Implement ZPasteDataManager::GetDataById()\n");
}

std::vector<boost::shared_ptr<ZFile>> ZPasteDataManager::TemporaryFiles() const
{
    std::lock_guard<std::mutex> hold(mFilesLock);
    std::vector<boost::shared_ptr<ZFile>> files;
    for (const CopiedClip& copied : mFiles)
        files.push_back(copied.file);
    return files;
}

boost::shared_ptr<ZAudioEDL> ZPasteDataManager::Copy(const boost::shared_ptr<ZAudioEDL>& edl,
                                                     const boost::shared_ptr<ZRange>& range,
                                                     boost::shared_ptr<ZFile>& file)
{
    if (!edl || !range)
        ZTHROW(-1, "Nothing to copy.");
    file = ZFile::CreateTempFile(ZString("raw"));
    if (!file)
        ZTHROW(-1, "Unable to create temporary file");
    const std::string path = DocumentFilePath(file);
    const float rate = edl->GetSampleRate();
    const long channels = edl->GetNumChannels();
    const long bytes = edl->GetBytesPerSample();
    boost::shared_ptr<ZRawData> writer(new ZRawData(path, rate, channels, bytes, 2));
    writer->AddRegionLoopMarkerInfoForSave(edl, range);
    writer->WriteRegionsLoopsAndMarkers();

    // Up to the longest crossfade of the source on either side; before the first frame there is
    // nothing to keep, so the lead-in is what lies between frame 0 and the range.
    const int64_t margin = int64_t(ZAudioBlend::gMaxAudioBlendFrameCount);
    const int64_t length = std::max<int64_t>(range->Length(), 0);
    const int64_t first = std::max<int64_t>(range->Start() - margin, 0);
    const int64_t leadIn = range->Start() - first;
    CopyFrames(*edl, *writer, first, leadIn + length + margin);

    boost::shared_ptr<ZRawData> reader(new ZRawData(path, rate, channels, bytes, 1));
    boost::shared_ptr<ZRange> destination(new ZRange(0, length));
    boost::shared_ptr<ZRange> source(new ZRange(leadIn, leadIn + length));
    boost::shared_ptr<ZAudioEDL> clip(new ZAudioEDL(reader, destination, source));
    boost::shared_ptr<ZAudioEdit> edit;
    boost::shared_ptr<ZRange> editRange;
    // A clip shorter than two frames has no edit at frame 1 to draw an overview for.
    if (clip->GetTopEditAtPosition(1, edit, editRange) && edit)
        if (auto overview = edit->GetReduxSource())
            overview->Build();
    return clip;
}

long long ZPasteDataManager::PushData(boost::shared_ptr<ZAudioEDL> edl, boost::shared_ptr<ZRange> range,
                                      bool copy)
{
    if (!copy)
    {
        mClips.AddItem(edl);
        return 0;
    }
    boost::shared_ptr<ZFile> file;
    boost::shared_ptr<ZAudioEDL> clip;
    try
    {
        clip = Copy(edl, range, file);
    }
    catch (...)
    {
        bool cancelled = false;
        try
        {
            throw;
        }
        catch (const ZException& e)
        {
            cancelled = e.Code() == 6;
        }
        catch (...)
        {
        }
        if (file)
            Discard(file);
        ZAlert::ShowAlert(
            kZAlertError, false, ZString("Copy Failed"),
            ZString(cancelled ? "The copy was cancelled." : "Copy failed due to file system error."));
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(mFilesLock);
        mFiles.push_back({clip, file});
    }
    mClips.AddItem(clip);
    return 0;
}

} // namespace orvel
