// The reverb module's block: equaliser and dynamics sections around the generators, the four early and six late
// generators with their stages, the serial or parallel combination, the global output stage and the dry/wet mix.
// Audio thread: no allocation (except a predelay line growing), no blocking lock.

#include "library/dsp/filters/ZDirectFormLanes.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "library/params/parameters/ZRampHorizon.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
constexpr int32_t kMaxChannels = ZAudioPlugin::kMaxChannels;
constexpr double kTwoPi = 6.283185307179586;
// A generator's low-pass set this high (its range ends at 20 kHz) passes the sound untouched.
constexpr double kOpenLowPassHz = 19999.0;

// out x min(2 - b, 1) + signal x min(b, 1), times the compensation 0.70710677 - t 0.70710677 + t, t = |b - 1|.
inline void BalanceWeights(double b, bool compensate, float& outWeight, float& signalWeight)
{
    float f = 1.0f;
    if (compensate)
    {
        const float t = float(std::fabs(b - 1.0));
        f = 0.70710677f - t * 0.70710677f + t;
    }
    outWeight = f * float(std::min(2.0 - b, 1.0));
    signalWeight = f * float(std::min(b, 1.0));
}

// The output filter keeps its section over the whole block: set up, its values still and designed for.
bool OutputFilterHeld(double v, double qv, const ZOutputFilterMemory& memory)
{
    // The exact comparisons first: they decide most blocks' answer without the distances.
    return memory.valid && memory.designedFrequency == v && memory.designedQ == qv &&
           std::fabs(v - memory.frequency) < 1e-10 && std::fabs(qv - memory.q) < 1e-10;
}

// A low-pass at the top of its range is open: the sound passes as it is, and the states follow it as a filter
// passing it unchanged would hold them, so that moving down from there starts without a step.
[[gnu::always_inline]] inline void FollowOpenLowPass(ZFilterSectionState* states, float* const* buffers,
                                                     int32_t channels, int32_t n)
{
    if (n < 2)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            ZFilterSectionState& s = states[c];
            const double last = double(buffers[c][n - 1]);
            s.x2 = s.y2 = s.x1;
            s.x1 = s.y1 = last;
        }
        return;
    }
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* x = buffers[c] + (n - 2);
        const double before = double(x[0]);
        const double last = double(x[1]);
        states[c] = ZFilterSectionState{last, last, before, before};
    }
}

// Between an open low-pass and its designed section: the states the open one follows are a unity filter's, not the
// section's, so a switch either way would step. The output ramps from the one to the other over kBlendLength
// samples of the module's clock, across as many pieces as the host's blocks cut them into.
struct FilterBlend
{
    float kept[kMaxChannels][ZOutputFilterMemory::kBlendLength];
    int32_t m = 0;
    int32_t channels = 0;
    // The unfiltered start of the piece that the blend still covers, before the section runs over it.
    void Keep(const ZOutputFilterMemory& memory, float* const* buffers, int32_t k, int32_t n)
    {
        m = std::min(n, ZOutputFilterMemory::kBlendLength - memory.blendPosition);
        channels = std::min(k, kMaxChannels);
        for (int32_t c = 0; c < channels; ++c)
            std::copy(buffers[c], buffers[c] + m, kept[c]);
    }
    // Toward the filtered samples, or back from them to the kept ones, over the first limit samples of the piece
    // (those the section has run over); moves the blend on.
    void Apply(ZOutputFilterMemory& memory, float* const* buffers,
               int32_t limit = std::numeric_limits<int32_t>::max()) const
    {
        const float step = 1.0f / float(ZOutputFilterMemory::kBlendLength + 1);
        const int32_t count = std::min(m, limit);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < count; ++i)
            {
                const float w = float(memory.blendPosition + i + 1) * step;
                const float filtered = buffers[c][i];
                buffers[c][i] = memory.blendToFiltered ? kept[c][i] + (filtered - kept[c][i]) * w
                                                       : filtered + (kept[c][i] - filtered) * w;
            }
        memory.blendPosition += count;
        if (memory.blendPosition >= ZOutputFilterMemory::kBlendLength)
            memory.blending = false;
    }
};

// One channel pair of the input mix: the block buffers never overlap (dry is the module's input or its
// processed copy, previous the outputs, destination the generators' input bank), which spares the loop its
// overlap checks. Inlined into each build below, so both run the same operations in the same order.
// Silent: no previous blocks, the outputs' silence (+0) in their place, with the same operations.
template <bool Silent = false>
[[gnu::always_inline]] inline void MixGeneratorPairSteps(const float* __restrict l, const float* __restrict r,
                                                         const float* __restrict pl, const float* __restrict pr,
                                                         float* __restrict dl, float* __restrict dr, int32_t n,
                                                         float wd, float wp, float o0, float o1)
{
    for (int32_t j = 0; j < n; ++j)
    {
        const float left = l[j];
        const float right = r[j];
        const float previousLeft = Silent ? 0.0f : pl[j];
        const float previousRight = Silent ? 0.0f : pr[j];
        dl[j] = wd * (o1 * left + o0 * right) + wp * previousLeft;
        dr[j] = wd * (o1 * right + o0 * left) + wp * previousRight;
    }
}

template <bool Silent>
void MixGeneratorPair(const float* __restrict l, const float* __restrict r, const float* __restrict pl,
                      const float* __restrict pr, float* __restrict dl, float* __restrict dr, int32_t n, float wd,
                      float wp, float o0, float o1)
{
    MixGeneratorPairSteps<Silent>(l, r, pl, pr, dl, dr, n, wd, wp, o0, o1);
}

#if defined(__GNUC__) && defined(__x86_64__)
// In 256-bit vectors: the target has no fused multiply-add to contract the steps into, so the same bits.
template <bool Silent>
[[gnu::target("avx2")]] void MixGeneratorPairWide(const float* __restrict l, const float* __restrict r,
                                                  const float* __restrict pl, const float* __restrict pr,
                                                  float* __restrict dl, float* __restrict dr, int32_t n, float wd,
                                                  float wp, float o0, float o1)
{
    MixGeneratorPairSteps<Silent>(l, r, pl, pr, dl, dr, n, wd, wp, o0, o1);
}
#endif

using MixGeneratorPairFn = void (*)(const float*, const float*, const float*, const float*, float*, float*, int32_t,
                                    float, float, float, float);

template <bool Silent>
MixGeneratorPairFn MixGeneratorPairFor(int32_t level)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (level >= ZVectorKernels::kLevelAvx2)
        return MixGeneratorPairWide<Silent>;
#else
    (void)level;
#endif
    return MixGeneratorPair<Silent>;
}

// A panorama or widening value that stays at 0 over the piece: its ramp leaves the channels as they are.
inline bool ReverbStageAtRest(const ZValueParameter& value)
{
    const double v = value.GetEffectiveValue();
    return std::fabs(v - value.GetPreviousEffective()) < 1e-10 && std::fabs(v) < 1e-10;
}

// Predelay lines not known to be off while the delay is 0 (still set to a delay, or never told since their reset):
// they are to be turned off (every channel's line has the same delay).
inline bool PredelayLinesNotOff(const std::vector<std::unique_ptr<ZGlideDelayLine>>& lines)
{
    return !lines.empty() && !lines.front()->IsOff();
}

// The modulation phase after n steps of d, wrapped into [0, 2 pi) step by step. Sixteen steps at a time while they
// stay inside: the steps of one sign move the phase one way, so an end inside means no step wrapped.
double AdvanceModulationPhase(double phase, double d, int32_t n)
{
    constexpr int32_t kRun = 16;
    int32_t i = 0;
    while (i < n)
    {
        if (i + kRun <= n && phase >= 0.0 && phase < kTwoPi)
        {
            double q = phase;
            for (int32_t step = 0; step < kRun; ++step)
                q += d;
            if (q >= 0.0 && q < kTwoPi)
            {
                phase = q;
                i += kRun;
                continue;
            }
        }
        phase += d;
        if (phase >= kTwoPi)
            phase -= kTwoPi;
        else if (phase < 0.0)
            phase += kTwoPi;
        ++i;
    }
    return phase;
}

// Two plain multiplies in one pass: a by fa where scaleA, b by fb where scaleB, each product rounded as its own
// kernel call rounds it (a float times a float), so the bits are those of the two calls.
void ScaleSumAndVolume(float* __restrict a, float fa, bool scaleA, float* __restrict b, float fb, bool scaleB,
                       int32_t n)
{
    if (scaleA && scaleB)
        for (int32_t j = 0; j < n; ++j)
        {
            a[j] = a[j] * fa;
            b[j] = b[j] * fb;
        }
    else if (scaleA)
        for (int32_t j = 0; j < n; ++j)
            a[j] = a[j] * fa;
    else if (scaleB)
        for (int32_t j = 0; j < n; ++j)
            b[j] = b[j] * fb;
}

