// The Sound Converter: decodes the input format into samples, maps the channels, and encodes the
// output format, keeping samples that do not yet fill an output packet for the next buffer.

#include "platform/memory/memory.h"
#include "platform/sound/SoundConverter.h"
#include "platform/sound/converter/codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

// One conversion between two formats. The compressed side is the output when the output is
// compressed, else the input; 'cpct' and 'cmfa' speak of that side.
struct OpaqueSoundConverter
{
    SoundComponentData input{};
    SoundComponentData output{};
    std::unique_ptr<platform::sound::Codec> decoder;
    std::unique_ptr<platform::sound::Codec> encoder;
    bool converting = false;
    std::vector<double> decoded;   // the input buffer's samples, in the input's channels
    std::vector<double> pending;   // output-channel samples that wait for a whole output packet
    std::vector<uint8_t> settings; // a copy of the last 'wave' or 'evaw' handle's bytes
    bool hasSettings = false;

    // SoundConverterFillBuffer's input: the fill procedure's last record, the frames of it used, and a
    // decoder for the format it describes.
    const SoundComponentData* fillData = nullptr;
    uint32_t fillFramesUsed = 0;
    std::unique_ptr<platform::sound::Codec> fillDecoder;
    SoundComponentData fillFormat{};

    bool OutputIsCompressedSide() const
    {
        return !platform::sound::IsLinearFormat(output.format) ||
               platform::sound::IsLinearFormat(input.format);
    }
};

namespace
{

// A mono side feeds every channel of the other; several channels mix evenly into mono.
bool ChannelsCanMap(int in, int out)
{
    return in > 0 && out > 0 && (in == out || in == 1 || out == 1);
}

// Makes the codecs for the two descriptions; answers badFormat or badChannel when either side
// cannot be converted.
OSErr MakeCodecs(OpaqueSoundConverter& c)
{
    if (c.input.numChannels <= 0 || c.output.numChannels <= 0 ||
        !ChannelsCanMap(c.input.numChannels, c.output.numChannels))
        return badChannel;
    // No resampling here: the two sides must run at one rate.
    if (c.input.sampleRate != c.output.sampleRate)
        return badFormat;
    c.decoder = platform::sound::MakeCodec(c.input.format, c.input.sampleSize, c.input.numChannels);
    c.encoder = platform::sound::MakeCodec(c.output.format, c.output.sampleSize, c.output.numChannels);
    return c.decoder && c.encoder && c.encoder->CanEncode() ? noErr : OSErr(badFormat);
}

// Appends frames of input-channel samples to the pending output-channel samples.
void MapChannels(const double* in, size_t frames, int inChannels, int outChannels,
                 std::vector<double>& pending)
{
    const size_t start = pending.size();
    pending.resize(start + frames * size_t(outChannels));
    double* out = pending.data() + start;
    if (inChannels == outChannels)
        std::copy(in, in + frames * size_t(inChannels), out);
    else if (inChannels == 1)
        for (size_t f = 0; f < frames; ++f)
            std::fill(out + f * size_t(outChannels), out + (f + 1) * size_t(outChannels), in[f]);
    else
        for (size_t f = 0; f < frames; ++f)
        {
            double sum = 0.0;
            for (int ch = 0; ch < inChannels; ++ch)
                sum += in[f * size_t(inChannels) + size_t(ch)];
            out[f] = sum / inChannels;
        }
}

// Encodes up to maxPackets whole output packets from pending; answers how many.
size_t EncodePackets(OpaqueSoundConverter& c, size_t maxPackets, uint8_t* out)
{
    const size_t channels = size_t(c.output.numChannels);
    const size_t framesPerPacket = c.encoder->FramesPerPacket();
    const size_t packets = std::min(maxPackets, c.pending.size() / channels / framesPerPacket);
    if (packets > 0)
    {
        c.encoder->Encode(c.pending.data(), packets, out);
        c.pending.erase(c.pending.begin(),
                        c.pending.begin() + std::ptrdiff_t(packets * framesPerPacket * channels));
    }
    return packets;
}

// Encodes every whole output packet waiting in pending into out.
void EncodeWholePackets(OpaqueSoundConverter& c, uint8_t* out, uint32_t* outputFrames, uint32_t* outputBytes)
{
    const size_t packets = EncodePackets(c, std::numeric_limits<size_t>::max(), out);
    *outputFrames = uint32_t(packets);
    *outputBytes = uint32_t(packets * c.encoder->BytesPerPacket() * size_t(c.output.numChannels));
}

} // namespace

