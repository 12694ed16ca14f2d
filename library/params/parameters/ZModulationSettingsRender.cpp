// A block of modulation values from the settings: the slots summed, the output transformation, Depth and the
// analog drift.

#include "library/kernels/ZArrayKernels.h"
#include "library/kernels/ZModulationKernels.h"
#include "library/params/parameters/ZModulationSettings.h"
#include "library/params/parameters/ZModulationSourceBank.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns modulation settings into one offset per sample and adds these to a block of the target's
// normalised values. ApplyToBlock calls RenderModulation, which has RenderSlots sum the slots,
// then runs the sum through the output curve, scales it by Depth and lets AddDrift add a slow
// random movement. Curves are evaluated in a compiled form that Refresh brings up to date under
// the curve's lock. The environment below stands in when the settings have no source bank.
const ZModulationEnvironment kModRenderDefaultEnvironment{};
}  // namespace

// ---- Curves ----

ZCompiledCurve& ZModulationCurve::Refresh(ZEnvelope& envelope)
{
    // The caller's lock keeps the points and this counter in step while they are copied. The built
    // flag covers the first call, when no compiled form exists whatever the counter says.
    const int32_t changes = envelope.GetChangeCounter();
    if (built && counter == changes)
        return curve;
    shape.RemoveAllPoints();
    shape.minX = envelope.MinX;
    shape.maxX = envelope.MaxX;
    shape.minY = envelope.MinY;
    shape.maxY = envelope.MaxY;
    for (int32_t i = 0; i < envelope.GetPointCount(); ++i)
    {
        const ZEnvelopePoint& point = envelope.GetPoint(i);
        ZCurveShapePoint& copy = shape.AddPoint(point.x, point.y);
        copy.smoothX1 = point.SmoothX1;
        copy.smoothX2 = point.SmoothX2;
    }
    shape.AdvanceChangeCounter();
    curve.Build(shape, true);
    counter = changes;
    built = true;
    return curve;
}

// ---- Source transformations ----

double ZModulationSource::TransformValue(double v)
{
    if (invert)
        v = 1.0 - v;
    if (!transformationEnabled)
        return v;
    // Only tried: a curve being edited or loaded passes values through.
    const ZLockGuard guard = ZLockGuard::Try(lock);
    // The switch is tested again under the lock, because a load or Reset may have turned it off
    // and removed the curve since the first test.
    if (!guard.IsHeld() || !transformationEnabled || transformation == nullptr || compiled == nullptr)
        return v;
    return compiled->Refresh(*transformation).Evaluate(v);
}

void ZModulationSource::TransformBlock(float* destination, const float* input, int32_t n)
{
    // Inversion comes before the curve, so 0.3 reaches the curve as 0.7. Without inversion a copy
    // is needed only when the two buffers differ, since the curve below then works in place on
    // destination.
    if (invert)
        ZVectorKernels::MulConstAddConst(destination, input, n, -1.0f, 1.0f);
    else if (destination != input)
        std::copy(input, input + n, destination);
    if (!transformationEnabled)
        return;
    // Only tried: a curve being edited or loaded passes values through.
    const ZLockGuard guard = ZLockGuard::Try(lock);
    if (!guard.IsHeld() || !transformationEnabled || transformation == nullptr || compiled == nullptr)
        return;
    compiled->Refresh(*transformation).EvaluateBlock(destination, destination, n);
}

// ---- Rendering ----

