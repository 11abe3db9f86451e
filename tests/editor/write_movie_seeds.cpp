// Writes the movie import's seed corpus into a folder: short files of every kind the import reads,
// made by ffmpeg (installed by tools/bootstrap), run without a shell.
// Usage: write_movie_seeds FOLDER

#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Runs ffmpeg once for each row of an option table, over a generated tone and test pattern, so no
// source media is needed. The children run one at a time. A failed row is reported and the rest
// still run, but the exit status is then 1.
extern char** environ;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The last string of a row is the output's name, not an option. The names have no extension,
    // so each row must state its container with -f.
    const std::vector<std::vector<std::string>> outputs = {
        {"-c:a", "pcm_s16be", "-f", "au", "sun"},
        {"-c:a", "pcm_mulaw", "-f", "wav", "mulaw"},
        {"-c:a", "adpcm_ima_wav", "-f", "wav", "ima"},
        {"-c:a", "pcm_s16le", "-rf64", "always", "-f", "wav", "rf64"},
        {"-c:a", "flac", "-f", "flac", "flac"},
        {"-c:a", "libmp3lame", "-f", "mp3", "mp3"},
        {"-c:a", "libvorbis", "-f", "ogg", "vorbis"},
        {"-c:a", "aac", "-f", "ipod", "m4a"},
        {"-map", "1:v", "-map", "0:a", "-c:v", "mpeg4", "-c:a", "pcm_s16be", "-f", "mov", "mov"},
        {"-map", "1:v", "-map", "0:a", "-c:v", "mpeg4", "-c:a", "flac", "-f", "matroska", "mkv"},
    };
    int failed = 0;
    for (const auto& out : outputs)
    {
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=0.2:sample_rate=8000", "-f", "lavfi", "-i",
                                         "testsrc=size=32x24:rate=5:duration=0.2"};
        // Leaves out the row's name, which goes last as the output path.
        args.insert(args.end(), out.begin(), out.end() - 1);
        args.push_back(folder + "/" + out.back());
        std::vector<char*> argv2;
        for (std::string& a : args)
            argv2.push_back(a.data());
        // The pointers borrow the strings in args, which must stay unchanged until the spawn.
        argv2.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        // The order matters: status means something only once waitpid has returned this child.
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv2.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            std::fprintf(stderr, "ffmpeg could not write %s\n", out.back().c_str());
            failed = 1;
        }
    }
    return failed;
}