OSErr SoundConverterOpen(const SoundComponentData* inputFormat, const SoundComponentData* outputFormat,
                         SoundConverter* sc)
{
    if (!inputFormat || !outputFormat || !sc)
        return paramErr;
    *sc = nullptr;
    auto* converter = new (std::nothrow) OpaqueSoundConverter;
    if (!converter)
        return memFullErr;
    converter->input = *inputFormat;
    converter->output = *outputFormat;
    if (const OSErr err = MakeCodecs(*converter); err != noErr)
    {
        delete converter;
        return err;
    }
    *sc = converter;
    return noErr;
}

OSErr SoundConverterClose(SoundConverter sc)
{
    if (!sc)
        return paramErr;
    delete sc;
    return noErr;
}

OSErr SoundConverterGetBufferSizes(SoundConverter sc, uint32_t inputBytesTarget, uint32_t* inputFrames,
                                   uint32_t* inputBytes, uint32_t* outputBytes)
{
    if (!sc || !inputFrames || !inputBytes || !outputBytes)
        return paramErr;
    const uint64_t inFrameBytes = uint64_t(sc->decoder->BytesPerPacket()) * uint64_t(sc->input.numChannels);
    const uint64_t inFramesPerPacket = sc->decoder->FramesPerPacket();
    const uint64_t outFramesPerPacket = sc->encoder->FramesPerPacket();
    uint64_t frames = inputBytesTarget / inFrameBytes;
    // Whole output packets from each buffer, so nothing waits between buffers but the last.
    if (inFramesPerPacket == 1 && frames >= outFramesPerPacket)
        frames -= frames % outFramesPerPacket;
    frames = std::max<uint64_t>(frames, 1);
    // Up to a packet's worth of samples may be waiting, so the output is rounded up.
    const uint64_t samples = frames * inFramesPerPacket;
    const uint64_t outPackets = (samples + outFramesPerPacket - 1) / outFramesPerPacket;
    const uint64_t outBytes =
        outPackets * uint64_t(sc->encoder->BytesPerPacket()) * uint64_t(sc->output.numChannels);
    const uint64_t inBytes = frames * inFrameBytes;
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    if (outBytes > kMax || inBytes > kMax)
        return paramErr;
    *inputFrames = uint32_t(frames);
    *inputBytes = uint32_t(inBytes);
    *outputBytes = uint32_t(outBytes);
    return noErr;
}

OSErr SoundConverterBeginConversion(SoundConverter sc)
{
    if (!sc)
        return paramErr;
    sc->decoder->Reset();
    sc->encoder->Reset();
    sc->pending.clear();
    sc->fillData = nullptr;
    sc->fillFramesUsed = 0;
    sc->fillDecoder.reset();
    sc->converting = true;
    return noErr;
}

OSErr SoundConverterConvertBuffer(SoundConverter sc, const void* inputPtr, uint32_t inputFrames,
                                  void* outputPtr, uint32_t* outputFrames, uint32_t* outputBytes)
{
    if (!sc || !outputPtr || !outputFrames || !outputBytes || (!inputPtr && inputFrames > 0))
        return paramErr;
    *outputFrames = 0;
    *outputBytes = 0;
    if (!sc->converting)
        return siInvalidCompression;
    const size_t samples = size_t(inputFrames) * sc->decoder->FramesPerPacket();
    try
    {
        sc->decoded.resize(samples * size_t(sc->input.numChannels));
        sc->decoder->Decode(static_cast<const uint8_t*>(inputPtr), inputFrames, sc->decoded.data());
        MapChannels(sc->decoded.data(), samples, sc->input.numChannels, sc->output.numChannels, sc->pending);
    }
    catch (const std::bad_alloc&)
    {
        return memFullErr;
    }
    EncodeWholePackets(*sc, static_cast<uint8_t*>(outputPtr), outputFrames, outputBytes);
    return noErr;
}