void ZModulationSettings::RenderModulation(ZProcessContext& context, float* out, int32_t n)
{
    if (n <= 0)
        return;
    // For n = 1500 the first 1024 samples are rendered and samples 1024 to 1499 repeat out[1023].
    // The limit also keeps RenderSlots inside its stack buffers.
    const int32_t m = std::min(n, kMaxRenderBlock);
    // RenderSlots may skip slot 0, which writes straight into out, and later slots are added to
    // out, so it has to start at zero.
    std::fill(out, out + m, 0.0f);
    if (enabled && count >= 1 && bank_ != nullptr)
        RenderSlots(context, out, m);
    // The output transformation and Depth always apply (Depth 0 leaves no modulation), then the drift.
    if (transformationEnabled)
    {
        // If the lock is busy, the untransformed sum goes on to Depth for this block. The curve
        // also runs when no slot contributed, so a curve that is not 0 at input 0 gives a constant
        // offset.
        const ZLockGuard guard = ZLockGuard::Try(GetLock());
        if (guard.IsHeld())
            transformationCurve_.Refresh(transformation_).EvaluateBlock(out, out, m);
    }
    // Depth is read once and holds for the whole block. The drift is added after this scaling, so
    // Depth 0 silences the slots but not the drift.
    const float depth = float(parameters_->depth.GetEffectiveValue());
    ZVectorKernels::MulConstAddConst(out, out, m, depth, 0.0f);
    AddDrift(context, out, m);
    if (m < n)
        std::fill(out + m, out + n, out[m - 1]);
}

