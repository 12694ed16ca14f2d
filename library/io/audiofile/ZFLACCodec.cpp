#include "library/io/audiofile/ZFLACCodec.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/io/audiofile/ZDecodedChannels.h"
#include "library/io/audiofile/ZPCMConversion.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <memory>

namespace
{
// The data every decoder callback receives.
struct ZFLACDecodeState
{
    ZStream* stream = nullptr;
    int64_t inputBytes = -1;  // bytes of the stream from its start position; -1 when it cannot tell
    uint64_t totalSamples = 0;
    uint32_t sampleRate = 0;
    uint32_t channelCount = 0;
    uint32_t bitsPerSample = 0;
    int32_t shift = 1;
    int32_t maxFrames = 0;
    ZSampleBuffer* decoded = nullptr;  // receives the channels
    std::unique_ptr<ZDecodedChannels> channels;  // made from the stream information when it is acceptable
    bool tooLarge = false;
    bool declaredEnd = false;  // the frames reached the declared length; the rest was dropped
    // A foreign exception caught inside a callback; rethrown once libFLAC has returned.
    std::exception_ptr foreign;
};

bool IsAcceptedInfo(const ZFLACDecodeState& state)
{
    return state.bitsPerSample >= 8 && state.bitsPerSample <= 64 && state.sampleRate >= 11000 &&
           state.sampleRate <= 9999999 && state.channelCount >= 1 && state.channelCount <= 8;
}

// The most samples (all channels) the stream may decode to: the budget, and for an input of known size a
// number per byte beyond the floor (fewer for a stream that declares no length, which is collected growing).
int64_t SampleLimit(int64_t inputBytes, bool declared)
{
    int64_t limit = kMaxDecodedSampleBytes / 4;
    const int64_t perByte = declared ? kMaxFLACSamplesPerInputByte : kMaxUndeclaredFLACSamplesPerInputByte;
    if (inputBytes >= 0)
        limit = std::min(limit, std::max(kDecodedSampleFloor, inputBytes * perByte));
    return limit;
}

int32_t ShiftForBits(uint32_t bits)
{
    switch (bits)
    {
    case 8:
        return 16777216;
    case 16:
        return 65536;
    case 24:
        return 256;
    default:
        return 1;
    }
}

// No exception may unwind through libFLAC: a ZException becomes the callback's failure status, anything
// else is kept for the caller as well.
template <class Body, class Status>
Status Guarded(std::exception_ptr& foreign, Status failure, Body&& body)
{
    try
    {
        return body();
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        if (!foreign)
            foreign = std::current_exception();
    }
    return failure;
}

// Allocation inside a callback: every exception (out of memory included) is kept for the caller, so that
// it is reported as what it is once libFLAC has returned. False when one was caught.
template <class Body>
bool Captured(std::exception_ptr& foreign, Body&& body)
{
    try
    {
        return body();
    }
    catch (...)
    {
        if (!foreign)
            foreign = std::current_exception();
    }
    return false;
}

FLAC__StreamDecoderReadStatus DecoderRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto& state = *static_cast<ZFLACDecodeState*>(data);
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    const size_t wanted = *bytes;
    *bytes = 0;
    return Guarded(state.foreign, FLAC__STREAM_DECODER_READ_STATUS_ABORT,
                   [&]
                   {
                       const int64_t got = state.stream->Read(buffer, int64_t(wanted));
                       if (got <= 0)
                           return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
                       *bytes = size_t(std::min<int64_t>(got, int64_t(wanted)));
                       return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
                   });
}

FLAC__StreamDecoderSeekStatus DecoderSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
{
    auto& state = *static_cast<ZFLACDecodeState*>(data);
    return Guarded(state.foreign, FLAC__STREAM_DECODER_SEEK_STATUS_ERROR,
                   [&]
                   {
                       state.stream->Seek(int64_t(offset), ZStream::kSeekStart);
                       return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
                   });
}

FLAC__StreamDecoderTellStatus DecoderTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
{
    auto& state = *static_cast<ZFLACDecodeState*>(data);
    return Guarded(state.foreign, FLAC__STREAM_DECODER_TELL_STATUS_ERROR,
                   [&]
                   {
                       *offset = FLAC__uint64(state.stream->GetPosition());
                       return FLAC__STREAM_DECODER_TELL_STATUS_OK;
                   });
}

FLAC__StreamDecoderLengthStatus DecoderLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
{
    auto& state = *static_cast<ZFLACDecodeState*>(data);
    return Guarded(state.foreign, FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR,
                   [&]
                   {
                       *length = FLAC__uint64(state.stream->GetSize());
                       return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
                   });
}

FLAC__bool DecoderEof(const FLAC__StreamDecoder*, void* data)
{
    auto& state = *static_cast<ZFLACDecodeState*>(data);
    return Guarded(state.foreign, FLAC__bool(true), [&] { return FLAC__bool(state.stream->IsEnd()); });
}

