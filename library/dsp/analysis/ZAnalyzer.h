#pragma once
// ZAnalyzer: the framework's FFT spectrum analyser, a member object of the modules that show spectra (the
// multiband plug-ins, the reverb, the dynamic equaliser) and of the editor's analyser controls. Over its engine
// (ZSpectrumAnalysis) it keeps the analyser's settings and their store, routes the host's buffers to its two
// sources by the signal selection and the channel mode, renders the prefilter weighting, holds the smoother of
// the display curves and the state its views draw from: which curve of which source is shown, the curve styles,
// the comparison curve and the colour map. The views themselves (curves, sonogram, scales) belong to the editor
// layers, which bind to this state.
//
// Threads. The audio thread calls ProcessAudio, FeedInputs, FeedOutputs and FeedSilence: they route and post
// samples into the sources' hand-overs, take no lock and allocate nothing. The editor's tick calls AnalyzePending
// (the transforms). Set-up, settings and the store run on the control thread under the owner's lock when one is
// set.

#include "library/core/threads/ZLock.h"
#include "library/dsp/analysis/ZAnalyzerCurveStyle.h"
#include "library/dsp/analysis/ZSpectrumAnalysis.h"
#include "library/dsp/analysis/ZSpectrumSmoother.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/io/xml/ZStoreContext.h"

#include <cstdint>

class ZAnalyzer : public ZSpectrumAnalysis
{
public:
    // Loads or saves an envelope in an element; installed by the graph editors (until then the elements of the
    // stored envelopes are kept as they are).
    using EnvelopeStore = void (*)(ZEnvelope& envelope, const ZStoreContext& context);
    static EnvelopeStore envelopeStore;

    ZAnalyzer();
    ~ZAnalyzer() override;

    // ---- Settings (stored by Store) ----
    bool Enabled = true;
    int32_t Source = 1;  // signal selection 0 .. 5, see FeedCode
    double Slope = 3.0;  // display tilt, dB per octave
    double Gain = 0.0;  // display gain, dB
    double Deharmonize = 0.0;  // 0 .. 1
    double Decay = 0.0;  // 0 .. 1: held curves fall by sqrt(Decay) per update
    int32_t AnalyzerChannelMode = 2;  // 0 left, 1 right, 2 mix, 3 left and right
    bool Normalize = true;
    bool NormalizeAbove0 = true;
    bool Freeze = false;
    bool SuperResolution = false;  // five levels with a fixed 2048-point FFT
    int32_t ViewType = 0;  // 0 curve, 1 thirty bands, 2 ten bands
    float Alpha = 0.75f;
    float DefaultAlpha = 0.75f;  // what Alpha loads as when its key is absent
    double AverageLength = 0.3;  // seconds
    double Smoothness = 0.05;  // fraction of the display's 1024 points
    double MinSmoothness = 1.0;  // narrowest smoothing, relative to Smoothness
    double TimeResolution = 0.0;  // 0 .. 1
    bool MaximizedSmoothing = false;
    bool LogAveraging = true;
    bool EnableWhenHidden = false;
    bool UsePeakMax = true;
    bool RainbowEnabled = true;
    float RainbowAlpha = 0.6f;
    int32_t ResolutiondB = -60;  // the display's floor
    int32_t FFTSizePow = 12;
    int32_t OverlapPow = 2;  // overlap 1 - 1 / 2^OverlapPow
    int32_t WindowType = 2;  // the window names of ZKeywords::WindowType
    uint32_t AxisColor = 0;
    uint32_t GridColor = 0;
    double Depth = 1.0;  // of the prefilter
    // The curve slots AP0 .. AP3 (moving average, average, decaying peak, peak hold) and their looks.
    bool Accumulate[4] = {true, false, false, false};
    ZAnalyzerCurveStyle SlotStyles[4];
    bool ComparisonEnable = false;
    ZAnalyzerCurveStyle ComparisonStyle;
    float ComparisonCurve[kDisplayPoints] = {};
    bool SonogramEnabled = false;
    float SonogramAlpha = 1.0f;
    // The visible range of the analyser's graph.
    double ZoomMinX = 0.0, ZoomMinY = 0.0, ZoomMaxX = 1.0, ZoomMaxY = 1.0;
    // x: log10 of 20 Hz .. 20 kHz, y: -80 .. 20 dB; flat at 0 dB.
    ZEnvelope PrefilterEnvelope;
    ZSpectrumSmoother Smoother;