void ZModulationSettings::RenderSlots(ZProcessContext& context, float* out, int32_t n)
{
    alignas(32) float work[kMaxRenderBlock];
    alignas(32) float transformed[kMaxRenderBlock];
    ZModulationSourceBank& bank = *bank_;
    const ZParameter* target = &target_;
    // The counts are public fields, so they are held to the array sizes here as well as on
    // loading.
    const int32_t slots = std::clamp(count, 0, kSlots);
    for (int32_t i = 0; i < slots; ++i)
    {
        ZModulationSlot& slot = parameters_->slots[i];
        const int32_t sources = std::clamp(slotCounts[i], 0, kSources);
        if (sources < 1)
            continue;
        // Slot 0 renders directly into out; each later slot is built up in work and added at the
        // end of its pass. A slot skipped by continue never reaches that addition.
        float* destination = i == 0 ? out : work;
        ZModulationSource& s = slot.sources[0];
        ZModulator* modulator = bank.Get(s.sourceIndex);
        // A slot whose first source is unassigned (or whose modulator is off) contributes nothing; the other
        // slots still do.
        if (modulator == nullptr || !modulator->IsActive())
            continue;
        // The modulator's state sits in the context under the same index as the source in the
        // bank. It is passed as null when the context has no entry or no state for that index.
        void* state = s.sourceIndex < int32_t(context.buffers.size()) && context.buffers[size_t(s.sourceIndex)].hasState
                          ? context.buffers[size_t(s.sourceIndex)].state
                          : nullptr;
        const float a = float(s.amount.GetEffectiveValue());
        const bool upAndDown = parameters_->upAndDown[i];
        if (!modulator->IsConstantForBlock(context, state, n))
        {
            const float* block = bank.RenderSourceBlock(context, target, s.sourceIndex, n);
            s.TransformBlock(destination, block, n);
            // Scaling and the shift to -1 .. 1 are done in one pass, as a(2v - 1) = 2a v - a. With
            // v = 0.75 and a = 0.5 this is 0.75 - 0.5 = 0.25, the same as the constant branch
            // gives.
            if (upAndDown)
                ZVectorKernels::MulConstAddConst(destination, destination, n, 2.0f * a, -a);
            else if (std::fabs(double(a) - 1.0) >= 1e-10)
                ZVectorKernels::MulConstAddConst(destination, destination, n, a, 0.0f);
        }
        else
        {
            // A source that holds still for the block is transformed once and its result spread
            // over the block, instead of evaluating the curve for each sample. Both branches must
            // apply inversion, curve, up-and-down and amount in the same order.
            double t = s.TransformValue(modulator->GetBlockValue(context, state, target, n, true));
            if (upAndDown)
                t = 2.0 * t - 1.0;
            std::fill(destination, destination + n, float(t) * a);
        }
        for (int32_t j = 1; j < sources; ++j)
        {
            ZModulationSource& f = slot.sources[j];
            // An unassigned source ends the slot's chain, so sources after it are ignored. One
            // that is assigned but inactive is only passed over, and the chain goes on.
            if (f.sourceIndex < 0)
                break;
            ZModulator* further = bank.Get(f.sourceIndex);
            if (further == nullptr || !further->IsActive())
                continue;
            void* fstate =
                f.sourceIndex < int32_t(context.buffers.size()) && context.buffers[size_t(f.sourceIndex)].hasState
                    ? context.buffers[size_t(f.sourceIndex)].state
                    : nullptr;
            const float fa = float(f.amount.GetEffectiveValue());
            if (!further->IsConstantForBlock(context, fstate, n))
            {
                const float* block = bank.RenderSourceBlock(context, target, f.sourceIndex, n);
                // The bank's block is read-only here, so a changed version goes into a separate
                // buffer; an unchanged one is used directly without a copy.
                if (f.invert || f.transformationEnabled)
                {
                    f.TransformBlock(transformed, block, n);
                    block = transformed;
                }
                switch (f.operation)
                {
                case 0:
                    ZVectorKernels::MulDepth(destination, block, n, fa);
                    break;
                case 1:
                    ZVectorKernels::AddDepth(destination, block, n, fa);
                    break;
                case 2:
                    ZVectorKernels::SubDepth(destination, block, n, fa);
                    break;
                case 3:
                    ZVectorKernels::MaxDepth(destination, block, n, fa);
                    break;
                case 4:
                    ZVectorKernels::MinDepth(destination, block, n, fa);
                    break;
                default:
                    break;
                }
            }
            else
            {
                const float t = float(f.TransformValue(further->GetBlockValue(context, fstate, target, n, true)));
                switch (f.operation)
                {
                case 0:
                    // The amount blends between no effect and a full multiplication: fa = 0 gives
                    // the factor 1 and fa = 1 gives t. With t = 0.2 and fa = 0.5 the factor is 0.1
                    // + 1 - 0.5 = 0.6.
                    ZVectorKernels::MulConstAddConst(destination, destination, n, t * fa + 1.0f - std::fabs(fa), 0.0f);
                    break;
                case 1:
                    ZVectorKernels::AddConstDepth(destination, n, t, fa);
                    break;
                case 2:
                    ZVectorKernels::SubConstDepth(destination, n, t, fa);
                    break;
                case 3:
                    ZVectorKernels::MaxConstDepth(destination, n, t, fa);
                    break;
                case 4:
                    ZVectorKernels::MinConstDepth(destination, n, t, fa);
                    break;
                default:
                    break;
                }
            }
        }
        if (i > 0)
            ZVectorKernels::Add(out, work, n);
    }
}

bool ZModulationSettings::IsDriftActive() const
{
    const ZModulationEnvironment& env = bank_ != nullptr ? bank_->environment : kModRenderDefaultEnvironment;
    return env.driftEnabled && !env.driftSuspended && parameters_->analogDrift.GetEffectiveValue() > 1e-8;
}

