// The multiband crossovers, stereo at 48 kHz in blocks of 512 samples, split into six bands and summed:
//  - the analog Linkwitz-Riley crossover ("24dB/oct") beside a plain biquad-cascade loop running the same sections
//    (per band the all-pass chain step, the high-pass twice and the higher points' low-passes twice), once with its
//    vectorised sections and once split-invariant (one sample at a time, as the loop; the crossover module's way);
//  - the linear-phase crossover (kernels of 2048 taps, FFTs of 4096) beside an FFTW3 overlap-add doing the same
//    convolution with the same kernels, hop 2048.
// Each pair runs interleaved in small alternating batches (the least time per block kept), after both agreed on
// two seconds of noise. Counters: ours and peer in microseconds per block, ratio = peer / ours (above 1: ours is
// faster).
#include "bench/ZBenchBatch.h"
#include "bench/ZBenchNoise.h"
#include "library/dsp/crossover/ZAnalogCrossover.h"
#include "library/dsp/crossover/ZLinearPhaseCrossover.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kBands = 6;
constexpr int32_t kChannels = 2;
const double kLimits[kBands - 1] = {100.0, 300.0, 1000.0, 3000.0, 8000.0};

// ---- Analog ----

class OursAnalog
{
public:
    explicit OursAnalog(bool splitInvariant)
    {
        filters_.Design(kBands, kLimits, kRate, 3);
        filters_.SetSplitInvariant(splitInvariant);
        // Each channel has its own bank, so the filter histories of left and right stay apart
        // while the design is shared.
        for (auto& bank : banks_)
        {
            bank.SetBandCount(kBands);
            bank.PrepareWork(kBlock);
        }
    }
    // The output is cleared before the bands read the input, so out must not overlap in. The same
    // holds for the other Process methods here, which also sum their bands into out.
    void Process(const float* const* in, float* const* out)
    {
        for (int32_t c = 0; c < kChannels; ++c)
        {
            std::fill(out[c], out[c] + kBlock, 0.0f);
            for (int32_t v = 0; v < kBands; ++v)
            {
                filters_.ProcessBand(banks_[c], v, in[c], band_, kBlock);
                for (int32_t i = 0; i < kBlock; ++i)
                    out[c][i] += band_[i];
            }
        }
    }
    // Lets the peer copy the very coefficients designed here, so that the comparison is of the
    // loops and not of two designs.
    const ZAnalogCrossover& Filters() const { return filters_; }

private:
    ZAnalogCrossover filters_;
    ZCrossoverBank banks_[kChannels];
    float band_[kBlock];
};

// One second-order section with its own history, starting from silence. The feedback terms are
// added in Run, so a1 and a2 already carry the sign for that. The five coefficients come first
// because the peer fills them by position.
struct Section
{
    double b0, b1, b2, a1, a2;
    double y1 = 0, x1 = 0, y2 = 0, x2 = 0;
};

