/*
 * Sets up a pitch detector for tuning and turns its last pitch into a note name. The constructor
 * fixes the analysis options, SetSampleRate picks the frame size, and ApplySettings copies the
 * settings record into the analysis. Blocks then enter through Feed, and GetNote reads the
 * resulting pitch. lock_ is taken to reconfigure the analysis, to feed it and to copy the pitch
 * out.
 */
#include "library/params/tuner/ZTunerPitchDetector.h"

#include <cmath>

int32_t TunerFrameSize(double sampleRateHz, double framesAt48k)
{
    const int32_t s = int32_t(std::nearbyint(sampleRateHz / 48000.0 * framesAt48k));
    if (s < 3)
        return s;
    int32_t p = 1;
    while (p < s)
        p <<= 1;
    // p is now the first power of two not below s, so the choice is between p and p / 2. At 44100
    // Hz, 16384 scales to 15053; 16384 is 1331 away and 8192 is 6861 away, so 16384 is taken.
    return std::abs(p - s) < std::abs(p / 2 - s) ? p : p / 2;
}

ZTunerPitchDetector::ZTunerPitchDetector()
{
    ZFrequencyAnalysis& a = analysis;
    const double stabilization = 0.1;
    if (std::fabs(a.stabilityTime - stabilization) >= 1e-10)
    {
        a.stabilityTime = stabilization;
        a.UpdateStabilityFrames();
    }
    if (overlap != 0.8)
    {
        overlap = 0.8;
        if (frameSize > 0)
            ZPitchDetector::SetFrameSize();
    }
    if (a.smoothing != 0.75)
    {
        a.smoothing = 0.75;
        a.UpdateSmoothing();
    }
    a.levelThreshold = 0.001;
    a.harmonicCount = 8;
}

void ZTunerPitchDetector::SetSampleRate(double sampleRateHz)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    // Written as a negation so that NaN is rejected too.
    if (!(sampleRateHz >= 1.0))
        return;
    frameSize = TunerFrameSize(sampleRateHz, settings_->highAccuracy ? 4096.0 : 16384.0);
    analysis.sampleRate = sampleRateHz;
    // The frame layout is rebuilt only when the size changed; the analysis is set up again in any case.
    ZPitchDetector::SetFrameSize();
}

void ZTunerPitchDetector::ApplySettings(bool fullApply)
{
    const ZTunerSettings& s = *settings_;
    {
        // The block ends before the SetSampleRate call below, which takes lock_ itself.
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        ZFrequencyAnalysis& a = analysis;
        a.minFrequency = s.minFrequency;
        a.maxFrequency = s.maxFrequency;
        a.UpdateBinRange();
        if (std::fabs(a.stabilityTime - s.stabilization) >= 1e-10)
        {
            a.stabilityTime = s.stabilization;
            a.UpdateStabilityFrames();
        }
        a.searchMode = int32_t(s.pitchDetectionMode);
    }
    if (fullApply)
        SetSampleRate(analysis.sampleRate);
}

bool ZTunerPitchDetector::Feed(const float* input, int32_t count)
{
    const ZLockGuard guard = ZLockGuard::Try(lock_);
    if (!guard.IsHeld())
        return false;
    Process(input, count);
    return true;
}

ZString ZTunerPitchDetector::NoteOf(double frequencyHz, double baseFrequencyHz, double& deviationSemitones)
{
    static const char* const kPitchClasses[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // 1269 puts the base frequency at A4 (1269 mod 12 = 9, 1269 / 12 - 101 = 4).
    const double b = std::log(frequencyHz / baseFrequencyHz) * 17.31234049066756 + 1269.0;
    // 450 Hz against a base of 440 gives b = 1269.39, hence c = 1269, the name A4 and a deviation
    // of +0.39.
    const double c = std::nearbyint(b);
    deviationSemitones = b - c;
    const int32_t note = int32_t(c);
    // % keeps the sign of note, so 12 is added to bring negative notes into 0 .. 11. The floor in
    // the octave matches this: note -1 is a B, one octave below note 0.
    const int32_t pitchClass = ((note % 12) + 12) % 12;
    const int32_t octave = int32_t(std::floor(c / 12.0)) - 101;
    return ZString(kPitchClasses[pitchClass]) + ZString::FromInteger(octave);
}

bool ZTunerPitchDetector::GetNote(double& frequencyHz, double& deviationSemitones, ZString& noteName)
{
    double f = 0.0;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        f = analysis.pitch;
    }
    frequencyHz = f;
    // Also stops NaN. On false only frequencyHz has been written.
    if (!(f > 0.0))
        return false;
    noteName = NoteOf(f, settings_->baseFrequency, deviationSemitones);
    return true;
}
