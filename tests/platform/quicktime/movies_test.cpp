// The movie layer: files that would make FFmpeg read other files (concat lists, playlists) are not
// movies; a long operation stops when its progress procedure answers non-zero, with userCanceledErr.

#include "platform/base/byte_order.h"
#include "platform/quicktime/Movies.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{

class Movies : public ::testing::Test
{
protected:
    ScratchFolder mFolder{"zeph-movies"};

    FSSpec Spec(const std::string& name)
    {
        FSRef ref;
        FSSpec spec{};
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(mFolder.PathOf(name).c_str()), &ref, nullptr), noErr);
        EXPECT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr), noErr);
        return spec;
    }

    // A plain 16-bit WAVE file of a ramp, `frames` long, mono at 8 kHz.
    void WriteWave(const std::string& name, uint32_t frames)
    {
        std::string data;
        for (uint32_t i = 0; i < frames; ++i)
        {
            const int16_t v = int16_t(i * 7);
            data += char(v & 0xFF);
            data += char((v >> 8) & 0xFF);
        }
        auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        mFolder.WriteFile(name, "RIFF" + le32(uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                                    le32(8000) + le32(16000) + le16(2) + le16(16) + "data" +
                                    le32(uint32_t(data.size())) + data);
    }

    OSErr Open(const std::string& name, Movie* movie, int16_t* ref)
    {
        FSSpec spec = Spec(name);
        if (const OSErr err = OpenMovieFile(&spec, ref, 1); err != noErr)
            return err;
        return NewMovieFromFile(movie, *ref, nullptr, nullptr, newMovieActive, nullptr);
    }
};

OSErr CancelAtOnce(Movie, int16_t message, int16_t, Fixed, long)
{
    return message == movieProgressUpdatePercent ? OSErr(1) : noErr;
}

int32_t Silence(int16_t* buffer, int32_t frames, void*)
{
    std::fill(buffer, buffer + frames, int16_t(0));
    return frames;
}

} // namespace

// A list of other files to read, in the forms FFmpeg would follow, is refused without the file it
// names ever being opened (the kernel's inotify reports every open of it): a movie is one file.
TEST_F(Movies, FilesNamingOtherFilesAreNotMovies)
{
    WriteWave("real.wav", 800);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, mFolder.PathOf("real.wav").c_str(), IN_OPEN), 0);
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"list.txt", "ffconcat version 1.0\nfile 'real.wav'\n"},
        {"list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + mFolder.PathOf("real.wav") + "\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mFolder.WriteFile(c.name, c.text);
        Movie movie = nullptr;
        int16_t ref = 0;
        EXPECT_EQ(Open(c.name, &movie, &ref), invalidMovie);
        EXPECT_EQ(movie, nullptr);
        CloseMovieFile(ref);
        char events[4096];
        EXPECT_LT(read(watch, events, sizeof events), 0) << "the named file was opened";
    }
    close(watch);
    // The file they name is itself a movie of one sound track.
    Movie movie = nullptr;
    int16_t ref = 0;
    ASSERT_EQ(Open("real.wav", &movie, &ref), noErr);
    EXPECT_NE(GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType), nullptr);
    DisposeMovie(movie);
    CloseMovieFile(ref);
}

// The track export and the movie writer both stop at a progress procedure's non-zero answer.
TEST_F(Movies, ProgressProceduresCancel)
{
    WriteWave("long.wav", 8000 * 30);
    mFolder.WriteFile("out.aif", "");
    mFolder.WriteFile("out.mov", "");
    Movie movie = nullptr;
    int16_t ref = 0;
    ASSERT_EQ(Open("long.wav", &movie, &ref), noErr);
    SetMovieProgressProc(movie, CancelAtOnce, 0);
    MovieExportComponent exporter = OpenMovieExportComponent(platform::FourCC("AIFF"));
    ASSERT_NE(exporter, nullptr);
    FSSpec aiff = Spec("out.aif");
    EXPECT_EQ(ConvertMovieToFile(movie, GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType), &aiff,
                                 platform::FourCC("AIFF"), 0, 0, nullptr, 0, exporter),
              -128);
    CloseMovieExportComponent(exporter);
    DisposeMovie(movie);
    CloseMovieFile(ref);

    FSSpec target = Spec("out.mov");
    MovieSoundTrackWrite request;
    request.target = &target;
    request.channels = 1;
    request.rate = 8000;
    request.frames = 8000 * 30;
    request.pull = Silence;
    request.progress = CancelAtOnce;
    EXPECT_EQ(WriteMovieWithSoundTrack(request), -128);
}