// The same sections as plain direct-form loops, one section at a time over the block.
class PeerAnalog
{
public:
    // The coefficients are copied, so filters is needed only during construction. Each channel and
    // band gets separate sections, because the history sits inside them.
    explicit PeerAnalog(const ZAnalogCrossover& filters)
    {
        auto copy = [](const ZFilterCascade& cascade, std::vector<Section>& to)
        {
            for (int32_t k = 0; k < cascade.count; ++k)
            {
                const ZFilterCoefficients& s = cascade.sections[k];
                to.push_back({s.b0, s.b1, s.b2, s.a1, s.a2});
            }
        };
        for (int32_t c = 0; c < kChannels; ++c)
            for (int32_t v = 0; v < kBands; ++v)
            {
                // Band 3, for example, gets all-pass 1 in its own list, then high-pass 2 twice and
                // low-passes 3 and 4 twice each. Band 0 has only low-passes 0 to 4, and band 5
                // ends with high-pass 4 and no low-pass.
                Chain& chain = chains_[c][v];
                if (v >= 2)
                    copy(filters.GetAllPass(v - 2), chain.allPass);
                // Running the same filter twice squares its response, which is what makes a
                // Linkwitz-Riley slope out of a Butterworth one. Each pass needs its own copy for
                // its own history.
                if (v >= 1)
                    for (int pass = 0; pass < 2; ++pass)
                        copy(filters.GetHighPass(v - 1), chain.sections);
                for (int32_t j = v; j + 1 < kBands; ++j)
                    for (int pass = 0; pass < 2; ++pass)
                        copy(filters.GetLowPass(j), chain.sections);
            }
    }
    void Process(const float* const* in, float* const* out)
    {
        for (int32_t c = 0; c < kChannels; ++c)
        {
            std::fill(out[c], out[c] + kBlock, 0.0f);
            for (int32_t v = 0; v < kBands; ++v)
            {
                Chain& chain = chains_[c][v];
                const float* source = in[c];
                if (v >= 2)
                {
                    // The all-pass chain grows from band to band: band 2 starts from the input,
                    // and each later band adds its step to what the band before left in allPass_.
                    // Band 5 has thus passed all-passes 0 to 3. The bands must therefore run in
                    // ascending order, and one channel must finish before the next starts.
                    Run(chain.allPass, v == 2 ? in[c] : allPass_, allPass_);
                    source = allPass_;
                }
                // The sections work in place, so they get a copy; filtering allPass_ itself would
                // spoil the source of the next band.
                std::copy(source, source + kBlock, band_);
                Run(chain.sections, band_, band_);
                for (int32_t i = 0; i < kBlock; ++i)
                    out[c][i] += band_[i];
            }
        }
    }

private:
    struct Chain
    {
        std::vector<Section> allPass;
        std::vector<Section> sections;
    };
    // Runs the block through the sections in turn: the first reads src, the later ones read dst in
    // place. src may equal dst, since each sample is read before its place is written. An empty
    // list leaves dst untouched.
    static void Run(std::vector<Section>& sections, const float* src, float* dst)
    {
        for (Section& s : sections)
        {
            const double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
            // The history is held in locals during the block and stored back afterwards, so the
            // next block continues without a break.
            double y1 = s.y1, x1 = s.x1, y2 = s.y2, x2 = s.x2;
            for (int32_t i = 0; i < kBlock; ++i)
            {
                const double x = src[i];
                const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
                // The older values move first; setting x1 or y1 before x2 or y2 would lose the
                // sample of two steps ago.
                x2 = x1, x1 = x, y2 = y1, y1 = y;
                dst[i] = float(y);
            }
            s.y1 = y1, s.x1 = x1, s.y2 = y2, s.x2 = x2;
            src = dst;
        }
    }
    Chain chains_[kChannels][kBands];
    float allPass_[kBlock];
    float band_[kBlock];
};

// ---- Linear phase ----

class OursLinear
{
public:
    OursLinear()
    {
        crossover_.DesignSinc(kBands, kLimits, kRate, 2048, false);
        // Every channel and band pair has its own state, prepared from the filter it will run
        // with, because Process interleaves them within each block.
        for (auto& channel : states_)
            for (int32_t v = 0; v < kBands; ++v)
                channel[v].Prepare(crossover_.GetFilter(v), kBlock);
    }
    void Process(const float* const* in, float* const* out)
    {
        for (int32_t c = 0; c < kChannels; ++c)
        {
            std::fill(out[c], out[c] + kBlock, 0.0f);
            for (int32_t v = 0; v < kBands; ++v)
            {
                crossover_.GetFilter(v).Process(states_[c][v], in[c], band_, kBlock);
                for (int32_t i = 0; i < kBlock; ++i)
                    out[c][i] += band_[i];
            }
        }
    }
    const ZLinearPhaseCrossover& Crossover() const { return crossover_; }

private:
    ZLinearPhaseCrossover crossover_;
    ZFFTFilterState states_[kChannels][kBands];
    float band_[kBlock];
};

// Overlap-add on FFTW3: every band and channel collects hop samples, transforms them zero-padded, multiplies by the
// band kernel's spectrum, transforms back and adds the overlap; the output lags by one hop, as ours.
class PeerLinear
{
public:
    // The transform size is taken from band 0 and used for all bands, so all filters must share
    // it.
    explicit PeerLinear(const ZLinearPhaseCrossover& crossover) : n_(crossover.GetFilter(0).GetFFTSize()), hop_(n_ / 2)
    {
        time_ = fftwf_alloc_real(size_t(n_));
        spectrum_ = fftwf_alloc_complex(size_t(n_ / 2 + 1));
        // One pair of plans and buffers serves all lanes. Nothing in time_ or spectrum_ has to
        // survive from one Frame call to the next; what a lane keeps is in its own vectors.
        forward_ = fftwf_plan_dft_r2c_1d(n_, time_, spectrum_, FFTW_MEASURE);
        inverse_ = fftwf_plan_dft_c2r_1d(n_, spectrum_, time_, FFTW_MEASURE);
        // The band responses as our filters hold them (a middle band's spectrum is the product of two designs), in
        // FFTW's layout and with its unnormalised inverse divided out.
        for (int32_t v = 0; v < kBands; ++v)
        {
            const float* packed = crossover.GetFilter(v).Spectrum();
            const float scale = 1.0f / float(n_);
            kernelRe_[v].assign(size_t(n_ / 2 + 1), 0.0f);
            kernelIm_[v].assign(size_t(n_ / 2 + 1), 0.0f);
            // The bins at zero and at half the rate are purely real, so the packed form stores
            // them together in its first two floats. With n_ = 4096, packed[1] is bin 2048, while
            // packed[2] and packed[3] are the real and imaginary parts of bin 1.
            kernelRe_[v][0] = packed[0] * scale;
            kernelRe_[v][size_t(n_ / 2)] = packed[1] * scale;
            for (int32_t b = 1; b < n_ / 2; ++b)
            {
                kernelRe_[v][size_t(b)] = packed[2 * b] * scale;
                kernelIm_[v][size_t(b)] = packed[2 * b + 1] * scale;
            }
        }
        for (auto& channel : lanes_)
            for (Lane& lane : channel)
            {
                lane.input.assign(size_t(hop_), 0.0f);
                lane.overlap.assign(size_t(hop_), 0.0f);
                lane.output.assign(size_t(hop_), 0.0f);
            }
    }
    ~PeerLinear()
    {
        fftwf_destroy_plan(forward_);
        fftwf_destroy_plan(inverse_);
        fftwf_free(time_);
        fftwf_free(spectrum_);
    }
    // The object owns raw FFTW plans and buffers; a copy would free them a second time.
    PeerLinear(const PeerLinear&) = delete;
    PeerLinear& operator=(const PeerLinear&) = delete;

