#include "tessel/documents/ZPrefsDocument.h"

#include "tessel/core/ZDictionary.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"

#include <cstring>

namespace orvel
{

ZPrefsDocument::ZPrefsDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZDocument(xml, looper)
{
    if (auto dictionary = xml->GetChildElement("dictionary", 0))
        mDictionary.reset(new ZDictionary(dictionary, Looper()));
}

ZPrefsDocument::~ZPrefsDocument()
{
    mDictionary.reset();
}

bool ZPrefsDocument::IsA(const char* className)
{
    return className &&
           (std::strcmp(className, "ZPrefsDocumentClass") == 0 ||
            std::strcmp(className, "ZHandlerClass") == 0 || std::strcmp(className, "ZObject") == 0);
}

void ZPrefsDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Hand-ons to a manager the application lacks are skipped.
    switch (message->what)
    {
    case ZELEMENTCHANGED:
        ElementChanged(message);
        if (ZHandler* audio = AudioManagerHandler(App()))
            audio->HandleZMessage(message);
        break;
    case ZPREFSCHANGED:
        ApplyPreferences();
        if (ZHandler* windows = WindowManagerHandler(App()))
            windows->HandleZMessage(message);
        if (ZHandler* audio = AudioManagerHandler(App()))
            audio->HandleZMessage(message);
        break;
    case ZRESET:
        RestoreValues();
        break;
    default:
        break;
    }
}

bool ZPrefsDocument::OpenDocument(boost::shared_ptr<ZFile> file)
{
    return !file;
}

void ZPrefsDocument::SaveDocument(boost::shared_ptr<ZFile>) {}

void ZPrefsDocument::ElementChanged(boost::shared_ptr<ZMessage>) {}

void ZPrefsDocument::ApplyPreferences() {}

void ZPrefsDocument::RestoreValues() {}

} // namespace orvel
