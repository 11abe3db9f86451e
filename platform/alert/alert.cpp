#include "alert.h"

#include <mutex>
#include <utility>

// One alert between its creation and its run.
struct OpaqueDialogPtr
{
    platform::alert::AlertRecord record;
};

namespace platform::alert
{

namespace
{

constexpr OSStatus kParamErr = -50;

struct AlertState
{
    std::mutex lock;
    AlertRunner runner;
    std::vector<AlertRecord> recorded;
};

AlertState& State()
{
    static AlertState state;
    return state;
}

} // namespace

void SetAlertRunner(AlertRunner runner)
{
    AlertState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.runner = std::move(runner);
}

std::vector<AlertRecord> RecordedAlerts()
{
    AlertState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.recorded;
}

void ClearRecordedAlerts()
{
    AlertState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.recorded.clear();
}

} // namespace platform::alert

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamPtr param, uint32_t version)
{
    if (!param || version != kStdCFStringAlertVersionOne)
        return platform::alert::kParamErr;
    *param = AlertStdCFStringAlertParamRec{};
    param->version = version;
    param->defaultText = CFSTR("OK");
    param->defaultButton = kAlertStdAlertOKButton;
    param->position = kWindowDefaultPosition;
    return 0;
}

OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert)
{
    if (!outAlert)
        return platform::alert::kParamErr;
    *outAlert = nullptr;
    if (alertType < kAlertStopAlert || alertType > kAlertPlainAlert)
        return platform::alert::kParamErr;
    AlertStdCFStringAlertParamRec defaults;
    if (!param)
    {
        GetStandardAlertDefaultParams(&defaults, kStdCFStringAlertVersionOne);
        param = &defaults;
    }
    auto* alert = new OpaqueDialogPtr;
    platform::alert::AlertRecord& r = alert->record;
    r.kind = alertType;
    r.title = platform::cf::ToUTF8(error);
    r.text = platform::cf::ToUTF8(explanation);
    // Buttons are numbered by their place: a missing button before a given one leaves its item number
    // unused, held by an empty text, so that the other button is item 3 without a cancel button too.
    const CFStringRef texts[] = {param->defaultText, param->cancelText, param->otherText};
    r.defaultItem = 0;
    r.cancelItem = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (!texts[i])
        {
            if ((i < 1 && texts[1]) || (i < 2 && texts[2]))
                r.buttons.emplace_back();
            continue;
        }
        r.buttons.push_back(platform::cf::ToUTF8(texts[i]));
        if (param->defaultButton == i + 1)
            r.defaultItem = DialogItemIndex(i + 1);
        if (param->cancelButton == i + 1)
            r.cancelItem = DialogItemIndex(i + 1);
    }
    // An alert always has a way out: with no default named, its first button is the default, and
    // with no button at all it gets "OK".
    if (r.buttons.empty())
    {
        r.buttons.push_back("OK");
        r.defaultItem = kAlertStdAlertOKButton;
    }
    for (int i = 0; i < 3 && r.defaultItem == 0; ++i)
        if (texts[i])
            r.defaultItem = DialogItemIndex(i + 1);
    *outAlert = alert;
    return 0;
}

OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP, DialogItemIndex* outItemHit)
{
    if (!inAlert)
        return platform::alert::kParamErr;
    platform::alert::AlertRecord record = std::move(inAlert->record);
    delete inAlert;

    platform::alert::AlertState& state = platform::alert::State();
    platform::alert::AlertRunner runner;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        runner = state.runner;
        if (!runner)
            state.recorded.push_back(record);
    }
    // The runner waits for the person, so no lock is held while it runs.
    const DialogItemIndex hit = runner ? runner(record) : record.defaultItem;
    if (outItemHit)
        *outItemHit = hit;
    return 0;
}
