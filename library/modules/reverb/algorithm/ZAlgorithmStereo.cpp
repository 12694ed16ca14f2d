/*
 * Implements nodes that work across a stereo pair and a container that multiplies a signal by its
 * own processed version. The stereo nodes hand the first two channels to vector kernels and copy
 * the others, or copy everything when there is only one channel. The multiplying container runs
 * its children in series and blends their result into a gain for the untouched input. It therefore
 * needs a separate block whenever input and output share a buffer.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmStereo.h"

#include "library/kernels/ZVectorKernels.h"

#include <algorithm>

namespace
{
void CopyEach(const float* const* inputs, float* const* outputs, int32_t n, int32_t from, int32_t channels)
{
    for (int32_t c = from; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
}

// out[j] = (y[j] x depth + (1 - depth)) x in[j], stopping at kAlgorithmLevelLimit: products in series square
// without a bound (twenty of them overflow a float from 1.1 on).
void Modulate(const float* y, const float* input, float* output, int32_t n, float depth)
{
    // With a depth of 0.5 and y = 0.5 the gain is 0.25 + 0.5 = 0.75; a depth of 0 leaves a gain of
    // 1. Both sources are read at j before output[j] is written, so output may be the same buffer
    // as y or input.
    const float rest = 1.0f - depth;
    for (int32_t j = 0; j < n; ++j)
        output[j] = std::clamp((y[j] * depth + rest) * input[j], -kAlgorithmLevelLimit, kAlgorithmLevelLimit);
}
}

void ZAlgorithmStereoNode::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts&)
{
    // Adds nothing to the counts; the call serves to record whether there are two or more
    // channels.
    multiChannel_ = ZAlgorithmSettingsView::Channels(settings) >= 2;
}

void ZAlgorithmWidening::SetParameters(ZString text)
{
    const float p = float(ZParameterReader(text).Next());
    // A p of 0 gives 1, -1 gives 0, and values from 4 up give 5.
    width_ = std::max(std::min(p, 4.0f), -1.0f) + 1.0f;
    widthGiven_ = true;
}

void ZAlgorithmWidening::Configure(int32_t, ZAlgorithmBuildContext& context)
{
    // A width from the text also means that no random value is drawn here.
    if (widthGiven_)
        return;
    const uint32_t u = context.DrawNodeRandom();
    // Maps the draw onto -1 up to just below 1, the largest value being folded back to -1.
    const double r = u == 0xFFFFFFFFu ? -1.0 : double(u) * 4.656612874161595e-10 - 1.0;
    // The cube crowds widths around 1: r = 0.5 gives 1.125 and r = -0.5 gives 0.875. The channels
    // share one width, so the last configure decides it.
    width_ = float(r * r * r + 1.0);
}

void ZAlgorithmWidening::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (n <= 0)
        return;
    // Copying first lets the mix below run on the outputs alone.
    CopyEach(inputs, outputs, n, 0, channels);
    if (channels < 2)
        return;
    ZVectorKernels::StereoCrossMix(outputs[0], outputs[1], outputs[0], outputs[1], n, width_, true);
}

void ZAlgorithmLRToMS::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (n <= 0)
        return;
    if (channels < 2)
    {
        CopyEach(inputs, outputs, n, 0, channels);
        return;
    }
    // Left 1 and right 0.5 become mid 0.75 and side 0.25. The halving happens here, so the way
    // back is a plain sum and difference.
    ZVectorKernels::LRToMidSideHalf(outputs[0], outputs[1], inputs[0], inputs[1], n);
    CopyEach(inputs, outputs, n, 2, channels);
}

void ZAlgorithmMSToLR::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (n <= 0)
        return;
    if (channels < 2)
    {
        CopyEach(inputs, outputs, n, 0, channels);
        return;
    }
    ZVectorKernels::MidSideToLR(outputs[0], outputs[1], inputs[0], inputs[1], n);
    CopyEach(inputs, outputs, n, 2, channels);
}

void ZAlgorithmMul::SetParameters(ZString text)
{
    depth_ = std::max(0.0f, std::min(float(ZParameterReader(text).Next()), 1.0f));
}

void ZAlgorithmMul::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (n <= 0)
        return;
    if (input != output)
    {
        // The children write to output while input stays intact for the product.
        children_.ProcessSeries(channel, input, output, n);
        Modulate(output, input, output, n, depth_);
        return;
    }
    // In place the children need a block of their own; longer blocks run in pieces.
    alignas(32) float y[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, kAlgorithmPiece);
        // The children read this piece before Modulate overwrites it.
        children_.ProcessSeries(channel, output + done, y, m);
        Modulate(y, output + done, output + done, m, depth_);
        done += m;
    }
}

void ZAlgorithmMul::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    if (n <= 0 || channels <= 0)
        return;
    bool inPlace = false;
    // One channel that shares its buffer sends them all through the block below, because the
    // children run on the channels together.
    for (int32_t c = 0; c < channels; ++c)
        inPlace = inPlace || inputs[c] == outputs[c];
    if (!inPlace)
    {
        children_.ProcessSeries(inputs, outputs, n, channels);
        for (int32_t c = 0; c < channels; ++c)
            Modulate(outputs[c], inputs[c], outputs[c], n, depth_);
        return;
    }
    const int32_t joint = std::min(channels, kAlgorithmMaxChannels);
    CopyEach(inputs, outputs, n, joint, channels);
    // The joint channels divide one block, so two channels get half of kAlgorithmPiece each. The
    // check for channels above keeps joint from being zero.
    const int32_t piece = kAlgorithmPiece / joint;
    alignas(32) float ys[kAlgorithmPiece];
    float* y[kAlgorithmMaxChannels];
    const float* in[kAlgorithmMaxChannels];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, piece);
        for (int32_t c = 0; c < joint; ++c)
        {
            y[c] = ys + c * m;
            in[c] = inputs[c] + done;
        }
        // The results go to y, leaving the inputs unchanged until Modulate has used them.
        children_.ProcessSeries(in, y, m, joint);
        for (int32_t c = 0; c < joint; ++c)
            Modulate(y[c], inputs[c] + done, outputs[c] + done, m, depth_);
        done += m;
    }
}
