// The transient shaper, stereo, over one second of 48 kHz drum-like audio in blocks of 512, beside the same job as a
// plain per-sample loop (the settings tested per sample, the stages in ring buffers of their own). Each case runs
// "<case>/ZTransient" and "<case>/PlainLoop" (the last case at the neutral setting); the closing table gives the time
// ratio (below 1: ours is cheaper). Interleave them: --benchmark_enable_random_interleaving=true
// --benchmark_repetitions=5.
#include "bench/dsp/ZBenchRatio.h"
#include "library/modules/transient/ZTransient.h"
#include "library/runtime/ZModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 512;

struct Case
{
    int32_t mode;  // 0 Approximated, 1 Accurate, 2 Hybrid
    // True takes the gain from the quotient of successive envelope values, false from their
    // difference.
    bool ratio;
    double saturation;
    double attackDb = 9.0;
    double sustainDb = -6.0;
};
// The last case is the neutral setting (attack and sustain 0 dB), where the gains are all unity.
constexpr Case kCases[] = {{1, true, 0.0}, {0, false, 0.0}, {2, true, 0.0}, {1, true, 0.5}, {1, true, 0.0, 0.0, 0.0}};

// Noise in [-0.5, 0.5) under an envelope that restarts every 6000 samples, so one second holds
// eight hits. At 300 samples into a hit the factor is 0.02 + 0.9 / e, about 0.35. The same seed
// gives the same signal.
std::vector<float> Drum(uint32_t seed)
{
    std::vector<float> v(kRate);
    uint32_t x = seed;
    for (int32_t j = 0; j < kRate; ++j)
    {
        x = x * 1664525u + 1013904223u;
        const double noise = double(int32_t(x >> 8) - (1 << 23)) / double(1 << 24);
        v[size_t(j)] = float(noise * (0.02 + 0.9 * std::exp(-double(j % 6000) / 300.0)));
    }
    return v;
}

void Set(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.CommitEffective();
}

// The plain loop: one channel's two stages and the gain, every setting tested per sample.
struct PlainChannel
{
    // Must be non-empty before PlainProcess runs, since the positions wrap modulo the size and the
    // sums are divided by it.
    std::vector<float> ringA, ringB;
    size_t posA = 0, posB = 0;
    double sumA = 0, sumB = 0, p = 0, e = 0;
    // Starts at the floor that env is held to, so the quotient env / prev never divides by zero,
    // even on silence.
    double prev = 1e-8;
};

// Handles x and y being the same buffer: x[j] is read for the last time before y[j] is written.
void PlainProcess(PlainChannel& ch, const Case& k, const ZTransient::Derived& d, const float* x, float* y, int32_t n,
                  double aA, double bA, double aB, double bB)
{
    for (int32_t j = 0; j < n; ++j)
    {
        const double s = double(x[j]) * double(x[j]);
        double r;
        if (k.mode == 1)
        {
            ch.sumA = (ch.sumA - ch.ringA[ch.posA]) + s;
            ch.ringA[ch.posA] = float(s);
            ch.posA = (ch.posA + 1) % ch.ringA.size();
            // The ring keeps s rounded to float while the sum adds it in double, so the sum can
            // end slightly below zero; the clamp keeps the root from giving NaN.
            r = std::sqrt(std::max(ch.sumA / double(ch.ringA.size()), 0.0));
        }
        else
        {
            ch.p = aA * s + bA * ch.p;
            r = std::sqrt(ch.p);
        }
        double stage;
        // Modes 1 and 2 average r over ringB, mode 0 smooths it with one pole; mode 2 thus pairs a
        // one-pole first stage with an averaged second.
        if (k.mode != 0)
        {
            ch.sumB = (ch.sumB - ch.ringB[ch.posB]) + float(r);
            ch.ringB[ch.posB] = float(r);
            ch.posB = (ch.posB + 1) % ch.ringB.size();
            stage = ch.sumB / double(ch.ringB.size());
        }
        else
        {
            ch.e = aB * r + bB * ch.e;
            stage = ch.e;
        }
        const double env = std::max(stage, 1e-8);
        double g;
        if (!k.ratio)
        {
            const double t = (env - ch.prev) * d.sensitivity;
            // A rise is capped at t = 1, a fall is not. With t = 0.5 the gain is 1 + 0.5 *
            // attackCoef, with t = -0.25 it is 1 + 0.25 * sustainCoef.
            g = t >= 0 ? 1 + std::min(t, 1.0) * d.attackCoef : 1 - t * d.sustainCoef;
        }
        else
        {
            const double q = env / ch.prev;
            if (q > 1)
                g = std::pow(std::min((q - 1) * d.sensitivity + 1, d.attackBase), d.attackCoef);
            else
                g = std::pow(std::max((q - 1) * d.sensitivity + 1, d.sustainBase), d.sustainCoef);
        }
        double out = double(x[j]) * g;
        if (k.saturation > 1e-8 && g > 1)
        {
            // The added part through a soft curve, mixed by the amount.
            const double added = double(x[j]) * (g - 1);
            // With saturation 0.5 and added = 1 the added part becomes 1 + 0.5 * (0.762 - 1),
            // about 0.88; x itself stays unshaped.
            out = double(x[j]) + added + k.saturation * (std::tanh(added) - added);
        }
        y[j] = float(out);
        ch.prev = env;
    }
}

