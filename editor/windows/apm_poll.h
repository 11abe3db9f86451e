#pragma once
// The one-value dialogs that commands ask through: a whole number with a slider (APM_PollUser), the
// same with an envelope (APM_PollUserENV), a time in seconds (APM_PollUserET), a text
// (APM_PollUserETString), a sample rate (APM_PollUserSRC) and a gain in dB or percent
// (APM_PollUserChangeGain). Each shows a title, a prompt,
// a "Description" box with the explanation, OK and Cancel, and runs on the shared modal filter, so
// the application keeps running under it. Texts are the editor's UTF-8 literals.
// Thread: main thread.

#include "editor/common/apm_envelope.h"
#include "editor/common/apm_levels.h"
#include "editor/common/rur_types.h"
#include "editor/windows/windows_upcall_types.h"
#include "platform/toolbox/Controls.h"

// Dialog 561: a whole number in [minimum, maximum]; the slider (item 4) and the field (item 5) follow
// each other. With a maximum above 32,767 the slider is hidden and the typed value is taken, clamped.
// The three captions are accepted and not shown. 0 with *value set on OK; -1 on Cancel or when the
// dialog cannot be made. Given a field name, OK refuses a typed value outside [minimum, maximum], or a
// text that is no number, with an alert naming the field and its range (RUR_TypedNumberInRange), and
// the dialog stays up with the typed text selected, instead of clamping it.
int16_t APM_PollUser(const char* title, const char* prompt, const char* units, const char* description,
                     const char* leftCaption, const char* middleCaption, const char* rightCaption,
                     int32_t minimum, int32_t maximum, int32_t initial, int32_t* value,
                     const char* field = nullptr);
// Dialog 536: a number of seconds. A text that reads as 0 is read as a time in the current display
// unit instead; the result is clamped to [minimum, maximum]. 0 on OK, -1 on Cancel. Given a field
// name, OK refuses a time outside [minimum, maximum] with an alert naming the field and its range
// (RUR_TypedValueInRange), and the dialog stays up with the typed text selected, instead of clamping it.
int16_t APM_PollUserET(const char* title, const char* prompt, const char* units, const char* description,
                       float minimum, float maximum, float initial, float* result, const char* field = nullptr);
// Dialog 536: a text, shown fully selected; on OK the field's text goes back into `text`
// (length-prefixed). 0 on OK, -1 on Cancel (the text is left as it was).
int16_t APM_PollUserETString(const char* title, const char* prompt, const char* spare,
                             const char* description, Str255 text);

// Dialog 571: as APM_PollUser (the slider always shown), with a button (item 11) that opens the
// envelope editor on `envelope` titled "Edit Envelope". On OK an envelope not edited in this dialog
// becomes flat at value / 100 (points at 0 and 1); an edited one is kept. Cancel keeps any edit. A
// field name makes OK refuse what lies outside the range, as APM_PollUser does.
int16_t APM_PollUserENV(const char* prompt, const char* title, const char* units, const char* description,
                        const char* leftCaption, const char* middleCaption, const char* rightCaption,
                        int32_t minimum, int32_t maximum, int32_t initial, int32_t* value, Envelope* envelope,
                        const char* field = nullptr);
// Dialog 546: a sample rate in Hz, typed or chosen from the pop-up of common rates (item 7, menu 3285);
// clamped to [minimum, maximum] on OK. 0 on OK, -1 on Cancel. Given a field name, OK refuses a rate
// outside [minimum, maximum] or a text that is no number, the dialog staying up with the typed text.
int16_t APM_PollUserSRC(const char* title, const char* prompt, const char* units, const char* description,
                        double minimum, double maximum, double initial, double* result,
                        const char* field = nullptr);
// The rates the sample-rate pop-up offers, in its order.
constexpr double kPollSampleRates[] = {192000, 96000,    88200, 48000, 47952.1, 44100, 44056,
                                       37800,  22254.54, 22050, 18900, 11025,   5512.5};
// Dialog 538: a gain, shown in the units of gVolumeUnitsPref (1 dB, 2 percent, chosen with the pop-up,
// item 6), with a slider in percent from minPercent to maxPercent (item 4). showLimitBox shows
// Clipguard (item 8): checked, it sets the largest gain by which the current selection does not clip.
// Without limits the typed gain is taken as it is. With them OK refuses a gain outside the range of
// the units shown, or a text that is no number, with an alert naming the field and the range, the
// dialog staying up with the typed text; Clipguard's gain is held at the range's top. 0 on OK with
// *result in dB and gVolumeUnitsPref set to the units shown; -1 on Cancel (gVolumeUnitsPref unchanged).
struct APMGainLimits
{
    const char* field;              // the name the alert gives the value ("The gain")
    double lowDB, highDB;           // the range typed in dB
    double lowPercent, highPercent; // the range typed in percent
};
int16_t APM_PollUserChangeGain(const char* prompt, const char* title, const char* description,
                               int32_t minPercent, int32_t maxPercent, float initialDB, float* result,
                               Boolean showLimitBox, const APMGainLimits* limits = nullptr);

// How SliderScrollProc writes the slider's value into item 5: 0 and 2 the whole number, 1 in decibels
// ("%3.4f"). A dialog that wants decibels sets it for its loop and puts 0 back.
extern int32_t gTemporary;
// The live action of the one-value dialogs' slider (and of any dialog's with its field as item 5):
// steps the slider by 1 (arrows) or 10 (page areas) within its range and, after a step or a thumb
// drag, writes its value into the edit field that is item 5 of its dialog, selected, and sets
// gDragSliderFlag.
void SliderScrollProc(ControlRef control, ControlPartCode part);

// What was installed (every member null before): windows_upcalls.h installs it.
const APMProcessingRoutines& APM_ProcessingRoutines();
