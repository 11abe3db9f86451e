#include "editor/common/rur_errors.h"

#include "editor/common/apm_progress.h"
#include "editor/common/common_upcalls.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_plug_windows.h"
#include "editor/common/rur_utils.h"
#include "platform/alert/alert.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/text_layout.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Notification.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace
{

const RURBatchLogHooks& BatchLog()
{
    return TheCommonUpcalls().processing.batchLog;
}

// The quiet scopes alive now, and the reports they held back in all.
int sQuietDepth = 0;
int sQuietHeld = 0;

// True, counting the report, when a quiet scope holds it back.
bool HeldBack()
{
    if (sQuietDepth == 0)
        return false;
    ++sQuietHeld;
    return true;
}

bool BatchLogging()
{
    return BatchLog().logging && BatchLog().add && BatchLog().logging();
}

// A length-prefixed Mac Roman text as UTF-8, for the log.
std::string LogText(ConstStr255Param p)
{
    return p ? platform::graphics::MacRomanToUTF8(p + 1, p[0]) : std::string();
}

struct CodeMessage
{
    OSErr code;
    const char* message;
};

// Each code FileError explains, with its text exactly as shown (trailing blanks included: the
// context follows without a separator).
const CodeMessage kMessages[] = {
    {-33, "The folder is full: it cannot hold another file.  Choose another folder. "},
    {-34, "Disk full.  Unable to complete requested action.  Free some space on the disk or choose "
          "another disk. "},
    {-35, "The disk needed for this is not available.  Connect it, or choose another disk. "},
    {-36, "A read or write on the disk failed (input/output error).  Check the disk, or choose another "
          "place. "},
    {-37, "The name is not valid.  Choose a shorter name without colons or slashes. "},
    {-38, "The file was not open.  Close the document and open it again. "},
    {-39, "End-of-file: the file is shorter than its contents say, so it is damaged or cut short. "},
    {-40, "The file is damaged: a position in it lies before its start. "},
    {-41, "There is not enough memory.  Close some windows and try again. "},
    {-42, "Too many files are open.  Close some documents and try again. "},
    {-43, "File not found.  It may have been moved, renamed or deleted. "},
    {-44, "This disk is write-protected.  Unable to complete requested action. "},
    {-45, "The file is locked.  Unlock it, or save under another name. "},
    {-46, "The disk is locked.  Unlock it, or choose another disk. "},
    {-47, "The file is in use by another program.  Close it there and try again. "},
    {-49,
     "That document is already open.  Zeph cannot open more than one copy of an audio document at a time. "},
    {-50, "The request was not valid (a parameter error).  Try again; if it recurs, restart Zeph. "},
    {-51, "The file was closed while in use.  Close the document and open it again. "},
    {-52, "The position in the file could not be read.  The disk may be damaged. "},
    {-53, "The volume needed for this operation is no longer on line. Unable to complete requested action. "},
    {-54, "File permissions are insufficient for the requested actions.  Check the permissions of the file "
          "and its folder, or use another place. "},
    {-55, "The disk is already in use. "},
    {-56, "The drive was not found.  Connect it and try again. "},
    {-57, "The disk is not in a format this computer reads. "},
    {-58, "The disk belongs to a file system that cannot do this. "},
    {-59, "The file could not be renamed.  Choose another name. "},
    {-60, "The disk's directory is damaged.  Repair the disk, or use another. "},
    {-61, "Write permissions error. Zeph cannot open files on read-only media such as CDROM or this User "
          "Login may "
          "not have adequate permissions for this document."},
    {-108, "Requested action could not be carried out because there is not enough RAM.  Try closing some "
           "windows or "
           "allocating Zeph™ more RAM from the Finder. "},
    {-120, "The folder was not found.  It may have been moved, renamed or deleted. "},
    {-192, "A resource the file needs is missing from its resource fork. "},
    {-193, "The file's resource fork was not found. "},
    {-199, "The file's resource map is damaged: its resource fork cannot be read. "},
    {-220, "No sound input hardware available. "},
    {-221, "Invalid sound input device."},
    {-224, "Hard drive too slow to record digital audio. "},
    {-225, "Invalid sample rate. "},
    {-226, "Invalid sample size. "},
    {-227,
     "That sound recording device is busy.  Another application may be using the sound input hardware. "},
    // The codes of opening an Audio Unit: its plug-in's own library.
    {-3000, "The plug-in is no longer installed: it may have been moved or removed. "},
    {-3002, "The plug-in could not be opened: its library did not load. "},
    {-10868, "The plug-in does not support this sample rate or number of channels. "},
    {-10875, "The plug-in could not be started: its library did not load, or the plug-in refused to "
             "start at this sample rate. "},
    {-5000, "One or more of the currently selected Scratch Disks do not have permissions for this User "
            "Login. Change "
            "the login, adjust permissions, or pick a Scratch Folder with write permission for this Login."},
};

CFStringRef CFFromPString(ConstStr255Param p)
{
    return p ? CFStringCreateWithPascalString(nullptr, p, kCFStringEncodingMacRoman) : nullptr;
}

// A UTF-8 text whole, of any length (a file's name in it may be 255 bytes); null for null. A message
// joins the editor's text with names from files and documents: a byte that is not part of a UTF-8
// character (a name from an older file, in Mac Roman) is read as Mac Roman on its own, so that one such
// name does not turn the rest of the message, other names in any script among it, into Mac Roman.
CFStringRef CFFromUTF8(const char* utf8)
{
    if (!utf8)
        return nullptr;
    if (CFStringRef s = CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8))
        return s;
    return platform::cf::MakeStringFromUTF8OrMacRoman(utf8);
}

