/*
 * Splits a multichannel signal into bands by the level of each frequency bin, or in mode 1 by how
 * sharply that level rises, rather than by frequency. Setup sizes the buffers and derives the gain
 * curve. ZSplitEngine::Process runs the overlapping frames when asked for band 0 and stores all
 * bands in bands_; requests for other bands only copy from there. Inside the framing, each full
 * frame is windowed, transformed and passed to OnSpectra, which writes one spectrum per band and
 * channel for the inverse transform and overlap-add.
 */
#include "library/dsp/split/ZSplitEngine.h"

#include "library/dsp/common/ZBufferSizing.h"
#include "library/kernels/ZBlockKernels.h"
#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalComplex.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sig = platform::signal;

namespace
{
// Exactly n elements with the framework's capacity rule (the count up to 2, else the next power of two).
template <class T>
void Size(ZArray<T, 0, ZHeapKind::Aligned32>& array, int32_t n)
{
    SizeBuffer(array, std::max(n, 0));
}
}

// ---- ZSplitEngineFrame ----

void ZSplitEngineFrame::SetFrameSize()
{
    ZOverlapFFTBase::SetFrameSize();
    if (inputs <= 1 && outputs <= 1)
        stride = channels;
    // The stride is the distance between pointer table rows and may exceed the channel count; the
    // entries in between stay null.
    stride = std::max(stride, channels);
    const int32_t n = std::max(frameSize, 0);
    Size(inputFramePtrs_, inputs * stride);
    Size(outputFramePtrs_, outputs * stride);
    Size(inputSpectrumPtrs_, inputs * stride);
    Size(outputSpectrumPtrs_, outputs * stride);
    for (auto* table : {&inputFramePtrs_, &outputFramePtrs_, &inputSpectrumPtrs_, &outputSpectrumPtrs_})
        std::fill(table->begin(), table->end(), nullptr);
    const int32_t oldInput = inputFrames_.GetCount(), oldOutput = outputFrames_.GetCount();
    Size(inputFrames_, channels * inputs * n);
    Size(inputSpectra_, channels * inputs * n);
    // Twice the frame length, because a frame of n samples is added at acc + hop and the sum must
    // fit behind it.
    Size(outputFrames_, 2 * channels * outputs * n);
    Size(outputSpectra_, channels * outputs * n);
    for (int32_t i = 0; i < inputs; ++i)
        for (int32_t c = 0; c < channels; ++c)
        {
            const size_t segment = size_t(i * channels + c) * size_t(n);
            inputFramePtrs_[i * stride + c] = inputFrames_.Items() + segment;
            inputSpectrumPtrs_[i * stride + c] = inputSpectra_.Items() + segment;
        }
    for (int32_t o = 0; o < outputs; ++o)
        for (int32_t c = 0; c < channels; ++c)
        {
            // Sample data is packed by channels while the pointer table is spaced by stride. With
            // 2 channels and a stride of 4, output 1, channel 1 uses table entry 5 and segment 3n,
            // which is 6n in the double-length frames.
            const size_t segment = size_t(o * channels + c) * size_t(n);
            outputFramePtrs_[o * stride + c] = outputFrames_.Items() + 2 * segment;
            outputSpectrumPtrs_[o * stride + c] = outputSpectra_.Items() + segment;
        }
    // Frames keep their content while their layout stays (a settings change does not interrupt the stream);
    // the framing's own set-up has reset them when the frame size or overlap changed.
    if (inputFrames_.GetCount() != oldInput || outputFrames_.GetCount() != oldOutput)
        Reset();
    // The transform keeps its former size when n is 0; Process then finds the frame not ready and
    // gives silence.
    if (n > 0)
    {
        fft.divideInverse = false;
        fft.SetSize(n);
    }
}

void ZSplitEngineFrame::Reset()
{
    if (frameSize <= 0)
        return;
    ZOverlapFFTBase::Reset();
    sig::Zero(inputFrames_.Items(), inputFrames_.GetCount());
    sig::Zero(outputFrames_.Items(), outputFrames_.GetCount());
}

