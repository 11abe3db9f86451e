#include "tessel/documents/ZDocument.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZDebug.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/core/ZFiletype.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZTransactionManager.h"
#include "tessel/core/ZXMLElement.h"

#include <cstdlib>
#include <cstring>

namespace orvel
{

namespace
{
// Element choices apply their settings to the elements of their document: the document is a group
// element. Installed by every document made, so an element's document link names an element as soon
// as there is any document to name.
ZElement* DocumentElement(ZDocument* document)
{
    return document;
}
} // namespace

ZDocument::ZDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZElement(xml, looper)
{
    SetDocumentAsElementHook(&DocumentElement);
    try
    {
        if (auto elements = xml->GetChildElement("elements", 0))
        {
            ZApp* app = App();
            if (!app)
                ZTHROW(-1, "A document needs an application to build its elements.");
            for (long i = 0; i < elements->NumChildElements("element"); i++)
            {
                auto child = elements->GetChildElement("element", int(i));
                auto object = app->ClassRegistry()->ClassInstance(child->GetValue("class"), child);
                auto element = boost::dynamic_pointer_cast<ZElement>(object);
                if (!element)
                    ZTHROW(-1, "A document's <element> names a class that is not an element.");
                AddChildElement(element);
            }
        }
        if (auto managers = xml->GetChildElement("documentmanagers", 0))
            AddDocumentManagers(managers);
    }
    catch (...)
    {
        // The destructor does not run for a half-built document: release what it already owns.
        for (long i = 0; i < mDocumentManagers.CountItems(); i++)
            delete mDocumentManagers.ItemAt(i);
        mDocumentManagers.RemoveAll();
        throw;
    }
    mTransactionManager.reset(new ZTransactionManager);
}

ZDocument::~ZDocument()
{
    std::free(mType);
    mType = nullptr;
    RemoveAllTargets();
    for (long i = 0; i < mDocumentManagers.CountItems(); i++)
        delete mDocumentManagers.ItemAt(i);
    mDocumentManagers.RemoveAll();
    mTransactionManager.reset();
    mFileType.reset();
}

bool ZDocument::IsA(const char* className)
{
    return className &&
           (std::strcmp(className, "ZDocumentClass") == 0 || std::strcmp(className, "ZHandlerClass") == 0 ||
            std::strcmp(className, "ZObject") == 0);
}

bool ZDocument::OpenDocument(boost::shared_ptr<ZFile>)
{
    return false;
}

bool ZDocument::AboutToClose()
{
    return true;
}

void ZDocument::CloseDocument(boost::shared_ptr<ZFile>) {}

void ZDocument::SaveDocument(boost::shared_ptr<ZFile>) {}

ZString ZDocument::Title() const
{
    return mTitle;
}

void ZDocument::SetDirty(bool dirty)
{
    mDirty = dirty;
}

bool ZDocument::IsDirty()
{
    return mDirty;
}

void ZDocument::SetNewDocumentState() {}

void ZDocument::SetReadyDocumentState() {}

void ZDocument::SetBusyDocumentState() {}

void ZDocument::ResetCommandStates() {}

boost::shared_ptr<ZTransactionManager> ZDocument::GetTransactionManager()
{
    return mTransactionManager;
}

void ZDocument::SetTitle(ZString title)
{
    mTitle.AssignFrom(title);
}

void ZDocument::SetType(const char* type)
{
    char* copy = type ? strdup(type) : nullptr;
    std::free(mType);
    mType = copy;
}

int ZDocument::NumDocumentManagers() const
{
    return int(mDocumentManagers.CountItems());
}

ZDocumentManager* ZDocument::DocumentManager(int index) const
{
    return mDocumentManagers.ItemAt(index);
}

void ZDocument::SetFileType(boost::shared_ptr<ZFiletype> type)
{
    mFileType = type;
}

void ZDocument::AddDocumentManagers(boost::shared_ptr<ZXMLElement> xml)
{
    if (!xml || !xml->IsName("documentmanagers"))
    {
        ZPRINT("\nError: ZDocument::AddDocumentManagers,  XML tag is not a <documentmanagers>.\n");
        return;
    }
    const long count = xml->NumChildElements("documentmanager");
    for (long i = 0; i < count; i++)
    {
        auto child = xml->GetChildElement("documentmanager", int(i));
        // Built as its bare class name says; the class registry is not consulted.
        ZDocumentManager* manager = child->IsValue("class", "ZFileDocumentManager")
                                        ? new ZFileDocumentManager(child, App())
                                        : new ZDocumentManager(child, App());
        mDocumentManagers.AddItem(manager);
    }
}

} // namespace orvel
