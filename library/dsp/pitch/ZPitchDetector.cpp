/*
 * Finds the pitch of a signal frame by frame, from an autocorrelation of the samples and a search
 * of the spectrum. OnFrame estimates a period and decides whether FindPeak may follow the tracked
 * bin or must search the harmonics; OnSpectrum then computes the magnitudes and runs FindPeak,
 * which gates, picks a bin, holds it until stable and hands it to CommitPitch. The analysis object
 * carries the state between these steps, and a frame that is rejected on the way leaves the
 * published pitch as it was. SetFrameSize has to size the buffers first. Two free functions find
 * peaks in a curve and smooth one.
 */
#include "library/dsp/pitch/ZPitchDetector.h"

#include "library/core/containers/ZPooledBlock.h"
#include "library/dsp/common/ZBufferSizing.h"
#include "library/kernels/ZBlockKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace sig = platform::signal;

namespace
{
// Smallest power of two that holds the frame and as many zeros, 2048 for n = 1000. A shorter
// transform would wrap the end of the frame onto its start and falsify the lags.
int32_t AutocorrelationSize(int32_t n)
{
    if (n < 2)
        return 2 * n;
    int32_t m = 1;
    while (m < 2 * n)
        m <<= 1;
    return m;
}

// First index of the largest value of v[0 .. n); 0 when n < 1.
int32_t ArgMax(const float* v, int32_t n)
{
    int32_t index = 0;
    if (n >= 1)
        sig::MaxIndex(v, n, &index);
    return index;
}
}

ZPitchDetector::ZPitchDetector()
{
    analysis.Init();
    overlap = 0.5;
}

void ZPitchDetector::SetFrameSize()
{
    ZOverlapFFTAnalyzer::SetFrameSize();
    // Written as a negated comparison so that a NaN rate is turned away too.
    if (!(analysis.sampleRate >= 1.0) || frameSize <= 0)
        return;
    analysis.Setup(overlap, analysis.sampleRate, frameSize);
    const int32_t n = frameSize;
    SizeBuffer(work_, n / 2);
    SizeBuffer(harmonics_, n / 2);
    const int32_t m = AutocorrelationSize(n);
    SizeBuffer(autocorrelation_, m);
    analysis.fft.SetSize(m);  // so that the audio thread finds it ready
    Reset();
}

// Returns the period in samples, or -1 for a near-silent frame, using the inverse transform of the
// power spectrum as the autocorrelation. A caller's scratch must hold AutocorrelationSize(n)
// floats; a null one is replaced by a pooled block for the length of the call.
int32_t EstimatePeriodByAutocorrelation(int32_t n, const float* frame, int32_t& trackedBin, ZRealFFT& fft,
                                        float* scratch)
{
    const int32_t m = AutocorrelationSize(n);
    ZPooledBlock* block = nullptr;
    if (scratch == nullptr)
    {
        block = AllocPooledBlock(int32_t(size_t(std::max(m, 1)) * sizeof(float)));
        scratch = static_cast<float*>(block->data);
    }
    struct Release
    {
        ZPooledBlock*& block;
        ~Release() { FreePooledBlock(block); }
    } release{block};

    float* r = scratch;
    sig::Copy(r, frame, n);
    sig::Zero(r + n, m - n);
    fft.SetSize(m);
    fft.Forward(r);
    // The power spectrum: the two real bins squared, every complex bin times its conjugate.
    r[0] *= r[0];
    if (m > 1)
        r[1] *= r[1];
    // The transform is packed: r[0] and r[1] are the real bins at zero and at half the rate, so
    // the complex pairs start at r + 2 and number m / 2 - 1.
    ZVectorKernels::ComplexMulConj(r + 2, r + 2, r + 2, m / 2 - 1);
    fft.Inverse(r);
    if (std::abs(double(fft.outputScale) - 1.0) >= 1e-10)
        sig::MulC(r, r, m, fft.outputScale);

    // Lag zero is the frame's energy, the sum of its squares. The test is absolute, so the output
    // scale has to be applied before it.
    if (!(r[0] > 1e-5f))
    {
        trackedBin = -1;
        return -1;
    }
    // Passes the lobe around lag zero and the negative lobe after it, so that the trivial maximum
    // at lag zero cannot win. For a sine of period 100, r turns negative near lag 25 and positive
    // again near 75, and the search then finds 100.
    int32_t i = 1;
    while (i < n && !(r[i] < 0.0f))
        ++i;
    while (i < n && !(r[i] > 0.0f))
        ++i;
    const int32_t start = i >= 4 ? i : 3;
    int32_t lag;
    if (n - start >= 1)
    {
        int32_t minIndex = 0, maxIndex = 0;
        const float minimum = sig::MinIndex(r + start, n - start, &minIndex);
        const float maximum = sig::MaxIndex(r + start, n - start, &maxIndex);
        lag = start + (std::abs(minimum) < std::abs(maximum) ? maxIndex : minIndex);
    }
    else
    {
        // Reached when no lags are left to search. If r never recovers above zero in a frame of
        // 4096, start is 4096 and the lag 4095.
        lag = start - 1;
    }
    // A lag of 100 in 4096 samples gives bin 40. The lag is at least 2 because start is at least
    // 3, so the division is defined.
    trackedBin = n / lag;
    return lag;
}

