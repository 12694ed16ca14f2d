/*
 * Merges an input x into a running signal y, channel by channel. Process cuts the block into
 * chunks; for each channel Merge derives a wet signal m from x and y in the current mode, and
 * MixWet blends m into y. Prepare must come first, as it sizes the buffers and leaves mode 0, in
 * which Process does nothing; Configure then selects a mode and resets the state that mode uses.
 * Delay line, filter states and product window are kept per channel and carry over from chunk to
 * chunk.
 */
#include "library/modular/ZMixerMerger.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZArrayKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace sig = platform::signal;

namespace
{
constexpr double kMergerPi = 3.141592653589793;
constexpr double kMergerDesignRate = 44100.0;
}  // namespace

// Rows 0, 2, 4, 6 form one all-pass chain and rows 1, 3, 5, 7 the other, so the order of the rows
// matters. The first column is a centre frequency in Hz for a rate of 44100; the second goes to
// the filter design unchanged.
const double ZMixerMerger::kSections[8][2] = {
    {11629.519168, 0.089854}, {14284.124297, 0.186869}, {13678.52373, 0.282245}, {16529.744963, 0.106929},
    {10391.091572, 0.365443}, {15265.468762, 0.432385}, {72.411621, 0.289566},   {222.787805, 0.342432}};

void ZMixerMerger::DesignAllPass(ZFilterCoefficients* sections, double sampleRate)
{
    for (int32_t s = 0; s < 8; ++s)
    {
        // The bilinear design puts a section's analog centre at 2 fs tan(pi f / fs): keep that centre.
        const double f = kSections[s][0];
        // At 44100 Hz the formula gives f back. At 88200 Hz the first centre, 11629.5 Hz, moves to
        // about 14010 Hz.
        const double warped = sampleRate / kMergerPi *
                              std::atan(kMergerDesignRate / sampleRate * std::tan(kMergerPi * f / kMergerDesignRate));
        ZFilterDesign::Design(sections[s], ZFilterType::AllPass, 0.0, warped, sampleRate, kSections[s][1]);
    }
}

void ZMixerMerger::Prepare(int32_t channels, double sampleRate, bool sinc)
{
    channels_ = std::max(channels, 0);
    sampleRate_ = sampleRate;
    sinc_ = sinc;
    mode_ = 0;
    // At 44100 Hz this is 441 samples. The ring then needs 2 * 441 + 5 - 1 = 886 and gets 1024.
    tenMs_ = int32_t(std::ceil(sampleRate * 0.01));
    const int32_t reserve = sinc ? 39 : 5;
    // The smallest power of two above max(2L, 1) + R - 1.
    const int32_t needed = std::max(2 * tenMs_, 1) + reserve - 1;
    ringLength_ = 1;
    while (ringLength_ <= needed)
        ringLength_ <<= 1;
    // Relative to the write position this is -3 (5 / 2 - 5), or -20 with sinc. The newest sample
    // lies at -1, so reading at offset 0 is 2 or 19 samples late, which leaves the interpolation
    // the newer neighbours it needs.
    readBase_ = double(ringLength_ - reserve + reserve / 2);
    DesignAllPass(sections_, sampleRate > 0 ? sampleRate : kMergerDesignRate);
    windowLimit_ = std::max(int32_t(kWindowPerDepth * sampleRate), 0) + 1;
    int32_t products = 1;
    // A power of two lets the history be indexed with a mask; it holds at least the longest
    // window.
    while (products < windowLimit_)
        products <<= 1;
    productMask_ = products - 1;

    while (int32_t(state_.size()) > channels_)
        state_.pop_back();
    while (int32_t(state_.size()) < channels_)
        state_.push_back(std::make_unique<Channel>());
    for (auto& channel : state_)
    {
        // A line of the right size keeps its memory and its old content; Configure clears it when
        // a delay mode is chosen.
        if (channel->line.GetSize() != ringLength_)
        {
            channel->line.Free();
            channel->line.SetLength(ringLength_);
        }
        // A set-up forgets the convolution's window too (the mode switches keep it): same-sized, it would still
        // hold the products of the signal before, at this rate or another.
        channel->products.assign(size_t(products), 0.0);
        channel->count = 0;
        channel->sum = 0.0;
        channel->window = 1;
    }
}

void ZMixerMerger::Configure(int32_t mode)
{
    mode_ = mode;
    for (auto& channel : state_)
    {
        // Only the state of the chosen mode is reset, without allocating, as the mixer calls this
        // while processing. Modes 3 and 5 work sample by sample and have nothing to reset.
        switch (mode)
        {
        case 1:
        case 2:
        case 7:
            sig::Zero(channel->line.GetStorage(), channel->line.GetSize());
            channel->write = 0;
            channel->previousModulator = channel->previousCarrier = 0.0f;
            channel->counter = channel->readDelay = 0.0;
            break;
        case 4:
            std::fill(std::begin(channel->carrier), std::end(channel->carrier), ZFilterSectionState{});
            std::fill(std::begin(channel->modulator), std::end(channel->modulator), ZFilterSectionState{});
            break;
        case 6:
            // The windows keep their content: only the sum is made exact again.
            SumWindow(*channel);
            break;
        default:
            break;
        }
    }
}