void ZModulationSettings::ApplyToBlock(ZProcessContext& context, float* values, int32_t n)
{
    // With the settings off, the drift stops too. While they are on, drift alone is enough to
    // render, even with no slot in use.
    if (n <= 0 || !enabled || (count < 1 && !IsDriftActive()))
        return;
    // One rendering per pass: beyond the longest block the last modulation value holds.
    alignas(32) float m[kMaxRenderBlock];
    const int32_t rendered = std::min(n, kMaxRenderBlock);
    RenderModulation(context, m, rendered);
    if (domain == 1)
    {
        // In hertz on the 20 Hz .. 20 kHz scale: one exp and one log a value, in double precision.
        constexpr double kLn20 = 2.995732273553991;
        constexpr double kLn1000 = 6.907755278982137;
        for (int32_t i = 0; i < n; ++i)
        {
            const double mi = double(m[std::min(i, rendered - 1)]);
            // The offset is added in hertz, so the same modulation moves low values further than
            // high ones. A value of 0.5 is about 632 Hz; a modulation of 0.1 adds 1000 Hz, and
            // 1632 Hz maps back to about 0.637.
            const double f = std::clamp(std::exp(double(values[i]) * kLn1000 + kLn20) + mi * 10000.0, 20.0, 20000.0);
            values[i] = float((std::log(f) - kLn20) / kLn1000);
        }
    }
    else
    {
        ZVectorKernels::Add(values, m, rendered);
        if (n > rendered)
            ZVectorKernels::AddConstMulConst(values + rendered, values + rendered, n - rendered, m[rendered - 1], 1.0f);
    }
    if (circular)
    {
        // Shifted up first so that a value down to -10 wraps from below.
        ZVectorKernels::AddConstMulConst(values, values, n, 10.0f, 1.0f);
        // A sum of 1.2 becomes 11.2 and then 0.2, and -0.25 becomes 9.75 and then 0.75. Exactly 1
        // comes out as 0.
        ZVectorKernels::Frac(values, values, n);
    }
    else
        ZVectorKernels::Clamp(values, values, n, 0.0f, 1.0f);
}

void ZModulationSettings::AddDrift(ZProcessContext& context, float* out, int32_t n)
{
    const ZModulationEnvironment& env = bank_ != nullptr ? bank_->environment : kModRenderDefaultEnvironment;
    const double amount = parameters_->analogDrift.GetEffectiveValue();
    // Leaving before NextDriftState means that inactive drift takes no state from the context and
    // draws no random number.
    if (!IsDriftActive())
        return;
    ZDriftState& state = context.NextDriftState();
    // The curve value below lies within 0.5 of its centre, so the factor 2 makes the drift reach
    // plus or minus amount times driftAmount. With 0.1 and 0.5 that is -0.05 .. 0.05.
    const float amplitude = float(2.0 * amount * env.driftAmount);
    const double rate = env.sampleRate > 0 ? env.sampleRate : 48000.0;
    // The phase step amounts to 2 to the power of 4 driftSpeed, divided by the rate: 1 new random
    // point a second at speed 0, 4 at 0.5 and 16 at 1. At 48000 Hz and speed 0.5 a segment lasts
    // 12000 samples.
    const double d = 2.0 * std::exp2(4.0 * env.driftSpeed - 1.0) / rate;
    double phase = std::clamp(state.phase, 0.0, 1.0);
    float* p = state.p;
    for (int32_t i = 0; i < n; ++i)
    {
        if (phase >= 1.0)
        {
            // The fraction is kept so that the segment length stays exact on average. Moving the
            // points down by one starts the next segment at the value where the last one ended.
            phase -= std::floor(phase);
            p[0] = p[1];
            p[1] = p[2];
            p[2] = p[3];
            p[3] = context.NextRandom();
        }
        const float u = float(phase);
        // A Catmull-Rom cubic through four points: u = 0 gives p[1] and u = 1 gives p[2], with
        // slopes that match across segments. It can overshoot, hence the clamp: for the points 0,
        // 1, 1, 0 it reaches 1.125 at u = 0.5.
        float y = p[1] + u * (0.5f * (p[2] - p[0]) + u * (p[0] - 2.5f * p[1] + 2.0f * p[2] - 0.5f * p[3] +
                                                          u * 0.5f * (3.0f * (p[1] - p[2]) + p[3] - p[0])));
        y = std::clamp(y, 0.0f, 1.0f);
        out[i] += (y - 0.5f) * amplitude;
        phase += d;
    }
    // The points were changed in place through p, but the phase was a local copy and must be
    // written back for the next block to continue smoothly.
    state.phase = phase;
}
