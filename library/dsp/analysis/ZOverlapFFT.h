#pragma once
// Short-time Fourier work on a stream of floats: frames of N samples overlapping by g = min(N - 1,
// int(overlap N)) samples, windowed and transformed. The analyser hands every frame to its hooks; the
// processor also transforms back and overlap-adds, so that a derived class can change every frame's spectrum
// and get audio back one frame (N samples) later.
//
// Owners write frameSize and overlap, then call SetFrameSize (set-up: it allocates); Reset restarts the stream.
// Process runs on the audio thread and allocates nothing once SetFrameSize has sized everything.

#include "library/core/containers/ZArray.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/analysis/ZWindowTable.h"

#include <cstdint>

class ZOverlapFFTBase
{
public:
    ZOverlapFFTBase();
    ZOverlapFFTBase(const ZOverlapFFTBase&) = delete;
    ZOverlapFFTBase& operator=(const ZOverlapFFTBase&) = delete;
    virtual ~ZOverlapFFTBase() = default;

    // Applies the stored frameSize and overlap. Nothing at frame size 0. Rebuilds the window (Hann with
    // complementary halves) and resets when the frame size changed; otherwise resets only when the overlap
    // count changed.
    virtual void SetFrameSize();
    // Recomputes the overlap values; fill = overlap count, output position 0. Nothing at frame size 0.
    virtual void Reset();

    int32_t GetHop() const { return frameSize - overlapSamples; }

    int32_t frameSize = 0;  // N
    double overlap = 0.875;  // requested, as a fraction of N
    double overlapFraction = 0.0;  // g / N
    double hopFraction = 0.0;  // 1 - overlap
    int32_t overlapSamples = 0;  // g
    int32_t outputPosition = 0;
    int32_t fill = 0;  // samples in the current frame
    ZRealFFT fft;
    ZWindowTable window;

protected:
    // g, overlapFraction and hopFraction from frameSize and overlap.
    void ComputeOverlap();
};

class ZOverlapFFTProcessor : public ZOverlapFFTBase
{
public:
    // Its window changes only with the transform's size, which Reset sets up (allocating): at set-up only.
    ZOverlapFFTProcessor() { window.keepBuilt = true; }
    // The base steps, then the input frame (N, its first g samples zeroed), output accumulator (2N, zeroed) and
    // FFT work frame (N) sized, and the transform set up. Allocates: set-up only.
    void Reset() override;

    // Exactly count samples out for count samples in, the overlap-add of the processed frames delayed by N.
    // input and output must not overlap. Audio thread, no allocation. Nothing at frame size 0.
    void Process(const float* input, float* output, int32_t count);
    // count samples of silence let by unprocessed, the frames holding silence already: the stream's place in its
    // hop moves on as Process would move it, so that the next sound meets the frame boundaries where it would have.
    // Audio thread.
    void SkipSilence(int32_t count);

    // Multiply every inverse-transformed frame by the window again (scale by the window's sum of squares).
    bool synthesisWindow = false;

protected:
    // Hooks of derived classes; the base does nothing. Audio thread.
    virtual void OnFrame(int32_t n, float* frame) { (void)n, (void)frame; }
    virtual void OnWindowedFrame(int32_t n, float* frame) { (void)n, (void)frame; }
    virtual void OnSpectrum(int32_t n, float* spectrum) { (void)n, (void)spectrum; }

    ZFloatArray input_;
    ZFloatArray output_;
    ZFloatArray work_;
};

class ZOverlapFFTAnalyzer : public ZOverlapFFTBase
{
public:
    // fill = min(fill, N); a Hann window without complement; the overlap values; frame and work sized to N
    // (contents kept); the transform set up. Allocates: set-up only.
    void SetFrameSize() override;
    // fill 0, frame and work zeroed. Nothing at frame size 0.
    void Reset() override;

    // Collects input; every full frame goes through the hooks: raw, windowed, then its spectrum. After a reset
    // the first frame needs N samples, each later one N - g. Audio thread, no allocation.
    void Process(const float* input, int32_t count);

protected:
    virtual void OnFrame(int32_t n, const float* frame) { (void)n, (void)frame; }
    virtual void OnWindowedFrame(int32_t n, const float* frame) { (void)n, (void)frame; }
    virtual void OnSpectrum(int32_t n, const float* spectrum) { (void)n, (void)spectrum; }

    ZFloatArray frame_;
    ZFloatArray work_;
};
