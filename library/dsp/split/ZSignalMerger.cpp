/*
 * Forms a signal T from two inputs in one of several modes and blends it into the second input in
 * place. Setup has to run first: it sizes the rings and windows and clears the state that each
 * channel carries from block to block. Process then cuts the block into pieces of at most kPiece
 * samples; for each channel ProcessPiece computes T from the still unmixed B, and MixChannel then
 * overwrites B. Mode 0 needs no state and goes straight to the mix.
 */
#include "library/dsp/split/ZSignalMerger.h"

#include "library/dsp/split/ZHilbertAllpass.h"
#include "library/kernels/ZArrayKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sig = platform::signal;

namespace
{
constexpr double kWindowPerDepth = 0.0045351473922902496;  // 200 / 44100: mode 6 window seconds at depth 1

// Rounds up to a power of two, because ReadCubic wraps its indices with a mask. A maxDelay of 441
// with a reach of 5 needs 887 slots and gets 1024.
int32_t RingLength(int32_t maxDelay, int32_t reach)
{
    const int32_t needed = std::max(2 * maxDelay, 1) + reach;
    int32_t r = 1;
    while (r < needed)
        r <<= 1;
    return r;
}

// Writes one sample into a ring; the write position then points at the slot after it.
inline void Push(ZDelayLine& line, float value)
{
    // Process hands back a delayed sample as well; it is dropped, since only the write and the
    // advance matter here.
    float old;
    line.Process(&value, &old, 1);
}

// NaN fails all three comparisons and becomes 0, so it can't reach the delay computed from A.
inline float Clamped(float a) { return a >= 1.0f ? 1.0f : a >= -1.0f ? a : (a < -1.0f ? -1.0f : 0.0f); }
}

// Rounds up to whole samples: 22050 Hz gives 220.5 and so 221.
int32_t MergerMaxDelay(double sampleRate) { return int32_t(std::ceil(sampleRate * 0.01)); }

ZSignalMerger::~ZSignalMerger()
{
    for (ZFilterCoefficients& section : hilbert_)
        section.ReleaseFusedPair();
}

void ZSignalMerger::Setup(int32_t channels, double sampleRate, int32_t mode, int32_t maxDelay, bool sincRead)
{
    channels_ = std::max(channels, 0);
    sampleRate_ = sampleRate;
    mode_ = mode;
    maxDelay_ = std::max(maxDelay, 0);
    sincRead_ = sincRead;
    setupFlag_ = sincRead;
    // The values above are stored even for mode 0, because Mix still needs the channel count.
    if (mode < 1 || mode > 7)
        return;

    state_.SetCount(channels_, false);
    while (state_.GetCount() < channels_)
    {
        // The unique_ptr keeps ownership until the slot is reserved, so a failure in Reserve does
        // not leak the channel.
        auto channel = std::make_unique<Channel>();
        state_.Reserve(state_.GetCount() + 1);
        state_.Add(channel.release());
    }
    if (mode == 4)
        ZHilbertAllpass::Design(hilbert_);
    // The longest window of mode 6 is prepared here, so that depth changes on the audio thread never allocate.
    windowLimit_ = std::max(int32_t(kWindowPerDepth * sampleRate), 0) + 1;
    const int32_t reach = sincRead ? 39 : 5;
    const int32_t length = RingLength(maxDelay_, reach);
    for (Channel* channel : state_)
    {
        std::fill(std::begin(channel->hilbertA), std::end(channel->hilbertA), ZFilterSectionState{});
        std::fill(std::begin(channel->hilbertB), std::end(channel->hilbertB), ZFilterSectionState{});
        channel->windowA.Free();
        channel->windowB.Free();
        if (mode == 6)
        {
            for (ZDelayLine* window : {&channel->windowA, &channel->windowB})
            {
                window->SetLength(2 * windowLimit_);  // room for a rotation at the longest window
                window->SetDelay(1);
            }
        }
        channel->syncPrevA = channel->syncPrevB = 0.0f;
        channel->syncCounter = channel->syncDelay = 0.0;

        Ring& ring = channel->ring;
        ring.line.Free();
        ring.line.SetLength(length);
        // Reads reach back up to 2 * maxDelay samples from the start, so slots not yet written
        // must hold silence.
        sig::Zero(ring.line.GetStorage(), length);
        ring.reach = reach;
        ring.usable = length - reach;
        ring.sinc = sincRead;
        ring.length = double(length);
        // The write position is one past the newest sample. For the cubic read this offset is
        // length - 3, two samples behind the newest, which leaves room for the two points read
        // after it; for the sinc read it is length - 20.
        ring.readOffset = double(length - reach + reach / 2);
    }
}

