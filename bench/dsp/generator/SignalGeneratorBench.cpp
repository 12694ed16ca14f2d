// The signal generator's two audio-thread costs beside plain per-sample loops computing the same: rendering a
// Normal-mode cycle (a morph of two waveforms, an envelope layer, steps, normalisation) with the vector kernels,
// and reading the rendered table at audio rate for 16 modulators in 32-sample sub-blocks (one second at
// 48 kHz per pass) with the wavetable kernel. Each pair is checked to agree before it is timed. Ratios
// (kernels / loop) at the end; the table reads per second of audio also give the share of one core.
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/dsp/generator/ZShapeRenderer.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kCycle = 8192;
constexpr int32_t kModulators = 16;
constexpr int32_t kSubBlock = 32;
constexpr int32_t kSecond = 48000;

struct ShapeRig
{
    std::unique_ptr<ZShapeRenderer> renderer = std::make_unique<ZShapeRenderer>();
    std::unique_ptr<ZShapeModel> model = std::make_unique<ZShapeModel>();
    ZShapeSettings s;
    ZShapeRenderer::Options options;
    std::vector<float> work = std::vector<float>(size_t(ZShapeRenderer::ShapeWorkFloats()));
    std::vector<float> out = std::vector<float>(kCycle);
    std::vector<float> envelope = std::vector<float>(kCycle);
    double morph = 0;

    ShapeRig()
    {
        s.ShapePosition = 3.4;
        s.EnvelopeDepth = 0.3;
        s.StepDepth = 0.2;
        // The envelope layer as its compiled curve gives it, for the plain loop.
        ZShapeSettings full;
        full.EnvelopeDepth = 1.0;
        ZShapeRenderer::Options raw;
        raw.normalize = false;
        renderer->RenderShape(envelope.data(), full, *model, raw, morph, work.data());
    }

    void Kernels() { renderer->RenderShape(out.data(), s, *model, options, morph, work.data()); }

    // The same cycle with one scalar loop per step.
    void Loop()
    {
        const ZShapeCatalogue& c = ZShapeCatalogue::Get();
        const float* a = c.Waveform(3);
        const float* b = c.Waveform(4);
        std::vector<float>& p = out;
        const float f = 0.4f, e = 0.3f, t = 0.2f;
        for (int32_t n = 0; n < kCycle; ++n)
        {
            float v = a[n] * (1.0f - f) + b[n] * f;
            v = v * (1.0f - e) + envelope[size_t(n)] * e;
            const int32_t step = n / 1024;
            const float item = (step & 1) == 0 ? 1.0f : -1.0f;
            p[size_t(n)] = v * (1.0f - t) + item * t * t;
        }
        float peak = 0.1f;
        for (float v : p)
            peak = std::max(peak, std::fabs(v));
        const float scale = 1.0f / peak;
        for (float& v : p)
            v *= scale;
    }
};

struct TableRig
{
    std::vector<float> table = std::vector<float>(kCycle + 3);
    const float* cycle = table.data() + 1;
    std::vector<float> out = std::vector<float>(size_t(kModulators) * kSubBlock);
    double phase[kModulators] = {};
    double increment[kModulators] = {};

    TableRig()
    {
        const float* sine = ZShapeCatalogue::Get().Waveform(5);
        std::copy(sine, sine + kCycle, table.begin() + 1);
        table[0] = sine[kCycle - 1];
        table[kCycle + 1] = sine[0];
        table[kCycle + 2] = sine[1];
        for (int32_t m = 0; m < kModulators; ++m)
            increment[m] = (0.5 + 0.37 * m) / kSecond;
    }

    void Kernels()
    {
        for (int32_t block = 0; block < kSecond / kSubBlock; ++block)
            for (int32_t m = 0; m < kModulators; ++m)
                phase[m] = ZVectorKernels::WavetableLinear(&cycle, out.data() + m * kSubBlock, phase[m], increment[m],
                                                           kSubBlock);
    }

    void Loop()
    {
        for (int32_t block = 0; block < kSecond / kSubBlock; ++block)
            for (int32_t m = 0; m < kModulators; ++m)
            {
                double p = phase[m];
                float* dst = out.data() + m * kSubBlock;
                for (int32_t i = 0; i < kSubBlock; ++i)
                {
                    const double x = p * kCycle;
                    const int32_t k = int32_t(x);
                    const float u = float(x - k);
                    dst[i] = cycle[k] + (cycle[k + 1] - cycle[k]) * u;
                    p += increment[m];
                    p -= std::floor(p);
                }
                phase[m] = p;
            }
    }
};

template <class Rig>
bool Agree(float tolerance)
{
    Rig a, b;
    a.Kernels();
    b.Loop();
    for (size_t i = 0; i < a.out.size(); ++i)
        if (!(std::fabs(a.out[i] - b.out[i]) <= tolerance))
            return false;
    return true;
}

template <class Rig>
void Run(benchmark::State& state, bool kernels, float tolerance)
{
    if (!Agree<Rig>(tolerance))
    {
        state.SkipWithError("the kernels and the loop disagree");
        return;
    }
    Rig rig;
    for (auto _ : state)
    {
        if (kernels)
            rig.Kernels();
        else
            rig.Loop();
        benchmark::DoNotOptimize(rig.out.data());
        benchmark::ClobberMemory();
    }
}
}  // namespace

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    ZShapeRenderer::PrepareShared();
    for (bool kernels : {true, false})
    {
        const char* way = kernels ? "kernels" : "loop";
        benchmark::RegisterBenchmark((std::string("render cycle/") + way).c_str(),
                                     [kernels](benchmark::State& s) { Run<ShapeRig>(s, kernels, 1e-5f); });
        benchmark::RegisterBenchmark((std::string("16 tables x 32 samples, 1 s at 48 kHz/") + way).c_str(),
                                     [kernels](benchmark::State& s) { Run<TableRig>(s, kernels, 1e-4f); });
    }
    return benchratio::Main(argc, argv, "kernels", "loop");
}
