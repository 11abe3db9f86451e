// Starts the real Zeph application under the live backend with a movie on its command line: a
// thirty-second clip (made with ffmpeg) whose picture is red for three seconds, then blue, with a tone.
// Checks that the document window shows (its tool bar's blue "on" Arrow button) with the movie window
// showing the red picture of the movie's start, then plays with Space, typed through the XTest
// extension, and waits for the movie window to turn blue as playback passes three seconds. The blue
// part lasts 27 seconds, so a busy machine's slow screenshots still find it before the play ends and
// the picture goes back to the selection's. Screenshots of both play positions are saved. Exits 77
// (skipped) when no display can be opened or it has no XTest.
//   zeph_live_movie_check ZEPH_BINARY SCREENSHOT_PREFIX

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

using namespace live_check;

struct Colour
{
    int r, g, b;
};

// The pixels of the image near the colour.
long Near(const xtest::Image& image, Colour c)
{
    long near = 0;
    for (uint32_t p : image.rgb)
        near += std::abs(int(p >> 16) - c.r) < 40 && std::abs(int((p >> 8) & 0xFF) - c.g) < 40 &&
                std::abs(int(p & 0xFF) - c.b) < 40;
    return near;
}

// Saves the window's image and counts the pixels near the colour.
long Count(Window w, const std::string& path, Colour c)
{
    const xtest::Image image = xtest::Grab(sDisplay, w);
    if (image.width == 0)
        return -1;
    return image.SavePng(path) ? Near(image, c) : -1;
}

// Waits up to `seconds` (by the clock, however long each screenshot takes) for at least `least` pixels
// of the colour; the last count. Only the last screenshot is saved, so each look is quick.
long WaitFor(Window w, const std::string& path, Colour c, long least, double seconds)
{
    long n = 0;
    xtest::Image image;
    WaitUntil(seconds,
              [&]
              {
                  image = xtest::Grab(sDisplay, w);
                  n = image.width == 0 ? -1 : Near(image, c);
                  return n >= least;
              });
    return image.width > 0 && image.SavePng(path) ? n : -1;
}

bool MakeClip(const std::string& path)
{
    const char* args[] = {
        "ffmpeg",
        "-nostdin",
        "-loglevel",
        "error",
        "-y",
        "-filter_complex",
        "color=c=red:s=160x120:r=10:d=3[a];color=c=blue:s=160x120:r=10:d=27[b];[a][b]concat=n=2:v=1:a=0[v]",
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=441:duration=30",
        "-map",
        "[v]",
        "-map",
        "0:a",
        "-c:v",
        "mpeg4",
        "-q:v",
        "2",
        "-c:a",
        "aac",
        path.c_str(),
        nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(args), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_movie_check ZEPH_BINARY SCREENSHOT_PREFIX\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-movie-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string clip = std::string(pattern) + "/clip.mp4";
    if (!MakeClip(clip))
        return Fail(0, "ffmpeg could not make the clip");
    pid_t child = StartZeph(argv[1], config, clip.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    const std::string start = std::string(argv[2]) + "_start.png",
                      later = std::string(argv[2]) + "_later.png";
    const Colour red{255, 0, 0}, blue{0, 0, 255};
    // The document window (its tool bar) and the movie window at the movie's start: 160 x 120 of red,
    // of which the document window may cover a strip.
    if (!WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    const long redShown = WaitFor(w, start, red, 10000, 180);
    if (redShown < 10000)
    {
        std::fprintf(stderr, "%ld red pixels\n", redShown);
        return Fail(child, "the movie window does not show the movie's first picture");
    }
    if (Count(w, start, blue) > 1000)
        return Fail(child, "the movie window shows the later picture before playing");
    // Space plays the document from its start; past three seconds the picture is blue.
    xtest::Key(sDisplay, XK_space);
    const long blueShown = WaitFor(w, later, blue, 10000, 120);
    if (blueShown < 10000)
    {
        std::fprintf(stderr, "%ld blue pixels\n", blueShown);
        return Fail(child, "the movie window did not follow playback");
    }
    if (Count(w, later, red) > 1000)
        return Fail(child, "the movie window still shows the first picture");
    // Opening the movie (its overview, its window) left no sidecar beside it.
    if (const std::vector<std::string> sidecars = SidecarsUnder(pattern); !sidecars.empty())
    {
        std::fprintf(stderr, "%s\n", sidecars[0].c_str());
        return Fail(child, "opening the movie left a sidecar");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
