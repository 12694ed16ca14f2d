/*
 * Keeps the curves, meter panels and graph layers that feeds attach, and turns their levels into
 * what the editor's views show. At each GUI update ZTimeGraph::ProcessUpdate picks graphs or
 * meters by the mode; for graphs, TakeHistory copies every layer's ring under the processing lock,
 * and the layer's own ProcessUpdate passes the copy to its trace once the lock is released. Lists
 * and owner pointers change together on attach and detach, and destructors on either side cut the
 * link because neither owns the other. Loading through Store only assigns values;
 * ApplyScaleSettings has to follow before views, axes and samples per pixel agree with them.
 */
#include "library/gui/analysers/ZTimeGraph.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/dsp/common/ZBufferSizing.h"
#include "library/gui/analysers/ZChannelPanel.h"
#include "library/gui/controls/graph/ZGraphEditor.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
// Runs f under the owner's processing lock, when there is one.
template <class F>
void UnderLock(ZLock* lock, F&& f)
{
    if (lock == nullptr)
    {
        f();
        return;
    }
    // The guard needs a name: an unnamed temporary would release the lock before f runs.
    const ZLockGuard guard = ZLockGuard::Wait(*lock);
    f();
}

// The text fills {0} and the key {1}, so the order of the two appends matters. Being noreturn, it
// lets callers carry on after the call without a return of their own.
[[noreturn]] void ThrowBadTimeGraphSetting(const char* key, const ZString& text)
{
    throw ZException(ZFormatter(ZString("Invalid value \"{0}\" for the time graph setting {1}."))
                         .AppendString(text)
                         .AppendString(ZString(key))
                         .GetText());
}

double ParseFinite(const ZVariant& value, const char* key)
{
    if (value.IsBinary())
        ThrowBadTimeGraphSetting(key, ZString("(binary)"));
    if (!value.IsText())
        return value.ToDouble();
    const std::string text = value.ToString().ToUTF8String();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Trailing blanks are accepted, other trailing text is not: "0.5 " gives 0.5, while "0.5x" and
    // an empty text throw. strtod also understands "inf" and "nan" and overflows "1e999" to
    // infinity, so the finite test is needed as well.
    if (text.empty() || end == text.c_str() || std::string(end).find_first_not_of(" \t\r\n") != std::string::npos ||
        !std::isfinite(parsed))
        ThrowBadTimeGraphSetting(key, value.ToString());
    return parsed;
}

double ReadDouble(ZXMLNode& node, const char* key, double defaultValue)
{
    if (!node.HasAttribute(ZXMLKey(key)))
        return defaultValue;
    // GetCachedAttribute takes no key and relies on the HasAttribute call just before it, so no
    // other lookup may come between the two.
    return ParseFinite(node.GetCachedAttribute(), key);
}

// Reads through double so that the range is tested before the cast, since casting an out-of-range
// double to int32_t is undefined. 3.0 passes and 3.5 throws; NaN throws too, because it is unequal
// to its own truncation.
int32_t ReadInteger(ZXMLNode& node, const char* key, int32_t defaultValue, double minimum, double maximum)
{
    const double value = ReadDouble(node, key, double(defaultValue));
    if (value != std::trunc(value) || value < minimum || value > maximum)
        ThrowBadTimeGraphSetting(key, ZString::FormatDouble(value, 3));
    return int32_t(value);
}

bool IsEmptyElement(const ZXMLNode& node) { return node.GetAttributeCount() == 0 && node.GetChildCount() == 0; }
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// ZTimeGraphCursor

ZColor ZTimeGraphCursor::GetColor(ZDrawer& drawer) const
{
    const ZColor style = drawer.GetColor(colorIndex);
    ZColor color = style;
    int32_t alpha;
    if (ownAlpha != 0)
    {
        // The own colour's alpha is scaled first, then weighted by the style's alpha. Adding 1
        // before the shift makes 255 neutral: (255 + 1) * 200 >> 8 is 200, and an own alpha of 128
        // under a style alpha of 255 gives 128.
        const int32_t a = std::clamp(int32_t(float(ownAlpha) * alphaFactor), 0, 255);
        alpha = ((a + 1) * int32_t(style.GetAlpha())) >> 8;
        color = ZColor(ownRed, ownGreen, ownBlue);
    }
    else
        alpha = std::clamp(int32_t(float(style.GetAlpha()) * alphaFactor), 0, 255);
    return color.WithAlpha(uint32_t(alpha < 2 ? 1 : alpha));
}

