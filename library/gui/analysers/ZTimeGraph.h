#pragma once
// The time graph: the level display a module embeds to show signals over time. The module's feeds attach their
// level histories (curves) with a meter panel and a graph layer each; the time graph holds the display's settings
// (enabled, meter or graph mode, seconds per pixel, static or scrolling drawing, hidden graphs processed, four
// guide lines, the kinds of its two value axes), tells the feeds on the audio thread whether anything shows their
// data, drives the meters and graphs at every GUI update and stores its settings with those of its items.
//
// The feeds own their histories and displays; the time graph refers to them from AttachFeed to DetachFeed.
//
// Threads. IsMeterPanelActive and IsGraphActive run on the audio thread and read plain flags the GUI thread
// writes (a stale answer for one block is harmless). Refresh, the realignment of UpdateViewState and the graph
// update's sizing and copying of the histories take the owner's processing lock, which the audio thread holds
// while it feeds (an owner that feeds from the audio thread must set it); everything else is the GUI thread's.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/pitch/ZPeriodDetector.h"
#include "library/gui/analysers/ZLevelCurve.h"
#include "library/gui/analysers/ZMeterSet.h"
#include "library/gui/analysers/ZMeterSource.h"
#include "library/gui/controls/graph/ZGraphItem.h"
#include "library/gui/controls/graph/ZGraphValueItem.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/feeds/ZTimeGraphFeed.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZChannelPanel;
class ZControl;
class ZGraphEditor;
class ZTimeGraph;
struct ZStoreContext;

// The write position of a scrolling graph: a band fading in towards it.
class ZTimeGraphCursor : public ZGraphItem
{
public:
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;
    // The colour under the style colours of the drawer (alpha at least 1).
    ZColor GetColor(ZDrawer& drawer) const;

    int32_t position = 0;  // pixels from the plot's left, written by the graphs
    int32_t colorIndex = 1;
    uint8_t ownBlue = 0, ownGreen = 0, ownRed = 0;
    uint8_t ownAlpha = 0;  // 0: the style colour
    float alphaFactor = 1.0f;
};

// The item that draws a layer's history in the graph view: the level-curve painter in the layer's colour,
// brought to the brightness of the drawer's style colour 1 at every paint.
class ZTimeGraphTrace : public ZLevelCurvePainter
{
public:
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;
    uint32_t layerColor = 0;  // 0xAARRGGBB; alpha 0: the style colour itself
};

// A graph layer of a time graph: a history drawn as a trace, oldest point at the left when scrolling, in ring
// order under the cursor when static.
class ZTimeGraphLayer : public ZGraphLayer, public ZTimeGraphDisplay
{
public:
    ZTimeGraphLayer(const ZString& name, ZBufferedGraphCurve& curve);
    ~ZTimeGraphLayer() override;

    void SetOwner(ZTimeGraph* owner) { owner_ = owner; }
    ZBufferedGraphCurve& GetCurve() const { return curve_; }
    virtual void SetFormat(int32_t channels, double sampleRateHz);
    // The trace's visibility (nothing while the time graph is disabled, else shown and Visible), opacity and
    // colour.
    void Apply() override;
    // Sizes the curve's history to the given points (when positive) and copies it for the trace. Runs under the
    // owner's processing lock; allocates only when the length changes.
    void TakeHistory(int32_t points);
    // The per-update step: the copied history goes to the trace's arrays.
    virtual void ProcessUpdate();
    ZTimeGraphTrace& GetTrace() { return trace_; }
    bool IsShown() const { return shown_; }
    // Visible, Alpha and Color back to their defaults.
    void RestoreDefaults();
    // The colour (0xAARRGGBB) the layer's trace is drawn in under a style colour: its brightest component brought
    // to the style colour's (at least 128 of it; a dark style keeps the layer's up to 128), the hue and the alpha
    // kept; pure black takes the target brightness in all three.
    static uint32_t AdjustedColor(uint32_t layerColor, uint32_t styleColor);

    // ZTimeGraphDisplay
    void SetShown(bool shown) override;
    void SetColor(uint32_t color) override;
    void SetColorStored(bool stored) override { SetHasColor(stored); }

private:
    ZBufferedGraphCurve& curve_;
    ZTimeGraph* owner_ = nullptr;
    bool shown_ = true;
    int32_t channels_ = 2;
    ZFloatArray copied_;
    ZLevelHistory history_;
    ZTimeGraphTrace trace_;
};

class ZTimeGraph : public ZTimeGraphHost, public ZGraphCurveOwner
{
public:
    static constexpr double kDefaultSecondsPerPixel = 0.005;
    static constexpr int32_t kGuides = 4;