namespace
{

// Makes the decoder for a fill record unless the last record had the same description.
OSErr PrepareFillDecoder(OpaqueSoundConverter& c, const SoundComponentData& data)
{
    if (c.fillDecoder && c.fillFormat.format == data.format && c.fillFormat.sampleSize == data.sampleSize &&
        c.fillFormat.numChannels == data.numChannels)
        return noErr;
    if (!ChannelsCanMap(data.numChannels, c.output.numChannels))
        return badChannel;
    c.fillDecoder = platform::sound::MakeCodec(data.format, data.sampleSize, data.numChannels);
    c.fillFormat = data;
    return c.fillDecoder ? noErr : OSErr(badFormat);
}

} // namespace

OSErr SoundConverterFillBuffer(SoundConverter sc, SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void* fillBufferDataRefCon, void* outputBuffer, uint32_t outputBufferByteSize,
                               uint32_t* bytesWritten, uint32_t* framesWritten, uint32_t* outputFlags)
{
    if (!sc || !fillBufferDataUPP || !outputBuffer || !bytesWritten || !framesWritten || !outputFlags)
        return paramErr;
    *bytesWritten = 0;
    *framesWritten = 0;
    *outputFlags = 0;
    if (!sc->converting)
        return siInvalidCompression;
    auto* out = static_cast<uint8_t*>(outputBuffer);
    const size_t packetBytes = size_t(sc->encoder->BytesPerPacket()) * size_t(sc->output.numChannels);
    const size_t outFramesPerPacket = sc->encoder->FramesPerPacket();
    size_t room = outputBufferByteSize / packetBytes;
    size_t packetsOut = 0;
    try
    {
        while (room > 0)
        {
            if (const size_t packets = EncodePackets(*sc, room, out + packetsOut * packetBytes); packets > 0)
            {
                packetsOut += packets;
                room -= packets;
                continue;
            }
            if (!sc->fillData || sc->fillFramesUsed >= uint32_t(std::max(sc->fillData->sampleCount, 0)))
            {
                SoundComponentData* data = nullptr;
                sc->fillData = nullptr;
                if (!fillBufferDataUPP(&data, fillBufferDataRefCon) || !data || data->sampleCount <= 0)
                {
                    *outputFlags |= kSoundConverterDidntFillBuffer;
                    break;
                }
                if (!data->buffer)
                    return paramErr;
                if (const OSErr err = PrepareFillDecoder(*sc, *data); err != noErr)
                    return err;
                sc->fillData = data;
                sc->fillFramesUsed = 0;
            }
            // Take no more input than the room left needs, so little waits in pending.
            const size_t inFramesPerPacket = sc->fillDecoder->FramesPerPacket();
            const size_t wanted =
                std::max<size_t>(1, (room * outFramesPerPacket + inFramesPerPacket - 1) / inFramesPerPacket);
            const size_t frames =
                std::min<size_t>(wanted, size_t(sc->fillData->sampleCount) - sc->fillFramesUsed);
            const size_t inFrameBytes =
                size_t(sc->fillDecoder->BytesPerPacket()) * size_t(sc->fillFormat.numChannels);
            const size_t samples = frames * inFramesPerPacket;
            sc->decoded.resize(samples * size_t(sc->fillFormat.numChannels));
            sc->fillDecoder->Decode(sc->fillData->buffer + size_t(sc->fillFramesUsed) * inFrameBytes, frames,
                                    sc->decoded.data());
            MapChannels(sc->decoded.data(), samples, sc->fillFormat.numChannels, sc->output.numChannels,
                        sc->pending);
            sc->fillFramesUsed += uint32_t(frames);
        }
    }
    catch (const std::bad_alloc&)
    {
        return memFullErr;
    }
    // Samples short of a packet are not left over: they wait for EndConversion.
    const bool wholePacketWaits = sc->pending.size() >= outFramesPerPacket * size_t(sc->output.numChannels);
    const bool inputWaits = sc->fillData && sc->fillFramesUsed < uint32_t(sc->fillData->sampleCount);
    if (wholePacketWaits || inputWaits)
        *outputFlags |= kSoundConverterHasLeftOverData;
    *framesWritten = uint32_t(packetsOut);
    *bytesWritten = uint32_t(packetsOut * packetBytes);
    return noErr;
}

