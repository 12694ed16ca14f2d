#include "library/editors/eq/ZEqualizerGraphItem.h"

#include "library/core/strings/ZValueText.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/editors/ZPointerHold.h"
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
            colors[size_t(i)] = colors[size_t(i)].WithAlpha(255);
        }
    }
    std::array<ZColor, ZEqualizerGraphItem::kPaletteSize> colors{};
};
}  // namespace

ZColor ZEqualizerGraphItem::BandColor(int32_t index)
{
    static const BandPalette palette;
    return palette.colors[size_t(std::abs(index) % kPaletteSize)];
}

ZEqualizerGraphItem::ZEqualizerGraphItem(ZEqualizer& equalizer, ZEqBandParameterList* parameters)
    : equalizer_(equalizer), parameters_(parameters)
{
    Name = ZString("Equalizer");
    equalizer_.GetBandGraph().SetRanges(ZEqualizer::kMinX, ZEqualizer::kMaxX, ZEqualizer::kMinGainDb,
                                        ZEqualizer::kMaxGainDb);
    // Both the points and the curve follow the editor's zoom on both axes, so they stay on each other.
    equalizer_.GetBandGraph().flags |= ZEqualizerGraph::kZoomHorizontal | ZEqualizerGraph::kZoomVertical;
    for (int32_t c = 0; c < 2; ++c)
        equalizer_.GetShapeGraph(c).flags = kGraphFollowsHorizontalView | kGraphFollowsVerticalView;
}

ZEqualizerGraphItem::~ZEqualizerGraphItem() = default;

void ZEqualizerGraphItem::SetUpAxes(ZGraphEditorControl& editor)
{
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    GetDefaultRange(xMin, xMax, yMin, yMax);
    frequencyScale_ = ZScale::CreateFrequencyScale(int32_t(std::lround(std::pow(10.0, xMin))),
                                                   int32_t(std::lround(std::pow(10.0, xMax))));
    gainScale_ = ZScale::ZScaleLinear(yMin, yMax, 6, ZString(" dB"));
    editor.ScaleXOverride = frequencyScale_.get();
    editor.ScaleLeftOverride = gainScale_.get();
    editor.SetXFormatter([](ZString& text, const ZGraphEditorControl&, double value)
                         { text = FormatFrequency(std::pow(10.0, value)); });
    editor.SetYFormatter([](ZString& text, const ZGraphEditorControl&, double value)
                         { text = ZString::FormatDouble(value, 1) + ZString(" dB"); });
}

void ZEqualizerGraphItem::GetDefaultRange(double& xMin, double& xMax, double& yMin, double& yMax) const
{
    equalizer_.GetBandGraph().GetRanges(xMin, xMax, yMin, yMax);
}

void ZEqualizerGraphItem::OnViewChanged(ZGraphEditorControl& editor)
{
    editor_ = &editor;
    const ZRect plot = editor.GetPlotRect();
    viewport_ = ZGraphViewport{plot.left,        plot.top,         plot.right,       plot.bottom,
                               editor.GetMinX(), editor.GetMaxX(), editor.GetMinY(), editor.GetMaxY()};
    equalizer_.GetBandGraph().UpdateMapping(viewport_);
    equalizer_.GetShapeGraph(channel_).UpdateMapping(viewport_);
    scaledRadius_ = std::max(1, int32_t(editor.ScaleSize(radius)));
    nearDistance_ = int32_t(editor.ScaleSize(radius + 10));
    farDistance_ = int32_t(editor.ScaleSize(radius + 50));
}

ZPoint ZEqualizerGraphItem::PixelOfBand(int32_t index) const
{
    const ZEqualizerGraph& graph = equalizer_.GetBandGraph();
    const ZEqBand& band = graph.GetBand(index);
    return ZPoint{RoundBandPixel(graph.XToPixel(band.x)), RoundBandPixel(graph.YToPixel(band.y))};
}

