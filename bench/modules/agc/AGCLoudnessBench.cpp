// The automatic gain control's loudness measure beside libebur128 on the same job: four seconds of stereo white
// noise at 48 kHz in host blocks of 512, the loudness read once per block. Ours is the module's own path (the
// K-weighting cascade per channel, the channel-averaged square, the sliding window of Speed seconds); the peer is
// libebur128 in the matching mode, its momentary figure for a 0.4 s window and its short-term one for 3 s. The peer
// is fed the same frames interleaved, as it wants them (the interleaving is not timed). libebur128 sums its whole
// window at every read, so a third case reads once per pass, leaving the filtering and the buffering.
// Before timing, both measure the same noise once and the largest difference of their figures is printed. Each case
// runs "<case>/ZAGC" and "<case>/libebur128", three rounds alternating; the closing table gives the ratio of best CPU
// times (below 1: ours is cheaper).
#include "bench/ZBenchNoise.h"
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/agc/ZAGC.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace agcloudnessbench
{
constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 512;
constexpr int32_t kChannels = 2;
constexpr int32_t kFrames = 4 * kRate / kBlock * kBlock;

struct Signal
{
    std::vector<float> planar[kChannels];
    std::vector<float> interleaved;

    Signal()
    {
        for (int32_t c = 0; c < kChannels; ++c)
            planar[c] = benchnoise::Uniform(size_t(kFrames), uint32_t(11 + c), 0.5f);
        interleaved.resize(size_t(kFrames) * kChannels);
        for (int32_t i = 0; i < kFrames; ++i)
            for (int32_t c = 0; c < kChannels; ++c)
                interleaved[size_t(i) * kChannels + size_t(c)] = planar[c][size_t(i)];
    }
};

const Signal& TheSignal()
{
    static const Signal signal;
    return signal;
}

// What ZAGC does to one port with prefiltering on: the K-weighted square averaged over the channels, then the mean
// over the window. Loudness() turns the newest mean into LUFS (BS.1770 sums the channels' mean squares).
class OurMeasure
{
public:
    explicit OurMeasure(double seconds)
    {
        ZFilterDesign::DesignKWeighting(sections_, kRate);
        window_.Prepare(int32_t(10.0 * kRate) + 1);
        window_.SetLength(std::max(1, int32_t(std::trunc(seconds * kRate))));
    }

    // One block of planar channels; returns the loudness after it (or 0 without read).
    double Block(const float* const* channels, int32_t n, bool read = true)
    {
        std::fill(square_, square_ + n, 0.0f);
        for (int32_t c = 0; c < kChannels; ++c)
        {
            ZVectorKernels::BiquadCascade(sections_, states_[c].s, 2, channels[c], scratch_, n, false);
            for (int32_t i = 0; i < n; ++i)
                square_[i] += scratch_[i] * scratch_[i];
        }
        for (int32_t i = 0; i < n; ++i)
            square_[i] *= 1.0f / float(kChannels);
        window_.Process(square_, square_, n);
        if (!read)
            return 0.0;
        return -0.691 + 10.0 * std::log10(std::max(double(square_[n - 1]) * kChannels, 1e-20));
    }

private:
    struct States
    {
        ZFilterSectionState s[2];
    };
    ZFilterCoefficients sections_[2];
    States states_[kChannels];
    ZAGCWindow window_;
    alignas(32) float square_[kBlock];
    alignas(32) float scratch_[kBlock];
};

class PeerMeasure
{
public:
    explicit PeerMeasure(bool shortTerm)
        : shortTerm_(shortTerm), state_(ebur128_init(kChannels, kRate, shortTerm ? EBUR128_MODE_S : EBUR128_MODE_M))
    {
    }
    ~PeerMeasure() { ebur128_destroy(&state_); }
    PeerMeasure(const PeerMeasure&) = delete;
    PeerMeasure& operator=(const PeerMeasure&) = delete;

    double Block(const float* interleaved, int32_t n, bool read = true)
    {
        ebur128_add_frames_float(state_, interleaved, size_t(n));
        double loudness = 0.0;
        if (!read)
            return loudness;
        if (shortTerm_)
            ebur128_loudness_shortterm(state_, &loudness);
        else
            ebur128_loudness_momentary(state_, &loudness);
        return loudness;
    }

private:
    bool shortTerm_;
    ebur128_state* state_;
};

struct Case
{
    const char* name;
    double seconds;
    bool shortTerm;
    bool everyBlock;  // otherwise read once per pass of the signal: the filtering and windowing alone
};
constexpr Case kAGCLoudnessCases[] = {{"momentary 0.4 s", 0.4, false, true},
                                      {"short-term 3 s", 3.0, true, true},
                                      {"momentary 0.4 s, read once per 4 s", 0.4, false, false}};

void RunOurs(benchmark::State& state, const Case& k)
{
    const Signal& s = TheSignal();
    OurMeasure measure(k.seconds);
    double loudness = 0.0;
    for (auto _ : state)
    {
        for (int32_t start = 0; start < kFrames; start += kBlock)
        {
            const float* channels[kChannels] = {s.planar[0].data() + start, s.planar[1].data() + start};
            loudness = measure.Block(channels, kBlock, k.everyBlock || start + kBlock == kFrames);
            benchmark::DoNotOptimize(loudness);
        }
    }
    state.counters["xRealTime"] =
        benchmark::Counter(double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

void RunPeer(benchmark::State& state, const Case& k)
{
    const Signal& s = TheSignal();
    PeerMeasure measure(k.shortTerm);
    double loudness = 0.0;
    for (auto _ : state)
    {
        for (int32_t start = 0; start < kFrames; start += kBlock)
        {
            loudness = measure.Block(s.interleaved.data() + size_t(start) * kChannels, kBlock,
                                     k.everyBlock || start + kBlock == kFrames);
            benchmark::DoNotOptimize(loudness);
        }
    }
    state.counters["xRealTime"] =
        benchmark::Counter(double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

// Both measures over the noise once, fresh; the figures compared per block once the window is full.
void PrintAgreement()
{
    const Signal& s = TheSignal();
    for (const Case& k : kAGCLoudnessCases)
    {
        if (!k.everyBlock)
            continue;
        OurMeasure ours(k.seconds);
        PeerMeasure peer(k.shortTerm);
        const int32_t full = int32_t(std::ceil(k.seconds * kRate));
        double largest = 0.0, lastOurs = 0.0, lastPeer = 0.0;
        for (int32_t start = 0; start < kFrames; start += kBlock)
        {
            const float* channels[kChannels] = {s.planar[0].data() + start, s.planar[1].data() + start};
            lastOurs = ours.Block(channels, kBlock);
            lastPeer = peer.Block(s.interleaved.data() + size_t(start) * kChannels, kBlock);
            if (start + kBlock >= full)
                largest = std::max(largest, std::fabs(lastOurs - lastPeer));
        }
        std::printf("%s: ZAGC %.3f LUFS, libebur128 %.3f LUFS at the end; largest difference per block %.2e dB%s\n",
                    k.name, lastOurs, lastPeer, largest, largest <= 1.0 ? "" : "  (MORE THAN 1 dB)");
    }
    std::printf("\n");
}

void Register()
{
    for (int32_t round = 0; round < 3; ++round)
        for (const Case& k : kAGCLoudnessCases)
        {
            benchmark::RegisterBenchmark((std::string(k.name) + "/ZAGC").c_str(),
                                         [&k](benchmark::State& st) { RunOurs(st, k); })
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((std::string(k.name) + "/libebur128").c_str(),
                                         [&k](benchmark::State& st) { RunPeer(st, k); })
                ->Unit(benchmark::kMicrosecond);
        }
}
}  // namespace agcloudnessbench

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    agcloudnessbench::PrintAgreement();
    agcloudnessbench::Register();
    return benchratio::Main(argc, argv, "ZAGC", "libebur128");
}