void ZSplitEngineFrame::Process(const float* const* in, float* const* out, int32_t count)
{
    const int32_t n = frameSize;
    if (count <= 0)
        return;
    // The buffers, the transform and the window must all fit the current frame size before any
    // pointer in the tables is used.
    const bool ready = n > 0 && fft.GetSize() == n && inputFrames_.GetCount() >= channels * inputs * n &&
                       outputFrames_.GetCount() >= 2 * channels * outputs * n && window.GetCount() == n;
    if (!ready)
    {
        // Not set up for this frame size: silence rather than whatever the caller's buffers held.
        if (out != nullptr)
            for (int32_t o = 0; o < outputs; ++o)
                for (int32_t c = 0; c < channels; ++c)
                    sig::Zero(out[o * stride + c], count);
        return;
    }
    // With a synthesis window each sample is weighted by the window twice, so the sum of squares
    // normalises it; otherwise the plain sum does.
    const double sum = synthesisWindow ? window.GetSumOfSquares() : window.GetSum();
    fft.outputScale = float(hopFraction / sum);
    const float scale = fft.outputScale;
    const int32_t g = overlapSamples;
    const int32_t hop = n - g;
    const float* w = window.Points();

    int32_t consumed = 0;
    int32_t delivered = 0;
    // With n = 1024, hop = 256, fill = 968 and outputPosition = 200, a call of 100 samples takes
    // 56 to complete the frame and delivers 56. The other 44 start the next hop, and the copy
    // after the loop answers them.
    while (consumed < count)
    {
        const int32_t k = std::min(count - consumed, n - fill);
        for (int32_t i = 0; i < inputs; ++i)
            for (int32_t c = 0; c < channels; ++c)
                sig::Copy(inputFramePtrs_[i * stride + c] + fill, in[i * stride + c] + consumed, k);
        fill += k;
        consumed += k;
        if (fill < n)
            break;

        for (int32_t i = 0; i < inputs; ++i)
            for (int32_t c = 0; c < channels; ++c)
            {
                float* spectrum = inputSpectrumPtrs_[i * stride + c];
                sig::Mul(spectrum, inputFramePtrs_[i * stride + c], w, n);
                fft.Forward(spectrum);
            }
        // Has to fill the spectrum of every output and channel, since each one is inverse
        // transformed next.
        OnSpectra(inputSpectrumPtrs_.Items(), outputSpectrumPtrs_.Items(), n);

        // Without output pointers the frames are still analysed, but nothing is synthesised.
        if (out != nullptr)
        {
            for (int32_t o = 0; o < outputs; ++o)
                for (int32_t c = 0; c < channels; ++c)
                {
                    float* work = outputSpectrumPtrs_[o * stride + c];
                    float* acc = outputFramePtrs_[o * stride + c];
                    fft.Inverse(work);
                    if (std::fabs(double(scale) - 1.0) >= 1e-10)
                        sig::MulC(work, work, n, scale);
                    if (synthesisWindow)
                        sig::Mul(work, work, w, n);
                    // Added one hop in, so acc[0 .. hop) holds only earlier frames and is
                    // complete. After the shift below the new frame starts at acc[0], which makes
                    // the total delay n samples.
                    sig::Add(acc + hop, acc + hop, work, n);
                    // This hop's samples are final: they answer the input taken since the hop began.
                    sig::Copy(out[o * stride + c] + delivered, acc + outputPosition, hop - outputPosition);
                    sig::Move(acc, acc + hop, 2 * n - hop);
                    // The last hop has been moved down and must be cleared, or its old content
                    // would be added again.
                    sig::Zero(acc + 2 * n - hop, hop);
                }
            delivered += hop - outputPosition;
        }
        outputPosition = 0;
        for (int32_t i = 0; i < inputs; ++i)
            for (int32_t c = 0; c < channels; ++c)
            {
                float* frame = inputFramePtrs_[i * stride + c];
                // The last g input samples become the start of the next frame, so only hop new
                // ones are needed to fill it.
                sig::Move(frame, frame + hop, g);
            }
        fill = g;
    }
    if (out == nullptr)
        return;
    // The loop ends inside a hop, so the remaining samples are already final in the accumulator.
    // Advancing outputPosition lets the next call go on from there.
    const int32_t rest = count - delivered;
    for (int32_t o = 0; o < outputs; ++o)
        for (int32_t c = 0; c < channels; ++c)
            sig::Copy(out[o * stride + c] + delivered, outputFramePtrs_[o * stride + c] + outputPosition, rest);
    outputPosition += rest;
}

