#pragma once
// Meter scales: the kinds of value axis a level display offers (percent, bipolar percent, decibels over
// amplitude, three decibel ranges, three loudness ranges), each with the scale that labels it, the value range
// the axis spans and the formatter of its read-outs. `ZMeterSet` holds the scales of one axis and builds each
// only when its kind is first laid out. GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/gui/controls/graph/ZScale.h"

#include <array>
#include <cstdint>
#include <memory>

// 0: the axis has no scale.
enum class ZMeterScaleKind : int32_t
{
    None = 0,
    Percent = 1,
    BipolarPercent = 2,
    AmplitudeDecibels = 3,
    Decibels48 = 4,
    Decibels80 = 5,
    Decibels40 = 6,
    Loudness27 = 7,
    Loudness54 = 8,
    Loudness81 = 9,
};
inline constexpr int32_t kMeterScaleKindCount = 10;

using ZValueFormatter = ZString (*)(double value);

// "50.0%", "0.50%".
ZString FormatValuePercent(double value);
// The value squared as decibels: "-12.0 dB", "-1.83 dB", "silence".
ZString FormatValueSquaredDecibels(double value);
// "+3.00 dB", "-0.50 dB", "0.00 dB".
ZString FormatValueDecibels(double value);
// "-3.00 LU".
ZString FormatValueLoudness(double value);

// A kind's axis: what positions 0 and 1 stand for and how values read (null for kind 0).
struct ZMeterScaleRange
{
    ZValueFormatter formatter;
    double min;
    double max;
};
// The kind's row; kinds outside 0 to 9 get kind 0's.
const ZMeterScaleRange& GetMeterScaleRange(ZMeterScaleKind kind);

class ZMeterSet
{
public:
    ZMeterSet() = default;
    ZMeterSet(const ZMeterSet&) = delete;
    ZMeterSet& operator=(const ZMeterSet&) = delete;
    virtual ~ZMeterSet();

    // With kind 1 to 9, lays out the kind's scale (built on first use); otherwise lays out nothing and returns
    // false.
    virtual bool LayoutScale(ZDrawer& drawer, const ZRect& axis, ZScaleOrientation orientation, ZScaleLayout& layout,
                             const ZScaleLayoutOptions& options, double viewStart, double viewEnd, int32_t font);

    ZMeterScaleKind kind = ZMeterScaleKind::None;

    // The kind's scale if it has been built (null otherwise, and for kind 0).
    const ZScale* GetBuiltScale(ZMeterScaleKind scaleKind) const;

private:
    std::array<std::unique_ptr<ZScale>, kMeterScaleKindCount - 1> scales_;
};
