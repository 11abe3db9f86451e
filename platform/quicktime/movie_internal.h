#pragma once
// The records behind Movie, Track and Media, shared by the files of this layer.

#include "platform/graphics/Quartz.h"
#include "platform/quicktime/Movies.h"

#include <memory>
#include <string>
#include <vector>

extern "C"
{
struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct SwsContext;
}

struct TextSample
{
    TimeValue time = 0;     // 1/600 s
    TimeValue duration = 0; // 1/600 s
    std::vector<uint8_t> data; // 16-bit length, then the text
};

struct MediaRecord
{
    TrackRecord* track = nullptr;
    std::vector<TextSample> samples; // text media only
};

struct TrackRecord
{
    MovieRecord* movie = nullptr;
    int stream = -1;
    long id = 0;
    OSType mediaType = 0;
    bool enabled = true;
    bool cueTrack = false;
    MediaRecord media;
};

struct MovieRecord
{
    ~MovieRecord();
    TrackRecord* TrackForStream(int index);

    std::string path;
    AVFormatContext* fmt = nullptr;
    std::vector<std::unique_ptr<TrackRecord>> tracks;
    Rect box{0, 0, 0, 0};
    TimeValue duration = 0;
    TimeValue time = 0;
    MovieProgressProcPtr progress = nullptr;
    long progressRef = 0;

    // The picture.
    int videoStream = -1;
    CGrafPtr port = nullptr;
    TimeValue drawnTime = -1;
    AVCodecContext* videoCodec = nullptr;
    AVFrame* videoFrame = nullptr;
    AVFrame* pending = nullptr;
    int64_t framePts = INT64_MIN;
    int64_t pendingPts = 0;
    bool haveFrame = false;
    bool pendingFrame = false;
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> pixels;
    CGDataProviderRef provider = nullptr;
    CGImageRef image = nullptr;
};

namespace platform::quicktime
{
extern const char kCueSignature[];
// Opens a file for reading with FFmpeg, local files only; invalidMovie when it cannot be read.
OSErr OpenInput(const std::string& path, AVFormatContext** out);
// Closes what OpenInput opened, the file with it.
void CloseInput(AVFormatContext** fmt);
} // namespace platform::quicktime
