// The reverb module's block: equaliser and dynamics sections around the generators, the four early and six late
// generators with their stages, the serial or parallel combination, the global output stage and the dry/wet mix.
// Audio thread: no allocation (except a predelay line growing), no blocking lock.

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/dsp/kernels/ZVectorKernels.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "library/params/parameters/ZRampHorizon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kMaxChannels = ZAudioPlugin::kMaxChannels;
constexpr double kTwoPi = 6.283185307179586;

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
    for (; ch + 1 < k; ch += 2)
    {
        const float* l = dry[ch];
        const float* r = dry[ch + 1];
        const float* pl = previous[ch];
        const float* pr = previous[ch + 1];
        float* dl = destination[ch];
        float* dr = destination[ch + 1];
        for (int32_t j = 0; j < n; ++j)
        {
            const float left = l[j];
            const float right = r[j];
            dl[j] = wd * (o1 * left + o0 * right) + wp * pl[j];
            dr[j] = wd * (o1 * right + o0 * left) + wp * pr[j];
        }
    }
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
        double phase = generator.modulationPhase;
        if (std::fabs(d) >= 1e-10)
            for (int32_t i = 0; i < n; ++i)
            {
                phase += d;
                if (phase >= kTwoPi)
                    phase -= kTwoPi;
                else if (phase < 0.0)
                    phase += kTwoPi;
            }
        generator.modulationPhase = phase;
        for (int32_t c = 0; c < k; ++c)
        {
            ZModulationLine& line = generator.modulationLines[size_t(c)];
            if (line.size <= 0 || line.ring.GetCount() < line.size)
                continue;
            const int32_t mask = line.size - 1;
            float* ring = line.ring.Items();
            int32_t w = line.write & mask;
            for (int32_t j = 0; j < n; ++j, w = (w + 1) & mask)
                ring[w] = input[c][j];
            line.write = w;
        }
        std::fill(phases, phases + n, 0.0);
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
        ApplyPanRamped(pan, buffers[0], buffers[1], buffers[0], buffers[1], n, false);
        ApplyStereoAmountRamped(width, buffers[0], buffers[1], n, true);
    }
    const int32_t d = int32_t(std::nearbyint(GetSampleRate() * delay.GetEffectiveValue()));
    if (d > 0)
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
    const float step = (target > polarity ? 1.0f : -1.0f) / float(std::max(1, int32_t(0.02 * GetSampleRate())));
    float gain = polarity;
    for (int32_t c = 0; c < k; ++c)
    {
        gain = polarity;
        for (int32_t j = 0; j < n; ++j)
        {
            gain = step > 0.0f ? std::min(gain + step, target) : std::max(gain + step, target);
            buffers[c][j] *= gain;
        }
    }
    polarity = gain;
}

void ZDeepverbPlugin::ApplyOutputFilter(ZValueParameter& frequency, ZValueParameter& q, int32_t type,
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
        memory.q = memory.designedQ = qv;
        ZFilterDesign::Design(memory.section, type, 0.0, cutoff(v), fs, qv);
    }
    const double fromV = memory.frequency;
    const double fromQ = memory.q;
    const bool moving = std::fabs(v - fromV) >= 1e-10 || std::fabs(qv - fromQ) >= 1e-10;
    // One sample after the other in direct form: the section kernels' two-sample steps pair the samples by where
    // the host's block starts, and round them differently for each split.
    const auto run = [&](int32_t at, int32_t m)
    {
        const ZFilterCoefficients& f = memory.section;
        for (int32_t c = 0; c < k; ++c)
        {
            ZFilterSectionState s = states[c];
            float* x = buffers[c];
            for (int32_t i = at; i < at + m; ++i)
            {
                const double in = double(x[i]);
                const double y = std::clamp(f.b0 * in + f.a1 * s.y1 + f.b1 * s.x1 + f.a2 * s.y2 + f.b2 * s.x2,
                                            -100000.0, 100000.0);
                s.y2 = s.y1;
                s.x2 = s.x1;
                s.y1 = y;
                s.x1 = in;
                x[i] = float(y);
            }
            states[c] = s;
        }
    };
    if (!moving && memory.designedFrequency == v && memory.designedQ == qv)
    {
        run(0, n);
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
                memory.designedQ = cq;
            }
        }
        const int32_t m = std::min(n - at, toGrid == 0 ? kGrid : toGrid);
        run(at, m);
        at += m;
    }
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