// ---- ZBandBuffers ----

float* const* ZBandBuffers::Prepare(int32_t bands, int32_t channels, int32_t stride, int32_t blockLength)
{
    bands = std::max(bands, 0);
    channels = std::max(channels, 0);
    stride = std::max(stride, channels);
    blockLength = std::max(blockLength, 0);
    // Storage is replaced only when the number of band channels changes or a block is longer than
    // any before, so Setup can size it for the longest block in advance. After a capacity of 512,
    // a block of 100 keeps the same samples in place.
    const bool grow = bands * channels != bandChannels_ || blockLength > capacity_;
    if (grow)
    {
        capacity_ = std::max(blockLength, capacity_);
        Size(block_, bands * channels * capacity_);
        bandChannels_ = bands * channels;
    }
    if (grow || bands != bands_ || channels != channels_ || stride != stride_ || blockLength != blockLength_)
    {
        Size(table_, bands * stride);
        std::fill(table_.begin(), table_.end(), nullptr);
        // Rows are spaced by capacity_, not by the block length, so a shorter block doesn't move
        // the pointers.
        for (int32_t b = 0; b < bands; ++b)
            for (int32_t c = 0; c < channels; ++c)
                table_[b * stride + c] = block_.Items() + size_t(b * channels + c) * size_t(capacity_);
        bands_ = bands;
        channels_ = channels;
        stride_ = stride;
    }
    blockLength_ = blockLength;
    return table_.Items();
}

// ---- ZSplitEngine ----

ZSplitEngine::ZSplitEngine() = default;

void ZSplitEngine::SetCurve(int32_t count, const double* edges, double slope)
{
    curve_.count = std::max(count, 0);
    curve_.slope = std::max(std::abs(slope), kMinSlope);
    // std::max returns its first argument when that is NaN, so NaN needs this separate test. The
    // minimum slope also keeps the division below finite.
    if (std::isnan(slope))
        curve_.slope = kMinSlope;
    Size(curve_.lower, curve_.count);
    Size(curve_.upper, curve_.count);
    std::fill(curve_.lower.begin(), curve_.lower.end(), 0.0);
    std::fill(curve_.upper.begin(), curve_.upper.end(), 0.0);
    // Shifts each edge so that both neighbouring bands are 6 dB down on it. A slope of 2 and an
    // edge of -30 give reach 3, lower -27 and upper -33; a level of -30 then gets -6 dB, a factor
    // of about 0.5, in each band.
    const double reach = 6.0 / curve_.slope;
    // The last entry stays 0 and OnSpectra doesn't read it, because n bands have n - 1 edges.
    for (int32_t i = 0; i + 1 < curve_.count && edges != nullptr; ++i)
    {
        curve_.lower[i] = edges[i] + reach;
        curve_.upper[i] = edges[i] - reach;
    }
}

