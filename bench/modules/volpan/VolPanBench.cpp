// The volume and panorama module and the mixer over one second of stereo 48 kHz audio in blocks of 480, each beside
// the same job written as a plain per-sample loop (compare them in one run with
// --benchmark_enable_random_interleaving). "xRealTime" is seconds of audio per second of processing. The module
// runs with every stage active (gain, volume, side gains, a panned position under a 3 dB law and a widening); the
// mixer sums two inputs with a pan on the second and ring-modulates a third into the sum.
#include "bench/plugin/ZBenchAdapter.h"
#include "library/modular/ZMixer.h"
#include "library/modules/volpan/ZVolumePanoramaPlugin.h"
#include "library/runtime/ZModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Serves as both the sample rate and the length of the buffers, so one pass over a buffer is one
// second of audio.
constexpr int kRate = 48000;
// Has to divide kRate exactly, because the block loops step by kBlock and always process a whole
// block. With a remainder the last block would run past the end of the vectors.
constexpr int kBlock = 480;  // a hundred blocks to the second

// Repeatable noise: the same seed gives the same samples, so a module and its plain loop work on
// identical input.
std::vector<float> Noise(uint32_t seed)
{
    std::vector<float> v(kRate);
    for (float& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the state are centred on zero and scaled into -0.25 up to just under
        // 0.25. Seed 1 steps to 1015568748, the shift leaves 3967065, and the first sample is
        // -4421543 / 33554432, about -0.132.
        x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 25);
    }
    return v;
}

void Hold(ZValueParameter& p, double v)
{
    // CommitEffective takes no value of its own, so the new one has to be set before it.
    p.GetValue().Set(v);
    p.CommitEffective();
}

// The channel counts, rate and block size are all given before ApplyProcessingSetup, which closes
// the sequence. Both callers set their parameters after this.
void SetUp(ZAudioPlugin& plugin, benchplugin::Adapter& adapter)
{
    plugin.Initialize();
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(kRate);
    adapter.SetMaxBlockSize(kBlock);
    adapter.ApplyProcessingSetup(false);
}

// Shared by the module and the plain loop, so a change here reaches both. The loop reads the gains
// and the law as decibels, and the volume, pan and width as plain factors.
constexpr double kGain = 3, kVolume = 0.8, kLeft = 1.5, kRight = -2, kPan = 0.3, kLaw = 3, kWidth = 0.7;

void VolPanModule(benchmark::State& state)
{
    ZModule module;
    ZVolumePanoramaPlugin plugin(module);
    benchplugin::Adapter adapter(plugin);
    SetUp(plugin, adapter);
    Hold(plugin.gain, kGain);
    Hold(plugin.volume, kVolume);
    Hold(plugin.gainLeft, kLeft);
    Hold(plugin.gainRight, kRight);
    Hold(plugin.panorama, kPan);
    Hold(plugin.panoramaLaw, kLaw);
    Hold(plugin.widening, kWidth);
    const std::vector<float> left = Noise(1), right = Noise(2);
    std::vector<float> l(kRate), r(kRate);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += kBlock)
        {
            // The casts only fit the float* arrays of the call. Output goes to separate buffers,
            // so no iteration feeds on the result of the one before.
            float* in[2] = {const_cast<float*>(left.data()) + done, const_cast<float*>(right.data()) + done};
            float* out[2] = {l.data() + done, r.data() + done};
            plugin.ProcessBasicPlugin(in, out, kBlock);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    // kIsRate divides the iteration count by the measured time: 500 iterations in 0.25 s give
    // 2000.
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void VolPanPlainLoop(benchmark::State& state)
{
    const std::vector<float> left = Noise(1), right = Noise(2);
    std::vector<float> l(kRate), r(kRate);
    // The volume acts squared: 3 dB is a factor of 1.413, times 0.8 * 0.8 gives about 0.904.
    const double g = std::pow(10.0, kGain / 20) * kVolume * kVolume;
    const double gl = g * std::pow(10.0, kLeft / 20), gr = g * std::pow(10.0, kRight / 20);
    // The law's loss fades in with the pan: s is 1 at the centre and c at full pan. Here c is
    // about 0.708 and s about 0.912. The formulas use kPan unsigned and move left into right, so
    // they fit positions from 0 to 1.
    const double c = std::pow(10.0, (kLaw - 6) / 20), s = 1 + (c - 1) * kPan;
    // k keeps the squares of the direct and the crossed gain summing to 1 at any width. With w =
    // 1.7 those gains are about 0.968 and -0.251; with a kWidth of 0 they are 1 and 0, which
    // leaves the signal unchanged.
    const double w = 1 + kWidth, k = 0.5 / std::sqrt(0.5 + 0.5 * w * w);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += kBlock)
            for (int i = done; i < done + kBlock; ++i)
            {
                const double x = left[size_t(i)] * gl, y = right[size_t(i)] * gr;
                const double pl = s * (1 - kPan) * x, pr = s * (y + kPan * x);
                l[size_t(i)] = float(k * ((1 + w) * pl + (1 - w) * pr));
                r[size_t(i)] = float(k * ((1 + w) * pr + (1 - w) * pl));
            }
        // Nothing else reads the output, so without this the compiler could drop the loop's work.
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void MixerModule(benchmark::State& state)
{
    ZMixer mixer(nullptr);
    mixer.SetPortLayout(2, 3, 1);
    benchplugin::Adapter adapter(mixer);
    SetUp(mixer, adapter);
    Hold(mixer.GetPanel(1).panorama, -0.4);
    mixer.GetPanel(2).mode.GetValue().Set(3);
    Hold(mixer.GetPanel(2).dryWet, 0.5);
    const std::vector<float> a = Noise(3), b = Noise(4), c = Noise(5), d = Noise(6), e = Noise(7), f = Noise(8);
    std::vector<float> l(kRate), r(kRate);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += kBlock)
        {
            // One left and right pair per input, in input order. The seeds and this order have to
            // match MixerPlainLoop, where c and d are panned and e and f modulate.
            float* in[6] = {const_cast<float*>(a.data()) + done, const_cast<float*>(b.data()) + done,
                            const_cast<float*>(c.data()) + done, const_cast<float*>(d.data()) + done,
                            const_cast<float*>(e.data()) + done, const_cast<float*>(f.data()) + done};
            float* out[2] = {l.data() + done, r.data() + done};
            mixer.ProcessBasicPlugin(in, out, kBlock);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void MixerPlainLoop(benchmark::State& state)
{
    const std::vector<float> a = Noise(3), b = Noise(4), c = Noise(5), d = Noise(6), e = Noise(7), f = Noise(8);
    std::vector<float> l(kRate), r(kRate);
    // The size of the module's -0.4. The second input's right channel is split between the sides:
    // a sample of 0.1 gives 0.04 to the left and leaves 0.06 on the right.
    const double p = 0.4;
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += kBlock)
            for (int i = done; i < done + kBlock; ++i)
            {
                const size_t j = size_t(i);
                // Input 2 panned left, input 3 ring-modulated into the sum at half wet.
                const float yl = a[j] + c[j] + float(p) * d[j], yr = b[j] + float(1 - p) * d[j];
                // The dry sum stays at full level and half of the product is added. As e lies
                // within 0.25 of zero, the gain on yl moves between 0.875 and 1.125.
                l[j] = yl + 0.5f * (yl * e[j]);
                r[j] = yr + 0.5f * (yr * f[j]);
            }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK(VolPanModule)->Unit(benchmark::kMicrosecond);
BENCHMARK(VolPanPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixerModule)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixerPlainLoop)->Unit(benchmark::kMicrosecond);
