/*
 * Draws an equaliser's bands over its response curve and turns mouse input into band edits. A
 * press is tested against the points first, the width handles next and the dynamic-gain handles
 * last, and at most one of pressed_, widthPressed_ and dynamicPressed_ then holds a band. Moves go
 * on to Drag, EditWidths or EditDynamicGains, which change the held band and carry the other bands
 * in dragged_ along. Values reach the bands through Edit, by host parameter where there is one and
 * by the band list's Write where there is none. BeginDrag opens the host gestures and EndDrag
 * closes them, so one drag has to end before the next begins.
 */
#include "library/editors/eq/ZEqualizerGraphItem.h"

#include "library/core/strings/ZValueText.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/editors/ZPointerHold.h"
#include "library/editors/eq/ZDynamicGainHandle.h"
#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZGraphHint.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/eqbands/ZEqBandParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Rounds to the nearest pixel, halves away from zero: 10.5 gives 11 and -10.5 gives -11.
int32_t RoundBandPixel(double v) { return int32_t(std::lround(v)); }

struct BandPalette
{
    BandPalette()
    {
        // Hue, value: alternately bright and dark, saturation full.
        const uint8_t hues[ZEqualizerGraphItem::kPaletteSize] = {192, 160, 128, 96, 64, 32, 255, 224, 192, 160};
        const uint8_t values[ZEqualizerGraphItem::kPaletteSize] = {120, 60, 120, 60, 120, 60, 120, 60, 120, 60};
        for (int32_t i = 0; i < ZEqualizerGraphItem::kPaletteSize; ++i)
        {
            colors[size_t(i)].FromHSV(hues[i], 255, values[i]);
            // Full alpha is the base that PaintBands scales down for a band that is off.
            colors[size_t(i)] = colors[size_t(i)].WithAlpha(255);
        }
    }
    std::array<ZColor, ZEqualizerGraphItem::kPaletteSize> colors{};
};
}  // namespace

ZColor ZEqualizerGraphItem::BandColor(int32_t index)
{
    // Built once, at the first call. Indices past the palette wrap round, so band kPaletteSize has
    // the colour of band 0.
    static const BandPalette palette;
    return palette.colors[size_t(std::abs(index) % kPaletteSize)];
}

ZEqualizerGraphItem::ZEqualizerGraphItem(ZEqualizer& equalizer, ZEqBandParameterList* parameters)
    : ZEqualizerGraphItem(std::make_unique<ZEqualizerGraphBands>(equalizer, parameters))
{
    // The delegated constructor has already made bands_ and set its ranges. The response curve is
    // drawn only for an item that has equalizer_.
    equalizer_ = &equalizer;
    // Both channels' curves follow the zoom as the points do, whichever of them channel_ picks.
    for (int32_t c = 0; c < 2; ++c)
        equalizer.GetShapeGraph(c).flags = kGraphFollowsHorizontalView | kGraphFollowsVerticalView;
}

// Takes ownership of any band list and gives its mapping the equaliser's ranges in place of those
// it had. Without a ZEqualizer there is no shape graph, so PaintResponse draws nothing and only
// the handles show.
ZEqualizerGraphItem::ZEqualizerGraphItem(std::unique_ptr<ZEqGraphBands> bands) : bands_(std::move(bands))
{
    Name = ZString("Equalizer");
    bands_->GetMapping().SetRanges(ZEqualizer::kMinX, ZEqualizer::kMaxX, ZEqualizer::kMinGainDb,
                                   ZEqualizer::kMaxGainDb);
    // Both the points and the curve follow the editor's zoom on both axes, so they stay on each other.
    bands_->GetMapping().flags |= ZEqualizerGraph::kZoomHorizontal | ZEqualizerGraph::kZoomVertical;
}

// Only for an item built on a ZEqualizer, since equalizer_ is used here without a test.
const EqShapeGraphCurve& ZEqualizerGraphItem::GetCurve() const { return equalizer_->GetShapeGraph(channel_); }

ZEqualizerGraphItem::~ZEqualizerGraphItem() = default;

// The editor gets plain pointers to scales that this item holds, so the item has to outlive the
// editor's use of them. A second call replaces the scales and the pointers together.
void ZEqualizerGraphItem::SetUpAxes(ZGraphEditorControl& editor)
{
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    GetDefaultRange(xMin, xMax, yMin, yMax);
    // The range is in log10 Hz and the scale takes whole Hz. Rounding absorbs the small error of
    // the power: 1.30103, the logarithm of 20, comes back as 20.
    frequencyScale_ = ZScale::CreateFrequencyScale(int32_t(std::lround(std::pow(10.0, xMin))),
                                                   int32_t(std::lround(std::pow(10.0, xMax))));
    gainScale_ = ZScale::ZScaleLinear(yMin, yMax, 6, ZString(" dB"));
    editor.ScaleXOverride = frequencyScale_.get();
    editor.ScaleLeftOverride = gainScale_.get();
    // Axis values are log10 Hz, so 3 is shown as 1000 Hz.
    editor.SetXFormatter([](ZString& text, const ZGraphEditorControl&, double value)
                         { text = FormatFrequency(std::pow(10.0, value)); });
    editor.SetYFormatter([](ZString& text, const ZGraphEditorControl&, double value)
                         { text = ZString::FormatDouble(value, 1) + ZString(" dB"); });
}

void ZEqualizerGraphItem::GetDefaultRange(double& xMin, double& xMax, double& yMin, double& yMax) const
{
    bands_->GetMapping().GetRanges(xMin, xMax, yMin, yMax);
}

// Has to run before any hit test or pixel conversion, as it hands the editor's plot and visible
// ranges to the mapping and rescales the handle sizes. Paint calls it every time; the mouse and
// cursor calls do so only when the editor is not the one seen last.
void ZEqualizerGraphItem::OnViewChanged(ZGraphEditorControl& editor)
{
    editor_ = &editor;
    const ZRect plot = editor.GetPlotRect();
    viewport_ = ZGraphViewport{plot.left,        plot.top,         plot.right,       plot.bottom,
                               editor.GetMinX(), editor.GetMaxX(), editor.GetMinY(), editor.GetMaxY()};
    bands_->GetMapping().UpdateMapping(viewport_);
    // The curve gets the same viewport as the points, or the two would drift apart when zoomed.
    if (equalizer_ != nullptr)
        equalizer_->GetShapeGraph(channel_).UpdateMapping(viewport_);
    // At least one pixel, so that a handle can be seen and hit at small scales too. The near and
    // far distances below are 40 unscaled units apart, and a width of 0 .. 1 is spread over that
    // span.
    scaledRadius_ = std::max(1, int32_t(editor.ScaleSize(radius)));
    nearDistance_ = int32_t(editor.ScaleSize(radius + 10));
    farDistance_ = int32_t(editor.ScaleSize(radius + 50));
}

