// One second of 48 kHz audio in 32-sample sub-blocks: 16 modulated parameters render their modulation blocks
// (slot A: a per-sample sine source folded with a constant by "Mul"; slot B: a constant; Depth; analog drift),
// beside the same arithmetic written as a plain loop (no settings, bank or context). The time per iteration is
// the cost of one second of audio: divided by one second it is the share of a core.
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZModulationSettings.h"
#include "library/params/parameters/ZModulationSourceBank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kModRenderRate = 48000;
constexpr int32_t kModRenderBlock = 32;
// Divides without remainder: 1500 sub-blocks make exactly one second.
constexpr int32_t kModRenderBlocks = kModRenderRate / kModRenderBlock;
constexpr int32_t kModRenderParameters = 16;

class ModRenderBenchPlugin : public ZAudioPluginBase
{
public:
    ModRenderBenchPlugin() : ZAudioPluginBase(ZString("Modulation Bench"), ZString("Reverb")) {}
    void OnStateLoaded() override {}
    void OnStateLoadedGUI() override {}
    bool ShowParameterMenu(int32_t, void*) override { return false; }
    int32_t GetLatency() const override { return 0; }
};

// A sine LFO rendered per sample, its phase carried from block to block.
class ModRenderSine : public ZModulator
{
public:
    // Answering false marks the source as varying within a block, so its signal comes from
    // RenderBlock and GetBlockValue has nothing to report.
    bool IsConstantForBlock(ZProcessContext&, void*, int32_t) override { return false; }
    double GetBlockValue(ZProcessContext&, void*, const ZParameter*, int32_t, bool) override { return 0; }
    void RenderBlock(ZProcessContext&, void*, const ZParameter*, float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i)
        {
            out[i] = float(0.5 + 0.5 * std::sin(phase));
            // A 2 Hz step, 24000 samples to the cycle. Each call moves the phase on by n samples,
            // so rendering twice for one block would run the sine at double speed.
            phase += 2 * M_PI * 2.0 / kModRenderRate;
        }
    }
    double phase = 0;
};

class ModRenderConstant : public ZModulator
{
public:
    explicit ModRenderConstant(double v) : value(v) {}
    bool IsConstantForBlock(ZProcessContext&, void*, int32_t) override { return true; }
    double GetBlockValue(ZProcessContext&, void*, const ZParameter*, int32_t, bool) override { return value; }
    // Leaves out untouched, so a caller has to take the value from GetBlockValue when
    // IsConstantForBlock answers true.
    void RenderBlock(ZProcessContext&, void*, const ZParameter*, float*, int32_t) override {}
    double value;
};

struct ModRenderRig
{
    ModRenderRig()
    {
        // The order of these calls fixes the indices used as sourceIndex below: the sine is 0,
        // half is 1 and quarter is 2.
        bank.Add(&sine, ZString("LFO 1"));
        bank.Add(&half, ZString("Macro 1"));
        bank.Add(&quarter, ZString("Macro 2"));
        bank.environment.driftEnabled = true;
        for (int32_t k = 0; k < kModRenderParameters; ++k)
        {
            targets.push_back(std::make_unique<ZValueParameter>(0, 1, 0.5));
            targets.back()->InitReal(&plugin, ZString("P") + ZString::FromInteger(k), ZString("~"), ZString());
            ZModulationSettings& s = EnsureModulatorOutput(*targets.back(), &bank);
            s.count = 2;
            s.slotCounts[0] = 2;
            s.slotCounts[1] = 1;
            ZModulationParameters& p = s.GetParameters();
            p.slots[0].sources[0].sourceIndex = 0;
            p.slots[0].sources[1].sourceIndex = 1;
            p.slots[0].sources[1].amount.StoreEffective(0.5);
            p.slots[1].sources[0].sourceIndex = 2;
            p.depth.StoreEffective(0.3);
            p.analogDrift.StoreEffective(0.1);
            // The pointer is kept for the timed loop. Targets are held by unique_ptr, so growing
            // the vector does not move the parameters.
            settings.push_back(&s);
        }
        // Comes after the last Add, because the bank's count, three here, is passed in as a
        // number.
        context.Prepare(bank.GetCount(), kModRenderBlock, kModRenderParameters);
    }

    // Members are destroyed in reverse order, so the targets go before the bank, the modulators
    // and the plugin they were set up with.
    ModRenderBenchPlugin plugin;
    ModRenderSine sine;
    ModRenderConstant half{0.5};
    ModRenderConstant quarter{0.25};
    ZModulationSourceBank bank;
    std::vector<std::unique_ptr<ZValueParameter>> targets;
    std::vector<ZModulationSettings*> settings;
    ZProcessContext context;
};