    // The controls of the owner's editor the time graph drives (all optional).
    struct Views
    {
        ZControl* owner = nullptr;  // the control that shows the time graph; its visibility counts
        ZControl* repaint[2] = {nullptr, nullptr};  // repainted after every update
        // One of the three is shown: disabled, meters or graph.
        ZControl* disabledView = nullptr;
        ZControl* metersPanel = nullptr;
        ZGraphEditor* graphView = nullptr;
        ZControl* enableLinked[2] = {nullptr, nullptr};  // enabled with the time graph
        std::vector<ZControl*> graphModeControls;  // enabled only in graph mode
    };
    // An axis as applied to the graph view: whether it is on and its range and formatter.
    struct Axis
    {
        bool on = false;
        ZMeterSet* scale = nullptr;
        double min = 0.0, max = 1.0;
        ZValueFormatter formatter = nullptr;
    };
    // Panel layout flags.
    static constexpr uint8_t kPanelHorizontal = 0x01;
    static constexpr uint8_t kPanelContentButton = 0x02;
    static constexpr uint8_t kPanelChannelControls = 0x04;
    static constexpr uint8_t kPanelFormatterOption = 0x08;
    // Optional settings.
    static constexpr uint8_t kOptionPeriodDetection = 0x01;
    static constexpr uint8_t kOptionTempoSync = 0x02;
    // Saved settings.
    static constexpr uint8_t kSaveMode = 0x08;

    ZTimeGraph();
    ~ZTimeGraph() override;
    // Makes the feeds' displays channel panels and time-graph layers (ZTimeGraphDisplay::factory). The editor's
    // start installs it, before the modules create their feeds.
    static void InstallDisplayFactory();
    // Feeds made afterwards have no displays; those made before keep theirs.
    static void RemoveDisplayFactory();
    ZTimeGraph(const ZTimeGraph&) = delete;
    ZTimeGraph& operator=(const ZTimeGraph&) = delete;

    // Items, in attach order; each learns the time graph as its owner. A meter's panel is built in the meters
    // panel (the shared one when set) when there is one.
    void AddCurve(ZBufferedGraphCurve& curve);
    void AddMeterPanel(ZChannelPanel& meter);
    void AddGraph(ZTimeGraphLayer& graph);
    // A meter or graph that goes leaves the list (their destructors call these).
    void RemoveMeterPanel(ZChannelPanel& meter);
    void RemoveGraph(ZTimeGraphLayer& graph);

    // Channels min(ownerChannels, max channels), the first channel kept in range, then SetSampleRate.
    void Setup(int32_t ownerChannels, double sampleRateHz);
    // Samples per pixel from the rate; with a rate of at least 1 every item learns channels and rate.
    void SetSampleRate(double sampleRateHz);
    // The frame of the period detector an owner may give the time graph: the power of two nearest to
    // rate * 256 / 3000 (the smaller on a tie), 4096 at 48 kHz.
    static int32_t PeriodDetectorFrameSize(double sampleRateHz);
    // The detector of the signal's period an owner that offers period detection (kOptionPeriodDetection) feeds on
    // the audio thread; configured now and at every SetSampleRate. Set it up before the audio thread feeds it.
    void SetPeriodDetector(std::unique_ptr<ZPeriodDetector> detector);
    ZPeriodDetector* GetPeriodDetector() const { return periodDetector_.get(); }
    // Held values of every curve and meter restart (under the processing lock).
    void Refresh();
    // The view shown, the enable-linked controls, the graph-mode controls.
    void UpdateViewState();
    // View state, axes, samples per pixel; when active, every meter's and graph's settings.
    void ApplyScaleSettings();
    // GUI update: the graphs' (graph mode) or the meters' (meter mode) update, then a repaint. In graph mode with
    // DetectSecondsPerPixel on (an owner that offers period detection), the time scale first follows the detected
    // period: the plot shows kPeriodsShown periods, rescaled only when that moves the scale by more than 2%.
    void ProcessUpdate();
    static constexpr double kPeriodsShown = 4.0;

    // Bidirectional settings (ZStoreContext's mode), with the meters' and graphs' under their own children.
    // Inactive, the node is only cached (loading) or given back (saving).
    void Store(ZStoreContext& context);
    // The four guide values under "Guide0" .. "Guide3" (a child element's "value" first, then an attribute).
    static void StoreGuides(ZStoreContext& context, double* values, const char* key, int32_t firstIndex,
                            double defaultValue);
    // The cached settings, when a load came while inactive; the owner replays them once its editor exists.
    bool HasPendingSettings() const { return pending_; }
    ZXMLNode& GetCachedSettings() { return cached_; }
    void ClearPendingSettings() { pending_ = false; }

    // ZTimeGraphHost
    bool IsMeterPanelActive(const ZTimeGraphDisplay& meter) const override;
    bool IsGraphActive(const ZTimeGraphDisplay& graph) const override;
    int32_t GetMaxChannels() const override { return maxChannels; }
    void AttachFeed(ZBufferedGraphCurve& history, ZTimeGraphDisplay* meter, ZTimeGraphDisplay* graph) override;
    void DetachFeed(ZBufferedGraphCurve& history, ZTimeGraphDisplay* meter, ZTimeGraphDisplay* graph) override;