ZPoint ZEqualizerGraphItem::PixelOfBand(int32_t index) const
{
    const ZEqualizerGraph& graph = bands_->GetMapping();
    const ZEqGraphBands::Band band = bands_->Get(index);
    return ZPoint{RoundBandPixel(graph.XToPixel(band.x)), RoundBandPixel(graph.YToPixel(band.y))};
}

// The first enabled band in reach is returned at once. A disabled one is only remembered, so it is
// returned when no enabled band is there, and of several the last. The reach is a square of one
// and a half radii each way, in whole numbers: radius 7 gives 10 pixels. The result is -1 when
// nothing is near.
int32_t ZEqualizerGraphItem::HitTest(ZPoint at) const
{
    const ZEqualizerGraph& graph = bands_->GetMapping();
    const int32_t reach = (3 * scaledRadius_) / 2;
    int32_t disabled = -1;
    for (int32_t i = 0; i < bands_->GetCount(); ++i)
    {
        const ZEqGraphBands::Band band = bands_->Get(i);
        const int32_t px = int32_t(graph.XToPixel(band.x)), py = int32_t(graph.YToPixel(band.y));
        if (std::abs(px - at.x) > reach || std::abs(py - at.y) > reach)
            continue;
        if (band.enabled)
            return i;
        disabled = i;
    }
    return disabled;
}

// ---- Painting ----

void ZEqualizerGraphItem::PaintResponse(ZGraphEditorControl&, ZDrawer& drawer)
{
    if (equalizer_ == nullptr)
        return;
    EqShapeGraphCurve& curve = equalizer_->GetShapeGraph(channel_);
    curve.Paint();
    const auto& points = curve.GetCurve();
    if (points.empty())
        return;
    ZArray<ZPointF> line;
    // Rows are limited before they narrow to float, so a curve that runs off to infinity still
    // gives finite points.
    for (const EqShapeGraphCurve::Point& p : points)
        line.Add(ZPointF{float(p.x), float(std::clamp(p.y, -1e6, 1e6))});
    const ZColor color = GetColor(drawer);
    const ZColor fill = GraphColorWithAlpha(color, int32_t(color.GetAlpha() * curve.fillOpacity));
    ZSolidColorSource colors(fill, fill);
    // The fill works on a copy, so the stroke below gets the points unchanged.
    ZArray<ZPointF> area = line;
    drawer.PaintHorizontalGraph(area, RoundBandPixel(curve.GetBaselineRow()), colors, ZBlendMode::AlphaBlend,
                                ZPoint{0, 0});
    // Drawn after the fill, so it lies on top, and at least one pixel wide at small scales.
    const ZPen pen{GraphColorWithAlpha(color, int32_t(color.GetAlpha() * curve.lineOpacity)),
                   std::max(1, int32_t(drawer.ScaleX(curve.lineWidth))), ZBlendMode::AlphaBlend};
    drawer.PaintHorizontalPolyLine(line, pen, ZPoint{0, 0});
}

void ZEqualizerGraphItem::PaintWidthIndicators(ZDrawer& drawer, ZPoint at, double width, ZColor color) const
{
    // A bar from the point's edge out to a tick at the width's distance, on either side.
    const int32_t h3 = int32_t(drawer.ScaleX(3)) / 2, h6 = int32_t(drawer.ScaleX(6)) / 2;
    // With a radius of 8 and no scaling, width 0.5 puts the tick 38 pixels from the point's
    // centre: 0.5 * (58 - 18) + 18. The bars start at r, outside the point.
    const int32_t d = WidthIndicatorDistance(width), r = scaledRadius_;
    const int32_t x = at.x, y = at.y;
    drawer.FillRectangle(ZRect{x - d + h3, y - h3, x - r, y + h3}, color, ZBlendMode::AlphaBlend);
    drawer.FillRectangle(ZRect{x - d - h3, y - h6, x - d + h3, y + h6}, color, ZBlendMode::AlphaBlend);
    drawer.FillRectangle(ZRect{x + r, y - h3, x + d - h3, y + h3}, color, ZBlendMode::AlphaBlend);
    drawer.FillRectangle(ZRect{x + d - h3, y - h6, x + d + h3, y + h6}, color, ZBlendMode::AlphaBlend);
}

// Both sides of an axis are drawn as one line, so a translucent colour is not laid twice where
// they meet. A side that is off ends the line at the point.
void ZEqualizerGraphItem::PaintMarkerLines(ZDrawer& drawer, const ZRect& plot, ZPoint at, ZColor color) const
{
    const ZPen pen{color, 1, ZBlendMode::AlphaBlend};
    const bool left = (markerLines & kMarkerLeft) != 0, right = (markerLines & kMarkerRight) != 0;
    const bool up = (markerLines & kMarkerUp) != 0, down = (markerLines & kMarkerDown) != 0;
    if (left || right)
        drawer.Line(ZPoint{left ? plot.left : at.x, at.y}, ZPoint{right ? plot.right : at.x, at.y}, pen);
    if (up || down)
        drawer.Line(ZPoint{at.x, up ? plot.top : at.y}, ZPoint{at.x, down ? plot.bottom : at.y}, pen);
}

