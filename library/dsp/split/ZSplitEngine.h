#pragma once
// Splits a multi-channel signal into bands that are not frequency bands: every spectral component (every bin
// of every overlapping FFT frame) goes to the bands by a per-bin feature in dB, its own level (mode 0,
// "Spectrum") or a transient measure between 0 and 1 (mode 1, "Tonal/Transient"). Band edges are feature
// values with a soft transition of a given slope; at an edge both neighbouring bands get -6 dB. Each band is
// resynthesised by inverse FFT and overlap-add, one frame (N samples) late.

#include "library/core/containers/ZArray.h"
#include "library/dsp/analysis/ZOverlapFFT.h"
#include "library/dsp/blocks/ZTwoBufferState.h"

#include <cstdint>

// The overlap FFT framing extended to several inputs and outputs of several channels each. Pointer tables hold
// inputs (or outputs) x stride entries: entry i x stride + c is input (or output) i, channel c; entries from
// channels on stay null.
class ZSplitEngineFrame : public ZOverlapFFTBase
{
public:
    ZSplitEngineFrame() = default;

    // The framing's set-up (window rebuilt and reset on a new frame size or overlap), the stride (the channel
    // count unless there are several inputs or outputs) and every frame, accumulator and spectrum buffer with
    // its pointer table. Allocates: set-up only.
    void SetFrameSize() override;
    // Overlap values, fill = overlap count, output position 0, frames and accumulators zeroed.
    void Reset() override;
    // Collects n samples of every input channel; every full frame is transformed per input and channel, handed
    // to OnSpectra, and every output channel's spectrum transformed back and overlap-added. inputs and outputs
    // are pointer tables as above; with null outputs the synthesis is skipped. Audio thread, no allocation.
    void Process(const float* const* inputs, float* const* outputs, int32_t n);

    int32_t channels = 1;
    int32_t stride = 1;
    int32_t inputs = 1;
    int32_t outputs = 1;
    bool synthesisWindow = false;

protected:
    // Every full frame: spectra of the inputs in, spectra of the outputs to fill (packed order, N floats each).
    virtual void OnSpectra(float* const* inputSpectra, float* const* outputSpectra, int32_t n)
    {
        (void)inputSpectra, (void)outputSpectra, (void)n;
    }

    ZFloatArray inputFrames_;
    ZFloatArray outputFrames_;
    ZAlignedArray<float*> inputFramePtrs_;
    ZAlignedArray<float*> outputFramePtrs_;
    ZFloatArray inputSpectra_;
    ZFloatArray outputSpectra_;
    ZAlignedArray<float*> inputSpectrumPtrs_;
    ZAlignedArray<float*> outputSpectrumPtrs_;
};

// What owners fill before ZSplitEngine::Setup.
struct ZSplitEngineSettings
{
    int32_t mode = 0;  // 0 level split, 1 transient split
    int32_t channels = 1;
    int32_t channelStride = 1;  // minimum stride of the band output tables; Setup writes back the one used
    int32_t frameSize = 2048;  // N, a power of two
    int32_t bandCount = 2;
    double sampleRate = 44100.0;
    double overlap = 0.5;  // fraction of N
    ZAlignedArray<double> edges;  // bandCount - 1 edges in dB, ascending
    double slope = 1.0;  // dB of gain per dB of feature (kept at least kMinSlope)
    double tone = 0.0;  // tilt in dB per octave before measuring
    int32_t smoothing = 0;  // bins of the moving average across frequency; 0 off
    double transientResolution = 0.01;  // seconds of the transient measure's window
    double transientRelease = 0.1;  // seconds of its release
    int32_t maxBlockSize = 4096;  // the largest host block; the band outputs are sized for it in Setup
};

// The band thresholds: band d passes features between edge d - 1 and edge d.
struct ZSplitCurve
{
    int32_t count = 0;
    ZAlignedArray<double> lower;  // edge + 6 / slope
    ZAlignedArray<double> upper;  // edge - 6 / slope
    double slope = 1.0;
};

// The per-block results of every band: one block of bands x channels x blockLength floats and its pointer
// table (stride entries per band). Grows only when bands x channels changes or the block length grows.
class ZBandBuffers
{
public:
    // Allocates only when the size changes as above.
    float* const* Prepare(int32_t bands, int32_t channels, int32_t stride, int32_t blockLength);
    float* const* Table() const { return table_.Items(); }
    int32_t GetBlockLength() const { return blockLength_; }

private:
    ZFloatArray block_;
    ZAlignedArray<float*> table_;
    int32_t bandChannels_ = 0;
    int32_t blockLength_ = 0;
    int32_t capacity_ = 0;  // block length the storage holds
    int32_t bands_ = 0;
    int32_t channels_ = 0;
    int32_t stride_ = 0;
};

class ZSplitEngine : public ZSplitEngineFrame
{
public:
    static constexpr double kMinSlope = 1e-6;  // a slope of 0 would put the thresholds at infinity

    ZSplitEngine();

    // Configures everything from the settings (writing back the stride used) and sizes the band outputs for
    // maxBlockSize. Call outside processing. Allocates.
    void Setup(ZSplitEngineSettings& settings);
    // Clears all history: framing and every transient follower.
    void Reset() override;
    // Rebuilds the split curve; the slope is taken as its magnitude, at least kMinSlope.
    void SetCurve(int32_t count, const double* edges, double slope);
    // Band 0 processes the block and returns band 0; bands 1 .. bandCount - 1 in the same block copy the stored
    // results. inputs and outputs hold one pointer per channel. Audio thread; no allocation for blocks up to
    // maxBlockSize (a larger block grows the band outputs once).
    void Process(int32_t band, const float* const* inputs, float* const* outputs, int32_t n);

    const ZSplitCurve& GetCurve() const { return curve_; }
    int32_t GetFollowerCount(int32_t channel) const
    {
        return channel < followers_.GetCount() ? followers_[channel]->GetCount() : 0;
    }

protected:
    void OnSpectra(float* const* inputSpectra, float* const* outputSpectra, int32_t n) override;

private:
    int32_t mode_ = 0;
    int32_t channels_ = 1;
    int32_t channelStride_ = 1;
    int32_t frameSize_ = 0;
    int32_t bandCount_ = 1;
    double sampleRate_ = 0.0;
    ZAlignedArray<double> edges_;
    ZSplitCurve curve_;
    double slope_ = 1.0;
    double tone_ = 0.0;
    int32_t smoothing_ = 0;
    double transientResolution_ = 0.0;
    double transientRelease_ = 0.0;
    ZBandBuffers bands_;
    ZOwnedPtrArray<ZTwoBufferStateList> followers_;  // per channel, one follower per bin (mode 1)
    ZFloatArray scratch_;  // 2N: magnitude, phase, feature and gain of one channel
};
