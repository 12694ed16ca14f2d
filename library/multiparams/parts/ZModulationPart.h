#pragma once
// ZModulationPart: the common base of multiparameters, modulators and the parameter lock. It owns an
// ordered list of links under the part lock and stores them as repeated "Parameter" children.
// ZParamLock keeps chosen parameters at their values while states and presets load.
//
// Threads: the part lock guards the link list. Loads, editor actions and ResolveTargets take it
// waiting; the audio thread only tries it (a busy list skips one block and the next block catches up).

#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/multiparams/links/ZParameterRange.h"
#include "library/params/parameters/ZPresetable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPluginBase;
class ZModulationPart;

// A host-visible stand-in for the Value, MaxValue or Range parameter of one of a part's first eight links,
// named "Parameter 1 Value" .. "Parameter 8 Range". Every operation forwards to that parameter under the part
// lock; a proxy whose link does not exist forwards nothing (no change, 0, empty texts). A call that comes
// back into the same proxy while it forwards returns at once (atomic busy flags, one for values, one for
// texts). Any thread that may take the part lock (waiting).
class ZRangeProxyParameter : public ZParameter
{
public:
    static constexpr int32_t kLinkCount = 8;
    static constexpr int32_t kRangeCount = 3;
    static constexpr int32_t kCount = kLinkCount * kRangeCount;

    // Names the proxy for link (0 .. 7) and range (0 Value, 1 MaxValue, 2 Range) of part.
    void Bind(ZModulationPart& part, int32_t link, int32_t range);
    int32_t GetLinkIndex() const { return link_; }
    int32_t GetRangeIndex() const { return range_; }
    // The forwarded parameter, or null; caller holds the part lock.
    ZParameter* GetTarget() const;

    // The forwarded setter, then the proxy's own value-changed event and the part's range hook.
    void SetEffectiveNormalized(double x) override;
    // True when the target changed; the proxy's refresh is then queued.
    bool SetNormalized(double x) override;
    double GetEffectiveNormalized() const override;
    double GetNormalized() const override;
    void CommitEffective() override;
    double GetDefaultNormalized() const override;
    int32_t GetStepCount() const override;
    bool ScaleByFactor(double factor) override;
    ZString GetValueText() const override;
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;

private:
    // f(target) under the part lock unless the busy flag is taken or there is no target (then none).
    template <class R, class F>
    R Forward(std::atomic<int32_t>& busy, R none, F&& f) const;

    ZModulationPart* part_ = nullptr;
    int32_t link_ = -1;
    int32_t range_ = 0;
    mutable std::atomic<int32_t> valueBusy_{0};
    mutable std::atomic<int32_t> textBusy_{0};
};

class ZModulationPart : public ZPresetable
{
public:
    // Creates the range proxies at once when the "ACM" configuration option asks for them.
    explicit ZModulationPart(ZAudioPluginBase* owner);
    virtual ~ZModulationPart();
    ZModulationPart(const ZModulationPart&) = delete;
    ZModulationPart& operator=(const ZModulationPart&) = delete;

    // Deletes every link.
    virtual void ClearLinks();
    // Under the part lock: every link gets the owner plug-in.
    virtual void AttachLinks();
    // Under the part lock: every link resolves its target by name.
    void ResolveTargets();
    // A new link of this part's kind (multiparameter links have their banks at 0.5).
    virtual std::unique_ptr<ZParameterRange> CreateLink() { return std::make_unique<ZParameterRange>(owner_); }

    // Saving: one childName element per link, in list order. Loading (clearFirst: the list is emptied
    // first): one link per childName child in document order; a link that fails to load (an expression
    // that does not compile) ends the load, the links already read stay.
    void LoadStoreList(ZStoreContext& context, const ZString& childName, bool clearFirst);
    // The part-level store: a load replaces the whole list under the part lock, then AttachLinks.
    void LoadStoreLinks(ZStoreContext& context);

    ZAudioPluginBase* GetOwner() const { return owner_; }
    ZLock& GetPartLock() { return partLock_; }
    int32_t GetLinkCount() const { return int32_t(links_.size()); }
    ZParameterRange& GetLink(int32_t index) { return *links_[size_t(index)]; }
    // Editor actions and tests; caller holds the part lock or owns the part alone.
    ZParameterRange& AddLink();
    // A hook for stores of link kinds with extra data; the base stores the link's own attributes.
    virtual void LoadStoreLink(ZParameterRange& link, ZStoreContext& context) { link.LoadStore(context); }

    // ---- Presets of the link list (GUI thread) ----
    // Names the preset (ZPresetable); false when naming was cancelled, else the links are saved into element.
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override;
    // Loads the links from element under the plug-in's processing lock, then shows the owner's parameter
    // replacement log. Never throws: a ZException ends the load quietly (the previous links stay), anything
    // else is logged. True.
    bool LoadPreset(ZXMLNode& element) override;
    ZEvent24& GetChangeEvent() { return changeEvent_; }

    // ---- Range proxies (GUI thread) ----
    // Creates the 24 proxies while ParameterRangesEnabled or the "ACM" option is set and deletes them
    // otherwise; true when it created or deleted them. The owner registers them when it names its
    // parameters (the proxies of links 5 to 8 start with the version number 120000 and are not exposed).
    virtual bool UpdateRangeParameters();
    // Drops ParameterRangesEnabled unless the outermost plug-in reports a proxy as modulated or automated.
    void ReleaseUnusedRangeParameters();
    bool HasRangeProxies() const { return proxies_ != nullptr; }
    // The proxy of link (0 .. 7) and range (0 .. 2); null without the proxies or outside them.
    ZRangeProxyParameter* GetRangeProxy(int32_t link, int32_t range);
    // After a proxy set a range's effective value, outside the part lock (multiparameters propagate).
    virtual void OnRangeProxyChanged() {}

    std::atomic<bool> Suspended{false};
    bool ParameterRangesEnabled = false;

protected:
    std::unique_ptr<std::array<ZRangeProxyParameter, ZRangeProxyParameter::kCount>> proxies_;
    ZAudioPluginBase* owner_;
    std::vector<std::unique_ptr<ZParameterRange>> links_;
    ZLock partLock_;
    ZEvent24 changeEvent_;
};

class ZParamLock : public ZModulationPart
{
public:
    using ZModulationPart::ZModulationPart;

    void ClearLinks() override;
    // Before a store or load: with Enabled, at the outermost level, every link's Value takes its target's
    // normalised value (0 for a target that does not resolve).
    void CaptureLockedValues();
    // After it: at the outermost level every enabled link with a target sets that target back.
    void RestoreLockedValues();
    // The "ParamLock" element: "Enabled" (written when true) and the links.
    void LoadStoreParameters(ZStoreContext& context);
    // The plug-in store's step: the child "ParamLock" of the state element; removed again when empty.
    void Store(ZStoreContext& context) override;

    bool Enabled = false;

private:
    int32_t depth_ = 0;
    bool captured_ = false;
};