// Two gains at rest one after the other on the same samples: (x f1) f2, each product rounded on its own.
void ScaleGainThenVolume(float* x, float f1, bool first, float f2, bool second, int32_t n)
{
    if (first && second)
        for (int32_t j = 0; j < n; ++j)
        {
            const float once = x[j] * f1;
            x[j] = once * f2;
        }
    else if (first)
        for (int32_t j = 0; j < n; ++j)
            x[j] = x[j] * f1;
    else if (second)
        for (int32_t j = 0; j < n; ++j)
            x[j] = x[j] * f2;
}

#if defined(__GNUC__) && defined(__x86_64__)
// ZVectorKernels::Clamp's 256-bit steps on every channel in place, without a dispatched call per channel: a NaN
// counts as 0, then the minimum with hi and the maximum with lo.
[[gnu::target("avx2")]] void ClampChannelsWide(float* const* channels, int32_t k, int32_t n, float lo, float hi)
{
    const __m256 l = _mm256_set1_ps(lo), h = _mm256_set1_ps(hi);
    for (int32_t c = 0; c < k; ++c)
    {
        float* x = channels[c];
        int32_t j = 0;
        for (; j + 8 <= n; j += 8)
        {
            const __m256 v = _mm256_loadu_ps(x + j);
            const __m256 finite = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
            _mm256_storeu_ps(x + j, _mm256_max_ps(_mm256_min_ps(finite, h), l));
        }
        for (; j < n; ++j)
        {
            const __m128 v = _mm_set_ss(x[j]);
            const __m128 finite = _mm_and_ps(v, _mm_cmpord_ss(v, v));
            x[j] = _mm_cvtss_f32(_mm_max_ss(_mm_min_ss(finite, _mm_set_ss(hi)), _mm_set_ss(lo)));
        }
    }
}

// A late generator's close with its volume and balance at rest, one pass per channel: the outputs times the early
// side's gain (scaleOut), the generator's signal times its volume (applyVolume), each product rounded as
// ScaleChannels and the volume's multiply round it, then MixTwo's out x ow + signal x sw with the second product
// fused into the sum, as MixTwo's wide builds fuse it.
[[gnu::target("avx2,fma")]] void CloseLateChannelsWide(float* const* outputs, float* const* signal, int32_t k,
                                                       int32_t n, float earlyGain, bool scaleOut, float volume,
                                                       bool applyVolume, float ow, float sw)
{
    const __m256 eg = _mm256_set1_ps(earlyGain), vol = _mm256_set1_ps(volume);
    const __m256 owv = _mm256_set1_ps(ow), swv = _mm256_set1_ps(sw);
    for (int32_t c = 0; c < k; ++c)
    {
        float* __restrict out = outputs[c];
        const float* __restrict in = signal[c];
        int32_t j = 0;
        for (; j + 8 <= n; j += 8)
        {
            __m256 o = _mm256_loadu_ps(out + j);
            if (scaleOut)
                o = _mm256_mul_ps(o, eg);
            __m256 m = _mm256_loadu_ps(in + j);
            if (applyVolume)
                m = _mm256_mul_ps(m, vol);
            _mm256_storeu_ps(out + j, _mm256_fmadd_ps(swv, m, _mm256_mul_ps(owv, o)));
        }
        for (; j < n; ++j)
        {
            const float o = scaleOut ? out[j] * earlyGain : out[j];
            const float m = applyVolume ? in[j] * volume : in[j];
            out[j] = _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(sw), _mm_set_ss(m), _mm_set_ss(ow * o)));
        }
    }
}
#endif

// The on/off fade, called only while it moves: at rest (most blocks) the gain stands at its target.
inline void SwitchFade(ZReverbGeneratorBase& base, float* const* buffers, int32_t channels, int32_t n, bool on,
                       int32_t fadeSamples)
{
    if (base.switchGain != (on ? 1.0f : 0.0f))
        base.ApplySwitchFade(buffers, channels, n, on, fadeSamples);
}

// The vector builds above run where the processor has them (the kernels they stand for then run theirs).
bool WideBlockSteps()
{
#if defined(__GNUC__) && defined(__x86_64__)
    return GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2;
#else
    return false;
#endif
}

// A gain that glides from where it stands to target by 1 / fadeSamples a sample, over the buffers; returns where
// it ends (a switched polarity passes through zero instead of jumping, the parallel compensation follows the count
// of modules that run). Out of line: the stages at rest (most blocks) keep a small frame.
[[gnu::noinline]] float RampGain(float from, float target, int32_t fadeSamples, float* const* buffers, int32_t k,
                                 int32_t n)
{
    const float step = (target > from ? 1.0f : -1.0f) / float(std::max(1, fadeSamples));
    float gain = from;
    for (int32_t c = 0; c < k; ++c)
    {
        gain = from;
        for (int32_t j = 0; j < n; ++j)
        {
            gain = step > 0.0f ? std::min(gain + step, target) : std::max(gain + step, target);
            buffers[c][j] *= gain;
        }
    }
    return gain;
}

}  // namespace

// ---- Stages ----

bool ZDeepverbPlugin::MixGeneratorInput(ZValueParameter* balance, ZValueParameter& cross, const float* const* dry,
                                        const float* const* previous, float* const* destination, int32_t n)
{
    const int32_t k = GetChannelCount();
    const double a = balance != nullptr ? balance->GetEffectiveValue() : 0.0;
    const double c = cross.GetEffectiveValue();
    if (a <= 1e-10 && (k <= 1 || c <= 1e-10))
        return false;
    const float t = float(std::fabs(a - 1.0));
    const float f = 0.70710677f - t * 0.70710677f + t;
    const float wd = f * float(std::min(2.0 - a, 1.0));
    const float wp = f * float(std::min(a, 1.0));
    const float m0 = float(std::min(c, 1.0));
    const float m1 = float(std::min(2.0 - c, 1.0));
    const float o0 = m0 / (m0 + m1);
    const float o1 = m1 / (m0 + m1);
    int32_t ch = 0;
    const int32_t level = GetCPUFeatureLevel();
    if (previous == nullptr)
    {
        const MixGeneratorPairFn mixPair = MixGeneratorPairFor<true>(level);
        for (; ch + 1 < k; ch += 2)
            mixPair(dry[ch], dry[ch + 1], nullptr, nullptr, destination[ch], destination[ch + 1], n, wd, wp, o0, o1);
        if (ch < k)
        {
            // The silence in a block of its own: the destination, zeroed (each sample reads its own place alone).
            std::fill(destination[ch], destination[ch] + n, 0.0f);
            ZVectorKernels::MixTwo(destination[ch], dry[ch], destination[ch], n, wd, wp);
        }
        return true;
    }
    const MixGeneratorPairFn mixPair = MixGeneratorPairFor<false>(level);
    for (; ch + 1 < k; ch += 2)
        mixPair(dry[ch], dry[ch + 1], previous[ch], previous[ch + 1], destination[ch], destination[ch + 1], n, wd, wp,
                o0, o1);
    if (ch < k)
        ZVectorKernels::MixTwo(destination[ch], dry[ch], previous[ch], n, wd, wp);
    return true;
}

bool ZDeepverbPlugin::ModulateGeneratorInput(ZReverbGeneratorBase& generator, ZValueParameter& depth,
                                             ZValueParameter& rate, const float* const* input,
                                             float* const* destination, double* phases, int32_t n)
{
    const double f = double(modulationSpan_) * depth.GetEffectiveValue();
    const double d = rate.GetEffectiveValue() * kTwoPi / GetSampleRate();
    const int32_t k = std::min(GetChannelCount(), int32_t(generator.modulationLines.size()));
    if (f <= 1e-10)
    {
        // Unmodulated the input passes as it is, but the phase runs on and the lines keep the input's history:
        // depth raised while playing then sounds as it would had it been set from the start.
        if (std::fabs(d) >= 1e-10)
            generator.modulationPhase = AdvanceModulationPhase(generator.modulationPhase, d, n);
        for (int32_t c = 0; c < k; ++c)
        {
            ZModulationLine& line = generator.modulationLines[size_t(c)];
            if (line.size <= 0 || line.ring.GetCount() < line.size)
                continue;
            // The block's newest samples (all of it, or as many as the ring holds): up to the ring's end, then the
            // rest from its start.
            const int32_t size = line.size;
            const int32_t mask = size - 1;
            float* ring = line.ring.Items();
            const int32_t count = std::min(n, size);
            const float* in = input[c] + (n - count);
            const int32_t w = (line.write + (n - count)) & mask;
            const int32_t first = std::min(count, size - w);
            std::memcpy(ring + w, in, sizeof(float) * size_t(first));
            if (first < count)
                std::memcpy(ring, in + first, sizeof(float) * size_t(count - first));
            line.write = (w + count) & mask;
        }
        return false;
    }
    double phase = generator.modulationPhase;
    if (std::fabs(d) >= 1e-10)
    {
        // Stepped and wrapped sample by sample: the phases do not depend on where the host's blocks begin.
        for (int32_t i = 0; i < n; ++i)
        {
            phases[i] = phase;
            phase += d;
            if (phase >= kTwoPi)
                phase -= kTwoPi;
            else if (phase < 0.0)
                phase += kTwoPi;
        }
    }
    else
        std::fill(phases, phases + n, phase);
    generator.modulationPhase = phase;
    for (int32_t i = 0; i < n; ++i)
        phases[i] = (std::sin(phases[i]) - 1.0) * f;
    for (int32_t c = 0; c < k; ++c)
    {
        ZModulationLine& line = generator.modulationLines[size_t(c)];
        const int32_t size = line.size;
        const int32_t mask = size - 1;
        float* ring = line.ring.Items();
        const float* in = input[c];
        float* out = destination[c];
        int32_t w = line.write & mask;
        for (int32_t j = 0; j < n; ++j)
        {
            const double q = line.base + phases[j];
            const int32_t i = int32_t(std::floor(q));
            const float x = float(q - double(i));
            const int32_t e = size + w + i;
            const float nn = ring[(e - 1) & mask];
            const float mm = ring[e & mask];
            const float ll = ring[(e + 1) & mask];
            const float tt = ring[(e + 2) & mask];
            const float sample = in[j];
            out[j] = mm + x * (0.5f * (ll - nn) + x * (2.0f * ll + nn - 2.5f * mm - 0.5f * tt +
                                                       x * (1.5f * (mm - ll) + 0.5f * (tt - nn))));
            ring[w] = sample;
            w = (w + 1) & mask;
        }
        line.write = w;
    }
    return true;
}

