#pragma once
// The reverb's dynamics section: a gate and a secondary processor (compressor or expander) on the input or on
// the reverberation ("Pre"), keyed by the processed signal, the side-chain input or the dry signal, with a
// detector band-pass. The parameters are registered by ZDeepverbPlugin::DefineDynamicsParameters; the update
// hands them to the processor and the block processing runs it.
//
// Threads: parameters from any thread; the processor and the channel records on the audio thread (update and
// block) or under the processing lock (reset).

#include "library/dsp/dynamics/ZDynamicsProcessor.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/parameters/ZStepParameterBlock.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Where the meters and the transfer-curve display of a later editor layer attach; nothing happens until then.
class ZDynamicsDisplaySeam
{
public:
    virtual ~ZDynamicsDisplaySeam() = default;
    virtual void FeedInput(const float* const* signal, int32_t n, int32_t channels) = 0;
    virtual void FeedSideChain(const float* const* signal, int32_t n, int32_t channels) = 0;
    virtual void FeedOutput(const float* const* signal, int32_t n, int32_t channels) = 0;
    // The meters' settings in the module's "DynamicMeters2" element.
    virtual void Store(const ZStoreContext& /*context*/) {}
};

class ZReverbDynamics
{
public:
    static constexpr int32_t kReleaseModeCount = 6;
    static const char* const kReleaseModeNames[kReleaseModeCount];

    explicit ZReverbDynamics(ZAudioPluginRoot* owner);
    ZReverbDynamics(const ZReverbDynamics&) = delete;
    ZReverbDynamics& operator=(const ZReverbDynamics&) = delete;

    // Sizes the detector records to channels (new ones built, surplus ones destroyed), designs the side-chain
    // filters and clears every record. Set-up.
    void ResetChannels(int32_t channels, double sampleRate);

    ZTabParameter tab;
    ZPanelParameter dynamics;
    ZPanelParameter globals;
    ZSwitchParameter pre;
    ZSwitchParameter sideChain;
    ZSwitchParameter drySideChain;
    ZPercentParameter dryWet;
    ZTimeOffParameter rmsLength;
    ZDecibelParameter gainIn;
    ZDecibelParameter gainOut;
    ZTimeParameter attack;
    ZTimeParameter release;
    ZListParameter releaseMode;
    ZTimeParameter peakHold;
    ZTimeOffParameterB lookAhead;
    ZFrequencyParameter frequencyMin;
    ZFrequencyParameter frequencyMax;
    ZPanelParameter gate;
    ZGainParameter gateThreshold;
    ZRatioParameter gateRatio;
    ZPercentParameter gateKnee;
    ZDecibelParameter gateRange;
    ZPanelParameter compressor;
    ZGainParameter compThreshold;
    ZRatioParameter compRatio;
    ZPercentParameter compKnee;
    ZValueParameterB compRange;

    ZDynamicsProcessor processor;
    ZDynamicsSettings settings;
    ZDetectorChannelArray channels;
    // The transfer curve as the display shows it (square roots of both coordinates) and its change counter.
    ZCurveShape displayCurve;

    // The section's enabled flag (a copy of the Dynamics panel the update refreshes) and the threshold handles'
    // visibility.
    std::atomic<bool> enabled{false};
    bool gateHandleVisible = false;
    bool compressorHandleVisible = false;
    bool prepared = false;
    ZDynamicsDisplaySeam* display = nullptr;
};
