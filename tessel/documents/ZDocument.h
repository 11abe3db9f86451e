#pragma once
// The base of every framework document: an element whose children are the document's elements,
// with a title, the name of the document manager that made it, a dirty flag, the file type it was
// read as, the document managers it owns and one undo history. Built by class name from XML; the
// document managers drive it through the virtual hooks, which answer neutrally here (no file read,
// agree to close, nothing on a state change).
// Thread: built, driven and destroyed on the thread that drains the application's queue.

#include "tessel/elements/ZElement.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZDocumentManager;
class ZFile;
class ZFiletype;
class ZTransactionManager;

class ZDocument : public ZElement
{
public:
    // Builds the element part from xml (any tag; in practice a <doctype>), then one child element
    // per <element> of the first <elements> child (made by "class" through the application's class
    // registry), then the managers of the first <documentmanagers> child, then the undo history.
    // Throws ZException when a class is unknown or is not an element class.
    ZDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZDocument() override;

    bool IsA(const char* className) override;

    virtual bool OpenDocument(boost::shared_ptr<ZFile> file);
    virtual bool AboutToClose();
    virtual void CloseDocument(boost::shared_ptr<ZFile> file);
    virtual void SaveDocument(boost::shared_ptr<ZFile> file);
    virtual ZString Title() const;
    virtual void SetDirty(bool dirty);
    virtual bool IsDirty();
    virtual void SetNewDocumentState();
    virtual void SetReadyDocumentState();
    virtual void SetBusyDocumentState();
    virtual void ResetCommandStates();
    virtual boost::shared_ptr<ZTransactionManager> GetTransactionManager();

    // Copies the title; nothing is notified.
    void SetTitle(ZString title);
    // The name of the manager that made the document (copied; null clears it).
    void SetType(const char* type);
    const char* Type() const { return mType; }
    int NumDocumentManagers() const;
    // index must lie in 0 .. NumDocumentManagers() - 1; the document keeps ownership.
    ZDocumentManager* DocumentManager(int index) const;
    boost::shared_ptr<ZFiletype> GetFileType() const { return mFileType; }
    void SetFileType(boost::shared_ptr<ZFiletype> type);
    // Appends one manager per <documentmanager> of a <documentmanagers> element: a file document
    // manager for "class" "ZFileDocumentManager", a plain one otherwise. Another tag adds nothing.
    void AddDocumentManagers(boost::shared_ptr<ZXMLElement> xml);

private:
    ZString mTitle;
    char* mType = nullptr;
    ZList<ZDocumentManager*> mDocumentManagers{"document managers"};
    boost::shared_ptr<ZFiletype> mFileType;
    bool mDirty = false;
    boost::shared_ptr<ZTransactionManager> mTransactionManager;
};

} // namespace orvel
