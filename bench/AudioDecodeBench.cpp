// Decoding a minute of stereo 48 kHz audio to float channels: our readers beside the libraries a user
// would otherwise call (libsndfile for WAV, libFLAC directly, libmpg123 for MP3), and for MP3 also beside
// libmad called directly (the decoder our reader drives). Every iteration runs
// both, alternating which goes first, on fresh memory (large blocks are mapped anew each time); the counters give each
// side's mean time and the ratio peer time / our time (above 1 we are faster).
#include "library/io/audiofile/ZAudioFileLoader.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>
#include <mad.h>
#include <mpg123.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace
{
constexpr double kSeconds = 60.0;
constexpr int32_t kRate = 48000;

// One minute of stereo 48 kHz audio, made once in a temporary folder (removed at exit): 24-bit WAV by
// sox (noise under a chord, so that FLAC compresses it like music rather than silence), FLAC by flac -5,
// MP3 at 192 kbit/s by lame.
class TestFiles
{
public:
    TestFiles()
    {
        folder_ = std::filesystem::temp_directory_path() / ("aurovane_decode_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string synth = " synth 60 pinknoise synth 60 sine mix 220 sine mix 277 sine mix 330 vol 0.5";
        Make("sox -n -r 48000 -c 2 -b 24 " + Wav() + synth);
        Make("flac -s -f -5 -o " + Flac() + " " + Wav());
        Make("lame --quiet -b 192 " + Wav() + " " + Mp3());
    }
    ~TestFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Wav() const { return (folder_ / "minute.wav").string(); }
    std::string Flac() const { return (folder_ / "minute.flac").string(); }
    std::string Mp3() const { return (folder_ / "minute.mp3").string(); }

private:
    static void Make(const std::string& command)
    {
        if (std::system((command + " 2>/dev/null").c_str()) != 0)
            std::abort();
    }
    std::filesystem::path folder_;
};

const TestFiles& Files()
{
    // Every large block comes fresh from the system, for both sides: loading a file touches new memory.
    // (Otherwise the allocator's adaptive threshold decides, run by run, whose blocks are reused.)
    static const int fixedThreshold = mallopt(M_MMAP_THRESHOLD, 1 << 20);
    (void)fixedThreshold;
    static const TestFiles files;
    return files;
}

// Float channels as a peer's caller would hold them: one fresh block per channel.
struct Channels
{
    std::vector<std::unique_ptr<float[]>> data;
    int64_t frames = 0;
    void Allocate(int32_t channels, int64_t length)
    {
        data.clear();
        for (int32_t c = 0; c < channels; ++c)
            data.push_back(std::unique_ptr<float[]>(new float[size_t(length)]));
        frames = length;
    }
};

void Deinterleave(Channels& out, int64_t at, const float* in, int64_t frames, int32_t channels)
{
    for (int32_t c = 0; c < channels; ++c)
    {
        float* dst = out.data[size_t(c)].get() + at;
        for (int64_t i = 0; i < frames; ++i)
            dst[i] = in[i * channels + c];
    }
}

// ---- Peers ----

int64_t DecodeSndfile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        std::abort();
    Channels out;
    out.Allocate(info.channels, info.frames);
    constexpr int64_t kPiece = 4096;
    std::vector<float> scratch(size_t(kPiece * info.channels));
    int64_t done = 0;
    while (done < info.frames)
    {
        const sf_count_t got = sf_readf_float(file, scratch.data(), kPiece);
        if (got <= 0)
            break;
        Deinterleave(out, done, scratch.data(), got, info.channels);
        done += got;
    }
    sf_close(file);
    benchmark::DoNotOptimize(out.data[0].get());
    return done;
}

struct FlacPeer
{
    Channels out;
    int64_t done = 0;
    float scale = 1.0f;
};

FLAC__StreamDecoderWriteStatus FlacPeerWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const buffer[], void* data)
{
    auto& peer = *static_cast<FlacPeer*>(data);
    const int64_t count = std::min<int64_t>(frame->header.blocksize, peer.out.frames - peer.done);
    for (uint32_t c = 0; c < frame->header.channels && c < peer.out.data.size(); ++c)
    {
        float* dst = peer.out.data[c].get() + peer.done;
        for (int64_t i = 0; i < count; ++i)
            dst[i] = float(buffer[c][i]) * peer.scale;
    }
    peer.done += count;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacPeerMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    auto& peer = *static_cast<FlacPeer*>(data);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const auto& info = metadata->data.stream_info;
    peer.out.Allocate(int32_t(info.channels), int64_t(info.total_samples));
    peer.scale = 1.0f / float(1u << (info.bits_per_sample - 1));
}

void FlacPeerError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