void ZMixerMerger::MixWet(const float* m, float* y, int32_t c, double start, double step, bool ramping)
{
    // Wet is w limited to -1 .. 1 and dry is min(2 - |w|, 1): w = 0.5 adds half of m to the full
    // y, w = 1.5 adds all of m to half of y, and w = -2 leaves -m alone.
    if (ramping)
    {
        for (int32_t i = 0; i < c; ++i)
        {
            const double w = start + double(i) * step;
            y[i] = float(std::clamp(w, -1.0, 1.0)) * m[i] + float(std::min(2.0 - std::fabs(w), 1.0)) * y[i];
        }
        return;
    }
    // The three shortcuts are that formula at rest: 0 leaves y as it is, 1 adds m to it, 2
    // replaces it by m.
    if (std::fabs(start) < 1e-10)
        return;
    if (std::fabs(start - 1.0) < 1e-10)
    {
        sig::Add(y, y, m, c);
        return;
    }
    if (std::fabs(start - 2.0) < 1e-10)
    {
        sig::Move(y, m, c);
        return;
    }
    const float dry = float(std::min(2.0 - std::fabs(start), 1.0));
    const float wet = float(std::clamp(start, -1.0, 1.0));
    // For |w| up to 1 the dry share is 1 and needs no pass. The scaling has to come before m is
    // added, or it would scale the wet part as well.
    if (std::fabs(double(dry) - 1.0) >= 1e-10)
        sig::MulC(y, y, c, dry);
    ZVectorKernels::MulConstAdd(y, m, c, wet);
}

float ZMixerMerger::Read(const Channel& channel, double offset, bool sinc) const
{
    // The offset is zero or negative, in samples. With a base of 1021, an offset of -0.25 gives
    // 1020.75: t = 0.75 of the way from sample 1020 to the newer 1021, both counted from the write
    // position.
    const double p = offset + readBase_;
    const double whole = std::floor(p);
    const double t = p - whole;
    const int32_t i = int32_t(whole) + channel.write;
    if (sinc)
        return channel.line.ReadSinc(i & (ringLength_ - 1), t);
    const int32_t mask = ringLength_ - 1;
    const float* b = channel.line.GetStorage();
    const float ym1 = b[(i - 1) & mask], y0 = b[i & mask], y1 = b[(i + 1) & mask], y2 = b[(i + 2) & mask];
    const float f = float(t);
    // Catmull-Rom, in single precision.
    return y0 + f * (0.5f * (y1 - ym1) +
                     f * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 + f * (0.5f * (y2 - ym1) + 1.5f * (y0 - y1))));
}

void ZMixerMerger::SumWindow(Channel& channel)
{
    const int32_t mask = int32_t(channel.products.size()) - 1;
    double sum = 0.0;
    // count is the slot written next, so the newest product is at count - 1. Before the window has
    // filled, the index wraps to slots that Prepare set to zero.
    for (int32_t j = 1; j <= channel.window; ++j)
        sum += channel.products[size_t((channel.count - j) & mask)];
    channel.sum = sum;
}

double ZMixerMerger::DirectWindowSum(int32_t index) const
{
    // Works on a copy so that the running sum stays as it is, for comparison with it. Copying the
    // history allocates.
    Channel copy;
    copy.products = state_[size_t(index)]->products;
    copy.count = state_[size_t(index)]->count;
    copy.window = state_[size_t(index)]->window;
    SumWindow(copy);
    return copy.sum;
}

void ZMixerMerger::SetWindow(Channel& channel, int32_t window)
{
    if (window == channel.window)
        return;
    // The history is longer than the current window may be, so a window can grow at once; its sum
    // is then taken afresh.
    channel.window = window;
    SumWindow(channel);
}