void ZDeepverbPlugin::ApplyOutputStage(ZValueParameter& pan, ZValueParameter& width, ZValueParameter& delay,
                                       ZSwitchParameter& flip, std::vector<std::unique_ptr<ZGlideDelayLine>>& lines,
                                       float& polarity, float* const* buffers, int32_t n)
{
    const int32_t k = GetChannelCount();
    if (k >= 2)
    {
        // Centred (or plain) and still, these pass the pair in place untouched: not even a call.
        if (!ReverbStageAtRest(pan))
            ApplyPanRamped(pan, buffers[0], buffers[1], buffers[0], buffers[1], n, false);
        // A widening at rest (most blocks) goes straight to the cross mix, as ApplyStereoAmountRamped would.
        const double w = width.GetEffectiveValue();
        if (std::fabs(w - width.GetPreviousEffective()) >= 1e-10)
            ApplyStereoAmountRamped(width, buffers[0], buffers[1], n, true);
        else if (std::fabs(w) >= 1e-10)
            ZVectorKernels::StereoCrossMix(buffers[0], buffers[1], buffers[0], buffers[1], n, float(w + 1), true);
    }
    // No predelay (most generators) rounds to no samples without the rounding call.
    const double seconds = delay.GetEffectiveValue();
    const int32_t d = seconds > 0.0 ? int32_t(std::nearbyint(GetSampleRate() * seconds)) : 0;
    // A predelay gone to 0 glides there, then the lines are off: they hear nothing, and a predelay that comes
    // back must not replay what they held before.
    if (d > 0 || PredelayLinesNotOff(lines))
        for (int32_t c = 0; c < k && size_t(c) < lines.size(); ++c)
        {
            lines[size_t(c)]->SetDelay(d);
            lines[size_t(c)]->Process(buffers[c], n);
        }
    const float target = flip.GetState() ? -1.0f : 1.0f;
    if (polarity == target)
    {
        if (target < 0.0f)
            for (int32_t c = 0; c < k; ++c)
                ZVectorKernels::Negate(buffers[c], n);
        return;
    }
    // A switched polarity passes through zero over 20 ms instead of jumping.
    polarity = RampGain(polarity, target, int32_t(0.02 * GetSampleRate()), buffers, k, n);
}

// The samples from..n of the piece as a piece of their own (the values stand still over them).
void ZDeepverbPlugin::ApplyOutputFilterFrom(ZValueParameter& frequency, ZValueParameter& q, ZFilterType type,
                                            float* const* buffers, int32_t from, int32_t n, ZFilterSectionState* states,
                                            ZOutputFilterMemory& memory)
{
    float* rest[kMaxChannels];
    const int32_t k = std::min(GetChannelCount(), kMaxChannels);
    for (int32_t c = 0; c < k; ++c)
        rest[c] = buffers[c] + from;
    ApplyOutputFilter(frequency, q, type, rest, n - from, states, memory);
}

void ZDeepverbPlugin::ApplyOutputFilter(ZValueParameter& frequency, ZValueParameter& q, ZFilterType type,
                                        float* const* buffers, int32_t n, ZFilterSectionState* states,
                                        ZOutputFilterMemory& memory)
{
    const int32_t k = GetChannelCount();
    const double fs = GetSampleRate();
    const double v = frequency.GetEffectiveValue();
    const double qv = q.GetEffectiveValue();
    const auto cutoff = [fs](double logHz) { return std::min(std::pow(10.0, logHz), 0.499 * fs); };
    if (!memory.valid)
    {
        memory.valid = true;
        memory.frequency = memory.designedFrequency = v;
        memory.designedOpen = std::pow(10.0, v) >= kOpenLowPassHz;
        memory.passing = type == ZFilterType::LowPass && memory.designedOpen;
        memory.blending = false;
        memory.stillSamples = ZOutputFilterMemory::kPassAfter;
        memory.q = memory.designedQ = qv;
        ZFilterDesign::Design(memory.section, type, 0.0, cutoff(v), fs, qv);
    }
    const double fromV = memory.frequency;
    const double fromQ = memory.q;
    const bool moving = std::fabs(v - fromV) >= 1e-10 || std::fabs(qv - fromQ) >= 1e-10;
    // One sample after the other in direct form: the section kernels' two-sample steps pair the samples by where
    // the host's block starts, and round them differently for each split.
    const auto run = [&](int32_t at, int32_t m)
    { ZDirectFormLanes::RunChannels(memory.section, states, buffers, k, at, m); };
    // A switch between passing the sound and filtering it starts a blend. Back to passing only once the values have
    // stood still a while: between the steps of a glide they stand for a few samples, which pieces of one sample
    // see and longer ones do not.
    const bool still = !moving && memory.designedFrequency == v && memory.designedQ == qv;
    // The still samples are counted one by one, as pieces of one sample count them: a piece in which the count
    // reaches its end passes from that sample on, whatever the host's blocks made of the piece.
    constexpr int32_t kPassAfter = ZOutputFilterMemory::kPassAfter;
    const int32_t firstPassing = kPassAfter - 1 - memory.stillSamples;
    if (still && type == ZFilterType::LowPass && memory.designedOpen && !memory.passing && firstPassing > 0 &&
        firstPassing < n)
    {
        ApplyOutputFilter(frequency, q, type, buffers, firstPassing, states, memory);
        ApplyOutputFilterFrom(frequency, q, type, buffers, firstPassing, n, states, memory);
        return;
    }
    memory.stillSamples = still ? std::min(memory.stillSamples + n, kPassAfter) : 0;
    // An open low-pass whose frequency stays at the top goes on passing the sound while only its q moves: it is
    // not heard there, before the glide or after it (its section follows the q all the same, for when the
    // frequency moves down).
    const bool openAtTop = type == ZFilterType::LowPass && memory.passing && !memory.blending && memory.designedOpen &&
                           std::fabs(memory.designedFrequency - v) < 1e-10 && std::fabs(v - fromV) < 1e-10;
    const bool passes = openAtTop || (still && type == ZFilterType::LowPass && memory.designedOpen &&
                                      (memory.passing || memory.stillSamples >= ZOutputFilterMemory::kPassAfter));
    if (passes != memory.passing)
    {
        // A blend turned back before its end goes back from where it stands.
        memory.blendPosition = memory.blending ? ZOutputFilterMemory::kBlendLength - memory.blendPosition : 0;
        memory.passing = passes;
        memory.blending = true;
        memory.blendToFiltered = !passes;
    }
    FilterBlend blend;
    if (memory.blending)
        blend.Keep(memory, buffers, k, n);
    if (still)
    {
        if (passes)
        {
            // Back to the sound as it is: the section runs over what the blend covers, and keeps its own states
            // until the blend has run.
            if (memory.blending)
            {
                run(0, blend.m);
                blend.Apply(memory, buffers);
            }
            if (!memory.blending)
                FollowOpenLowPass(states, buffers, k, n);
            return;
        }
        run(0, n);
        if (memory.blending)
            blend.Apply(memory, buffers);
        return;
    }
    // The values ramp across the stretch to the next glide turn and the coefficients follow them every 32 samples
    // of the module's clock: the filter moves on the same samples however the host's blocks cut the stretch.
    const double reachedV = moving ? ZRampHorizon::Reach(fromV, v, n) : v;
    const double reachedQ = moving ? ZRampHorizon::Reach(fromQ, qv, n) : qv;
    memory.frequency = reachedV;
    memory.q = reachedQ;
    constexpr int32_t kGrid = 32;
    for (int32_t at = 0; at < n;)
    {
        const int32_t toGrid = int32_t((kGrid - (clock_ + at) % kGrid) % kGrid);
        if (toGrid == 0)
        {
            const double t = double(at) / double(n);
            const double cv = fromV + (reachedV - fromV) * t;
            const double cq = fromQ + (reachedQ - fromQ) * t;
            if (cv != memory.designedFrequency || cq != memory.designedQ)
            {
                ZFilterDesign::Design(memory.section, type, 0.0, cutoff(cv), fs, cq);
                memory.designedFrequency = cv;
                memory.designedOpen = std::pow(10.0, cv) >= kOpenLowPassHz;
                memory.designedQ = cq;
                // The design a glide ends with: its sample, then the rest of the piece stands still from there on,
                // counted from this sample as pieces of one sample count it.
                if (!openAtTop && !moving && cv == v && cq == qv && at + 1 < n)
                {
                    run(at, 1);
                    if (memory.blending)
                        blend.Apply(memory, buffers, at + 1);
                    ApplyOutputFilterFrom(frequency, q, type, buffers, at + 1, n, states, memory);
                    return;
                }
            }
        }
        const int32_t m = std::min(n - at, toGrid == 0 ? kGrid : toGrid);
        if (!openAtTop)
            run(at, m);
        at += m;
    }
    if (openAtTop)
        FollowOpenLowPass(states, buffers, k, n);
    if (memory.blending)
        blend.Apply(memory, buffers);
}