void ZTimeGraphCursor::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    const ZRect plot = graph.GetGraphArea();
    const ZColor color = GetColor(drawer);
    const int32_t x1 = plot.left + position;
    const int32_t x0 = x1 - int32_t(std::lround(drawer.ScaleX(5.0)));
    // The band ends at a bit under half the colour's alpha: 255 gives 256 * 120 >> 8 = 120, and
    // 127 gives 60.
    const uint32_t end = uint32_t((((int32_t(color.GetAlpha()) + 1) * 120) >> 8) & 0x7f);
    drawer.FillGradient(ZRect{x0, plot.top, x1, plot.bottom}, color.WithAlpha(0), color.WithAlpha(end),
                        ZGradientDirection::LeftToRight, ZBlendMode::AlphaBlend);
}

// ---------------------------------------------------------------------------------------------------------------
// ZTimeGraphTrace

void ZTimeGraphTrace::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    // A transparent layer colour leaves the style colour.
    const bool own = (layerColor >> 24) != 0;
    // The style colour is known only from the drawer, so the adjustment is redone at each paint,
    // and it has to be in the options before the base class paints. A value of 0 means no own
    // colour.
    GetOptions().SetOwnColor(
        ZColor(own ? ZTimeGraphLayer::AdjustedColor(layerColor, drawer.GetColor(1).GetARGB()) : 0u));
    ZLevelCurvePainter::Paint(graph, drawer);
}

// ---------------------------------------------------------------------------------------------------------------
// ZTimeGraphLayer

ZTimeGraphLayer::ZTimeGraphLayer(const ZString& name, ZBufferedGraphCurve& curve) : ZGraphLayer(name), curve_(curve)
{
    // The trace keeps a pointer to this layer's own history_, which TakeHistory fills. history_ is
    // declared before trace_, so it is destroyed after the trace that refers to it.
    trace_.SetHistory(&history_);
    ZLevelCurvePainter::Options& options = trace_.GetOptions();
    // The same style colour index that ZTimeGraphTrace::Paint takes as its brightness reference;
    // change both together.
    options.colorIndex = 1;
    options.fillAlphaFactor = 0.25f;
}

// Takes the trace out of the view and the layer out of the owner's list, so neither keeps a
// dangling pointer. If the time graph or a detach went first, owner_ is already null and nothing
// is left to undo.
ZTimeGraphLayer::~ZTimeGraphLayer()
{
    if (owner_ != nullptr)
        owner_->RemoveGraph(*this);
}

void ZTimeGraphLayer::Apply()
{
    // While disabled only the visibility is set; the other options wait for the next Apply after
    // enabling, which ApplyScaleSettings makes when the time graph is active.
    if (owner_ != nullptr && !owner_->enabled)
    {
        trace_.SetVisible(false);
        return;
    }
    trace_.SetVisible(shown_ && IsVisible());
    ZLevelCurvePainter::Options& options = trace_.GetOptions();
    options.alphaFactor = alpha_ * 2.0f;  // the default opacity 0.5 keeps the colour's own alpha
    // Mode 0 still draws a line one unit wide; 3 gives a width of 3.
    options.lineWidthLogical = std::max(pairMode_, 1);
    // Without a colour of its own the layer passes 0, whose zero alpha makes the trace fall back
    // to the style colour.
    trace_.layerColor = HasColor() ? color_.GetARGB() : 0u;
}

void ZTimeGraphLayer::SetShown(bool shown)
{
    shown_ = shown;
    Apply();
}

void ZTimeGraphLayer::TakeHistory(int32_t points)
{
    // Zero points means there is no graph view or its plot is empty, and the curve then keeps its
    // length.
    if (points > 0 && curve_.GetHistory().length != points)
        curve_.SetHistoryLength(points);
    // The write position is taken in the same call as the values, so the trace knows where this
    // very copy of the ring wraps.
    int32_t position = 0;
    curve_.CopyHistory(copied_, position);
    ZLevelRing& ring = history_.primary;
    SizeBuffer(ring.values, curve_.GetHistory().length);
    // The count comes from the destination, sized to the curve's length, so copied_ must hold at
    // least that many values after CopyHistory.
    std::copy_n(copied_.Items(), ring.values.GetCount(), ring.values.Items());
    ring.writePosition = position;
}

