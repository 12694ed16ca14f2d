// The transient module's block processing: detector signals, one specialised per-sample loop per block and the
// output gain. Each loop is one instantiation of TrTransientLoop for a combination of output, saturation, detector
// stages, law and active sides, so the sample loop tests no setting.

#include "library/kernels/ZVectorKernels.h"
#include "library/modules/transient/ZTransient.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace signal = platform::signal;

namespace
{
using TrOutput = ZTransient::OutputKind;

enum class TrStage
{
    Pole,
    Window,
};

enum class TrLaw
{
    Difference,
    Ratio,
};

// The attack side under the ratio law: unity, the power form, or through the Transformation curve (for the
// Transients output: a lookup whose value is not used).
enum class TrAttack
{
    Off,
    Power,
    Curve,
};

constexpr double TrkFloor = 1e-8;
// Stack budget of one pass: detector arrays of every channel, plus the two saturation arrays.
constexpr int32_t TrkDetectorFloats = 8192;

struct TrLoopArgs
{
    const ZTransient::Derived* d;
    ZTransientDetector* detector;
    ZTransientCurve* curve;
    const float* const* inputs;
    const float* const* det;
    float* const* outputs;
    int32_t n;
    int32_t channels;
    float saturation;
    float* saturationScratch;
    float* dryScratch;
};

template <TrOutput O, bool kSat, TrStage A, TrStage B, TrLaw L, TrAttack At, bool kSustain>
void TrTransientLoop(const TrLoopArgs& args)
{
    const int32_t channels = args.channels;
    const int32_t n = args.n;
    if (channels <= 0)
        return;
    if (!kSat && n <= 0)
        return;
    const ZTransient::Derived& d = *args.d;
    ZTransientDetector& detector = *args.detector;
    ZTransientCurve& curve = *args.curve;
    const double attackCoef = d.attackCoef;
    const double sustainCoef = d.sustainCoef;
    const double attackBase = d.attackBase;
    const double sustainBase = d.sustainBase;
    const double k = d.sensitivity;
    const double curveScale = d.attackCoef * d.attackCurveScale;
    const double nepers = d.attackNepers;
    const double inverseRise = 1.0 / (d.attackBase - 1.0);
    constexpr bool kBothOff = L == TrLaw::Ratio && At == TrAttack::Off && !kSustain && O != TrOutput::Transients;

    for (int32_t c = 0; c < channels; ++c)
    {
        const float* x = args.inputs[c];
        const float* s = args.det[c];
        float* y = args.outputs[c];
        float* added = args.saturationScratch;
        float* dry = args.dryScratch;
        if constexpr (kSat)
        {
            if (n > 0)
            {
                std::memset(added, 0, sizeof(float) * size_t(n));
                std::memset(dry, 0, sizeof(float) * size_t(n));
            }
        }
        ZTransientOnePole& poleA = detector.firstPoles[c];
        ZTransientOnePole& poleB = detector.secondPoles[c];
        ZTransientWindow& winA = detector.firstWindows[c];
        ZTransientWindow& winB = detector.secondWindows[c];
        double p = poleA.state;
        const double aA = poleA.a, bA = poleA.b;
        double e = poleB.state;
        const double aB = poleB.a, bB = poleB.b;
        int32_t posA = winA.position, lenA = winA.length;
        double sumA = winA.sum;
        const double scaleA = winA.scale;
        float* ringA = winA.ring;
        int32_t posB = winB.position, lenB = winB.length;
        double sumB = winB.sum;
        const double scaleB = winB.scale;
        float* ringB = winB.ring;

        const double start = B == TrStage::Pole ? e : sumB * scaleB;
        double prev = std::max(start, TrkFloor);
        for (int32_t j = 0; j < n; ++j)
        {
            const float xs = x[j];
            const float ds = s[j];
            double r;
            if constexpr (A == TrStage::Pole)
            {
                p = aA * double(ds) + bA * p;
                r = std::sqrt(p);
            }
            else
            {
                const double old = double(ringA[posA]);
                sumA = (sumA - old) + double(ds);
                ringA[posA] = ds;
                if (++posA >= lenA)
                    posA -= lenA;
                r = std::sqrt(std::max(sumA * scaleA, 0.0));
            }
            double stage;
            if constexpr (B == TrStage::Pole)
            {
                e = aB * r + bB * e;
                stage = e;
            }
            else
            {
                const float rf = float(r);
                const double old = double(ringB[posB]);
                sumB = (sumB - old) + double(rf);
                ringB[posB] = rf;
                if (++posB >= lenB)
                    posB -= lenB;
                stage = sumB * scaleB;
            }
            const double env = std::max(stage, TrkFloor);

            if constexpr (O == TrOutput::Transients)
            {
                double w;
                if constexpr (L == TrLaw::Difference)
                    w = std::min((env - prev) * k, 1.0);
                else
                {
                    const double q = env / prev;
                    if (q > 1.0)
                    {
                        const double v = std::min((q - 1.0) * k + 1.0, attackBase);
                        w = (v - 1.0) * inverseRise;
                        if constexpr (At == TrAttack::Curve)
                            (void)curve.Lookup(std::fabs(std::log(v) * curveScale));
                    }
                    else
                        w = 0.0;
                }
                y[j] = w == 0.0 ? 0.0f : float(double(xs) * w);
            }
            else if constexpr (kBothOff)
            {
                if constexpr (O == TrOutput::Normal)
                    y[j] = xs;
                else
                    y[j] = 0.0f;
            }
            else
            {
                bool rising;
                double g;
                double excess;  // what a rising sample adds, for the saturation pass
                if constexpr (L == TrLaw::Difference)
                {
                    const double t = (env - prev) * k;
                    rising = t >= 0.0;
                    if (rising)
                    {
                        excess = std::min(t, 1.0) * attackCoef;
                        g = 1.0 + excess;
                    }
                    else
                    {
                        excess = 0.0;
                        g = 1.0 - t * sustainCoef;
                    }
                }
                else
                {
                    const double q = env / prev;
                    rising = q > 1.0;
                    if (rising)
                    {
                        if constexpr (At == TrAttack::Off)
                            g = 1.0;
                        else
                        {
                            const double v = std::min((q - 1.0) * k + 1.0, attackBase);
                            if constexpr (At == TrAttack::Power)
                                g = std::pow(v, attackCoef);
                            else
                                g = std::exp(curve.Lookup(std::log(v) * curveScale) * nepers);
                        }
                        excess = g - 1.0;
                    }
                    else
                    {
                        excess = 0.0;
                        if constexpr (kSustain)
                        {
                            double v = (q - 1.0) * k + 1.0;
                            if (!(v >= sustainBase))
                                v = sustainBase;
                            g = std::pow(v, sustainCoef);
                        }
                        else
                            g = 1.0;
                    }
                }
                if constexpr (kSat && O == TrOutput::Normal)
                {
                    if (rising)
                    {
                        added[j] = float(excess) * xs;
                        dry[j] = xs;
                        y[j] = 0.0f;
                    }
                    else
                        y[j] = float(double(xs) * g);
                }
                else if constexpr (O == TrOutput::Normal)
                    y[j] = float(double(xs) * g);
                else
                    y[j] = float((g - 1.0) * double(xs));
            }
            prev = env;
        }
        poleA.state = p;
        poleB.state = e;
        winA.position = posA;
        winA.sum = sumA;
        winB.position = posB;
        winB.sum = sumB;
        if constexpr (kSat)
        {
            detector.shaper.mix = args.saturation;
            if (n > 0)
            {
                // Sample by sample: the block kernel's vector and scalar parts round differently, and the output
                // must not depend on where a host block ends.
                ZWaveshaperState& state = detector.shaperStates[c];
                const ZWaveshaperSampleFunction shape = detector.shaper.mixedSampleFunction;
                for (int32_t j = 0; j < n; ++j)
                    added[j] = shape(&detector.shaper, &state, added[j]);
                ZVectorKernels::Add(added, dry, n);
                ZVectorKernels::Add(y, added, n);
            }
        }
    }
}

// Channel c's two detector stages over n samples of the detector signal dsAt(i), without the gain: the state they
// leave is the full loop's. The rings are walked in runs up to the nearer end, so the sample loop tests no wrap;
// the two sums' chains overlap from one sample to the next as in the full loop. With Twin (channel 0 of a pair in
// step), each window's new slot is stored in channel 1's ring too and channel 1's records are left the same.
template <TrStage A, TrStage B, bool Twin, typename Signal>
void TrWalkStages(ZTransientDetector& detector, int32_t c, int32_t n, Signal dsAt)
{
    ZTransientOnePole& poleA = detector.firstPoles[c];
    ZTransientOnePole& poleB = detector.secondPoles[c];
    ZTransientWindow& winA = detector.firstWindows[c];
    ZTransientWindow& winB = detector.secondWindows[c];
    double p = poleA.state;
    const double aA = poleA.a, bA = poleA.b;
    double e = poleB.state;
    const double aB = poleB.a, bB = poleB.b;
    int32_t posA = winA.position, posB = winB.position;
    const int32_t lenA = winA.length, lenB = winB.length;
    double sumA = winA.sum, sumB = winB.sum;
    const double scaleA = winA.scale;
    float* const ringA = winA.ring;
    float* const ringB = winB.ring;
    float* const otherA = Twin ? detector.firstWindows[1].ring : nullptr;
    float* const otherB = Twin ? detector.secondWindows[1].ring : nullptr;
    for (int32_t j = 0; j < n;)
    {
        int32_t run = n - j;
        if constexpr (A == TrStage::Window)
            run = std::min(run, lenA - posA);
        if constexpr (B == TrStage::Window)
            run = std::min(run, lenB - posB);
        if (run <= 0)
            break;  // a position outside its ring: never after SetChannelCount and SetLengthKeep
        float* slotA = ringA + posA;
        float* slotB = ringB + posB;
        float* twinA = Twin ? otherA + posA : nullptr;
        float* twinB = Twin ? otherB + posB : nullptr;
        for (int32_t k = 0; k < run; ++k)
        {
            const float ds = dsAt(j + k);
            double r;
            if constexpr (A == TrStage::Pole)
            {
                p = aA * double(ds) + bA * p;
                r = std::sqrt(p);
            }
            else
            {
                const double old = double(slotA[k]);
                sumA = (sumA - old) + double(ds);
                slotA[k] = ds;
                if constexpr (Twin)
                    twinA[k] = ds;
                r = std::sqrt(std::max(sumA * scaleA, 0.0));
            }
            if constexpr (B == TrStage::Pole)
                e = aB * r + bB * e;
            else
            {
                const float rf = float(r);
                const double old = double(slotB[k]);
                sumB = (sumB - old) + double(rf);
                slotB[k] = rf;
                if constexpr (Twin)
                    twinB[k] = rf;
            }
        }
        j += run;
        if constexpr (A == TrStage::Window)
        {
            posA += run;
            if (posA >= lenA)
                posA -= lenA;
        }
        if constexpr (B == TrStage::Window)
        {
            posB += run;
            if (posB >= lenB)
                posB -= lenB;
        }
    }
    for (int32_t t = c; t <= (Twin ? 1 : c); ++t)
    {
        detector.firstPoles[t].state = p;
        detector.secondPoles[t].state = e;
        detector.firstWindows[t].position = posA;
        detector.firstWindows[t].sum = sumA;
        detector.secondWindows[t].position = posB;
        detector.secondWindows[t].sum = sumB;
    }
}

template <TrStage A, TrStage B>
void TrAdvanceStages(ZTransientDetector& detector, int32_t c, const float* s, int32_t n)
{
    TrWalkStages<A, B, false>(detector, c, n, [s](int32_t i) { return s[i]; });
}

// A pass whose gains are all unity (ratio law, attack and sustain off, no saturation, a shaped output): the
// output is the input (Normal) or silence (Difference), and only the detector advances. Channels in step that
// read one detector signal advance once: the first, whose records the others then copy.
template <TrStage A, TrStage B>
void TrNeutralPass(const TrLoopArgs& args, bool normal)
{
    ZTransientDetector& detector = *args.detector;
    const int32_t channels = args.channels;
    const int32_t n = args.n;
    bool shared = channels > 1 && channels == detector.GetChannelCount();
    for (int32_t c = 1; c < channels && shared; ++c)
        shared = args.det[c] == args.det[0];
    if (shared)
        shared = detector.ChannelsInStep();
    const int32_t firstPosition = detector.firstWindows[0].position;
    const int32_t secondPosition = detector.secondWindows[0].position;
    for (int32_t c = 0; c < channels; ++c)
    {
        if (c == 0 || !shared)
            TrAdvanceStages<A, B>(detector, c, args.det[c], n);
        else
            detector.CopyStagesFromFirst(c, firstPosition, secondPosition, n, A == TrStage::Window,
                                         B == TrStage::Window);
        if (!normal)
            signal::Zero(args.outputs[c], n);
        else if (args.outputs[c] != args.inputs[c])
            signal::Copy(args.outputs[c], args.inputs[c], n);
    }
}

// The neutral pass of two channels in step that share one fully linked detector signal, built here instead of
// in a scratch row: ds = (x0 x0 + x1 x1) k in float, as the squares, the product sum and the scale by the mean
// give it, then both stages of channel 0, each window's new slot stored in both channels' rings (the state the
// shared pass and its copy leave, without the copy).
template <TrStage A, TrStage B>
void TrAdvanceLinkedPair(ZTransientDetector& detector, const float* x0, const float* x1, float k, int32_t n)
{
    TrWalkStages<A, B, true>(detector, 0, n,
                             [x0, x1, k](int32_t i)
                             {
                                 float power = x0[i] * x0[i];
                                 power = power + x1[i] * x1[i];
                                 return power * k;
                             });
}

void TrSelectNeutral(const TrLoopArgs& args, bool normal)
{
    const ZTransient::Derived& d = *args.d;
    if (d.windowedPowerStage)
        TrNeutralPass<TrStage::Window, TrStage::Window>(args, normal);
    else if (d.windowedEnvelopeStage)
        TrNeutralPass<TrStage::Pole, TrStage::Window>(args, normal);
    else
        TrNeutralPass<TrStage::Pole, TrStage::Pole>(args, normal);
}

template <TrOutput O, bool kSat, TrStage A, TrStage B>
void TrSelectGain(const TrLoopArgs& args, bool useTransformation)
{
    const ZTransient::Derived& d = *args.d;
    if (!d.levelIndependentMode)
    {
        TrTransientLoop<O, kSat, A, B, TrLaw::Difference, TrAttack::Off, false>(args);
        return;
    }
    if constexpr (O == TrOutput::Transients)
    {
        if (useTransformation)
            TrTransientLoop<O, kSat, A, B, TrLaw::Ratio, TrAttack::Curve, false>(args);
        else
            TrTransientLoop<O, kSat, A, B, TrLaw::Ratio, TrAttack::Power, false>(args);
    }
    else
    {
        if (useTransformation)
        {
            if (d.sustainActive)
                TrTransientLoop<O, kSat, A, B, TrLaw::Ratio, TrAttack::Curve, true>(args);
            else
                TrTransientLoop<O, kSat, A, B, TrLaw::Ratio, TrAttack::Curve, false>(args);
        }
        else if (d.attackActive)
        {
            if (d.sustainActive)
                TrTransientLoop<O, kSat, A, B, TrLaw::Ratio, TrAttack::Power, true>(args);
            else
                TrTransientLoop<O, kSat, A, B, TrLaw::Ratio, TrAttack::Power, false>(args);
        }
        else if (d.sustainActive)
            TrTransientLoop<O, kSat, A, B, TrLaw::Ratio, TrAttack::Off, true>(args);
        else
            TrTransientLoop<O, kSat, A, B, TrLaw::Ratio, TrAttack::Off, false>(args);
    }
}

template <TrOutput O, bool kSat>
void TrSelectStages(const TrLoopArgs& args, bool useTransformation)
{
    const ZTransient::Derived& d = *args.d;
    if (d.windowedPowerStage)
        TrSelectGain<O, kSat, TrStage::Window, TrStage::Window>(args, useTransformation);
    else if (d.windowedEnvelopeStage)
        TrSelectGain<O, kSat, TrStage::Pole, TrStage::Window>(args, useTransformation);
    else
        TrSelectGain<O, kSat, TrStage::Pole, TrStage::Pole>(args, useTransformation);
}

template <TrOutput O>
void TrSelectSaturation(const TrLoopArgs& args, bool saturate, bool useTransformation)
{
    if (saturate)
        TrSelectStages<O, true>(args, useTransformation);
    else
        TrSelectStages<O, false>(args, useTransformation);
}
}  // namespace

