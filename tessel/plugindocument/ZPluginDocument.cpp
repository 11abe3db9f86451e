#include "tessel/plugindocument/ZPluginDocument.h"

#include "baylib/common/ZSignalBay.h"
#include "baylib/common/ZSignalLooper.h"
#include "tessel/app/ZApp.h"
#include "tessel/audiomgr/ZAudioMgr.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLElement.h"

namespace orvel
{

namespace
{

[[noreturn]] void Fail(const char* text, int line)
{
    throw ZException(-1, ZString(text), ZString("tessel/common/ZPluginDocument"), line);
}

} // namespace

ZPluginDocument::ZPluginDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZDocument(xml, looper)
{
    boost::shared_ptr<ZXMLElement> description = xml->GetChildElement("bay", 0);
    if (!description)
        Fail("Plugin Document does not contain a Bay.", 37);
    // The bay handles its messages where the graph runs: on the audio manager's signal looper.
    ZApp* app = App();
    ZAudioManager* manager = app ? app->AudioManager() : nullptr;
    boost::shared_ptr<ZSignalLooper> signalLooper = manager ? manager->SignalLooper() : nullptr;
    if (!signalLooper)
        Fail("Plugin Document needs an audio manager with a signal looper.", __LINE__);
    // Always a plain signal bay, whatever class the element names; its child bays are built as the
    // signal bay builds them.
    // The bay is made on the application's looper and moved once it is whole: the signal looper
    // initialises every bay it is given, which a bay under construction cannot take.
    mBay.reset(new ZSignalBay(description, looper));
    mBay->SetLooper(signalLooper.get());
    mBay->Initialize();
    mBay->SetDocument(this);
}

ZPluginDocument::~ZPluginDocument()
{
    mBay.reset();
}

boost::shared_ptr<ZXMLElement> ZPluginDocument::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> header(new ZXMLElement("plugindoc"));
    header->AddAttr("name", mName ? mName : "");
    header->AddAttr("class", "ZPluginDocumentClass");
    return header;
}

void ZPluginDocument::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    element->AddChildElement(mBay->Extract(), 0);
}

bool ZPluginDocument::GetElement(const ZString& name, boost::shared_ptr<ZElement>& out)
{
    if (boost::shared_ptr<ZElement> elements = mBay->Element())
        if (elements->GetElement(name, out))
            return true;
    return ZDocument::GetElement(name, out);
}

int32_t ZPluginDocument::InputChannels()
{
    return int32_t(mBay->CountImports());
}

int32_t ZPluginDocument::OutputChannels()
{
    return int32_t(mBay->CountExports());
}

int32_t ZPluginDocument::ControlImports()
{
    return int32_t(mBay->CountControlImports());
}

int32_t ZPluginDocument::NumPresets()
{
    return int32_t(mBay->CountPresets());
}

unsigned long ZPluginDocument::Latency()
{
    return mBay->Latency();
}

void ZPluginDocument::Init()
{
    if (!mBay->Initialize())
        Fail("Signal Bay could not be Initialized.", 129);
}

void ZPluginDocument::SetSampleRate(float rate)
{
    mBay->SetSampleRate(rate);
}

void ZPluginDocument::SetBufferSize(uint32_t frames)
{
    mBay->SetMaxBuffer(frames);
    if (!mBay->Initialize())
        Fail("Unable to change the buffer size.", 150);
}

void ZPluginDocument::LoadSettings(boost::shared_ptr<ZXMLElement> settings)
{
    boost::shared_ptr<ZXMLElement> bay = settings ? settings->GetChildElement("bay", 0) : nullptr;
    // The bay's preset loader needs a presets element: without one there is nothing to load.
    boost::shared_ptr<ZXMLElement> presets = bay ? bay->GetChildElement("presets", 0) : nullptr;
    if (presets)
        mBay->LoadPresets(presets);
}

void ZPluginDocument::Reset()
{
    mBay->Reset();
}

void ZPluginDocument::Process(uint32_t frames)
{
    mBay->Process(0, frames, 0, 0);
}

ZSignalPort* ZPluginDocument::GetControlImport(long index)
{
    return mBay->GetControlImport(index);
}

ZSignalPort* ZPluginDocument::GetAudioImport(long index)
{
    return mBay->GetAudioImport(index);
}

ZSignalPort* ZPluginDocument::GetAudioExport(long index)
{
    return mBay->GetAudioExport(index);
}

void RegisterPluginDocumentClass(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZPluginDocumentClass",
                                  new ZStandardCreator<ZPluginDocument>(registry->App()));
}

} // namespace orvel