void ZEqualizerGraphItem::PaintDynamicGainIndicators(ZDrawer& drawer, ZPoint at, double gain, ZColor color) const
{
    // A bar from the point's edge up or down to a tick at the gain's distance.
    const int32_t h3 = int32_t(drawer.ScaleX(3)) / 2, h6 = int32_t(drawer.ScaleX(6)) / 2;
    // BarsOf turns the gain into lengths up and down, measured from the point's centre. A side
    // whose length is 0 is not drawn.
    const ZDynamicGainHandle::Bars bars =
        ZDynamicGainHandle::BarsOf(gain, dynamicGainOptions, nearDistance_, farDistance_);
    const int32_t r = scaledRadius_, x = at.x, y = at.y;
    if (bars.up > 0)
    {
        drawer.FillRectangle(ZRect{x - h3, y - bars.up + h3, x + h3, y - r}, color, ZBlendMode::AlphaBlend);
        drawer.FillRectangle(ZRect{x - h6, y - bars.up - h3, x + h6, y - bars.up + h3}, color, ZBlendMode::AlphaBlend);
    }
    if (bars.down > 0)
    {
        drawer.FillRectangle(ZRect{x - h3, y + r, x + h3, y + bars.down - h3}, color, ZBlendMode::AlphaBlend);
        drawer.FillRectangle(ZRect{x - h6, y + bars.down - h3, x + h6, y + bars.down + h3}, color,
                             ZBlendMode::AlphaBlend);
    }
}

// The held band takes the new gain first. The others then move by the change read back from it, in
// normalised units, so a limit it ran into holds their move back as well.
void ZEqualizerGraphItem::EditDynamicGains(int32_t index, double gain)
{
    const double before = ZDynamicGainHandle::Normalise(bands_->Get(index).dynamicGain);
    Edit(index, kDynamicGainField, gain);
    const double change = ZDynamicGainHandle::Normalise(bands_->Get(index).dynamicGain) - before;
    for (int32_t other : dragged_)
        if (other != index && change != 0.0)
        {
            const double n = ZDynamicGainHandle::Normalise(bands_->Get(other).dynamicGain);
            Edit(other, kDynamicGainField, ZDynamicGainHandle::GainOf(n + change));
        }
}

// Painting, hit testing and the hint share this test, so a handle that is not drawn cannot be
// pressed.
bool ZEqualizerGraphItem::HasDynamicGainHandle(const ZEqGraphBands::Band& band) const
{
    return (dynamicGainOptions & ZDynamicGainHandle::kShown) != 0 && band.dynamic;
}

// Scans upwards, so of overlapping handles the lowest index is taken, which is also the one
// painted on top. The offsets passed to Hits are relative to the point.
int32_t ZEqualizerGraphItem::HitDynamicGainHandle(ZPoint at) const
{
    const ZEqualizerGraph& graph = bands_->GetMapping();
    for (int32_t i = 0; i < bands_->GetCount(); ++i)
    {
        const ZEqGraphBands::Band band = bands_->Get(i);
        if (!HasDynamicGainHandle(band))
            continue;
        const int32_t px = int32_t(graph.XToPixel(band.x)), py = int32_t(graph.YToPixel(band.y));
        if (ZDynamicGainHandle::Hits(at.x - px, at.y - py, dynamicGainOptions, scaledRadius_, farDistance_))
            return i;
    }
    return -1;
}

// The other selected bands join only when the band itself is selected. Targets are gathered before
// the first edit, and each gets a complete gesture of its own, so a host sees every reset as a
// finished change.
void ZEqualizerGraphItem::ResetField(int32_t index, Field field, double value)
{
    std::vector<int32_t> targets{index};
    for (int32_t i = 0; i < bands_->GetCount(); ++i)
        if (i != index && bands_->Get(i).selected && bands_->Get(index).selected)
            targets.push_back(i);
    for (int32_t band : targets)
    {
        Gesture(band, field, ZGestureRecord::kBegin);
        Edit(band, field, value);
        Gesture(band, field, ZGestureRecord::kEnd);
        Fire(changedEvent_, band);
    }
    Repaint();
}

void ZEqualizerGraphItem::PaintBands(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const int32_t halo = int32_t(drawer.ScaleX(8)) + scaledRadius_;
    // Under every band's handles.
    if (markerLines != 0)
    {
        const ZRect plot = editor.GetPlotRect();
        const ZColor markerColor = GraphColorWithAlpha(GetColor(drawer), 64);
        for (int32_t i = 0; i < bands_->GetCount(); ++i)
            if (bands_->Get(i).enabled)
                PaintMarkerLines(drawer, plot, PixelOfBand(i), markerColor);
    }
    // Lower indices last, on top: a press takes the first enabled one.
    for (int32_t i = bands_->GetCount() - 1; i >= 0; --i)
    {
        const ZEqGraphBands::Band band = bands_->Get(i);
        const ZPoint pixel = PixelOfBand(i);
        const ZColor color = BandColor(i);
        if (band.selected || i == pressed_)
            drawer.FillCircle(pixel, halo, GraphColorWithAlpha(color, 60), ZBlendMode::AlphaBlend);
        // The bars and ticks go first and the point's circle over them. A band that is off has
        // just a faint circle without outline or bars: alpha 255 becomes (255 * 51) >> 8 = 50.
        if (band.enabled)
        {
            if (band.hasWidth)
                PaintWidthIndicators(drawer, pixel, band.width, color);
            if (HasDynamicGainHandle(band))
                PaintDynamicGainIndicators(drawer, pixel, band.dynamicGain, color);
            drawer.FillCircle(pixel, scaledRadius_, color, ZBlendMode::AlphaBlend);
            drawer.Circle(pixel, scaledRadius_, GraphContrastColor(color), ZBlendMode::AlphaBlend);
        }
        else
        {
            // Off: the handle at a fifth of its opacity, still there to be pressed and brought back.
            drawer.FillCircle(pixel, scaledRadius_, GraphColorWithAlpha(color, (color.GetAlpha() * 51) >> 8),
                              ZBlendMode::AlphaBlend);
        }
    }
    // The hint follows what the press holds; with nothing held, it is left as it is.
    if (pressed_ >= 0)
    {
        const ZEqGraphBands::Band band = bands_->Get(pressed_);
        ZString text = FormatFrequency(std::pow(10.0, band.x));
        text += ZString("\n");
        // FormatDecibels is given a linear factor, so the dB value is converted first: 6 dB
        // becomes about 1.995.
        text += FormatDecibels(std::pow(10.0, band.y / 20.0));
        if (band.hasWidth)
            text += ZString("\n") + bands_->WidthText(pressed_);
        if (HasDynamicGainHandle(band))
            text += ZString("\n") + ZDynamicGainHandle::Text(band.dynamicGain);
        editor.SetHint(text, ZColor(0));
    }
    else if (widthPressed_ >= 0)
        editor.SetHint(bands_->WidthText(widthPressed_), ZColor(0));
    else if (dynamicPressed_ >= 0)
        editor.SetHint(ZDynamicGainHandle::Text(bands_->Get(dynamicPressed_).dynamicGain), ZColor(0));
}

void ZEqualizerGraphItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    // First, so that everything below uses the view now being painted, after any zoom or resize.
    OnViewChanged(editor);
    const ZRect saved = drawer.GetClipRect();
    // The bands are clipped to the frame, so a handle on the plot's edge can hang over it. The
    // curve and the rubber band are cut off at the plot itself.
    const ZRect clip = IntersectRect(saved, editor.GetFrameRect());
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(IntersectRect(saved, editor.GetPlotRect()));
    PaintResponse(editor, drawer);
    drawer.SetClipRect(clip);
    PaintBands(editor, drawer);
    if (rubbing_)
    {
        // The corners are kept as values and become pixels only here, so the rectangle stays on
        // the same frequencies and gains if the view changes.
        const ZEqualizerGraph& graph = bands_->GetMapping();
        ZRect band{RoundBandPixel(graph.XToPixel(rubber_[0])), RoundBandPixel(graph.YToPixel(rubber_[1])),
                   RoundBandPixel(graph.XToPixel(rubber_[2])), RoundBandPixel(graph.YToPixel(rubber_[3]))};
        // A drag to the left or upwards leaves the corners in reverse order.
        band.Normalize();
        drawer.SetClipRect(IntersectRect(saved, editor.GetPlotRect()));
        const ZColor color = drawer.GetColor(1);
        drawer.FillRectangle(band, GraphColorWithAlpha(color, 40), ZBlendMode::AlphaBlend);
        drawer.Rectangle(band, GraphColorWithAlpha(color, 200), ZBlendMode::AlphaBlend);
    }
    // The drawer goes back with the clip it came with, as other items paint with it too.
    drawer.SetClipRect(saved);
}

void ZEqualizerGraphItem::Repaint()
{
    // Until a first paint or input there is no editor to repaint.
    if (editor_ != nullptr)
        editor_->InvalidateItem(*this);
}

// ---- Editing ----

ZParameter* ZEqualizerGraphItem::ParameterOf(int32_t band, Field field) const
{
    // Null for a band out of range, so Gesture ignores it. Edit still needs a valid index, because
    // without a parameter it hands the index on to Write.
    return band >= 0 && band < bands_->GetCount() ? bands_->ParameterOf(band, field) : nullptr;
}

// Does nothing for a field without a parameter, so callers can bracket any edit in the same way.
// Every kBegin needs its kEnd on the same band and field, or the host is left with an open
// gesture.
void ZEqualizerGraphItem::Gesture(int32_t band, Field field, int32_t kind)
{
    if (ZParameter* parameter = ParameterOf(band, field))
    {
        ZGestureRecord gesture;
        gesture.kind = kind;
        parameter->SendGesture(gesture);
    }
}

// Frequency, gain and width may come in past their ends and are limited here, so the drags can add
// their steps without checking. The dynamic gain goes to its normalised form and back. Type and
// harmonics are taken as given.
void ZEqualizerGraphItem::Edit(int32_t index, Field field, double value)
{
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    bands_->GetMapping().GetRanges(xMin, xMax, yMin, yMax);
    if (field == kFrequencyField)
        value = std::clamp(value, xMin, xMax);
    else if (field == kGainField)
        value = std::clamp(value, yMin, yMax);
    else if (field == kWidthField)
        value = std::clamp(value, 0.0, 1.0);
    else if (field == kDynamicGainField)
        value = ZDynamicGainHandle::GainOf(ZDynamicGainHandle::Normalise(value));
    // A parameter takes the value normalised. A type lands in the middle of its slot, so a small
    // rounding error cannot tip it into the next one: type 3 of 10 gives 0.35. A field other than
    // the switch and the type has to be a ZValueParameter, as the cast does not check it.
    if (ZParameter* parameter = ParameterOf(index, field))
    {
        // As an editor change: the host hears it, the band takes it, undo records it.
        if (field == kEnableField)
            parameter->SetNormalized(value >= 0.5 ? 1.0 : 0.0);
        else if (field == kTypeField)
            parameter->SetNormalized((value + 0.5) / double(bands_->GetTypeCount()));
        else
            parameter->SetNormalized(static_cast<ZValueParameter&>(*parameter).GetValue().ValueToPosition(value));
        parameter->SetValueNotify(true, false, true);
        return;
    }
    bands_->Write(index, field, value);
}

// Has to name the same types as the hasWidth test in ZEqualizerGraphBands::Get, which decides what
// is drawn and hit.
bool ZEqualizerGraphItem::HasWidth(int32_t type)
{
    return type != int32_t(ZFilterType::LowPass6) && type != int32_t(ZFilterType::HighPass6) &&
           type != int32_t(ZFilterType::AllPass6);
}

// Pixels from the point's centre to the tick: nearDistance_ at width 0, farDistance_ at width 1.
int32_t ZEqualizerGraphItem::WidthIndicatorDistance(double width) const
{
    return int32_t(std::lrint(width * (farDistance_ - nearDistance_) + nearDistance_));
}

int32_t ZEqualizerGraphItem::HitWidthHandle(ZPoint at) const
{
    const ZEqualizerGraph& graph = bands_->GetMapping();
    for (int32_t i = 0; i < bands_->GetCount(); ++i)
    {
        const ZEqGraphBands::Band band = bands_->Get(i);
        if (!band.enabled || !band.hasWidth)
            continue;
        const int32_t px = int32_t(graph.XToPixel(band.x)), py = int32_t(graph.YToPixel(band.y));
        // The whole strip out to the far distance counts, not just the drawn tick, one radius
        // above and below. It covers the point as well, so callers ask HitTest first.
        if (std::abs(py - at.y) <= scaledRadius_ && std::abs(px - at.x) <= farDistance_)
            return i;
    }
    return -1;
}

// The handlers run before this returns, so the band has to be in the state they should see. The
// payload carries the item and the band's index.
void ZEqualizerGraphItem::Fire(ZEvent24& event, int32_t band)
{
    ZEvent24::PayloadType payload{nullptr, this, {uint64_t(band)}};
    event.ExecuteImmediately(&payload);
}

