// The live sound device on a machine without a sound card (SDL's ALSA driver, which finds no card
// here): stderr says once, in words, that no output device was found, and carries none of alsa-lib's
// "ALSA lib ..." error lines. The choice of backend is read once per process, so the case runs in a
// fresh one (a death-test child that re-executes this program), whose exit code says what failed.
// Skipped on a machine with a sound card.

#include "platform/sound/Sound.h"
#include "platform/sound/sound_device.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(SoundDeviceLive, NoCardIsSaidOnceInWordsWithoutAlsaNoise)
{
    // A machine with a sound card (ALSA lists one) opens its device: nothing to say there.
    std::ifstream cards("/proc/asound/cards");
    const std::string listed((std::istreambuf_iterator<char>(cards)), std::istreambuf_iterator<char>());
    if (!listed.empty() && listed.find("no soundcards") == std::string::npos)
        GTEST_SKIP() << "this machine has a sound card";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string errors =
        (fs::temp_directory_path() / ("zeph_sound_device_" + std::to_string(getpid()))).string();
    EXPECT_EXIT(
        {
            setenv("ZEPH_BACKEND", "live", 1);
            setenv("SDL_AUDIODRIVER", "alsa", 1);
            if (!std::freopen(errors.c_str(), "w", stderr))
                std::_Exit(2);
            for (int i = 0; i < 3; ++i)
                platform::sound::CloseDevice(platform::sound::OpenDevice());
            // The program is told once too, to say it where the person looks.
            const bool told = SndTakeNoOutputDeviceNotice();
            const bool toldAgain = SndTakeNoOutputDeviceNotice();
            std::fflush(stderr);
            std::ifstream in(errors);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fs::remove(errors); // the child's own file: it runs the test again under its own process id
            if (text.find("ALSA lib") != std::string::npos)
                std::_Exit(3);
            const size_t said = Count(text, "no sound output device was found");
            if (!told || toldAgain)
                std::_Exit(6);
            std::_Exit(said == 1 ? 0 : said == 0 ? 4 : 5);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