void ZDeepverbPlugin::MixBalanceRamped(ZValueParameter& balance, float* const* signal, float* const* outputs, int32_t n,
                                       bool compensate)
{
    const int32_t k = GetChannelCount();
    const double b = balance.GetEffectiveValue();
    const double from = balance.GetPreviousEffective();
    float ow = 1.0f;
    float sw = 1.0f;
    BalanceWeights(b, compensate, ow, sw);
    if (std::fabs(b - from) < 1e-10)
    {
        for (int32_t c = 0; c < k; ++c)
            ZVectorKernels::MixTwo(outputs[c], outputs[c], signal[c], n, ow, sw);
        return;
    }
    // The weights move linearly from the previous piece's balance toward this one's (across the stretch to the
    // next glide turn when that is longer than the piece).
    const double reached = ZRampHorizon::Reach(from, b, n);
    balance.SetPreviousEffective(reached);
    if (reached != b)
        BalanceWeights(reached, compensate, ow, sw);
    float ow0 = 1.0f;
    float sw0 = 1.0f;
    BalanceWeights(from, compensate, ow0, sw0);
    const float dow = (ow - ow0) / float(n);
    const float dsw = (sw - sw0) / float(n);
    for (int32_t c = 0; c < k; ++c)
    {
        float* out = outputs[c];
        const float* in = signal[c];
        for (int32_t j = 0; j < n; ++j)
            out[j] = (ow0 + dow * float(j)) * out[j] + (sw0 + dsw * float(j)) * in[j];
    }
}

// ---- Sections ----

void ZDeepverbPlugin::ProcessEqSection(int32_t index, float* const* buffers, const float* const* sideChain, int32_t n)
{
    ZReverbEqSection& s = eq[size_t(index)];
    if (!s.panel.GetState())
        return;
    int32_t k = GetChannelCount();
    if (index == 1)
        k = std::min(k, 2);
    const bool ms = index == 1 && k == 2;
    if (ms)
        for (int32_t j = 0; j < n; ++j)
        {
            const float l = buffers[0][j];
            const float r = buffers[1][j];
            buffers[0][j] = (l + r) * 0.5f;
            buffers[1][j] = (l - r) * 0.5f;
        }
    const bool analyse = s.analysis != nullptr && s.analysis->WantsData();
    if (analyse)
        s.analysis->FeedInput(buffers, n, k);
    s.ProcessSection(buffers, sideChain, n, k);
    if (analyse)
        s.analysis->FeedOutput(buffers, n, k);
    if (ms)
        for (int32_t j = 0; j < n; ++j)
        {
            const float m = buffers[0][j];
            const float sd = buffers[1][j];
            buffers[0][j] = m + sd;
            buffers[1][j] = m - sd;
        }
}

void ZDeepverbPlugin::ProcessDynamicsSection(const float* const* dry, const float* const* signal,
                                             const float* const* sideChain, float* const* output, int32_t n)
{
    ZReverbDynamics& d = dynamics;
    const int32_t k = std::min(GetChannelCount(), d.channels.GetCount());
    if (k <= 0 || !d.prepared)
        return;
    if (d.display != nullptr)
    {
        d.display->FeedInput(signal, n, k);
        if (sideChain != nullptr)
            d.display->FeedSideChain(sideChain, n, k);
    }
    const float* const* key = signal;
    if (d.drySideChain.GetState())
        key = dry;
    else if (sideChain != nullptr && GetInputPortCount() >= 2 && GetChannelsPerPort() >= 2)
        key = sideChain;
    d.processor.Process(signal, output, key, n, k, d.channels.Items());
    if (d.display != nullptr)
        d.display->FeedOutput(output, n, k);
}

// ---- The block ----

void ZDeepverbPlugin::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t k = std::min({GetChannelCount(), scratchChannels_, kMaxChannels});
    if (n <= 0 || k <= 0 || scratchCapacity_ <= 0)
        return;
    TakeFinishedBuilds();
    const int32_t stride = GetChannelsPerPort();
    const bool hasSideChain = inputs != nullptr && GetInputPortCount() >= 2;
    const float* zeros = scratch_.Items() + 4 * size_t(scratchChannels_) * size_t(scratchCapacity_);
    // Pieces of at most the prepared scratch length (the whole block in normal use), cut where settling lines take
    // their next turn.
    for (int32_t done = 0, m = 0; done < n; done += m, clock_ += m)
    {
        if (settleAt_ >= 0 && settleAt_ <= clock_)
            UpdateProcessing();
        m = std::min(scratchCapacity_, n - done);
        if (settleAt_ > clock_)
            m = int32_t(std::min<int64_t>(m, settleAt_ - clock_));
        // A topology switch asked for begins its dip here, before the piece is cut at the dip's middle.
        UpdateTopology();
        m = std::min({m, SamplesToModeTurn(), SamplesToTopologyTurn()});
        float* in[2 * kMaxChannels];
        float* out[kMaxChannels];
        for (int32_t c = 0; c < k; ++c)
        {
            const float* x = inputs != nullptr && inputs[c] != nullptr ? inputs[c] + done : zeros;
            in[c] = const_cast<float*>(x);
            const float* s = hasSideChain && inputs[stride + c] != nullptr ? inputs[stride + c] + done : zeros;
            in[k + c] = const_cast<float*>(s);
            out[c] = outputs[c] + done;
        }
        ProcessPiece(in, out, m);
    }
}

void ZDeepverbPlugin::ProcessAsleep(int32_t n)
{
    if (n <= 0)
        return;
    // As ModulateGeneratorInput moves a phase, modulated or not.
    const auto skipModulation = [this, n](ZReverbGeneratorBase& base, const ZValueParameter& rate)
    {
        const double d = rate.GetEffectiveValue() * kTwoPi / GetSampleRate();
        if (std::fabs(d) >= 1e-10)
            base.modulationPhase = AdvanceModulationPhase(base.modulationPhase, d, n);
    };
    for (ZEarlyReflections& generator : early)
        if (EarlyGeneratorRuns(generator) && generator.modulation.GetState())
            skipModulation(generator.base, generator.rate);
    // The late generators as ProcessPiece and ProcessLateGenerator walk them: one asleep and unheard does not run;
    // one unheard drains its tree on silence; the others run their modulation and trees. The Early/Late gains' ramp
    // moves on as a piece's does: sound that comes within its 64 samples meets the gains where an awake run has them.
    PieceSettings settings = ReadPieceSettings();
    TakeGainsRamp(settings, gainsAngle_, n);
    for (ZLateReflections& generator : late)
    {
        const bool running = LateGeneratorRuns(generator);
        if (!running && !generator.fadingRoot)
            continue;
        if (LateGeneratorUnheard(generator, running, settings))
        {
            if (!generator.asleep)
                generator.holder.root->SkipSilence(n);
            continue;
        }
        if (generator.modulation.GetState())
            skipModulation(generator.base, generator.rate);
        if (generator.fadingRoot)
            generator.fadingRoot->SkipSilence(n);
        if (running)
            generator.holder.root->SkipSilence(n);
    }
    clock_ += n;
}