void ZEqualizerGraphItem::NoteDragChanged()
{
    for (int32_t band : dragged_)
        Fire(changedEvent_, band);
}

// The selection has to be settled before this call: it is read once here, and dragged_ then stays
// the same until the drag ends. A caller with one field passes it twice and gets a single gesture
// a band.
void ZEqualizerGraphItem::BeginDrag(int32_t index, Field first, Field second)
{
    // The pressed band whatever its selection; the other selected ones come along.
    dragged_.assign(1, index);
    for (int32_t i = 0; i < bands_->GetCount(); ++i)
        if (i != index && bands_->Get(i).selected)
            dragged_.push_back(i);
    for (int32_t band : dragged_)
    {
        Gesture(band, first, ZGestureRecord::kBegin);
        if (second != first)
            Gesture(band, second, ZGestureRecord::kBegin);
    }
}

void ZEqualizerGraphItem::EditWidths(int32_t index, double width)
{
    // Taken from the limited width and before the edit: a band at 0.9 asked for 1.2 moves the
    // others by 0.1, not 0.3. Edit limits each of them again, so the differences between the bands
    // can shrink at either end.
    const double change = std::clamp(width, 0.0, 1.0) - bands_->Get(index).width;
    Edit(index, kWidthField, width);
    for (int32_t other : dragged_)
        if (other != index && change != 0.0)
            Edit(other, kWidthField, bands_->Get(other).width + change);
}

// Distance is measured in the bands' own units, log10 Hz against dB. A band one decade away scores
// 1 and one 2 dB away scores 4, so the first counts as nearer. Equal scores go to the lower index,
// and the result is -1 when every band is on.
int32_t ZEqualizerGraphItem::NearestDisabledBand(double x, double y) const
{
    int32_t nearest = -1;
    double best = 0.0;
    for (int32_t i = 0; i < bands_->GetCount(); ++i)
    {
        const ZEqGraphBands::Band band = bands_->Get(i);
        if (band.enabled)
            continue;
        const double d = (band.x - x) * (band.x - x) + (band.y - y) * (band.y - y);
        if (nearest < 0 || d < best)
        {
            nearest = i;
            best = d;
        }
    }
    return nearest;
}

void ZEqualizerGraphItem::BringBand(int32_t index, double x, double y, ZPoint at)
{
    // What no parameter carries goes back to the defaults here.
    bands_->PrepareBrought(index);
    for (Field field : {kEnableField, kWidthField, kTypeField, kHarmonicsField})
        Gesture(index, field, ZGestureRecord::kBegin);
    // The switch comes after the other three, so the band does not come on with its old type,
    // harmonics or width.
    Edit(index, kTypeField, 0.0);
    Edit(index, kHarmonicsField, 0.0);
    Edit(index, kWidthField, ZEqWidth::kDefault);
    Edit(index, kEnableField, 1.0);
    for (Field field : {kEnableField, kWidthField, kTypeField, kHarmonicsField})
        Gesture(index, field, ZGestureRecord::kEnd);
    // The press goes on as a drag of the band from its new place.
    pressed_ = index;
    bands_->SetPressedBand(index);
    last_ = at;
    // Other selected bands do not follow a band that was just brought back.
    dragged_.assign(1, index);
    // These two gestures stay open while the button is down; EndDrag closes them at the release.
    Gesture(index, kFrequencyField, ZGestureRecord::kBegin);
    Gesture(index, kGainField, ZGestureRecord::kBegin);
    Edit(index, kFrequencyField, x);
    Edit(index, kGainField, y);
    // Last, once all the values above are in place.
    bands_->SyncEffective(index);
}

// Closes what BeginDrag or BringBand opened. The held indices tell which fields that was, so they
// are cleared only after the loop. With nothing held it sends no gesture, which lets callers run
// it before every new drag.
void ZEqualizerGraphItem::EndDrag()
{
    for (int32_t band : dragged_)
    {
        if (widthPressed_ >= 0)
            Gesture(band, kWidthField, ZGestureRecord::kEnd);
        else if (dynamicPressed_ >= 0)
            Gesture(band, kDynamicGainField, ZGestureRecord::kEnd);
        else
        {
            Gesture(band, kFrequencyField, ZGestureRecord::kEnd);
            Gesture(band, kGainField, ZGestureRecord::kEnd);
        }
    }
    dragged_.clear();
    if (pressed_ >= 0 || widthPressed_ >= 0 || dynamicPressed_ >= 0)
    {
        bands_->SetSteering(false);
        bands_->SetPressedBand(-1);
    }
    pressed_ = -1;
    widthPressed_ = -1;
    dynamicPressed_ = -1;
    rubbing_ = false;
}

// Undoes the mapping: subtract the origin, divide by the scale, subtract the offset. With origin
// 100, 200 pixels a unit and offset -1, pixel 500 gives 2 + 1 = 3. The result is not limited, so a
// pointer outside the view gives a value outside it, and an axis without a scale gives 0.
void ZEqualizerGraphItem::ValueAt(ZPoint at, double& x, double& y) const
{
    const ZEqualizerGraph& graph = bands_->GetMapping();
    x = graph.xPixelsPerUnit != 0.0 ? (double(at.x) - graph.xOrigin) / graph.xPixelsPerUnit - graph.xOffset : 0.0;
    y = graph.yPixelsPerUnit != 0.0 ? (double(at.y) - graph.yOrigin) / graph.yPixelsPerUnit - graph.yOffset : 0.0;
}

void ZEqualizerGraphItem::SelectInRubberBand()
{
    // The corners can come in either order. The tiny margin keeps in a band that lies exactly on
    // an edge.
    const double x0 = std::min(rubber_[0], rubber_[2]) - 1e-10, x1 = std::max(rubber_[0], rubber_[2]) + 1e-10;
    const double y0 = std::min(rubber_[1], rubber_[3]) - 1e-10, y1 = std::max(rubber_[1], rubber_[3]) + 1e-10;
    for (int32_t i = 0; i < bands_->GetCount(); ++i)
    {
        const ZEqGraphBands::Band band = bands_->Get(i);
        // Replaces the whole selection at each move, so a band that the rectangle has left again
        // is dropped, and a band that is off is never caught.
        bands_->SetSelected(i, band.enabled && band.x >= x0 && band.x <= x1 && band.y >= y0 && band.y <= y1);
    }
}

