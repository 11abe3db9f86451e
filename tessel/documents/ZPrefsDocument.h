#pragma once
// A preferences document: its settings are the named, typed items of one dictionary read from the
// first <dictionary> child of its XML. The preference manager's lookups read the current one; the
// document hands preference changes on to the window manager and the audio manager.
// Thread: built and driven on the thread that drains the application's queue; the dictionary is
// never changed after construction, so lookups read it from any thread.

#include "tessel/documents/ZDocument.h"

namespace orvel
{

class ZDictionary;

class ZPrefsDocument : public ZDocument
{
public:
    ZPrefsDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZPrefsDocument() override;

    bool IsA(const char* className) override;
    // ZELEMENTCHANGED: ElementChanged, then to the audio manager. ZPREFSCHANGED: ApplyPreferences,
    // then to the window manager and the audio manager. ZRESET: RestoreValues. Nothing else.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Reads no file: true for none (a new document), false for a file.
    bool OpenDocument(boost::shared_ptr<ZFile> file) override;
    // Does nothing: nothing is written.
    void SaveDocument(boost::shared_ptr<ZFile> file) override;

    // Hooks for derived classes; empty here.
    virtual void ElementChanged(boost::shared_ptr<ZMessage> message);
    virtual void ApplyPreferences();
    virtual void RestoreValues();

    // Null when the XML had no <dictionary>.
    boost::shared_ptr<ZDictionary> Dictionary() const { return mDictionary; }

private:
    boost::shared_ptr<ZDictionary> mDictionary;
};

} // namespace orvel