void BM_ModulationRender_Settings(benchmark::State& state)
{
    ModRenderRig rig;
    float out[kModRenderBlock];
    for (auto _ : state)
    {
        for (int32_t b = 0; b < kModRenderBlocks; ++b)
        {
            // One pass covers all 16 parameters of a sub-block, matching the plain loop, which
            // computes its sine once per sub-block.
            rig.context.BeginPass();
            for (ZModulationSettings* s : rig.settings)
            {
                s->RenderModulation(rig.context, out, kModRenderBlock);
                // Inside the parameter loop because the next parameter overwrites the same buffer.
                benchmark::DoNotOptimize(out);
            }
        }
    }
}

// The same per block: the sine once, then per parameter the slot sum, Depth and a Catmull-Rom drift.
void BM_ModulationRender_PlainLoop(benchmark::State& state)
{
    float sine[kModRenderBlock];
    float out[kModRenderBlock];
    double phase = 0;
    // Each parameter has its own four control points; the curve runs from p[1] to p[2] while phase
    // goes from 0 to 1. The state carries over from block to block.
    struct Drift
    {
        float p[4] = {0.2f, 0.4f, 0.6f, 0.8f};
        double phase = 0;
    } drift[kModRenderParameters];
    uint64_t random = 1;
    // 2 * 2^-1 / 48000 is 1 / 48000 per sample, so a new control point is drawn once a second.
    const double d = 2.0 * std::exp2(-1.0) / kModRenderRate;
    for (auto _ : state)
    {
        for (int32_t b = 0; b < kModRenderBlocks; ++b)
        {
            for (int32_t i = 0; i < kModRenderBlock; ++i)
            {
                sine[i] = float(0.5 + 0.5 * std::sin(phase));
                phase += 2 * M_PI * 2.0 / kModRenderRate;
            }
            for (Drift& dr : drift)
            {
                for (int32_t i = 0; i < kModRenderBlock; ++i)
                {
                    const float x = sine[i];
                    // The "Mul" fold at amount 0.5 goes halfway from x to 0.5 * x. For x = 0.8
                    // that is 0.6, and with slot B and Depth v becomes (0.6 + 0.25) * 0.3 = 0.255.
                    const float slotA = x + (0.5f * x - x) * 0.5f;
                    float v = (slotA + 0.25f) * 0.3f;
                    // Checked before the curve is read, so u stays below 1. One subtraction is
                    // enough because d is far smaller than 1.
                    if (dr.phase >= 1.0)
                    {
                        dr.phase -= 1.0;
                        dr.p[0] = dr.p[1];
                        dr.p[1] = dr.p[2];
                        dr.p[2] = dr.p[3];
                        // The mask keeps 48 bits of state, so overflow of the 64-bit product does
                        // not matter. The upper 32 of them are scaled to between 0 and 1.
                        random = (random * 25214903917ull + 11ull) & ((uint64_t(1) << 48) - 1);
                        dr.p[3] = float(double(uint32_t(random >> 16)) * 0x1p-32);
                    }
                    const float u = float(dr.phase);
                    const float* p = dr.p;
                    // Equals p[1] at u = 0 and p[2] at u = 1, so the curve stays continuous when
                    // the points shift. The starting points lie on a line and give 0.5 at u = 0.5.
                    const float y =
                        p[1] + u * (0.5f * (p[2] - p[0]) + u * (p[0] - 2.5f * p[1] + 2.0f * p[2] - 0.5f * p[3] +
                                                                u * 0.5f * (3.0f * (p[1] - p[2]) + p[3] - p[0])));
                    // The curve can overshoot its control points, hence the clamp. Centring then
                    // limits the drift to 0.05 either way, and y = 0.5 adds nothing.
                    v += (std::min(std::max(y, 0.0f), 1.0f) - 0.5f) * 0.1f;
                    out[i] = v;
                    dr.phase += d;
                }
                benchmark::DoNotOptimize(out);
            }
        }
    }
}
}  // namespace

// Interleaved: the pair runs side by side in one program.
BENCHMARK(BM_ModulationRender_Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModulationRender_PlainLoop)->Unit(benchmark::kMicrosecond);
// Registers the pair a second time, so each name reports two results, with the settings and the
// plain loop alternating.
BENCHMARK(BM_ModulationRender_Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModulationRender_PlainLoop)->Unit(benchmark::kMicrosecond);