void ZPitchDetector::OnFrame(int32_t n, const float* frame)
{
    ZFrequencyAnalysis& a = analysis;
    a.trackPeaks = a.maxFrequency < 5001.0;
    // The size check keeps the transform from running past a buffer that SetFrameSize has not
    // sized for this n.
    if (!a.trackPeaks || autocorrelation_.GetCount() < AutocorrelationSize(n))
        return;
    const int32_t period = EstimatePeriodByAutocorrelation(n, frame, a.trackedBin, a.fft, autocorrelation_.Items());
    // A high note is left to the harmonic search (the frequencies are those of the previous frame).
    if (a.trackedBin >= 1 && a.trackedBin < a.GetBinCount() && a.Frequencies()[a.trackedBin] >= 500.0)
    {
        a.trackPeaks = false;
        a.trackedBin = -1;
    }
    else
    {
        a.trackPeaks = period > 0;
    }
}

void ZPitchDetector::OnSpectrum(int32_t n, const float* spectrum)
{
    if (analysis.GetBinCount() < n / 2 || work_.GetCount() < n / 2)
        return;
    // CommitPitch reads partials above the search range, so with two or more harmonics the
    // spectrum is computed up to half the frame.
    const int32_t last = analysis.harmonicCount >= 2 ? n / 2 : analysis.lastBin;
    analysis.ComputeSpectrum(spectrum, analysis.firstBin, last);
    FindPeak();
}

void ZPitchDetector::FindPeak()
{
    ZFrequencyAnalysis& a = analysis;
    const int32_t half = a.fftSize / 2;
    // The gate scales with the frame: 4096 samples and a threshold of 0.001 need a magnitude of
    // 2.048. A threshold of 1e-20 or less turns it off.
    if (a.levelThreshold > 1e-20 && double(a.maxMagnitude) < double(half) * a.levelThreshold)
        return;
    int32_t bin;
    switch (a.searchMode)
    {
    case 0:
        bin = a.trackPeaks ? TrackPeak(a.firstBin, a.lastBin) : HarmonicSearch();
        break;
    case 1:
        bin = HarmonicSearch();
        break;
    case 2:
        bin = a.lastBin > a.firstBin ? a.firstBin + ArgMax(a.Magnitudes() + a.firstBin, a.lastBin - a.firstBin)
                                     : a.firstBin - 1;
        break;
    default:
        return;
    }
    if (bin <= 0 || bin >= half)
        return;
    const double f = a.Frequencies()[bin];
    if (f < a.minFrequency || f > a.maxFrequency)
        return;
    if (a.stabilityFrames <= 0)
    {
        CommitPitch(bin);
        return;
    }
    // A jump restarts the hold.
    if (f < 0.8 * a.lastCandidate || f > 1.25 * a.lastCandidate)
    {
        a.lastCandidate = f;
        a.stabilityCountdown = a.stabilityFrames;
        return;
    }
    // With stabilityFrames at 3, a jump sets the countdown to 3, two agreeing frames lower it to
    // 1, and the third commits. The candidate moves along meanwhile, so a slow glide does not
    // restart the hold.
    if (a.stabilityCountdown-- > 1)
    {
        a.lastCandidate = f;
        return;
    }
    CommitPitch(bin);
    a.lastCandidate = f;
    a.stabilityCountdown = a.stabilityFrames;
}