// Runs a standard alert; it takes (releases) the texts it is given. Escape and Command-period press
// the button `escapeButton` names.
int16_t RunAlertTaking(AlertType kind, CFStringRef t, CFStringRef e, CFStringRef defaultText,
                       CFStringRef cancelText, CFStringRef otherText,
                       DialogItemIndex escapeButton = kAlertStdAlertCancelButton)
{
    AlertStdCFStringAlertParamRec param;
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.movable = false;
    param.helpButton = false;
    param.defaultText = defaultText;
    param.cancelText = cancelText;
    param.otherText = otherText;
    param.defaultButton = kAlertStdAlertOKButton;
    param.cancelButton = escapeButton;
    param.position = kWindowDefaultPosition;
    if (!defaultText)
        param.defaultText = CFStringCreateWithCString(nullptr, "OK", kCFStringEncodingUTF8);
    DialogRef alert = nullptr;
    DialogItemIndex hit = kAlertStdAlertOKButton;
    if (CreateStandardAlert(kind, t, e, &param, &alert) == 0)
        RunStandardAlert(alert, nullptr, &hit);
    for (CFStringRef s : {t, e, param.defaultText, param.cancelText, param.otherText})
        if (s)
            CFRelease(s);
    return hit;
}

// Runs a standard alert of UTF-8 texts (null for none; a null default text is "OK"). Escape and
// Command-period press the button `escapeButton` names.
int16_t RunAlertText(AlertType kind, const char* t, const char* e, const char* defaultText,
                     const char* cancelText, const char* otherText,
                     DialogItemIndex escapeButton = kAlertStdAlertCancelButton)
{
    platform::alert::AlertButtons buttons;
    buttons.defaultText = defaultText ? defaultText : "OK";
    buttons.cancelText = cancelText;
    buttons.otherText = otherText;
    buttons.defaultButton = kAlertStdAlertOKButton;
    buttons.cancelButton = escapeButton;
    DialogRef alert = nullptr;
    DialogItemIndex hit = kAlertStdAlertOKButton;
    if (CreateStandardAlertUTF8(kind, t ? t : "", e ? e : "", buttons, &alert) == 0)
        RunStandardAlert(alert, nullptr, &hit);
    return hit;
}

int16_t RunAlert(AlertType kind, ConstStr255Param text, ConstStr255Param explanation,
                 ConstStr255Param defaultText, ConstStr255Param cancelText, ConstStr255Param otherText)
{
    return RunAlertTaking(kind, CFFromPString(text), CFFromPString(explanation), CFFromPString(defaultText),
                          CFFromPString(cancelText), CFFromPString(otherText));
}

// The text every notice shows; a new notice overwrites the text of an earlier one.
Str255 gNotificationText;
// The batch-processing notice; nothing in this build installs it.
NMRec gRec;
Boolean gBatchFlashing = false;

} // namespace

RURQuietReports::RURQuietReports() : mHeldBefore(sQuietHeld)
{
    ++sQuietDepth;
}

RURQuietReports::~RURQuietReports()
{
    --sQuietDepth;
}

