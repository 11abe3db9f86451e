#pragma once
// An audio document that plays an edit decision list: the list it holds now, which audio edits
// and their undo records hand over whole.
// Thread: main thread.

#include "tessel/documents/ZAudioDocument.h"

namespace orvel
{

class ZAudioEDL;

class ZAppAudioDocument : public ZAudioDocument
{
public:
    using ZAudioDocument::ZAudioDocument;

    // Makes edl the current edit decision list, shared with the caller; an empty pointer leaves
    // the document without one.
    virtual void SetAudioEDL(boost::shared_ptr<ZAudioEDL> edl);
    virtual boost::shared_ptr<ZAudioEDL> GetAudioEDL() const { return mAudioEDL; }
    // Called after the list changed hands: the document now differs from its file.
    virtual void AudioEDLChanged();

private:
    boost::shared_ptr<ZAudioEDL> mAudioEDL;
};

} // namespace orvel