int32_t ZPitchDetector::TrackPeak(int32_t first, int32_t last)
{
    ZFrequencyAnalysis& a = analysis;
    const float* mag = a.Magnitudes();
    // The climb reads mag[i + 1], so the range must end at the last valid bin.
    last = std::min(last, a.fftSize / 2 - 1);
    // Walks to the nearest local maximum; each step goes to a larger value, so it ends. A start
    // outside the range is only clamped into it.
    auto climb = [&](int32_t i)
    {
        while (first < i && i < last)
        {
            const float l = mag[i - 1], c = mag[i], r = mag[i + 1];
            if (l >= r)
            {
                if (c >= l)
                    break;
                --i;
            }
            else
            {
                if (c >= r)
                    break;
                ++i;
            }
        }
        return std::clamp(i, first, std::max(first, last));
    };
    int32_t i = climb(a.trackedBin);
    // The octave below a much stronger peak is a sub-harmonic: follow the octave above.
    if (i < a.fftSize / 4 && a.Frequencies()[i] >= 500.0 && mag[i] < 0.0316f * mag[2 * i])
        i = climb(2 * i);
    a.trackedBin = i;
    return std::clamp(i, first, std::max(first, last));
}

int32_t ZPitchDetector::HarmonicSearch()
{
    ZFrequencyAnalysis& a = analysis;
    const int32_t n = a.fftSize;
    const int32_t half = n / 2;
    if (n < 2)
        return -1;
    const float* mag = a.Magnitudes();
    float* work = work_.Items();
    sig::Copy(work, mag, half);
    if (sig::Max(work, half) < 1.0f)
        return -1;

    const int32_t firstBin = a.firstBin;
    const int32_t lastBin = std::min(a.lastBin, half);
    int32_t start = firstBin;
    if (lastBin > firstBin)
    {
        const int32_t p = firstBin + ArgMax(work + firstBin, lastBin - firstBin);
        if (p > firstBin)
        {
            // The product is used only if some bin below the peak reaches a hundredth of it, or
            // the peak is right beside firstBin. Otherwise the plain maximum stands.
            const float thr = 0.01f * work[p];
            bool reached = p == firstBin + 1;
            for (int32_t k = firstBin; k <= p - 2 && !reached; ++k)
                reached = work[k] >= thr;
            if (reached)
            {
                // Clears the weak bins under the peak so the product cannot raise noise; q ends as
                // the lowest bin that survives.
                int32_t q = p;
                for (int32_t k = p - 1; k >= firstBin; --k)
                {
                    if (work[k] < thr)
                        work[k] = 0.0f;
                    else
                        q = k;
                }
                // The harmonic product over two levels.
                for (int32_t j = q; 2 * j < half - 2; ++j)
                    work[j] *= mag[2 * j] + mag[2 * j + 1];
                int32_t end = q;
                if (3 * q < half - 3)
                {
                    int32_t j = q;
                    // Bin 100 is multiplied by the sum of bins 200 and 201 above, and here by that
                    // of 300 to 302. The factors come from mag, which stays unchanged while work
                    // is overwritten.
                    for (; 3 * j < half - 3; ++j)
                        work[j] *= mag[3 * j] + mag[3 * j + 1] + mag[3 * j + 2];
                    end = j;
                }
                // Bins past end lack the third factor and would not compare fairly with the
                // others.
                sig::Zero(work + end, half - end);
                start = q;
            }
        }
    }
    const int32_t peak = lastBin > start ? start + ArgMax(work + start, lastBin - start) : start - 1;
    int32_t result;
    if (peak <= firstBin)
    {
        result = -1;
    }
    else if (peak < 4)
    {
        result = peak;
    }
    else
    {
        // A strong enough value at half, a third or a quarter of the peak names the fundamental.
        const float thr = 0.1f * work[peak];
        result = peak;
        // A peak at 120 tries 60, 61, 59, then 40, 41, 39, then 30, 31, 29. The break leaves the
        // inner loop only, so the deepest division that passes wins.
        for (int32_t d = 2; d <= 4; ++d)
        {
            if (peak < 2 * d)
                break;
            const int32_t c = peak / d;
            for (const int32_t candidate : {c, c + 1, c - 1})
                if (candidate >= 0 && candidate < half && work[candidate] >= thr)
                {
                    result = candidate;
                    break;
                }
        }
    }
    a.trackedBin = result;
    return result;
}