void ZEqualizerGraphItem::ResetState(ZGraphEditorControl&)
{
    EndDrag();
    Repaint();
}

void ZEqualizerGraphItem::Drag(const ZInputEvent& event)
{
    const ZEqualizerGraph& graph = bands_->GetMapping();
    const ZEqGraphBands::Band band = bands_->Get(pressed_);
    const double dx = event.x - last_.x, dy = event.y - last_.y;
    const bool fine = (event.modifiers & kModifierCtrl) != 0;
    // With Ctrl, a pixel is 0.0005 of the visible range: with 48 dB in view, 0.024 dB. The gain
    // step is negative because pixel rows grow downwards.
    const double xStep = fine ? (graph.mappedXMax - graph.mappedXMin) * 0.0005 : graph.xUnitsPerPixel;
    const double yStep = fine ? -(graph.mappedYMax - graph.mappedYMin) * 0.0005 : graph.yUnitsPerPixel;
    // The pressed band moves as far as its range lets it; every other selected band by the same change.
    const double x0 = band.x, y0 = band.y;
    const bool steer = (event.modifiers & kModifierAlt) != 0 && (event.modifiers & kModifierShift) != 0;
    // A band without a width goes to the other branch, where Alt and Shift together stop both
    // moves and the band stays put.
    if (steer && band.hasWidth)
    {
        // The frequency under the pointer, the width by the vertical move.
        double x = 0.0, y = 0.0;
        ValueAt(ZPoint{event.x, event.y}, x, y);
        Edit(pressed_, kFrequencyField, x);
        if (dy != 0)
            EditWidths(pressed_, band.width + dy * (fine ? 0.0005 : 0.005));
    }
    else
    {
        if ((event.modifiers & kModifierShift) == 0 && dx != 0)
            Edit(pressed_, kFrequencyField, band.x + dx * xStep);
        if ((event.modifiers & kModifierAlt) == 0 && dy != 0)
            Edit(pressed_, kGainField, band.y + dy * yStep);
    }
    bands_->SetSteering(steer && band.hasWidth);
    // Read back after the edits, so the others get what the held band really moved. Pulled up by 3
    // dB with 1 dB left to its limit, it takes them up by 1 dB.
    const ZEqGraphBands::Band moved = bands_->Get(pressed_);
    const double moveX = moved.x - x0, moveY = moved.y - y0;
    // Frequency and gain only: in a steered drag, EditWidths has already changed the others'
    // widths.
    for (int32_t other : dragged_)
    {
        if (other == pressed_)
            continue;
        const ZEqGraphBands::Band b = bands_->Get(other);
        if (moveX != 0)
            Edit(other, kFrequencyField, b.x + moveX);
        if (moveY != 0)
            Edit(other, kGainField, b.y + moveY);
    }
    // A fine drag holds the pointer where it measures from.
    const ZPoint at{event.x, event.y};
    // When the pointer was put back to last_, the next move is measured from there, so last_ has
    // to stay. Setting it to the event's place would count the jump back as a move.
    if (!(fine && (dx != 0 || dy != 0) && editor_ != nullptr && HoldPointerAt(*editor_, last_)))
        last_ = at;
    Repaint();
    NoteDragChanged();
}

