/*
 * Measures how far each string is off its note, one spectrum at a time. Targets come from the
 * settings, frame size and analysis from the sample rate; OnSpectrum then reduces a frame to its
 * strong peaks, matches them to the strings in index order and publishes the results through
 * atomics for other threads to read. A frame that the analysis buffers are too small for is
 * dropped. After a change of settings UpdateFrequencyLimits has to run again, since replacing the
 * record does not recompute the targets.
 */
#include "library/params/tuner/ZTuner.h"

#include "library/dsp/pitch/ZPitchDetector.h"
#include "library/params/tuner/ZTunerPitchDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
// A semitone below and above.
constexpr double kSemitoneDown = 0.943874313;
constexpr double kSemitoneUp = 1.059463094;

}  // namespace

ZTuner::ZTuner()
{
    overlap = 0.875;
    for (size_t i = 0; i < size_t(kStringCount); ++i)
    {
        target_[i].store(-1.0, std::memory_order_relaxed);
        shownDeviation_[i].store(0.0, std::memory_order_relaxed);
        detected_[i].store(false, std::memory_order_relaxed);
    }
    UpdateFrequencyLimits();
}

void ZTuner::UpdateFrequencyLimits()
{
    const ZTunerSettings& s = *settings_;
    for (size_t i = 0; i < size_t(kStringCount); ++i)
    {
        const int32_t note = s.stringNotes[i];
        // With a base of 440, note 69 gives 440 Hz and note 57 gives 220 Hz. The -1 of a string
        // without a note makes OnSpectrum pass over it.
        target_[i].store(note < 0 ? -1.0 : s.baseFrequency * std::exp2((note - 69) / 12.0), std::memory_order_relaxed);
    }
}

void ZTuner::SetSampleRate(double sampleRateHz)
{
    sampleRate_ = sampleRateHz;
    const int32_t n = TunerFrameSize(sampleRateHz, 16384.0);
    // Only a new size sets up the frame again and resets the analyser; the analysis below is
    // prepared every time because it also depends on the rate.
    if (n != frameSize)
    {
        frameSize = n;
        SetFrameSize();
        Reset();
    }
    analysis.minFrequency = 20.0;
    analysis.maxFrequency = 20000.0;
    analysis.productLevels = 0;
    analysis.Prepare(overlap, sampleRateHz, frameSize);
}

void ZTuner::ClearDetected()
{
    for (std::atomic<bool>& d : detected_)
        d.store(false, std::memory_order_relaxed);
}

// Tries each candidate within a semitone of the searched harmonic as an anchor, derives a
// fundamental from it and looks for the other harmonics near its multiples. Among complete sets
// that are loud enough, the smallest sum of relative deviations wins. taken is written only when
// the result is true. Candidates must be in ascending frequency, as both loops stop early.
bool ZTuner::MatchString(const Candidate* candidates, int32_t count, double target, int32_t searched, int32_t harmonics,
                         bool skipUsed, int32_t* taken) const
{
    const double low = target * searched * kSemitoneDown;
    const double high = target * searched * kSemitoneUp;
    const double needed = harmonics * settings_->minAverageLevel;
    const double tolerance = settings_->maxHarmonicDeviation;
    double bestDeviation = 0.0;
    bool found = false;
    int32_t trial[kMaxHarmonics];
    for (int32_t c = 0; c < count; ++c)
    {
        const Candidate& candidate = candidates[c];
        if (candidate.frequency >= high)
            break;
        if ((skipUsed && candidate.used) || candidate.frequency < low)
            continue;
        // An anchor at 440 Hz with searched = 4 gives a fundamental of 110 Hz.
        const double fundamental = candidate.frequency / searched;
        double levelSum = candidate.level;
        double deviationSum = 0.0;
        bool complete = true;
        trial[searched - 1] = c;
        for (int32_t m = 1; m <= harmonics && complete; ++m)
        {
            if (m == searched)
                continue;
            const double expected = m * fundamental;
            int32_t nearest = -1;
            double nearestDistance = 0.0;
            for (int32_t j = 0; j < count; ++j)
            {
                const double distance = std::fabs(candidates[j].frequency - expected);
                // A used peak at 198 Hz counts as 4 away from 200, so a free one at 203 Hz is
                // preferred.
                const double weighted = candidates[j].used ? 2.0 * distance : distance;
                if (nearest < 0 || weighted < nearestDistance)
                {
                    nearest = j;
                    nearestDistance = weighted;
                }
                // Tested after the comparison, so the first peak above expected still competes.
                if (candidates[j].frequency > expected)
                    break;
            }
            // Measured afresh without the doubling: being used affects the choice of peak, not the
            // tolerance test.
            const double distance = std::fabs(candidates[nearest].frequency - expected);
            if (distance >= tolerance * expected)
            {
                complete = false;
                break;
            }
            trial[m - 1] = nearest;
            deviationSum += distance / expected;
            levelSum += candidates[nearest].level;
        }
        if (!complete || levelSum < needed)
            continue;
        if (!found || deviationSum < bestDeviation)
        {
            found = true;
            bestDeviation = deviationSum;
            std::copy(trial, trial + harmonics, taken);
        }
    }
    return found;
}

