// Marlo's editor per frame, in-process on the in-memory screen as a host of that screen opens it:
// one full redraw through effEditDraw (every view of the window repainted), and one frame after the
// host changed a band's gain (the parameter call, the host's idle, then the redraw). The time per
// iteration is the cost of one frame; at 60 frames a second a frame has 16.7 ms.

#include "marlo/vst/marlo_entry.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFURL.h"
#include "platform/toolbox/MacWindows.h"

#include <benchmark/benchmark.h>

namespace
{

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// One effect with its editor open in a host window of the screen, for the whole run.
struct OpenEditor
{
    AEffect* effect = nullptr;
    WindowRef host = nullptr;
    ERect* rect = nullptr;

    OpenEditor()
    {
        CFURLRef url = platform::cf::MakeFileURL(MARLO_BUNDLE, true);
        CFBundleCreate(nullptr, url);
        CFRelease(url);
        effect = orvel::CreateMarloEffect(&Host);
        if (!effect)
            return;
        Dispatch(effOpen);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        Dispatch(effSetBlockSize, 512);
        Dispatch(effMainsChanged, 1);
        Dispatch(effEditGetRect, 0, &rect);
        const Rect content{100, 100, int16_t(100 + rect->bottom), int16_t(100 + rect->right)};
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &host);
        ShowWindow(host);
        if (Dispatch(effEditOpen, 0, host) != 1)
            effect = nullptr;
    }
    intptr_t Dispatch(int32_t opcode, intptr_t value = 0, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, 0, value, ptr, 0.0f);
    }
};

OpenEditor& Editor()
{
    static OpenEditor editor;
    return editor;
}

void FullRedraw(benchmark::State& state)
{
    OpenEditor& editor = Editor();
    if (!editor.effect)
    {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state)
        editor.Dispatch(effEditDraw, 0, editor.rect);
}
BENCHMARK(FullRedraw)->Unit(benchmark::kMillisecond);

void RedrawAfterABandChange(benchmark::State& state)
{
    OpenEditor& editor = Editor();
    if (!editor.effect)
    {
        state.SkipWithError("the editor did not open");
        return;
    }
    // Band 2's gain (parameter 4) between two values, so every frame has a change to show.
    float gain = 0.25f;
    for (auto _ : state)
    {
        gain = gain == 0.25f ? 0.75f : 0.25f;
        editor.effect->setParameter(editor.effect, 4, gain);
        editor.Dispatch(effEditIdle);
        editor.Dispatch(effEditDraw, 0, editor.rect);
    }
}
BENCHMARK(RedrawAfterABandChange)->Unit(benchmark::kMillisecond);

} // namespace
