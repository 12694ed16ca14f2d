/*
 * Works out how far modulators and random drift move a parameter, and applies that offset to its
 * normalised control position. RenderBlock and GetModulatedValue turn a value into a control
 * position, GetModulatedFrequency adds the offset that EvaluateModulation computes, and the result
 * is mapped back to the parameter's units. When drift is reached it advances the context's random
 * state once per evaluated sample, so the number and order of calls determine the random sequence.
 */
#include "library/multiparams/modulation/ZModulationEvaluation.h"

#include "library/kernels/ZArrayKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLn1000 = 6.907755278982137;
constexpr double kLn20 = 2.995732273553991;

// The control position of a value in the parameter's range.
double PositionOf(const ZModulatedParameter& p, double v)
{
    // An empty range (hi not above lo) gives fraction 0, which avoids a division by zero.
    const double lo = p.value->GetMinimum(), hi = p.value->GetMaximum();
    const double fraction = hi > lo ? std::clamp((v - lo) / (hi - lo), 0.0, 1.0) : 0.0;
    return p.value->ShapePosition(fraction);
}
}

bool ZModulationEvaluation::IsModulationActive(const ZModulationSettingsView& settings)
{
    const ZDriftSettings drift = settings.GetGlobalDrift();
    return drift.enabled && !drift.hold && settings.GetDriftAmount() > 1e-8;
}

double ZModulationEvaluation::EvaluateModulation(ZModulationSettingsView& settings, ZModulationContext& context,
                                                 const ZParameter* parameter, int32_t k)
{
    const int32_t count = std::clamp(settings.GetCount(), 0, 4);
    const bool sourcesOn = settings.IsEnabled() && count >= 1;
    const bool drift = IsModulationActive(settings);
    if (!sourcesOn && !drift)
        return 0;
    // A source whose first entry is inactive is dropped with its whole chain, while a later
    // inactive entry is merely passed over. An entry with a negative modulator index ends the
    // evaluation with offset 0, before drift is added.
    ZModulationSources* sources = context.sources;
    // A modulator without a state object counts as active.
    auto inactive = [&](int32_t m) { return sources->HasState(m) && !sources->IsActive(m); };
    double sum = 0;
    if (sourcesOn && sources != nullptr)
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t entries = std::clamp(settings.GetEntryCount(i), 0, 4);
            if (entries < 1)
                continue;
            const ZModulationSettingsView::Entry first = settings.GetEntry(i, 0);
            if (first.modulator < 0)
                return 0;
            if (inactive(first.modulator))
                continue;
            double v =
                settings.TransformEntry(i, 0, sources->GetModulatorValue(first.modulator, context, parameter, k));
            // Maps 0..1 to -1..1, so 0.25 becomes -0.5. Only the first entry of a source is
            // treated this way.
            if (settings.IsUpAndDown(i))
                v = 2 * v - 1;
            double o = v * first.amount;
            for (int32_t j = 1; j < entries; ++j)
            {
                const ZModulationSettingsView::Entry e = settings.GetEntry(i, j);
                if (e.modulator < 0)
                    return 0;
                if (inactive(e.modulator))
                    continue;
                const double w =
                    settings.TransformEntry(i, j, sources->GetModulatorValue(e.modulator, context, parameter, k));
                const double c = e.amount;
                // The amount c blends between the old result and the combined one for kMul, kMax
                // and kMin: with o = 0.8, w = 0.5 and c = 0.5, kMul gives 0.8 + 0.5 * (0.4 - 0.8)
                // = 0.6.
                switch (e.operation)
                {
                case ZModulationSettingsView::kMul:
                    o = o + c * (w * o - o);
                    break;
                case ZModulationSettingsView::kAdd:
                    o = o + c * w;
                    break;
                case ZModulationSettingsView::kSub:
                    o = o - c * w;
                    break;
                case ZModulationSettingsView::kMax:
                    o = o + c * (std::max(w, o) - o);
                    break;
                case ZModulationSettingsView::kMin:
                    o = o + c * (std::min(w, o) - o);
                    break;
                default:
                    break;
                }
            }
            sum += o;
        }
    if (settings.IsTransformationEnabled())
        sum = settings.Transform(sum);
    double d = sum * settings.GetDepth();
    if (drift)
    {
        uint64_t& x = context.randomState;
        // A 48-bit linear congruential step; its upper 32 bits give u in -0.5 up to just below
        // 0.5. The factor 2 below widens the drift to plus or minus the product of both amounts,
        // and the depth does not scale it.
        x = (x * 25214903917ull + 11ull) & ((uint64_t(1) << 48) - 1);
        const double u = double(uint32_t(x >> 16)) / 4294967296.0 - 0.5;
        d += 2 * settings.GetDriftAmount() * settings.GetGlobalDrift().amount * u;
    }
    return d;
}