void ZTuner::OnSpectrum(int32_t n, const float* spectrum)
{
    ZPitchDetectorCore& a = analysis;
    const int32_t half = n / 2;
    if (a.GetBinCount() < half || a.peaks.GetCount() < half || a.peakBounds.GetCount() < half)
        return;
    a.ComputeSpectrum(spectrum, 1, half);
    const float* magnitudes = a.Magnitudes();
    // The bounds need one entry past the last peak.
    a.peakCount = FindSpectrumPeaks(magnitudes, half, a.peaks.Items(), a.peakBounds.Items(), half - 1);
    const int32_t peakCount = a.peakCount;
    float strongest = 0.0f;
    for (int32_t p = 0; p < peakCount; ++p)
        strongest = std::max(strongest, magnitudes[a.peaks[p]]);
    if (peakCount == 0 || strongest < 10.0f)
    {
        // Only the detected marks are cleared; the last shown deviation stays readable.
        ClearDetected();
        return;
    }

    const ZTunerSettings& s = *settings_;
    Candidate candidates[kMaxCandidates];
    int32_t count = 0;
    const double floor = s.levelThreshold * strongest;
    for (int32_t p = 0; p < peakCount && count < kMaxCandidates; ++p)
    {
        const int32_t bin = a.peaks[p];
        if (magnitudes[bin] < floor)
            continue;
        candidates[count++] = {a.Frequencies()[bin], std::max(double(magnitudes[bin]) / strongest, 1e-10), false};
    }
    // Harmonic counts outside 2 .. 12 are clamped here.
    const int32_t harmonics = std::clamp(s.harmonicCount, 2, kMaxHarmonics);
    if (count < harmonics)
    {
        ClearDetected();
        return;
    }

    for (size_t l = 0; l < size_t(kStringCount); ++l)
    {
        const double target = target_[l].load(std::memory_order_relaxed);
        if (target <= 0.0)
            continue;
        const int32_t searched = l <= 2 ? 1 : harmonics;
        int32_t taken[kMaxHarmonics];
        // The first pass anchors only on peaks no earlier string took; the second admits used
        // ones, so strings that share partials can both be detected.
        if (!MatchString(candidates, count, target, searched, harmonics, true, taken) &&
            !MatchString(candidates, count, target, searched, harmonics, false, taken))
        {
            detected_[l].store(false, std::memory_order_relaxed);
            continue;
        }
        // Set at once, while the shown deviation may still wait for a second agreeing frame.
        detected_[l].store(true, std::memory_order_relaxed);
        double semitones[kMaxHarmonics];
        for (int32_t m = 1; m <= harmonics; ++m)
        {
            const double estimate = candidates[taken[m - 1]].frequency / m;
            // 1.4426950408889634 is 1 / ln 2, so this is 12 * log2(estimate / target): a ratio of
            // 2 gives 12 semitones.
            semitones[m - 1] = std::log(estimate / target) * 1.4426950408889634 * 12.0;
        }
        std::sort(semitones, semitones + harmonics);
        const double d = semitones[(harmonics + 1) / 2];
        // A new reading shows once two consecutive frames agree within ten cents.
        if (std::fabs(d - lastDeviation_[l]) < 0.1)
            shownDeviation_[l].store(d, std::memory_order_relaxed);
        // Kept even when not shown: after a jump from 0.0 to 0.5 the first frame changes nothing
        // on display, and a second one at 0.5 is shown.
        lastDeviation_[l] = d;
        for (int32_t m = 0; m < harmonics; ++m)
            candidates[taken[m]].used = true;
    }
}
