// Slot 155's waveshaper functions in every build the processor runs (SSE2, AVX2 and, at level 9, AVX-512), at 4096
// samples in cache. The builds of a function run back to back (interleaved per function) from the same input into
// the same output; the report's ratio is the narrower build's time over the wider one's. Every curve family in its
// five forms, with the even-harmonic term, as the waveshaper runs them (not in place: repeated calls would drift
// towards the curve's fixed points). The input reaches 0.95, three times that for the fold forms, so that they fold.
#include "library/kernels/ZWaveshaperKernels.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
namespace VK = ZVectorKernels;
constexpr int32_t kN = 4096;

struct Buffers
{
    std::vector<float> plain = std::vector<float>(kN), folding = std::vector<float>(kN), out = std::vector<float>(kN);
    ZWaveshaperState state[3];
    Buffers()
    {
        platform::SetFlushToZero();
        for (int32_t i = 0; i < kN; ++i)
        {
            plain[size_t(i)] = 0.9f * std::sin(0.013f * float(i)) + 0.05f;
            folding[size_t(i)] = 3.0f * plain[size_t(i)];
        }
    }
};

Buffers& Shared()
{
    static Buffers buffers;
    return buffers;
}

const char* const kFamilies[] = {"Sine", "Cubic", "Quadratic", "Rational", "Tanh", "RationalTanh", "Atan"};
const char* const kForms[] = {"Antialiased", "", "Folded", "Knee", "KneeFolded"};
const float kInScale[] = {1.5707964f, 1.1941919f, 1.0f, 1.0f, 3.1415927f, 3.0f, 6.2831855f};
const float kOutScale[] = {0.63661975f, 0.83738637f, 0.5f, 1.0f, 0.31830987f, 0.33333334f, 0.15915494f};

void Register()
{
    std::vector<std::pair<const char*, int32_t>> builds = {{"SSE2", 0}};
    if (GetCPUFeatureLevel() >= VK::kLevelAvx2)
        builds.push_back({"AVX2", VK::kLevelAvx2});
    if (GetCPUFeatureLevel() >= VK::kLevelAvx512)
        builds.push_back({"AVX512", VK::kLevelAvx512});
    for (int32_t family = 0; family < 7; ++family)
        for (int32_t form = 0; form < 5; ++form)
        {
            const bool knee = form >= 3, fold = form == 2 || form == 4;
            ZWaveshaper w;
            w.mix = 0.8f;
            w.evenAmount = 0.3f;
            w.threshold = knee ? 0.3f : 0.0f;
            w.outputGain = 1.2f;
            w.clipLevel = 1.0f;
            w.inputScale = kInScale[family] / (knee ? 0.7f : 1.0f);
            w.outputScale = kOutScale[family] * (knee ? 0.7f : 1.0f);
            w.foldScale = knee ? 1.0f / 0.7f : 1.0f;
            for (size_t b = 0; b < builds.size(); ++b)
            {
                const ZWaveshaperBlockFunction shape =
                    VK::SelectShaper.KernelFor(builds[b].second)(form == 0, knee, fold, family);
                const std::string name =
                    std::string("Shape") + kFamilies[family] + kForms[form] + "/" + builds[b].first;
                benchmark::RegisterBenchmark(name.c_str(),
                                             [w, shape, fold, b](benchmark::State& state)
                                             {
                                                 Buffers& s = Shared();
                                                 const float* in = fold ? s.folding.data() : s.plain.data();
                                                 for (auto _ : state)
                                                 {
                                                     shape(&w, &s.state[b], in, s.out.data(), kN);
                                                     benchmark::ClobberMemory();
                                                 }
                                                 state.SetItemsProcessed(state.iterations() * kN);
                                             });
            }
        }
}

const bool kRegistered = (Register(), true);
}

BENCHMARK_MAIN();