int RURQuietReports::Held() const
{
    return sQuietHeld - mHeldBefore;
}

int16_t ErrMess(ConstStr255Param message, int16_t fatal)
{
    if (HeldBack())
    {
        if (fatal)
            ErrorExitRoutine();
        return 0;
    }
    // A batch run goes on past its errors: they are written to its log, and a fatal flag is not
    // honoured there.
    if (BatchLogging())
    {
        BatchLog().add("*** ERROR ***\n");
        BatchLog().add(LogText(message).c_str());
        return BatchLog().add("\n");
    }
    // A preemptive task may show no window: it posts a notice instead.
    int16_t result = 0;
    if (APM_InMT())
        result = PostNotification(message);
    else
        RunAlert(kAlertNoteAlert, message, nullptr, nullptr, nullptr, nullptr);
    if (fatal)
        ErrorExitRoutine();
    return result;
}

int16_t ErrMessText(const char* utf8, int16_t fatal)
{
    // The text goes whole to the log and the alert: a file's name in it may be any UTF-8 of up to 255
    // bytes, which a length-prefixed Mac Roman text would cut and garble. Only a notice, which holds
    // 255 bytes, takes the Mac Roman form.
    if (HeldBack())
    {
        if (fatal)
            ErrorExitRoutine();
        return 0;
    }
    if (BatchLogging())
    {
        BatchLog().add("*** ERROR ***\n");
        BatchLog().add(utf8 ? utf8 : "");
        return BatchLog().add("\n");
    }
    int16_t result = 0;
    if (APM_InMT())
    {
        Str255 p;
        PStrFromUTF8(utf8 ? utf8 : "", p);
        result = PostNotification(p);
    }
    else
        RunAlertText(kAlertNoteAlert, utf8, nullptr, nullptr, nullptr, nullptr);
    if (fatal)
        ErrorExitRoutine();
    return result;
}

const char* RUR_OSErrText(OSErr error)
{
    for (const CodeMessage& m : kMessages)
        if (m.code == error)
            return m.message;
    return nullptr;
}

void FileErrorMessage(OSErr error, Str255 message)
{
    if (const char* words = RUR_OSErrText(error))
    {
        PStrFromUTF8(words, message);
        return;
    }
    // Its number is in the heading (FileError); the message says what the person can do.
    PStrFromUTF8("Zeph has no explanation of its own for this error.  Try again; if it happens again, save "
                 "your documents and start Zeph again.",
                 message);
}

int16_t FileError(OSErr error, ConstStr255Param context)
{
    if (error == 0 || error == -48 || error == -1301)
        return 0;
    if (HeldBack())
        return 1;
    Str255 explanation, title, button;
    FileErrorMessage(error, explanation);
    // The context is a sentence of its own: the code's message, which may not end in a space (the
    // general one does not), is kept apart from it by one.
    static const unsigned char kSpace[] = {1, ' '};
    const bool spaced = context && context[0] > 0 && explanation[0] > 0 && explanation[explanation[0]] != ' ';
    if (spaced)
        pstrcat(explanation, kSpace);
    if (context)
        pstrcat(explanation, context);
    // The heading says in words that a step failed; the system's number follows in brackets.
    char titleText[96];
    std::snprintf(titleText, sizeof titleText, "Zeph could not complete this step (error %d)", int(error));
    PStrFromUTF8(titleText, title);
    if (BatchLogging())
    {
        Str255 message;
        FileErrorMessage(error, message);
        BatchLog().add("*** ERROR ***\n");
        BatchLog().add(LogText(message).c_str());
        if (spaced)
            BatchLog().add(" ");
        BatchLog().add(LogText(context).c_str());
        BatchLog().add("\n");
        BatchLog().add(titleText);
        BatchLog().add("\n");
        SysBeep(200);
        return 1;
    }
    PStrFromUTF8("Continue", button);
    if (APM_InMT())
    {
        Str255 notice;
        std::memcpy(notice, title, size_t(title[0]) + 1);
        static const unsigned char kColon[] = {2, ':', ' '};
        pstrcat(notice, kColon);
        pstrcat(notice, explanation);
        PostNotification(notice);
        return 1;
    }
    RunAlert(kAlertStopAlert, title, explanation, button, nullptr, nullptr);
    // A scratch location the person may not write to: let them pick another at once.
    const RURScratchDiskChooser choose = TheCommonUpcalls().dialogs.chooseScratchDisk;
    if (error == afpAccessDenied && choose)
        choose();
    return 1;
}