// The stream information decides the plan before any frame is decoded: an acceptable stream whose
// declared length fits the limits gets its channels allocated once at that length; one that declares more
// is marked too large and the first frame aborts the decoding.
void DecoderMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    auto& state = *static_cast<ZFLACDecodeState*>(data);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const auto& info = metadata->data.stream_info;
    if (info.total_samples != 0)
        state.totalSamples = info.total_samples;
    if (info.sample_rate != 0)
        state.sampleRate = info.sample_rate;
    if (info.channels != 0)
        state.channelCount = info.channels;
    if (info.bits_per_sample != 0)
        state.bitsPerSample = info.bits_per_sample;
    state.shift = ShiftForBits(state.bitsPerSample);
    state.channels.reset();
    if (!IsAcceptedInfo(state))
        return;
    const bool declared = state.totalSamples != 0;
    const int64_t limit = SampleLimit(state.inputBytes, declared);
    if (state.totalSamples > uint64_t(limit / state.channelCount))
    {
        state.tooLarge = true;
        return;
    }
    // A declared length is also the most the channels may hold.
    const int64_t frames = int64_t(state.totalSamples);
    Captured(state.foreign,
             [&]
             {
                 state.channels =
                     std::make_unique<ZDecodedChannels>(*state.decoded, int32_t(state.channelCount), frames,
                                                        declared ? frames * int64_t(state.channelCount) : limit);
                 return true;
             });
}

// Converts the frame straight into the channels: x widened by the shift factor to int32 (wrapping, as a
// damaged frame may hold values beyond its depth), then x / 2147483647 in double, rounded to float.
FLAC__StreamDecoderWriteStatus DecoderWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const buffer[], void* data)
{
    auto& state = *static_cast<ZFLACDecodeState*>(data);
    if (!state.channels || state.tooLarge)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    ZDecodedChannels& channels = *state.channels;
    int64_t blockSize = frame->header.blocksize;
    if (!Captured(state.foreign, [&] { return channels.Reserve(blockSize); }))
    {
        if (state.foreign)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        if (state.totalSamples == 0)
        {
            state.tooLarge = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The stream is as long as it declares: the part of the block that fits, then the end.
        blockSize = channels.GetRoom();
        state.declaredEnd = true;
    }
    constexpr double kScale = 1.0 / 2147483647.0;
    // The shift factor is a power of two: multiplying by it is shifting left.
    const int shiftBits = std::countr_zero(uint32_t(state.shift));
    const int32_t present = std::min<int32_t>(int32_t(frame->header.channels), channels.GetChannels());
    for (int32_t c = 0; c < channels.GetChannels(); ++c)
    {
        float* out = channels.At(c);
        if (c >= present)
        {
            // A damaged frame with fewer channels leaves silence in the others.
            std::fill_n(out, blockSize, 0.0f);
            continue;
        }
        const FLAC__int32* in = buffer[c];
        for (int64_t i = 0; i < blockSize; ++i)
            out[i] = float(double(int32_t(uint32_t(in[i]) << shiftBits)) * kScale);
    }
    channels.Advance(blockSize);
    if (state.declaredEnd || channels.GetWritten() >= state.maxFrames)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void DecoderError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct DecoderDeleter
{
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
struct EncoderDeleter
{
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

FLAC__StreamEncoderWriteStatus EncoderWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                            uint32_t, uint32_t, void* data)
{
    auto& state = *static_cast<std::pair<ZStream*, std::exception_ptr>*>(data);
    if (bytes == 0)
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    return Guarded(state.second, FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR,
                   [&]
                   {
                       state.first->Write(buffer, int64_t(bytes));
                       return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
                   });
}

FLAC__StreamEncoderSeekStatus EncoderSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data)
{
    auto& state = *static_cast<std::pair<ZStream*, std::exception_ptr>*>(data);
    return Guarded(state.second, FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED,
                   [&]
                   {
                       state.first->Seek(int64_t(offset), ZStream::kSeekStart);
                       return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
                   });
}

// A stream that cannot tell its position only loses the rewritten stream information, so "unsupported".
FLAC__StreamEncoderTellStatus EncoderTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data)
{
    auto& state = *static_cast<std::pair<ZStream*, std::exception_ptr>*>(data);
    return Guarded(state.second, FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED,
                   [&]
                   {
                       *offset = FLAC__uint64(state.first->GetPosition());
                       return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
                   });
}

[[noreturn]] void ThrowEncoderError(const char* message, const char* detail)
{
    ZString text(message);
    text += ZString::FromCString(detail);
    throw ZException(text, kErrorGeneral);
}

// In range, NaN as silence: an out-of-range sample must never wrap to the opposite sign.
inline float ClampSample(float x) { return x >= -1.0f ? (x <= 1.0f ? x : 1.0f) : (x < -1.0f ? -1.0f : 0.0f); }
}

