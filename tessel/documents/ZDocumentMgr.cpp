/*
 * Keeps a manager's open documents and its current index in step and tells the rest of the
 * application about changes. Requests arrive in HandleZMessage, which acts on those meant for this
 * manager and hands the others to the current document and the managers it owns, so a message
 * travels down one branch of the tree. Documents are made from the stored types, either by
 * NewDocument alone or by CreateDocument followed by FinalizeDocument. Announcements leave through
 * Send and Post, whose receivers are found through hooks installed at run time.
 */
#include "tessel/documents/ZDocumentMgr.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZDebug.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace orvel
{

// ---------------------------------------------------------------------------------------------------
// The hooks behind the receivers of announcements (the receivers themselves are in
// ZDocumentReceivers_*.cpp)

namespace
{
// Atomic so that a hook can be installed on one thread and read on another: the release store
// paired with the acquire load makes what was written before the installation visible to the
// reader. Null means that no hook is installed.
std::atomic<ZReceiverHook> sWindowManagerHook{nullptr};
std::atomic<ZReceiverHook> sAudioManagerHook{nullptr};
std::atomic<ZReceiverHook> sCommandListHook{nullptr};
} // namespace

void SetWindowManagerHandlerHook(ZReceiverHook hook)
{
    sWindowManagerHook.store(hook, std::memory_order_release);
}

void SetAudioManagerHandlerHook(ZReceiverHook hook)
{
    sAudioManagerHook.store(hook, std::memory_order_release);
}

void SetCommandListHandlerHook(ZReceiverHook hook)
{
    sCommandListHook.store(hook, std::memory_order_release);
}

ZReceiverHook WindowManagerHandlerHook()
{
    return sWindowManagerHook.load(std::memory_order_acquire);
}

ZReceiverHook AudioManagerHandlerHook()
{
    return sAudioManagerHook.load(std::memory_order_acquire);
}

ZReceiverHook CommandListHandlerHook()
{
    return sCommandListHook.load(std::memory_order_acquire);
}

boost::shared_ptr<ZMessage> MakeDocumentMessage(long what, const char* item,
                                                boost::shared_ptr<ZDocument> document)
{
    boost::shared_ptr<ZMessage> message(new ZMessage(what));
    message->AddObject(item, document);
    return message;
}

namespace
{

// The text of a string as Mac Roman bytes; empty when it has none or cannot be converted.
std::string AnsiText(const ZString& text)
{
    const long size = text.Size();
    if (size <= 0)
        return {};
    std::vector<char> buffer(size_t(size) + 1, '\0');
    if (!text.GetANSIString(buffer.data()))
        return {};
    return std::string(buffer.data());
}

bool SameText(const char* a, const std::string& b)
{
    // An absent or empty name matches nothing, not even another empty one, so a message with an
    // empty name picks no type and no manager.
    return a && !b.empty() && b == a;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Document types

ZDocumentType::ZDocumentType(boost::shared_ptr<ZXMLElement> xml)
{
    // Checked before anything is allocated, because the destructor does not run for an object
    // whose constructor throws.
    if (!xml || !xml->IsName("doctype"))
        ZTHROW(-1, "ZDocumentType::ZDocumentType,  XML tag is not a <doctype>.");
    if (const char* name = xml->GetValue("name"))
        mName = strdup(name);
    if (const char* className = xml->GetValue("class"))
        mClassName = strdup(className);
    mXML = xml;
    ZPRINT("Creating ZDocumentType class='%s' name='%s'\n", mClassName ? mClassName : "", mName ? mName : "");
}

ZDocumentType::~ZDocumentType()
{
    std::free(mName);
    std::free(mClassName);
}

boost::shared_ptr<ZObject> ZDocumentType::CreateInstance(ZApp* app)
{
    return app->ClassRegistry()->ClassInstance(mClassName, mXML);
}

// ---------------------------------------------------------------------------------------------------
// Construction

ZDocumentManager::ZDocumentManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) : ZHandler(xml, app)
{
    if (!xml || !xml->IsName("documentmanager"))
        ZTHROW(-1, "ZDocumentManager::ZDocumentManager,  XML tag is not a <documentmanager>.");
    // Only "sdi" changes the mode; any other type leaves the manager multi-document.
    if (xml->IsValue("type", "sdi"))
        mMDI = false;
    try
    {
        if (auto types = xml->GetChildElement("documenttypes", 0))
            AddDocumentTypes(types);
    }
    catch (...)
    {
        // A throwing constructor skips the destructor, and the list holds plain pointers, so the
        // types added before the failing one have to be deleted here.
        DeleteDocumentTypes();
        throw;
    }
}

ZDocumentManager::~ZDocumentManager()
{
    DeleteDocumentTypes();
    mDocuments.RemoveAll();
}

void ZDocumentManager::DeleteDocumentTypes()
{
    for (long i = 0; i < mDocumentTypes.CountItems(); i++)
        delete mDocumentTypes.ItemAt(i);
    mDocumentTypes.RemoveAll();
}

void ZDocumentManager::AddDocumentTypes(boost::shared_ptr<ZXMLElement> xml)
{
    if (!xml || !xml->IsName("documenttypes"))
        ZTHROW(-1, "ZDocumentManager::AddDocumentTypes,  XML tag is not a <documenttypes>.");
    const long count = xml->NumChildElements("doctype");
    // Types are appended in the order of the XML, which matters because lookups by name or class
    // take the first match.
    for (long i = 0; i < count; i++)
        mDocumentTypes.AddItem(new ZDocumentType(xml->GetChildElement("doctype", int(i))));
}

const char* ZDocumentManager::NameText() const
{
    return mName ? mName : "";
}

int ZDocumentManager::DocumentTypeCount() const
{
    return int(mDocumentTypes.CountItems());
}

ZDocumentType* ZDocumentManager::DocumentTypeAt(int index) const
{
    if (index < 0 || index >= DocumentTypeCount())
        return nullptr;
    return mDocumentTypes.ItemAt(index);
}

// ---------------------------------------------------------------------------------------------------
// Announcements

void ZDocumentManager::Send(Receiver receiver, const boost::shared_ptr<ZMessage>& message)
{
    // Looked up anew for each message, so a hook installed later takes effect at once. A null
    // receiver drops the announcement, while the command list lookup may throw.
    ZHandler* handler = receiver == kWindows ? WindowManagerHandler(App())
                        : receiver == kAudio ? AudioManagerHandler(App())
                                             : CommandListHandler(App());
    if (handler)
        handler->HandleZMessage(message);
}

void ZDocumentManager::Post(Receiver receiver, const boost::shared_ptr<ZMessage>& message)
{
    // Callers pass kWindows or kAudio only; the command list is reached through Send.
    ZHandler* handler = receiver == kWindows ? WindowManagerHandler(App()) : AudioManagerHandler(App());
    if (handler)
        handler->PostZMessage(message);
}

// ---------------------------------------------------------------------------------------------------
// Documents and the current document

int ZDocumentManager::NumDocuments() const
{
    return int(mDocuments.CountItems());
}

boost::shared_ptr<ZDocument> ZDocumentManager::Document(int index) const
{
    if (index < 0 || index >= NumDocuments())
        return {};
    return mDocuments.ItemAt(index);
}

int ZDocumentManager::IndexOf(const ZDocument* document) const
{
    for (int i = 0; i < NumDocuments(); i++)
        if (mDocuments.ItemAt(i).get() == document)
            return i;
    return -1;
}

void ZDocumentManager::SetCurrentDocument(int index)
{
    // With three documents, 3 gives 0 and -1 gives 2, so a step past either end wraps round; 7
    // also gives 0, not 1. In an empty list 0 stays 0 and -1 stays -1, and Document() answers null
    // for both.
    const int count = NumDocuments();
    if (index >= count)
        mCurrentIndex = 0;
    else if (index < 0)
        mCurrentIndex = count - 1;
    else
        mCurrentIndex = index;
}

void ZDocumentManager::NextDocument()
{
    SetCurrentDocument(mCurrentIndex + 1);
}

void ZDocumentManager::PrevDocument()
{
    SetCurrentDocument(mCurrentIndex - 1);
}

void ZDocumentManager::RemoveCurrentDocument()
{
    boost::shared_ptr<ZDocument> current = Document(mCurrentIndex);
    if (!current)
        return;
    mDocuments.RemoveItem(current);
    // The neighbour before the removed document becomes current: removing index 2 of four gives 1.
    // Removing index 0 keeps 0, which is now the next document.
    SetCurrentDocument(mCurrentIndex > 0 ? mCurrentIndex - 1 : mCurrentIndex);
}

void ZDocumentManager::NewDocument(ZDocumentType* type)
{
    if (!type)
        return;
    auto document = boost::dynamic_pointer_cast<ZDocument>(type->CreateInstance(App()));
    if (!document)
        return;
    // Counted only once the document exists, so a failed creation uses up no number. Closing does
    // not lower the counter: after "Untitled Main 2" is closed, the next one is still number 3.
    mUntitledCount++;
    char title[512];
    std::snprintf(title, sizeof title, "Untitled %s %d", NameText(), mUntitledCount);
    document->SetName(title);
    document->SetType(NameText());
    document->SetNewDocumentState();
    // The current index is left alone. With the index at 0 a first document is current at once,
    // while a later one has to be selected.
    mDocuments.AddItem(document);
    auto message = MakeDocumentMessage(ZDOCUMENTNEW, "Document", document);
    Post(kWindows, message);
    Post(kAudio, message);
}

bool ZDocumentManager::CreateDocument(const char* className, boost::shared_ptr<ZDocument>& out)
{
    for (long i = 0; i < mDocumentTypes.CountItems(); i++)
    {
        ZDocumentType* type = mDocumentTypes.ItemAt(i);
        if (!className || !type->mClassName || std::strcmp(className, type->mClassName) != 0)
            continue;
        out = boost::dynamic_pointer_cast<ZDocument>(type->CreateInstance(App()));
        if (!out)
            ZTHROW(-1, "Document type failed to instanciate.");
        out->SetNewDocumentState();
        // The new document is made before the current one is asked, so a failed creation never
        // troubles the user's open document. On a refusal out already holds the new document, so
        // the caller has to go by the result.
        if (auto current = Document(mCurrentIndex); current && !current->AboutToClose())
            return false;
        out->SetType(NameText());
        return true;
    }
    return false;
}

void ZDocumentManager::FinalizeDocument(boost::shared_ptr<ZDocument> document)
{
    if (mMDI)
    {
        mDocuments.AddItem(document);
        mCurrentIndex = NumDocuments() - 1;
        boost::shared_ptr<ZDocument> current = Document(mCurrentIndex);
        if (!WindowManagerHandler(App()))
            ZTHROW(-1, "Unable to open document because there is no WindowManager.");
        // All three receivers handle ZDOCUMENTNEW before ZDOCUMENTCHANGED is sent or posted, so
        // they have met the document before they are told to switch to it.
        auto added = MakeDocumentMessage(ZDOCUMENTNEW, "Document", current);
        Send(kWindows, added);
        Send(kAudio, added);
        Send(kCommands, added);
        auto changed = MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", current);
        Post(kWindows, changed);
        Post(kAudio, changed);
        Send(kCommands, changed);
    }
    else
    {
        // A single-document manager announces the newcomer first, then puts it in the place of the
        // document that was current; that one is dropped without being asked.
        if (NumDocuments() == 0)
        {
            auto added = MakeDocumentMessage(ZDOCUMENTNEW, "Document", document);
            Send(kWindows, added);
            Send(kAudio, added);
            Send(kCommands, added);
        }
        // In this mode a missing window manager only leaves out the change announcement, where the
        // other mode throws.
        if (WindowManagerHandler(App()))
        {
            auto changed = MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", document);
            Send(kWindows, changed);
            Send(kAudio, changed);
            Send(kCommands, changed);
        }
        // With A open and B arriving, the receivers handled the change while A was still in the
        // list; now A leaves, B is appended and index 0 is B. On an empty list the removal does
        // nothing.
        RemoveCurrentDocument();
        mDocuments.AddItem(document);
        SetCurrentDocument(0);
    }
    boost::shared_ptr<ZMessage> loaded(new ZMessage(ZDOCUMENTLOADED));
    App()->HandleZMessage(loaded);
}

bool ZDocumentManager::CloseDocumentAt(int index)
{
    // This reference keeps the document alive past its removal below. An index outside the list
    // gives null and the same false as a refusal.
    boost::shared_ptr<ZDocument> document = Document(index);
    if (!document || !document->AboutToClose())
        return false;
    auto closed = MakeDocumentMessage(ZDOCUMENTCLOSED, "CloseDocument", document);
    Send(kWindows, closed);
    Send(kAudio, closed);
    // RemoveCurrentDocument works on the current index only, so the document being closed is made
    // current first. Closing index 1 of three while 2 is current therefore leaves 0 current, and
    // the change announced below names that document.
    SetCurrentDocument(index);
    RemoveCurrentDocument();
    if (NumDocuments() > 0)
    {
        auto changed = MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", Document(mCurrentIndex));
        Post(kWindows, changed);
        Post(kAudio, changed);
    }
    return true;
}

bool ZDocumentManager::CloseCurrentDocument()
{
    if (!CloseDocumentAt(mCurrentIndex))
        return false;
    ZPRINT("__ZDOCCLOSE__\n");
    return true;
}

bool ZDocumentManager::Close()
{
    const int count = NumDocuments();
    bool closed = false;
    // Stops at the first success, since the list has then shrunk and count no longer holds. When
    // all refuse, the last one tried stays current.
    for (int i = 0; i < count && !closed; i++)
    {
        SetCurrentDocument(i);
        closed = CloseCurrentDocument();
    }
    return closed;
}

void ZDocumentManager::PostMessageToCurrent(boost::shared_ptr<ZMessage> message)
{
    boost::shared_ptr<ZDocument> current = Document(mCurrentIndex);
    if (!current)
        return;
    // The document handles the message at once; its managers get it posted and pass it on from
    // their own HandleZMessage. The local reference keeps the document alive even if handling the
    // message removes it from the list.
    current->HandleZMessage(message);
    for (int i = 0; i < current->NumDocumentManagers(); i++)
        if (ZDocumentManager* manager = current->DocumentManager(i))
            manager->PostZMessage(message);
}

void ZDocumentManager::PrintDocuments(int depth)
{
    ZPRINT(" )\n");
    for (int i = 0; i < NumDocuments(); i++)
    {
        boost::shared_ptr<ZDocument> document = Document(i);
        ZPRINT("  [%d] '%s' ", i, document->mName ? document->mName : "");
        ZPRINT(i == mCurrentIndex ? " <-- current doc\n" : "\n");
        // Visits every document, unlike message passing, which follows the current one only.
        for (int k = 0; k < document->NumDocumentManagers(); k++)
            document->DocumentManager(k)->PrintDocuments(depth + 1);
    }
}

// ---------------------------------------------------------------------------------------------------
// Messages

ZString ZDocumentManager::RequiredFileName(const boost::shared_ptr<ZMessage>& message)
{
    boost::shared_ptr<ZString> name;
    if (!message->FindObject("filename", name))
        ZTHROW(-1, "Couldn't find NewFileName in message");
    // A missing item throws, but a null one counts as an empty name, which matches no type and so
    // sends the message on down.
    return name ? *name : ZString();
}

namespace
{

// A manager name from a message: a std::string item, or a string item as messages from the XML
// setup carry them. False when neither is there.
bool FindName(const boost::shared_ptr<ZMessage>& message, const char* item, std::string& out)
{
    if (message->FindObject(item, out))
        return true;
    boost::shared_ptr<ZString> text;
    if (!message->FindObject(item, text))
        return false;
    out = text ? AnsiText(*text) : std::string();
    return true;
}

} // namespace

void ZDocumentManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZDOCUMENTNEW:
    case ZFILENEW:
    {
        // The item "filename" is compared here with the names of the document types, exactly and
        // in list order; the first match makes the document and ends the search.
        const std::string name = AnsiText(RequiredFileName(message));
        for (long i = 0; i < mDocumentTypes.CountItems(); i++)
        {
            ZDocumentType* type = mDocumentTypes.ItemAt(i);
            if (SameText(type->mName, name))
            {
                NewDocument(type);
                return;
            }
        }
        PostMessageToCurrent(message);
        break;
    }
    case ZDOCNEXT:
    case ZDOCPREV:
    {
        const bool next = message->what == ZDOCNEXT;
        std::string name;
        if (!FindName(message, next ? "DocNextName" : "DocPrevName", name))
            ZTHROW(-1,
                   next ? "Couldn't find DocNextName in message" : "Couldn't find DocPrevName in message");
        // Only the manager named in the message steps; a nameless one does not match and passes it
        // on. The index alone changes, and no announcement goes out.
        if (SameText(mName, name))
            SetCurrentDocument(mCurrentIndex + (next ? 1 : -1));
        else
            PostMessageToCurrent(message);
        break;
    }
    case ZDOCSELECT:
    {
        // Read as a plain pointer, not as the shared pointer that announcements carry, so the
        // sender must add it with this type. It serves only for comparison with the list.
        ZDocument* target = nullptr;
        if (!message->FindObject("Document", target))
            ZTHROW(-1, "Couldn't find Document in message");
        const int index = IndexOf(target);
        if (index >= 0 && index != mCurrentIndex)
        {
            // The index changes first, so the change and the select message below both go down the
            // newly selected document's branch. Selecting the document that is already current
            // announces nothing, yet the message still goes down.
            SetCurrentDocument(index);
            auto changed = MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", Document(index));
            Post(kWindows, changed);
            Post(kAudio, changed);
            PostMessageToCurrent(changed);
        }
        PostMessageToCurrent(message);
        break;
    }
    case ZDOCCLOSE:
    {
        ZDocument* target = nullptr;
        if (!message->FindObject("Document", target))
            ZTHROW(-1, "Couldn't find Document in message");
        const int index = IndexOf(target);
        // A document this manager does not hold may belong to one further down, so the message
        // goes on. A refusal to close is not reported to the sender.
        if (index < 0)
            PostMessageToCurrent(message);
        else
            CloseDocumentAt(index);
        break;
    }
    default:
        PostMessageToCurrent(message);
    }
}

} // namespace orvel