OSErr SoundConverterEndConversion(SoundConverter sc, void* outputPtr, uint32_t* outputFrames,
                                  uint32_t* outputBytes)
{
    if (!sc || !outputPtr || !outputFrames || !outputBytes)
        return paramErr;
    *outputFrames = 0;
    *outputBytes = 0;
    if (!sc->converting)
        return siInvalidCompression;
    sc->converting = false;
    if (sc->pending.empty())
        return noErr;
    // The last packet is filled up with silence.
    const size_t packetSamples = size_t(sc->encoder->FramesPerPacket()) * size_t(sc->output.numChannels);
    sc->pending.resize(packetSamples, 0.0);
    EncodeWholePackets(*sc, static_cast<uint8_t*>(outputPtr), outputFrames, outputBytes);
    return noErr;
}

OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void* infoPtr)
{
    if (!sc)
        return paramErr;
    switch (selector)
    {
    case siCompressionChannels:
    {
        if (!infoPtr)
            return paramErr;
        if (sc->converting)
            return siInvalidCompression;
        const int16_t channels = *static_cast<const int16_t*>(infoPtr);
        SoundComponentData& side = sc->OutputIsCompressedSide() ? sc->output : sc->input;
        const int16_t previous = side.numChannels;
        side.numChannels = channels;
        if (const OSErr err = MakeCodecs(*sc); err != noErr)
        {
            side.numChannels = previous;
            MakeCodecs(*sc);
            return err;
        }
        return noErr;
    }
    case siCompressionParams:
    case siDecompressionParams:
    {
        // Our compressors have no parameters of their own; the settings are kept so that reading
        // them back gives what was set.
        const auto settings = static_cast<Handle>(infoPtr);
        if (!settings)
            return paramErr;
        const Size size = GetHandleSize(settings);
        if (size > 0 && !*settings)
            return paramErr;
        try
        {
            if (size > 0)
                sc->settings.assign(*settings, *settings + size);
            else
                sc->settings.clear();
        }
        catch (const std::bad_alloc&)
        {
            return memFullErr;
        }
        sc->hasSettings = true;
        return noErr;
    }
    case siCompressionVBR:
        // Every compressor here makes a constant rate; allowing a variable one changes nothing.
        return noErr;
    default:
        return siUnknownInfoType;
    }
}

OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void* infoPtr)
{
    if (!sc || !infoPtr)
        return paramErr;
    switch (selector)
    {
    case siCompressionChannels:
        *static_cast<int16_t*>(infoPtr) =
            sc->OutputIsCompressedSide() ? sc->output.numChannels : sc->input.numChannels;
        return noErr;
    case siCompressionParams:
    case siDecompressionParams:
    {
        // A compressor that was given no settings has none to report.
        if (!sc->hasSettings)
            return siUnknownInfoType;
        const auto settings = static_cast<Handle>(infoPtr);
        SetHandleSize(settings, Size(sc->settings.size()));
        if (const OSErr err = MemError(); err != noErr)
            return err;
        if (!sc->settings.empty())
            std::memcpy(*settings, sc->settings.data(), sc->settings.size());
        return noErr;
    }
    case siCompressionFactor:
    {
        const SoundComponentData& side = sc->OutputIsCompressedSide() ? sc->output : sc->input;
        return GetCompressionInfo(fixedCompression, side.format, side.numChannels, side.sampleSize,
                                  static_cast<CompressionInfo*>(infoPtr));
    }
    case siCompressionOutputSampleRate:
        *static_cast<UnsignedFixed*>(infoPtr) = sc->output.sampleRate;
        return noErr;
    default:
        return siUnknownInfoType;
    }
}