void ZTimeGraphLayer::ProcessUpdate() { trace_.CopyHistory(); }

void ZTimeGraphLayer::SetFormat(int32_t channels, double) { channels_ = channels; }

// StoreItems calls this on loading for a layer that has no child in the node, so that values from
// an earlier load do not linger.
void ZTimeGraphLayer::RestoreDefaults()
{
    SetVisible(GetVisibleDefault());
    alpha_ = alphaDefault_;
    color_ = colorDefault_;
}

uint32_t ZTimeGraphLayer::AdjustedColor(uint32_t layerColor, uint32_t styleColor)
{
    const uint32_t blue = layerColor & 0xFF, green = (layerColor >> 8) & 0xFF, red = (layerColor >> 16) & 0xFF;
    const uint32_t m = std::max({blue, green, red});
    const uint32_t s = std::max({styleColor & 0xFF, (styleColor >> 8) & 0xFF, (styleColor >> 16) & 0xFF});
    // With layer 0xFF204060 and a style whose brightest component is 200, m is 96 and t is 200,
    // giving 0xFF4285C8. With a style maximum of 50, t is min(96, 128) = 96 and the colour is
    // unchanged; a layer maximum of 255 would drop to 128.
    const uint32_t t = s >= 128 ? s : std::min(m, 128u);
    // No component exceeds m, so no result exceeds t and the shifts below cannot spill into a
    // neighbouring channel. The test for m == 0 avoids dividing by zero for black.
    const auto scale = [&](uint32_t component) { return m == 0 ? t : component * t / m; };
    return (layerColor & 0xFF000000u) | (scale(red) << 16) | (scale(green) << 8) | scale(blue);
}

// The colour also becomes the default, so RestoreDefaults returns to it. The call names the base
// class because this override hides the overload taking a ZColor.
void ZTimeGraphLayer::SetColor(uint32_t color)
{
    ZGraphLayer::SetColor(ZColor(color));
    SetColorDefault(ZColor(color));
}

// ---------------------------------------------------------------------------------------------------------------
// ZTimeGraph

void ZTimeGraph::InstallDisplayFactory()
{
    // The concrete types made here are the ones AttachFeed and DetachFeed look for with
    // dynamic_cast; a new kind of display needs a branch in all three.
    ZTimeGraphDisplay::factory = [](ZTimeGraphDisplay::Kind kind, const ZString& name,
                                    ZBufferedGraphCurve& history) -> std::unique_ptr<ZTimeGraphDisplay>
    {
        if (kind == ZTimeGraphDisplay::Kind::MeterPanel)
            return std::make_unique<ZChannelPanel>(name, history);
        return std::make_unique<ZTimeGraphLayer>(name, history);
    };
}

void ZTimeGraph::RemoveDisplayFactory() { ZTimeGraphDisplay::factory = nullptr; }

ZTimeGraph::ZTimeGraph()
{
    for (int32_t i = 0; i < kGuides; ++i)
    {
        guideItems_[size_t(i)] = std::make_unique<ZGraphValueLineY>();
        // The line is given the address of guides[i], so the time graph must stay where it is in
        // memory; its copy operations are deleted.
        guideItems_[size_t(i)]->SetValue(&guides[i]);
        guideItems_[size_t(i)]->SetOpacity(0.9f);
    }
}

// Without this, an item that outlives the time graph would call back into a destroyed object from
// its own destructor.
ZTimeGraph::~ZTimeGraph()
{
    // The feeds own the items: they only lose their owner.
    for (ZChannelPanel* meter : meters_)
        meter->SetOwner(nullptr);
    for (ZTimeGraphLayer* graph : graphs_)
        graph->SetOwner(nullptr);
    for (ZBufferedGraphCurve* curve : curves_)
        curve->SetOwner(nullptr);
}

// Unlike a meter, a curve is not given its format here: it learns channels and rate at the next
// SetSampleRate with a rate of at least 1.
void ZTimeGraph::AddCurve(ZBufferedGraphCurve& curve)
{
    curve.SetOwner(this);
    curves_.push_back(&curve);
}