void ZDeepverbPlugin::ProcessPiece(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t k = std::min({GetChannelCount(), scratchChannels_, kMaxChannels});
    const size_t bank = size_t(scratchChannels_) * size_t(scratchCapacity_);
    float* t[kMaxChannels];
    float* b[kMaxChannels];
    float* w[kMaxChannels];
    float* f[kMaxChannels];
    for (int32_t c = 0; c < k; ++c)
    {
        t[c] = scratch_.Items() + size_t(c) * size_t(scratchCapacity_);
        b[c] = t[c] + bank;
        w[c] = b[c] + bank;
        f[c] = w[c] + bank;
        std::fill(b[c], b[c] + n, 0.0f);
    }
    const float* const* sideChain = inputs + k;
    double* phases = phaseScratch_.Items();
    const double fs = GetSampleRate();
    const int32_t fadeSamples = std::max(1, int32_t(0.02 * fs));

    // 1.
    ClearChannels(outputs, n);
    // 2.
    const int32_t l0 = eq[0].panel.GetState() ? eq[0].location.GetIndex() : -1;
    const int32_t l1 = eq[1].panel.GetState() ? eq[1].location.GetIndex() : -1;
    const bool pre = dynamics.pre.GetState();
    const bool dyn = dynamics.enabled.load(std::memory_order_relaxed) && dynamics.prepared;
    const float angle = float(earlyLate.GetEffectiveValue()) * 1.5707964f;
    const float cE = std::cos(angle);
    const float cL = std::sin(angle);
    const bool parallelOn = parallel.GetState();
    const bool comp = gainCompensation.GetState();
    float* const* x = inputs;
    const auto useW = [&]()
    {
        if (x != w)
        {
            for (int32_t c = 0; c < k; ++c)
                std::memcpy(w[c], x[c], sizeof(float) * size_t(n));
            x = w;
        }
    };
    // 3.
    if (l0 == 0 || (l0 == 1 && !(pre && dyn)))
    {
        useW();
        ProcessEqSection(0, w, sideChain, n);
    }
    if (l1 == 0 || (l1 == 1 && !(pre && dyn)))
    {
        useW();
        ProcessEqSection(1, w, sideChain, n);
    }
    // 4.
    if (pre && dyn)
    {
        ProcessDynamicsSection(inputs, x, sideChain, w, n);
        if (l0 == 1)
            ProcessEqSection(0, w, sideChain, n);
        if (l1 == 1)
            ProcessEqSection(1, w, sideChain, n);
        x = w;
    }

    // 5. Early generators.
    double modules = 0.0;
    for (int32_t g = 0; g < kEarlyCount; ++g)
    {
        ZEarlyReflections& e = early[size_t(g)];
        const bool on = e.early.GetState();
        if (!on && e.base.switchGain <= 0.0f)
            continue;
        float* const* y = x;
        if (MixGeneratorInput(!parallelOn && g >= 1 ? &e.input : nullptr, e.cross, x, outputs, t, n))
            y = t;
        if (e.modulation.GetState() && ModulateGeneratorInput(e.base, e.depth, e.rate, y, t, phases, n))
            y = t;
        // A new Mode starts from empty lines: the old mode fades out first, then the new one fades in. Lines that
        // nothing has run through since a reset hold no sound, so the new mode takes over at once.
        const bool modeSwitching = e.mode.GetIndex() != e.lastMode && e.base.switchGain > 0.0f && !e.linesEmpty;
        // The first generator in series renders straight into the outputs, silent until then: the same steps as
        // in a buffer of its own, without copying that buffer over.
        float* const* into = !parallelOn && g == 0 ? outputs : b;
        const double v = e.ProcessTaps(y, into, k, n, fs, modeSwitching ? e.lastMode : -1);
        // The level that evens out this block's taps goes with the sound they made, before the predelay: applied
        // after it, a level raised for quiet taps met up to a second of the louder taps' sound still in the line.
        const double level = v > 10000.0 ? 1.0 : v;
        if (level != 1.0)
            for (int32_t c = 0; c < k; ++c)
                for (int32_t i = 0; i < n; ++i)
                    into[c][i] *= float(level);
        ApplyOutputStage(e.panorama, e.widening, e.predelay, e.invert, e.base.predelayLines, e.base.polarity, into, n);
        if (e.highPass.GetState())
            ApplyOutputFilter(e.highPassFrequency, e.highPassQ, 5, into, n, e.base.highPassStates.data(),
                              e.base.highPassMemory);
        if (e.lowPass.GetState())
            ApplyOutputFilter(e.lowPassFrequency, e.lowPassQ, 4, into, n, e.base.lowPassStates.data(),
                              e.base.lowPassMemory);
        e.base.ApplySwitchFade(into, k, n, on && !modeSwitching, fadeSamples);
        if (parallelOn)
        {
            ApplyGainRamp(e.volume, b, outputs, n, double(cE), true);
            modules += 1.0;
        }
        else if (g == 0)
            ApplyGainRamp(e.volume, outputs, outputs, n, 1.0, false);
        else
        {
            ApplyGainRampInPlace(e.volume, b, n, 1.0);
            MixBalanceRamped(e.output, b, outputs, n, comp);
        }
    }

    // 6. Late generators.
    bool scaled = false;
    for (int32_t j = 0; j < kLateCount; ++j)
    {
        ZLateReflections& l = late[size_t(j)];
        // A generator switched off keeps running until its output has faded out.
        const bool running = l.holder.root && (l.base.active || l.base.switchGain > 0.0f);
        if (!running && !l.fadingRoot)
            continue;
        float* const* y = x;
        if (MixGeneratorInput(!parallelOn ? &l.input : nullptr, l.cross, x, outputs, t, n))
            y = t;
        if (l.modulation.GetState() && ModulateGeneratorInput(l.base, l.depth, l.rate, y, t, phases, n))
            y = t;
        const auto run = [&](ZAlgorithmNode& root, float* const* into)
        {
            if (root.IsMultiChannel())
                root.Process(y, into, n, k);
            else
                for (int32_t c = 0; c < k; ++c)
                    root.ProcessChannel(c, y[c], into[c], n);
        };
        if (running)
            run(*l.holder.root, b);
        else
            for (int32_t c = 0; c < k; ++c)
                std::fill(b[c], b[c] + n, 0.0f);
        if (l.fadingRoot)
        {
            // The replaced tree fades out (equal power against the new one) instead of being cut.
            run(*l.fadingRoot, f);
            const double step = 1.0 / double(l.fadeLength);
            for (int32_t c = 0; c < k; ++c)
            {
                double position = double(l.fadePosition) * step;
                for (int32_t i = 0; i < n; ++i, position += step)
                {
                    const double a = std::min(position, 1.0) * 1.5707963267948966;
                    b[c][i] = float(double(b[c][i]) * std::sin(a) + double(f[c][i]) * std::cos(a));
                }
            }
            l.fadePosition += n;
            if (l.fadePosition >= l.fadeLength)
                RetireTree(std::move(l.fadingRoot));
        }
        for (int32_t c = 0; c < k; ++c)
            ZVectorKernels::Clamp(b[c], b[c], n, -100.0f, 100.0f);
        ApplyOutputStage(l.panorama, l.widening, l.predelay, l.invert, l.base.predelayLines, l.base.polarity, b, n);
        if (l.highPass.GetState())
            ApplyOutputFilter(l.highPassFrequency, l.highPassQ, 5, b, n, l.base.highPassStates.data(),
                              l.base.highPassMemory);
        if (l.lowPass.GetState())
            ApplyOutputFilter(l.lowPassFrequency, l.lowPassQ, 4, b, n, l.base.lowPassStates.data(),
                              l.base.lowPassMemory);
        l.base.ApplySwitchFade(b, k, n, l.base.active, fadeSamples);
        const bool earlySide = l.earlySwitch.GetState();
        const double h = earlySide ? double(cE) : double(cL);
        if (parallelOn)
        {
            ApplyGainRamp(l.volume, b, outputs, n, h, true);
            modules += 1.0;
        }
        else
        {
            if (!earlySide && !scaled)
            {
                ScaleChannels(outputs, n, cE);
                scaled = true;
            }
            ApplyGainRampInPlace(l.volume, b, n, h);
            MixBalanceRamped(l.output, b, outputs, n, comp);
        }
    }

    // 7.
    if (!parallelOn)
    {
        if (!scaled)
            ScaleChannels(outputs, n, cE);
    }
    else if (comp && modules > 1e-10)
        ScaleChannels(outputs, n, float(std::sqrt(1.0 / modules)));

    // 8.
    if (l0 == 2)
        ProcessEqSection(0, outputs, sideChain, n);
    if (l1 == 2)
        ProcessEqSection(1, outputs, sideChain, n);
    if (dyn && !pre)
        ProcessDynamicsSection(inputs, outputs, sideChain, outputs, n);
    if (l0 == 3)
        ProcessEqSection(0, outputs, sideChain, n);
    if (l1 == 3)
        ProcessEqSection(1, outputs, sideChain, n);

    // 9. and 10.
    ApplyOutputStage(panorama, widening, predelay, invert, globalPredelayLines, globalPolarity_, outputs, n);
    ApplyGainRampInPlace(gain, outputs, n, 1.0);
    ApplyGainRampInPlace(volume, outputs, n, 1.0);

    // 11.
    if (k >= 2)
    {
        // A changed delay glides (through zero when the side changes) instead of jumping.
        rightDelayLine.Process(outputs[0], outputs[1], n, int32_t(std::nearbyint(fs * rightDelay.GetEffectiveValue())));
        // Swap and audition: a change blends from the old routing to the new one over 20 ms.
        const int32_t audition = mid.GetState() ? 1 : (side.GetState() ? 2 : 0);
        const bool swap = swapLR.GetState();
        if (audition != auditionMode_ || swap != auditionSwap_)
        {
            auditionFromMode_ = auditionMode_;
            auditionFromSwap_ = auditionSwap_;
            auditionMode_ = audition;
            auditionSwap_ = swap;
            auditionFade_ = 0;
        }
        const int32_t fadeLength = std::max(1, int32_t(0.02 * fs));
        // The routing (swap, then mid or side) of one sample pair.
        const auto route = [](int32_t mode, bool swapped, float l, float r, float& outL, float& outR)
        {
            if (swapped)
                std::swap(l, r);
            if (mode == 0)
            {
                outL = l;
                outR = r;
                return;
            }
            const float v = mode == 1 ? (l + r) * 0.5f : (l - r) * 0.5f;
            outL = v;
            outR = v;
        };
        float* left = outputs[0];
        float* right = outputs[1];
        if (auditionFade_ < fadeLength)
        {
            int32_t fade = auditionFade_;
            for (int32_t j = 0; j < n; ++j)
            {
                const float a = fade < fadeLength ? float(fade + 1) / float(fadeLength) : 1.0f;
                float oldL = 0.0f;
                float oldR = 0.0f;
                float newL = 0.0f;
                float newR = 0.0f;
                route(auditionFromMode_, auditionFromSwap_, left[j], right[j], oldL, oldR);
                route(audition, swap, left[j], right[j], newL, newR);
                left[j] = oldL + a * (newL - oldL);
                right[j] = oldR + a * (newR - oldR);
                fade = std::min(fade + 1, fadeLength);
            }
            // Channels above the pair: heard without audition, silent with it.
            const bool fromSilent = auditionFromMode_ != 0;
            const bool toSilent = audition != 0;
            if (fromSilent || toSilent)
                for (int32_t c = 2; c < k; ++c)
                {
                    int32_t f = auditionFade_;
                    for (int32_t j = 0; j < n; ++j)
                    {
                        const float a = f < fadeLength ? float(f + 1) / float(fadeLength) : 1.0f;
                        const float from = fromSilent ? 0.0f : 1.0f;
                        const float to = toSilent ? 0.0f : 1.0f;
                        outputs[c][j] *= from + a * (to - from);
                        f = std::min(f + 1, fadeLength);
                    }
                }
            auditionFade_ = fade;
        }
        else
        {
            if (swap)
                ZVectorKernels::Swap(left, right, n);
            if (audition != 0)
            {
                for (int32_t j = 0; j < n; ++j)
                {
                    const float v = audition == 1 ? (left[j] + right[j]) * 0.5f : (left[j] - right[j]) * 0.5f;
                    left[j] = v;
                    right[j] = v;
                }
                for (int32_t c = 2; c < k; ++c)
                    std::fill(outputs[c], outputs[c] + n, 0.0f);
            }
        }
    }

    // 12.
    MixDryWetRamped(dryWet, inputs, outputs, n, true);

    // 13.
    if (l0 == 4)
        ProcessEqSection(0, outputs, sideChain, n);
    if (l1 == 4)
        ProcessEqSection(1, outputs, sideChain, n);
}