int32_t ZEqualizerGraphItem::HitTest(ZPoint at) const
{
    const ZEqualizerGraph& graph = equalizer_.GetBandGraph();
    const int32_t reach = (3 * scaledRadius_) / 2;
    int32_t disabled = -1;
    for (int32_t i = 0; i < graph.GetBandCount(); ++i)
    {
        const ZEqBand& band = graph.GetBand(i);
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
    EqShapeGraphCurve& curve = equalizer_.GetShapeGraph(channel_);
    curve.Paint();
    const auto& points = curve.GetCurve();
    if (points.empty())
        return;
    ZArray<ZPointF> line;
    for (const EqShapeGraphCurve::Point& p : points)
        line.Add(ZPointF{float(p.x), float(std::clamp(p.y, -1e6, 1e6))});
    const ZColor color = GetColor(drawer);
    const ZColor fill = GraphColorWithAlpha(color, int32_t(color.GetAlpha() * curve.fillOpacity));
    ZSolidColorSource colors(fill, fill);
    ZArray<ZPointF> area = line;
    drawer.PaintHorizontalGraph(area, RoundBandPixel(curve.GetBaselineRow()), colors, ZBlendMode::AlphaBlend,
                                ZPoint{0, 0});
    const ZPen pen{GraphColorWithAlpha(color, int32_t(color.GetAlpha() * curve.lineOpacity)),
                   std::max(1, int32_t(drawer.ScaleX(curve.lineWidth))), ZBlendMode::AlphaBlend};
    drawer.PaintHorizontalPolyLine(line, pen, ZPoint{0, 0});
}

void ZEqualizerGraphItem::PaintWidthIndicators(ZDrawer& drawer, ZPoint at, double width, ZColor color) const
{
    // A bar from the point's edge out to a tick at the width's distance, on either side.
    const int32_t h3 = int32_t(drawer.ScaleX(3)) / 2, h6 = int32_t(drawer.ScaleX(6)) / 2;
    const int32_t d = WidthIndicatorDistance(width), r = scaledRadius_;
    const int32_t x = at.x, y = at.y;
    drawer.FillRectangle(ZRect{x - d + h3, y - h3, x - r, y + h3}, color, ZBlendMode::AlphaBlend);
    drawer.FillRectangle(ZRect{x - d - h3, y - h6, x - d + h3, y + h6}, color, ZBlendMode::AlphaBlend);
    drawer.FillRectangle(ZRect{x + r, y - h3, x + d - h3, y + h3}, color, ZBlendMode::AlphaBlend);
    drawer.FillRectangle(ZRect{x + d - h3, y - h6, x + d + h3, y + h6}, color, ZBlendMode::AlphaBlend);
}

void ZEqualizerGraphItem::ResetWidths(int32_t index)
{
    std::vector<int32_t> targets{index};
    for (int32_t i = 0; i < equalizer_.GetBandListLength(); ++i)
        if (i != index && equalizer_.GetBand(i).selected && equalizer_.GetBand(index).selected)
            targets.push_back(i);
    for (int32_t band : targets)
    {
        Gesture(band, kWidthField, ZGestureRecord::kBegin);
        Edit(band, kWidthField, ZEqWidth::kDefault);
        Gesture(band, kWidthField, ZGestureRecord::kEnd);
        Fire(changedEvent_, band);
    }
    Repaint();
}

void ZEqualizerGraphItem::PaintBands(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const ZEqualizerGraph& graph = equalizer_.GetBandGraph();
    const int32_t halo = int32_t(drawer.ScaleX(8)) + scaledRadius_;
    // Lower indices last, on top: a press takes the first enabled one.
    for (int32_t i = graph.GetBandCount() - 1; i >= 0; --i)
    {
        const ZEqBand& band = graph.GetBand(i);
        const ZPoint pixel = PixelOfBand(i);
        const ZColor color = BandColor(i);
        if (band.selected || i == pressed_)
            drawer.FillCircle(pixel, halo, GraphColorWithAlpha(color, 60), ZBlendMode::AlphaBlend);
        if (band.enabled)
        {
            if (HasWidth(band.type))
                PaintWidthIndicators(drawer, pixel, band.width, color);
            drawer.FillCircle(pixel, scaledRadius_, color, ZBlendMode::AlphaBlend);
            drawer.Circle(pixel, scaledRadius_, GraphContrastColor(color), ZBlendMode::AlphaBlend);
        }
        else
        {
            // Off: a ring only.
            drawer.Circle(pixel, scaledRadius_, color, ZBlendMode::AlphaBlend);
            drawer.Circle(pixel, std::max(1, scaledRadius_ - 1), color, ZBlendMode::AlphaBlend);
        }
    }
    if (pressed_ >= 0)
    {
        const ZEqBand& band = graph.GetBand(pressed_);
        ZString text = FormatFrequency(std::pow(10.0, band.x));
        text += ZString("\n");
        text += FormatDecibels(std::pow(10.0, band.y / 20.0));
        text += ZString("\nQ ");
        text += ZString::FormatDouble(ZEqWidth::ToQuality(band.width), 2);
        editor.SetHint(text, ZColor(0));
    }
}

void ZEqualizerGraphItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    OnViewChanged(editor);
    const ZRect saved = drawer.GetClipRect();
    const ZRect clip = IntersectRect(saved, editor.GetFrameRect());
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(IntersectRect(saved, editor.GetPlotRect()));
    PaintResponse(editor, drawer);
    drawer.SetClipRect(clip);
    PaintBands(editor, drawer);
    if (rubbing_)
    {
        const ZEqualizerGraph& graph = equalizer_.GetBandGraph();
        ZRect band{RoundBandPixel(graph.XToPixel(rubber_[0])), RoundBandPixel(graph.YToPixel(rubber_[1])),
                   RoundBandPixel(graph.XToPixel(rubber_[2])), RoundBandPixel(graph.YToPixel(rubber_[3]))};
        band.Normalize();
        drawer.SetClipRect(IntersectRect(saved, editor.GetPlotRect()));
        const ZColor color = drawer.GetColor(1);
        drawer.FillRectangle(band, GraphColorWithAlpha(color, 40), ZBlendMode::AlphaBlend);
        drawer.Rectangle(band, GraphColorWithAlpha(color, 200), ZBlendMode::AlphaBlend);
    }
    drawer.SetClipRect(saved);
}

