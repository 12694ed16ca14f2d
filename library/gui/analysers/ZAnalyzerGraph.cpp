/*
 * Links one analyser to the graphs that show it. Audio enters through FeedAudio; UpdateViews
 * analyses what is pending, has each graph's Refresh update its visible views, then takes the
 * largest level among them. A graph registers with the feed in its constructor and leaves in its
 * destructor, while a feed that goes first detaches its graphs, so either may be destroyed first.
 * The lock keeps a set-up through Prepare apart from the reading of the spectra, and the atomic
 * view count spares FeedAudio from touching the graph list. Painting puts grid lines below the
 * curves and labels above them.
 */
#include "library/gui/analysers/ZAnalyzerGraph.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/draw/ZDrawer.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two signals' curve colours when the slot's style has none: the first (input) cool, the second warm.
constexpr uint32_t kSignalColors[2] = {0xFF6FA8DCu, 0xFFF2A65Au};
constexpr uint32_t kPlotBackground = 0xE8101418u;
constexpr uint32_t kGridColor = 0x24FFFFFFu;
constexpr int32_t kLabelWidth = 34;
constexpr int32_t kLabelHeight = 14;
// The channel views' strip of level colours along the bottom of the plot.
constexpr int32_t kColorStripHeight = 10;

// What a live spectrum view reads of the analyser: tilt, gain, harmonic removal, smoothing and view type.
void BindSpectrumLook(ZCurveBindings& b, ZAnalyzer& analyzer)
{
    // The bindings hold addresses, not values, so the analyser has to stay in place for as long as
    // a view uses them.
    b.Slope = &analyzer.Slope;
    b.Gain = &analyzer.Gain;
    b.Deharmonize = &analyzer.Deharmonize;
    b.smoother = &analyzer.Smoother;
    b.ViewType = &analyzer.ViewType;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// ZAnalyzerFeed

ZAnalyzerFeed::ZAnalyzerFeed()
{
    analyzer_.SetLock(&lock_);
    analyzer_.OffersInput = true;
    // The graphs are counted here, where the audio thread may read them; the analyser's own test always passes.
    analyzer_.ViewCount = 1;
}

ZAnalyzerFeed::~ZAnalyzerFeed()
{
    // Detach clears each graph's feed pointer, so a graph destroyed later does not call Unlink on
    // a feed that is gone. It leaves graphs_ alone, which keeps this loop valid.
    for (ZAnalyzerGraph* graph : graphs_)
        graph->Detach();
}

void ZAnalyzerFeed::Prepare(double sampleRate)
{
    // Held over both calls, so UpdateViews can't read the spectra between the new rate and the new
    // smoothing.
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    analyzer_.SetSampleRate(sampleRate, true);
    analyzer_.UpdateSmoothing();
}

void ZAnalyzerFeed::FeedAudio(const float* const* inputs, const float* const* outputs, int32_t count, int32_t channels)
{
    // Relaxed order is enough: only the number matters here, and no other data is reached through
    // it. EnableWhenHidden keeps the analysis fed without a graph.
    if (views_.load(std::memory_order_relaxed) == 0 && !analyzer_.EnableWhenHidden)
        return;
    analyzer_.ProcessAudio(inputs, nullptr, outputs, count, channels);
}

void ZAnalyzerFeed::UpdateViews()
{
    if (graphs_.empty() && !analyzer_.EnableWhenHidden)
        return;
    // The views read the spectra under the lock too: a set-up on the host's thread rebuilds them.
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    // The rate test comes first, so nothing is analysed before a set-up has given a usable sample
    // rate.
    const bool analysed = analyzer_.GetSampleRate() >= 1.0 && analyzer_.AnalyzePending() != 0;
    // Views switched on or off show so at once, also while nothing is fed.
    for (ZAnalyzerGraph* graph : graphs_)
        graph->Refresh(analysed);
    // After the refreshes, because it reads the peak levels their updates store. The lock is
    // already held, so this is the variant that does not take it.
    if (analysed)
        ComputeGraphMaximum();
}

ZAnalyzerGraph& ZAnalyzerFeed::CreateGraphControl(ZControl& parent)
{
    // Builder-made graphs show no point hints.
    analyzer_.DisplayOptions &= uint8_t(~0x40u);
    // The constructor reads DisplayOptions, so the hint bit has to be cleared before this. The
    // feed keeps just a plain pointer to the graph, which the graph's destructor removes.
    auto* graph = new ZAnalyzerGraph(&parent, *this);
    graph->GetZoomerX().SetVisible(false);
    graph->GetZoomerY().SetVisible(false);
    return *graph;
}

bool ZAnalyzerFeed::SecondCurvesCount(uint8_t displayOptions, int32_t source, int32_t bandDisplayMode)
{
    if (bandDisplayMode == 3)
        return true;
    const bool bit1 = (displayOptions & 0x02) != 0;
    const bool bit2 = (displayOptions & 0x04) != 0;
    if (!bit1 && !bit2)
        return false;
    // With both bits set the source alone decides: 3 and above count, 2 does not.
    if (bit1 && bit2)
        return source >= 3;
    // Keeps the index inside the six-entry tables below.
    if (source < 0 || source > 5)
        return false;
    static constexpr int32_t kBit2Alone[6] = {0, 1, 3, 3, 3, 3};
    static constexpr int32_t kBit1Alone[6] = {1, 2, 5, 1, 1, 1};
    // With 0x04 alone, sources 2 to 5 reach 3 and count; with 0x02 alone only source 2 does,
    // through its entry of 5.
    return (bit2 ? kBit2Alone : kBit1Alone)[source] >= 3;
}

float ZAnalyzerFeed::UpdateGraphMaximum()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    return ComputeGraphMaximum();
}