int16_t FileErrorText(OSErr error, const char* utf8Context)
{
    Str255 context;
    PStrFromUTF8(utf8Context, context);
    return FileError(error, context);
}

int16_t RUR_StandardAlert(int16_t alertType, int16_t, ConstStr255Param text, ConstStr255Param explanation,
                          ConstStr255Param defaultText, ConstStr255Param cancelText)
{
    return RunAlert(AlertType(alertType), text, explanation, defaultText, cancelText, nullptr);
}

int16_t RUR_StandardAlertX(int16_t alertType, int16_t, ConstStr255Param text, ConstStr255Param explanation,
                           ConstStr255Param defaultText, ConstStr255Param cancelText,
                           ConstStr255Param otherText)
{
    return RunAlert(AlertType(alertType), text, explanation, defaultText, cancelText, otherText);
}

int16_t RUR_StandardAlertText(int16_t alertType, const char* text, const char* explanation,
                              const char* defaultText, const char* cancelText)
{
    return RunAlertText(AlertType(alertType), text, explanation, defaultText, cancelText, nullptr);
}

int16_t RUR_AskBeforeReplacing(int16_t alertType, const char* text, const char* keepText)
{
    return RunAlertText(AlertType(alertType), text, nullptr, keepText, "Overwrite", nullptr,
                        kAlertStdAlertOKButton);
}

void ErrorExitRoutine()
{
    std::exit(EXIT_FAILURE);
}

OSStatus mySheetHandler(EventHandlerCallRef, EventRef event, void*)
{
    ControlRef control = nullptr;
    uint32_t command = 0;
    GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr,
                      &control);
    GetControlCommandID(control, &command);
    int16_t answer = command == kHICommandOK       ? 1
                     : command == kHICommandCancel ? 2
                     : command == kHICommandOther  ? 3
                                                   : 0;
    if (answer)
    {
        gSheetAnswer = answer;
        WindowRef sheet = GetControlOwner(control);
        HideSheetWindow(sheet);
        DisposeWindow(sheet);
    }
    return noErr;
}

int16_t RUR_DoSheet(WindowRef window, CFStringRef text, CFStringRef explanation, const char* defaultText,
                    const char* cancelText, const char* otherText)
{
    // A sheet shows only on its window: on a window that is not shown (hidden, or none) it could be
    // neither seen nor answered, and the program would wait for it for ever. The same question is then
    // asked as an alert, which shows on its own.
    if (!window || !IsWindowVisible(window) || IsWindowCollapsed(window))
    {
        CFRetain(text);
        if (explanation)
            CFRetain(explanation);
        gSheetAnswer = RunAlertTaking(kAlertCautionAlert, text, explanation, CFFromUTF8(defaultText),
                                      cancelText ? CFFromUTF8(cancelText) : nullptr,
                                      otherText ? CFFromUTF8(otherText) : nullptr);
        return gSheetAnswer;
    }
    gSheetAnswer = -1;
    AlertStdCFStringAlertParamRec param;
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.defaultText =
        defaultText ? CFStringCreateWithCString(nullptr, defaultText, kCFStringEncodingUTF8) : nullptr;
    param.defaultButton = kAlertStdAlertOKButton;
    param.cancelText =
        cancelText ? CFStringCreateWithCString(nullptr, cancelText, kCFStringEncodingUTF8) : nullptr;
    param.cancelButton = kAlertStdAlertCancelButton;
    param.otherText =
        otherText ? CFStringCreateWithCString(nullptr, otherText, kCFStringEncodingUTF8) : nullptr;
    DialogRef sheet = nullptr;
    OSStatus status = CreateStandardSheet(kAlertCautionAlert, text, explanation, &param,
                                          GetWindowEventTarget(window), &sheet);
    for (CFStringRef s : {param.defaultText, param.cancelText, param.otherText})
        if (s)
            CFRelease(s);
    if (status != noErr)
    {
        // Without a sheet there is no answer to wait for: the caller gets the cancel answer.
        gSheetAnswer = 2;
        return gSheetAnswer;
    }
    WindowRef sheetWindow = GetDialogWindow(sheet);
    EventTypeSpec hit{kEventClassControl, kEventControlHit};
    InstallEventHandler(GetWindowEventTarget(sheetWindow), NewEventHandlerUPP(mySheetHandler), 1, &hit,
                        nullptr, nullptr);
    // No floating plug-in window covers the sheet while it is up.
    RUR_HidePlugs();
    ShowSheetWindow(sheetWindow, window);
    bool leaveUpdatesOut = false;
    while (gSheetAnswer == -1)
    {
        // A one-tick wait, so the loop does not spin while nothing happens; the filter keeps playback and
        // meters going. Another window's update (the Transport after a save's progress bar, a document
        // uncovered) is drawn here by its owner: the filter leaves it alone, and an update that stays
        // pending comes back from the wait at once, for ever, so the wait would never reach its idle
        // point, where the screen is shown, and the sheet would never be seen. One that no owner takes
        // is left out of the next wait, so the loop still sleeps.
        EventRecord event;
        const EventMask mask = leaveUpdatesOut ? EventMask(everyEvent & ~updateMask) : EventMask(everyEvent);
        leaveUpdatesOut = false;
        if (WaitNextEvent(mask, &event, 1, nullptr))
        {
            DialogItemIndex item = 0;
            myAboutFilter(sheet, &event, &item);
            WindowRef updated =
                event.what == updateEvt ? reinterpret_cast<WindowRef>(event.message) : nullptr;
            if (updated && updated != GetDialogWindow(sheet))
            {
                if (const APMProgressHooks hooks = APM_ProgressHooks(); hooks.serveUpdate)
                    hooks.serveUpdate(event);
                leaveUpdatesOut = true;
            }
        }
    }
    // A key the filter answered (Command-D, Command-period) leaves the sheet up: it goes now.
    if (GetDialogWindow(sheet))
    {
        HideSheetWindow(sheetWindow);
        DisposeDialog(sheet);
    }
    RUR_ShowPlugs();
    return gSheetAnswer;
}