    void Process(const float* const* in, float* const* out)
    {
        for (int32_t c = 0; c < kChannels; ++c)
        {
            std::fill(out[c], out[c] + kBlock, 0.0f);
            for (int32_t v = 0; v < kBands; ++v)
            {
                Lane& lane = lanes_[c][v];
                for (int32_t i = 0; i < kBlock; ++i)
                {
                    // The output is read before the new sample can complete a frame, so each value
                    // comes from the previous Frame call. That makes the delay exactly hop_
                    // samples, and the first hop_ outputs are zero.
                    out[c][i] += lane.output[size_t(lane.fill)];
                    lane.input[size_t(lane.fill)] = in[c][i];
                    // With a hop of 2048 and blocks of 512, every fourth Process call runs Frame,
                    // and then for all lanes in that same call; the three calls between only copy
                    // and add.
                    if (++lane.fill == hop_)
                    {
                        Frame(lane, v);
                        lane.fill = 0;
                    }
                }
            }
        }
    }

private:
    // The streaming state of one band in one channel. fill indexes input and output alike and
    // stays below hop_ between samples.
    struct Lane
    {
        std::vector<float> input;
        std::vector<float> overlap;
        std::vector<float> output;
        int32_t fill = 0;
    };
    void Frame(Lane& lane, int32_t v)
    {
        std::copy(lane.input.begin(), lane.input.end(), time_);
        // The zero half leaves room for the tail: 2048 samples through a kernel of 2048 taps give
        // 4095 values, which fit into 4096 points without wrapping round.
        std::fill(time_ + hop_, time_ + n_, 0.0f);
        fftwf_execute(forward_);
        const float* kr = kernelRe_[v].data();
        const float* ki = kernelIm_[v].data();
        for (int32_t b = 0; b <= n_ / 2; ++b)
        {
            // Both parts are computed before either is stored, since each needs the old real and
            // imaginary values.
            const float re = spectrum_[b][0] * kr[b] - spectrum_[b][1] * ki[b];
            const float im = spectrum_[b][0] * ki[b] + spectrum_[b][1] * kr[b];
            spectrum_[b][0] = re;
            spectrum_[b][1] = im;
        }
        fftwf_execute(inverse_);
        for (int32_t i = 0; i < hop_; ++i)
        {
            // The saved tail of the previous frame is added before this frame's second half
            // replaces it.
            lane.output[size_t(i)] = time_[i] + lane.overlap[size_t(i)];
            lane.overlap[size_t(i)] = time_[hop_ + i];
        }
    }

    // n_ must stay declared before hop_, which is initialised from it.
    int32_t n_;
    int32_t hop_;
    float* time_;
    fftwf_complex* spectrum_;
    fftwf_plan forward_;
    fftwf_plan inverse_;
    std::vector<float> kernelRe_[kBands];
    std::vector<float> kernelIm_[kBands];
    Lane lanes_[kChannels][kBands];
};

// ---- Running a pair ----

struct Signal
{
    // in holds the whole two seconds of each channel, with a different seed per channel, while
    // ours and peer hold just one block and are overwritten on every call.
    std::vector<std::vector<float>> in, ours, peer;
    Signal() : in(kChannels), ours(kChannels, std::vector<float>(kBlock)), peer(kChannels, std::vector<float>(kBlock))
    {
        for (int32_t c = 0; c < kChannels; ++c)
            in[size_t(c)] = benchnoise::Uniform(size_t(kRate) * 2, uint32_t(c + 1));
    }
};