void ZTransient::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    ProcessBlock(detector_, inputs, outputs, n);
}

void ZTransient::PrepareDetector(float* const* inputs, int32_t offset, int32_t n, float* scratch, const float** det)
{
    const int32_t channels = std::min(GetChannelCount(), detector_.GetChannelCount());
    const int32_t base = sideChain.GetState() ? GetChannelsPerPort() : 0;
    // Sources: absent channels read silence (the last scratch row holds zeros).
    const float* source[ZAudioPlugin::kMaxChannels];
    float* zeros = scratch + size_t(channels) * size_t(n);
    bool zeroed = false;
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* x = inputs != nullptr ? inputs[base + c] : nullptr;
        if (x == nullptr)
        {
            if (!zeroed)
                signal::Zero(zeros, n);
            zeroed = true;
            x = zeros;
        }
        else
            x += offset;
        source[c] = x;
    }
    const double link = linkChannels.GetEffectiveValue();
    if (link < 1e-5 || channels <= 1)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            float* row = scratch + size_t(c) * size_t(n);
            signal::Sqr(row, source[c], n);
            det[c] = row;
        }
        return;
    }
    if (link > 0.99999)
    {
        signal::Sqr(scratch, source[0], n);
        for (int32_t c = 1; c < channels; ++c)
            signal::AddProduct(scratch, source[c], source[c], n);
        signal::MulC(scratch, scratch, n, float(1.0 / double(channels)));
        for (int32_t c = 0; c < channels; ++c)
            det[c] = scratch;
        return;
    }
    // Blend: own channel at k1, each other at k2 (weights adding up to 2, as the rest of the family keeps them).
    const float k1 = float(1.0 - link + link / double(channels)) * 2.0f;
    const float k2 = float(link / double(channels)) * 2.0f;
    for (int32_t b = 0; b < channels; ++b)
    {
        float* row = scratch + size_t(b) * size_t(n);
        ZVectorKernels::MulMulConst(row, source[b], source[b], n, k1);
        for (int32_t c = 0; c < channels; ++c)
            if (c != b)
                ZVectorKernels::MulMulConstAdd(row, source[c], source[c], n, k2);
        det[b] = row;
    }
}

