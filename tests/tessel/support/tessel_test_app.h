#pragma once
// The plug-in application the framework's application tests run: it records which managers its
// setup resource asked for, and can serve setup texts from memory instead of its bundle.

#include "platform/cf/CFBundle.h"
#include "platform/cf/CFURL.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/core/ZResource.h"
#include "tessel/core/ZXMLElement.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tessel_test
{

// Makes the test bundle known by its identifier, "com.example.tesseltest".
inline void LoadTestBundle()
{
    static bool loaded = false;
    if (loaded)
        return;
    const char* data = std::getenv("ZEPH_TEST_DATA");
    const std::string path = std::string(data ? data : "tests/data") + "/tessel/TesselTest.vst";
    CFURLRef url = platform::cf::MakeFileURL(path, true);
    CFBundleCreate(nullptr, url);
    CFRelease(url);
    loaded = true;
}

class TestPlugin : public orvel::ZPlugin
{
public:
    void AddDocumentManager(boost::shared_ptr<orvel::ZXMLElement> e) override
    {
        Note(e);
        ZPlugin::AddDocumentManager(e);
    }
    void AddWindowManager(boost::shared_ptr<orvel::ZXMLElement> e) override
    {
        Note(e);
        ZPlugin::AddWindowManager(e);
    }
    void AddCommandList(boost::shared_ptr<orvel::ZXMLElement> e) override
    {
        Note(e);
        ZPlugin::AddCommandList(e);
    }
    void AddPasteDataManager(boost::shared_ptr<orvel::ZXMLElement> e) override
    {
        Note(e);
        ZPlugin::AddPasteDataManager(e);
    }
    void AddPreferenceManager(boost::shared_ptr<orvel::ZXMLElement> e) override
    {
        Note(e);
        ZPlugin::AddPreferenceManager(e);
    }
    void AddAudioManager(boost::shared_ptr<orvel::ZXMLElement> e) override
    {
        Note(e);
        ZPlugin::AddAudioManager(e);
    }
    void About() override { mAbouts++; }

    // Setup texts served by name before the bundle is asked.
    orvel::ZResource* GetAppResource(orvel::ZString name) const override
    {
        orvel::Zboost_char_array bytes(name);
        auto text = bytes.get() ? mTexts.find(bytes.get()) : mTexts.end();
        if (text == mTexts.end())
            return ZPlugin::GetAppResource(name);
        void* data = std::malloc(text->second.size() + 1);
        std::memcpy(data, text->second.data(), text->second.size());
        return new orvel::ZResource(name, "", data, text->second.size());
    }

    std::map<std::string, std::string> mTexts;
    std::vector<std::string> mManagers;
    int mAbouts = 0;

    using ZPlugin::mPublicElements;

private:
    void Note(const boost::shared_ptr<orvel::ZXMLElement>& e) { mManagers.push_back(e->Name()); }
};

} // namespace tessel_test