// B is scaled by min(2 - |mix|, 1) and T by mix limited to -1 .. 1. A mix of 0.5 gives B + 0.5 T,
// 1.5 gives 0.5 B + T, and -1 subtracts T.
void ZSignalMerger::MixChannel(const float* t, float* b, int32_t n, double mix, double mixStep, bool mixRamp)
{
    if (mixRamp)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            // Computed from the index rather than summed up, so rounding errors don't build up
            // within a piece.
            const double m = mix + double(i) * mixStep;
            b[i] = float(std::min(2.0 - std::abs(m), 1.0)) * b[i] + float(std::clamp(m, -1.0, 1.0)) * t[i];
        }
        return;
    }
    // The constant amounts 0, 1 and 2 take shortcuts that match the general gains below.
    if (std::abs(mix) < 1e-10)
        return;
    if (std::abs(mix - 1.0) < 1e-10)
    {
        sig::Add(b, b, t, n);
        return;
    }
    if (std::abs(mix - 2.0) < 1e-10)
    {
        sig::Move(b, t, n);
        return;
    }
    const float gainB = float(std::min(2.0 - std::abs(mix), 1.0));
    const float gainT = float(std::clamp(mix, -1.0, 1.0));
    if (!(std::abs(gainB - 1.0f) < 1e-10f))
        sig::MulC(b, b, n, gainB);
    ZVectorKernels::MulConstAdd(b, t, n, gainT);
}

void ZSignalMerger::Mix(const float* const* t, float* const* b, int32_t n, int32_t offset, double mix, double mixStep,
                        bool mixRamp) const
{
    for (int32_t c = 0; c < channels_; ++c)
        MixChannel(t[c], b[c] + offset, n, mix, mixStep, mixRamp);
}

float ZSignalMerger::ReadCubic(const Ring& ring, double x)
{
    const int32_t length = ring.line.GetSize();
    if (length <= 0)
        return 0.0f;
    const int32_t mask = length - 1;
    // With x no lower than -2 * maxDelay, y stays positive, so truncation rounds down and f lies
    // in 0 .. 1. In a ring of 1024, x = -10.25 gives y = 1010.75: three quarters of the way from
    // the sample 13 behind the newest to the one 12 behind, a delay of 12.25.
    const double y = x + ring.readOffset;
    const double whole = std::trunc(y);
    const int32_t j = int32_t(whole) + ring.line.GetPosition() + length;
    const float f = float(y - whole);
    const float* p = ring.line.GetStorage();
    const float sm1 = p[(j - 1) & mask], s0 = p[j & mask], s1 = p[(j + 1) & mask], s2 = p[(j + 2) & mask];
    // Catmull-Rom.
    return ((2.0f * s1 + sm1 + (-5.0f * s0 - s2 + (s2 - sm1 + 3.0f * (s0 - s1)) * f) * 0.5f) * f + (s1 - sm1) * 0.5f) *
               f +
           s0;
}

float ZSignalMerger::ReadSinc(const Ring& ring, double x)
{
    const double y = x + ring.readOffset;
    const double whole = std::trunc(y);
    return ring.line.ReadSinc(int32_t(whole) + ring.line.GetPosition(), y - whole);
}

void ZSignalMerger::Process(const float* const* a, float* const* b, int32_t n, double mixStart, double mixStep,
                            bool mixRamp, double depthStart, double depthStep, bool depthRamp)
{
    if (n <= 0)
        return;
    if (mode_ == 0)
    {
        Mix(a, b, n, 0, mixStart, mixStep, mixRamp);
        return;
    }
    // Other modes have no defined result; B stays as it is.
    if (mode_ < 1 || mode_ > 7 || state_.GetCount() < channels_)
        return;
    alignas(32) float t[kPiece];
    double mix = mixStart;
    double depth = depthStart;
    for (int32_t offset = 0; offset < n; offset += kPiece)
    {
        const int32_t k = std::min(kPiece, n - offset);
        for (int32_t c = 0; c < channels_; ++c)
        {
            ProcessPiece(c, a[c] + offset, b[c] + offset, k, depth, depthStep, depthRamp, t);
            MixChannel(t, b[c] + offset, k, mix, mixStep, mixRamp);
        }
        // Advanced after the channel loop so that all channels share the same ramp. The steps are
        // added whatever the flags say, so a constant value needs a step of 0.
        mix += double(k) * mixStep;
        depth += double(k) * depthStep;
    }
}

