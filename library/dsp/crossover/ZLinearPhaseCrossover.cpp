/*
 * Designs one FIR filter per band by two routes, both taking the tap count a that FIRSize works
 * out. DesignSinc starts from low-passes of a / 2 taps and forms the bands by complement and
 * product. DesignFromAnalog records the impulse response of each analog band chain and strips its
 * phase. Both first fit the filter list to the band count and bring each spectrum up to date after
 * the taps change.
 */
#include "library/dsp/crossover/ZLinearPhaseCrossover.h"

#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

int32_t RoundToPowerOfTwo(double value)
{
    // The negated test also catches NaN, which then fails the second test and gives 0.
    if (!(value >= 3.0))
        return value > 0.0 ? int32_t(value) : 0;
    const double clamped = std::min(value, double(1 << 30));
    const int32_t p = int32_t(std::bit_ceil(uint32_t(std::ceil(clamped))));
    // 1882 lies 166 from 2048 and 858 from 1024, so it gives 2048; 96 is 32 from both 128 and 64,
    // and the tie gives 64.
    return std::fabs(clamped - double(p)) < std::fabs(double(p) / 2.0 - clamped) ? p : p / 2;
}

int32_t ZLinearPhaseCrossover::FIRSize(int32_t type, int32_t slope, double sampleRateHz)
{
    if (type == kAnalogLP)
    {
        // Slope 4 gives 2048 taps at 48 kHz and slope 7 gives 8192. Without the floor of 4, slope
        // 3 would come out as 0 taps.
        const double taps = double(std::max(slope, 4)) * 2048.0 - 6144.0;
        return RoundToPowerOfTwo(std::round(taps * sampleRateHz / 48000.0));
    }
    return RoundToPowerOfTwo(std::round(sampleRateHz * 2048.0 / 48000.0));
}

void ZLinearPhaseCrossover::SetBandCount(int32_t n)
{
    while (filters_.GetCount() > n)
        filters_.RemoveAt(filters_.GetCount() - 1, false, false);
    while (filters_.GetCount() < n)
        filters_.Add(new ZFFTFilter());
}

void ZLinearPhaseCrossover::DelayKernel(ZFFTFilter& filter, int32_t count)
{
    float* h = filter.MutableKernel();
    const int32_t length = filter.GetKernelLength();
    if (count <= 0 || count >= length)
        return;
    // The ranges overlap, hence Move. The last count taps fall off the end, so the kernel must
    // have been lengthened beforehand.
    platform::signal::Move(h + count, h, length - count);
    platform::signal::Zero(h, count);
}

void ZLinearPhaseCrossover::DesignSinc(int32_t n, const double* limitsHz, double sampleRateHz, int32_t a, bool hybrid)
{
    n = std::max(n, 1);
    SetBandCount(n);
    const int32_t c = a / 2;
    const double fs = double(float(sampleRateHz));
    if (n == 1)
    {
        // One band: a unit impulse at the shared centre delay.
        ZFFTFilter& only = *filters_[0];
        only.SetKernelLength(0);
        only.SetKernelLength(a);
        only.MutableKernel()[a / 2] = 1.0f;
        only.UpdateSpectrum();
        return;
    }
    for (int32_t j = 0; j + 1 < n; ++j)
    {
        const double f = double(float(limitsHz[j]));
        filters_[j]->DesignLowPass(f, fs, c, hybrid ? f : 0.0, true);
    }
    // The top band is the complement of the last low-pass.
    {
        const double f = double(float(limitsHz[n - 2]));
        filters_[n - 1]->DesignLowPass(f, fs, c, hybrid ? f : 0.0, true);
        filters_[n - 1]->InvertToHighPass();
    }
    // Middle bands, from the top down so that filter j - 1 is still a plain low-pass when it is used.
    for (int32_t j = n - 2; j >= 1; --j)
    {
        ZFFTFilter& band = *filters_[j];
        band.SetKernelLength(a);
        band.UpdateSpectrum();
        band.MultiplyByComplement(*filters_[j - 1]);
    }
    // The edge bands are single half-length filters, so they need a / 4 extra delay to line up
    // with the middle bands, which are products of two. Band 0 has to wait until here because the
    // loop above still uses it as a short low-pass. With two bands that loop does not run and only
    // this step applies.
    for (ZFFTFilter* edge : {filters_[n - 1], filters_[0]})
    {
        edge->SetKernelLength(a);
        DelayKernel(*edge, a / 4);
        edge->UpdateSpectrum();
    }
}

void ZLinearPhaseCrossover::DesignFromAnalog(int32_t n, const ZAnalogCrossover& analog, int32_t a)
{
    n = std::max(n, 1);
    SetBandCount(n);
    ZCrossoverBank bank;
    bank.SetBandCount(analog.GetBandCount());
    response_.SetCount(std::max(a, 1));
    for (int32_t i = 0; i < n; ++i)
    {
        ZFFTFilter& filter = *filters_[i];
        filter.SetKernelLength(0);
        // Only h[0] is written before the chain runs, so the length passes through 0 to drop the
        // taps of an earlier design.
        filter.SetKernelLength(a);
        float* h = filter.MutableKernel();
        h[0] = 1.0f;
        analog.RunBandChain(bank, i, h, h, a);
        if (2 * a >= 8)
        {
            auxiliary_.SetSize(a);
            float* r = response_.Items();
            platform::signal::Copy(r, h, a);
            auxiliary_.Forward(r);
            // Zero phase: every bin keeps its magnitude only.
            for (int32_t k = 1; k < a / 2; ++k)
            {
                const double re = r[2 * k];
                const double im = r[2 * k + 1];
                const double power = re * re + im * im;
                r[2 * k] = power < double(FLT_MIN) ? 0.0f : float(std::sqrt(power));
                r[2 * k + 1] = 0.0f;
            }
            auxiliary_.Inverse(r);
            if (std::fabs(auxiliary_.outputScale - 1.0f) >= 1e-10f)
                platform::signal::MulC(r, r, a, auxiliary_.outputScale);
            // Halves swapped: the zero-phase response becomes a kernel centred at a / 2.
            platform::signal::Copy(h, r + a / 2, a - a / 2);
            // With a = 8 the kernel is r[4..7] followed by r[0..3], which puts the peak r[0] at
            // h[4].
            platform::signal::Copy(h + (a - a / 2), r, a / 2);
        }
        filter.UpdateSpectrum();
    }
}