void ZEqualizerGraphItem::Repaint()
{
    if (editor_ != nullptr)
        editor_->InvalidateItem(*this);
}

// ---- Editing ----

ZParameter* ZEqualizerGraphItem::ParameterOf(int32_t band, Field field) const
{
    if (parameters_ == nullptr || band < 0 || band >= parameters_->GetCount())
        return nullptr;
    ZEqBandParameters& group = (*parameters_)[band];
    switch (field)
    {
    case kFrequencyField:
        return &group[ZEqBandParameters::kFrequency];
    case kGainField:
        return &group[ZEqBandParameters::kGain];
    case kWidthField:
        return &group[ZEqBandParameters::kQ];
    case kEnableField:
        return &group;
    case kTypeField:
        return &group[ZEqBandParameters::kType];
    case kHarmonicsField:
        return &group[ZEqBandParameters::kHarmonics];
    }
    return nullptr;
}

void ZEqualizerGraphItem::Gesture(int32_t band, Field field, int32_t kind)
{
    if (ZParameter* parameter = ParameterOf(band, field))
    {
        ZGestureRecord gesture;
        gesture.kind = kind;
        parameter->SendGesture(gesture);
    }
}

void ZEqualizerGraphItem::Edit(int32_t index, Field field, double value)
{
    ZEqBand& band = equalizer_.GetBand(index);
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    equalizer_.GetBandGraph().GetRanges(xMin, xMax, yMin, yMax);
    double* target = field == kFrequencyField   ? &band.x
                     : field == kGainField      ? &band.y
                     : field == kHarmonicsField ? &band.harmonicsDepth
                                                : &band.width;
    if (field == kFrequencyField)
        value = std::clamp(value, xMin, xMax);
    else if (field == kGainField)
        value = std::clamp(value, yMin, yMax);
    else if (field == kWidthField)
        value = std::clamp(value, 0.0, 1.0);
    if (ZParameter* parameter = ParameterOf(index, field))
    {
        // As an editor change: the host hears it, the band takes it, undo records it.
        if (field == kEnableField)
            parameter->SetNormalized(value >= 0.5 ? 1.0 : 0.0);
        else if (field == kTypeField)
            parameter->SetNormalized((value + 0.5) / double(ZEqBandListParameter::kTypeCount));
        else
            parameter->SetNormalized(static_cast<ZValueParameter&>(*parameter).GetValue().ValueToPosition(value));
        parameter->SetValueNotify(true, false, true);
        return;
    }
    {
        const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(equalizer_.lock, kLockWait | kLockExclusive);
        if (field == kEnableField)
            band.enabled = value >= 0.5;
        else if (field == kTypeField)
            band.type = int32_t(value);
        else
            *target = value;
        band.CopyToEffective();
    }
    NotifyEqBandsChanged(&equalizer_, nullptr);
}

bool ZEqualizerGraphItem::HasWidth(int32_t type)
{
    return type != int32_t(ZFilterType::LowPass6) && type != int32_t(ZFilterType::HighPass6) &&
           type != int32_t(ZFilterType::AllPass6);
}

