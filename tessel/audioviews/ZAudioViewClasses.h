#pragma once
// The audio display views in the class registry: the waveform view and its overview strip, the time
// ruler and timeline, the zoom scroll bars and views, the graphs with axes and the spectrogram.
// Thread: the thread that builds the application's registry.

namespace orvel
{

class ZClassRegistry;

// Registers the audio display views, each under its class name followed by "Class". The window
// layer's classes (RegisterViewClasses) are registered by the caller, as for the other view libraries.
void RegisterAudioViewClasses(ZClassRegistry* registry);

} // namespace orvel
