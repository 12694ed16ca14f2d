#include "library/dsp/shaping/ZAmpSaturator.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZArrayKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kPiece = 1024;
}

void ZChebyshevShaper::Process(float* samples, int32_t count) const
{
    const double c[6] = {0.0, c1, c2, c3, c4, c5};
    int32_t terms = 0;
    for (int32_t k = 1; k <= 5; ++k)
        if (std::fabs(c[k]) > 1e-8)
            terms = k;
    if (terms == 0)
    {
        platform::signal::Zero(samples, count);
        return;
    }
    if (terms == 1)
    {
        platform::signal::MulC(samples, samples, count, float(inputGain * c1));
        return;
    }
    const float g = float(inputGain);
    const float k1 = float(c1);
    const float k2 = float(c2);
    const float k3 = float(c3);
    const float k4 = float(c4);
    const float k5 = float(c5);
    float u[kPiece];
    float previous[kPiece];
    float current[kPiece];
    for (int32_t done = 0; done < count;)
    {
        const int32_t n = std::min(count - done, kPiece);
        float* y = samples + done;
        platform::signal::MulC(y, y, n, g);
        ZVectorKernels::Clamp(u, y, n, -1.0f, 1.0f);
        platform::signal::MulC(y, y, n, k1);
        // T1 = u, T2 = 2u^2 - 1, T(k+1) = 2u Tk - T(k-1); even terms shifted by their value at 0.
        platform::signal::Copy(previous, u, n);
        for (int32_t i = 0; i < n; ++i)
            current[i] = 2.0f * u[i] * u[i] - 1.0f;
        for (int32_t i = 0; i < n; ++i)
            y[i] += k2 * (current[i] + 1.0f);
        for (int32_t k = 3; k <= terms; ++k)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                const float next = 2.0f * u[i] * current[i] - previous[i];
                previous[i] = current[i];
                current[i] = next;
            }
            const float ck = k == 3 ? k3 : k == 4 ? k4 : k5;
            const float shift = k == 4 ? -1.0f : 0.0f;
            for (int32_t i = 0; i < n; ++i)
                y[i] += ck * (current[i] + shift);
        }
        done += n;
    }
}

ZAmpSaturator::ZAmpSaturator() = default;

void ZAmpSaturator::Setup(double sampleRateHz)
{
    sampleRate = sampleRateHz;
    ZFilterDesign::Design(dcBlocker, ZFilterType::HighPass, 0.0, 10.0, sampleRateHz, 0.7071067811865476);
}

void ZAmpSaturator::SetCharacter(int32_t ampType, double drive, double character)
{
    type = ampType;
    const double x = drive * drive;
    shaper.Setup(ampType == 0 ? 5 : 6, 0.0, true, false);
    shaper.mix = float(x);
    shaper.evenAmount = float(2.0 * character + 1.0);
    harmonics.c3 = -character * x;
    harmonics.c5 = ampType >= 2 ? 1.2 * x : x;
    // The make-up gain of fitted polynomials in x.
    const double p = ((17.5264136643 * x - 46.6135516388) * x + 47.040933354) * x + 0.0649834137338;
    const double q = (-0.00296672684567 * x + 0.036371507976) * x + 1.07280905924;
    makeupGain = float(std::exp(-0.11512925464970228 * p * (character * q + 1.0 - character)));
}

void ZAmpSaturator::Process(ZAmpSaturatorState& state, const float* source, float* destination, int32_t count)
{
    if (count <= 0)
        return;
    if (source != destination)
        platform::signal::Move(destination, source, count);
    shaper.ShapeBlock(state.shaper, destination, destination, count);
    harmonics.Process(destination, count);
    if (type >= 2)
        ZVectorKernels::Clamp(destination, destination, count, -1.0f, 1.0f);
    if (makeupGain != 1.0f)
        platform::signal::MulC(destination, destination, count, makeupGain);
    ZVectorKernels::Biquad(&dcBlocker, &state.dcBlocker, destination, destination, count);
}
