#pragma once
// The monophonic tuner: the framework's pitch detector configured for tuning (overlap 0.8, speed 0.75, a level
// gate of 0.001, refinement from 8 harmonics), its frame size chosen from the sample rate and the accuracy
// setting, and the detected frequency read as the nearest note and its deviation against the base frequency.
//
// Threads: the audio thread feeds Process holding GetLock(); set-up and the settings panel call SetSampleRate
// (taking the lock); the GUI thread calls GetNote, which holds the lock only to copy the frequency. The settings
// record is read without the lock.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/pitch/ZPitchDetector.h"
#include "library/params/tuner/ZTunerSettings.h"

// The tuners' frame size: the power of two nearest to rate / 48000 * framesAt48k (a tie takes the smaller).
int32_t TunerFrameSize(double sampleRateHz, double framesAt48k);

class ZTunerPitchDetector : public ZPitchDetector
{
public:
    ZTunerPitchDetector();

    // Chooses the frame size (4096 samples at 48 kHz with high accuracy, else 16384, scaled with the rate to the
    // nearest power of two) and re-initialises the analysis, forgetting the last pitch. Rates below 1 are
    // ignored. Allocates: set-up and GUI thread only.
    void SetSampleRate(double sampleRateHz);
    // Copies the settings' frequency range, stabilization and mode into the analysis; fullApply also runs
    // SetSampleRate at the current rate. GUI thread.
    void ApplySettings(bool fullApply);

    // The last detected frequency, its nearest note ("A4", "C#3") and the deviation from it in semitones
    // (-0.5 .. 0.5); false while no pitch is known. GUI thread.
    bool GetNote(double& frequencyHz, double& deviationSemitones, ZString& noteName);
    // The nearest note of a frequency against the base frequency: its name and the deviation, as GetNote.
    static ZString NoteOf(double frequencyHz, double baseFrequencyHz, double& deviationSemitones);

    // Feeds samples under a try of the lock: a block that meets set-up or a reconfiguration is skipped. Audio
    // thread, no allocation, no waiting; returns whether the block was analysed.
    bool Feed(const float* input, int32_t count);

    ZLock& GetLock() { return lock_; }
    // The record in force: the own one until an owner points the detector at a shared one (kept alive by it).
    ZTunerSettings& GetSettings() { return *settings_; }
    void SetSettings(ZTunerSettings* settings) { settings_ = settings != nullptr ? settings : &ownSettings_; }

private:
    ZLock lock_;
    ZTunerSettings ownSettings_;
    ZTunerSettings* settings_ = &ownSettings_;
};
