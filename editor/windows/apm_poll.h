#pragma once
// The one-value dialogs that commands ask through: a whole number with a slider (APM_PollUser), a
// time in seconds (APM_PollUserET) and a text (APM_PollUserETString). Each shows a title, a prompt,
// a "Description" box with the explanation, OK and Cancel, and runs on the shared modal filter, so
// the application keeps running under it. Texts are the editor's UTF-8 literals.
// Thread: main thread.

#include "editor/common/rur_types.h"

// Dialog 561: a whole number in [minimum, maximum]; the slider (item 4) and the field (item 5) follow
// each other. With a maximum above 32,767 the slider is hidden and the typed value is taken, clamped.
// The three captions are accepted and not shown. 0 with *value set on OK; -1 on Cancel or when the
// dialog cannot be made.
int16_t APM_PollUser(const char* title, const char* prompt, const char* units, const char* description,
                     const char* leftCaption, const char* middleCaption, const char* rightCaption,
                     int32_t minimum, int32_t maximum, int32_t initial, int32_t* value);
// Dialog 536: a number of seconds. A text that reads as 0 is read as a time in the current display
// unit instead; the result is clamped to [minimum, maximum]. 0 on OK, -1 on Cancel.
int16_t APM_PollUserET(const char* title, const char* prompt, const char* units, const char* description,
                       float minimum, float maximum, float initial, float* result);
// Dialog 536: a text, shown fully selected; on OK the field's text goes back into `text`
// (length-prefixed). 0 on OK, -1 on Cancel (the text is left as it was).
int16_t APM_PollUserETString(const char* title, const char* prompt, const char* spare, const char* description,
                             Str255 text);

// A slider percentage as decibels: 0 for exactly 100; 20 log10(|percent| / 100), so a negative
// percentage counts by its magnitude (-50 % is a cut of 6.02 dB, never a boost); 0 percent gives minus
// infinity.
float PercentTodB(int32_t percent);
