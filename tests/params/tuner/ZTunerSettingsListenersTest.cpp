// The tuner settings panel's listeners: each pushes only its part of the shared record into the running
// analyses, tiny stabilization changes recompute nothing, and a missing detector leaves the poly tuner's part.
#include "library/params/tuner/ZTunerSettingsListeners.h"
#include "library/params/tuner/ZTuner.h"
#include "library/params/tuner/ZTunerPitchDetector.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 48000.0;

class TunerSettingsListenersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both objects get the address of the one settings_, so the tests edit settings_ and then
        // call a listener, with no further SetSettings.
        detector_.SetSettings(&settings_);
        tuner_.SetSettings(&settings_);
        detector_.SetSampleRate(kRate);
        tuner_.SetSampleRate(kRate);
        // The settings are applied once here so that the analyses start from the defaults and a
        // later difference comes from the listener under test.
        detector_.ApplySettings(false);
        tuner_.UpdateFrequencyLimits();
    }

    // Declared first so that it is destroyed last: the detector and the tuner below are given its
    // address.
    ZTunerSettings settings_;
    ZTunerPitchDetector detector_;
    ZTuner tuner_;
};

TEST_F(TunerSettingsListenersTest, TheModeSwitchAppliesRangeStabilizationAndModeOnly)
{
    ZTunerSettingsListeners listeners(&detector_, &tuner_);
    const int32_t frames = detector_.analysis.stabilityFrames;
    settings_.minFrequency = 60.0;
    settings_.maxFrequency = 600.0;
    settings_.pitchDetectionMode = ZTunerPitchMode::LoudestFrequency;
    settings_.stabilization = 0.1 + 5e-11;  // below the threshold: no recount
    // This and the accuracy are changed to prove that they are not picked up: a note of 41 would
    // move string 1 to 87.31 Hz, and lower accuracy would change the frame size.
    settings_.stringNotes[1] = 41;
    settings_.highAccuracy = false;
    const int32_t frameSize = detector_.frameSize;
    const int32_t firstBin = detector_.analysis.firstBin, lastBin = detector_.analysis.lastBin;
    listeners.ApplyDetectionSettings(nullptr);
    // Bins are 48000 / 4096 = 11.7 Hz apart, so moving the lower limit from 20 to 60 Hz has to
    // shift it by at least one bin.
    EXPECT_GT(detector_.analysis.firstBin, firstBin);
    EXPECT_LT(detector_.analysis.lastBin, lastBin);
    EXPECT_EQ(detector_.analysis.minFrequency, 60.0);
    EXPECT_EQ(detector_.analysis.maxFrequency, 600.0);
    EXPECT_EQ(detector_.analysis.searchMode, int32_t(ZTunerPitchMode::LoudestFrequency));
    // Exactly 0.1, without the added 5e-11: a change this small is dropped, not stored.
    EXPECT_EQ(detector_.analysis.stabilityTime, 0.1);
    EXPECT_EQ(detector_.analysis.stabilityFrames, frames);
    EXPECT_EQ(detector_.frameSize, frameSize) << "the accuracy waits for its own switch";
    EXPECT_NEAR(tuner_.GetTargetFrequency(1), 82.40689, 1e-4) << "the notes wait for theirs";
    settings_.stabilization = 0.4;
    listeners.ApplyDetectionSettings(nullptr);
    EXPECT_EQ(detector_.analysis.stabilityTime, 0.4);
    EXPECT_GT(detector_.analysis.stabilityFrames, frames);
}

TEST_F(TunerSettingsListenersTest, TheAccuracySwitchReinitialisesTheDetectorAtItsRateAndLeavesTheRange)
{
    ZTunerSettingsListeners listeners(&detector_, &tuner_);
    const int32_t accurate = detector_.frameSize;
    settings_.highAccuracy = !settings_.highAccuracy;
    settings_.minFrequency = 200.0;
    listeners.ApplyAccuracySetting(nullptr);
    EXPECT_NE(detector_.frameSize, accurate);
    EXPECT_EQ(detector_.frameSize, TunerFrameSize(kRate, settings_.highAccuracy ? 4096.0 : 16384.0));
    EXPECT_EQ(detector_.analysis.sampleRate, kRate);
    // The 200 Hz set above has not reached the analysis, which still holds the default of 20.
    EXPECT_EQ(detector_.analysis.minFrequency, 20.0);
}

TEST_F(TunerSettingsListenersTest, ALoadedPresetWithoutADetectorUpdatesOnlyThePolyTunersTargets)
{
    ZTunerSettingsListeners listeners(nullptr, &tuner_);
    settings_.baseFrequency = 432.0;
    settings_.stringNotes[7] = 69;
    settings_.minFrequency = 300.0;
    listeners.ApplyAllTunerSettings(nullptr);
    // Note 69 is A4, so its target equals the base frequency itself.
    EXPECT_DOUBLE_EQ(tuner_.GetTargetFrequency(7), 432.0);
    // The detector shares settings_ but was not given to this listener, so the new minimum of 300
    // Hz has not reached it.
    EXPECT_EQ(detector_.analysis.minFrequency, 20.0);
    // With both, the detector takes everything too.
    ZTunerSettingsListeners both(&detector_, &tuner_);
    settings_.highAccuracy = false;
    both.ApplyAllTunerSettings(nullptr);
    EXPECT_EQ(detector_.analysis.minFrequency, 300.0);
    EXPECT_EQ(detector_.frameSize, TunerFrameSize(kRate, 16384.0));
    // Neither: nothing to do.
    ZTunerSettingsListeners none(nullptr, nullptr);
    none.ApplyAllTunerSettings(nullptr);
    none.ApplyNoteSettings(nullptr);
}

TEST_F(TunerSettingsListenersTest, TheListenersRunFromTheControlsChangeEvents)
{
    ZTunerSettingsListeners listeners(&detector_, &tuner_);
    ZEvent24 notes;
    notes.Connect(&listeners, &ZTunerSettingsListeners::ApplyNoteSettings);
    settings_.stringNotes[0] = 69;
    ZEvent24::PayloadType payload{};
    // The handler has run by the time this returns, as the check below needs.
    notes.ExecuteImmediately(&payload);
    EXPECT_DOUBLE_EQ(tuner_.GetTargetFrequency(0), 440.0);
}
}  // namespace
