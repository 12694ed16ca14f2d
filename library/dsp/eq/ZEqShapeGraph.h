#pragma once
// The magnitude response of an equaliser (or of one of its bands) over 20 Hz .. 20 kHz, evaluated from private
// copies of the designed sections that a snapshot takes under the equaliser's lock. The graph editors draw it:
// a fill between the response and a baseline and the response line on top.

#include "library/dsp/eq/ZEqSectionList.h"
#include "library/dsp/eq/ZGraphViewport.h"
#include "library/dsp/filters/ZFilterStateBlock.h"

#include <cstdint>
#include <vector>

class ZEqualizer;
class ZEqBand;

class EqShapeGraph
{
public:
    EqShapeGraph() = default;
    EqShapeGraph(const EqShapeGraph&) = delete;
    EqShapeGraph& operator=(const EqShapeGraph&) = delete;
    virtual ~EqShapeGraph() = default;

    void SetEqualizer(ZEqualizer* equalizer) { equalizer_ = equalizer; }
    ZEqualizer* GetEqualizer() const { return equalizer_; }
    // The response uses the sections switched on for channel (channel mod 2).
    void SetChannel(int32_t channel) { channel_ = channel; }
    // A band's own graph shows that band alone.
    void SetSoloBand(ZEqBand* band) { soloBand_ = band; }

    // Takes the snapshot; draws nothing. GUI thread; takes the equaliser's lock and may run its pending
    // redesign. Exceptions end the snapshot and are contained.
    virtual void Paint();
    // The snapshot itself: false when the equaliser's sample rate is below 1 (the previous copies stay).
    bool TakeSnapshot();

    // The magnitude in dB at 10^x Hz from the last snapshot: -200 at and above half the sample rate and for
    // magnitudes below 1e-10. No lock, no allocation.
    double GetResponseDB(double x) const;

    int32_t GetSectionCount() const { return count_; }
    double GetSampleRate() const { return sampleRate_; }

private:
    ZEqualizer* equalizer_ = nullptr;
    int32_t channel_ = 0;
    double sampleRate_ = 0.0;
    double logNyquist_ = 0.0;
    ZEqSectionList copies_;
    ZEqBand* soloBand_ = nullptr;
    int32_t count_ = 0;
    int32_t combinationMode_ = 0;  // 0 serial, 1 parallel averaged, 2 parallel summed
    bool alternativeMode_ = false;
    bool highPassPresent_ = false;
    ZFilterStateBlock10 highPass_;
    bool lowPassPresent_ = false;
    ZFilterStateBlock10 lowPass_;
    bool cascadePresent_ = false;
};

// The response mapped to pixels: one point per pixel column of the plot. The drawing of fill and line belongs
// to the drawing layer; this class computes what it draws.
class EqShapeGraphCurve : public EqShapeGraph
{
public:
    struct Point
    {
        double x;
        double y;
    };

    // Recomputes the mapping for the editor's plot and view window; returns the plot height in pixels.
    int32_t UpdateMapping(const ZGraphViewport& viewport);
    // Snapshot, then the curve. GUI thread.
    void Paint() override;
    // The curve from the last snapshot over the mapped plot columns.
    void ComputeCurve();

    const std::vector<Point>& GetCurve() const { return curve_; }
    // The pixel row of the fill's baseline.
    double GetBaselineRow() const;
    // The dB range of the equaliser: -r .. r when symmetric (r through its range pointer, 24 without one),
    // otherwise its minimum and maximum.
    void GetDecibelRange(double& minimum, double& maximum) const;

    uint8_t flags = 0;  // kGraphFollowsHorizontalView, kGraphFollowsVerticalView
    float lineOpacity = 1.0f;
    int32_t lineWidth = 2;
    float fillOpacity = 0.3f;
    double baselineDb = 0.0;

    double xOffset = 0.0;  // minus the visible minimum of log10 f
    double pixelsPerDecade = 0.0;
    double decadesPerPixel = 0.0;
    double leftPixel = 0.0;
    double dbOffset = 0.0;  // minus the visible dB minimum
    double pixelsPerDb = 0.0;  // negative: rows grow downwards
    double dbPerPixel = 0.0;
    double bottomPixel = 0.0;
    double inverseAxisSpan = 0.0;
    double inverseDbSpan = 0.0;
    double dbMinimum = -24.0;
    double dbMaximum = 24.0;
    int32_t plotLeft = 0;
    int32_t plotRight = 0;

private:
    std::vector<Point> curve_;
};
