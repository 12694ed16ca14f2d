#pragma once
// The one settings record of a tuner: the base frequency its note names are computed against, the monophonic
// detector's accuracy, frequency range, stabilization and search mode, the eight string notes of the
// polyphonic tuner with its matching tolerances, and which of the two runs. The tuner's display, both
// detectors and the settings panel share one record (each detector points at the one in force). Stored by one
// bidirectional serialiser, which is also its preset. Read without a lock: the GUI thread writes it, the
// detectors read whole values.

#include "library/core/strings/ZKeywordTable.h"
#include "library/params/parameters/ZPresetable.h"

#include <array>
#include <cstdint>

enum class ZTunerPitchMode : int32_t
{
    Robust = 0,
    Spectrum = 1,
    LoudestFrequency = 2,
};

class ZTunerSettings : public ZSerializerPresetable
{
public:
    static constexpr int32_t kStringCount = 8;
    // E2, A2, D3, G3, B3, E4 on strings 1 to 6; strings 0 and 7 unused.
    static constexpr std::array<int32_t, kStringCount> kDefaultStringNotes = {-1, 40, 45, 50, 55, 59, 64, -1};
    static constexpr double kDefaultLevelThreshold = 0.0316227766016838;  // -30 dB

    // "Robust", "Spectrum", "Loudest frequency", matched without regard to case.
    static ZKeywordTable<3>& ModeNames();

    // Saves the keys that differ from their defaults (and always the mode); loads every key, an absent one
    // giving its default ("HighAccuracy" absent is false). Values are not clamped.
    void Store(ZStoreContext& context) override;

    double baseFrequency = 440.0;  // Hz of A4
    bool highAccuracy = true;
    double minFrequency = 20.0;
    double maxFrequency = 1000.0;
    double stabilization = 0.1;  // seconds a changed pitch must persist
    ZTunerPitchMode pitchDetectionMode = ZTunerPitchMode::Robust;
    std::array<int32_t, kStringCount> stringNotes = kDefaultStringNotes;  // MIDI notes; negative: unused
    double levelThreshold = kDefaultLevelThreshold;
    double minAverageLevel = 0.01;
    int32_t harmonicCount = 4;
    double maxHarmonicDeviation = 0.05;
    bool tunerEnabled = true;
    bool polyTunerEnabled = true;
};