int32_t ZEqualizerGraphItem::WidthIndicatorDistance(double width) const
{
    return int32_t(std::lrint(width * (farDistance_ - nearDistance_) + nearDistance_));
}

int32_t ZEqualizerGraphItem::HitWidthHandle(ZPoint at) const
{
    const ZEqualizerGraph& graph = equalizer_.GetBandGraph();
    for (int32_t i = 0; i < graph.GetBandCount(); ++i)
    {
        const ZEqBand& band = graph.GetBand(i);
        if (!band.enabled || !HasWidth(band.type))
            continue;
        const int32_t px = int32_t(graph.XToPixel(band.x)), py = int32_t(graph.YToPixel(band.y));
        if (std::abs(py - at.y) <= scaledRadius_ && std::abs(px - at.x) <= farDistance_)
            return i;
    }
    return -1;
}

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

void ZEqualizerGraphItem::BeginDrag(int32_t index, Field first, Field second)
{
    // The pressed band whatever its selection; the other selected ones come along.
    dragged_.assign(1, index);
    for (int32_t i = 0; i < equalizer_.GetBandListLength(); ++i)
        if (i != index && equalizer_.GetBand(i).selected)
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
    const double change = std::clamp(width, 0.0, 1.0) - equalizer_.GetBand(index).width;
    Edit(index, kWidthField, width);
    for (int32_t other : dragged_)
        if (other != index && change != 0.0)
            Edit(other, kWidthField, equalizer_.GetBand(other).width + change);
}