bool ZTransient::NeutralLinkedPair(ZTransientDetector& detector, float* const* inputs, float* const* outputs, int32_t n,
                                   int32_t channels, bool normal)
{
    // Two channels present, in step, and heard together by one detector signal (PrepareDetector's full link).
    if (channels != 2 || &detector != &detector_ || detector.GetChannelCount() != 2 || inputs == nullptr)
        return false;
    const int32_t base = sideChain.GetState() ? GetChannelsPerPort() : 0;
    const float* x0 = inputs[base];
    const float* x1 = inputs[base + 1];
    if (x0 == nullptr || x1 == nullptr || inputs[0] == nullptr || inputs[1] == nullptr ||
        !(linkChannels.GetEffectiveValue() > 0.99999))
        return false;
    const Derived& d = derived_;
    const bool firstWindowed = d.windowedPowerStage;
    const bool secondWindowed = d.windowedEnvelopeStage;
    // The rings are laid out for both channels since SetChannelCount gave the detector its two channels.
    if (!detector.ChannelsInStep())
        return false;
    // In passes of kMaxChunk, each pass's detector read before its outputs are written, as the general path.
    for (int32_t done = 0; done < n; done += kMaxChunk)
    {
        const int32_t m = std::min(kMaxChunk, n - done);
        if (firstWindowed)
            TrAdvanceLinkedPair<TrStage::Window, TrStage::Window>(detector, x0 + done, x1 + done, 0.5f, m);
        else if (secondWindowed)
            TrAdvanceLinkedPair<TrStage::Pole, TrStage::Window>(detector, x0 + done, x1 + done, 0.5f, m);
        else
            TrAdvanceLinkedPair<TrStage::Pole, TrStage::Pole>(detector, x0 + done, x1 + done, 0.5f, m);
        for (int32_t c = 0; c < 2; ++c)
        {
            if (!normal)
                signal::Zero(outputs[c] + done, m);
            else if (outputs[c] != inputs[c])
                signal::Copy(outputs[c] + done, inputs[c] + done, m);
        }
    }
    return true;
}

