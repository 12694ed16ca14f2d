#pragma once
// What the tuner settings panel's listeners push into the running analyses when the shared settings record
// changed: the monophonic detector's frequency range, stabilization and search mode, its frame size (which the
// accuracy setting chooses), and the poly tuner's string targets. The panel connects them to the change events of
// its controls and to its preset manager's loaded event. Either analysis may be absent. GUI thread.
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"

class ZTuner;
class ZTunerPitchDetector;

class ZTunerSettingsListeners : public ZWatchList
{
public:
    // The analyses stay their owner's and outlive the listeners' connections.
    ZTunerSettingsListeners(ZTunerPitchDetector* detector, ZTuner* polyTuner)
        : detector_(detector), polyTuner_(polyTuner)
    {
    }

    // A settings preset was loaded: every setting, as the three below.
    void ApplyAllTunerSettings(ZEvent24::PayloadType*);
    // Mode switched: the range (and the bins it covers), the stabilization (its frame count recomputed only for
    // a change of at least 1e-10 s) and the search mode.
    void ApplyDetectionSettings(ZEvent24::PayloadType*);
    // Accuracy switched: the detector re-initialised at its current rate for the frame size the setting gives.
    void ApplyAccuracySetting(ZEvent24::PayloadType*);
    // A string's note changed: the poly tuner's targets.
    void ApplyNoteSettings(ZEvent24::PayloadType*);

private:
    ZTunerPitchDetector* detector_;
    ZTuner* polyTuner_;
};