int64_t DecodeLibFLAC(const std::string& path)
{
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    FlacPeer peer;
    if (FLAC__stream_decoder_init_file(decoder, path.c_str(), FlacPeerWrite, FlacPeerMetadata, FlacPeerError, &peer) !=
        FLAC__STREAM_DECODER_INIT_STATUS_OK)
        std::abort();
    FLAC__stream_decoder_process_until_end_of_stream(decoder);
    FLAC__stream_decoder_delete(decoder);
    benchmark::DoNotOptimize(peer.out.data[0].get());
    return peer.done;
}

int64_t DecodeMpg123(const std::string& path)
{
    static const int initialised = mpg123_init();
    (void)initialised;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_format_none(handle);
    mpg123_format(handle, kRate, MPG123_STEREO | MPG123_MONO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK)
        std::abort();
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_getformat(handle, &rate, &channels, &encoding);
    // The exact length needs a scan of the frame headers; then the channels are written once.
    mpg123_scan(handle);
    Channels out;
    out.Allocate(channels, mpg123_length(handle));
    std::vector<float> scratch(16384);
    int64_t done = 0;
    for (;;)
    {
        size_t bytes = 0;
        const int result = mpg123_read(handle, scratch.data(), scratch.size() * sizeof(float), &bytes);
        const int64_t frames = std::min<int64_t>(int64_t(bytes / sizeof(float)) / channels, out.frames - done);
        Deinterleave(out, done, scratch.data(), frames, channels);
        done += frames;
        if (result != MPG123_OK)
            break;
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    benchmark::DoNotOptimize(out.data[0].get());
    return done;
}

// libmad, the decoder our MP3 reader drives, called directly: the whole file in memory, frames decoded
// and synthesised in a loop, each frame's fixed-point samples converted into channels that grow by
// doubling. The floor under our reader's time: what it adds on top of libmad is the difference.
int64_t DecodeLibmad(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        std::abort();
    std::vector<unsigned char> input;
    unsigned char piece[65536];
    for (size_t n; (n = std::fread(piece, 1, sizeof(piece), file)) > 0;)
        input.insert(input.end(), piece, piece + n);
    std::fclose(file);
    input.resize(input.size() + MAD_BUFFER_GUARD, 0);
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, input.data(), input.size());
    std::vector<float> channels[2];
    for (;;)
    {
        if (mad_frame_decode(&frame, &stream) == -1)
        {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        for (int c = 0; c < synth.pcm.channels && c < 2; ++c)
        {
            std::vector<float>& out = channels[c];
            const size_t at = out.size();
            out.resize(at + synth.pcm.length);
            for (unsigned i = 0; i < synth.pcm.length; ++i)
                out[at + i] = float(synth.pcm.samples[c][i]) * (1.0f / float(1L << MAD_F_FRACBITS));
        }
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    benchmark::DoNotOptimize(channels[0].data());
    return int64_t(channels[0].size());
}

// ---- Ours ----

int64_t DecodeOurs(const std::string& path)
{
    ZSampleBuffer buffer;
    LoadAudioFile(buffer, ZString::FromCString(path.c_str()));
    benchmark::DoNotOptimize(buffer.GetChannel(0));
    return buffer.GetLength();
}

// Runs ours and the peer once per iteration, alternating the order, and reports both means and the ratio.
void Pair(benchmark::State& state, const std::string& path, int64_t (*peer)(const std::string&))
{
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0.0;
    double peerSeconds = 0.0;
    int64_t round = 0;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            const bool runOurs = (side == 0) == (round % 2 == 0);
            const auto start = Clock::now();
            const int64_t frames = runOurs ? DecodeOurs(path) : peer(path);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (runOurs ? oursSeconds : peerSeconds) += seconds;
            // Within two MP3 frames of a minute: the decoders differ in the encoder delay they remove.
            if (std::abs(frames - int64_t(kRate * kSeconds)) > 2 * 1152)
                state.SkipWithError("unexpected length");
        }
        ++round;
    }
    const double rounds = double(std::max<int64_t>(round, 1));
    state.counters["ours_ms"] = 1000.0 * oursSeconds / rounds;
    state.counters["peer_ms"] = 1000.0 * peerSeconds / rounds;
    state.counters["ratio"] = oursSeconds > 0.0 ? peerSeconds / oursSeconds : 0.0;
    state.counters["x_realtime"] = oursSeconds > 0.0 ? kSeconds * rounds / oursSeconds : 0.0;
}

void BM_WavVsSndfile(benchmark::State& state) { Pair(state, Files().Wav(), DecodeSndfile); }
void BM_FlacVsLibFLAC(benchmark::State& state) { Pair(state, Files().Flac(), DecodeLibFLAC); }
void BM_Mp3VsMpg123(benchmark::State& state) { Pair(state, Files().Mp3(), DecodeMpg123); }
void BM_Mp3VsLibmad(benchmark::State& state) { Pair(state, Files().Mp3(), DecodeLibmad); }

BENCHMARK(BM_WavVsSndfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FlacVsLibFLAC)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Mp3VsMpg123)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Mp3VsLibmad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}
