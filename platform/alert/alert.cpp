#include "alert.h"

#include <mutex>
#include <optional>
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

namespace platform::alert
{

namespace
{

// Makes an alert of UTF-8 texts; a button without a text (none in texts) is no button.
OSStatus MakeAlert(AlertType alertType, std::string error, std::string explanation,
                   const std::optional<std::string> (&texts)[3], int16_t defaultButton, int16_t cancelButton,
                   DialogRef* outAlert)
{
    if (!outAlert)
        return kParamErr;
    *outAlert = nullptr;
    if (alertType < kAlertStopAlert || alertType > kAlertPlainAlert)
        return kParamErr;
    auto* alert = new OpaqueDialogPtr;
    AlertRecord& r = alert->record;
    r.kind = alertType;
    r.title = std::move(error);
    r.text = std::move(explanation);
    // Buttons are numbered by their place: a missing button before a given one leaves its item number
    // unused, held by an empty text, so that the other button is item 3 without a cancel button too.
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
        r.buttons.push_back(*texts[i]);
        if (defaultButton == i + 1)
            r.defaultItem = DialogItemIndex(i + 1);
        if (cancelButton == i + 1)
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

} // namespace

} // namespace platform::alert

OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert)
{
    AlertStdCFStringAlertParamRec defaults;
    if (!param)
    {
        GetStandardAlertDefaultParams(&defaults, kStdCFStringAlertVersionOne);
        param = &defaults;
    }
    std::optional<std::string> texts[3];
    const CFStringRef given[] = {param->defaultText, param->cancelText, param->otherText};
    for (int i = 0; i < 3; ++i)
        if (given[i])
            texts[i] = platform::cf::ToUTF8(given[i]);
    return platform::alert::MakeAlert(alertType, platform::cf::ToUTF8(error),
                                      platform::cf::ToUTF8(explanation), texts, param->defaultButton,
                                      param->cancelButton, outAlert);
}

OSStatus CreateStandardAlertUTF8(AlertType alertType, std::string_view error, std::string_view explanation,
                                 const platform::alert::AlertButtons& buttons, DialogRef* outAlert)
{
    std::optional<std::string> texts[3];
    const char* given[] = {buttons.defaultText, buttons.cancelText, buttons.otherText};
    for (int i = 0; i < 3; ++i)
        if (given[i])
            texts[i] = platform::cf::UTF8FromUTF8OrMacRoman(given[i]);
    return platform::alert::MakeAlert(alertType, platform::cf::UTF8FromUTF8OrMacRoman(error),
                                      platform::cf::UTF8FromUTF8OrMacRoman(explanation), texts,
                                      buttons.defaultButton, buttons.cancelButton, outAlert);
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