float ZAnalyzerFeed::ComputeGraphMaximum()
{
    // The caller must hold the lock. The result stays 0 without graphs or shown curves, and the
    // sonogram does not take part.
    float maximum = 0.0f;
    // The element's analyser shows no band display mode of its own.
    const bool second = SecondCurvesCount(analyzer_.DisplayOptions, analyzer_.Source, 0);
    for (ZAnalyzerGraph* graph : graphs_)
    {
        for (int32_t slot = 0; slot < ZSpectrumSource::kKinds; ++slot)
        {
            // The first signal's visibility decides for the whole slot, the second signal's view
            // included.
            if (!analyzer_.IsChannelViewShown(0, slot))
                continue;
            // These are linear maxima stored by Update, before any normalisation, so a level above
            // 1 is kept as it is.
            maximum = std::max(maximum, graph->GetView(0, slot).GetPeakLevel());
            if (second)
                maximum = std::max(maximum, graph->GetView(1, slot).GetPeakLevel());
        }
        if (analyzer_.IsComparisonShown())
            maximum = std::max(maximum, graph->GetComparisonView().GetPeakLevel());
    }
    maximumLevel_ = maximum;
    return maximum;
}

void ZAnalyzerFeed::Unlink(ZAnalyzerGraph& graph)
{
    graphs_.erase(std::remove(graphs_.begin(), graphs_.end(), &graph), graphs_.end());
    // Once the last graph is gone this stores 0, and FeedAudio returns early unless
    // EnableWhenHidden is set.
    views_.store(int32_t(graphs_.size()), std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------------------
// ZAnalyzerGraph

ZAnalyzerGraph::ZAnalyzerGraph(ZControl* parent, ZAnalyzerFeed& feed)
    : ZGraphEditor(parent, ZString("Graph")), feed_(&feed)
{
    SetControlType(ZControlType::NoBackground);
    for (auto& view : views_)
        view = std::make_unique<ZAnalyzerChannel>();
    // Needs the views created just above, since it binds each of them through GetView.
    BindViews();
    // The display options' axis texts and point hints.
    const uint8_t options = feed.GetAnalyzer().DisplayOptions;
    // The options are read once, here: changing them later leaves this graph's formatters as they
    // are.
    if ((options & 0x40) != 0)
        SetPointLabelBuilder(&ZAnalyzerGraph::FormatPointHint);
    if ((options & 0x08) != 0)
        SetXValueFormatter(&ZAnalyzerGraph::FormatFrequencyAxis);
    if ((options & 0x30) != 0)
        SetYValueFormatter(&ZAnalyzerGraph::FormatLevelAxis);
    // Registered last, so the feed's list holds only graphs whose views are made and bound.
    feed.graphs_.push_back(this);
    feed.views_.store(int32_t(feed.graphs_.size()), std::memory_order_relaxed);
}

ZAnalyzerGraph::~ZAnalyzerGraph()
{
    if (feed_ != nullptr)
        feed_->Unlink(*this);
    // The items are members of this class and are destroyed before the base class destructor runs,
    // so they are taken out of the graph while they still exist.
    for (auto& view : views_)
        RemoveItem(*view);
    RemoveItem(comparison_);
    RemoveItem(sonogram_);
}

void ZAnalyzerGraph::FormatFrequencyAxis(ZString& text, double value) { text = FormatLogFrequency(value); }

void ZAnalyzerGraph::FormatLevelAxis(ZString& text, double value)
{
    ZFormatter f(ZString("{0+.2} dB"));
    f.AppendDouble(value);
    text = f.GetText();
}

void ZAnalyzerGraph::FormatPointHint(ZString& text, const ZGraphEditor& graph, ZPointF point)
{
    // The x axis carries the base-10 logarithm of the frequency: 3 stands for 1000 Hz.
    const double hertz = std::pow(10.0, double(point.x));
    text = FormatFrequency(hertz) + ZString("\n") + FormatFrequencyAsNoteCents(hertz) + ZString("\n") +
           graph.FormatY(double(point.y));
}

void ZAnalyzerGraph::ListenForSonogram()
{
    ZAnalyzer& analyzer = feed_->GetAnalyzer();
    // No sources exist before the first set-up; Refresh calls this again, so the sonogram is
    // connected once they do.
    if (analyzer.GetSourceCount() == 0)
        return;
    ZSpectrumSource& source = analyzer.GetSource(0);
    sonogram_.SetSource(&source, 0);
    const std::vector<ZSpectrumSource*>& registered = sonogram_.GetRegistrations();
    // Refresh comes here every time, so the listener is added only if this source is not
    // registered yet; otherwise it would be added repeatedly.
    if (std::find(registered.begin(), registered.end(), &source) == registered.end())
        source.AddListener(sonogram_);
}

void ZAnalyzerGraph::BindViews()
{
    ZAnalyzer& analyzer = feed_->GetAnalyzer();
    // The sonogram lies under everything else.
    BindSpectrumLook(sonogram_.bindings, analyzer);
    sonogram_.provider = &analyzer;
    sonogram_.opacity = analyzer.Alpha * analyzer.SonogramAlpha;
    sonogram_.SetVisible(analyzer.IsSonogramActive());
    ListenForSonogram();
    AddItem(sonogram_, false);
    // The comparison curve leads: drawn first, under the live curves.
    comparison_.bindings.Slope = &analyzer.Slope;
    comparison_.bindings.Gain = &analyzer.Gain;
    comparison_.bindings.smoother = &analyzer.Smoother;
    comparison_.bindings.ViewType = &analyzer.ViewType;
    // Neither decay nor the normalisation settings are bound: the comparison curve has no peak
    // hold, and Normalize only pulls it down by its own maximum when that exceeds 1.
    comparison_.provider = &analyzer;
    comparison_.peaks = &analyzer.ComparisonStyle.Peaks;
    // Points at the analyser's own array, so Detach has to clear it.
    comparison_.comparison = analyzer.ComparisonCurve;
    comparison_.opacity = analyzer.Alpha;
    comparison_.SetVisible(analyzer.IsComparisonShown());
    AddItem(comparison_, false);
    for (int32_t slot = 0; slot < ZSpectrumSource::kKinds; ++slot)
        for (int32_t source = 0; source < 2; ++source)
        {
            ZAnalyzerChannel& view = GetView(source, slot);
            ZCurveBindings& b = view.bindings;
            BindSpectrumLook(b, analyzer);
            b.MaximizedSmoothing = &analyzer.MaximizedSmoothing;
            b.Normalize = &analyzer.Normalize;
            b.NormalizeAbove0 = &analyzer.NormalizeAbove0;
            // Both signals and all slots share this reference, so normalising by it keeps their
            // levels in proportion to each other.
            b.normalizeReference = &analyzer.NormalizationReference;
            b.UsePeakMax = &analyzer.UsePeakMax;
            view.provider = &analyzer;
            const ZAnalyzerCurveStyle& style = analyzer.SlotStyles[slot];
            view.peaks = &style.Peaks;
            view.decay = &analyzer.Decay;
            // Fill, line and colours are copied here and Refresh does not renew them, unlike the
            // settings bound by pointer. A style fill of 1 gives 0.35.
            view.Fill = style.Fill * 0.35f;
            view.Line = style.Line;
            view.LineWidth = std::max(style.LineWidth, 1);
            view.ShowColorValues = style.ShowColorValues;
            view.ShowColorValuesFill = style.ShowColorValuesFill;
            view.RainbowEnabled = false;
            view.opacity = analyzer.Alpha;
            const uint32_t own = source == 0 ? style.Color0 : style.Color1;
            // Zero alpha means the style sets no colour: 0x00FFFFFF falls back to the signal's
            // default, while 0x80FFFFFF is used as it is.
            view.color = (own >> 24) != 0 ? own : kSignalColors[source];
            // The source stays null until a set-up has created it; Refresh then fills it in.
            view.SetSource(source < analyzer.GetSourceCount() ? &analyzer.GetSource(source) : nullptr, slot);
            AddItem(view, false);
        }
}

void ZAnalyzerGraph::Detach()
{
    // From here on Refresh returns at once, the destructor skips Unlink and PaintGrid uses its -80
    // dB floor, so the empty grid can still be painted.
    feed_ = nullptr;
    RemoveItem(sonogram_);
    sonogram_.provider = nullptr;
    sonogram_.SetSource(nullptr, 0);
    RemoveItem(comparison_);
    comparison_.provider = nullptr;
    comparison_.comparison = nullptr;
    for (auto& view : views_)
    {
        RemoveItem(*view);
        view->provider = nullptr;
        view->SetSource(nullptr, 0);
    }
    Invalidate();
}

void ZAnalyzerGraph::Refresh(bool analysed)
{
    if (feed_ == nullptr)
        return;
    ZAnalyzer& analyzer = feed_->GetAnalyzer();
    bool changed = false;
    const auto show = [&](ZGraphItem& item, bool shown)
    {
        // Compared before SetVisible overwrites the old state; the flags of all items collect in
        // changed.
        changed |= item.IsVisible() != shown;
        item.SetVisible(shown);
    };
    for (int32_t slot = 0; slot < ZSpectrumSource::kKinds; ++slot)
        for (int32_t source = 0; source < 2; ++source)
        {
            ZAnalyzerChannel& view = GetView(source, slot);
            // The sources exist from the first set-up on.
            if (source < analyzer.GetSourceCount())
                view.SetSource(&analyzer.GetSource(source), slot);
            show(view, analyzer.IsChannelViewShown(source, slot));
            view.opacity = analyzer.Alpha;
            // Only visible views are updated, after their source and visibility are set. A hidden
            // one keeps its hold and peak level unchanged.
            if (analysed && view.IsVisible())
                view.Update();
        }
    show(comparison_, analyzer.IsComparisonShown());
    comparison_.opacity = analyzer.Alpha;
    if (analysed && comparison_.IsVisible())
        comparison_.Update();
    const bool sonogram = analyzer.IsSonogramActive();
    // Switched off, it forgets its history: switched on again it starts empty.
    if (!sonogram && sonogram_.GetHistoryLength() > 0)
        sonogram_.Reset();
    show(sonogram_, sonogram);
    sonogram_.opacity = analyzer.Alpha * analyzer.SonogramAlpha;
    ListenForSonogram();
    // A visibility change needs a repaint even when no new spectrum was analysed; otherwise the
    // picture is left alone.
    if (analysed || changed)
        Invalidate();
}

void ZAnalyzerGraph::PaintGrid(ZDrawer& drawer, bool labels) const
{
    // Called twice per paint: without labels it draws the background and the lines, with labels
    // only the texts.
    const ZRect plot = GetGraphArea();
    if (!labels)
        drawer.FillRectangle(plot, ZColor(kPlotBackground), ZBlendMode::AlphaBlend);
    // Frequency lines with their labels along the bottom, level lines with theirs along the left.
    const double floor = feed_ != nullptr ? feed_->GetAnalyzer().RangeFloor : -80.0;
    std::unique_ptr<ZScale> scales[2] = {ZScale::CreateFrequencyScale(20, 20000),
                                         ZScale::ZScaleLinear(floor, 0.0, 10, ZString("dB"))};
    // Both span the whole plot, as the curves do.
    const ZRect axes[2] = {ZRect{plot.left, plot.bottom - kLabelHeight, plot.right, plot.bottom},
                           ZRect{plot.left, plot.top, plot.left + kLabelWidth, plot.bottom}};
    const ZScaleOrientation orientations[2] = {ZScaleOrientation::Horizontal, ZScaleOrientation::Vertical};
    for (int32_t k = 0; k < 2; ++k)
    {
        ZScaleLayout layout;
        // Both passes lay out the same scales over the same rectangles, so each text lands at its
        // line.
        scales[k]->LayoutLabels(drawer, axes[k], orientations[k], layout, {}, 0.0, 1.0, 0);
        for (const ZScaleLabel& label : layout.labels)
        {
            const int32_t at = int32_t(std::lround(label.pixel));
            const ZRect line = k == 0 ? ZRect{at, plot.top, at, plot.bottom} : ZRect{plot.left, at, plot.right, at};
            if (!labels)
            {
                drawer.FillRectangle(line, ZColor(kGridColor), ZBlendMode::AlphaBlend);
                continue;
            }
            // The frequency labels and the views' colour strip above them own the bottom: a level label there would
            // run into them.
            if (k == 1 && label.rectangle.bottom > axes[0].top - kColorStripHeight)
                continue;
            // A level label wider than the column ("-100 dB") runs on over the plot rather than being cut.
            ZRect room = label.rectangle;
            if (k == 1)
            {
                int32_t width = 0, height = 0;
                label.caption.MeasureText(drawer, width, height);
                room.right = std::max(room.right, room.left + width + 1);
            }
            label.caption.Paint(drawer, room);
        }
    }
}

void ZAnalyzerGraph::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    const ZRect area = GetGraphArea();
    if (area.IsEmpty())
        return;
    const ZAnalyserLook::Lend look(drawer, look_, this);
    const ZRect saved = drawer.GetClipRect();
    // Intersecting with the caller's clip confines the grid to the plot without drawing outside
    // the area being repainted.
    drawer.SetClipRect(IntersectRect(saved, area));
    PaintGrid(drawer, false);
    drawer.SetClipRect(saved);
    // The base class paints under the caller's own clip, which is why it is restored first.
    ZGraphEditor::Paint(drawer, clip);
    // The labels over the curves, which would hide them.
    drawer.SetClipRect(IntersectRect(saved, area));
    PaintGrid(drawer, true);
    drawer.SetClipRect(saved);
}