void ZTimeGraph::AddGraph(ZTimeGraphLayer& graph)
{
    graph.SetOwner(this);
    graphs_.push_back(&graph);
    if (views_.graphView != nullptr)
        views_.graphView->AddItem(graph.GetTrace(), true);
    // Comes after SetOwner, because Apply reads the owner's enabled flag. If there is no graph
    // view yet, SetViews adds the trace later.
    graph.Apply();
}

void ZTimeGraph::SetViews(const Views& views)
{
    // Each item is asked for its present host instead of assuming the old graph view, and an item
    // without a host is skipped. All must leave before views_ is overwritten, or they would end up
    // in two hosts.
    const auto leave = [](ZGraphItem& item)
    {
        if (ZGraphItemHost* host = item.GetGraph())
            host->RemoveItem(item);
    };
    for (ZTimeGraphLayer* graph : graphs_)
        leave(graph->GetTrace());
    leave(cursor_);
    for (auto& guide : guideItems_)
        leave(*guide);
    views_ = views;
    if (views_.graphView == nullptr)
        return;
    for (ZTimeGraphLayer* graph : graphs_)
        views_.graphView->AddItem(graph->GetTrace(), true);
    views_.graphView->AddItem(cursor_, false);
    for (auto& guide : guideItems_)
        views_.graphView->AddItem(*guide, false);
    ShowGuides();
}

int32_t ZTimeGraph::HistoryPoints() const
{
    if (views_.graphView == nullptr)
        return 0;
    const ZRect area = views_.graphView->GetGraphArea();
    // Both edges count as pixels: left 10 and right 109 give 100 points. An empty plot gives 0,
    // which TakeHistory and FollowPeriod treat as nothing to fit.
    return std::max(0, area.right - area.left + 1);
}

void ZTimeGraph::AddMeterPanel(ZChannelPanel& meter)
{
    meter.SetOwner(this);
    meters_.push_back(&meter);
    meter.SetFormat(channels_, sampleRate_);
    // The control is built only at this point, and SetViews does not catch up on it, so the views
    // with the meters panel have to be set before meters attach.
    ZControl* panel = views_.metersPanel;
    if (panel == nullptr)
        return;
    // The first meter creates the layout and later ones join the last layout of the panel, which
    // also lets several time graphs share one panel.
    if (panel->GetLayouts().empty())
        panel->AddLayout<ZLineLayout>((panelFlags & kPanelHorizontal) == 0);
    ZLayout& layout = *panel->GetLayouts().back();
    if (ZControl* control = meter.CreatePanel(*panel))
    {
        layout.Add(*control);
        // An empty control between meters keeps them apart.
        auto* separator = new ZControl(panel, ZString());
        separator->GetCell().stretchX = separator->GetCell().stretchY = 0;
        layout.Add(*separator);
    }
}

void ZTimeGraph::RemoveMeterPanel(ZChannelPanel& meter)
{
    std::erase(meters_, &meter);
    meter.SetOwner(nullptr);
}

// Erasing a layer that is not listed does nothing. The trace is removed from whatever host it sits
// in, even if that is no longer the current graph view.
void ZTimeGraph::RemoveGraph(ZTimeGraphLayer& graph)
{
    std::erase(graphs_, &graph);
    graph.SetOwner(nullptr);
    if (ZGraphItemHost* host = graph.GetTrace().GetGraph())
        host->RemoveItem(graph.GetTrace());
}

void ZTimeGraph::AttachFeed(ZBufferedGraphCurve& history, ZTimeGraphDisplay* meter, ZTimeGraphDisplay* graph)
{
    AddCurve(history);
    // A null display or one of another type fails the cast and is skipped, so a feed may attach
    // with its history alone.
    if (auto* panel = dynamic_cast<ZChannelPanel*>(meter))
        AddMeterPanel(*panel);
    if (auto* layer = dynamic_cast<ZTimeGraphLayer*>(graph))
        AddGraph(*layer);
}

