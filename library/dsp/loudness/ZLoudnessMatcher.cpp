/*
 * Scales a block's output until it is as loud as its input. Input calls feed one sliding window;
 * MatchOutput feeds the other from the output before scaling it, then applies the square root of
 * the ratio of the two means. Setup comes first, and each block's input is measured or set before
 * MatchOutput, so that both windows cover the same stretch of time.
 */
#include "library/dsp/loudness/ZLoudnessMatcher.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZArrayKernels.h"
#include "library/kernels/ZBlockKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
// Work pieces: the two scratch blocks live on the stack.
constexpr int32_t kPiece = 1024;
}

// Two sections, matching the two states per channel in SectionStates and the 2 passed to
// BiquadCascade.
ZLoudnessMatcher::ZLoudnessMatcher() { kWeighting_.count = 2; }

void ZLoudnessMatcher::Setup(int32_t channels, double fs)
{
    sampleRate_ = fs;
    channelCount_ = std::max(channels, 0);
    inputWindow_.SetLength(windowSeconds * fs);
    inputWindow_.Reset();
    outputWindow_.SetLength(windowSeconds * fs);
    outputWindow_.Reset();

    if (kWeightingOn)
    {
        ZFilterDesign::DesignKWeighting(kWeighting_.records, fs);
        inputStates_.SetCount(channelCount_);
        outputStates_.SetCount(channelCount_);
        for (SectionStates& s : inputStates_)
            s = SectionStates{};
        for (SectionStates& s : outputStates_)
            s = SectionStates{};
    }

    if (latency > 0)
    {
        delays_.resize(size_t(channelCount_));
        for (auto& line : delays_)
        {
            if (!line)
                line = std::make_unique<ZDelayLine>();
            // Emptied first, so the line starts from silence.
            line->Free();
            line->SetDelay(latency);
        }
    }

    previousGain_ = 0.0;
    // Two seconds, 96000 samples at 48 kHz, counted down in MatchOutput by whole blocks.
    settleSamples_ = int32_t(2.0 * fs);
}

void ZLoudnessMatcher::MeasurePiece(const float* const* blocks, int32_t o, int32_t n, int32_t channels, bool input)
{
    float m[kPiece];
    platform::signal::Zero(m, n);
    float work[kPiece];
    // More channels than Setup prepared switch the delay or the weighting off for the whole piece,
    // so no missing line or state is indexed.
    const bool delayed = input && latency > 0 && int32_t(delays_.size()) >= channels;
    const bool weighted = kWeightingOn && (input ? inputStates_ : outputStates_).GetCount() >= channels;
    if (!input && !weighted)
    {
        // The plain mean over the channels in one step.
        const float* pieces[64];
        // More than 64 channels would overrun the pointer array and take the loop below instead.
        if (channels <= 64)
        {
            for (int32_t c = 0; c < channels; ++c)
                pieces[c] = blocks[c] + o;
            ZVectorKernels::ChannelReduce(m, pieces, channels, n, float(1.0 / double(channels)));
            outputWindow_.Prime(m, n);
            return;
        }
    }
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* x = blocks[c] + o;
        if (delayed)
        {
            delays_[size_t(c)]->Process(x, work, n);
            x = work;
        }
        if (weighted)
        {
            SectionStates& states = input ? inputStates_[c] : outputStates_[c];
            // With a delay in use x is already work, so the cascade then runs in place; the
            // caller's block is never written.
            ZVectorKernels::BiquadCascade(kWeighting_.records, states.s, 2, x, work, n, true);
            x = work;
        }
        platform::signal::AddProduct(m, x, x, n);
    }
    platform::signal::MulC(m, m, n, float(1.0 / double(channels)));
    (input ? inputWindow_ : outputWindow_).Prime(m, n);
}

void ZLoudnessMatcher::MeasureInput(const float* const* inputs, int32_t count, int32_t channels)
{
    if (channels <= 0)
        return;
    for (int32_t done = 0; done < count;)
    {
        const int32_t n = std::min(count - done, kPiece);
        MeasurePiece(inputs, done, n, channels, true);
        done += n;
    }
}

void ZLoudnessMatcher::SetInputMeanSquare(double meanSquare, int32_t count)
{
    float m[kPiece];
    for (int32_t done = 0; done < count;)
    {
        const int32_t n = std::min(count - done, kPiece);
        platform::signal::Set(m, n, float(meanSquare));
        inputWindow_.Prime(m, n);
        done += n;
    }
}

void ZLoudnessMatcher::MatchOutput(float* const* outputs, int32_t count, int32_t channels)
{
    if (count <= 0 || channels <= 0)
        return;
    for (int32_t done = 0; done < count;)
    {
        const int32_t n = std::min(count - done, kPiece);
        MeasurePiece(outputs, done, n, channels, false);
        done += n;
    }

    const double a = std::max(inputWindow_.GetSum() * inputWindow_.GetScale(), 0.0);
    const double b = std::max(outputWindow_.GetSum() * outputWindow_.GetScale(), 0.0);
    // Means of 0.04 in and 0.01 out give sqrt(4) = 2. An output mean under 1e-10 gives unity
    // instead of a division by almost nothing; silent input under audible output ends at the floor
    // of 0.01.
    double g = b < 1e-10 ? 1.0 : std::sqrt(a / b);
    g = std::max(std::min(g, 100.0), 0.01);
    if (settleSamples_ > 0)
    {
        // While settling the output is only turned down.
        g = std::min(g, 1.0);
        settleSamples_ -= count;
    }
    // Going from 0 to 1 over 512 samples adds 1/512 per sample, and the next block starts from the
    // gain this one was heading for.
    const float step = float((g - previousGain_) / double(count));
    const float start = float(previousGain_);
    for (int32_t c = 0; c < channels; ++c)
    {
        // A negligible step falls back to a constant gain, and a constant within 1e-10 of 1 leaves
        // the samples alone.
        if (std::fabs(step) >= 1e-10f)
            ZVectorKernels::MulRamp(outputs[c], outputs[c], count, double(start), double(step));
        else if (std::fabs(start - 1.0f) >= 1e-10f)
            platform::signal::MulC(outputs[c], outputs[c], count, start);
    }
    previousGain_ = g;
}
