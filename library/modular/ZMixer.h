#pragma once
// ZMixer: the module of the modular graph that combines its input pins into one output (registry type
// "Mixer"). Every input has Mute, Solo, Volume (0..2, applied squared), Gain (dB) and Panorama; every input after
// the first also has a Mode that says how it joins the result of the inputs before it ("Mix" adds it; the other
// modes merge it through a ZMixerMerger) with a Dry/Wet and a Depth for that merge.
//
// The module's latency is the delay of the delay-line modes (2 samples, 19 with the "Sinc" option) whenever an
// audible input runs one of them.
//
// Threads: construction, DefineParameters and ResetState on the control thread under the plug-in's locks;
// ProcessBasicPlugin on the audio thread: no allocation (scratch on the stack in chunks of at most 1024
// frames), no lock.

#include "library/modular/ZMixerMerger.h"
#include "library/plugin/ZAudioPlugin.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZModule;

// Dry/Wet w of a merging input, -2 .. 2: "{0}% wet, {1}% dry" with {0} = round(100 min(w, 1)) and
// {1} = round(100 min(2 - w, 1)); typed text is read as a percentage.
class ZMixerDryWetValue : public ZBoundDouble
{
public:
    ZMixerDryWetValue(const ZValueBinding<double>& binding, double minimum, double maximum);
    ZString FormatValue() const override { return FormatNumber(Get()); }
    ZString FormatPosition(double position) const override { return FormatNumber(PositionToValue(position)); }

protected:
    ZString FormatNumber(double value) const override;
    ZParsedNumber<double> ParseNumber(const ZString& text) const override;
};

// The parameters of one input, in their order. The first input's Dry/Wet, Depth and Mode exist but are never
// defined nor read.
struct ZMixerInputPanel
{
    ZMixerInputPanel();

    ZPanelParameter header;
    ZSwitchParameter mute{false};
    ZSwitchParameter solo{false};
    ZGainParameter volume;
    ZDecibelParameter gain;
    ZPanParameter panorama;
    ZValueParameter dryWet;
    ZPercentParameter depth;
    ZListParameter mode;
};

class ZMixer : public ZAudioPlugin
{
public:
    static constexpr int32_t kDefaultPins = 6;
    static const char* const kModeNames[ZMixerMerger::kModes];

    explicit ZMixer(ZModule* module);
    ~ZMixer() override;

    // One panel per input pin of the owning modular host (six without one).
    void DefineParameters() override;
    // One merger per input port, each in mode 0.
    void ResetState() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    int32_t GetTailLength() const override { return 0; }
    int32_t GetLatency() const override;
    // Asleep, nothing sounds to glide: every ramp (and Dry/Wet and Depth) starts where its value stands.
    void TakeRampOrigins() override;

    int32_t GetPanelCount() const { return int32_t(panels_.size()); }
    ZMixerInputPanel& GetPanel(int32_t input) { return *panels_[size_t(input)]; }
    int32_t GetMergerCount() const { return int32_t(mergers_.size()); }
    ZMixerMerger& GetMerger(int32_t input) { return *mergers_[size_t(input)]; }

private:
    // The pins of the owning host.
    int32_t GetHostPinCount() const;
    // The mode of an input for this block, and its Dry/Wet and Depth ramps over the whole block.
    // Plain on purpose: a block initialises only the entries of its inputs (MergeRamps{} is all zero).
    struct MergeRamps
    {
        int32_t mode;
        double dryWetStart, dryWetStep, depthStart, depthStep;
        bool dryWetRamping, depthRamping;
    };
    static constexpr int32_t kMaxInputs = 64;
    // Whether input k is heard this block (Mute wins over Solo).
    bool IsHeard(int32_t input, bool solo) const;
    void ProcessChunk(float* const* inputs, float* const* outputs, int32_t offset, int32_t n, int32_t inputCount,
                      bool solo, const MergeRamps* ramps, float* scratch);

    std::vector<std::unique_ptr<ZMixerInputPanel>> panels_;
    std::vector<std::unique_ptr<ZMixerMerger>> mergers_;
    std::vector<float> silence_;
};

// "Mixer": the modular host's own building block.
ZAudioPlugin* CreateMixerModule(ZModule* module);