void ZTimeGraph::DetachFeed(ZBufferedGraphCurve& history, ZTimeGraphDisplay* meter, ZTimeGraphDisplay* graph)
{
    std::erase(curves_, &history);
    history.SetOwner(nullptr);
    if (auto* panel = dynamic_cast<ZChannelPanel*>(meter))
        RemoveMeterPanel(*panel);
    if (auto* layer = dynamic_cast<ZTimeGraphLayer*>(graph))
        RemoveGraph(*layer);
}

void ZTimeGraph::Setup(int32_t ownerChannels, double sampleRateHz)
{
    channels_ = std::min(ownerChannels, maxChannels);
    // Keeps the window of shown channels inside the owner's: with 12 channels and a maximum of 8
    // the first may be at most 4, and with 2 channels the difference is negative and it becomes 0.
    firstChannel_ = std::max(0, std::min(firstChannel_, ownerChannels - maxChannels));
    SetSampleRate(sampleRateHz);
}

void ZTimeGraph::UpdateSamplesPerPixel()
{
    const double samples = std::nearbyint(secondsPerPixel * sampleRate_);
    // 0.005 s at 48 kHz gives 240 samples. The result is at least 1, also before a rate is set,
    // and is capped before the cast so that it fits an int32_t. Relaxed order is enough because
    // the audio thread reads this value on its own.
    samplesPerPixel_.store(samples < 2.0 ? 1 : int32_t(std::min(samples, 1e9)), std::memory_order_relaxed);
}

void ZTimeGraph::SetSampleRate(double sampleRateHz)
{
    sampleRate_ = sampleRateHz;
    // Done before the curves are set up, so a curve that asks its owner for the samples per point
    // gets the value for the new rate.
    UpdateSamplesPerPixel();
    if (sampleRateHz >= 1.0)
    {
        for (ZBufferedGraphCurve* curve : curves_)
            curve->Setup(channels_, sampleRateHz);
        for (ZChannelPanel* meter : meters_)
            meter->SetFormat(channels_, sampleRateHz);
        for (ZTimeGraphLayer* graph : graphs_)
            graph->SetFormat(channels_, sampleRateHz);
    }
    ConfigurePeriodDetector();
    RepaintViews();
}

int32_t ZTimeGraph::PeriodDetectorFrameSize(double sampleRateHz) { return ZPeriodDetector::FrameSizeFor(sampleRateHz); }

void ZTimeGraph::SetPeriodDetector(std::unique_ptr<ZPeriodDetector> detector)
{
    periodDetector_ = std::move(detector);
    // Configures at once, so a detector handed over after the sample rate was set does not wait
    // for the next rate change.
    ConfigurePeriodDetector();
}

void ZTimeGraph::ConfigurePeriodDetector()
{
    if ((optionalSettings & kOptionPeriodDetection) != 0 && periodDetector_ != nullptr)
        periodDetector_->Configure(sampleRate_);
}

void ZTimeGraph::RepaintViews()
{
    for (ZControl* view : views_.repaint)
        if (view != nullptr)
            view->Invalidate();
}

void ZTimeGraph::Refresh()
{
    // One lock spans all the resets, so the audio thread cannot feed between the first curve and
    // the last meter. The repaint needs no lock and stays outside.
    UnderLock(lock_,
              [&]
              {
                  for (ZBufferedGraphCurve* curve : curves_)
                      curve->ResetLevels();
                  for (ZChannelPanel* meter : meters_)
                      meter->ResetPeaks();
              });
    RepaintViews();
}

void ZTimeGraph::UpdateViewState()
{
    const bool switcher =
        views_.disabledView != nullptr || views_.metersPanel != nullptr || views_.graphView != nullptr;
    if (switcher)
    {
        if (views_.owner != nullptr)
        {
            ZControl* shown = nullptr;
            // Disabled takes precedence over the mode. If the chosen view is missing, shown is
            // null and the loop below hides the other two.
            if (!enabled)
                shown = views_.disabledView;
            else if (GetMode() != 0)
            {
                shown = views_.graphView;
                // Unless hidden graphs are processed, IsGraphActive answers no in meter mode and
                // the histories stand still. Setting one common position lines the curves up
                // again; it happens at each call in graph mode, also when the graph was already
                // showing.
                if (!processHiddenGraphs)
                    UnderLock(lock_,
                              [&]
                              {
                                  for (ZBufferedGraphCurve* curve : curves_)
                                      curve->SetHistoryPosition(realignPosition);
                              });
            }
            else
                shown = views_.metersPanel;
            for (ZControl* view : {views_.disabledView, views_.metersPanel, static_cast<ZControl*>(views_.graphView)})
                if (view != nullptr)
                    view->SetVisible(view == shown);
        }
        for (ZControl* control : views_.enableLinked)
            if (control != nullptr)
                control->SetEnabled(enabled);
        // Unlike the fixed arrays, this list is used without a null test, so it may hold only real
        // controls.
        if (views_.owner != nullptr)
            for (ZControl* control : views_.graphModeControls)
                control->SetEnabled(enabled && GetMode() != 0);
        if (views_.metersPanel != nullptr)
            views_.metersPanel->Invalidate();
    }
    RepaintViews();
}

