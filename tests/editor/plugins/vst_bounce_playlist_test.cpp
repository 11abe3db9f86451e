// Bounce Plug-Ins while the playlist window is in front: the current document is read, rendered and
// changed, never the document of the playlist's first event. The playlist's own bounce through the
// inserts: with the audio driver as the output the test effect (which halves its input) runs over the
// mix at the rate of the first event's document; with the Sound Manager output it takes no part.

#include "editor/common/rur_open_docs.h"
#include "editor/driver/rur_devices.h"
#include "editor/plugins/rur_vstbounce.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/processing/aps_bounce.h"
#include "editor/windows/rur_win_open.h"
#include "tests/editor/playlist_fixture.h"
#include "tests/editor/vst_half_effect.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sndfile.h>

using VSTBouncePlaylist = PlaylistTest;

// With no insert active, the chain's conversion to float and back gives every 16-bit sample back as
// it was. The current document (16-bit) is bounced whole; the playlist's only event plays a 24-bit
// document, which stays as it was.
TEST_F(VSTBouncePlaylist, TheCurrentDocumentIsBouncedWhateverThePlaylistPlays)
{
    ASSERT_TRUE(RUR_InitVSTPlugs());
    RURWin* current = Doc(3000, 16);
    RURWin* other = Doc(3000, 24);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, other, Region(other, 0, 3000, "other")), 1);
    gPlaylistIsFront = 1;
    currRURWin = int16_t(current - gafmWin);
    current->selStart = current->selEnd = 0;
    const std::vector<int32_t> mine = Samples(current, 0, 3000), theirs = Samples(other, 0, 3000);

    ASSERT_EQ(RUR_VSTBounce(0), 1);
    gPlaylistIsFront = 0;
    EXPECT_EQ(Samples(current, 0, 3000), mine);
    EXPECT_EQ(Samples(other, 0, 3000), theirs);
    RUR_QuitVST();
}

// A playlist at 32000 Hz whose one event plays a whole 16-bit document at 32000 Hz, the effect last
// prepared for 48000 Hz. The bounce's mix is the event's samples
// as they are (gain 1, no neighbour to fade into), so the bounce is each sample halved by the chain
// (Halved16) when the inserts take part, and each sample untouched when they do not.
TEST_F(VSTBouncePlaylist, ThePlaylistBounceRunsTheInsertsOnlyWithTheAudioDriverAsTheOutput)
{
    constexpr int32_t kFrames = 6000;
    RURWin* event = Doc(kFrames, 16, 32000.0);
    RURWin* front = Doc(1000, 16, 44100.0);
    currRURWin = int16_t(front - gafmWin);
    ASSERT_TRUE(InsertHalfEffect());
    PlaylistRecord* p = NewPlaylist(false);
    p->rate = 32000.0f;
    ASSERT_EQ(Add(p, event, Region(event, 0, kFrames, "a")), 1);
    SD_SelectDoor(p->timeline, 0, true);
    ASSERT_EQ(Door(p, 0).end - Door(p, 0).start, kFrames);
    const std::vector<int32_t> source = Samples(event, 0, kFrames);

    struct Case
    {
        int32_t device;
        bool processed;
    };
    const int32_t savedDevice = gSoundOutputDevice;
    for (const Case k : {Case{kOutputDeviceDriver, true}, Case{kDefaultSoundOutput, false}})
    {
        SCOPED_TRACE(k.device);
        gSoundOutputDevice = k.device;
        APS_GetEvent(p, 0)->pluginStateApplied = 0;
        // The effect runs at another rate first, as after playing a document at 48000 Hz.
        RUR_PrepareVSTForPlayback(48000.0);
        float told = 0, atFirstProcess = 0;
        HalfEffectRates(&told, &atFirstProcess);
        ASSERT_EQ(told, 48000.0f);
        ASSERT_EQ(APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, false, 32000.0,
                                                 false, true),
                  0);
        RURWin* bounce = &gafmWin[currRURWin];
        ASSERT_EQ(bounce->editList->length, kFrames);
        std::vector<int32_t> expected = source;
        if (k.processed)
            std::transform(expected.begin(), expected.end(), expected.begin(), Halved16);
        const std::vector<int32_t> got = Samples(bounce, 0, kFrames);
        size_t mismatches = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expected[i] && mismatches++ < 5)
                ADD_FAILURE() << "sample " << i << ": " << got[i] << " instead of " << expected[i];
        EXPECT_EQ(mismatches, 0u);
        // The effect was prepared at the first event's document's rate, and ran at it when it ran.
        HalfEffectRates(&told, &atFirstProcess);
        EXPECT_EQ(told, 32000.0f);
        EXPECT_EQ(atFirstProcess, k.processed ? 32000.0f : -1.0f);
        EXPECT_EQ(APS_GetEvent(p, 0)->pluginStateApplied, k.processed ? 1 : 0);
        RUR_WinKill(currRURWin, 1, 1, 1);
    }
    gSoundOutputDevice = savedDevice;
    currRURWin = int16_t(front - gafmWin);
    RemoveInsertedEffect();
}

