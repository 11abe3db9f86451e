#pragma once
// A document manager whose documents can come from files: it reads a list of file types (those with
// a Mac type code) from its <filetypes>, tests files against them, and makes every document through
// LoadFile, which picks the document type by the file's type, asks the current document to agree,
// lets the new document read the file and then adds and announces it.
// Thread: the thread that drains the application's queue.

#include "tessel/documents/ZDocumentMgr.h"

namespace platform::toolbox
{
struct Window;
}

namespace orvel
{

class ZFile;
class ZFiletype;

class ZFileDocumentManager : public ZDocumentManager
{
public:
    ZFileDocumentManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app);
    ~ZFileDocumentManager() override;

    // 23 and 33 make a document of the named type through LoadFile; 32 opens a file for the
    // manager that "doctype" names; everything else goes to the base manager.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void NewDocument(ZDocumentType* type) override;
    // The open-file dialog over the manager's file types, then LoadFile; a ZException becomes the
    // alert "Error Opening Document".
    virtual void OpenDocument(platform::toolbox::Window* window);
    // With no type, the type comes from the first file type the file is of and the document type of
    // that file type's document class; a file of no listed type opens nothing.
    virtual void LoadFile(boost::shared_ptr<ZFile> file, ZDocumentType* type);

    // Appends the file types of a <filetypes> that have a Mac type code; throws for another tag.
    void AddFileTypes(boost::shared_ptr<ZXMLElement> xml);
    bool IsFileOfAcceptableType(boost::shared_ptr<ZFile> file) const;
    void PrintDocuments(int indent);

    int FileTypeCount() const { return int(mFileTypes.CountItems()); }
    boost::shared_ptr<ZFiletype> FileTypeAt(int index) const;

private:
    // The first file type the file is of; null when none.
    boost::shared_ptr<ZFiletype> FileTypeOf(const boost::shared_ptr<ZFile>& file) const;
    void SetCurrentBusy();
    void SetCurrentReady();

    ZList<boost::shared_ptr<ZFiletype>> mFileTypes{"file types"};
};

} // namespace orvel