void ZTimeGraph::ApplyScaleSettings()
{
    UpdateViewState();
    if (views_.graphView != nullptr)
    {
        for (int32_t side = 0; side < 2; ++side)
        {
            Axis& axis = axes_[side];
            const ZMeterScaleKind kind = axisScales_[side].kind;
            // Reset first, so an axis whose kind became None ends up off, with no range or
            // formatter left from before.
            axis = Axis{};
            if (kind != ZMeterScaleKind::None)
            {
                const ZMeterScaleRange& range = GetMeterScaleRange(kind);
                axis.on = true;
                axis.scale = &axisScales_[side];
                axis.min = range.min;
                axis.max = range.max;
                axis.formatter = range.formatter != nullptr ? range.formatter : &FormatValuePercent;
            }
        }
        views_.graphView->Invalidate();
    }
    UpdateSamplesPerPixel();
    ShowGuides();
    if (active)
    {
        for (ZChannelPanel* meter : meters_)
            meter->ApplySettings();
        for (ZTimeGraphLayer* graph : graphs_)
            graph->Apply();
        if (views_.metersPanel != nullptr)
            views_.metersPanel->Invalidate();
    }
}

void ZTimeGraph::ShowGuides()
{
    // At its default, the plot's top, a guide would only double the frame.
    for (int32_t i = 0; i < kGuides; ++i)
        guideItems_[size_t(i)]->SetVisible(guides[i] < 1.0 - 1e-10);
}

void ZTimeGraph::FollowPeriod(int32_t points)
{
    if (!detectSecondsPerPixel || (optionalSettings & kOptionPeriodDetection) == 0 || periodDetector_ == nullptr ||
        points <= 0)
        return;
    const double period = periodDetector_->GetPeriodSeconds();
    // Written as a negation so that NaN is refused along with zero and negative periods.
    if (!(period > 0.0))
        return;
    // A 10 ms period over 400 points gives 4 * 0.01 / 400 = 0.0001 s per pixel. From there the
    // scale moves only when a target differs by more than 0.000002.
    const double target = kPeriodsShown * period / double(points);
    // The detected period wanders a little from frame to frame: the scale holds still through it.
    if (std::abs(target - secondsPerPixel) <= 0.02 * secondsPerPixel)
        return;
    // This overwrites the setting itself, so Store saves the last followed scale.
    secondsPerPixel = target;
    UpdateSamplesPerPixel();
}

bool ZTimeGraph::Processing() const { return active && !frozen && enabled && (visible_ || extraDisplay_ != nullptr); }

void ZTimeGraph::ProcessUpdate()
{
    if (sampleRate_ < 1.0)
        return;
    // Measured anew at each update and read by the feeds through Processing. Without an owner
    // control it keeps its initial true.
    if (views_.owner != nullptr)
        visible_ = views_.owner->GetWidth() > 0 && views_.owner->GetHeight() > 0 && views_.owner->IsShownInTree();
    if (!Processing())
        return;
    const bool graphMode = GetMode() != 0;
    // Without an owner control the mode cannot hide anything, so both this branch and the meters'
    // branch below run.
    if (graphMode || views_.owner == nullptr)
    {
        const int32_t points = HistoryPoints();
        // The guides are refreshed here as well because dragging changes their values without any
        // settings call.
        FollowPeriod(points);
        ShowGuides();
        // All layers are copied under a single lock, so their traces show the same moment. The
        // work on the copies follows outside it, to hold up the audio thread as briefly as
        // possible.
        UnderLock(lock_,
                  [&]
                  {
                      for (ZTimeGraphLayer* graph : graphs_)
                          graph->TakeHistory(points);
                  });
        cursor_.SetVisible(staticDrawing);
        for (ZTimeGraphLayer* graph : graphs_)
            graph->ProcessUpdate();
    }
    if (!graphMode || views_.owner == nullptr)
        for (ZChannelPanel* meter : meters_)
            meter->ProcessUpdate();
    RepaintViews();
}

