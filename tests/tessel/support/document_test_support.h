#pragma once
// Helpers for the document tests: an application whose registry knows the graph's and the document
// layer's classes, handlers that record what reaches them, stand-ins for the window manager, the
// audio manager and the command list (document_receivers.cpp), and XML from text.

#include "baylib/common/ZBayClasses.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/tessel/support/tessel_test_app.h"

#include <string>
#include <vector>

namespace docs_test
{

// Records the code of every message it handles, and the message itself.
class Recorder : public orvel::ZHandler
{
public:
    Recorder(const char* name, orvel::ZLooper* looper) : ZHandler(name, looper) {}
    void HandleZMessage(boost::shared_ptr<orvel::ZMessage> message) override
    {
        mCodes.push_back(message->what);
        mMessages.push_back(message);
        if (mLog)
            mLog->push_back(std::string(mName ? mName : "") + ":" + std::to_string(message->what));
    }
    void Clear()
    {
        mCodes.clear();
        mMessages.clear();
    }
    std::vector<long> mCodes;
    std::vector<boost::shared_ptr<orvel::ZMessage>> mMessages;
    std::vector<std::string>* mLog = nullptr;
};

// The receivers the document managers announce to (see document_receivers.cpp); null: absent.
struct Receivers
{
    Recorder* windows = nullptr;
    Recorder* audio = nullptr;
    Recorder* commands = nullptr;
};
extern Receivers gReceivers;

// An application whose registry builds elements, bays and documents; it records what reaches its
// own handler.
class DocsApp : public tessel_test::TestPlugin
{
public:
    DocsApp()
    {
        orvel::RegisterSignalBayClasses(ClassRegistry());
        orvel::RegisterAudioClasses(ClassRegistry());
        orvel::RegisterDocumentClasses(ClassRegistry());
        orvel::RegisterPluginDocumentClasses(ClassRegistry());
    }
    ~DocsApp() override
    {
        if (mBorrowed)
            mDocumentManager = nullptr;
    }
    // The application's top-level manager, owned by the caller.
    void UseDocumentManager(orvel::ZDocumentManager* manager)
    {
        mDocumentManager = manager;
        mBorrowed = true;
    }
    void HandleZMessage(boost::shared_ptr<orvel::ZMessage> message) override
    {
        mCodes.push_back(message->what);
        if (mLog)
            mLog->push_back("app:" + std::to_string(message->what));
        TestPlugin::HandleZMessage(message);
    }
    // The file dialogs answer with mChosen (a cancel when it is null) and note their titles.
    bool OpenFileDialog(boost::shared_ptr<orvel::ZFile>& file, const orvel::ZString& title,
                        const orvel::ZString&, const orvel::ZList<boost::shared_ptr<orvel::ZFiletype>>&,
                        WindowRef parent) override
    {
        return Answer(file, title, parent);
    }
    bool SaveFileDialog(boost::shared_ptr<orvel::ZFile>& file, const orvel::ZString& title,
                        const orvel::ZString&, const orvel::ZList<boost::shared_ptr<orvel::ZFiletype>>& types,
                        boost::shared_ptr<orvel::ZFiletype>, WindowRef parent) override
    {
        mSaveTypes = types.CountItems();
        return Answer(file, title, parent);
    }

    std::vector<long> mCodes;
    std::vector<std::string>* mLog = nullptr;
    boost::shared_ptr<orvel::ZFile> mChosen;
    std::vector<std::string> mDialogs;
    WindowRef mParent = nullptr;
    long mSaveTypes = 0;
    bool mBorrowed = false;

private:
    bool Answer(boost::shared_ptr<orvel::ZFile>& file, const orvel::ZString& title, WindowRef parent);
};

inline boost::shared_ptr<orvel::ZXMLElement> ReadXML(const std::string& text)
{
    orvel::ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

inline std::string WriteXML(boost::shared_ptr<orvel::ZXMLElement> e)
{
    orvel::ZXMLDocument doc;
    doc.AddChildElement(e, 0);
    return std::string(doc.mText, size_t(doc.mLength));
}

inline std::string Text(const orvel::ZString& s)
{
    const long size = s.Size();
    if (size <= 0)
        return "";
    std::string buffer(size_t(size) + 1, '\0');
    return s.GetANSIString(buffer.data()) ? std::string(buffer.c_str()) : "";
}

inline bool DocsApp::Answer(boost::shared_ptr<orvel::ZFile>& file, const orvel::ZString& title,
                            WindowRef parent)
{
    mDialogs.push_back(Text(title));
    mParent = parent;
    if (!mChosen)
        return false;
    file = mChosen;
    return true;
}

} // namespace docs_test
