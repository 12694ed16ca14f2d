#pragma once
// The polyphonic string tuner ("PolyTuner"): up to eight strings tuned at once from one strummed chord. In
// every analysis frame (16384 samples at 48 kHz, hop N / 8) each string with a note looks among the spectrum's
// peaks for its partials: strings 0 to 2 by their fundamental, strings 3 to 7 by their n-th harmonic (n the
// settings' harmonic count), each needing all n harmonics within the settings' deviation and enough level; the
// median of the harmonics' estimates is its deviation in semitones, shown once two frames agree within ten
// cents. Partials a string took count double for the strings after it.
//
// Threads: no lock of its own. The audio thread runs Process; SetSampleRate runs in set-up under the lock the
// feed also takes; UpdateFrequencyLimits may run on the GUI thread (a frame may see old and new targets mixed);
// the GUI thread reads IsDetected and GetShownDeviation with plain reads (a one-frame-old value is fine).

#include "library/dsp/analysis/ZOverlapFFT.h"
#include "library/dsp/pitch/ZPitchDetectorCore.h"
#include "library/params/tuner/ZTunerSettings.h"

#include <array>
#include <atomic>
#include <cstdint>

class ZTuner : public ZOverlapFFTAnalyzer
{
public:
    static constexpr int32_t kStringCount = ZTunerSettings::kStringCount;
    static constexpr int32_t kMaxCandidates = 256;
    static constexpr int32_t kMaxHarmonics = 12;

    ZTuner();

    // Targets from the notes of the settings in force: base frequency * 2^((note - 69) / 12), -1 without a note.
    void UpdateFrequencyLimits();
    // Chooses the frame size (the nearest power of two to rate * 16384 / 48000) and prepares the analysis.
    // Allocates: set-up only.
    void SetSampleRate(double sampleRateHz);

    double GetTargetFrequency(int32_t string) const { return target_[size_t(string)].load(std::memory_order_relaxed); }
    bool IsDetected(int32_t string) const { return detected_[size_t(string)].load(std::memory_order_relaxed); }
    // Semitones off the target, as shown (stabilised).
    double GetShownDeviation(int32_t string) const
    {
        return shownDeviation_[size_t(string)].load(std::memory_order_relaxed);
    }
    double GetSampleRate() const { return sampleRate_; }

    ZTunerSettings& GetSettings() { return *settings_; }
    // The record in force (kept alive by the caller); null puts the own record back.
    void SetSettings(ZTunerSettings* settings) { settings_ = settings != nullptr ? settings : &ownSettings_; }

    ZPitchDetectorCore analysis;

protected:
    // The string analysis of one transformed frame. Audio thread, no allocation.
    void OnSpectrum(int32_t n, const float* spectrum) override;

private:
    struct Candidate
    {
        double frequency;
        double level;  // relative to the frame's strongest peak
        bool used;
    };
    // The winning candidate index of each harmonic 1 .. n of the string, or false.
    bool MatchString(const Candidate* candidates, int32_t count, double target, int32_t searched, int32_t harmonics,
                     bool skipUsed, int32_t* taken) const;
    void ClearDetected();

    double sampleRate_ = 0.0;
    std::array<std::atomic<double>, kStringCount> target_{};
    std::array<std::atomic<double>, kStringCount> shownDeviation_{};
    std::array<double, kStringCount> lastDeviation_{};
    std::array<std::atomic<bool>, kStringCount> detected_{};
    ZTunerSettings ownSettings_;
    ZTunerSettings* settings_ = &ownSettings_;
};
