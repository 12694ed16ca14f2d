#include "library/io/audiofile/ZMPEGDecoder.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/audiofile/ZDecodedChannels.h"
#include "library/io/audiofile/ZPCMConversion.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "platform/signal/ZSignal.h"

#include <mad.h>

#include <algorithm>
#include <memory>

namespace
{
// What the frame headers say before anything is decoded.
struct ZMPEGScan
{
    int64_t frames = 0;  // samples per channel over all frames
    int32_t channelCount = 0;  // of the last frame
    int32_t sampleRate = 0;  // of the last frame
};

// Walks the frame headers with libmad's own header decoder (no audio is decoded): the same frames the
// synchronous decoder will find, so their lengths add up to the samples it can deliver.
ZMPEGScan ScanHeaders(const unsigned char* input, int64_t length)
{
    ZMPEGScan scan;
    mad_stream stream;
    mad_header header;
    mad_stream_init(&stream);
    mad_header_init(&header);
    mad_stream_buffer(&stream, input, static_cast<unsigned long>(length));
    for (;;)
    {
        if (mad_header_decode(&header, &stream) == -1)
        {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break;
        }
        scan.frames += 32 * int64_t(MAD_NSBSAMPLES(&header));
        scan.channelCount = int32_t(MAD_NCHANNELS(&header));
        scan.sampleRate = int32_t(header.samplerate);
    }
    mad_header_finish(&header);
    mad_stream_finish(&stream);
    return scan;
}

// The data every decoder callback receives.
struct ZMPEGDecodeState
{
    const unsigned char* input = nullptr;
    int64_t inputLength = 0;  // 0 once handed to the decoder
    int32_t sampleRate = 0;
    int32_t channelCount = 0;
    ZDecodedChannels* channels = nullptr;
};

mad_flow InputCallback(void* data, mad_stream* stream)
{
    auto& state = *static_cast<ZMPEGDecodeState*>(data);
    if (state.inputLength == 0)
        return MAD_FLOW_STOP;
    mad_stream_buffer(stream, state.input, static_cast<unsigned long>(state.inputLength));
    state.inputLength = 0;
    return MAD_FLOW_CONTINUE;
}

// libmad's fixed point (28 fractional bits) straight into the channels: x * 2^-28 in double, rounded to
// float and clamped to [-1, +1]. A frame with fewer channels than the buffer leaves silence in the rest;
// frames beyond the counted length (there are none when the scan and the decoder agree) are dropped.
mad_flow OutputCallback(void* data, const mad_header*, mad_pcm* pcm)
{
    auto& state = *static_cast<ZMPEGDecodeState*>(data);
    state.sampleRate = int32_t(pcm->samplerate);
    state.channelCount = std::min<int32_t>(pcm->channels, 2);
    ZDecodedChannels& channels = *state.channels;
    const int64_t count = std::min<int64_t>(pcm->length, channels.GetRoom());
    if (count <= 0)
        return MAD_FLOW_STOP;
    constexpr double kScale = 1.0 / double(1L << MAD_F_FRACBITS);
    for (int32_t c = 0; c < channels.GetChannels(); ++c)
    {
        float* out = channels.At(c);
        if (c >= int32_t(pcm->channels))
        {
            platform::signal::Zero(out, int32_t(count));
            continue;
        }
        const mad_fixed_t* in = pcm->samples[c];
        for (int64_t i = 0; i < count; ++i)
        {
            const float x = float(double(in[i]) * kScale);
            out[i] = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
        }
    }
    channels.Advance(count);
    return MAD_FLOW_CONTINUE;
}

// Damaged frames are skipped.
mad_flow ErrorCallback(void*, mad_stream*, mad_frame*) { return MAD_FLOW_CONTINUE; }

// The whole stream in one block with libmad's guard of zeros after it (libmad decodes a frame only when
// the bytes after it are present). Read straight into a block of the right size when the stream tells it.
struct ZEncodedInput
{
    std::unique_ptr<uint8_t[]> owned;
    ZMemoryStream collected;
    const uint8_t* data = nullptr;
    int64_t length = 0;
};

void ReadInput(ZStream& stream, ZEncodedInput& input)
{
    const unsigned char guard[MAD_BUFFER_GUARD] = {};
    const int64_t size = GetRemainingBytes(stream);
    if (size > kMaxMPEGInputBytes)
        ThrowAudioTooLarge();
    if (size >= 0)
    {
        input.owned.reset(new uint8_t[size_t(size + MAD_BUFFER_GUARD)]);
        input.length = std::max<int64_t>(stream.Read(input.owned.get(), size), 0);
        std::copy_n(guard, MAD_BUFFER_GUARD, input.owned.get() + input.length);
        input.data = input.owned.get();
        return;
    }
    if (CopyStream(stream, input.collected, kMaxMPEGInputBytes + 1) > kMaxMPEGInputBytes)
        ThrowAudioTooLarge();
    input.length = input.collected.GetSize();
    input.collected.Write(guard, MAD_BUFFER_GUARD);
    input.data = input.collected.GetData();
}
}

void ZSampleBuffer::LoadMPEG(ZStream& stream)
{
    GuardOutOfMemory(
        [&]
        {
            Clear();
            ZEncodedInput input;
            ReadInput(stream, input);
            if (input.length <= 0)
                return;
            const int64_t padded = input.length + MAD_BUFFER_GUARD;

            // The frames are counted before the work; the channels are allocated once at that length.
            const ZMPEGScan scan = ScanHeaders(input.data, padded);
            if (scan.frames <= 0 || scan.channelCount <= 0)
                return;
            CheckDecodedSize(scan.channelCount, scan.frames);
            ZDecodedChannels channels(*this, std::min(scan.channelCount, 2), scan.frames,
                                      scan.frames * std::min(scan.channelCount, 2));

            ZMPEGDecodeState state;
            state.input = input.data;
            state.inputLength = padded;
            state.channels = &channels;
            mad_decoder decoder;
            mad_decoder_init(&decoder, &state, InputCallback, nullptr, nullptr, OutputCallback, ErrorCallback, nullptr);
            mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
            mad_decoder_finish(&decoder);
            if (channels.GetWritten() == 0)
            {
                Clear();
                return;
            }
            channels.Finish();
            SetSampleRate(double(state.sampleRate));
        });
}