bool ZTimeGraph::IsMeterPanelActive(const ZTimeGraphDisplay& meter) const
{
    if (!Processing())
        return false;
    // The same condition as in ProcessUpdate: feeds fill only those meters that the GUI update
    // will read.
    if (GetMode() != 0 && views_.owner != nullptr)
        return false;
    const auto* panel = dynamic_cast<const ZChannelPanel*>(&meter);
    return panel != nullptr && panel->IsShown();
}

bool ZTimeGraph::IsGraphActive(const ZTimeGraphDisplay& graph) const
{
    if (!Processing())
        return false;
    // Tested before the mode and the layer's visibility, so hidden layers keep collecting and
    // their history is complete when they are shown.
    if (processHiddenGraphs)
        return true;
    if (GetMode() == 0 && views_.owner != nullptr)
        return false;
    const auto* layer = dynamic_cast<const ZTimeGraphLayer*>(&graph);
    return layer != nullptr && layer->IsShown() && layer->IsVisible();
}

// "Peak Left" with suffix T becomes "PeakLeftT". The suffix keeps a meter and a graph of one name
// apart, but names that differ only in spaces share one child.
ZString ZTimeGraph::StoredName(const ZString& name, char suffix)
{
    std::u16string kept;
    for (const char16_t c : name.ToU16String())
        if (c > 32)
            kept.push_back(c);
    kept.push_back(char16_t(suffix));
    return ZString(std::u16string_view(kept));
}

void ZTimeGraph::StoreGuides(ZStoreContext& context, double* values, const char* key, int32_t firstIndex,
                             double defaultValue)
{
    ZXMLNode& node = context.Node();
    // Loaded values are gathered here first, so an exception at the third guide leaves the
    // caller's array untouched.
    double loaded[kGuides];
    for (int32_t i = 0; i < kGuides; ++i)
    {
        const std::string name = std::string(key) + std::to_string(firstIndex + i);
        if (context.IsSaving())
        {
            // Values at their default are not written; loading puts the default back when neither
            // child nor attribute exists.
            if (std::fabs(values[i] - defaultValue) >= 1e-10)
                node.SetAttribute(ZXMLKey(name.c_str()), ZVariant(values[i]));
            continue;
        }
        if (ZXMLNode* child = node.FindSubItem(ZString(name.c_str())))
        {
            const ZVariant* value = child->FindAttribute(ZXMLKey("value"));
            if (value == nullptr)
                throw ZException(ZFormatter(ZString("The time graph setting {0} has no value."))
                                     .AppendString(ZString(name.c_str()))
                                     .GetText());
            loaded[i] = ParseFinite(*value, name.c_str());
        }
        else
            loaded[i] = ReadDouble(node, name.c_str(), defaultValue);
    }
    if (context.IsLoading())
        std::copy(loaded, loaded + kGuides, values);
}

