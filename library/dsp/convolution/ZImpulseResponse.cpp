/*
 * Compares the energy of a fixed noise before and after filtering it with an impulse response,
 * inside one pooled block cut into three stretches of d floats. The noise is weighted and measured
 * first, because the transforms then overwrite it with the convolved noise, and the weighted
 * stretch is used again for the second measurement. Both runs pass the same filters from zeroed
 * states over the same last samples, so their ratio reflects the response.
 */
#include "library/dsp/convolution/ZImpulseResponse.h"

#include "library/core/ZRandomState.h"
#include "library/core/containers/ZPooledBlock.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZFilterKernels.h"
#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalComplex.h"

#include <algorithm>
#include <cmath>

namespace sig = platform::signal;

namespace
{
constexpr int32_t kLargestFFT = 1 << 23;

// Fills n with the pink noise every call uses: white noise from the 48-bit generator seeded with 0 through the
// six-pole pink filter, at -17 dB.
void PinkNoise(float* n, int32_t count)
{
    uint64_t state = 0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0;
    for (int32_t i = 0; i < count; ++i)
    {
        state = ZRandomState::Step(state);
        const uint32_t u = uint32_t(state >> 16);
        // Maps u = 0 to -1; the top value would give exactly 1, so it wraps to -1 and w stays
        // below 1.
        const double w = u == 0xFFFFFFFFu ? -1.0 : 2.0 * double(u) / 4294967295.0 - 1.0;
        b0 = 0.99886 * b0 + 0.0555179 * w;
        b1 = 0.99332 * b1 + 0.0750759 * w;
        b2 = 0.969 * b2 + 0.153852 * w;
        b3 = 0.8665 * b3 + 0.3104856 * w;
        b4 = 0.55 * b4 + 0.5329522 * w;
        b5 = -0.7616 * b5 - 0.016898 * w;
        n[i] = float(0.1412537544622754 * (b0 + b1 + b2 + b3 + b4 + b5 + 0.652126 * w));
    }
}

// The K-weighting pre-filter (an approximation of the one of ITU-R BS.1770) from zeroed states.
void KWeight(double sampleRate, const float* in, float* out, int32_t n)
{
    ZFilterCoefficients sections[2];
    ZFilterDesign::DesignKWeighting(sections, sampleRate);
    ZFilterSectionState states[2] = {};
    ZVectorKernels::BiquadCascade(sections, states, 2, in, out, n, false);
}

double Energy(const float* x, int32_t n) { return n < 1 ? 0.0 : double(sig::Dot(x, x, n)); }
}

double ZImpulseResponse::ComputeLoudnessGain(double sampleRate, const float* response, int32_t length,
                                             int32_t noiseKind)
{
    (void)noiseKind;  // pink noise is the only kind
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!(sampleRate >= 1.0) || response == nullptr || length < 1)
        return 1.0;
    // Summed in double, where a huge length or rate cannot overflow before the limit check: 10000
    // samples at 48000 Hz give 154000, which the loop below rounds up to d = 262144.
    const double total = double(length) + std::trunc(3.0 * sampleRate);
    if (total > double(kLargestFFT))
        return 1.0;
    int32_t d = int32_t(total);
    if (d > 2)
    {
        int32_t p = 1;
        while (p < d)
            p <<= 1;
        d = p;
    }
    // For 10000 samples at 48000 Hz the measurement starts at 262144 - 48000 = 214144, far past
    // the first 9999 samples that the circular convolution wraps.
    const int32_t m = std::max(int32_t(sampleRate), length);  // the measured stretch: the last m samples

    ZPooledBlock* block = AllocPooledBlock(int32_t(3 * size_t(d) * sizeof(float)));
    // Returns the block on every way out, including the early returns below.
    struct Release
    {
        ZPooledBlock*& block;
        ~Release() { FreePooledBlock(block); }
    } release{block};
    float* noise = static_cast<float*>(block->data);
    float* weighted = noise + d;
    float* impulse = weighted + d;

    PinkNoise(noise, d);
    KWeight(sampleRate, noise, weighted, d);
    const double dry = Energy(weighted + (d - m), m);

    ZRealFFT fft;
    if (!fft.SetSize(d))
        return 1.0;
    sig::Copy(impulse, response, length);
    sig::Zero(impulse + length, d - length);
    fft.Forward(impulse);
    fft.Forward(noise);
    sig::MulPerm(noise, noise, impulse, d);
    fft.Inverse(noise);  // the circular convolution of the noise with the response
    if (std::abs(double(fft.outputScale) - 1.0) >= 1e-10)
        sig::MulC(noise, noise, d, fft.outputScale);

    KWeight(sampleRate, noise, weighted, d);
    const double wet = Energy(weighted + (d - m), m);
    const float wetRoot = std::sqrt(float(wet));
    // Negated so that NaN, as well as silence, ends here before the division.
    if (!(wetRoot > 1e-10f))
        return 1.0;
    return double(std::sqrt(float(dry)) / wetRoot);
}
