#pragma once
// The editor's spectrum analyser: `ZAnalyzerFeed` is the analysis object an "analyzer" element keeps in one of
// the plug-in definition's analyser slots (it outlives the editor window), `ZAnalyzerGraph` the graph control
// that shows it in the window: a channel view per curve slot and signal over a frequency grid and a level
// grid, over the sonogram of the first signal's first slot while the analyser's sonogram is on. The two know each other
// while both live; whichever goes first unlinks itself.
//
// Threads. The audio thread calls FeedAudio, which copies into the analyser's lock-free hand-overs (nothing at
// all while no graph shows the analyser and EnableWhenHidden is off). The editor's tick (UpdateViews) runs the
// transforms under the feed's own lock, which Prepare also takes; everything else is the GUI thread's.

#include "library/core/threads/ZLock.h"
#include "library/dsp/analysis/ZAnalyzer.h"
#include "library/gui/analysers/ZAnalyserLook.h"
#include "library/gui/analysers/ZAnalyzerChannel.h"
#include "library/gui/analysers/ZSonogram.h"
#include "library/gui/controls/graph/ZGraphEditor.h"
#include "library/plugin/definition/ZPluginDefinition.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZAnalyzerGraph;

class ZAnalyzerFeed : public ZEditorFeedObject
{
public:
    // The analyser as the element sets it up: the plug-in offers its input beside the output, so "Source" 2
    // compares input and output.
    ZAnalyzerFeed();
    // The graphs still showing it are left empty.
    ~ZAnalyzerFeed() override;

    ZAnalyzer& GetAnalyzer() { return analyzer_; }
    void Prepare(double sampleRate) override;
    void FeedAudio(const float* const* inputs, const float* const* outputs, int32_t count, int32_t channels) override;
    void UpdateViews() override;
    // A graph control showing the analyser, a child of parent named "Graph" (zoom bars hidden).
    ZAnalyzerGraph& CreateGraphControl(ZControl& parent);
    int32_t GetGraphCount() const { return views_.load(std::memory_order_relaxed); }

    // The level the graphs scale to: the largest peak of the shown primary curves, of the shown second signal's
    // curves where they count (SecondCurvesCount), and of the comparison curve while it is shown. 0 with nothing
    // shown, 1 before the first update. Under the analyser's lock.
    float UpdateGraphMaximum();
    float GetMaximumLevel() const { return maximumLevel_; }
    // Whether the second signal's curves take part in the maximum: with band display mode 3 always, otherwise by a
    // value d read from "Source" by display option bits 1 and 2 (bit 2 alone: (0, 1, 3, 3, 3, 3)[Source]; bit 1
    // alone: (1, 2, 5, 1, 1, 1)[Source]; both: Source itself; neither: never) when d is 3 or more.
    static bool SecondCurvesCount(uint8_t displayOptions, int32_t source, int32_t bandDisplayMode);

private:
    friend class ZAnalyzerGraph;
    void Unlink(ZAnalyzerGraph& graph);
    float ComputeGraphMaximum();

    ZLock lock_;
    ZAnalyzer analyzer_;
    std::vector<ZAnalyzerGraph*> graphs_;
    float maximumLevel_ = 1.0f;
    // Read by the audio thread: whether any graph shows the analyser.
    std::atomic<int32_t> views_{0};
};

class ZAnalyzerGraph : public ZGraphEditor
{
public:
    // Curve slot × signal views: two signals of four slots.
    static constexpr int32_t kViews = 8;

    ZAnalyzerGraph(ZControl* parent, ZAnalyzerFeed& feed);
    ~ZAnalyzerGraph() override;

    // Which views show (the sonogram while it is on; it is emptied when it goes off) and, after an analysis, the
    // curves from the analyser's latest spectra; a repaint when either changed anything.
    void Refresh(bool analysed = true);
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    ZAnalyzerFeed* GetFeed() const { return feed_; }
    ZAnalyzerChannel& GetView(int32_t source, int32_t slot) { return *views_[size_t(2 * slot + source)]; }
    // The hint of a graph point whose x is the decimal logarithm of a frequency: the frequency's text, the
    // nearest note with its cents, and y through the graph's value formatter, on three lines.
    static void FormatPointHint(ZString& text, const ZGraphEditor& graph, ZPointF point);
    // The level axes' text: "+3.00 dB".
    static void FormatLevelAxis(ZString& text, double value);
    // The frequency axis' text of a decimal logarithm: "1000 Hz".
    static void FormatFrequencyAxis(ZString& text, double value);
    ZAnalyzerComparisonCurve& GetComparisonView() { return comparison_; }
    ZSonogram& GetSonogram() { return sonogram_; }

private:
    friend class ZAnalyzerFeed;
    // The analyser went: the views leave the graph.
    void Detach();
    void BindViews();
    // The sonogram listens to the first signal's source (again after a set-up rebuilt the sources).
    void ListenForSonogram();
    // The plot's background and grid lines, or (labels) the axes' labels.
    void PaintGrid(ZDrawer& drawer, bool labels) const;

    ZAnalyzerFeed* feed_ = nullptr;
    std::unique_ptr<ZAnalyzerChannel> views_[kViews];
    // The stored comparison curve, shown while the analyser's ComparisonEnable is on.
    ZAnalyzerComparisonCurve comparison_;
    // Under every curve: the time-frequency history of source A's first slot.
    ZSonogram sonogram_;
    mutable ZAnalyserLook look_;
};