void LoadFLAC(ZSampleBuffer& buffer, ZStream& stream, int32_t maxFrames)
{
    GuardOutOfMemory(
        [&]
        {
            std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
            if (!decoder)
                throw ZException("Error allocating FLAC decoder.", kErrorGeneral);
            // No MD5 check: its verdict comes only from finishing the decoder, which this load never asks
            // for, and computing it took half the decoding time.

            // Decoded aside, so that a refused stream leaves the buffer as it was.
            ZSampleBuffer decoded;
            decoded.SetReserveCapacity(buffer.GetReserveCapacity());
            ZFLACDecodeState state;
            state.stream = &stream;
            state.inputBytes = GetRemainingBytes(stream);
            state.maxFrames = maxFrames;
            state.decoded = &decoded;
            if (FLAC__stream_decoder_init_stream(decoder.get(), DecoderRead, DecoderSeek, DecoderTell, DecoderLength,
                                                 DecoderEof, DecoderWrite, DecoderMetadata, DecoderError,
                                                 &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
                throw ZException("Error initializing FLAC decoder.", kErrorGeneral);
            const bool processed = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
            decoder.reset();
            if (state.foreign)
                std::rethrow_exception(state.foreign);
            if (state.tooLarge)
                ThrowAudioTooLarge();
            if (!(processed || state.declaredEnd) || !IsAcceptedInfo(state) || !state.channels)
                throw ZException("Could not load FLAC file.", kErrorGeneral);

            state.channels->Finish();
            buffer.SetBitDepth(int32_t(state.bitsPerSample));
            buffer.SetSampleRate(double(state.sampleRate));
            buffer.TakeChannels(decoded);
        });
}

namespace
{
void SaveFLACStream(ZSampleBuffer& buffer, ZStream& stream)
{
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    if (!encoder)
        throw ZException("Error allocating FLAC encoder.", kErrorGeneral);

    const int32_t channels = buffer.GetChannelCount();
    const int32_t length = buffer.GetLength();
    const bool sixteenBits = buffer.GetBitDepth() < 24;
    const double rate = std::clamp(std::round(buffer.GetSampleRate()), 0.0, 4294967295.0);
    FLAC__StreamEncoder* e = encoder.get();
    const bool set = FLAC__stream_encoder_set_verify(e, true) && FLAC__stream_encoder_set_compression_level(e, 8) &&
                     FLAC__stream_encoder_set_channels(e, uint32_t(std::max(channels, 0))) &&
                     FLAC__stream_encoder_set_bits_per_sample(e, sixteenBits ? 16 : 24) &&
                     FLAC__stream_encoder_set_sample_rate(e, uint32_t(rate)) &&
                     FLAC__stream_encoder_set_total_samples_estimate(e, uint64_t(std::max(length, 0)));
    if (!set)
        throw ZException("Error initializing FLAC encoder.", kErrorGeneral);

    std::pair<ZStream*, std::exception_ptr> state{&stream, nullptr};
    const FLAC__StreamEncoderInitStatus init =
        FLAC__stream_encoder_init_stream(e, EncoderWrite, EncoderSeek, EncoderTell, nullptr, &state);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        ThrowEncoderError("Error initializing FLAC encoder.", FLAC__StreamEncoderInitStatusString[init]);

    constexpr int32_t kInterleaved = 4096;
    const int32_t framesPerBlock = kInterleaved / channels;
    FLAC__int32 interleaved[kInterleaved];
    for (int32_t start = 0; start < length; start += framesPerBlock)
    {
        const int32_t count = std::min(framesPerBlock, length - start);
        for (int32_t c = 0; c < channels; ++c)
        {
            const float* in = buffer.GetChannel(c) + start;
            FLAC__int32* out = interleaved + c;
            if (sixteenBits)
                for (int32_t i = 0; i < count; ++i)
                    out[i * channels] = FLAC__int32(int16_t(int32_t(ClampSample(in[i]) * 32765.0f)));
            else
                for (int32_t i = 0; i < count; ++i)
                    out[i * channels] = FLAC__int32(double(ClampSample(in[i])) * 8388605.0);
        }
        if (!FLAC__stream_encoder_process_interleaved(e, interleaved, uint32_t(count)))
        {
            if (state.second)
                std::rethrow_exception(state.second);
            ThrowEncoderError("Error encoding FLAC stream.",
                              FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)]);
        }
    }
    if (!FLAC__stream_encoder_finish(e))
    {
        if (state.second)
            std::rethrow_exception(state.second);
        ThrowEncoderError("Error finishing FLAC stream.",
                          FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)]);
    }
    if (state.second)
        std::rethrow_exception(state.second);
}
}

void SaveFLAC(ZSampleBuffer& buffer, ZStream& stream)
{
    GuardOutOfMemory([&] { SaveFLACStream(buffer, stream); });
}
