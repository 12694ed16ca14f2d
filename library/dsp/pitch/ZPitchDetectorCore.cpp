#include "library/dsp/pitch/ZPitchDetectorCore.h"

#include "library/dsp/common/ZBufferSizing.h"

void ZPitchDetectorCore::Prepare(double overlapFraction, double sampleRateHz, int32_t n)
{
    Setup(overlapFraction, sampleRateHz, n);
    const int32_t half = n > 0 ? n / 2 : 0;
    SizeBuffer(weightedSpectrum, half);
    SizeBuffer(work1, half);
    SizeBuffer(work2, half);
    SizeBuffer(work3, half);
    SizeBuffer(workDouble, half);
    SizeBuffer(peaks, half);
    SizeBuffer(peakBounds, half);
}