void ZSplitEngine::Setup(ZSplitEngineSettings& settings)
{
    overlap = settings.overlap;
    mode_ = settings.mode;
    channels_ = std::max(settings.channels, 1);
    channelStride_ = std::max(channels_, settings.channelStride);
    // Written back so that the caller learns the stride its pointer tables need.
    settings.channelStride = channelStride_;
    frameSize_ = settings.frameSize;
    bandCount_ = std::max(settings.bandCount, 1);
    sampleRate_ = settings.sampleRate;
    edges_.SetCount(settings.edges.GetCount());
    std::copy(settings.edges.begin(), settings.edges.end(), edges_.begin());
    slope_ = settings.slope;
    tone_ = settings.tone;
    smoothing_ = settings.smoothing;
    transientResolution_ = settings.transientResolution;
    transientRelease_ = settings.transientRelease;

    // The framing reads these fields, so they have to be set before SetFrameSize lays out the
    // buffers.
    stride = channelStride_;
    inputs = 1;
    outputs = bandCount_;
    channels = channels_;
    frameSize = frameSize_;
    ZSplitEngineFrame::SetFrameSize();
    // The edges the settings lack count as 0 dB.
    edges_.SetCount(bandCount_ - 1);
    SetCurve(bandCount_, edges_.Items(), slope_);
    // Room for the four working arrays of OnSpectra, n / 2 floats each.
    Size(scratch_, 2 * std::max(frameSize_, 0));
    bands_.Prepare(bandCount_, channels_, channelStride_, std::max(settings.maxBlockSize, 1));

    if (mode_ != 1)
        return;
    followers_.SetCount(channels_, false);
    while (followers_.GetCount() < channels_)
    {
        auto list = std::make_unique<ZTwoBufferStateList>();
        followers_.Reserve(followers_.GetCount() + 1);
        followers_.Add(list.release());
    }
    // Such a frame has no bins to follow, and returning here also keeps GetHop from being used as
    // a divisor.
    if (frameSize_ < 2)
    {
        for (ZTwoBufferStateList* list : followers_)
            list->SetCount(0);
        return;
    }
    // The followers advance once per frame, so their rate is frames per second: 48000 Hz with a
    // hop of 256 gives 187.5.
    const double frameRate = sampleRate_ / double(GetHop());
    const double r = transientResolution_;
    const double riseLimit = 0.010402976880000026 - 0.354776623542 * r + 9.19609538838 * r * r -
                             139.423931897 * std::pow(r, 3) + 1110.73858786 * std::pow(r, 4) -
                             4340.17949486 * std::pow(r, 5) + 6571.60321045 * std::pow(r, 6);
    for (ZTwoBufferStateList* list : followers_)
    {
        list->SetCount(frameSize_ / 2);
        for (int32_t k = 0; k < list->GetCount(); ++k)
            (*list)[k]->Configure(frameRate, transientResolution_, riseLimit, transientRelease_);
    }
}

// Clears the running values of the followers but not what Configure set, so no new Setup is
// needed.
void ZSplitEngine::Reset()
{
    ZSplitEngineFrame::Reset();
    for (ZTwoBufferStateList* list : followers_)
        for (int32_t k = 0; k < list->GetCount(); ++k)
        {
            ZTwoBufferState& follower = *(*list)[k];
            follower.power.Reset();
            follower.rmsAverage.Reset();
            follower.output = 0.0;
        }
}

void ZSplitEngine::Process(int32_t band, const float* const* in, float* const* out, int32_t n)
{
    if (n <= 0)
        return;
    // Band 0 has to be requested first in each block, with the input; the other bands ignore in
    // and read what that call stored.
    if (band == 0)
    {
        float* const* table = bands_.Prepare(bandCount_, channels_, channelStride_, n);
        // The framing reads one input of channelStride entries.
        ZSplitEngineFrame::Process(in, table, n);
    }
    const float* const* table = bands_.Table();
    // A request longer than the stored block is filled up with zeros instead of reading past it.
    const int32_t stored = std::min(n, bands_.GetBlockLength());
    for (int32_t c = 0; c < channels_; ++c)
    {
        if (band < 0 || band >= bandCount_ || table == nullptr)
        {
            sig::Zero(out[c], n);
            continue;
        }
        sig::Copy(out[c], table[band * channelStride_ + c], stored);
        sig::Zero(out[c] + stored, n - stored);
    }
}