bool ZModulationEvaluation::IsModulationIdle(const ZModulationSettingsView& settings, const ZModulationSources& sources)
{
    if (IsModulationActive(settings))
        return false;
    const int32_t count = std::clamp(settings.GetCount(), 0, 4);
    if (count < 1)
        return true;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = 0; j < std::clamp(settings.GetEntryCount(i), 0, 4); ++j)
        {
            // Each entry is tested, not just the first, so a source with an inactive first entry
            // and an active second one still counts as not idle, although EvaluateModulation would
            // skip it.
            const int32_t m = settings.GetEntry(i, j).modulator;
            if (m < 0)
                return false;
            if (sources.IsPassedOverWhenIdle(m))
                continue;
            if (!sources.HasState(m) || sources.IsActive(m))
                return false;
        }
    return true;
}

double ZModulationEvaluation::GetModulatedFrequency(ZModulationSettingsView& settings, double x,
                                                    ZModulationContext& context, const ZParameter* parameter, int32_t k)
{
    const double m = EvaluateModulation(settings, context, parameter, k);
    double y;
    if (settings.GetDomain() == 1)
    {
        // Position 0..1 maps to 20..20000 Hz on a log scale, and the offset is worth 10000 Hz per
        // unit. For x = 0.5 and m = 0.1: 632.5 Hz + 1000 Hz = 1632.5 Hz, which the inverse below
        // turns into about 0.637.
        double f = std::exp(x * kLn1000 + kLn20);
        f = std::max(std::min(f + m * 10000, 20000.0), 20.0);
        y = std::log(f) * 0.14476482730108395 - 0.4336766652213271;
    }
    else
        y = x + m;
    // Wrapping takes the fractional part: 1.2 becomes 0.2, -0.3 becomes 0.7, and exactly 1 becomes
    // 0.
    if (settings.IsCircular())
        y = (y + 10) - std::floor(y + 10);
    else
        y = std::clamp(y, 0.0, 1.0);
    return y;
}

double ZModulationEvaluation::GetModulatedValue(const ZModulatedParameter& p, ZModulationContext& context, int32_t k)
{
    if (p.settings == nullptr || !p.modulationOn || p.value == nullptr)
        return p.effective;
    // The base is the value at the block start whatever k is; k only selects the modulators'
    // sample.
    const double x = PositionOf(p, p.blockStart);
    const double y = GetModulatedFrequency(*p.settings, x, context, p.parameter, k);
    const double lo = p.value->GetMinimum(), hi = p.value->GetMaximum();
    return lo + (hi - lo) * p.value->UnshapePosition(y);
}

void ZModulationEvaluation::RenderBlock(const ZModulatedParameter& p, ZModulationContext& context, int32_t n,
                                        float* out)
{
    if (n <= 0 || p.value == nullptr)
        return;
    const double a = PositionOf(p, p.blockStart), b = PositionOf(p, p.blockEnd);
    const double step = (b - a) / n;
    // With modulation on, the base ramps only if rampWhileModulated is set; otherwise the start
    // position is held for the whole block.
    const bool ramp = std::fabs(step) >= 1e-10 && (!p.modulationOn || p.rampWhileModulated);
    if (ramp)
        ZVectorKernels::Ramp(out, n, a, step);
    else
        std::fill(out, out + n, float(a));
    if (p.modulationOn && p.settings != nullptr)
    {
        ZModulationSettingsView& settings = *p.settings;
        // Drift without any source reaches the loop only when the settings are enabled.
        const bool work = settings.IsEnabled() && (settings.GetCount() != 0 || IsModulationActive(settings));
        if (work)
            for (int32_t i = 0; i < n; ++i)
                out[i] = float(GetModulatedFrequency(settings, out[i], context, p.parameter, i));
    }
    // Up to here out holds control positions, which the loop above reads and overwrites in place;
    // now they become fractions of the range and then values.
    p.value->UnshapePositions(out, n);
    const double lo = p.value->GetMinimum(), hi = p.value->GetMaximum();
    ZVectorKernels::MulConstAddConst(out, out, n, float(hi - lo), float(lo));
}
