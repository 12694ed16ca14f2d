#pragma once
// Stereo utilities of the algorithm language and the multiplying container. "widening" changes the width of the
// first two channels, "lrtoms" turns left and right into half mid and half side, "mstolr" turns them back; with
// one channel they pass the input. "mul" runs its children in series and multiplies its input by their result
// blended with 1 by a depth: the processed signal modulates the amplitude of the unprocessed one.

#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"

// The leaves that work across channels: they take no pool values and want all channels at once when there are
// two or more.
class ZAlgorithmStereoNode : public ZAlgorithmNode
{
public:
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
};

class ZAlgorithmWidening : public ZAlgorithmStereoNode
{
public:
    // The width factor: clamp(p, -1, 4) + 1; fixed from then on.
    void SetParameters(ZString text) override;
    // Without a text: a new width r^3 + 1 in [0, 2) from the context's generator on every call.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Cross-mixes the first two channels with power normalisation; others are copied. Audio thread.
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;

    float GetWidth() const { return width_; }
    bool IsWidthGiven() const { return widthGiven_; }

private:
    bool widthGiven_ = false;
    float width_ = 0.0f;
};

class ZAlgorithmLRToMS : public ZAlgorithmStereoNode
{
public:
    // mid = (L + R) / 2, side = (L - R) / 2 on the first two channels.
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
};

class ZAlgorithmMSToLR : public ZAlgorithmStereoNode
{
public:
    // L = mid + side, R = mid - side on the first two channels.
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
};

class ZAlgorithmMul : public ZAlgorithmSerial
{
public:
    // The depth, clamped to [0, 1]; 1 without a text.
    void SetParameters(ZString text) override;
    // out = (children(in) x depth + (1 - depth)) x in, held within kAlgorithmLevelLimit. Audio thread, no
    // allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
    // A product of signals: the input times itself without children.
    bool IsNonlinear() const override { return depth_ > 0.0f; }

    float GetDepth() const { return depth_; }

private:
    float depth_ = 1.0f;
};