void ZDeepverbPlugin::ProcessPiece(float* const* inputs, float* const* outputs, int32_t n)
{
    PieceBanks banks;
    PrepareBanks(banks, inputs);
    PieceSettings settings = ReadPieceSettings();
    TakeGainsRamp(settings, gainsAngle_, n);
    // 1. The outputs start silent. The first early generator in series renders into them: it leaves them to its
    // taps, which zero them first unless they write them whole (most blocks).
    const bool firstRuns = EarlyGeneratorRuns(early[0]);
    const bool firstZeroes = firstRuns && !settings.parallel && banks.channels == GetChannelCount();
    if (!firstZeroes)
        ClearChannels(outputs, n);
    float* const* generatorInput = ProcessInputSections(settings, banks, inputs, n);
    GeneratorSum sum;
    // Generators that are off and silent are passed over here, without a call each.
    if (firstRuns)
        ProcessEarlyGenerator(0, settings, banks, generatorInput, outputs, n, sum, !firstZeroes);
    for (int32_t index = 1; index < kEarlyCount; ++index)
        if (EarlyGeneratorRuns(early[size_t(index)]))
            ProcessEarlyGenerator(index, settings, banks, generatorInput, outputs, n, sum, true);
    for (int32_t index = 0; index < kLateCount; ++index)
    {
        ZLateReflections& generator = late[size_t(index)];
        const bool running = LateGeneratorRuns(generator);
        if (!running && !generator.fadingRoot)
            continue;
        // Asleep and unheard, with no early gain of the outputs left for it to apply: nothing to do, not even
        // the call (nor a fade: a replaced tree goes, as in the call).
        if (generator.asleep && LateGeneratorUnheard(generator, running, settings) &&
            (settings.parallel || sum.earlyScaled || generator.earlySwitch.GetState()))
        {
            EndFadesUnheard(generator);
            continue;
        }
        ProcessLateGenerator(index, running, settings, banks, generatorInput, outputs, n, sum);
    }
    CloseGeneratorPart(settings, sum, outputs, n);
    ApplyTopologyDip(outputs, n);
    ProcessReverbSections(settings, banks, inputs, outputs, n);
    // 9. and 10. The global output stage, then "Gain" and "Volume".
    ApplyOutputStage(panorama, widening, predelay, invert, globalPredelayLines, globalPolarity_, outputs, n);
    double restingGain = 0.0;
    double restingVolume = 0.0;
    if (gain.GetRestingGain(1.0, restingGain) && volume.GetRestingGain(1.0, restingVolume))
    {
        // Both at rest (most blocks): one pass instead of a ramp call each, unity left out as those calls do.
        const bool applyGain = std::fabs(restingGain - 1.0) >= 1e-10;
        const bool applyVolume = std::fabs(restingVolume - 1.0) >= 1e-10;
        if (applyGain || applyVolume)
            for (int32_t c = 0; c < GetChannelCount(); ++c)
                ScaleGainThenVolume(outputs[c], float(restingGain), applyGain, float(restingVolume), applyVolume, n);
    }
    else
    {
        ApplyGainRampInPlace(gain, outputs, n, 1.0);
        ApplyGainRampInPlace(volume, outputs, n, 1.0);
    }
    if (banks.channels >= 2)
        ApplyStereoUtilities(settings, banks.channels, outputs, n);
    // 12. The dry/wet mix with the untouched inputs.
    MixDryWetRamped(dryWet, inputs, outputs, n, true);
    // 13. The output equalisers.
    for (int32_t section = 0; section < 2; ++section)
        if (settings.EqAt(section, EqLocation::Output))
            ProcessEqSection(section, outputs, banks.sideChain, n);
}

void ZDeepverbPlugin::PrepareBanks(PieceBanks& banks, float* const* inputs)
{
    const int32_t channels = std::min({GetChannelCount(), scratchChannels_, kMaxChannels});
    const size_t bankSize = size_t(scratchChannels_) * size_t(scratchCapacity_);
    banks.channels = channels;
    for (int32_t c = 0; c < channels; ++c)
    {
        banks.generatorInput[c] = scratch_.Items() + size_t(c) * size_t(scratchCapacity_);
        banks.module[c] = banks.generatorInput[c] + bankSize;
        banks.processedInput[c] = banks.module[c] + bankSize;
        banks.fadingTree[c] = banks.processedInput[c] + bankSize;
    }
    // The module bank is zeroed where the taps first add into it: the late generators' trees write it whole.
    banks.moduleZeroed = false;
    banks.sideChain = inputs + channels;
    banks.phases = phaseScratch_.Items();
}

// Switches and mode changes fade over 20 ms.
int32_t ZDeepverbPlugin::SwitchFadeSamples() const { return std::max(1, int32_t(0.02 * GetSampleRate())); }

// A new Mode waits until the old one has faded out: a piece ends on the sample where that fade does, so the new
// mode starts there whatever the host's block size.
int32_t ZDeepverbPlugin::SamplesToModeTurn() const
{
    int32_t nearest = std::numeric_limits<int32_t>::max();
    // The generator's own fields first: most are silent, or have not changed mode.
    for (const ZEarlyReflections& generator : early)
        if (generator.base.switchGain > 0.0f && !generator.linesEmpty &&
            generator.mode.GetIndex() != generator.lastMode)
            nearest = std::min(nearest, generator.base.SamplesToSilence(SwitchFadeSamples()));
    return nearest;
}

int32_t ZDeepverbPlugin::SamplesToTopologyTurn() const
{
    // Cut at the middle and at the end, so that the turn and a switch asked for meanwhile fall on the same
    // samples whatever the host's blocks.
    const int32_t half = TopologyDipHalf();
    if (topologyDip_ < 0)
        return std::numeric_limits<int32_t>::max();
    return topologyDip_ < half ? half - topologyDip_ : 2 * half - topologyDip_;
}

void ZDeepverbPlugin::UpdateTopology()
{
    const bool wanted = parallel.GetState();
    if (topologyDip_ == TopologyDipHalf())
        topologyParallel_ = wanted;
    else if (topologyDip_ < 0 && wanted != topologyParallel_)
    {
        // A switch nobody would hear step (no second stage sounds) is taken at once.
        if (TopologySwitchHeard())
            topologyDip_ = 0;
        else
            topologyParallel_ = wanted;
    }
}

bool ZDeepverbPlugin::TopologySwitchHeard() const
{
    // The first generator of each kind takes the input and reaches the outputs alike in both topologies; a later
    // one is fed by the chain and mixed by its balance in series, fed by the input and summed in parallel.
    const auto heard = [](const auto& generator)
    { return !RestsAtZero(generator.volume) || !RestsAtZero(generator.output); };
    for (size_t index = 1; index < early.size(); ++index)
        if (EarlyGeneratorRuns(early[index]) && heard(early[index]))
            return true;
    for (size_t index = 1; index < late.size(); ++index)
        if (LateGeneratorRuns(late[index]) && !late[index].asleep && heard(late[index]))
            return true;
    return false;
}

void ZDeepverbPlugin::ApplyTopologyDip(float* const* outputs, int32_t n)
{
    if (topologyDip_ < 0)
        return;
    const int32_t half = TopologyDipHalf();
    const float step = 1.0f / float(half);
    for (int32_t c = 0; c < GetChannelCount(); ++c)
        for (int32_t j = 0; j < n; ++j)
            outputs[c][j] *= float(std::abs(topologyDip_ + j - half)) * step;
    topologyDip_ += n;
    if (topologyDip_ >= 2 * half)
        topologyDip_ = -1;
}

// 2. Read once for the whole piece.
ZDeepverbPlugin::PieceSettings ZDeepverbPlugin::ReadPieceSettings() const
{
    PieceSettings settings;
    for (size_t section = 0; section < eq.size(); ++section)
        if (eq[section].panel.GetState())
            settings.eqLocations[section] = EqLocation(eq[section].location.GetIndex());
    settings.dynamicsFirst = dynamics.pre.GetState();
    settings.dynamicsOn = dynamics.enabled.load(std::memory_order_relaxed) && dynamics.prepared;
    const float angle = float(earlyLate.GetEffectiveValue()) * 1.5707964f;
    // Compared as bits: -0 has a sine of its own.
    if (std::bit_cast<uint32_t>(angle) != std::bit_cast<uint32_t>(gainsAngle_))
    {
        gainsAngle_ = angle;
        earlyGainOfAngle_ = std::cos(angle);
        lateGainOfAngle_ = std::sin(angle);
    }
    settings.earlyGain = earlyGainOfAngle_;
    settings.lateGain = lateGainOfAngle_;
    settings.parallel = topologyParallel_;
    settings.compensate = gainCompensation.GetState();
    settings.fadeSamples = SwitchFadeSamples();
    settings.wideSteps = WideBlockSteps();
    return settings;
}

// 3. and 4. The input equalisers and the dynamics before the generators. Returns the generators' input: the
// inputs themselves, or the processed-input bank once a section has run.
float* const* ZDeepverbPlugin::ProcessInputSections(const PieceSettings& settings, PieceBanks& banks,
                                                    float* const* inputs, int32_t n)
{
    float* const* input = inputs;
    float* const* processed = banks.processedInput;
    const bool preDynamics = settings.PreDynamics();
    for (int32_t section = 0; section < 2; ++section)
    {
        const bool atInput = settings.EqAt(section, EqLocation::Input) ||
                             (settings.EqAt(section, EqLocation::InputAfterDynamics) && !preDynamics);
        if (!atInput)
            continue;
        if (input != processed)
        {
            for (int32_t c = 0; c < banks.channels; ++c)
                std::memcpy(processed[c], input[c], sizeof(float) * size_t(n));
            input = processed;
        }
        ProcessEqSection(section, processed, banks.sideChain, n);
    }
    if (preDynamics)
    {
        ProcessDynamicsSection(inputs, input, banks.sideChain, processed, n);
        for (int32_t section = 0; section < 2; ++section)
            if (settings.EqAt(section, EqLocation::InputAfterDynamics))
                ProcessEqSection(section, processed, banks.sideChain, n);
        input = processed;
    }
    return input;
}