void ZSignalMerger::ProcessPiece(int32_t channel, const float* a, float* b, int32_t k, double depth, double depthStep,
                                 bool depthRamp, float* t)
{
    Channel& ch = *state_[channel];
    switch (mode_)
    {
    case 1:
    case 2:
    {
        // A is clamped sample by sample: the caller's buffer stays as it is.
        Ring& ring = ch.ring;
        const double reach = -2.0 * double(maxDelay_);
        double d = depth;
        for (int32_t i = 0; i < k; ++i)
        {
            Push(ring.line, b[i]);
            const double av = double(Clamped(a[i]));
            const double span = double(maxDelay_) * d;
            // With maxDelay 441 and depth 1, mode 1 maps A = 1, 0, -1 to x = 0, -441, -882, while
            // mode 2 maps abs(A) = 0 and 1 to 0 and -882.
            double x = mode_ == 1 ? av * span - span : -std::abs(av) * 2.0 * span;
            x = std::clamp(x, reach, 0.0);  // within the ring whatever the depth
            t[i] = ring.sinc ? ReadSinc(ring, x) : ReadCubic(ring, x);
            if (depthRamp)
                d += depthStep;
        }
        break;
    }
    case 3:
        sig::Mul(t, a, b, k);
        break;
    case 4:
    {
        // Both chains of both inputs; T = Aq Bp + Ap Bq holds only the sum frequencies.
        alignas(32) float ap[kPiece], aq[kPiece], bp[kPiece];
        // The fourth buffer is t itself. This works because the final loop reads bq[i] before it
        // writes t[i].
        float* bq = t;
        sig::Copy(ap, a, k);
        sig::Copy(aq, a, k);
        sig::Copy(bp, b, k);
        sig::Copy(bq, b, k);
        for (int32_t s = 0; s < 8; s += 2)
        {
            // Both inputs share the coefficients but keep separate memories. With Q = cos and P =
            // sin, the product sum below is cos a sin b + sin a cos b = sin(a + b).
            ZVectorKernels::Biquad(&hilbert_[s], &ch.hilbertA[s], ap, ap, k);
            ZVectorKernels::Biquad(&hilbert_[s + 1], &ch.hilbertA[s + 1], aq, aq, k);
            ZVectorKernels::Biquad(&hilbert_[s], &ch.hilbertB[s], bp, bp, k);
            ZVectorKernels::Biquad(&hilbert_[s + 1], &ch.hilbertB[s + 1], bq, bq, k);
        }
        for (int32_t i = 0; i < k; ++i)
            t[i] = aq[i] * bp[i] + ap[i] * bq[i];
        break;
    }
    case 5:
        for (int32_t i = 0; i < k; ++i)
            t[i] = std::max(a[i], b[i]);
        break;
    case 6:
    {
        const double window = depth * kWindowPerDepth * sampleRate_;
        // Truncated as a signed count; depths above 1 keep the longest window prepared in Setup.
        const int32_t base = std::isnan(window) ? 0 : int32_t(std::clamp(window, -1.0e9, double(windowLimit_)));
        // At 48000 Hz, depth 0.5 gives a window of about 108.8, so base 108 and length 109; depth
        // 1 gives 218, which equals windowLimit_.
        const int32_t length = std::clamp(base + 1, 1, windowLimit_);
        ch.windowA.SetDelay(length);
        ch.windowB.SetDelay(length);
        // The length is at least 1, so the divisor can't be 0; a length of 218 gives 1 / 14.
        const float scale = 1.0f / float(std::floor(std::sqrt(double(length))));
        for (int32_t i = 0; i < k; ++i)
        {
            Push(ch.windowA, std::abs(a[i]));
            Push(ch.windowB, b[i]);
            // Both windows have had the same lengths and pushes, so equal slots hold samples of
            // the same instant and their order doesn't affect the sum. A negative base silences T,
            // yet the pushes go on and keep the history current.
            t[i] = base < 0 ? 0.0f : sig::Dot(ch.windowA.GetStorage(), ch.windowB.GetStorage(), length) * scale;
        }
        break;
    }
    case 7:
    {
        Ring& ring = ch.ring;
        const double limit = -2.0 * double(maxDelay_);
        for (int32_t i = 0; i < k; ++i)
        {
            const float av = a[i], bv = b[i];
            // The counter runs downwards from the rising crossing of A. If A crosses at sample 100
            // and B at 130, it stands at -30 by then, and T reads A from 30 samples back plus the
            // base delay.
            if (ch.syncPrevA < 0.0f && av >= 0.0f)
                ch.syncCounter = 0.0;
            if (ch.syncPrevB < 0.0f && bv >= 0.0f)
                ch.syncDelay = std::max(ch.syncCounter, limit);
            else
                ch.syncCounter -= 1.0;
            Push(ring.line, av);
            // The delay is a whole number of samples, so the fraction is 0 and the cubic read
            // returns the stored sample unchanged.
            t[i] = ReadCubic(ring, ch.syncDelay);
            ch.syncPrevA = av;
            ch.syncPrevB = bv;
        }
        break;
    }
    default:
        sig::Zero(t, k);
        break;
    }
}
