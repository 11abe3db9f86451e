#include "tessel/documents/ZAppAudioDocument.h"

#include "tessel/audio/ZAudioEDL.h"

namespace orvel
{

void ZAppAudioDocument::SetAudioEDL(boost::shared_ptr<ZAudioEDL> edl)
{
    mAudioEDL = edl;
}

void ZAppAudioDocument::AudioEDLChanged()
{
    SetDirty(true);
}

} // namespace orvel