// Refines the bin's frequency with its harmonics and publishes it, limiting how far it may move
// from the last pitch.
void ZPitchDetector::CommitPitch(int32_t bin)
{
    ZFrequencyAnalysis& a = analysis;
    const double* freq = a.Frequencies();
    const float* mag = a.Magnitudes();
    const int32_t half = a.fftSize / 2;
    double f = freq[bin];
    if (f >= 1.0 && a.harmonicCount > 0)
    {
        double* list = harmonics_.Items();
        int32_t count = 0;
        list[count++] = f;
        const float thr = 0.1f * mag[bin];
        for (int32_t h = 2; h <= a.harmonicCount + 1 && h * bin < half - 4 && count < harmonics_.GetCount(); ++h)
        {
            // The bin nearest the harmonic: h times the fundamental's bin strays by up to h / 2 bins, which for
            // a low note reads a neighbouring partial (a 40 Hz saw read 12 cents flat in 4096 samples).
            const int32_t k = std::min(int32_t(std::lround(h * f * a.binsPerHertz)), half - 5);
            const double estimate = freq[k] / double(h);
            if (mag[k] >= thr && std::abs(estimate / f - 1.0) < 0.1)
                list[count++] = estimate;
        }
        if (count > 2)
        {
            std::sort(list, list + count);
            // The median ignores a stray partial where a mean would be pulled by it; an even count
            // takes the upper of the two middle values.
            f = list[count / 2];
        }
    }
    a.pitchBin = bin;
    if (a.smoothingActive && a.pitch >= 1.0)
    {
        if (f < 1.0)
            return;
        const double previous = std::log10(a.pitch);
        // The step is limited in log frequency, so it is the same musical interval at any pitch:
        // with smoothingDecades at 0.01, 440 Hz can rise to about 450.2 Hz.
        a.pitch =
            std::pow(10.0, std::clamp(std::log10(f), previous - a.smoothingDecades, previous + a.smoothingDecades));
    }
    else
    {
        a.pitch = f;
    }
}

// Collects the bins that exceed both neighbours on either side, so a flat top yields no peak.
// Non-null bounds receives one entry more than the returned count: 1, the lowest point between
// each two peaks, then n.
int32_t FindSpectrumPeaks(const float* values, int32_t n, int32_t* peaks, int32_t* bounds, int32_t maxPeaks)
{
    if (n < 5)
    {
        if (bounds != nullptr)
            bounds[0] = n;
        return 0;
    }
    const int32_t limit = std::min(maxPeaks, n);
    int32_t count = 0;
    for (int32_t j = 2; j <= n - 3 && count < limit; ++j)
    {
        const float v = values[j];
        if (v > values[j - 2] && v > values[j - 1] && v > values[j + 1] && v > values[j + 2])
            peaks[count++] = j;
    }
    if (bounds == nullptr)
        return count;
    bounds[0] = 1;
    for (int32_t k = 1; k < count; ++k)
    {
        const int32_t from = peaks[k - 1] + 1;
        if (peaks[k - 1] < peaks[k] - 1)
        {
            int32_t index = 0;
            sig::MinIndex(values + from, peaks[k] - from, &index);
            bounds[k] = from + index;
        }
        else
            bounds[k] = peaks[k];
    }
    bounds[count] = n;
    return count;
}

void CascadedExponentialSmooth(const float* source, float* destination, int32_t n, double scale)
{
    if (n < 1)
        return;
    sig::Move(destination, source, n);
    // The smoothing depends on scale / n: 48000 and 1024 give b = 1, and the three passes then use
    // a of about 0.7, 0.5 and 0.3.
    const double b = scale * 0.021333333333333333 / double(n);
    for (const double exponent : {0.5145731728297583, 1.0, 1.7369655941662063})
    {
        const float a = float(std::exp2(-exponent * b));
        float* v = destination;
        float y = 0.0f;
        for (int32_t i = n - 1; i >= 0; --i)
        {
            y = v[i] + (y - v[i]) * a;
            v[i] = y;
        }
        y = 0.0f;
        // Unlike the backward pass, which keeps a constant's level, this one settles at a / (1 -
        // a) times it. For b = 1 the three gains, about 2.33, 1 and 0.43, multiply to 1; another b
        // changes the level.
        for (int32_t i = 0; i < n; ++i)
        {
            y = (y + v[i]) * a;
            v[i] = y;
        }
    }
}
