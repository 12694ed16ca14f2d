#pragma once
// Time-graph feeds: the object a processing block owns to show a signal over time in the editor (the reverb's
// gain reduction, a modulator's output). The block pushes its per-sample values into the feed; the feed hands
// them to its level history only while the time graph it is attached to shows the history's meter panel or
// graph layer. The feed owns the history and its two displays; the time graph only refers to them.
//
// Threads. Feed, FeedConstant and FeedAll run on the processing thread: one test of the attachment and of the
// displays' activity, then the history's own feeding (no allocation, no lock). Create, Attach, Detach and the
// display setters run on the GUI thread; the owner attaches and detaches under its processing lock, so that no
// block runs while the time graph comes or goes.

#include "library/core/strings/ZString.h"
#include "library/params/feeds/ZGraphCurve.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZTimeGraphDisplay;

// What a feed needs of the time graph it is attached to (the analysers' time graph implements it).
class ZTimeGraphHost
{
public:
    virtual ~ZTimeGraphHost() = default;
    // Processing thread: whether the time graph shows this meter panel or graph layer now.
    virtual bool IsMeterPanelActive(const ZTimeGraphDisplay& meter) const = 0;
    virtual bool IsGraphActive(const ZTimeGraphDisplay& graph) const = 0;
    // The most channels a display shows.
    virtual int32_t GetMaxChannels() const = 0;
    // Takes the history as a curve and the displays (either may be null) as its meter and graph: each learns the
    // time graph as its owner.
    virtual void AttachFeed(ZBufferedGraphCurve& history, ZTimeGraphDisplay* meter, ZTimeGraphDisplay* graph) = 0;
    // The same three leave the time graph (the feed goes, or moves to another).
    virtual void DetachFeed(ZBufferedGraphCurve& history, ZTimeGraphDisplay* meter, ZTimeGraphDisplay* graph) = 0;
};

// One display of a feed's history: its channel meter panel or its graph layer. The setters do nothing unless a
// display class has the value.
class ZTimeGraphDisplay
{
public:
    enum class Kind : int32_t
    {
        MeterPanel,
        GraphLayer,
    };
    // Makes a display of a history (installed by the editor's layers; without one a feed has no displays).
    using Factory = std::unique_ptr<ZTimeGraphDisplay> (*)(Kind kind, const ZString& name,
                                                           ZBufferedGraphCurve& history);
    static Factory factory;

    virtual ~ZTimeGraphDisplay() = default;
    virtual void SetDisplayFlags(int32_t) {}
    virtual void SetLabel(const ZString&) {}
    virtual void SetSecondLabel(const ZString&) {}
    // What the time graph tests before it feeds the history.
    virtual void SetShown(bool) {}
    // 0xAARRGGBB, as the colour and as its default.
    virtual void SetColor(uint32_t) {}
    virtual void SetColorStored(bool) {}
    // The levels at which a meter panel's two value records sit.
    virtual void SetRecordLevels(double, double) {}
    // A context-menu command; whether it was the display's.
    virtual bool HandleMenuCommand(uint64_t) { return false; }
};

class ZTimeGraphFeed
{
public:
    ZTimeGraphFeed() = default;
    ZTimeGraphFeed(const ZTimeGraphFeed&) = delete;
    ZTimeGraphFeed& operator=(const ZTimeGraphFeed&) = delete;
    virtual ~ZTimeGraphFeed() = default;

    // The history and its displays, the meter panel named first and the graph layer second. GUI thread.
    virtual void Create(const ZString& first, const ZString& second) = 0;
    virtual void Attach(ZTimeGraphHost& host) = 0;
    virtual void Detach() = 0;
    virtual void SetDisplayFlags(int32_t flags) = 0;
    virtual void SetColor(uint32_t) {}
    virtual void SetColorStored(bool) {}
    virtual void SetLabel(const ZString& text) = 0;
    virtual void SetSecondLabel(const ZString& text) = 0;
    // Processing thread: one channel's block, a constant for count samples, or every channel's block.
    virtual void Feed(int32_t channel, const float* samples, int32_t count) = 0;
    virtual void FeedConstant(int32_t channel, float value, int32_t count) = 0;
    virtual void FeedAll(const float* const* channels, int32_t count, int32_t channelCount) = 0;
    // "Maximum value" (command 1000) of the meter panel; false when detached or not its command.
    virtual bool HandleMenuCommand(uint64_t) { return false; }
};

// A gain reduction: gains in (1 none), reductions shown, on two channels.
class ZGainReductionFeed : public ZTimeGraphFeed
{
public:
    static constexpr int32_t kConstantPiece = 64;

    ZGainReductionFeed() = default;
    // Leaves the time graph it is attached to.
    ~ZGainReductionFeed() override;
    // Detaches first: the new history and displays replace the old.
    void Create(const ZString& first, const ZString& second) override;
    void Attach(ZTimeGraphHost& host) override;
    void Detach() override;
    void SetDisplayFlags(int32_t flags) override;
    void SetColor(uint32_t color) override;
    void SetColorStored(bool stored) override;
    void SetLabel(const ZString& text) override;
    void SetSecondLabel(const ZString& text) override;
    void SetShown(bool shown);
    void Feed(int32_t channel, const float* samples, int32_t count) override;
    void FeedConstant(int32_t channel, float value, int32_t count) override;
    void FeedAll(const float* const* channels, int32_t count, int32_t channelCount) override;
    bool HandleMenuCommand(uint64_t command) override;

    bool IsAttached() const { return host_.load(std::memory_order_acquire) != nullptr; }
    ZGainReductionCurve* GetHistory() const { return history_.get(); }
    ZTimeGraphDisplay* GetMeterPanel() const { return meter_.get(); }
    ZTimeGraphDisplay* GetGraphLayer() const { return graph_.get(); }

private:
    // The attached time graph when it shows either display; null otherwise.
    ZTimeGraphHost* ActiveHost() const;
    template <class Set>
    void ForDisplays(Set set);

    std::atomic<ZTimeGraphHost*> host_{nullptr};
    std::unique_ptr<ZGainReductionCurve> history_;
    std::unique_ptr<ZTimeGraphDisplay> meter_;
    std::unique_ptr<ZTimeGraphDisplay> graph_;
};
