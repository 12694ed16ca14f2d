#pragma once
// The base of the analyser's spectrum views (channel views, the comparison curve, the sonogram): a graph item
// holding one 1024-point display curve and the chain that turns the analysis' linear display spectrum into what
// is drawn: tilt, gain, smoothing, band view, normalisation, peak hold, levels 0 .. 1, pixel-column samplers and
// the level-to-colour map. Its settings are pointers to the analyser's live values, so a change shows at the next
// paint. GUI thread only (the sonogram fetches on the feeding thread).

#include "library/dsp/analysis/ZSpectrumAnalysis.h"
#include "library/dsp/analysis/ZSpectrumSmoother.h"
#include "library/gui/controls/graph/ZGraphItem.h"

#include <array>
#include <cstdint>

// Pointers to the analyser's values; a null one switches its step off.
struct ZCurveBindings
{
    const double* Slope = nullptr;  // dB per octave
    const double* Gain = nullptr;  // dB
    const double* Deharmonize = nullptr;
    ZSpectrumSmoother* smoother = nullptr;
    const int32_t* bandCount = nullptr;  // overrides ViewType when above 0
    const int32_t* ViewType = nullptr;  // 1: 30 bands, 2: 10 bands, else the curve
    const bool* MaximizedSmoothing = nullptr;
    const bool* Normalize = nullptr;
    const bool* NormalizeAbove0 = nullptr;
    const float* normalizeReference = nullptr;
    const bool* UsePeakMax = nullptr;

    double GetSlope() const { return Slope != nullptr ? *Slope : 0.0; }
    double GetGain() const { return Gain != nullptr ? *Gain : 0.0; }
    double GetDeharmonize() const { return Deharmonize != nullptr ? *Deharmonize : 0.0; }
    bool GetNormalize() const { return Normalize != nullptr && *Normalize; }
};

class ZAnalyzerCurve : public ZGraphItem
{
public:
    static constexpr int32_t kPoints = ZSpectrumAnalysis::kDisplayPoints;
    // Item flags.
    static constexpr uint8_t kShown = 0x02;
    static constexpr uint8_t kMapX = 0x20;
    static constexpr uint8_t kMapY = 0x40;

    enum class Sampler : int32_t
    {
        Linear,
        PairMaximum,
        WindowMaximum,
    };

    ZAnalyzerCurve();

    // Tilt, gain, smoothing and band view, in place.
    virtual void ProcessCurve(float* curve);
    // Brings the reference to 1 (Normalize), or pulls a curve above 1 down (NormalizeAbove0).
    virtual void Normalize();
    // The view's current linear spectrum.
    virtual void FetchSpectrum(float* dst) = 0;
    // Refreshes the curve (with the peak hold when Decay is bound) and returns its maximum.
    virtual float Update();
    // The maximum of the last Update (0 before one): what the graph's level range scales to.
    float GetPeakLevel() const { return peakLevel_; }

    // The curve in levels 0 .. 1: 0 dB is 1, the provider's range floor (-80 dB without one) is 0.
    void ComputeLevels();
    // The sampler for a plot: display points per pixel column from the visible x range and the plot's width.
    void ChooseSampler(double visibleXMinimum, double visibleXMaximum, int32_t plotWidthPx);
    // The level at axis position x (0: display point 0, 1: point 1023) by the chosen sampler.
    float SampleLevel(double x) const;
    // Five colour stops (0xAARRGGBB) blended by the level.
    static uint32_t LevelToColor(double level, const uint32_t* stops);

    ZCurveBindings bindings;
    ZSpectrumAnalysis* provider = nullptr;
    const bool* peaks;  // Peaks of the curve style
    const double* decay = nullptr;  // Decay of the hold, per update
    bool ShowColorValues = true;
    bool ShowColorValuesFill = false;
    int32_t stripRow = 0;
    int32_t colorIndex = 1;
    uint32_t color = 0x00FFFFFFu;  // alpha 0: the style colour
    float opacity = 1.0f;
    uint8_t itemFlags = 0x73;

    float* GetCurve() { return curve_.data(); }
    const float* GetLevels() const { return levels_.data(); }
    const float* GetHold() const { return hold_.data(); }
    Sampler GetSampler() const { return sampler_; }
    int32_t GetHalfWindow() const { return halfWindow_; }

private:
    static constexpr bool kNoPeaks = false;
    std::array<float, kPoints> curve_{};
    std::array<float, kPoints> levels_{};
    std::array<float, kPoints> hold_{};
    std::array<float, kPoints> scratch_{};
    int32_t halfWindow_ = 0;
    float peakLevel_ = 0.0f;
    Sampler sampler_ = Sampler::Linear;
};