    // ZGraphCurveOwner
    // Read by the feeds on the audio thread; written by the GUI thread while the period is followed.
    int32_t GetHistoryPointSamples() const override { return samplesPerPixel_.load(std::memory_order_relaxed); }
    double GetDecibelRange() const override { return decibelRange; }
    bool IsStaticDrawing() const override { return staticDrawing; }
    void SetStaticPosition(int32_t position) override { cursor_.position = position; }

    // The graph view shows the layers' traces, with static drawing the cursor, and the guide lines below the
    // plot's top (levels the user drags, over the traces; at their default 1.0 they are off).
    void SetViews(const Views& views);
    const Views& GetViews() const { return views_; }
    void SetLock(ZLock* lock) { lock_ = lock; }
    // A further consumer of the data: while one is present the time graph processes without a visible control.
    void SetExtraDisplay(std::unique_ptr<ZGraphItem> display) { extraDisplay_ = std::move(display); }
    ZMeterSet& GetAxisScale(int32_t side) { return axisScales_[side]; }
    const Axis& GetAxis(int32_t side) const { return axes_[side]; }
    ZTimeGraphCursor& GetCursor() { return cursor_; }
    ZGraphValueLineY& GetGuideItem(int32_t index) { return *guideItems_[size_t(index)]; }
    int32_t GetChannels() const { return channels_; }
    int32_t GetFirstChannel() const { return firstChannel_; }
    void SetFirstChannel(int32_t channel) { firstChannel_ = channel; }
    double GetSampleRate() const { return sampleRate_; }
    bool IsVisible() const { return visible_; }
    uint8_t GetMode() const { return *mode_; }
    void SetMode(uint8_t mode) { *mode_ = mode; }
    // An owner may share one mode byte among several time graphs.
    void ShareMode(uint8_t* mode) { mode_ = mode != nullptr ? mode : &ownMode_; }
    const std::vector<ZBufferedGraphCurve*>& GetCurves() const { return curves_; }
    const std::vector<ZChannelPanel*>& GetMeters() const { return meters_; }
    const std::vector<ZTimeGraphLayer*>& GetGraphs() const { return graphs_; }
    // Where a meter's or graph's settings are stored: the name without characters of code 32 or below, then
    // "M" or "T".
    static ZString StoredName(const ZString& name, char suffix);

    // Settings (public as the owner's editor binds them).
    ZString name{"Meters"};
    bool active = false;
    bool frozen = false;
    bool enabled = true;
    bool staticDrawing = true;
    bool storeStatic = true;
    bool processHiddenGraphs = false;
    bool detectSecondsPerPixel = false;
    int32_t tempoSyncValue = 0;
    int32_t maxChannels = 8;
    int32_t realignPosition = 0;
    double secondsPerPixel = kDefaultSecondsPerPixel;
    double guides[kGuides] = {1.0, 1.0, 1.0, 1.0};
    uint8_t panelFlags = kPanelContentButton;
    int32_t labelFont = 1, contentFont = 0, contentWidth = 40, labelWidth = 80, panelExtra = 30;
    uint8_t optionalSettings = 0;
    uint8_t savedSettings = 0x1f;
    double tempo = 120.0;
    double decibelRange = -40.0;

private:
    bool Processing() const;
    void RepaintViews();
    void UpdateSamplesPerPixel();
    // Seconds per pixel from the detected period over the plot's width (a change of 2% or less kept back).
    void FollowPeriod(int32_t points);
    void ShowGuides();
    // The detector's set-up for the current rate, when the owner offers period detection.
    void ConfigurePeriodDetector();
    // The graph view's plot width in pixels: one history point each (0 without a view).
    int32_t HistoryPoints() const;
    void StoreItems(ZStoreContext& context);

    Views views_;
    ZLock* lock_ = nullptr;
    double sampleRate_ = 0.0;
    int32_t channels_ = 2;
    int32_t firstChannel_ = 0;
    std::atomic<int32_t> samplesPerPixel_{1};
    bool visible_ = true;
    uint8_t ownMode_ = 0;
    uint8_t* mode_ = &ownMode_;
    ZTimeGraphCursor cursor_;
    ZMeterSet axisScales_[2];
    Axis axes_[2];
    std::unique_ptr<ZGraphItem> extraDisplay_;
    std::unique_ptr<ZPeriodDetector> periodDetector_;
    std::array<std::unique_ptr<ZGraphValueLineY>, kGuides> guideItems_;
    std::vector<ZBufferedGraphCurve*> curves_;
    std::vector<ZChannelPanel*> meters_;
    std::vector<ZTimeGraphLayer*> graphs_;
    ZXMLNode cached_;
    bool pending_ = false;
};