// 5. One early generator: input, modulation, taps, output stage and filters, then its mix into the outputs.
void ZDeepverbPlugin::ProcessEarlyGenerator(int32_t index, const PieceSettings& settings, PieceBanks& banks,
                                            float* const* input, float* const* outputs, int32_t n, GeneratorSum& sum,
                                            bool outputsZeroed)
{
    ZEarlyReflections& generator = early[size_t(index)];
    const bool on = generator.early.GetState();
    if (!EarlyGeneratorRuns(generator))
    {
        if (!outputsZeroed)
            ClearChannels(outputs, n);
        return;
    }
    const int32_t channels = banks.channels;
    float* const* staged = input;
    float* const* generatorInput = banks.generatorInput;
    ZValueParameter* balance = !settings.parallel && index >= 1 ? &generator.input : nullptr;
    // Outputs not zeroed yet (the first generator in series): the input mix takes the silence they would hold.
    const float* const* previous = outputsZeroed ? outputs : nullptr;
    if (MixGeneratorInput(balance, generator.cross, input, previous, generatorInput, n))
        staged = generatorInput;
    if (generator.modulation.GetState() && ModulateGeneratorInput(generator.base, generator.depth, generator.rate,
                                                                  staged, generatorInput, banks.phases, n))
        staged = generatorInput;
    // A new Mode starts from empty lines: the old mode fades out first, then the new one fades in. Lines that
    // nothing has run through since a reset hold no sound, so the new mode takes over at once.
    const bool modeSwitching =
        generator.mode.GetIndex() != generator.lastMode && generator.base.switchGain > 0.0f && !generator.linesEmpty;
    if (modeSwitching && ZEarlyReflections::Mode(generator.mode.GetIndex()) == ZEarlyReflections::Mode::Direct)
        generator.PrepareDirectRing(n, settings.fadeSamples, GetSampleRate());
    // The old mode has faded out: the new one takes over from the lines it leaves (emptied) and hears its input
    // fade in as its output does.
    if (!modeSwitching && generator.mode.GetIndex() != generator.lastMode && !generator.linesEmpty)
    {
        generator.inputFadePosition = 0;
        generator.inputFadeLength = settings.fadeSamples;
    }
    if (generator.inputFadePosition < generator.inputFadeLength)
        staged =
            FadeInInput(generator.inputFadePosition, generator.inputFadeLength, staged, generatorInput, channels, n);
    // The first generator in series renders straight into the outputs, silent until then: the same steps as
    // in a buffer of its own, without copying that buffer over.
    float* const* into = !settings.parallel && index == 0 ? outputs : banks.module;
    if (into == banks.module && !banks.moduleZeroed)
    {
        for (int32_t c = 0; c < channels; ++c)
            std::fill(banks.module[c], banks.module[c] + n, 0.0f);
        banks.moduleZeroed = true;
    }
    const double tapLevel = generator.ProcessTaps(staged, into, channels, n, GetSampleRate(),
                                                  modeSwitching ? generator.lastMode : -1, outputsZeroed);
    // The level that evens out this block's taps goes with the sound they made, before the predelay: applied
    // after it, a level raised for quiet taps met up to a second of the louder taps' sound still in the line.
    const double level = ZEarlyReflections::AppliedLevel(tapLevel);
    if (level != 1.0)
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; ++i)
                into[c][i] *= float(level);
    ApplyGeneratorOutput(generator, into, n);
    SwitchFade(generator.base, into, channels, n, on && !modeSwitching, settings.fadeSamples);
    if (settings.parallel)
    {
        if (settings.gainsMoving)
        {
            // The sum of the early generators takes the ramp of the early gain once, before a late one adds.
            ApplyGainRamp(generator.volume, banks.module, outputs, n, 1.0, true);
            sum.earlyPending = true;
        }
        else
            ApplyGainRamp(generator.volume, banks.module, outputs, n, double(settings.earlyGain), true);
        sum.modulesRun += 1.0;
    }
    else if (index == 0)
    {
        // At rest (most blocks) the volume scales the outputs as the in-place ramp would, without its call.
        double restingVolume = 0.0;
        if (!generator.volume.GetRestingGain(1.0, restingVolume))
            ApplyGainRamp(generator.volume, outputs, outputs, n, 1.0, false);
        else if (std::fabs(restingVolume - 1.0) >= 1e-10)
            ScaleChannels(outputs, n, float(restingVolume));
    }
    else
    {
        ApplyGainRampInPlace(generator.volume, banks.module, n, 1.0);
        MixBalanceRamped(generator.output, banks.module, outputs, n, settings.compensate);
    }
}

// 6. One late generator: input, modulation, its processor tree (and the replaced tree fading out), the output
// stage and filters, then its mix into the outputs.
void ZDeepverbPlugin::ProcessLateGenerator(int32_t index, bool running, const PieceSettings& settings,
                                           PieceBanks& banks, float* const* input, float* const* outputs, int32_t n,
                                           GeneratorSum& sum)
{
    ZLateReflections& generator = late[size_t(index)];
    const bool earlySide = generator.earlySwitch.GetState();
    // Unheard, it sleeps, and costs nothing, until that moves.
    if (LateGeneratorUnheard(generator, running, settings))
    {
        EndFadesUnheard(generator);
        // Unheard, its level needs no correction when it is heard again.
        generator.decayEnergy.Forget();
        // In parallel it does not count in the level compensation, as a generator switched off.
        if (!settings.parallel && !earlySide && !sum.earlyScaled)
        {
            ScaleByEarlyGain(settings, outputs, GetChannelCount(), n);
            sum.earlyScaled = true;
        }
        if (!generator.asleep)
        {
            // A tree built while it slept, swapped in while its lines drain.
            if (generator.roomUnwritten)
                TakeWrittenRoom(generator);
            DrainUnheardGenerator(generator, banks, n);
        }
        return;
    }
    if (generator.roomUnwritten)
        TakeWrittenRoom(generator);
    generator.asleep = false;
    generator.quietSamples = 0;
    const int32_t channels = banks.channels;
    float* const* staged = input;
    float* const* generatorInput = banks.generatorInput;
    float* const* module = banks.module;
    if (MixGeneratorInput(!settings.parallel ? &generator.input : nullptr, generator.cross, input, outputs,
                          generatorInput, n))
        staged = generatorInput;
    if (generator.modulation.GetState() && ModulateGeneratorInput(generator.base, generator.depth, generator.rate,
                                                                  staged, generatorInput, banks.phases, n))
        staged = generatorInput;
    // Forgotten (asleep, unheard, reset, a tree swapped in): the running tree's decay is the energy's steady
    // state from here on, the values its next change is measured against.
    if (running && generator.decayEnergy.NeedsBaseline() && generator.holder.root && generator.holder.GetCount() > 0)
        generator.decayEnergy.Take(generator.holder.root.get(), generator.holder[0].decayPerSample,
                                   generator.holder.root->GetOutputPower(0), GetSampleRate());
    // A replaced tree runs first, on the input as it is: the newest tree hears that input fade in.
    const bool replacing = generator.fadingRoot != nullptr;
    if (replacing)
        RunTree(*generator.fadingRoot, staged, banks.fadingTree, channels, n);
    if (running)
    {
        RunTree(*generator.holder.root,
                generator.inputFadePosition < generator.inputFadeLength
                    ? FadeInInput(generator.inputFadePosition, generator.inputFadeLength, staged, generatorInput,
                                  channels, n)
                    : staged,
                module, channels, n);
        if (generator.decayEnergy.IsActive())
        {
            // A tree a worker built came in since: its lines hold no energy of the old decay.
            if (!generator.decayEnergy.Follows(generator.holder.root.get()))
                generator.decayEnergy.Forget();
            else
                generator.decayEnergy.Apply(module, channels, n);
        }
    }
    else
        for (int32_t c = 0; c < channels; ++c)
            std::fill(module[c], module[c] + n, 0.0f);
    if (replacing)
    {
        if (generator.fadingEnergy.IsActive() && generator.fadingEnergy.Follows(generator.fadingRoot.get()))
            generator.fadingEnergy.Apply(banks.fadingTree, channels, n);
        FadeOutReplacedTree(generator, banks, n);
    }
#if defined(__GNUC__) && defined(__x86_64__)
    if (settings.wideSteps)
        ClampChannelsWide(module, channels, n, -100.0f, 100.0f);
    else
#endif
        for (int32_t c = 0; c < channels; ++c)
            ZVectorKernels::Clamp(module[c], module[c], n, -100.0f, 100.0f);
    ApplyGeneratorOutput(generator, module, n);
    SwitchFade(generator.base, module, channels, n, generator.base.active, settings.fadeSamples);
    double sideGain = earlySide ? double(settings.earlyGain) : double(settings.lateGain);
    if (settings.gainsMoving)
    {
        RampSideGain(settings, earlySide, module, outputs, n, sum);
        sideGain = 1.0;
    }
    if (settings.parallel)
    {
        ApplyGainRamp(generator.volume, module, outputs, n, sideGain, true);
        // Its volume at rest at 0, it is not heard and does not count in the level compensation, as when it
        // sleeps: a tree it replaces while unheard (a second stage following the first one's Density) would
        // otherwise step the level of everything else for the fade's length.
        if (!RestsAtZero(generator.volume))
            sum.modulesRun += 1.0;
        return;
    }
    const bool scaleOutputs = !earlySide && !sum.earlyScaled;
    double restingVolume = 0.0;
    if (!settings.gainsMoving && generator.volume.GetRestingGain(sideGain, restingVolume))
    {
        // The volume at rest (most blocks): it and the early side's gain on the outputs in one pass, each as
        // ScaleChannels and ApplyGainRampInPlace apply it (a volume at unity touches nothing).
        const bool applyVolume = std::fabs(restingVolume - 1.0) >= 1e-10;
#if defined(__GNUC__) && defined(__x86_64__)
        const double b = generator.output.GetEffectiveValue();
        if (std::fabs(b - generator.output.GetPreviousEffective()) < 1e-10 && settings.wideSteps)
        {
            // The balance at rest too (most blocks): the gains and MixBalanceRamped's mix in one pass.
            float ow = 1.0f;
            float sw = 1.0f;
            BalanceWeights(b, settings.compensate, ow, sw);
            CloseLateChannelsWide(outputs, module, GetChannelCount(), n, settings.earlyGain, scaleOutputs,
                                  float(restingVolume), applyVolume, ow, sw);
            if (scaleOutputs)
                sum.earlyScaled = true;
            return;
        }
#endif
        if (scaleOutputs || applyVolume)
            for (int32_t c = 0; c < GetChannelCount(); ++c)
                ScaleSumAndVolume(outputs[c], settings.earlyGain, scaleOutputs, module[c], float(restingVolume),
                                  applyVolume, n);
    }
    else
    {
        if (scaleOutputs)
            ScaleByEarlyGain(settings, outputs, GetChannelCount(), n);
        ApplyGainRampInPlace(generator.volume, module, n, sideGain);
    }
    if (scaleOutputs)
        sum.earlyScaled = true;
    MixBalanceRamped(generator.output, module, outputs, n, settings.compensate);
}

