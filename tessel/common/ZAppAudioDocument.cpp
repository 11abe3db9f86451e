/*
 * SetAudioEDL replaces the held ZAudioEDL without marking the document dirty; AudioEDLChanged does
 * the marking.
 */
#include "tessel/common/ZAppAudioDocument.h"

#include "tessel/common/ZAudioEDL.h"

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