void ZSplitEngine::OnSpectra(float* const* inputSpectra, float* const* outputSpectra, int32_t n)
{
    const int32_t bins = n / 2;
    if (bins < 1 || scratch_.GetCount() < 2 * n)
        return;
    float* magnitude = scratch_.Items();
    // The scratch buffer holds four arrays of bins floats in a row: magnitude, phase, feature and
    // gain.
    float* phase = magnitude + bins;
    float* feature = phase + bins;
    float* gain = feature + bins;
    const float normal = float(std::sqrt(1.0 / double(n)));
    for (int32_t c = 0; c < channels_; ++c)
    {
        // The first pair holds the DC and Nyquist values.
        sig::CartesianToPolar(magnitude, phase, inputSpectra[c], bins);
        // The level is measured on a scaled copy, while magnitude stays untouched for the output.
        // For n = 1024 the factor is 1 / 32.
        sig::MulC(feature, magnitude, bins, normal);
        if (std::abs(tone_) >= 1e-10)
            ZVectorKernels::PowerCurveBlocks(feature, feature, bins, tone_, sampleRate_);
        if (smoothing_ > 0)
        {
            // The sum is written to gain, which is free at this point, and then copied back.
            ZVectorKernels::RunningSum(gain, feature, bins, smoothing_, false);
            sig::Copy(feature, gain, bins);
        }
        if (mode_ == 1 && c < followers_.GetCount() && followers_[c]->GetCount() >= bins)
        {
            const ZTwoBufferStateList& list = *followers_[c];
            for (int32_t k = 0; k < bins; ++k)
            {
                ZTwoBufferState& follower = *list[k];
                ZMovingSum& average = follower.rmsAverage;
                const double scale = average.GetScale();
                // Has to be read before Push changes the sum. The floor of 1e-8 avoids a division
                // by zero and makes silence a ratio of 1, which counts as no rise.
                const double old = std::max(average.GetSum() * scale, 1e-8);
                const double now = std::max(average.Push(feature[k]) * scale, 1e-8);
                const double ratio = now / old;
                double v = 0.0;
                if (ratio > 1.0)
                {
                    const double limit = std::max(follower.riseLimit, 1e-10);
                    // The rise is capped at the limit and scaled to 0 .. 1. With a rateFactor of
                    // 10 and a limit of 2, a ratio of 1.1 gives 1 / 2 = 0.5.
                    v = double(float(std::min((ratio - 1.0) * follower.rateFactor, limit) / limit));
                }
                // A stronger rise takes over at once; otherwise the previous value is multiplied
                // by decay once per frame.
                follower.output = std::max(follower.decay * follower.output, v);
                feature[k] = std::min(float(follower.output), 1.0f);
            }
        }
        // Keeps the logarithm finite for empty bins: the floor of 1e-15 becomes -300 dB.
        sig::ThresholdLT(feature, feature, bins, 1e-15f);
        sig::Ln(feature, feature, bins);
        // The factor is 20 / ln 10, which turns the natural logarithm into dB.
        sig::MulC(feature, feature, bins, 8.68588924f);

        const double slope = curve_.slope;
        const double* lower = curve_.lower.Items();
        const double* upper = curve_.upper.Items();
        for (int32_t d = 0; d < bandCount_; ++d)
        {
            for (int32_t k = 0; k < bins; ++k)
            {
                const double f = double(feature[k]);
                double g = 0.0;
                // A band loses gain for each edge below it that the level fails to clear and each
                // edge above it that the level exceeds. With edges -40 and -20 and a slope of 2, a
                // level of -30 gives band 1 a gain of 0 dB and bands 0 and 2 -26 dB.
                for (int32_t j = 0; j < d; ++j)
                    g += std::min(slope * (f - lower[j]), 0.0);
                for (int32_t m = d; m < bandCount_ - 1; ++m)
                    g += std::min(slope * (upper[m] - f), 0.0);
                gain[k] = float(g);
            }
            // The factor is ln 10 / 20, so that Exp turns dB into a linear gain.
            sig::MulC(gain, gain, bins, 0.115129254758358f);
            sig::Exp(gain, gain, bins);
            sig::Mul(gain, gain, magnitude, bins);
            // Every band keeps the phase of the input. The DC and Nyquist pair is treated as one
            // complex value, so both share one gain.
            sig::PolarToCartesian(outputSpectra[d * stride + c], gain, phase, bins);
        }
    }
}