OSErr PostNotification(ConstStr255Param message)
{
    // The requests stay installed for the rest of the run; they are kept here, not leaked. Processing
    // tasks post from their own threads, so the shared text and the list are taken under a lock.
    static std::mutex sLock;
    static std::vector<std::unique_ptr<NMRec>> sRequests;
    std::lock_guard<std::mutex> guard(sLock);
    std::unique_ptr<NMRec> made(new (std::nothrow) NMRec{});
    if (!made)
        return 0;
    NMRec* request = made.get();
    sRequests.push_back(std::move(made));
    std::memcpy(gNotificationText, message, size_t(message[0]) + 1);
    request->qType = nmType;
    request->nmStr = gNotificationText;
    return NMInstall(request);
}

OSErr RemoveBatchingNotification()
{
    gBatchFlashing = false;
    return NMRemove(&gRec);
}

namespace
{

std::string TypedNumber(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace

bool RUR_TypedValueInRange(const char* field, double value, double low, double high, const char* units)
{
    if (value >= low && value <= high)
        return true; // false for NaN too
    const std::string unit = units && *units ? std::string(" ") + units : std::string();
    const std::string text = std::string(field) + " must be between " + TypedNumber(low) + " and " +
                             TypedNumber(high) + unit + ": " + TypedNumber(value) + unit + " cannot be used.";
    ErrMessText(text.c_str(), 0);
    return false;
}

bool RUR_TypedNumberInRange(const char* field, const char* text, double low, double high, const char* units,
                            double* value)
{
    const std::string typed = text ? text : "";
    const size_t first = typed.find_first_not_of(" \t"), last = typed.find_last_not_of(" \t");
    const std::string number =
        first == std::string::npos ? std::string() : typed.substr(first, last - first + 1);
    char* end = nullptr;
    const double read = number.empty() ? 0.0 : std::strtod(number.c_str(), &end);
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(read))
    {
        const std::string unit = units && *units ? std::string(" ") + units : std::string();
        const std::string shown = number.empty() ? std::string("an empty field") : RUR_Quoted(number);
        const std::string message = std::string(field) + " must be a number between " + TypedNumber(low) +
                                    " and " + TypedNumber(high) + unit + ": " + shown + " cannot be used.";
        ErrMessText(message.c_str(), 0);
        return false;
    }
    if (!RUR_TypedValueInRange(field, read, low, high, units))
        return false;
    if (value)
        *value = read;
    return true;
}