void BM_Transient(benchmark::State& state, Case k, bool ours)
{
    ZModule module;
    auto t = std::make_unique<ZTransient>(module);
    t->Initialize();
    t->SetHostSampleRate(kRate);
    t->SetHostChannelCount(2);
    t->SetMaxHostBlock(kBlock);
    t->Setup();
    t->detectorMode.GetValue().Set(k.mode);
    t->levelIndependent.SetNormalized(k.ratio ? 1.0 : 0.0);
    Set(t->attack, k.attackDb);
    Set(t->sustain, k.sustainDb);
    Set(t->saturation, k.saturation);
    t->UpdateProcessing();
    const ZTransient::Derived& d = t->GetDerived();
    const std::vector<float> left = Drum(1), right = Drum(2);
    std::vector<float> l(kRate), r(kRate);
    PlainChannel plain[2];
    for (PlainChannel& ch : plain)
    {
        // At least one slot: a length below 1 would floor to 0 and make the ring empty.
        ch.ringA.assign(size_t(std::max(1.0, std::floor(d.fastLength))), 0.0f);
        ch.ringB.assign(size_t(std::max(1.0, std::floor(d.slowLength))), 0.0f);
    }
    // One-pole coefficients from the unfloored lengths: a length of 100 gives b of about 0.990 and
    // a of about 0.010.
    const double bA = std::exp(-1.0 / d.fastLength), bB = std::exp(-1.0 / d.slowLength);
    for (auto _ : state)
    {
        // Processing is in place, so each iteration restores the input first. Both variants pay
        // for this copy inside the timed region, while their filter states carry over between
        // iterations.
        l = left;
        r = right;
        for (int32_t done = 0; done < kRate; done += kBlock)
        {
            // 48000 is not a multiple of 512: after 93 full blocks the last one has 384 samples.
            const int32_t n = std::min(kBlock, kRate - done);
            float* io[4] = {l.data() + done, r.data() + done, nullptr, nullptr};
            if (ours)
                t->ProcessBasicPlugin(io, io, n);
            else
                for (int32_t c = 0; c < 2; ++c)
                    PlainProcess(plain[c], k, d, io[c], io[c], n, 1 - bA, bA, 1 - bB, bB);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    // An iteration covers one second of audio, so iterations per second equal times real time: 10
    // ms each reads as 100.
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    t->Uninitialize();
}

void Register()
{
    // Matched to kCases by index; a case added there needs a name here, or the loop reads past the
    // end.
    const char* names[] = {"Accurate ratio", "Approximated difference", "Hybrid ratio", "Accurate ratio saturated",
                           "Accurate ratio neutral"};
    for (size_t i = 0; i < std::size(kCases); ++i)
        for (bool ours : {true, false})
            benchmark::RegisterBenchmark((std::string(names[i]) + (ours ? "/ZTransient" : "/PlainLoop")).c_str(),
                                         [k = kCases[i], ours](benchmark::State& s) { BM_Transient(s, k, ours); })
                ->Unit(benchmark::kMicrosecond);
}
}  // namespace

int main(int argc, char** argv)
{
    Register();
    // The two names repeat the suffixes Register puts after the slash and must change together
    // with them.
    return benchratio::Main(argc, argv, "ZTransient", "PlainLoop");
}
