#pragma once
// The dynamic equaliser as the modules run it: the core with its per-channel states and the block processing
// (cut filters, then every unit in use; dynamic units follow their detectors sample by sample).
//
// Calling order: DefineBands once, Reset per processing set-up, then Process per block. Process runs on the
// audio thread under the owner's processing lock; once Reset and the first Update have run it allocates
// nothing unless an update grows the units (a band switched to more sections or more harmonics than before).

#include "library/modules/dynamiceq/ZDynamicEqualizer.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZDynamicEqEngine : public ZDynamicEqualizerProcessor
{
public:
    // Samples processed at once; longer blocks run in pieces of this size.
    static constexpr int32_t kChunk = 1024;

    // Sets the band count (1 .. 32) and lays the bands out. Once, at the owner's set-up.
    void DefineBands(int32_t count);
    // The same for an owner plug-in, whose host table then takes the band panel parameters (their group name
    // before every "EQ i").
    void DefineBands(ZAudioPluginBase& owner, int32_t count, const ZString& groupName);

    // Set-up thread, processing stopped: the core's Reset, then fresh channel states and scratch.
    void Reset(int32_t channels, double sampleRateHz) override;
    // Under the owner's lock: the unit set-up, then the channel states sized and bound.
    void Update() override;

    // One block from inputs into outputs (they may be the same buffers); sideChain may be null. Runs a pending
    // update first. channels must not exceed the count given to Reset. Audio thread.
    void Process(const float* const* inputs, const float* const* sideChain, float* const* outputs, int32_t n,
                 int32_t channels);

    // Samples of a unit's step in the wave of units (see ProcessChunk). Longer slices cost the wave more steps of
    // few units as it fills and drains at the chunk's ends, but each unit's step has fixed costs that outweigh
    // them: against 32, 64 ran 9-17 % faster in host blocks of 256 to 1024 and within 7 % either way in blocks
    // of 128 (measured).
    static constexpr int32_t kSlice = 64;
    // Slices of this length instead when set to it (for comparisons): the output is the same.
    static constexpr int32_t kShortSlice = 32;
    int32_t sliceLength = kSlice;

    double baseAmount = 1.0;
    int32_t updateCount = 0;

    // The module's section parameters. Each acts only once defined: Input gain before the equaliser, Output
    // gain after it (raised to the power of the band amount), Analog as the filters' nonlinearity (its sixth
    // power), Nonlinear gain as the gain-curve setting of the unit set-up. The reverb's sections define none.
    ZDecibelParameter inputGain{ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0)};
    ZDecibelParameter outputGain{ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0)};
    ZPercentParameter analog;
    ZPercentParameter nonlinearGain;
    bool inputGainDefined = false;
    bool outputGainDefined = false;
    bool analogDefined = false;
    bool nonlinearGainDefined = false;
    // Set-up path: define one parameter each with owner as its owner (keys "Gain", "GainOut", "Analog",
    // "NonlinearGain", each followed by keySuffix).
    void DefineInputGain(ZAudioPluginRoot* owner, const ZString& keySuffix);
    void DefineOutputGain(ZAudioPluginRoot* owner, const ZString& keySuffix);
    void DefineAnalog(ZAudioPluginRoot* owner, const ZString& keySuffix);
    void DefineNonlinearGain(ZAudioPluginRoot* owner, const ZString& keySuffix);
    // Audio thread: the analog amount and the gain-curve setting from the defined parameters (the latter marks
    // an update when it moved).
    void ApplySectionParameters();

