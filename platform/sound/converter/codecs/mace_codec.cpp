// MACE 3:1 and 6:1 ('MAC3', 'MAC6'), decoding only: each channel's packets of 6 samples (2 bytes for
// 3:1, 1 byte for 6:1) interleaved channel by channel. MACE is defined by its coder's tables alone;
// libavcodec carries a decoder that matches them, so the decoding is left to it. No encoder exists
// here, so a converter cannot be opened to write MACE.

#include "platform/sound/converter/codec.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <vector>

namespace platform::sound
{
namespace
{

constexpr uint32_t kMaceSamplesPerPacket = 6;

class MACECodec final : public Codec
{
public:
    MACECodec(int ratio, int channels) : mRatio(ratio), mChannels(channels) {}
    ~MACECodec() override { Close(); }

    // Opens the decoder; false when libavcodec has none or cannot open it.
    bool Open()
    {
        const AVCodec* codec = avcodec_find_decoder(mRatio == 3 ? AV_CODEC_ID_MACE3 : AV_CODEC_ID_MACE6);
        if (!codec)
            return false;
        mContext = avcodec_alloc_context3(codec);
        mFrame = av_frame_alloc();
        mPacket = av_packet_alloc();
        if (!mContext || !mFrame || !mPacket)
            return false;
        av_channel_layout_default(&mContext->ch_layout, mChannels);
        mContext->sample_rate = 44100; // the decoder needs one; MACE itself does not depend on it
        return avcodec_open2(mContext, codec, nullptr) == 0;
    }

    uint32_t FramesPerPacket() const override { return kMaceSamplesPerPacket; }
    uint32_t BytesPerPacket() const override { return mRatio == 3 ? 2 : 1; }
    uint16_t BytesPerSample() const override { return 2; }
    bool CanEncode() const override { return false; }

    void Decode(const uint8_t* in, size_t packets, double* out) override
    {
        const size_t channels = size_t(mChannels);
        const size_t frames = packets * kMaceSamplesPerPacket;
        std::fill(out, out + frames * channels, 0.0);
        const size_t bytes = packets * BytesPerPacket() * channels;
        if (bytes == 0)
            return;
        // libavcodec reads a little past the end of what it is given.
        mInput.assign(in, in + bytes);
        mInput.resize(bytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        mPacket->data = mInput.data();
        mPacket->size = int(bytes);
        if (avcodec_send_packet(mContext, mPacket) < 0)
            return;
        size_t done = 0;
        while (avcodec_receive_frame(mContext, mFrame) == 0)
        {
            const size_t count = std::min(size_t(mFrame->nb_samples), frames - done);
            if (mFrame->format == AV_SAMPLE_FMT_S16P)
                for (size_t c = 0; c < channels; ++c)
                {
                    const auto* samples = reinterpret_cast<const int16_t*>(mFrame->extended_data[c]);
                    for (size_t f = 0; f < count; ++f)
                        out[(done + f) * channels + c] = samples[f] / 32768.0;
                }
            done += count;
            av_frame_unref(mFrame);
        }
    }

    void Encode(const double*, size_t packets, uint8_t* out) override
    {
        // Never called: converters refuse MACE output (CanEncode).
        std::fill(out, out + packets * BytesPerPacket() * size_t(mChannels), uint8_t(0));
    }

    // The decoder keeps its predictor from packet to packet; a new conversion starts afresh.
    void Reset() override
    {
        Close();
        Open();
    }

private:
    void Close()
    {
        avcodec_free_context(&mContext);
        av_frame_free(&mFrame);
        av_packet_free(&mPacket);
    }

    int mRatio;
    int mChannels;
    AVCodecContext* mContext = nullptr;
    AVFrame* mFrame = nullptr;
    AVPacket* mPacket = nullptr;
    std::vector<uint8_t> mInput;
};

} // namespace

std::unique_ptr<Codec> MakeMACECodec(int ratio, int channels)
{
    if ((ratio != 3 && ratio != 6) || channels <= 0)
        return nullptr;
    auto codec = std::make_unique<MACECodec>(ratio, channels);
    return codec->Open() ? std::move(codec) : nullptr;
}

} // namespace platform::sound
