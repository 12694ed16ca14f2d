#pragma once
// ZMath: the math module (registry type "Math", category "Tools"): one sample-by-sample function of its main
// input, optionally combined with the matching side-chain channel, then an output limit. ZMathState holds the
// per-channel memory of the derivative and zero-crossing functions.
//
// Threads: construction, DefineParameters and ResetState run on the control thread; ProcessBasicPlugin on the
// audio thread, without allocation.

#include "library/core/containers/ZArray.h"
#include "library/modules/common/ZModulePlugin.h"

#include <atomic>
#include <cstdint>

// The per-channel state: armed flags, switch values, previous samples and previous differences.
class ZMathState
{
public:
    ZMathState() = default;
    virtual ~ZMathState() = default;
    ZMathState(const ZMathState&) = delete;
    ZMathState& operator=(const ZMathState&) = delete;

    // Sizes the arrays for channels (capacity the count for 1 or 2, else the next power of two) and sets them to
    // 0, 1, 0 and 0. Allocates: set-up only.
    void Prepare(int32_t channels);
    int32_t GetChannelCount() const { return armed.GetCount(); }

    ZArray<uint8_t, 0, ZHeapKind::Aligned32> armed;
    ZArray<float, 0, ZHeapKind::Aligned32> switchValue;
    ZArray<float, 0, ZHeapKind::Aligned32> previousSample;
    ZArray<float, 0, ZHeapKind::Aligned32> previousDifference;
};

// The output limit: "Off" at its maximum, its position the square root of the value's share of the range.
class ZMathLimitParameter : public ZValueParameter
{
public:
    ZMathLimitParameter();
};

class ZMath : public ZModulePlugin
{
public:
    static constexpr int32_t kModeCount = 36;
    static const char* const kModeNames[kModeCount];
    // Limits at or above this are off.
    static constexpr double kLimitOff = 9.9999999999;

    explicit ZMath(ZModule& module);
    ~ZMath() override;

    // Control thread.
    void DefineParameters() override;
    void ResetState() override;
    // Marks Parameter, Minimum and Maximum in use for the modes that read them; true when a mark changed.
    bool UpdateParameterStates();
    // Audio thread, no allocation.
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // The function over one block. n at most the block the plug-in was set up for; longer blocks are processed
    // in passes of kMaxChunk frames (the scratch of the two-input modes lives on the stack).
    void Process(ZMathState& state, float* const* inputs, float* const* outputs, int32_t n);

    static constexpr int32_t kMaxChunk = 1024;

    ZListParameter mode;
    ZValueParameter parameter;
    ZMathLimitParameter limit;
    ZValueParameter minimum;
    ZValueParameter maximum;

    ZMathState& GetState() { return state_; }
    // 0 Parameter, 1 Minimum, 2 Maximum: whether the selected mode reads it (any thread).
    bool IsParameterActive(int32_t which) const { return active_[which].load(std::memory_order_relaxed); }

private:
    void ProcessChannel(ZMathState& state, int32_t c, const float* x, const float* s, float* y, int32_t n);

    ZMathState state_;
    std::atomic<bool> active_[3] = {true, false, false};
};

ZAudioPlugin* CreateMathModule(ZModule& module);
