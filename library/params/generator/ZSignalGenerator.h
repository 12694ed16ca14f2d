#pragma once
// ZSignalGenerator: the oscillator shape model inside every modulator. It keeps every setting of one cycle
// twice (pending: what editors, parameters and loads write; active: what rendering reads), renders the active
// settings into an 8192-sample wave table with guard samples, stores itself in one XML element, and tells
// listeners when settings change and when the table was rendered again.
//
// Threads: the GUI thread edits, previews, stores and loads; the owner's audio thread tests and clears Changed at
// the start of its block and then calls Update, which renders under LockRef. Update allocates nothing and takes
// no lock but LockRef (its work memory is reserved at construction).

#include "library/core/containers/ZPooledBlock.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZReadWriteLock.h"
#include "library/dsp/generator/ZShapeRenderer.h"
#include "library/dsp/generator/ZSignalGeneratorSettings.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/params/parameters/ZPresetPieces.h"
#include "library/params/parameters/ZPresetable.h"

#include <atomic>
#include <cstdint>

// A generator event that tells without the library lock whether anything ever listened (the audio thread's
// render skips posting to an event nobody connected to).
class ZSignalGeneratorEvent : public ZEvent32
{
public:
    using ZEvent::WasEverConnected;
};

class ZSignalGenerator : public ZPresetable
{
public:
    static constexpr int32_t kCycle = 8192;
    static constexpr int32_t kHarmonics = ZHarmonicSettings::kHarmonics;
    static constexpr int32_t kModeNormal = 0;
    static constexpr int32_t kModeHarmonics = 1;

    // Builds every member with its default, renders the sine once and reserves its render memory. Set-up thread.
    ZSignalGenerator();
    ~ZSignalGenerator() override;
    ZSignalGenerator(const ZSignalGenerator&) = delete;
    ZSignalGenerator& operator=(const ZSignalGenerator&) = delete;

    // Every setting to its default (see Store for what keeps its value); with commit, then commits and renders.
    void Reset(bool commit);
    // Pending shape and harmonic settings over the active ones. No lock.
    void CommitSettings();
    // Renders WaveTable from the active settings under LockRef, writes the guard samples and posts
    // WaveformUpdated. Throws "Could not acquire lock." when LockRef cannot be taken. Owner's audio thread.
    void Update();
    // Renders the pending settings into out[8192] without LockRef and without touching WaveTable. GUI thread.
    void RenderPreview(float* out);
    void RenderShape(float* out, ZShapeSettings& settings);
    void RenderHarmonics(float* out, const ZHarmonicSettings& settings);
    // Runs the harmonic generator into h under LockRef.
    void GenerateHarmonics(ZHarmonicSettings& h);
    // New harmonic generator parameters in the pending settings (and a new seed for a fresh set). GUI thread.
    void RandomizeHarmonicGenerator(double amount);

    // The generator's whole state on the context's element (Normal- or Harmonics-mode sections by Mode). A load
    // starts from the reset state and ends with a commit and a render; a load that fails (a step key without
    // "value", an undecodable custom sample) throws and leaves every setting as it was before it.
    void Store(ZStoreContext& context) override;
    // The "Operations" and "CustomSample" sections (Normal mode), then the pending shape settings committed.
    void StoreTransform(ZStoreContext& context);
    // "Count" and the harmonic tables of the "Harmonics" element, then the pending harmonics committed.
    void StoreHarmonics(ZStoreContext& context);
    // The sample-analysis settings of the "Harmonics" element, then the pending harmonics committed.
    void StoreSample(ZStoreContext& context);

    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override;
    bool LoadPreset(ZXMLNode& element) override;
    // Harmonics mode: a fresh harmonic generator set, its spectrum in the pending settings, committed.
    void Randomize() override;
    // The preset manager's notification: marks the generator changed so that its owner takes the new settings.
    void OnPresetLoaded();

    // The custom cycle from a sample buffer (resampled in place to 8192 samples; peaks above 1 scaled to 1).
    // Throws "The specified sample is empty." for an empty buffer. GUI thread.
    void LoadCustomSample(ZSampleBuffer& buffer);
    void ClearCustomSample();
    // Detects the pitch of SampleBuffer, averages its periods into AnalysedCycle and takes its spectrum as the
    // sample spectrum; the outcome text is AnalysisMessage. Under LockRef. GUI thread.
    void AnalyzeSample();
    // Normal mode: the current WaveTable's spectrum becomes the pending harmonics; then Harmonics mode.
    void ConvertToHarmonics();
    // The first 256 harmonics of cycle[8192] into the two tables; then Harmonics mode, HarmonicCount 256, commit
    // and render.
    void SetHarmonicsFromCycle(const float* cycle, float* magnitudes, float* phases);

    // Writers of pending settings call this: with an owner that takes assignments, the owner is told to take the
    // change over (Changed, RegenerateHarmonics, SettingsChanged); otherwise the change is committed and
    // rendered at once.
    void PendingSettingsChanged(bool regenerateHarmonics);
    // Changed and RegenerateHarmonics set, SettingsChanged queued under the library lock when it has listeners
    // and holds no payload.
    void MarkChanged(bool regenerateHarmonics);

