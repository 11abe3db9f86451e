#include "tessel/documents/ZFileDocumentMgr.h"

#include "tessel/core/ZAlert.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZDebug.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZFiletype.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/core/ZFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace orvel
{

ZFileDocumentManager::ZFileDocumentManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app)
    : ZDocumentManager(xml, app)
{
    if (auto types = xml->GetChildElement("filetypes", 0))
        AddFileTypes(types);
}

ZFileDocumentManager::~ZFileDocumentManager()
{
    mFileTypes.RemoveAll();
}

void ZFileDocumentManager::AddFileTypes(boost::shared_ptr<ZXMLElement> xml)
{
    if (!xml || !xml->IsName("filetypes"))
        ZTHROW(-1, "ZFileDocumentManager :: AddFileTypes,  XML tag is not a <filetypes>.");
    const long count = xml->NumChildElements("filetype");
    for (long i = 0; i < count; i++)
    {
        boost::shared_ptr<ZFiletype> type(new ZFiletype(xml->GetChildElement("filetype", int(i))));
        if (type->mactype != 0)
            mFileTypes.AddItem(type);
    }
}

boost::shared_ptr<ZFiletype> ZFileDocumentManager::FileTypeAt(int index) const
{
    if (index < 0 || index >= FileTypeCount())
        return {};
    return mFileTypes.ItemAt(index);
}

boost::shared_ptr<ZFiletype> ZFileDocumentManager::FileTypeOf(const boost::shared_ptr<ZFile>& file) const
{
    if (!file)
        return {};
    for (int i = 0; i < FileTypeCount(); i++)
        if (file->IsFileType(mFileTypes.ItemAt(i)))
            return mFileTypes.ItemAt(i);
    return {};
}

bool ZFileDocumentManager::IsFileOfAcceptableType(boost::shared_ptr<ZFile> file) const
{
    return FileTypeOf(file) != nullptr;
}

void ZFileDocumentManager::SetCurrentBusy()
{
    if (auto current = Document(mCurrentIndex))
        current->SetBusyDocumentState();
}

void ZFileDocumentManager::SetCurrentReady()
{
    if (auto current = Document(mCurrentIndex))
        current->SetReadyDocumentState();
}

void ZFileDocumentManager::LoadFile(boost::shared_ptr<ZFile> file, ZDocumentType* type)
{
    boost::shared_ptr<ZFiletype> fileType;
    if (!type)
    {
        // A file of none of the listed types is refused like a type no document type opens.
        fileType = FileTypeOf(file);
        if (!fileType || !fileType->docclass)
            return;
        for (long i = 0; i < mDocumentTypes.CountItems() && !type; i++)
        {
            ZDocumentType* candidate = mDocumentTypes.ItemAt(i);
            if (candidate->mClassName && std::strcmp(candidate->mClassName, fileType->docclass) == 0)
                type = candidate;
        }
        if (!type)
            return;
    }
    auto document = boost::dynamic_pointer_cast<ZDocument>(type->CreateInstance(App()));
    if (!document)
        ZTHROW(-1, "Document type failed to instanciate.");
    document->SetNewDocumentState();
    if (auto current = Document(mCurrentIndex); current && !current->AboutToClose())
        return;
    document->SetBusyDocumentState();
    if (!document->OpenDocument(file))
    {
        SetCurrentReady();
        return;
    }
    document->SetReadyDocumentState();
    document->SetType(NameText());
    document->SetFileType(fileType);
    FinalizeDocument(document);
}

void ZFileDocumentManager::OpenDocument(platform::toolbox::Window* window)
{
    boost::shared_ptr<ZFile> file(new ZFile);
    try
    {
        SetCurrentBusy();
        if (!App()->OpenFileDialog(file, ZString("Open File"), ZString(NameText()), mFileTypes, window))
        {
            SetCurrentReady();
            return;
        }
        LoadFile(file, nullptr);
    }
    catch (const ZException& e)
    {
        SetCurrentReady();
        ZAlert::ShowAlert(kZAlertError, false, ZString("Error Opening Document"), e.Message());
    }
}

void ZFileDocumentManager::NewDocument(ZDocumentType* type)
{
    if (!type)
        return;
    SetCurrentBusy();
    LoadFile({}, type);
}

void ZFileDocumentManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZDOCUMENTNEW:
    case ZFILENEW:
    {
        const ZString name = RequiredFileName(message);
        Zboost_char_array bytes(name);
        const char* text = bytes.get();
        for (long i = 0; i < mDocumentTypes.CountItems(); i++)
        {
            ZDocumentType* type = mDocumentTypes.ItemAt(i);
            if (text && *text && type->mName && std::strcmp(type->mName, text) == 0)
            {
                NewDocument(type);
                ZPRINT("__ZFILENEW/ZDOCUMENTNEW__\n");
                App()->DocumentManager()->PrintDocuments(1);
                return;
            }
        }
        PostMessageToCurrent(message);
        break;
    }
    case ZFILEOPEN:
    {
        boost::shared_ptr<ZString> doctype;
        if (!message->FindObject("doctype", doctype))
            ZTHROW(-1, "Couldn't find FileOpenName in message");
        Zboost_char_array bytes(doctype ? *doctype : ZString());
        if (!mName || !bytes.get() || std::strcmp(bytes.get(), mName) != 0)
        {
            PostMessageToCurrent(message);
            break;
        }
        boost::shared_ptr<ZFile> file;
        if (message->FindObject("file", file))
        {
            SetCurrentBusy();
            LoadFile(file, nullptr);
        }
        else
        {
            platform::toolbox::Window* window = nullptr;
            message->FindObject("CmdWindow", window);
            OpenDocument(window);
        }
        ZPRINT("__ZFILEOPEN__\n");
        break;
    }
    default:
        ZDocumentManager::HandleZMessage(message);
    }
}

void ZFileDocumentManager::PrintDocuments(int indent)
{
    ZPRINT("%s documents (", NameText());
    for (int i = 0; i < FileTypeCount(); i++)
        ZPRINT(" *.%s", mFileTypes.ItemAt(i)->winext ? mFileTypes.ItemAt(i)->winext : "");
    ZDocumentManager::PrintDocuments(indent);
}

} // namespace orvel
