#pragma once
// Musical time for plug-ins: the meter, tempo, sample rate and loop of the document that plays (while
// the playlist plays, of its first event's document), else of the front one, which the VST host
// callback and the Audio Units' host callbacks answer with. Off the main thread, with nothing playing,
// they are read from a copy of the front document's that the main loop publishes.
// Thread: any, except RUR_PublishFrontTiming (main thread).

#include <cstdint>

// Meter, tempo and sample rate of the playing document, else of the front one, else 4/4, 120, 44100.
void RUR_GetBPMInfo(double* numerator, double* denominator, double* tempo, double* sampleRate);
// Copies the front document's meter, tempo, rate and first loop for the audio thread, which reads
// the copy instead of the document while nothing plays (the main thread may close the document at any
// time). The main loop calls it every pass, on the main thread.
void RUR_PublishFrontTiming();
// The first loop of the playing document, else of the front one (off the main thread, the published
// copy's), in frames, and whether playback loops it; false when that document has no loop.
bool RUR_GetPluginLoop(int32_t* start, int32_t* end, bool* playback);
