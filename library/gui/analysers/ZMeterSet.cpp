/*
 * Ties a scale kind to its value range, its read-out formatter and its labelled scale. The range
 * comes from a table indexed by the kind's number and the scale from a switch, so the end points
 * in both must agree. LayoutScale builds the current kind's scale into its slot, and GetBuiltScale
 * only looks there. Kind 0 has no slot, so a slot's number is one below its kind's.
 */
#include "library/gui/analysers/ZMeterSet.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"

namespace
{
// Rows stand in the order of the enum's numbers. The formatter in row 0 is null, so callers must
// test it before the call.
constexpr ZMeterScaleRange kMeterScaleRanges[kMeterScaleKindCount] = {
    {nullptr, 0.0, 1.0},
    {FormatValuePercent, 0.0, 1.0},
    {FormatValuePercent, -1.0, 1.0},
    {FormatValueSquaredDecibels, 0.0, 1.0},
    {FormatValueDecibels, -48.0, 48.0},
    {FormatValueDecibels, -80.0, 0.0},
    {FormatValueDecibels, -40.0, 0.0},
    {FormatValueLoudness, -18.0, 9.0},
    {FormatValueLoudness, -36.0, 18.0},
    {FormatValueLoudness, -54.0, 27.0},
};

// Gives null for None and for numbers outside the enum. LayoutScale rules out both beforehand,
// since it uses the result unchecked.
std::unique_ptr<ZScale> BuildMeterScale(ZMeterScaleKind kind)
{
    switch (kind)
    {
    case ZMeterScaleKind::Percent:
    case ZMeterScaleKind::BipolarPercent:
    {
        auto scale = std::make_unique<ZScale>();
        // Counts in percent where the range table counts in fractions: -1.0 there is -100 here.
        scale->CreatePercentScale(kind == ZMeterScaleKind::Percent ? 0 : -100, 100, 20);
        return scale;
    }
    case ZMeterScaleKind::AmplitudeDecibels:
        return ZScale::CreateDecibelScale(0);
    case ZMeterScaleKind::Decibels48:
        return ZScale::ZScaleLinear(-48, 48, 6, "dB");
    case ZMeterScaleKind::Decibels80:
        return ZScale::ZScaleLinear(-80, 0, 10, "dB");
    case ZMeterScaleKind::Decibels40:
        return ZScale::ZScaleLinear(-40, 0, 10, "dB");
    case ZMeterScaleKind::Loudness27:
        return ZScale::ZScaleLinear(-18, 9, 3, "LU");
    case ZMeterScaleKind::Loudness54:
        return ZScale::ZScaleLinear(-36, 18, 6, "LU");
    case ZMeterScaleKind::Loudness81:
        return ZScale::ZScaleLinear(-54, 27, 9, "LU");
    case ZMeterScaleKind::None:
        break;
    }
    return nullptr;
}

bool IsScaleKind(ZMeterScaleKind kind) { return int32_t(kind) >= 1 && int32_t(kind) < kMeterScaleKindCount; }
}  // namespace

ZString FormatValuePercent(double value) { return FormatPercent(value); }

ZString FormatValueSquaredDecibels(double value) { return FormatDecibels(value * value); }

ZString FormatValueDecibels(double value)
{
    // Zero and tiny positive residues get no plus sign: 3.0 reads "+3.00 dB", 1e-12 reads "0.00
    // dB".
    ZFormatter f(value > 1e-10 ? "{0+.2} dB" : "{0.2} dB");
    f.AppendDouble(value);
    return f.GetText();
}

ZString FormatValueLoudness(double value)
{
    ZFormatter f("{0.2} LU");
    f.AppendDouble(value);
    return f.GetText();
}

const ZMeterScaleRange& GetMeterScaleRange(ZMeterScaleKind kind)
{
    return kMeterScaleRanges[IsScaleKind(kind) ? int32_t(kind) : 0];
}

ZMeterSet::~ZMeterSet()
{
    // The test looks at i before the decrement, so the body sees 8 down to 0.
    for (size_t i = scales_.size(); i-- > 0;)
        scales_[i].reset();
}

const ZScale* ZMeterSet::GetBuiltScale(ZMeterScaleKind scaleKind) const
{
    return IsScaleKind(scaleKind) ? scales_[size_t(int32_t(scaleKind) - 1)].get() : nullptr;
}

bool ZMeterSet::LayoutScale(ZDrawer& drawer, const ZRect& axis, ZScaleOrientation orientation, ZScaleLayout& layout,
                            const ZScaleLayoutOptions& options, double viewStart, double viewEnd, int32_t font)
{
    if (!IsScaleKind(kind))
        return false;
    // A reference, so the scale built below stays in the set for later layouts.
    std::unique_ptr<ZScale>& scale = scales_[size_t(int32_t(kind) - 1)];
    if (!scale)
        scale = BuildMeterScale(kind);
    return scale->LayoutLabels(drawer, axis, orientation, layout, options, viewStart, viewEnd, font);
}