    // ---- What the owner says ----
    bool OffersInput = false;  // the owner has an input signal
    bool OffersSideChain = false;  // and a side chain (the output is always there)
    // Display options applied when a graph attaches: 0x08 logarithmic frequency axis, 0x10 and 0x20 the level scale
    // on the graph's two level axes, 0x40 point hints.
    uint8_t DisplayOptions = 0xD9;
    // Together with Enabled it makes the analyser active.
    bool Shown = true;
    // Graph controls that show the analyser; without one (and without EnableWhenHidden) nothing is fed.
    int32_t ViewCount = 0;

    // The lock that guards set-up and settings against the owner's processing; null for none.
    void SetLock(ZLock* lock) { ownerLock_ = lock; }
    ZLock* GetLock() const { return ownerLock_; }

    // ---- Set-up (control thread) ----
    // Rates below 1 are ignored; the engine for FFT size 2048 (SuperResolution) or 2^FFTSizePow, 20 kHz,
    // TimeResolution and WindowType, then ApplySettings.
    void SetSampleRate(double rate, bool apply);
    // The prefilter curve, the active flags, the views' visibility and (apply) the settings published to every
    // source. Nothing before a sample rate is set.
    void ApplySettings(bool apply);
    // The smoother's kernels from Smoothness and MinSmoothness.
    void UpdateSmoothing();
    // Loads or saves the settings on the element.
    void Store(const ZStoreContext& context);

    // ---- Feeding (audio thread: routing into the hand-overs, no lock, no allocation) ----
    // A block's input, side-chain and output channels by the signal selection; returns at once unless the
    // analyser is active (or its sonogram, or EnableWhenHidden) and shown in a graph that is not frozen (or
    // EnableWhenHidden). Null channel arrays stand for signals the owner lacks.
    void ProcessAudio(const float* const* input, const float* const* sideChain, const float* const* output,
                      int32_t count, int32_t channels);
    // The same split in two calls, for owners that have the outputs only after processing.
    void FeedInputs(const float* const* main, const float* const* second, int32_t count, int32_t channels);
    void FeedOutputs(const float* const* outputs, int32_t count, int32_t channels);
    // count samples of silence into every source, as if that much silence had arrived. Nothing when feeding is
    // not allowed.
    void FeedSilence(int32_t count);
    // One block of channelCount channels posted to a source (-1: by the channel mode to one or both).
    void PostChannels(const float* const* channels, int32_t count, int32_t channelCount, int32_t source);
    // The same analysed at once on the calling thread (not the audio thread).
    void FeedChannels(const float* const* channels, int32_t count, int32_t channelCount, int32_t source);
    // The code the feeds act on: the Source setting by the signals offered; -1 for none (the output alone).
    int32_t FeedCode() const;
    // Whether two signals are analysed (source B shows the second).
    bool AnalysesTwoSignals() const;

    // ---- What the views draw ----
    void ApplyPrefilter(float* curve) override;
    bool IsActive() const { return active_ && Enabled && Shown; }
    bool IsSonogramActive() const { return sonogramActive_ && SonogramEnabled; }
    // Channel view 2 slot + source (source 0 A, 1 B), as the last ApplySettings left it.
    bool IsChannelViewShown(int32_t source, int32_t slot) const { return channelShown_[2 * slot + source]; }
    bool IsComparisonShown() const { return ComparisonEnable; }
    bool IsPrefilterInUse() const { return prefilterInUse_; }
    const float* GetPrefilterCurve() const { return prefilterCurve_; }
    // The normalisation reference the channel views divide by; the views' update raises it.
    float NormalizationReference = 1.0f;

private:
    // Routes a block by the channel mode: sink(source index, samples, count).
    template <class Sink>
    void RouteChannels(const float* const* channels, int32_t count, int32_t channelCount, int32_t source, Sink sink);
    bool FeedAllowed(bool input) const;
    // The signals of a block to the sources by the feed code.
    void PostSignals(const float* const* input, const float* const* sideChain, const float* const* output,
                     int32_t count, int32_t channels);
    void StoreChildren(const ZStoreContext& context);
    void RenderPrefilter();

    ZLock* ownerLock_ = nullptr;
    bool active_ = false;
    bool sonogramActive_ = false;
    bool channelShown_[8] = {};
    bool prefilterInUse_ = false;
    float prefilterCurve_[kDisplayPoints] = {};
};
