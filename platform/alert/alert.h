#pragma once
// Standard alerts: a modal message with an error text, an explanation and up to three buttons.
// Until a display is installed, running an alert records it and answers its default button at once,
// so code that shows alerts runs (and can be checked) without a screen.
// Thread: any. An alert runs on the thread that calls RunStandardAlert, which waits for the answer.

#include "platform/cf/CFString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef int16_t DialogItemIndex;
typedef int16_t AlertType;

enum : AlertType
{
    kAlertStopAlert = 0,
    kAlertNoteAlert = 1,
    kAlertCautionAlert = 2,
    kAlertPlainAlert = 3,
};

// The item numbers of an alert's buttons, as RunStandardAlert reports them.
enum : DialogItemIndex
{
    kAlertStdAlertOKButton = 1,
    kAlertStdAlertCancelButton = 2,
    kAlertStdAlertOtherButton = 3,
};

enum : uint32_t
{
    kStdCFStringAlertVersionOne = 1,
};

enum : uint16_t
{
    kWindowDefaultPosition = 0,
};

// How an alert looks: the button texts (null for no button) and which buttons answer Return and
// Escape. The strings stay the caller's; CreateStandardAlert keeps its own copies.
struct AlertStdCFStringAlertParamRec
{
    uint32_t version;
    Boolean movable;
    Boolean helpButton;
    CFStringRef defaultText;
    CFStringRef cancelText;
    CFStringRef otherText;
    int16_t defaultButton;
    int16_t cancelButton;
    uint16_t position;
    uint32_t flags;
};
typedef AlertStdCFStringAlertParamRec* AlertStdCFStringAlertParamPtr;

typedef struct OpaqueDialogPtr* DialogRef;
struct EventRecord;
typedef Boolean (*ModalFilterProcPtr)(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;

namespace platform::alert
{

// The buttons of an alert made from UTF-8 texts: their texts (null for no button) and the items that
// answer Return and Escape, as AlertStdCFStringAlertParamRec gives them with CF strings.
struct AlertButtons
{
    const char* defaultText = "OK";
    const char* cancelText = nullptr;
    const char* otherText = nullptr;
    DialogItemIndex defaultButton = kAlertStdAlertOKButton;
    DialogItemIndex cancelButton = kAlertStdAlertCancelButton;
};

} // namespace platform::alert

// Each call answers 0, or -50 (paramErr) for a missing or bad argument.

// The defaults an alert without parameters gets: one button, "OK", the default; not movable,
// no help button, the default position.
OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamPtr param, uint32_t version);
// Makes an alert; error is its main text, explanation (may be null) the smaller text below it.
// param null means the defaults. The alert is the caller's until RunStandardAlert disposes of it.
OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert);
// CreateStandardAlert for callers that hold their texts in UTF-8 (the CF entry above serves those that
// hold CF strings); an empty explanation is none. A byte that is not part of a UTF-8 character stands
// for its Mac Roman character, as a name from an older file may hold it.
OSStatus CreateStandardAlertUTF8(AlertType alertType, std::string_view error, std::string_view explanation,
                                 const platform::alert::AlertButtons& buttons, DialogRef* outAlert);
// Shows the alert modally until a button is hit, reports that button's item number in outItemHit
// and disposes of the alert. filterProc may be null.
OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP filterProc, DialogItemIndex* outItemHit);

namespace platform::alert
{

// What an alert says, in the form runners and tests read: texts in UTF-8.
struct AlertRecord
{
    AlertType kind = kAlertStopAlert;
    std::string title; // the error text
    std::string text;  // the explanation, empty when there is none
    // In item order: default text, cancel text, other text, where given; an empty text holds the item
    // number of a missing button that comes before a given one (no cancel button, but an other one).
    std::vector<std::string> buttons;
    DialogItemIndex defaultItem = kAlertStdAlertOKButton;
    DialogItemIndex cancelItem = 0; // 0 when no button cancels
};

// Shows an alert and answers the item hit. The display layer installs one that opens a real window.
using AlertRunner = std::function<DialogItemIndex(const AlertRecord&)>;

// Installs the runner every later RunStandardAlert uses; an empty runner restores recording.
void SetAlertRunner(AlertRunner runner);

// The alerts run while no runner was installed, oldest first.
std::vector<AlertRecord> RecordedAlerts();
void ClearRecordedAlerts();

} // namespace platform::alert
