#pragma once
// ZRatio: the ratio module (registry type "Ratio"): mixes its main input and its side-chain in a ratio through one
// of eight crossfade curves; gain, volume and panorama act on the main input only. ZRatioSplitter ("RatioSplit")
// is its reverse: one input split into two outputs whose levels follow the same curves.
//
// Threads: construction, DefineParameters and the factories run on the control thread; ProcessBasicPlugin runs
// on the audio thread, allocates nothing and takes no lock (its work arrays are fixed stack chunks).

#include "library/modules/common/ZModulePlugin.h"

#include <cstdint>

class ZRatio : public ZModulePlugin
{
public:
    // Mode items in index order.
    static constexpr int32_t kModeCount = 8;
    static constexpr int32_t kDefaultMode = 2;  // "Constant power"
    // Stack work arrays hold at most this many samples; longer blocks are worked in chunks.
    static constexpr int32_t kChunk = 1024;

    explicit ZRatio(ZModule& module);

    void DefineParameters() override;
    // Only asks for a refresh of the GUI values: the module keeps no derived state.
    void UpdateProcessing() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // Asleep nothing sounds to glide: every ramp starts where its value stands.
    void TakeRampOrigins() override;

    // Per-sample gains of positions x0 + i step (accumulated in double, applied in single precision), i < n.
    static void ComputeCrossfadeRampGains(int32_t mode, double x0, double step, int32_t n, float* side, float* main);
    // Per-sample gains of per-sample positions; x may be overwritten.
    static void ComputeCrossfadeSampleGains(int32_t mode, float* x, int32_t n, float* side, float* main);

    int32_t GetLatchedMode() const { return latchedMode_; }

    ZPercentParameter ratio;
    ZDecibelParameter gain;
    ZGainParameter volume;
    ZPanParameter panorama;
    ZListParameter mode;

protected:
    // The input section: main input through volume and panorama, then gain, into the first output port.
    void ApplyInputSection(float* const* inputs, float* const* outputs, int32_t n);
    // Mode from "Mode" (clamped to the item count).
    void LatchMode();

    int32_t latchedMode_ = kDefaultMode;
};

class ZRatioSplitter : public ZRatio
{
public:
    explicit ZRatioSplitter(ZModule& module);

    // Second output = processed input x g_side (from a copy when both ports share one buffer), first = x g_main.
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
};

// "Ratio": lean (a module of a host).
ZAudioPlugin* CreateRatioModule(ZModule& module);
// "RatioSplit": lean, one input port, two output ports.
ZAudioPlugin* CreateRatioSplitterModule(ZModule& module);
