#include "library/io/audiofile/ZMPEGDecoder.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZArray.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "platform/signal/ZSignal.h"

#include <mad.h>

#include <algorithm>
#include <exception>

namespace
{
// The data every decoder callback receives.
struct ZMPEGDecodeState
{
    const unsigned char* input = nullptr;
    int64_t inputLength = 0;  // 0 once handed to the decoder
    int32_t sampleRate = 0;
    int32_t channelCount = 0;
    ZFloatArray samples[2];
    bool tooLarge = false;
    std::exception_ptr foreign;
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

mad_flow OutputCallback(void* data, const mad_header*, mad_pcm* pcm)
{
    auto& state = *static_cast<ZMPEGDecodeState*>(data);
    state.sampleRate = int32_t(pcm->samplerate);
    state.channelCount = std::min<int32_t>(pcm->channels, 2);
    const int32_t count = pcm->length;
    if ((int64_t(state.samples[0].GetCount()) + count) * 4 * 2 > kMaxMPEGDecodedBytes)
    {
        state.tooLarge = true;
        return MAD_FLOW_STOP;
    }
    try
    {
        constexpr double kScale = 1.0 / double(1L << MAD_F_FRACBITS);
        for (int32_t c = 0; c < state.channelCount; ++c)
        {
            ZFloatArray& target = state.samples[c];
            const int32_t start = target.GetCount();
            target.SetCount(start + count);
            float* out = target.Items() + start;
            for (int32_t i = 0; i < count; ++i)
                out[i] = std::clamp(float(double(pcm->samples[c][i]) * kScale), -1.0f, 1.0f);
        }
    }
    catch (...)
    {
        // No exception may unwind through libmad.
        state.foreign = std::current_exception();
        return MAD_FLOW_BREAK;
    }
    return MAD_FLOW_CONTINUE;
}

// Damaged frames are skipped.
mad_flow ErrorCallback(void*, mad_stream*, mad_frame*) { return MAD_FLOW_CONTINUE; }
}

void ZSampleBuffer::LoadMPEG(ZStream& stream)
{
    Clear();
    ZMemoryStream encoded;
    if (CopyStream(stream, encoded, kMaxMPEGInputBytes + 1) > kMaxMPEGInputBytes)
        throw ZException("Audio file is too large to load.", kErrorGeneral);
    // libmad decodes a frame only when the bytes after it are present; zeros after the file let it
    // decode the last frame as well.
    const int64_t encodedLength = encoded.GetSize();
    const unsigned char guard[MAD_BUFFER_GUARD] = {};
    encoded.Write(guard, MAD_BUFFER_GUARD);

    ZMPEGDecodeState state;
    state.input = encoded.GetData();
    state.inputLength = encodedLength > 0 ? encodedLength + MAD_BUFFER_GUARD : 0;

    mad_decoder decoder;
    mad_decoder_init(&decoder, &state, InputCallback, nullptr, nullptr, OutputCallback, ErrorCallback, nullptr);
    mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
    mad_decoder_finish(&decoder);
    if (state.foreign)
        std::rethrow_exception(state.foreign);
    if (state.tooLarge)
        throw ZException("Audio file is too large to load.", kErrorGeneral);

    const int32_t channels = state.channelCount;
    const int32_t frames = state.samples[0].GetCount();
    if (channels == 0 || frames == 0)
        return;
    if (GetChannelCount() != channels || GetLength() != frames || GetSampleRate() != double(state.sampleRate) ||
        GetChannelArrayCount() != channels)
    {
        Clear();
        SetSampleRate(double(state.sampleRate));
        Allocate(uint32_t(channels), frames);
    }
    for (int32_t c = 0; c < channels; ++c)
    {
        // A stream that changes from mono to stereo leaves the second channel short; the rest is silence.
        const int32_t available = std::min(state.samples[c].GetCount(), frames);
        platform::signal::Copy(GetChannel(c), state.samples[c].Items(), available);
        platform::signal::Zero(GetChannel(c) + available, frames - available);
    }
}