namespace
{

// lv2apply's rendering of float stereo samples at the rate through the LV2 plug-in with the controls;
// empty when it failed.
std::vector<float> Lv2apply(const std::string& in, const std::vector<float>& samples, int rate,
                            const std::string& uri, const std::string& controls)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
    if (!f)
        return {};
    sf_writef_float(f, samples.data(), sf_count_t(samples.size() / 2));
    sf_close(f);
    const std::string out = in + ".out.wav";
    const std::string command =
        "lv2apply -i '" + in + "' -o '" + out + "' " + controls + " '" + uri + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    info = SF_INFO{};
    f = sf_open(out.c_str(), SFM_READ, &info);
    if (!f || info.channels != 2)
        return {};
    std::vector<float> rendered(size_t(info.frames) * 2);
    sf_readf_float(f, rendered.data(), info.frames);
    sf_close(f);
    return rendered;
}

} // namespace

// LSP's parametric equaliser (VST 2, stereo) inserted: the playlist bounced through it with the audio
// driver as the output equals lv2apply's rendering of its LV2 build over the plain bounce (the Sound
// Manager output: no inserts) at the playlist's 48000 Hz, within a step of 16 bits. Its first band is
// a bell (ft_0 = 1, the parameter 1/8 of its range 0..8) at 24 kHz (f_0 at the top of its range) and
// +36 dB (g_0 at the top: 63.095749), over noise near -48 dBFS.
TEST_F(VSTBouncePlaylist, APlaylistBounceThroughLSPsEqualiserEqualsLv2applyOnThePlainBounce)
{
    const std::string library = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
    if (!std::filesystem::exists(library))
        GTEST_SKIP() << "LSP's VST equalisers are not installed";
    constexpr int32_t kFrames = 4800;
    constexpr double kRate = 48000.0;
    const int16_t slot = RUR_CreateTempFile(int64_t(kFrames) * 2 * 2);
    ASSERT_GE(slot, 0);
    RURFile* file = &availRUR[slot];
    file->frames = kFrames;
    file->channels = 2;
    file->bits = 16;
    file->rate = kRate;
    std::vector<int16_t> noise(size_t(kFrames) * 2);
    uint32_t seed = 12345;
    for (int16_t& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        v = int16_t(int32_t(seed) >> 24); // -128 to 127
    }
    ASSERT_TRUE(RUR_WriteRURSamps(file, 0, kFrames, reinterpret_cast<Ptr>(noise.data())));
    RURWin* event = MakeDocument(file);
    Rect content{60, 40, 460, 640};
    ASSERT_EQ(
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &event->window),
        noErr);
    mWindows.push_back(event->window);
    PlaylistRecord* p = NewPlaylist(false);
    p->rate = float(kRate);
    ASSERT_EQ(Add(p, event, Region(event, 0, kFrames, "noise")), 1);
    SD_SelectDoor(p->timeline, 0, true);

    ASSERT_TRUE(InsertEffect(library));
    AEffect* e = gVSTPlugInW[0].effect;
    for (const auto& [name, value] : {std::pair{"ft_0", 0.125f}, {"f_0", 1.0f}, {"g_0", 1.0f}})
    {
        int32_t found = -1;
        for (int32_t i = 0; i < e->numParams && found < 0; ++i)
        {
            char text[64] = {};
            e->dispatcher(e, effGetParamName, i, 0, text, 0.0f);
            if (std::string(text) == name)
                found = i;
        }
        ASSERT_GE(found, 0) << name;
        e->setParameter(e, found, value);
    }
    const int32_t savedDevice = gSoundOutputDevice;
    auto bounce = [&](int32_t device)
    {
        gSoundOutputDevice = device;
        EXPECT_EQ(
            APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, false, kRate, false, true),
            0);
        const std::vector<int32_t> samples = Samples(&gafmWin[currRURWin], 0, kFrames);
        RUR_WinKill(currRURWin, 1, 1, 1);
        return samples;
    };
    const std::vector<int32_t> plain = bounce(kDefaultSoundOutput);
    const std::vector<int32_t> through = bounce(kOutputDeviceDriver);
    gSoundOutputDevice = savedDevice;
    RemoveInsertedEffect();
    ASSERT_EQ(plain.size(), size_t(kFrames) * 2);
    ASSERT_EQ(through.size(), plain.size());

    // The chain reads a 16-bit sample s as s / 32767 and writes x as x x 32767 rounded to the nearest
    // word.
    std::vector<float> in(plain.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(plain[i]) / 32767.0f;
    const std::vector<float> want = Lv2apply(PathOf("plain.wav"), in, int(kRate),
                                             "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
                                             "-c ft_0 1 -c f_0 24000 -c g_0 63.095749");
    ASSERT_EQ(want.size(), through.size()) << "lv2apply did not render";
    size_t wrong = 0, changed = 0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        const int32_t expected = int32_t(std::lround(double(std::clamp(want[i], -1.0f, 1.0f)) * 32767.0));
        changed += std::abs(through[i] - plain[i]) > 8;
        if (std::abs(through[i] - expected) > 1 && wrong++ < 5)
            ADD_FAILURE() << "frame " << i / 2 << " side " << i % 2 << ": " << through[i]
                          << " != " << expected;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(changed, want.size() / 2); // the band's boost changed the noise
}
