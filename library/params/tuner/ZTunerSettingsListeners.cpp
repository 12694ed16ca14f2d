/*
 * Forwards settings changes to the detector and the poly tuner, skipping whichever is null; the
 * handlers make no use of the event payload.
 */
#include "library/params/tuner/ZTunerSettingsListeners.h"

#include "library/params/tuner/ZTuner.h"
#include "library/params/tuner/ZTunerPitchDetector.h"

void ZTunerSettingsListeners::ApplyAllTunerSettings(ZEvent24::PayloadType*)
{
    // Passing true also runs SetSampleRate, so the accuracy setting is covered without calling
    // ApplyAccuracySetting.
    if (detector_ != nullptr)
        detector_->ApplySettings(true);
    ApplyNoteSettings(nullptr);
}

void ZTunerSettingsListeners::ApplyDetectionSettings(ZEvent24::PayloadType*)
{
    if (detector_ != nullptr)
        detector_->ApplySettings(false);
}

void ZTunerSettingsListeners::ApplyAccuracySetting(ZEvent24::PayloadType*)
{
    if (detector_ != nullptr)
        detector_->SetSampleRate(detector_->analysis.sampleRate);
}

void ZTunerSettingsListeners::ApplyNoteSettings(ZEvent24::PayloadType*)
{
    if (polyTuner_ != nullptr)
        polyTuner_->UpdateFrequencyLimits();
}