bool ZEqualizerGraphItem::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    // Input can arrive from an editor that has not been painted yet, and the hit tests need its
    // mapping.
    if (editor_ != &editor)
        OnViewChanged(editor);
    const ZPoint at{event.x, event.y};
    const ZRect plot = editor.GetPlotRect();
    const bool inside = at.x >= plot.left && at.x <= plot.right && at.y >= plot.top && at.y <= plot.bottom;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    {
        if (event.button == ZMouseButton::Right)
        {
            // A right press only notes its target, in the order point, width handle, dynamic-gain
            // handle. The action comes at the release, if that is on the same target. A press that
            // hits nothing is left to others.
            rightTarget_ = inside ? HitTest(at) : -1;
            rightOnWidth_ = rightTarget_ < 0 && inside;
            rightOnDynamic_ = false;
            if (rightOnWidth_)
                rightTarget_ = HitWidthHandle(at);
            if (rightOnWidth_ && rightTarget_ < 0)
            {
                rightOnWidth_ = false;
                rightTarget_ = HitDynamicGainHandle(at);
                rightOnDynamic_ = rightTarget_ >= 0;
            }
            return rightTarget_ >= 0;
        }
        if (event.button != ZMouseButton::Left)
            return false;
        // A drag whose release never arrived is closed here, while its indices still tell which
        // gestures are open.
        EndDrag();
        const int32_t hit = inside ? HitTest(at) : -1;
        const int32_t count = bands_->GetCount();
        const int32_t widthHit = hit < 0 && inside ? HitWidthHandle(at) : -1;
        if (widthHit >= 0)
        {
            // An unselected band becomes the only selected one; a press on a selected band keeps
            // the group, which BeginDrag then takes along. This must therefore come before
            // BeginDrag.
            if (!bands_->Get(widthHit).selected)
                for (int32_t i = 0; i < count; ++i)
                    bands_->SetSelected(i, i == widthHit);
            widthPressed_ = widthHit;
            bands_->SetPressedBand(widthHit);
            // The side is fixed at the press, so the direction that widens does not flip when the
            // pointer crosses the point.
            widthFromLeft_ = at.x < int32_t(bands_->GetMapping().XToPixel(bands_->Get(widthHit).x));
            last_ = at;
            BeginDrag(widthHit, kWidthField, kWidthField);
            Repaint();
            Fire(widthPressedEvent_, widthHit);
            return true;
        }
        const int32_t dynamicHit = hit < 0 && inside ? HitDynamicGainHandle(at) : -1;
        if (dynamicHit >= 0)
        {
            if (!bands_->Get(dynamicHit).selected)
                for (int32_t i = 0; i < count; ++i)
                    bands_->SetSelected(i, i == dynamicHit);
            dynamicPressed_ = dynamicHit;
            bands_->SetPressedBand(dynamicHit);
            const bool above = at.y < int32_t(bands_->GetMapping().YToPixel(bands_->Get(dynamicHit).y));
            // Without kBipolar, a drag that starts at or below the point counts the other way
            // round. Like the side of a width handle, this is settled once at the press.
            dynamicReversed_ = (dynamicGainOptions & ZDynamicGainHandle::kBipolar) == 0 && !above;
            last_ = at;
            BeginDrag(dynamicHit, kDynamicGainField, kDynamicGainField);
            Repaint();
            Fire(dynamicPressedEvent_, dynamicHit);
            return true;
        }
        if (hit < 0)
        {
            for (int32_t i = 0; i < count; ++i)
                bands_->SetSelected(i, false);
            bool anyOn = false;
            for (int32_t i = 0; i < count; ++i)
                anyOn = anyOn || bands_->Get(i).enabled;
            // The rubber band catches only bands that are on, so it does not start when there are
            // none. It also needs a press without modifiers.
            if (inside && rubberBand && anyOn &&
                (event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift)) == 0)
            {
                rubbing_ = true;
                ValueAt(at, rubber_[0], rubber_[1]);
                rubber_[2] = rubber_[0];
                rubber_[3] = rubber_[1];
            }
            Repaint();
            // Left to the other items and the editor too.
            return false;
        }
        const bool wasSelected = bands_->Get(hit).selected;
        // Shift toggles this band and leaves the rest alone. A band deselected this way is still
        // dragged, since BeginDrag takes the pressed one in any case.
        if ((event.modifiers & kModifierShift) != 0)
            bands_->SetSelected(hit, !wasSelected);
        else if (!wasSelected)
            for (int32_t i = 0; i < count; ++i)
                bands_->SetSelected(i, i == hit);
        pressed_ = hit;
        bands_->SetPressedBand(hit);
        last_ = at;
        BeginDrag(hit, kFrequencyField, kGainField);
        Repaint();
        // Queued, unlike the events below, which run their handlers before the press returns.
        pressedEvent_.QueuePayload({nullptr, this, {uint64_t(hit)}});
        Fire(changedEvent_, hit);
        Fire(dragStartedEvent_, hit);
        // A band that was not selected before is selected now, by Shift or by a plain press.
        if (!wasSelected)
            Fire(selectedEvent_, hit);
        return true;
    }
    case ZInputKind::MouseMove:
        // Only the second corner follows the pointer; the first stays where the press was.
        if (rubbing_)
        {
            ValueAt(at, rubber_[2], rubber_[3]);
            SelectInRubberBand();
            Repaint();
            return true;
        }
        if (widthPressed_ >= 0)
        {
            // Away from the point widens: 0.005 a pixel, 0.0005 with Ctrl.
            const double dx = widthFromLeft_ ? double(at.x - last_.x) : double(last_.x - at.x);
            const bool fine = (event.modifiers & kModifierCtrl) != 0;
            const double step = fine ? 0.0005 : 0.005;
            // The move has been measured already, so last_ can go on to the pointer, unless the
            // pointer was put back to it.
            if (!(fine && dx != 0.0 && HoldPointerAt(editor, last_)))
                last_ = at;
            if (dx != 0.0)
            {
                // Moves towards the point count as positive, hence the minus: 10 pixels outwards
                // without Ctrl widen the band by 0.05.
                EditWidths(widthPressed_, bands_->Get(widthPressed_).width - dx * step);
                NoteDragChanged();
            }
            Repaint();
            return true;
        }
        if (dynamicPressed_ >= 0)
        {
            // Only vertical moves change the gain. The sign is left to ZDynamicGainHandle::Drag,
            // which is told whether the handle was taken below the point.
            const int32_t dy = at.y - last_.y;
            const bool fine = (event.modifiers & kModifierCtrl) != 0;
            if (!(fine && dy != 0 && HoldPointerAt(editor, last_)))
                last_ = at;
            if (dy != 0)
            {
                const double gain = bands_->Get(dynamicPressed_).dynamicGain;
                EditDynamicGains(dynamicPressed_, ZDynamicGainHandle::Drag(gain, dy, fine, dynamicReversed_));
                NoteDragChanged();
            }
            Repaint();
            return true;
        }
        if (pressed_ < 0)
            return false;
        Drag(event);
        return true;
    case ZInputKind::MouseUp:
    {
        if (event.button == ZMouseButton::Right)
        {
            // Cleared before any return, so one press can act only once.
            const int32_t target = rightTarget_;
            rightTarget_ = -1;
            if (!inside || target < 0)
                return false;
            // Released on the band it was pressed on: the owner shows the band's types; on its width handle: the
            // width goes back to its default, the selected bands' with it; on its dynamic-gain handle: 0 dB likewise.
            if (!rightOnWidth_ && !rightOnDynamic_ && HitTest(at) == target)
                typeMenuEvent_.QueuePayload({nullptr, this, {uint64_t(target)}});
            else if (rightOnWidth_ && HitTest(at) < 0 && HitWidthHandle(at) == target)
                ResetField(target, kWidthField, ZEqWidth::kDefault);
            else if (rightOnDynamic_ && HitTest(at) < 0 && HitWidthHandle(at) < 0 && HitDynamicGainHandle(at) == target)
                ResetField(target, kDynamicGainField, 0.0);
            // The press was taken, so its release is taken too, even when it came elsewhere in the
            // plot and did nothing.
            return true;
        }
        if (event.button == ZMouseButton::Left && rubbing_)
        {
            // The selection is already up to date from the last move, and a rubber band has no
            // gestures to close.
            rubbing_ = false;
            Repaint();
            return true;
        }
        if (event.button != ZMouseButton::Left || (pressed_ < 0 && widthPressed_ < 0 && dynamicPressed_ < 0))
            return false;
        // Before EndDrag, which clears the indices this chooses from.
        Fire(changedEvent_, pressed_ >= 0 ? pressed_ : widthPressed_ >= 0 ? widthPressed_ : dynamicPressed_);
        EndDrag();
        Repaint();
        return true;
    }
    case ZInputKind::DoubleClick:
    {
        if (!inside)
            return false;
        const int32_t hit = HitTest(at);
        if (const int32_t widthHit = hit < 0 ? HitWidthHandle(at) : -1; widthHit >= 0)
        {
            // The first click of the pair may have left a drag open, and its gestures end before
            // this one begins. Only this band's width is reset, while a right click on the handle
            // takes the selected bands along.
            EndDrag();
            Gesture(widthHit, kWidthField, ZGestureRecord::kBegin);
            Edit(widthHit, kWidthField, ZEqWidth::kDefault);
            Gesture(widthHit, kWidthField, ZGestureRecord::kEnd);
            Repaint();
            Fire(changedEvent_, widthHit);
            return true;
        }
        if (const int32_t dynamicHit = hit < 0 ? HitDynamicGainHandle(at) : -1; dynamicHit >= 0)
        {
            EndDrag();
            Gesture(dynamicHit, kDynamicGainField, ZGestureRecord::kBegin);
            Edit(dynamicHit, kDynamicGainField, 0.0);
            Gesture(dynamicHit, kDynamicGainField, ZGestureRecord::kEnd);
            Repaint();
            Fire(changedEvent_, dynamicHit);
            return true;
        }
        if (hit < 0)
        {
            // Empty ground: the nearest band that is off comes to the place.
            const ZEqualizerGraph& graph = bands_->GetMapping();
            // Without a scale, ValueAt would give 0 and the band would land there instead of under
            // the pointer.
            if (graph.xPixelsPerUnit == 0.0 || graph.yPixelsPerUnit == 0.0)
                return false;
            double x = 0.0, y = 0.0;
            ValueAt(at, x, y);
            const int32_t nearest = NearestDisabledBand(x, y);
            if (nearest < 0)
                return false;
            // BringBand fills the drag state anew, so an old drag has to be closed before it. None
            // is closed after it, because the band stays held and can be dragged on.
            EndDrag();
            BringBand(nearest, x, y, at);
            Repaint();
            Fire(enabledEvent_, nearest);
            return true;
        }
        // The new state is the opposite of the hit band's, so a mixed selection ends up all on or
        // all off.
        EndDrag();
        // With several bands selected they all take the new state.
        const double state = bands_->Get(hit).enabled ? 0.0 : 1.0;
        std::vector<int32_t> targets{hit};
        int32_t selectedCount = 0;
        for (int32_t i = 0; i < bands_->GetCount(); ++i)
            selectedCount += bands_->Get(i).selected ? 1 : 0;
        // A single selected band other than the one hit keeps its state.
        if (selectedCount >= 2)
            for (int32_t i = 0; i < bands_->GetCount(); ++i)
                if (i != hit && bands_->Get(i).selected)
                    targets.push_back(i);
        for (int32_t band : targets)
        {
            Gesture(band, kEnableField, ZGestureRecord::kBegin);
            Edit(band, kEnableField, state);
            Gesture(band, kEnableField, ZGestureRecord::kEnd);
        }
        Repaint();
        Fire(enabledEvent_, hit);
        // Starts at 1 because targets[0] is the hit band, which has had its enabledEvent_ above.
        for (size_t i = 1; i < targets.size(); ++i)
            Fire(changedEvent_, targets[i]);
        return true;
    }
    case ZInputKind::Wheel:
    {
        if (!inside || (event.modifiers & kModifierAlt) != 0 || event.wheelDelta == 0)
            return false;
        const int32_t hit = HitTest(at);
        if (hit < 0)
            return false;
        // The cut types of the first order have no width.
        if (!bands_->Get(hit).hasWidth)
            return false;
        // Deltas of 120 and more count in proportion, smaller ones as a whole notch: 240 gives 2,
        // 30 gives 1 and -30 gives -1. Unscaled, a notch then changes the width by 1 / 40 = 0.025.
        const double steps =
            std::abs(event.wheelDelta) >= 120 ? double(event.wheelDelta) / 120.0 : (event.wheelDelta > 0 ? 1.0 : -1.0);
        // A notch moves the width indicators by about a pixel.
        const double step =
            (event.modifiers & kModifierCtrl) != 0 ? 0.0005 : 1.0 / std::max(1, farDistance_ - nearDistance_);
        EndDrag();
        BeginDrag(hit, kWidthField, kWidthField);
        EditWidths(hit, bands_->Get(hit).width + steps * step);
        // The gestures are closed by hand because widthPressed_ is not set for the wheel, so
        // EndDrag would close frequency and gain instead. dragged_ is emptied only after the
        // events, which still read it.
        for (int32_t band : dragged_)
            Gesture(band, kWidthField, ZGestureRecord::kEnd);
        NoteDragChanged();
        dragged_.clear();
        Repaint();
        return true;
    }
    // The release may go elsewhere once the focus is lost, so the drag ends here and leaves no
    // gesture open. The event is passed on all the same.
    case ZInputKind::FocusLost:
        EndDrag();
        return false;
    default:
        return false;
    }
}