private:
    void UpdateUnlocked();
    // Brings a channel's detector that slept during shared detection back in step with the first channel's.
    static void ResumeDetector(const ZLevelDetector& level, const ZDetectorChannel& from, ZEqDetectorState& state);
    // Mixes the unit's transient detection into one channel's detector power, in place.
    void MixTransient(const ZDynamicEqUnit& unit, ZEqDetectorState& state, float* power, int32_t n);
    void ProcessChunk(const float* const* inputs, const float* const* sideChain, float* const* outputs, int32_t n,
                      int32_t channels);
    // A block of several chunks, each through ProcessChunk.
    void ProcessChunks(const float* const* inputs, const float* const* sideChain, float* const* outputs, int32_t n,
                       int32_t channels);
    // The units of one chunk after its cut filters, as a wave over its slices.
    void RunUnits(const float* const* sideChain, float* const* outputs, int32_t n, int32_t channels);
    bool IsDynamicUnit(int32_t unitIndex) const;
    float* DetectorBlock(int32_t unitIndex, int32_t channel);
    // Sections of a dynamic unit's contribution filter that its detection runs.
    int32_t ContributionSections(int32_t unitIndex) const;
    // A dynamic unit's detector input over one slice, band-limited, in its detector blocks.
    void PrepareDetection(int32_t unitIndex, const float* const* sideChain, float* const* outputs, int32_t offset,
                          int32_t n, int32_t channels);
    // The contribution filters of every dynamic unit in step t of the wave, over their detector blocks.
    void FilterContributions(int32_t t, int32_t firstUnit, int32_t endUnit, int32_t slices, int32_t lastLength,
                             int32_t channels);
    // The rest of a dynamic unit's detection over one slice up to its level measure: delay, power, linking.
    // Fills one follower lane per detecting channel and returns their count; the lanes of every unit in the
    // wave are then measured and followed together.
    int32_t MeasureUnit(int32_t unitIndex, int32_t n, int32_t channels, ZFollowerLane* lanes);
    // Linking of the channels' detector powers (grid or amount), in the unit's detector blocks.
    void LinkChannels(const ZDynamicEqUnit& unit, int32_t unitIndex, int32_t n, int32_t channels);
    // Envelope to the dynamic offset in dB, in place (n <= kSlice). True when the whole slice rests below the
    // threshold: the offset is then the same everywhere.
    static bool ShapeGains(const ZDynamicEqUnit& unit, float* block, int32_t n);
    // The followed slice's gains through the unit's dynamic cascade, on every channel it applies to.
    void ApplyUnitGains(int32_t unitIndex, float* const* outputs, int32_t offset, int32_t n, int32_t channels);
    // A unit's set with the gains gainDb over count channels' lines. A full slice whose gain holds still and
    // does not saturate is only designed here: its lines join the steady batch.
    void RunUnitSet(ZEqFilterSet& set, ZEqStateList* const* lists, float* const* buffers, int32_t n, int32_t count,
                    const float* gainDb);
    // RunUnitSet for a full slice whose gain holds at gain without saturation: the set designed, its lines in the
    // steady batch.
    void RunSteadySet(ZEqFilterSet& set, ZEqStateList* const* lists, float* const* buffers, int32_t count, float gain);
    // Runs the steady batch: section i of every set in it over all their lines in one call, i = 0, 1, ...
    void FlushSteady();

    // Lines of the steady batch, with their sets and state lists; the lines of one step of the wave are
    // independent slices, so their fixed sections run side by side.
    static constexpr int32_t kSteadyLines = 64;
    int32_t steadyCount_ = 0;
    const ZEqFilterSet* steadySets_[kSteadyLines] = {};
    ZEqStateList* steadyLists_[kSteadyLines] = {};
    float* steadyLines_[kSteadyLines] = {};

    std::vector<std::unique_ptr<ZEqChannelState>> channelStates_;
    int32_t slice_ = kSlice;  // the chunk's slice length
    std::vector<float> detectorBlocks_;  // per unit and channel, kSlice: power, envelope, then offset in dB
    int32_t detectorChannels_ = 0;
    std::vector<ZFollowerLane> lanes_;  // full slices, then the chunk's last slice
    std::vector<std::vector<float>> inputCopy_;  // per channel, kChunk
    std::vector<float> gain_;
    std::vector<float> pairGain_;  // the second channel's gains when a pair of channels runs together
    std::vector<float> pairScratch_;
    std::vector<float> aBuffer_;
    std::vector<float> peak_;
    std::vector<float> transient_;
    std::vector<std::vector<float>> linked_;  // per channel, kChunk: grid-linked powers, transient scratch
};
