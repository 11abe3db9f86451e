#include "tessel/documents/ZPreferenceManager.h"

#include "tessel/app/ZApp.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/core/ZColor.h"
#include "tessel/core/ZDictionary.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/core/ZMessage.h"
#include "tessel/documents/ZPrefsDocument.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

namespace orvel
{

ZPreferenceManager::ZPreferenceManager(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZHandler(xml, looper)
{
    auto child = xml->GetChildElement("documentmanager", 0);
    if (!child)
        ZTHROW(-1, "Couldn't find preferences document manager XML");
    mDocumentManager.reset(new ZFileDocumentManager(child, App()));
}

ZPreferenceManager::~ZPreferenceManager()
{
    mDocumentManager.reset();
}

void ZPreferenceManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZDOCUMENTNEW:
    case ZFILENEW:
    {
        boost::shared_ptr<ZString> name;
        if (!message->FindObject("filename", name))
            ZTHROW(-1, "Couldn't find NewFileName in message");
        mDocumentManager->HandleZMessage(message);
        break;
    }
    case ZPREFSCHANGED:
    case ZRESET:
        mDocumentManager->HandleZMessage(message);
        break;
    default:
        break;
    }
}

void ZPreferenceManager::Reset() {}

boost::shared_ptr<ZDocument> ZPreferenceManager::CurrentDocument()
{
    return mDocumentManager->Document(mDocumentManager->CurrentIndex());
}

template <typename T> bool ZPreferenceManager::FindPreferenceObject(const char* name, T& value) const
{
    auto document = boost::dynamic_pointer_cast<ZPrefsDocument>(
        mDocumentManager->Document(mDocumentManager->CurrentIndex()));
    if (!document || !document->Dictionary())
        return false;
    // The item model checks the type: an item of another kind answers false.
    return document->Dictionary()->FindObject(name, value);
}

template bool ZPreferenceManager::FindPreferenceObject<ZColor>(const char*, ZColor&) const;
template bool ZPreferenceManager::FindPreferenceObject<bool>(const char*, bool&) const;
template bool ZPreferenceManager::FindPreferenceObject<long>(const char*, long&) const;
template bool ZPreferenceManager::FindPreferenceObject<float>(const char*, float&) const;
template bool
ZPreferenceManager::FindPreferenceObject<boost::shared_ptr<ZString>>(const char*,
                                                                     boost::shared_ptr<ZString>&) const;
template bool ZPreferenceManager::FindPreferenceObject<boost::shared_ptr<ZAudioBlend>>(
    const char*, boost::shared_ptr<ZAudioBlend>&) const;

} // namespace orvel
