#include "tessel/common/document_dialogs.h"

namespace orvel
{

// The application's dialogs are not part of this build yet: every request reads as a cancel, so
// nothing is opened or written.

bool AskOpenFile(ZApp*, boost::shared_ptr<ZFile>&, const ZString&, const ZString&,
                 const ZList<boost::shared_ptr<ZFiletype>>&, platform::toolbox::Window*)
{
    return false;
}

bool AskSaveFile(ZApp*, boost::shared_ptr<ZFile>&, const ZString&, const ZString&,
                 const ZList<boost::shared_ptr<ZFiletype>>&, boost::shared_ptr<ZFiletype>,
                 platform::toolbox::Window*)
{
    return false;
}

} // namespace orvel
