#include "marlo/vst/MarloPlugin.h"

#include "baylib/common/ZSignalLooper.h"
#include "marlo/vst/MarloPresetsDocument.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/common/ZClassRegistry.h"
#include "tessel/common/ZElement.h"
#include "tessel/common/ZThrow.h"
#include "tessel/common/ZXMLElement.h"

namespace orvel
{

namespace
{

constexpr float kRate = 44100.0f;
constexpr unsigned long kPassFrames = 512;

} // namespace

MarloPlugin::MarloPlugin()
{
    RegisterSignalBayClasses(ClassRegistry());
}

MarloPlugin::~MarloPlugin()
{
    if (mFontContainer)
        UnloadFont(mFontContainer);
    mFontContainer = 0;
    // The network leaves the looper before either goes.
    if (mDocument)
        mDocument->Detach();
    mDocument.reset();
    mLooper.reset();
}

void MarloPlugin::Initialize()
{
    ZPlugin::Initialize();
    mFontContainer = LoadFont(ZString("Zeph 5pt.ttf"));
}

void MarloPlugin::AddAudioManager(boost::shared_ptr<ZXMLElement> element)
{
    if (!element->IsName("audiomanager"))
        ZTHROW(-1, "ZApp::AddAudioManager, XML tag is not a <audiomanager>.");
    // The host's process calls drive the graph: the base driver model never stops, so no fill
    // thread starts.
    mLooper.reset(new ZSignalLooper(this));
    mLooper->SetDriverModel(std::make_shared<ZSignalDriver>());
    mLooper->SetBufferSizes(kPassFrames, kPassFrames);
    mLooper->SetSampleRate(kRate);
    mLooper->Initialize();
    mLooper->Play();
    AttachIfReady();
}

void MarloPlugin::AddDocumentManager(boost::shared_ptr<ZXMLElement> element)
{
    if (!element->IsName("documentmanager"))
        ZTHROW(-1, "ZApp::AddDocumentManager,  XML tag is not a <documentmanager>.");
    boost::shared_ptr<ZXMLElement> document = element->GetChildElement("document", 0);
    if (!document)
        ZTHROW(-1, "The document manager names no document.");
    mDocument.reset(new MarloPresetsDocument(document, this));
    AttachIfReady();
}

void MarloPlugin::AttachIfReady()
{
    if (mLooper && mDocument)
        mDocument->Attach(mLooper.get());
}

void MarloPlugin::MapDocumentElements()
{
    if (mDocument)
        ConstructElementMap(mDocument->Elements());
}

boost::shared_ptr<ZSignalBay> MarloPlugin::OutputSignalBay()
{
    return mDocument ? mDocument->Network() : boost::shared_ptr<ZSignalBay>();
}

long MarloPlugin::DocumentLatency()
{
    return mDocument ? mDocument->Latency() : 0;
}

void MarloPlugin::HandleDocumentMessage(boost::shared_ptr<ZMessage> message)
{
    if (mDocument)
        mDocument->HandleZMessage(message);
}

long MarloPlugin::NumPresets()
{
    const long stored = mDocument ? mDocument->CountStoredPresets() : 0;
    return stored < 1 ? 1 : stored;
}

ZString MarloPlugin::GetPresetName(unsigned long index)
{
    return mDocument ? mDocument->PresetName(index) : ZString("Init");
}

void MarloPlugin::ActivatePreset(unsigned long index)
{
    if (mDocument)
        mDocument->ActivatePreset(index);
}

void MarloPlugin::SavePreset(boost::shared_ptr<ZXMLElement> element)
{
    if (mDocument)
        mDocument->SavePreset(element);
}

void MarloPlugin::LoadPreset(boost::shared_ptr<ZXMLElement> element)
{
    if (!mDocument)
        ZTHROW(-1, "The plug-in has no document to load a preset into.");
    mDocument->LoadPreset(element);
}

} // namespace orvel
