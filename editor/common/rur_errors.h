#pragma once
// Where the editor's failures become visible: a note alert for a message (ErrMess), a stop alert
// with a fixed explanation per operating-system code (FileError), and standard alerts that ask.
// Texts are length-prefixed Mac Roman strings.

#include "editor/common/common_upcall_types.h"
#include "editor/common/rur_types.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/MacWindows.h"

// Shows the message; with fatal set the application then quits through ErrorExitRoutine. 0.
int16_t ErrMess(ConstStr255Param message, int16_t fatal);
// The same with UTF-8 text, for the editor's own literals and texts that name files: shown whole, of
// any length (a posted notice alone is cut to 255 bytes).
int16_t ErrMessText(const char* utf8, int16_t fatal);
// While one of these lives, ErrMess and FileError show nothing and log nothing (they still return
// what they would): a look at a file that is not an open of it (the open dialog's description of the
// selected file, a probe of a header's channel count) leaves the file's refusal to the open that
// follows, so that the person is told once. Questions (RUR_StandardAlert...) still ask. Scopes nest.
class RURQuietReports
{
public:
    RURQuietReports();
    ~RURQuietReports();
    RURQuietReports(const RURQuietReports&) = delete;
    RURQuietReports& operator=(const RURQuietReports&) = delete;
    // How many reports were held back while this scope lived.
    int Held() const;

private:
    int mHeldBefore;
};
// 0 for 0, -48 and -1301 without any effect; otherwise reports the code with the context naming the
// failed step, and returns 1.
int16_t FileError(OSErr error, ConstStr255Param context);
int16_t FileErrorText(OSErr error, const char* utf8Context);
// After FileError reported access refused (afpAccessDenied), the Scratch Disks dialog offers another
// location, and while a batch run logs, ErrMess and FileError go to its log (RURScratchDiskChooser,
// RURBatchLogHooks in common_upcall_types.h), as the layers above install them (common_upcalls.h).
// The message FileError shows for a code, without the context.
void FileErrorMessage(OSErr error, Str255 message);
// What went wrong and what the person can do, in words (UTF-8, ending in blanks); null for a code
// without its own explanation.
const char* RUR_OSErrText(OSErr error);
int16_t RUR_StandardAlert(int16_t alertType, int16_t spare, ConstStr255Param text,
                          ConstStr255Param explanation, ConstStr255Param defaultText,
                          ConstStr255Param cancelText);
int16_t RUR_StandardAlertX(int16_t alertType, int16_t spare, ConstStr255Param text,
                           ConstStr255Param explanation, ConstStr255Param defaultText,
                           ConstStr255Param cancelText, ConstStr255Param otherText);
// The same with UTF-8 texts of any length (a question that names a file by its whole name); null
// leaves a text out (the default button then reads "OK").
int16_t RUR_StandardAlertText(int16_t alertType, const char* text, const char* explanation,
                              const char* defaultText, const char* cancelText);
// A question whose buttons are keepText (1, the default: "No", "Rename") and "Overwrite" (2). Escape
// and Command-period answer 1 as Return does, so that only a click on Overwrite replaces the file.
int16_t RUR_AskBeforeReplacing(int16_t alertType, const char* text, const char* keepText);
// Closes the documents and quits; the shell replaces the plain exit with its orderly quit.
void ErrorExitRoutine();

// Shows a caution sheet on the window and runs the shared modal filter until it is answered; 1, 2 or 3.
// The button texts are UTF-8; otherText may be null.
int16_t RUR_DoSheet(WindowRef window, CFStringRef text, CFStringRef explanation, const char* defaultText,
                    const char* cancelText, const char* otherText);
// The sheet's control-hit handler: the buttons' commands answer 1, 2 or 3 and take the sheet away.
OSStatus mySheetHandler(EventHandlerCallRef callRef, EventRef event, void* userData);
// Posts a Notification Manager notice with the message; the installation's result, or 0 when the
// request could not be allocated.
// Thread: any; a preemptive processing task posts its messages this way.
OSErr PostNotification(ConstStr255Param message);
OSErr RemoveBatchingNotification();

// Whether a value typed into a field lies in [low, high]. When it does not, an alert names the field
// and gives its range and the value refused ("Fine must be between -100 and 100 cents: 1200 cents
// cannot be used."), and the caller keeps its dialog open for another value. Numbers are shown as
// typed, without exponents.
bool RUR_TypedValueInRange(const char* field, double value, double low, double high, const char* units);
// The same for a field's text: true with *value set when the whole text (spaces around it aside) is
// one number in [low, high]. A text that is no number is refused with an alert that names the field,
// its range and the text ("Fine must be a number between -100 and 100 cents: "abc" cannot
// be used."), never read as 0.
bool RUR_TypedNumberInRange(const char* field, const char* text, double low, double high, const char* units,
                            double* value);