void ZMixerMerger::Merge(Channel& ch, float* x, const float* y, float* m, int32_t c, double depth, double depthStep,
                         bool depthRamping)
{
    // The result goes to m alone, because MixWet still needs the unchanged y.
    const int32_t mask = ringLength_ - 1;
    float* ring = ch.line.GetStorage();
    const double length = double(tenMs_);
    switch (mode_)
    {
    case 1:
    case 2:
    {
        const double reach = -2.0 * length;
        for (int32_t i = 0; i < c; ++i)
        {
            const double d = depthRamping ? depth + double(i) * depthStep : depth;
            // The sample steers the read position, so it is limited first; this changes the
            // caller's buffer.
            x[i] = std::clamp(x[i], -1.0f, 1.0f);
            ring[ch.write] = y[i];
            ch.write = (ch.write + 1) & mask;
            // With d = 1 and a length of 441, mode 1 maps x = 1, 0, -1 to offsets 0, -441, -882:
            // silence sits in the middle of the sweep. Mode 2 maps silence to 0 and both extremes
            // to -882.
            const double offset =
                mode_ == 1 ? d * length * (double(x[i]) - 1.0) : -std::fabs(double(x[i])) * d * 2.0 * length;
            m[i] = Read(ch, std::clamp(offset, reach, 0.0), sinc_);
        }
        break;
    }
    case 3:
        sig::Mul(m, x, y, c);
        break;
    case 4:
    {
        // Carrier through the odd chain (a) and the even chain (t), modulator through the odd chain (sx) and the
        // even chain (r): m = r a + sx t keeps the sum frequencies only.
        alignas(32) float a[kChunk], t[kChunk], sx[kChunk];
        // r borrows m to save an array. That works because the last loop reads r[i] before it
        // writes m[i].
        float* r = m;
        for (int32_t s = 0; s < 8; s += 2)
        {
            ZVectorKernels::Biquad(&sections_[s + 1], &ch.carrier[s + 1], s == 0 ? y : a, a, c);
            ZVectorKernels::Biquad(&sections_[s], &ch.carrier[s], s == 0 ? y : t, t, c);
            ZVectorKernels::Biquad(&sections_[s + 1], &ch.modulator[s + 1], s == 0 ? x : sx, sx, c);
            ZVectorKernels::Biquad(&sections_[s], &ch.modulator[s], s == 0 ? x : r, r, c);
        }
        for (int32_t i = 0; i < c; ++i)
            m[i] = r[i] * a[i] + sx[i] * t[i];
        break;
    }
    case 5:
        for (int32_t i = 0; i < c; ++i)
            m[i] = std::max(y[i], x[i]);
        break;
    case 6:
    {
        // Depth is taken once per chunk here, at its start; its ramp is not followed inside the
        // chunk.
        const double span = std::trunc(depth * kWindowPerDepth * sampleRate_);
        const bool silent = !(span >= 0.0);
        const int32_t window = silent ? 1 : int32_t(std::min(span, double(windowLimit_ - 1))) + 1;
        SetWindow(ch, window);
        // The window is at least 1, so the divisor is too. A window of 10 gives 1 / 3.
        const float scale = float(1.0 / std::trunc(std::sqrt(double(window))));
        const int64_t productMask = int64_t(ch.products.size()) - 1;
        double* products = ch.products.data();
        for (int32_t i = 0; i < c; ++i)
        {
            const double product = double(std::fabs(x[i])) * double(y[i]);
            // The product leaving the window is read before the new one is stored: when the window
            // fills the whole history, both use the same slot.
            const double old = products[(ch.count - window) & productMask];
            products[ch.count & productMask] = product;
            ++ch.count;
            // Adding and subtracting gathers rounding errors in the running sum, so it is replaced
            // by an exact one at regular counts.
            if ((ch.count & (kRecomputePeriod - 1)) == 0)
                SumWindow(ch);
            else
                ch.sum += product - old;
            m[i] = silent ? 0.0f : float(ch.sum) * scale;
        }
        break;
    }
    case 7:
    {
        const double limit = -2.0 * length;
        for (int32_t i = 0; i < c; ++i)
        {
            // The counter is 0 at a rising crossing of x and falls by one per sample. If x crosses
            // at sample 0 and y at sample 3, readDelay becomes -3 and the output starts again at
            // x's crossing, then runs on at that fixed delay.
            if (ch.previousModulator < 0.0f && x[i] >= 0.0f)
                ch.counter = 0.0;
            const double u = ch.counter;
            ch.counter = u - 1.0;
            if (ch.previousCarrier < 0.0f && y[i] >= 0.0f)
            {
                ch.readDelay = std::max(u, limit);
                ch.counter = u;
            }
            ring[ch.write] = x[i];
            ch.write = (ch.write + 1) & mask;
            // The offsets are whole numbers in this mode, so the interpolation returns the stored
            // sample itself and sinc reading is not needed; the base position still gives the same
            // latency.
            m[i] = Read(ch, ch.readDelay, false);
            ch.previousModulator = x[i];
            ch.previousCarrier = y[i];
        }
        break;
    }
    default:
        sig::Zero(m, c);
        break;
    }
}

void ZMixerMerger::Process(float* const* x, float* const* y, int32_t n, double dryWetStart, double dryWetStep,
                           bool dryWetRamping, double depthStart, double depthStep, bool depthRamping)
{
    if (n <= 0 || mode_ < 1 || mode_ >= kModes)
        return;
    const int32_t channels = std::min(channels_, int32_t(state_.size()));
    alignas(32) float m[kChunk];
    for (int32_t offset = 0; offset < n; offset += kChunk)
    {
        const int32_t c = std::min(kChunk, n - offset);
        for (int32_t k = 0; k < channels; ++k)
        {
            Merge(*state_[size_t(k)], x[k] + offset, y[k] + offset, m, c, depthStart, depthStep, depthRamping);
            MixWet(m, y[k] + offset, c, dryWetStart, dryWetStep, dryWetRamping);
        }
        // The ramps advance after all channels are done, so that each channel of a chunk gets the
        // same values.
        dryWetStart += double(c) * dryWetStep;
        depthStart += double(c) * depthStep;
    }
}