// An unheard generator's lines empty on silence; once its output has stayed below -160 dB for a quarter of a
// second it goes to sleep.
void ZDeepverbPlugin::DrainUnheardGenerator(ZLateReflections& generator, PieceBanks& banks, int32_t n)
{
    const int32_t channels = banks.channels;
    for (int32_t c = 0; c < channels; ++c)
        std::fill(banks.generatorInput[c], banks.generatorInput[c] + n, 0.0f);
    RunTree(*generator.holder.root, banks.generatorInput, banks.module, channels, n);
    float peak = 0.0f;
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < n; ++i)
            peak = std::max(peak, std::fabs(banks.module[c][i]));
    generator.quietSamples = peak < 1e-8f ? generator.quietSamples + n : 0;
    if (generator.quietSamples >= int32_t(0.25 * GetSampleRate()))
        generator.asleep = true;
}

void ZDeepverbPlugin::RunTree(ZAlgorithmNode& root, float* const* input, float* const* into, int32_t channels,
                              int32_t n)
{
    RunAlgorithmTree(root, input, into, n, channels);
}

// Where nothing of a generator is heard, a replaced tree has nothing to fade (a result that waited for its fade
// comes in at the next block), nor the newest tree's input.
void ZDeepverbPlugin::EndFadesUnheard(ZLateReflections& generator)
{
    if (auto root = generator.TakeFadingRoot())
        RetireTree(std::move(root));
    generator.inputFadePosition = generator.inputFadeLength;
}

// `into` may be the input itself.
float* const* ZDeepverbPlugin::FadeInInput(int32_t& position, int32_t length, float* const* input, float* const* into,
                                           int32_t channels, int32_t n)
{
    // One gain per sample for every channel (a glide restarts a late tree's fade at every block).
    const double step = 1.0 / double(length);
    double at = double(position) * step;
    for (int32_t i = 0; i < n; ++i, at += step)
    {
        const double gain = std::sin(std::min(at, 1.0) * 1.5707963267948966);
        for (int32_t c = 0; c < channels; ++c)
            into[c][i] = float(double(input[c][i]) * gain);
    }
    position += n;
    return into;
}

// The replaced tree (its output in the fading bank) fades out, equal power against the new one, instead of being
// cut, and is retired when done.
void ZDeepverbPlugin::FadeOutReplacedTree(ZLateReflections& generator, PieceBanks& banks, int32_t n)
{
    float* const* fading = banks.fadingTree;
    float* const* module = banks.module;
    // One gain pair per sample for every channel.
    const double step = 1.0 / double(generator.fadeLength);
    double position = double(generator.fadePosition) * step;
    for (int32_t i = 0; i < n; ++i, position += step)
    {
        const double angle = std::min(position, 1.0) * 1.5707963267948966;
        const double in = std::sin(angle), out = std::cos(angle);
        for (int32_t c = 0; c < banks.channels; ++c)
            module[c][i] = float(double(module[c][i]) * in + double(fading[c][i]) * out);
    }
    generator.fadePosition += n;
    if (generator.fadePosition >= generator.fadeLength)
        RetireTree(generator.TakeFadingRoot());
}

// The output stage with the generator's own lines, then its high-pass and low-pass when they are on.
template <typename Generator>
void ZDeepverbPlugin::ApplyGeneratorOutput(Generator& generator, float* const* buffers, int32_t n)
{
    ZReverbGeneratorBase& base = generator.base;
    // Centred, unwidened, undelayed and upright at rest (most early generators' blocks), the stage leaves the
    // buffers as they are: not even its call.
    const bool stageAtRest = ReverbStageAtRest(generator.panorama) && ReverbStageAtRest(generator.widening) &&
                             !(generator.predelay.GetEffectiveValue() > 0.0) &&
                             !PredelayLinesNotOff(base.predelayLines) && !generator.invert.GetState() &&
                             base.polarity == 1.0f;
    if (!stageAtRest)
        ApplyOutputStage(generator.panorama, generator.widening, generator.predelay, generator.invert,
                         base.predelayLines, base.polarity, buffers, n);
    ApplyOutputFilters(generator, buffers, n);
}

template <typename Generator>
void ZDeepverbPlugin::ApplyOutputFilters(Generator& generator, float* const* buffers, int32_t n)
{
    ZReverbGeneratorBase& base = generator.base;
    const bool highPass = generator.highPass.GetState();
    const bool lowPass = generator.lowPass.GetState();
    if (!highPass && !lowPass)
        return;
    // Sections held over the block run here without ApplyOutputFilter's set-up, as it would run them.
    const int32_t k = GetChannelCount();
    const bool highHeld = highPass && OutputFilterHeld(generator.highPassFrequency.GetEffectiveValue(),
                                                       generator.highPassQ.GetEffectiveValue(), base.highPassMemory);
    // A switch between passing the sound and filtering it is not held: ApplyOutputFilter blends it.
    const bool lowHeld = lowPass &&
                         OutputFilterHeld(generator.lowPassFrequency.GetEffectiveValue(),
                                          generator.lowPassQ.GetEffectiveValue(), base.lowPassMemory) &&
                         base.lowPassMemory.passing == base.lowPassMemory.designedOpen && !base.lowPassMemory.blending;
    if (highHeld && lowHeld && !base.lowPassMemory.designedOpen)
    {
        // Both sections hold over the block: one pass through the two.
        ZDirectFormLanes::RunChannelsSeries(base.highPassMemory.section, base.highPassStates.data(),
                                            base.lowPassMemory.section, base.lowPassStates.data(), buffers, k, n);
        return;
    }
    if (highHeld)
        ZDirectFormLanes::RunChannels(base.highPassMemory.section, base.highPassStates.data(), buffers, k, 0, n);
    else if (highPass)
        ApplyOutputFilter(generator.highPassFrequency, generator.highPassQ, ZFilterType::HighPass, buffers, n,
                          base.highPassStates.data(), base.highPassMemory);
    if (lowHeld && base.lowPassMemory.designedOpen)
        FollowOpenLowPass(base.lowPassStates.data(), buffers, k, n);
    else if (lowHeld)
        ZDirectFormLanes::RunChannels(base.lowPassMemory.section, base.lowPassStates.data(), buffers, k, 0, n);
    else if (lowPass)
        ApplyOutputFilter(generator.lowPassFrequency, generator.lowPassQ, ZFilterType::LowPass, buffers, n,
                          base.lowPassStates.data(), base.lowPassMemory);
}

template void ZDeepverbPlugin::ApplyOutputFilters(ZLateReflections&, float* const*, int32_t);
template void ZDeepverbPlugin::ApplyOutputFilters(ZEarlyReflections&, float* const*, int32_t);