int32_t ZEqualizerGraphItem::NearestDisabledBand(double x, double y) const
{
    int32_t nearest = -1;
    double best = 0.0;
    for (int32_t i = 0; i < equalizer_.GetBandListLength(); ++i)
    {
        const ZEqBand& band = equalizer_.GetBand(i);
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
    ZEqBand& band = equalizer_.GetBand(index);
    {
        // What no parameter carries goes back to the defaults here.
        const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(equalizer_.lock, kLockWait | kLockExclusive);
        band.order = 0;
        band.left = band.right = true;
        band.mute = false;
        band.harmonicsMaxCount = 16;
        band.harmonicsSemitones = 12.0;
        std::fill(std::begin(band.sectionSwitches), std::end(band.sectionSwitches), true);
        band.harmonicsLinear = false;
    }
    for (Field field : {kEnableField, kWidthField, kTypeField, kHarmonicsField})
        Gesture(index, field, ZGestureRecord::kBegin);
    Edit(index, kTypeField, 0.0);
    Edit(index, kHarmonicsField, 0.0);
    Edit(index, kWidthField, ZEqWidth::kDefault);
    Edit(index, kEnableField, 1.0);
    for (Field field : {kEnableField, kWidthField, kTypeField, kHarmonicsField})
        Gesture(index, field, ZGestureRecord::kEnd);
    // The press goes on as a drag of the band from its new place.
    pressed_ = index;
    last_ = at;
    dragged_.assign(1, index);
    Gesture(index, kFrequencyField, ZGestureRecord::kBegin);
    Gesture(index, kGainField, ZGestureRecord::kBegin);
    Edit(index, kFrequencyField, x);
    Edit(index, kGainField, y);
    band.CopyToEffective();
}

void ZEqualizerGraphItem::EndDrag()
{
    for (int32_t band : dragged_)
    {
        if (widthPressed_ >= 0)
            Gesture(band, kWidthField, ZGestureRecord::kEnd);
        else
        {
            Gesture(band, kFrequencyField, ZGestureRecord::kEnd);
            Gesture(band, kGainField, ZGestureRecord::kEnd);
        }
    }
    dragged_.clear();
    pressed_ = -1;
    widthPressed_ = -1;
    rubbing_ = false;
}

void ZEqualizerGraphItem::ValueAt(ZPoint at, double& x, double& y) const
{
    const ZEqualizerGraph& graph = equalizer_.GetBandGraph();
    x = graph.xPixelsPerUnit != 0.0 ? (double(at.x) - graph.xOrigin) / graph.xPixelsPerUnit - graph.xOffset : 0.0;
    y = graph.yPixelsPerUnit != 0.0 ? (double(at.y) - graph.yOrigin) / graph.yPixelsPerUnit - graph.yOffset : 0.0;
}

void ZEqualizerGraphItem::SelectInRubberBand()
{
    const double x0 = std::min(rubber_[0], rubber_[2]) - 1e-10, x1 = std::max(rubber_[0], rubber_[2]) + 1e-10;
    const double y0 = std::min(rubber_[1], rubber_[3]) - 1e-10, y1 = std::max(rubber_[1], rubber_[3]) + 1e-10;
    for (auto& band : equalizer_.Bands())
        band->selected = band->enabled && band->x >= x0 && band->x <= x1 && band->y >= y0 && band->y <= y1;
}

void ZEqualizerGraphItem::ResetState(ZGraphEditorControl&)
{
    EndDrag();
    Repaint();
}

void ZEqualizerGraphItem::Drag(const ZInputEvent& event)
{
    const ZEqualizerGraph& graph = equalizer_.GetBandGraph();
    const ZEqBand& band = graph.GetBand(pressed_);
    const double dx = event.x - last_.x, dy = event.y - last_.y;
    const bool fine = (event.modifiers & kModifierCtrl) != 0;
    const double xStep = fine ? (graph.mappedXMax - graph.mappedXMin) * 0.0005 : graph.xUnitsPerPixel;
    const double yStep = fine ? -(graph.mappedYMax - graph.mappedYMin) * 0.0005 : graph.yUnitsPerPixel;
    // The pressed band moves as far as its range lets it; every other selected band by the same change.
    const double x0 = band.x, y0 = band.y;
    const bool steer = (event.modifiers & kModifierAlt) != 0 && (event.modifiers & kModifierShift) != 0;
    if (steer && HasWidth(band.type))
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
    const double moveX = band.x - x0, moveY = band.y - y0;
    for (int32_t other : dragged_)
    {
        if (other == pressed_)
            continue;
        const ZEqBand& b = graph.GetBand(other);
        if (moveX != 0)
            Edit(other, kFrequencyField, b.x + moveX);
        if (moveY != 0)
            Edit(other, kGainField, b.y + moveY);
    }
    // A fine drag holds the pointer where it measures from.
    const ZPoint at{event.x, event.y};
    if (!(fine && (dx != 0 || dy != 0) && editor_ != nullptr && HoldPointerAt(*editor_, last_)))
        last_ = at;
    Repaint();
    NoteDragChanged();
}

bool ZEqualizerGraphItem::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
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
            rightTarget_ = inside ? HitTest(at) : -1;
            rightOnWidth_ = rightTarget_ < 0 && inside;
            if (rightOnWidth_)
                rightTarget_ = HitWidthHandle(at);
            return rightTarget_ >= 0;
        }
        if (event.button != ZMouseButton::Left)
            return false;
        EndDrag();
        const int32_t hit = inside ? HitTest(at) : -1;
        const int32_t count = equalizer_.GetBandListLength();
        const int32_t widthHit = hit < 0 && inside ? HitWidthHandle(at) : -1;
        if (widthHit >= 0)
        {
            if (!equalizer_.GetBand(widthHit).selected)
                for (int32_t i = 0; i < count; ++i)
                    equalizer_.GetBand(i).selected = i == widthHit;
            widthPressed_ = widthHit;
            widthFromLeft_ = at.x < int32_t(equalizer_.GetBandGraph().XToPixel(equalizer_.GetBand(widthHit).x));
            last_ = at;
            BeginDrag(widthHit, kWidthField, kWidthField);
            Repaint();
            Fire(widthPressedEvent_, widthHit);
            return true;
        }
        if (hit < 0)
        {
            for (int32_t i = 0; i < count; ++i)
                equalizer_.GetBand(i).selected = false;
            const bool anyOn = std::any_of(equalizer_.Bands().begin(), equalizer_.Bands().end(),
                                           [](const auto& band) { return band->enabled; });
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
        ZEqBand& pressed = equalizer_.GetBand(hit);
        const bool wasSelected = pressed.selected;
        if ((event.modifiers & kModifierShift) != 0)
            pressed.selected = !pressed.selected;
        else if (!pressed.selected)
            for (int32_t i = 0; i < count; ++i)
                equalizer_.GetBand(i).selected = i == hit;
        pressed_ = hit;
        last_ = at;
        BeginDrag(hit, kFrequencyField, kGainField);
        Repaint();
        pressedEvent_.QueuePayload({nullptr, this, {uint64_t(hit)}});
        Fire(changedEvent_, hit);
        Fire(dragStartedEvent_, hit);
        if (!wasSelected)
            Fire(selectedEvent_, hit);
        return true;
    }
    case ZInputKind::MouseMove:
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
            if (!(fine && dx != 0.0 && HoldPointerAt(editor, last_)))
                last_ = at;
            if (dx != 0.0)
            {
                EditWidths(widthPressed_, equalizer_.GetBand(widthPressed_).width - dx * step);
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
            const int32_t target = rightTarget_;
            rightTarget_ = -1;
            if (!inside || target < 0)
                return false;
            // Released on the band it was pressed on: the owner shows the band's types; on its width handle: the
            // width goes back to its default, the selected bands' with it.
            if (!rightOnWidth_ && HitTest(at) == target)
                typeMenuEvent_.QueuePayload({nullptr, this, {uint64_t(target)}});
            else if (rightOnWidth_ && HitTest(at) < 0 && HitWidthHandle(at) == target)
                ResetWidths(target);
            return true;
        }
        if (event.button == ZMouseButton::Left && rubbing_)
        {
            rubbing_ = false;
            Repaint();
            return true;
        }
        if (event.button != ZMouseButton::Left || (pressed_ < 0 && widthPressed_ < 0))
            return false;
        Fire(changedEvent_, pressed_ >= 0 ? pressed_ : widthPressed_);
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
            EndDrag();
            Gesture(widthHit, kWidthField, ZGestureRecord::kBegin);
            Edit(widthHit, kWidthField, ZEqWidth::kDefault);
            Gesture(widthHit, kWidthField, ZGestureRecord::kEnd);
            Repaint();
            Fire(changedEvent_, widthHit);
            return true;
        }
        if (hit < 0)
        {
            // Empty ground: the nearest band that is off comes to the place.
            const ZEqualizerGraph& graph = equalizer_.GetBandGraph();
            if (graph.xPixelsPerUnit == 0.0 || graph.yPixelsPerUnit == 0.0)
                return false;
            double x = 0.0, y = 0.0;
            ValueAt(at, x, y);
            const int32_t nearest = NearestDisabledBand(x, y);
            if (nearest < 0)
                return false;
            EndDrag();
            BringBand(nearest, x, y, at);
            Repaint();
            Fire(enabledEvent_, nearest);
            return true;
        }
        EndDrag();
        // With several bands selected they all take the new state.
        const double state = equalizer_.GetBand(hit).enabled ? 0.0 : 1.0;
        std::vector<int32_t> targets{hit};
        int32_t selectedCount = 0;
        for (int32_t i = 0; i < equalizer_.GetBandListLength(); ++i)
            selectedCount += equalizer_.GetBand(i).selected ? 1 : 0;
        if (selectedCount >= 2)
            for (int32_t i = 0; i < equalizer_.GetBandListLength(); ++i)
                if (i != hit && equalizer_.GetBand(i).selected)
                    targets.push_back(i);
        for (int32_t band : targets)
        {
            Gesture(band, kEnableField, ZGestureRecord::kBegin);
            Edit(band, kEnableField, state);
            Gesture(band, kEnableField, ZGestureRecord::kEnd);
        }
        Repaint();
        Fire(enabledEvent_, hit);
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
        if (!HasWidth(equalizer_.GetBand(hit).type))
            return false;
        const double steps =
            std::abs(event.wheelDelta) >= 120 ? double(event.wheelDelta) / 120.0 : (event.wheelDelta > 0 ? 1.0 : -1.0);
        // A notch moves the width indicators by about a pixel.
        const double step =
            (event.modifiers & kModifierCtrl) != 0 ? 0.0005 : 1.0 / std::max(1, farDistance_ - nearDistance_);
        EndDrag();
        BeginDrag(hit, kWidthField, kWidthField);
        EditWidths(hit, equalizer_.GetBand(hit).width + steps * step);
        for (int32_t band : dragged_)
            Gesture(band, kWidthField, ZGestureRecord::kEnd);
        NoteDragChanged();
        dragged_.clear();
        Repaint();
        return true;
    }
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
    node.SetAttribute("controlname", ZVariant(Name));
    for (const char* text : kItems)
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(ZString(text));
}

ZCursorKind ZEqualizerGraphItem::GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t)
{
    if (editor_ != &editor)
        OnViewChanged(editor);
    if (pressed_ >= 0 || widthPressed_ >= 0)
        return ZCursorKind::Hidden;
    if (HitTest(point) >= 0)
        return ZCursorKind::Move;
    return HitWidthHandle(point) >= 0 ? ZCursorKind::ResizeHorizontal : ZCursorKind::None;
}