void ZTimeGraph::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    // While inactive the node is kept whole instead of being interpreted, so a save before the
    // editor exists returns exactly what was loaded.
    if (!active)
    {
        if (context.IsSaving())
            node.Assign(cached_);
        else
        {
            cached_.Assign(node);
            pending_ = true;
        }
        return;
    }
    const bool modeStored = views_.owner != nullptr && (savedSettings & kSaveMode) != 0;
    if (context.IsSaving())
    {
        if (std::fabs(secondsPerPixel - kDefaultSecondsPerPixel) >= 1e-10)
            node.SetAttribute(ZXMLKey("SecondsPerPixel"), ZVariant(secondsPerPixel));
        if ((optionalSettings & kOptionPeriodDetection) != 0 && detectSecondsPerPixel)
            node.SetAttribute(ZXMLKey("DetectSecondsPerPixel"), ZVariant(int8_t(1)));
        if ((optionalSettings & kOptionTempoSync) != 0 && tempoSyncValue != 0)
            node.SetAttribute(ZXMLKey("TempoSyncValue"), ZVariant(tempoSyncValue));
        if (modeStored && GetMode() != 0)
            node.SetAttribute(ZXMLKey("Mode"), ZVariant(int8_t(GetMode())));
        if (!enabled)
            node.SetAttribute(ZXMLKey("Enabled"), ZVariant(int8_t(0)));
        if (storeStatic && !staticDrawing)
            node.SetAttribute(ZXMLKey("TimeGraphStatic"), ZVariant(int8_t(0)));
        if (processHiddenGraphs)
            node.SetAttribute(ZXMLKey("ProcessHiddenGraphs"), ZVariant(int8_t(1)));
        StoreGuides(context, guides, "Guide", 0, 1.0);
        StoreItems(context);
        return;
    }
    // Every value is read before any is taken: a bad one leaves the time graph as it was.
    const double seconds = ReadDouble(node, "SecondsPerPixel", kDefaultSecondsPerPixel);
    if (!(seconds > 0.0 && seconds <= 10.0))
        ThrowBadTimeGraphSetting("SecondsPerPixel", ZString::FormatDouble(seconds, 6));
    const bool detect = (optionalSettings & kOptionPeriodDetection) != 0 &&
                        ZMeterSource::ReadBoolSetting(node, "DetectSecondsPerPixel", false);
    const int32_t tempoSync = (optionalSettings & kOptionTempoSync) != 0
                                  ? ReadInteger(node, "TempoSyncValue", 0, -2147483648.0, 2147483647.0)
                                  : 0;
    // The mode is saved as a signed byte but held unsigned: 200 is written as -56, and the cast to
    // uint8_t below turns -56 back into 200. Hence the range accepts both forms.
    const int32_t mode = modeStored ? ReadInteger(node, "Mode", 0, -128, 255) : 0;
    const bool on = ZMeterSource::ReadBoolSetting(node, "Enabled", true);
    // When this setting is not stored, the current value stands in for it, so the assignment below
    // changes nothing.
    const bool isStatic = storeStatic ? ZMeterSource::ReadBoolSetting(node, "TimeGraphStatic", true) : staticDrawing;
    const bool hidden = ZMeterSource::ReadBoolSetting(node, "ProcessHiddenGraphs", false);
    double loadedGuides[kGuides];
    std::copy(guides, guides + kGuides, loadedGuides);
    StoreGuides(context, loadedGuides, "Guide", 0, 1.0);
    // Runs before the assignments because an item's load can throw too; the steps after it only
    // copy plain values.
    StoreItems(context);
    secondsPerPixel = seconds;
    detectSecondsPerPixel = detect;
    tempoSyncValue = tempoSync;
    if (modeStored)
        SetMode(uint8_t(mode));
    enabled = on;
    staticDrawing = isStatic;
    processHiddenGraphs = hidden;
    std::copy(loadedGuides, loadedGuides + kGuides, guides);
}

void ZTimeGraph::StoreItems(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    // LoadSettings serves both directions, since the sub-context made by For carries the mode. The
    // result is false only when loading finds no child for the item.
    auto storeItem = [&](ZMeterSource& item, char suffix) -> bool
    {
        const ZString childName = StoredName(item.GetName(), suffix);
        if (context.IsSaving())
        {
            ZXMLNode& child = node.SubItem(childName);
            ZStoreContext sub = context.For(child);
            item.LoadSettings(sub);
            // An item with everything at its default writes nothing, and its child is dropped
            // again to keep the stored node small.
            if (IsEmptyElement(child))
                node.RemoveSubItems(childName);
            return true;
        }
        ZXMLNode* child = node.FindSubItem(childName);
        if (child == nullptr)
            return false;
        ZStoreContext sub = context.For(*child);
        item.LoadSettings(sub);
        return true;
    };
    for (ZChannelPanel* meter : meters_)
        storeItem(*meter, 'M');
    // Only layers fall back to defaults when their child is missing; a meter's result is ignored
    // and it keeps its settings. Saving returns true throughout, so it never resets a layer.
    for (ZTimeGraphLayer* graph : graphs_)
        if (!storeItem(*graph, 'T'))
            graph->RestoreDefaults();
}
