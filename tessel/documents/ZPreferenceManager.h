#pragma once
// The application's structured preferences: an inner file document manager, built from the first
// <documentmanager> of the <preferencemanager> element, whose current preferences document holds
// the settings. Typed lookups read one named setting of that document's dictionary.
// Thread: messages on the thread that drains the application's queue. Lookups take no lock and may
// run on any thread that asks (the audio edits read their defaults where they are made).

#include "tessel/core/ZHandler.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZDocument;
class ZFileDocumentManager;

class ZPreferenceManager : public ZHandler
{
public:
    // Throws ZException -1 when xml has no <documentmanager> child.
    ZPreferenceManager(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZPreferenceManager() override;

    // ZPREFSCHANGED and ZRESET go to the inner manager, ZDOCUMENTNEW and ZFILENEW too when they
    // carry "filename" (else ZException -1); every other message is ignored.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Does nothing: a reset reaches the preferences as the ZRESET message above.
    virtual void Reset();
    // The inner manager's document at its current index; null when there is none.
    virtual boost::shared_ptr<ZDocument> CurrentDocument();

    // Copies the setting named name into value and answers true when the current document is a
    // preferences document whose dictionary holds an item of that name and of type T; otherwise
    // answers false and leaves value alone. T is one of ZColor, bool, long, float,
    // boost::shared_ptr<ZString> and boost::shared_ptr<ZAudioBlend>.
    template <typename T> bool FindPreferenceObject(const char* name, T& value) const;

    ZFileDocumentManager* DocumentManager() const { return mDocumentManager.get(); }

private:
    boost::shared_ptr<ZFileDocumentManager> mDocumentManager;
};

} // namespace orvel