    // Process-wide: whether editors mark HighlightPosition; loading any generator sets it for all.
    static bool GetShowHighlightPosition() { return showHighlightPosition_.load(std::memory_order_relaxed); }
    static void SetShowHighlightPosition(bool on) { showHighlightPosition_.store(on, std::memory_order_relaxed); }

    // The graph editors' store of a curve into its element (validate-after-load set); until they install it the
    // curve elements are written and read without their points, so the curves keep their defaults.
    using EnvelopeStore = void (*)(ZEnvelope& envelope, const ZStoreContext& context);
    static EnvelopeStore envelopeStore;

    // ---- Wave table access (owners read the table through TablePointer) ----
    const float* TablePointer = nullptr;
    double RangeRatio = 1.0;
    double SamplesPerUnit = 8192.0;
    double MorphFraction = 0.0;
    // WaveTable[-1], [8192] and [8193] are the guard samples.
    float* WaveTable = nullptr;
    const float* GetWaveTable() const { return WaveTable; }

    double RangeFirst = 1.0;
    double RangeSecond = 1.0;
    bool Normalize = true;
    bool Invert = false;
    // The lock rendering takes; the generator's own Lock unless the owner supplies another (null: none).
    ZLockable* LockRef = nullptr;
    ZReadWriteLock Lock;

    ZShapeModel ShapeModel;
    ZShapeSettings ActiveShape;
    ZShapeSettings PendingShape;

    // The sample analysis (one copy).
    int32_t HarmonicCount = 32;  // 1 .. 256
    uint64_t Seed = 0;  // a 32-bit value
    double SamplePosition = 0.2;
    double SampleAveraging = 1.0;
    int32_t DetectionMode = 2;  // 0 "Quick", 1 "Accurate by detection", 2 "Accurate by pitch"
    ZString SampleFilePath;
    bool SampleAvailable = false;
    ZSampleBuffer SampleBuffer;
    ZSampleBuffer AnalysedCycle;
    float SampleMagnitudes[kHarmonics] = {};
    float SamplePhases[kHarmonics] = {};
    ZString AnalysisMessage;

    ZHarmonicSettings ActiveHarmonics;
    ZHarmonicSettings PendingHarmonics;

    ZPresetManager PresetManager;
    // The current preset's identity, stored as "CurrentPresetID" and "CurrentPresetName".
    ZString CurrentPresetID;
    ZString CurrentPresetName;

    // Notification points the generator editors connect to, by the item they announce.
    enum ItemEvent : int32_t
    {
        kStepValueChanged = 0,
        kStepCurveChanged = 1,
        kHarmonicMagnitudeChanged = 2,
        kHarmonicPhaseChanged = 3,
    };
    // The change events of single settings, by index into ChangeEvents: the editors forward their controls' changes
    // of the setting to them.
    enum SettingEvent : int32_t
    {
        kShapePositionChanged = 0,
        kCustomDepthChanged = 1,
        kStepDepthChanged = 2,
        kSmoothnessChanged = 3,
        kPhaseChanged = 4,
    };
    ZEvent24 ChangeEvents[30];
    ZEvent32 ItemEvents[4];
    ZSignalGeneratorEvent SettingsChanged;
    ZSignalGeneratorEvent WaveformUpdated;

    int32_t Mode = kModeNormal;
    bool HardRectangle = false;
    bool InterpolateShapeChanges = true;
    void* Owner = nullptr;  // the owning modulator; null for a free-standing generator
    double HighlightPosition = -1.0;
    bool Interpolate10 = true;
    bool Assignable = true;
    // Set by writers after they finished writing; tested and cleared by the owner's audio thread.
    std::atomic<bool> Changed{false};
    std::atomic<bool> RegenerateHarmonics{false};

private:
    class StateBackup;

    ZShapeRenderer::Options RenderOptions() const;
    // Every setting to its default; the loaded sample buffers are cleared only with clearBuffers.
    void ResetSettings(bool clearBuffers = true);
    void WriteGuardSamples();
    void LoadState(ZStoreContext& context);
    void StoreNormal(ZStoreContext& context);
    void StoreEnvelope(ZEnvelope& envelope, ZXMLNode& parent, const char* name, const ZStoreContext& context);

    // Renders of the wave table (under LockRef) and of previews each have their renderer and work memory.
    ZShapeRenderer tableRenderer_;
    ZShapeRenderer previewRenderer_;
    ZPooledReservation workReservation_;
    float tableStorage_[kCycle + 3] = {};

    static std::atomic<bool> showHighlightPosition_;
};

// Stored arrays, one attribute (or child element with "value") per entry: the key is the prefix followed by
// first + i. Saving writes the values that differ from the default; loading takes the child's required
// "value", else the attribute, else the default, each read as text.
void StoreIndexedDoubles(const ZStoreContext& context, double* values, int32_t count, const char* prefix, int32_t first,
                         double defaultValue);
void StoreStepValues(const ZStoreContext& context, int32_t* values, int32_t count, const char* prefix, int32_t first,
                     int32_t defaultValue);
// Loading only: absent keys give 0.
void StoreIndexedFloats(const ZStoreContext& context, float* values, int32_t count, const char* prefix, int32_t first);
