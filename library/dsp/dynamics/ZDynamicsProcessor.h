#pragma once
// The multichannel dynamics engine of the effect modules: compressor, limiter, expander and gate in one object,
// fed by a transfer curve. Around the gain core it adds bypass, channel linking, a look-ahead delay of the audio,
// the choice of the main or the side-chain inputs as detector source, the side-chain filter with listening, and
// the storage of these settings.
//
// Calling order: construct, SetDefaults, Store (load); per set-up UpdateSideChainFilters, build the transfer
// curve, Prepare, BindChannel for every channel record; per block Process or ProcessIdle. Set-up calls run under
// the owner's processing lock, never during a block; the block calls run on the audio thread and allocate
// nothing once every channel is bound.

#include "library/dsp/dynamics/ZDynamicsCore.h"
#include "library/dsp/dynamics/ZDynamicsTransferCurve.h"
#include "library/dsp/sidechain/ZSideChainFilter.h"

#include <cmath>
#include <cstdint>

struct ZStoreContext;

class ZDynamicsProcessor : public ZDynamicsCore
{
public:
    // The longest look-ahead a stored setting may ask for.
    static constexpr int32_t kMaxLookAheadDelay = 1 << 22;

    ZDynamicsProcessor() = default;

    // The side-chain filter's defaults; the processor's own fields keep their values.
    void SetDefaults() { sideChain.SetDefaults(); }
    // Saves or loads "LinkChannels", "SideChainPlay", "SideChainSecondaryChannel", "LookAheadDelay" (clamped to
    // 0 .. kMaxLookAheadDelay), "TrueRMS", "SuperFastAttack", then the side-chain filter (storeBandLimits is
    // handed on).
    void Store(const ZStoreContext& context, bool storeBandLimits);
    // Designs the side-chain filter and its equaliser for a sample rate.
    void UpdateSideChainFilters(double sampleRateHz);
    // Sets the processor up from settings with the sample rate; the settings are changed in place.
    void Prepare(ZDynamicsSettings& settings);
    // The detector part of Prepare alone (settings changed in place the same way): the level detector, the
    // side-chain band limits, the look-ahead and side-chain choices. The transfer curves and the custom detector
    // curves stay as compiled, the gains as they are. With channels reserved for the new windows, this and the
    // binds that follow allocate nothing: audio thread allowed.
    void PrepareDetector(ZDynamicsSettings& settings);
    // Storage in a channel record for detector windows and a look-ahead of up to these many samples, so that
    // binds within them allocate nothing. Allocates: set-up only.
    static void ReserveChannel(ZDynamicsChannel& channel, double rmsSamples, double holdSamples, int32_t lookAhead);
    // Binds a channel record after Prepare: detector coefficients, look-ahead line, side-chain memory and the
    // buffers for blocks of up to maxBlockSize samples. Allocates: set-up only.
    void BindChannel(ZDynamicsChannel& channel);
    // Clears a channel's detector, side-chain memory and look-ahead line (its storage kept); a bind must follow.
    void ResetChannel(ZDynamicsChannel& channel);
    // After linkChannels crossed the fully linked state: separate detectors start from channel 0's envelope,
    // or, when fully linked now, the unused detectors of channels 1 on are cleared (their look-ahead lines
    // and side-chain memory keep running). Audio thread allowed, no allocation.
    void OnLinkChanged(int32_t channelCount, ZDynamicsChannel* const* channels);
    // True when bypassed, without channels, or when every channel's envelope lies below 1e-5. Records each
    // falling envelope as the channel's display level.
    bool HasDecayed(int32_t channelCount, ZDynamicsChannel* const* channels);

    // One block. inputs, outputs and sideChainInputs hold channelCount block pointers; inputs and outputs may
    // be the same array or the same blocks (any aliasing of a detector source with an output block is copied
    // aside first). channelCount >= 1. Audio thread, no allocation after BindChannel.
    void Process(const float* const* inputs, float* const* outputs, const float* const* sideChainInputs, int32_t n,
                 int32_t channelCount, ZDynamicsChannel* const* channels);
    // The gain stage of Process: detector blocks to gains, applied to the outputs. A detector block must not be
    // an output block (Process copies such blocks aside first).
    void ComputeLinkedGains(const float* const* detector, float* const* outputs, int32_t n, int32_t channelCount,
                            ZDynamicsChannel* const* channels, double link);
    // An owner that processes no audio this block: the detectors decay as in silence.
    void ProcessIdle(int32_t n, int32_t channelCount, ZDynamicsChannel* const* channels);

    // See ZDynamicsTransferCurve::Build.
    static double BuildTransferCurve(const ZDynamicsStage* stages, int32_t stageCount, const ZDynamicsGate* gate,
                                     ZCurveShape& shape, double topLevel, bool extendTo64)
    {
        return ZDynamicsTransferCurve::Build(stages, stageCount, gate, shape, topLevel, extendTo64);
    }

    bool bypass = false;  // only mix and output gain are applied
    double linkChannels = 1.0;  // 1 one gain for all channels, 0 separate, between partial
    int32_t lookAheadDelay = 0;  // samples
    bool trueRMS = true;  // handed to the detector settings by Prepare
    bool superFastAttack = false;  // the detector's level floor is the threshold
    ZSideChainFilter sideChain;
    bool sideChainPlay = false;  // the outputs carry the filtered side chain
    bool sideChainSecondaryChannel = false;  // the detector reads the side-chain inputs
    bool secondaryActive = false;  // sideChainSecondaryChannel as latched by Prepare
    bool lookAheadActive = false;  // lookAheadDelay > 0 as latched by Prepare; false while bypassed
    int32_t maxBlockSize = 0;  // the owner's largest block, for BindChannel's meter buffers; 0: unknown

private:
    void ProcessPiece(const float* const* inputs, float* const* outputs, const float* const* sideChainInputs, int32_t n,
                      int32_t offset, int32_t channelCount, ZDynamicsChannel* const* channels);
    // The gains of the detector blocks, applied to source into outputs (source may be outputs).
    void LinkedGainsPiece(const float* const* detector, const float* const* source, float* const* outputs, int32_t n,
                          int32_t offset, int32_t channelCount, ZDynamicsChannel* const* channels, double link);
    bool FullyLinked(double link) const { return std::fabs(link - 1.0) < 1e-10; }
};
