#pragma once
// One equaliser section of the reverb module: the dynamic equaliser engine with the section's Dry/Wet, Shift and
// Soft saturation, its Location in the module's signal path and its on/off panel. Section 0 works on the normal
// channels, section 1 on the mid/side pair of the left and right channels.
//
// Threads: parameters from any thread (the Dry/Wet and Shift listeners only raise the change flag); Setup under
// the processing lock; Update and the block on the audio thread.

#include "library/dsp/shaping/ZWaveshaperStage.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/modules/dynamiceq/ZDynamicEqEngine.h"
#include "library/params/parameters/ZStepParameterBlock.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Where the spectrum analyser of a later layer attaches; nothing happens until then.
class ZSpectrumAnalysisSeam
{
public:
    virtual ~ZSpectrumAnalysisSeam() = default;
    virtual bool WantsData() const = 0;
    virtual void SetSampleRate(double sampleRate) = 0;
    virtual void FeedInput(const float* const* buffers, int32_t n, int32_t channels) = 0;
    virtual void FeedOutput(const float* const* buffers, int32_t n, int32_t channels) = 0;
    // The analyser's settings in the module's "Analyzer" / "AnalyzerMS" element.
    virtual void Store(const ZStoreContext& /*context*/) {}
};

class ZReverbEqSection : public ZDynamicEqEngine
{
public:
    static constexpr int32_t kLocationCount = 5;
    static const char* const kLocationNames[kLocationCount];
    // The section's place in the module's signal path (the stored "Location" index).
    enum class Location : int32_t
    {
        Input = 0,
        InputAfterDynamics = 1,
        Reverb = 2,
        ReverbAfterDynamics = 3,
        Output = 4,
    };

    ZReverbEqSection();
    ~ZReverbEqSection() override;

    // The engine for count channels at the rate, then the per-channel records. Set-up.
    void Setup(int32_t count, double sampleRate);
    // Dry/Wet and Shift into the engine, the filters recomputed, the records prepared. Audio thread.
    void UpdateSection();
    // In place on count channels: the engine's block, then soft saturation. Audio thread.
    void ProcessSection(float* const* buffers, const float* const* sideChain, int32_t n, int32_t count);
    // The shift factor 2^(Shift / 12) as the engine uses it.
    float GetFrequencyFactor() const { return float(frequencyFactor); }

    ZPercentParameter dryWet;
    ZPercentParameter softSaturation;
    ZValueParameter shift;
    ZString keySuffix;
    int32_t changeCounter = 0;
    ZWaveshaperStage shaper;
    std::vector<ZWaveshaperState> shaperStates;
    double previousSaturation = 0.0;
    ZTabParameter tab;
    ZPanelParameter panel;
    ZListParameter location;
    std::atomic<bool> changed{true};
    std::atomic<bool> displayRefresh{false};
    bool registered = false;
    ZSpectrumAnalysisSeam* analysis = nullptr;
};
