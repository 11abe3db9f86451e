#pragma once
// The file dialogs the document layer asks for a file to open or a place to save: the
// application's open and save dialogs. Each answers false when the user cancels, and true with
// file replaced by the chosen file otherwise; the save dialog hands the file open for writing.
// Thread: main thread (the dialogs are modal).

#include "tessel/common/ZList.h"
#include "tessel/common/ZString.h"

#include <boost/shared_ptr.hpp>

namespace platform::toolbox
{
struct Window;
}

namespace orvel
{

class ZApp;
class ZFile;
class ZFiletype;

bool AskOpenFile(ZApp* app, boost::shared_ptr<ZFile>& file, const ZString& title, const ZString& text,
                 const ZList<boost::shared_ptr<ZFiletype>>& types, platform::toolbox::Window* window);
bool AskSaveFile(ZApp* app, boost::shared_ptr<ZFile>& file, const ZString& title, const ZString& text,
                 const ZList<boost::shared_ptr<ZFiletype>>& types, boost::shared_ptr<ZFiletype> defaultType,
                 platform::toolbox::Window* window);

} // namespace orvel
