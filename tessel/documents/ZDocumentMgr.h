#pragma once
// Document managers: one node of the document tree. A manager is built from a <documentmanager>
// element; it holds the document types of its <documenttypes> (each a class-registry name and the
// <doctype> element its documents are built from), its open documents with one of them current,
// a mode ("mdi" or "sdi") and the counter of untitled documents. It makes, adds, selects and closes
// documents, announces each change to the window manager, the audio manager and the command list,
// and passes messages it does not take down the tree through its current document.
// Thread: the thread that drains the application's queue. The lists carry their own locks; the
// current index and the counters have none.

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZApp;
class ZDocument;
class ZXMLElement;

// One <doctype>: its name, its registry class name and the element its documents are built from.
class ZDocumentType
{
public:
    // Throws ZException -1 for an element that is not a <doctype>.
    explicit ZDocumentType(boost::shared_ptr<ZXMLElement> xml);
    ~ZDocumentType();
    ZDocumentType(const ZDocumentType&) = delete;
    ZDocumentType& operator=(const ZDocumentType&) = delete;

    // A new, independent object of the type's class, built from the <doctype>; the registry's
    // exception passes through (a type without "class" names no registered class).
    boost::shared_ptr<ZObject> CreateInstance(ZApp* app);

    char* mName = nullptr;      // owned copy (malloc), null when absent
    char* mClassName = nullptr; // owned copy (malloc), null when absent
    boost::shared_ptr<ZXMLElement> mXML;
};

class ZDocumentManager : public ZHandler
{
public:
    // Throws ZException -1 for an element that is not a <documentmanager>.
    ZDocumentManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app);
    // Deletes the document types and releases the documents; no document is asked or announced.
    ~ZDocumentManager() override;

    // Codes 23 and 33 (new by type name), 24, 25 (step), 27 (select) and 26 (close); every other
    // message goes to the current document and down the tree.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Makes, names ("Untitled <manager> <n>"), adds and announces a document of the type.
    virtual void NewDocument(ZDocumentType* type);

    // Appends one type per <doctype> of a <documenttypes>; throws ZException -1 for another tag.
    void AddDocumentTypes(boost::shared_ptr<ZXMLElement> xml);

    int NumDocuments() const;
    // Null for an index outside the list.
    boost::shared_ptr<ZDocument> Document(int index) const;
    int CurrentIndex() const { return mCurrentIndex; }
    bool IsMDI() const { return mMDI; }
    // Wraps: an index at or past the end gives 0, a negative one the last (-1 with no documents).
    void SetCurrentDocument(int index);
    void NextDocument();
    void PrevDocument();
    // Takes every entry of the current document out of the list, telling no one.
    void RemoveCurrentDocument();
    // Makes a document of the first type of class className into out, without adding it; false when
    // no type has that class or the current document refuses to close.
    bool CreateDocument(const char* className, boost::shared_ptr<ZDocument>& out);
    // Adds a document made elsewhere, makes it current and announces it (mdi or sdi).
    void FinalizeDocument(boost::shared_ptr<ZDocument> document);
    // False when there is no current document or it refuses.
    bool CloseCurrentDocument();
    // Closes the first document, in list order, that agrees.
    bool Close();
    // Hands the message to the current document, then posts it to that document's own managers.
    void PostMessageToCurrent(boost::shared_ptr<ZMessage> message);
    void PrintDocuments(int depth);

    int DocumentTypeCount() const;
    ZDocumentType* DocumentTypeAt(int index) const;

protected:
    // The manager's name, or "" for a nameless manager.
    const char* NameText() const;
    // The position of the first entry that holds document; -1 when none does.
    int IndexOf(const ZDocument* document) const;
    // Closes the document at index after it agrees; false when it refuses.
    bool CloseDocumentAt(int index);
    // Reads the item "filename" of a new-document message; throws when it is missing.
    static ZString RequiredFileName(const boost::shared_ptr<ZMessage>& message);

    int mUntitledCount = 0;
    ZList<ZDocumentType*> mDocumentTypes{"document types"};
    ZList<boost::shared_ptr<ZDocument>> mDocuments{"document instances"};
    int mCurrentIndex = 0;
    bool mMDI = true;

private:
    // Which receiver an announcement goes to.
    enum Receiver
    {
        kWindows,
        kAudio,
        kCommands,
    };
    void Send(Receiver receiver, const boost::shared_ptr<ZMessage>& message);
    void Post(Receiver receiver, const boost::shared_ptr<ZMessage>& message);
    void DeleteDocumentTypes();
};

// The receivers of document announcements as handlers: the application's window manager, audio
// manager and command list. Each answers with the hook its layer installs (the window manager, the
// audio manager and the command list install theirs when one is made); without the hook it answers
// that there is none (the command list's throws, as ZApp::CommandList does for an application
// without one). Each is defined in an object file of its own, so a test program may define any of
// them itself in place of the library's.
ZHandler* WindowManagerHandler(ZApp* app);
ZHandler* AudioManagerHandler(ZApp* app);
ZHandler* CommandListHandler(ZApp* app);

using ZReceiverHook = ZHandler* (*)(ZApp* app);
// Install the hooks behind the three receivers; null restores the default.
void SetWindowManagerHandlerHook(ZReceiverHook hook);
void SetAudioManagerHandlerHook(ZReceiverHook hook);
void SetCommandListHandlerHook(ZReceiverHook hook);
ZReceiverHook WindowManagerHandlerHook();
ZReceiverHook AudioManagerHandlerHook();
ZReceiverHook CommandListHandlerHook();

// Message items of the document layer, each added and read with one type: "Document" of
// ZDOCUMENTNEW is a boost::shared_ptr<ZDocument>; "NewDocument" and "CloseDocument" too.
boost::shared_ptr<ZMessage> MakeDocumentMessage(long what, const char* item,
                                                boost::shared_ptr<ZDocument> document);

} // namespace orvel