// Out of line: the neutral pair (most blocks) sets up none of the passes' stack rows.
[[gnu::noinline]] void ZTransient::ProcessPasses(ZTransientDetector& detector, float* const* inputs,
                                                 float* const* outputs, int32_t n, int32_t channels, bool neutral,
                                                 bool saturate, bool useTransformation, int32_t kind)
{
    const Derived& d = derived_;
    // One row more than the channels: silence for absent inputs.
    const int32_t chunk = std::min(kMaxChunk, TrkDetectorFloats / (channels + 1));
    alignas(32) float scratch[TrkDetectorFloats];
    alignas(32) float added[kMaxChunk];
    alignas(32) float dry[kMaxChunk];
    const float* det[ZAudioPlugin::kMaxChannels];
    const float* in[ZAudioPlugin::kMaxChannels];
    float* out[ZAudioPlugin::kMaxChannels];
    alignas(32) float silence[kMaxChunk];
    bool silent = false;
    for (int32_t done = 0; done < n; done += chunk)
    {
        const int32_t m = std::min(chunk, n - done);
        PrepareDetector(inputs, done, m, scratch, det);
        for (int32_t c = 0; c < channels; ++c)
        {
            const float* x = inputs != nullptr ? inputs[c] : nullptr;
            if (x == nullptr)
            {
                if (!silent)
                    signal::Zero(silence, kMaxChunk);
                silent = true;
                in[c] = silence;
            }
            else
                in[c] = x + done;
            out[c] = outputs[c] + done;
        }
        bool oneSignal = channels == detector.GetChannelCount();
        for (int32_t c = 1; c < channels && oneSignal; ++c)
            oneSignal = det[c] == det[0];
        if (!oneSignal)
            detector.MarkChannelsApart();
        const TrLoopArgs args{
            &d, &detector, &curve_, in, det, out, m, channels, float(saturation.GetEffectiveValue()), added, dry};
        if (neutral)
        {
            TrSelectNeutral(args, kind != int32_t(OutputKind::Difference));
            continue;
        }
        switch (kind)
        {
        case int32_t(OutputKind::Difference):
            TrSelectSaturation<TrOutput::Difference>(args, saturate, useTransformation);
            break;
        case int32_t(OutputKind::Transients):
            TrSelectSaturation<TrOutput::Transients>(args, saturate, useTransformation);
            break;
        default:
            TrSelectSaturation<TrOutput::Normal>(args, saturate, useTransformation);
            break;
        }
    }
}