void ZDeepverbPlugin::RampSideGain(const PieceSettings& settings, bool earlySide, float* const* module,
                                   float* const* outputs, int32_t n, GeneratorSum& sum) const
{
    // The side's gain ramps on the tree's output itself, the volume then at its own; the early generators' sum
    // in parallel takes its ramp before this one adds to it.
    ScaleChannelsRamped(module, GetChannelCount(), n, earlySide ? settings.earlyGainFrom : settings.lateGainFrom,
                        earlySide ? settings.earlyGain : settings.lateGain, settings.rampDone);
    if (sum.earlyPending)
    {
        ScaleByEarlyGain(settings, outputs, GetChannelCount(), n);
        sum.earlyPending = false;
    }
}

void ZDeepverbPlugin::ScaleByEarlyGain(const PieceSettings& settings, float* const* buffers, int32_t channels,
                                       int32_t n) const
{
    if (settings.gainsMoving)
        ScaleChannelsRamped(buffers, channels, n, settings.earlyGainFrom, settings.earlyGain, settings.rampDone);
    else
        ScaleChannels(buffers, n, settings.earlyGain);
}

void ZDeepverbPlugin::ScaleChannelsRamped(float* const* buffers, int32_t channels, int32_t n, float from, float to,
                                          int32_t done)
{
    // Each sample's gain from its place in the ramp alone, so that any split into pieces gives the same one.
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t j = 0; j < n; ++j)
            buffers[c][j] *= GainsRampAt(from, to, done + j + 1);
}

void ZDeepverbPlugin::TakeGainsRamp(PieceSettings& settings, float angle, int32_t n)
{
    if (std::isnan(piecesAngle_))
        piecesAngle_ = angle;
    else if (std::bit_cast<uint32_t>(piecesAngle_) != std::bit_cast<uint32_t>(angle))
    {
        // A new move starts from where the gains stand, a ramp under way included.
        gainsRampEarly_ = GainsRampAt(gainsRampEarly_, std::cos(piecesAngle_), gainsRampDone_);
        gainsRampLate_ = GainsRampAt(gainsRampLate_, std::sin(piecesAngle_), gainsRampDone_);
        gainsRampDone_ = 0;
        piecesAngle_ = angle;
    }
    if (gainsRampDone_ >= kGainsRamp)
        return;
    settings.gainsMoving = true;
    settings.rampDone = gainsRampDone_;
    settings.earlyGainFrom = gainsRampEarly_;
    settings.lateGainFrom = gainsRampLate_;
    gainsRampDone_ = std::min(kGainsRamp, gainsRampDone_ + n);
}

// 7. Closing the generator part: the early side's gain in series, the gain compensation in parallel.
void ZDeepverbPlugin::CloseGeneratorPart(const PieceSettings& settings, const GeneratorSum& sum, float* const* outputs,
                                         int32_t n)
{
    if (!settings.parallel ? !sum.earlyScaled : sum.earlyPending)
        ScaleByEarlyGain(settings, outputs, GetChannelCount(), n);
    // The compensation follows the modules that run: when that count moves (a module switched on, a second stage
    // that Multiply brings in) the gain glides to its new value, 10 ms for the whole range, sample by sample from
    // where it stands, instead of stepping everything else's level. A switch of the topology or of the
    // compensation itself changes the sum it scales at once: its gain goes with it.
    const bool compensated = settings.parallel && settings.compensate && sum.modulesRun > 1e-10;
    const float target = compensated ? float(std::sqrt(1.0 / sum.modulesRun)) : 1.0f;
    if (!compensated || !compensating_)
        compensationGain_ = target;
    compensating_ = compensated;
    if (compensationGain_ != target)
        compensationGain_ =
            RampGain(compensationGain_, target, int32_t(0.01 * GetSampleRate()), outputs, GetChannelCount(), n);
    else if (target != 1.0f)
        ScaleChannels(outputs, n, target);
}

// 8. The equalisers and the dynamics after the generators, in this order.
void ZDeepverbPlugin::ProcessReverbSections(const PieceSettings& settings, const PieceBanks& banks,
                                            float* const* inputs, float* const* outputs, int32_t n)
{
    for (int32_t section = 0; section < 2; ++section)
        if (settings.EqAt(section, EqLocation::Reverb))
            ProcessEqSection(section, outputs, banks.sideChain, n);
    if (settings.dynamicsOn && !settings.dynamicsFirst)
        ProcessDynamicsSection(inputs, outputs, banks.sideChain, outputs, n);
    for (int32_t section = 0; section < 2; ++section)
        if (settings.EqAt(section, EqLocation::ReverbAfterDynamics))
            ProcessEqSection(section, outputs, banks.sideChain, n);
}

// 11. The right-channel delay, then swap and audition (two channels or more).
void ZDeepverbPlugin::ApplyStereoUtilities(const PieceSettings& settings, int32_t channels, float* const* outputs,
                                           int32_t n)
{
    // A changed delay glides (through zero when the side changes) instead of jumping.
    const int32_t rightDelayFrames = int32_t(std::nearbyint(GetSampleRate() * rightDelay.GetEffectiveValue()));
    rightDelayLine.Process(outputs[0], outputs[1], n, rightDelayFrames);
    // Swap and audition: a change blends from the old routing to the new one over 20 ms.
    const AuditionMode audition = AuditionFromSwitches();
    const bool swap = swapLR.GetState();
    if (audition != auditionMode_ || swap != auditionSwap_)
    {
        auditionFromMode_ = auditionMode_;
        auditionFromSwap_ = auditionSwap_;
        auditionMode_ = audition;
        auditionSwap_ = swap;
        auditionFade_ = 0;
    }
    if (auditionFade_ < settings.fadeSamples)
        BlendAudition(settings.fadeSamples, channels, outputs, n);
    else
        ApplyAudition(channels, outputs, n);
}

namespace
{
// The audition routing (swap, then mid or side) of one sample pair.
void RouteAuditionPair(ZDeepverbPlugin::AuditionMode mode, bool swapped, float left, float right, float& outLeft,
                       float& outRight)
{
    if (swapped)
        std::swap(left, right);
    if (mode == ZDeepverbPlugin::AuditionMode::None)
    {
        outLeft = left;
        outRight = right;
        return;
    }
    const float value = mode == ZDeepverbPlugin::AuditionMode::Mid ? (left + right) * 0.5f : (left - right) * 0.5f;
    outLeft = value;
    outRight = value;
}
}  // namespace

// The routing at rest: swap, then mid or side on the pair and the channels above it silent.
void ZDeepverbPlugin::ApplyAudition(int32_t channels, float* const* outputs, int32_t n)
{
    float* left = outputs[0];
    float* right = outputs[1];
    if (auditionSwap_)
        ZVectorKernels::Swap(left, right, n);
    if (auditionMode_ == AuditionMode::None)
        return;
    for (int32_t j = 0; j < n; ++j)
    {
        const float value =
            auditionMode_ == AuditionMode::Mid ? (left[j] + right[j]) * 0.5f : (left[j] - right[j]) * 0.5f;
        left[j] = value;
        right[j] = value;
    }
    for (int32_t c = 2; c < channels; ++c)
        std::fill(outputs[c], outputs[c] + n, 0.0f);
}

// A changed routing blends sample by sample from the old one to the new one over fadeLength samples.
void ZDeepverbPlugin::BlendAudition(int32_t fadeLength, int32_t channels, float* const* outputs, int32_t n)
{
    float* left = outputs[0];
    float* right = outputs[1];
    int32_t fade = auditionFade_;
    for (int32_t j = 0; j < n; ++j)
    {
        const float weight = fade < fadeLength ? float(fade + 1) / float(fadeLength) : 1.0f;
        float oldLeft = 0.0f;
        float oldRight = 0.0f;
        float newLeft = 0.0f;
        float newRight = 0.0f;
        RouteAuditionPair(auditionFromMode_, auditionFromSwap_, left[j], right[j], oldLeft, oldRight);
        RouteAuditionPair(auditionMode_, auditionSwap_, left[j], right[j], newLeft, newRight);
        left[j] = oldLeft + weight * (newLeft - oldLeft);
        right[j] = oldRight + weight * (newRight - oldRight);
        fade = std::min(fade + 1, fadeLength);
    }
    // Channels above the pair: heard without audition, silent with it.
    const bool fromSilent = auditionFromMode_ != AuditionMode::None;
    const bool toSilent = auditionMode_ != AuditionMode::None;
    if (fromSilent || toSilent)
        for (int32_t c = 2; c < channels; ++c)
        {
            int32_t channelFade = auditionFade_;
            for (int32_t j = 0; j < n; ++j)
            {
                const float weight = channelFade < fadeLength ? float(channelFade + 1) / float(fadeLength) : 1.0f;
                const float from = fromSilent ? 0.0f : 1.0f;
                const float to = toSilent ? 0.0f : 1.0f;
                outputs[c][j] *= from + weight * (to - from);
                channelFade = std::min(channelFade + 1, fadeLength);
            }
        }
    auditionFade_ = fade;
}
