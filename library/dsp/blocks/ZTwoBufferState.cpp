#include "library/dsp/blocks/ZTwoBufferState.h"

#include <cmath>

void ZTwoBufferState::Configure(double sampleRateHz, double windowTimeSeconds, double limit, double releaseSeconds)
{
    windowTime = windowTimeSeconds;
    sampleRate = sampleRateHz;
    rateFactor = sampleRateHz / 44100.0;
    power.SetLength((windowTimeSeconds > 0.01 ? windowTimeSeconds : 0.01) * sampleRateHz);
    rmsAverage.SetLength(windowTimeSeconds * sampleRateHz);
    riseLimit = limit;
    releaseTime = releaseSeconds;
    const double product = sampleRateHz * releaseSeconds;
    decay = std::fabs(product) < 1e-10 ? 0.0 : std::exp(-1.0 / product);
}

float ZTwoBufferState::Process(double x)
{
    const double powerSum = power.Push(float(x));
    const double mean = powerSum * power.GetScale();
    rms = std::sqrt(mean > 0.0 ? mean : 0.0);
    const double previous = rmsAverage.GetSum();
    const double current = rmsAverage.Push(float(rms));
    const double scale = rmsAverage.GetScale();
    const double now = current * scale > 1e-8 ? current * scale : 1e-8;
    const double before = previous * scale > 1e-8 ? previous * scale : 1e-8;
    const double ratio = now / before;
    double rise = 0.0;
    if (ratio > 1.0)
    {
        const double r = (ratio - 1.0) * rateFactor;
        rise = double(float(r < riseLimit ? r : riseLimit));
    }
    const double held = decay * output;
    output = held > rise ? held : rise;
    return float(output);
}

void ZTwoBufferState::Free()
{
    power.Free();
    rmsAverage.Free();
}

void ZTwoBufferStateList::SetCount(int32_t n)
{
    if (n < 0)
        n = 0;
    while (items_.GetCount() < n)
        items_.Add(new ZTwoBufferState());
    items_.SetCount(n, false);
}

void ZTwoBufferStateList::Free(bool itemsNotOwned, bool freeStorage)
{
    if (!itemsNotOwned)
        for (ZTwoBufferState* state : items_)
            delete state;  // the windows free their storage with the state
    items_.Clear(true, freeStorage);
}