void ZTransient::ProcessBlock(ZTransientDetector& detector, float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t channels = std::min(GetChannelCount(), detector.GetChannelCount());
    const Derived& d = derived_;
    if (transformationEnabled_)
    {
        // The editor changes the points under the envelope's lock; a block that meets it held keeps the curve
        // compiled last.
        const ZLockGuard lock = ZLockGuard::Try(transformation_.GetLock());
        if (lock.IsHeld())
            curve_.Build(transformation_);
    }
    const bool useTransformation = transformationEnabled_ && d.attackActive;
    const bool saturate = float(saturation.GetEffectiveValue()) > 1e-8f;
    const int32_t kind = output.GetIndex();
    // Every gain of the loop is exactly 1 (its ratio law without attack or sustain) and no saturation adds to it.
    const bool neutral = shortcuts_ && !saturate && d.levelIndependentMode && !d.attackActive && !d.sustainActive &&
                         kind != int32_t(OutputKind::Transients);

    const bool paired =
        neutral && n > 0 && outputs != nullptr &&
        NeutralLinkedPair(detector, inputs, outputs, n, channels, kind != int32_t(OutputKind::Difference));
    if (!paired && channels > 0 && n > 0 && outputs != nullptr)
        ProcessPasses(detector, inputs, outputs, n, channels, neutral, saturate, useTransformation, kind);
    else if (saturate)
        detector.shaper.mix = float(saturation.GetEffectiveValue());
    if (outputs != nullptr)
        ApplyGainRampInPlace(outputGain, outputs, n, double(float(d.gainCompensationFactor)));
}