void ZEqualizerGraphItem::StoreHelp(ZXMLNode& node) const
{
    static const char* const kItems[] = {
        "<control>Left mouse button</control> can be used to drag a <i>point</i> or <i>point width</i>. Hold "
        "<control>Ctrl</control> for more precision. Hold <control>Shift</control> to keep the X coordinate fixed and "
        "move just with Y. Hold <control>Alt</control> to keep the Y coordinate fixed and move just with X. Hold "
        "<control>Alt + Shift</control> to control the X coordinate and point width.",
        "<control>Left mouse button double-click</control> enables or disables the point.",
        "<control>Shift and left mouse button click</control> on a point adds the point to the selection, which is "
        "highlighted by a circle around the point. It then lets you drag and change the parameters of all points in "
        "the selection at once.",
        "<control>Mouse wheel</control> modifies a <i>point width</i>. Hold <control>Ctrl</control> for more "
        "accuracy.",
        "<control>Right mouse button</control> can be used to change filter type of a band.",
    };
    // The entry goes by the item's Name, so a renamed item is renamed in the help as well.
    node.SetAttribute("controlname", ZVariant(Name));
    for (const char* text : kItems)
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(ZString(text));
}

// Tests in the same order as a left press, so inside the plot the cursor shows what a press there
// would take. While a band or handle is held, the cursor is hidden.
ZCursorKind ZEqualizerGraphItem::GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t)
{
    if (editor_ != &editor)
        OnViewChanged(editor);
    if (pressed_ >= 0 || widthPressed_ >= 0 || dynamicPressed_ >= 0)
        return ZCursorKind::Hidden;
    if (HitTest(point) >= 0)
        return ZCursorKind::Move;
    if (HitWidthHandle(point) >= 0)
        return ZCursorKind::ResizeHorizontal;
    return HitDynamicGainHandle(point) >= 0 ? ZCursorKind::ResizeVertical : ZCursorKind::None;
}