// True when both agree on two seconds of noise within tolerance (relative to the signal's scale).
template <class A, class B>
bool Agree(A& a, B& b, Signal& s, double tolerance)
{
    // Only whole blocks are compared: 96000 / 512 gives 187, and the last 256 samples are left
    // out.
    const int32_t blocks = int32_t(s.in[0].size()) / kBlock;
    double worst = 0.0;
    for (int32_t k = 0; k < blocks; ++k)
    {
        const float* in[kChannels] = {s.in[0].data() + k * kBlock, s.in[1].data() + k * kBlock};
        float* oa[kChannels] = {s.ours[0].data(), s.ours[1].data()};
        float* ob[kChannels] = {s.peer[0].data(), s.peer[1].data()};
        a.Process(in, oa);
        b.Process(in, ob);
        // Samples are compared at the same index with no shift, so both sides must have the same
        // latency. The tolerance applies to the largest absolute difference over both channels.
        for (int32_t c = 0; c < kChannels; ++c)
            for (int32_t i = 0; i < kBlock; ++i)
                worst = std::max(worst, double(std::fabs(s.ours[size_t(c)][size_t(i)] - s.peer[size_t(c)][size_t(i)])));
    }
    return worst <= tolerance;
}

// Checks the pair first and times it only if it agrees. The check also warms both up: the filter
// histories it leaves behind carry on into the timed loop.
template <class A, class B>
void Pair(benchmark::State& state, A& ours, B& peer, double tolerance)
{
    Signal s;
    if (!Agree(ours, peer, s, tolerance))
    {
        state.SkipWithError("ours and the peer disagree");
        return;
    }
    // The timed calls all reuse the first block of the noise, so no time goes into walking through
    // the long signal.
    const float* in[kChannels] = {s.in[0].data(), s.in[1].data()};
    float* oa[kChannels] = {s.ours[0].data(), s.ours[1].data()};
    float* ob[kChannels] = {s.peer[0].data(), s.peer[1].data()};
    double leastOurs = std::numeric_limits<double>::max();
    double leastPeer = std::numeric_limits<double>::max();
    for (auto _ : state)
    {
        // Eight blocks of 512 samples span two hops of 2048, so each batch of the FFTW peer
        // carries the same load of two frames per lane, wherever its fill happens to stand.
        benchbatch::KeepLeast(leastOurs, 8, [&] { ours.Process(in, oa); });
        benchbatch::KeepLeast(leastPeer, 8, [&] { peer.Process(in, ob); });
        benchmark::ClobberMemory();
    }
    state.counters["ours_us"] = leastOurs / 1000.0;
    state.counters["peer_us"] = leastPeer / 1000.0;
    // A peer time of 75 against 50 for ours gives 1.5.
    state.counters["ratio"] = leastPeer / leastOurs;
    // The 16 is the eight calls of ours plus the eight of the peer in each iteration; it must
    // follow the batch sizes above.
    state.SetItemsProcessed(int64_t(state.iterations()) * 16 * kBlock * kChannels);
}

void AnalogSplit(benchmark::State& state)
{
    // ours has to be built first, because the peer takes its coefficients from it.
    OursAnalog ours(false);
    PeerAnalog peer(ours.Filters());
    Pair(state, ours, peer, 1e-3);
}

void AnalogSplitInvariant(benchmark::State& state)
{
    OursAnalog ours(true);
    PeerAnalog peer(ours.Filters());
    Pair(state, ours, peer, 1e-3);
}

void LinearPhaseSplit(benchmark::State& state)
{
    OursLinear ours;
    PeerLinear peer(ours.Crossover());
    // The tolerance is ten times tighter than for the analog pairs.
    Pair(state, ours, peer, 1e-4);
}
}  // namespace

BENCHMARK(AnalogSplit)->Name("six-band Linkwitz-Riley 24 dB/oct, stereo: ours vs biquad loop")->MinTime(2.0);
BENCHMARK(AnalogSplitInvariant)
    ->Name("six-band Linkwitz-Riley 24 dB/oct, stereo, split-invariant: ours vs biquad loop")
    ->MinTime(2.0);
BENCHMARK(LinearPhaseSplit)->Name("six-band linear-phase, stereo: ours vs FFTW3 overlap-add")->MinTime(2.0);

int main(int argc, char** argv)
{
    // Set before any filter runs, so that slow arithmetic on subnormal numbers in decaying filter
    // histories does not distort the times.
    platform::SetFlushToZero();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
