#include "library/dsp/pitch/ZPitchDetectorCore.h"

#include "library/dsp/common/ZBufferSizing.h"

void ZPitchDetectorCore::Prepare(double overlapFraction, double sampleRateHz, int32_t n)
{
    Setup(overlapFraction, sampleRateHz, n);
    const int32_t half = n > 0 ? n / 2 : 0;
    SizeBuffer(weightedSpectrum, half);
    // No owner reads the float work arrays before writing them: they are not cleared.
    SizeBufferForOverwrite(work1, half);
    SizeBufferForOverwrite(work2, half);
    SizeBufferForOverwrite(work3, half);
    SizeBuffer(workDouble, half);
    SizeBuffer(peaks, half);
    SizeBuffer(peakBounds, half);
}
