#pragma once
// ZThickbox: the compressor-with-amplifier module (registry type "Thickbox"). An amplifier simulation, a
// convolution and a compressor colour the signal in series; two level followers then measure the reference
// (the input after Drive, or the side-chain input) and the coloured signal, and a gain formed from the two
// restores, limits or inverts the dynamics of the result. Drive comes first, Gain Out and Dry/Wet last.
//
// Threads: construction, DefineParameters, Reset, UpdateProcessing and Store run on the control thread under
// the plug-in's locks; ProcessBasicPlugin runs on the audio thread and allocates nothing. The convolution loads
// impulses on the worker pool (ZThickboxConvolution).

#include "library/dsp/dynamics/ZDynamicsProcessor.h"
#include "library/dsp/dynamics/ZLevelDetector.h"
#include "library/dsp/shaping/ZAmpSaturator.h"
#include "library/dsp/sidechain/ZSideChainFilter.h"
#include "library/modules/common/ZModulePlugin.h"
#include "library/modules/thickbox/ZThickboxConvolution.h"
#include "library/params/parameters/ZTextListParameter.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZThickbox;

// Everything that depends on the channel count: the state of one run of the module's processing.
class ZThickboxState
{
public:
    // Work blocks the processing splits a block into.
    static constexpr int32_t kPiece = 1024;

    ZThickboxState() = default;
    ZThickboxState(const ZThickboxState&) = delete;
    ZThickboxState& operator=(const ZThickboxState&) = delete;

    // Sizes every per-channel array to the module's channel count, clears every state and binds the detectors
    // to the module's followers and compressor. Set-up (allocates).
    void Prepare(ZThickbox& module);
    int32_t GetChannelCount() const { return channels_; }

    std::vector<ZAmpSaturatorState> amplifier;
    ZDetectorChannelArray compressorChannels;
    std::vector<ZDynamicsChannel*> compressorPointers;
    ZDetectorChannel processedFollower;
    ZDetectorChannel referenceFollower;
    std::vector<std::unique_ptr<ZSideChainChannel>> referenceFilters;
    std::vector<std::unique_ptr<ZSideChainChannel>> processedFilters;
    // kPiece floats per block: the input copies and the convolution's dry copies (one per channel each), then
    // the reference, processed, filter and zero blocks.
    ZArray<float, 0, ZHeapKind::Aligned32> scratch;

private:
    int32_t channels_ = 0;
};

class ZThickbox : public ZModulePlugin
{
public:
    static constexpr int32_t kParameterCount = 31;
    static const char* const kModeNames[3];
    static const char* const kAmpTypeNames[3];
    static constexpr const char* kDefaultFile = "Plate/Medium 01.flac";

    explicit ZThickbox(ZModule& module);
    ~ZThickbox() override;

    // The 31 parameters in table order; the convolution linked to File and Resampling.
    void DefineParameters() override;
    // Follower and compressor settings from the parameters. Under the processing lock, before a block.
    void UpdateProcessing() override;
    // Amplifier, convolution (its impulse loaded now), side-chain filters, cut-filter states, processing state.
    // Set-up thread, processing stopped.
    void ResetState() override;
    // The parameters under their keys, then the preprocessor in the child "Preprocessor". Loading also reads
    // "High-pass" and "Low-pass" for the cut filters when "HP" and "LP" are absent.
    void Store(ZStoreContext& context) override;
    // Drive, the chain, Gain Out and Dry/Wet. Audio thread, no allocation.
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // True when the compressor is off or its envelopes have decayed; the convolution's ring is not consulted.
    // For sleep on silence, which asks no module yet. Audio thread.
    bool IsTailFinished();

    // The chain between Drive and Gain Out on one processing state: on entry outputs hold the input after
    // Drive, on exit the matched signal. inputs: the main channels (before Drive), then as many side-chain
    // channels. n at most ZThickboxState::kPiece; Dynamics as ProcessBasicPlugin took it for the block, moved on
    // by n. Audio thread.
    void ProcessChain(ZThickboxState& state, float* const* inputs, float* const* outputs, int32_t n);

    ZThickboxConvolution& GetConvolution() { return convolution; }
    ZThickboxState& GetInternalState() { return state_; }
    ZParameter& GetMember(int32_t index) const { return *members_[index]; }

    // Parameters, in table order.
    ZPanelParameter globals;
    ZSwitchParameter sideChain{false};
    ZPercentParameter dryWet;
    ZPercentParameter dynamics;
    ZListParameter mode;
    ZDecibelParameter drive;
    ZDecibelParameter range;
    ZDecibelParameter gainOut;
    ZTimeParameter speed;
    ZSignedValueParameter attack;
    ZSignedValueParameter sustain;
    ZSwitchParameter psychoAcoustic{false};
    ZPanelParameter enableAmp;
    ZListParameter ampType;
    ZPercentParameter ampDrive;
    ZPercentParameter ampCharacter;
    ZPanelParameter enableComp;
    ZPercentParameter compDryWet;
    ZDecibelParameter compGainOut;
    ZGainParameter compThreshold;
    ZRatioParameter compRatio;
    ZTimeParameter compAttack;
    ZTimeParameter compRelease;
    ZSwitchParameter compMeasureInput{false};
    ZPanelParameter enableConvolution;
    ZPercentParameter convolutionDryWet;
    ZValueParameter convolutionWidth;
    ZFrequencyOffParameter highPass;
    ZFrequencyMaxTextParameter lowPass;
    ZTextListParameter file;
    ZSwitchParameter resampling{false};

    // DSP members.
    ZAmpSaturator amplifier;
    ZThickboxConvolution convolution;
    ZFilterCoefficients highPassSection;
    ZFilterCoefficients lowPassSection;
    std::vector<ZFilterSectionState> highPassStates;
    std::vector<ZFilterSectionState> lowPassStates;
    ZDynamicsProcessor compressor;
    ZLevelDetector processedFollower;
    ZLevelDetector referenceFollower;
    ZDetectorSettings processedSettings;
    ZDetectorSettings referenceSettings;
    ZSideChainFilter preprocessor;

private:
    void ProcessPiece(float* const* inputs, float* const* outputs, int32_t n);
    void Measure(ZThickboxState& state, const float* const* signal, bool reference, float* level, float* filter,
                 int32_t n);
    void ProcessConvolution(ZThickboxState& state, float* const* outputs, int32_t n);
    void ApplyWidening(float* left, float* right, int32_t n);

    // A File or Resampling change since the impulse was last asked for: a reload is requested. Audio thread.
    void CheckImpulseChange();

    ZThickboxState state_;
    ZParameter* members_[kParameterCount];
    ZDynamicsSettings compressorSettings_;
    // What the compressor's transfer curve was last built for.
    double compressorRate_ = -1.0;
    double compressorThreshold_ = -1.0;
    double compressorRatio_ = -1.0;
    uint32_t impulseVersion_ = 0;
    bool impulseResampling_ = false;
    bool prepared_ = false;  // Reset ran: the state matches the channel count
    double highPassDesigned_ = -1.0;  // frequency of the designed sections (-1: none)
    double lowPassDesigned_ = -1.0;
    double widthPrevious_ = 0.0;  // Widening as the last block ended
    // Dynamics over the block being processed: its value at the next sample and its step per sample (0 at rest).
    double amountAt_ = 0.0;
    double amountStep_ = 0.0;
};

// The registry factory of "Thickbox".
ZAudioPlugin* CreateThickboxModule(ZModule& module);
