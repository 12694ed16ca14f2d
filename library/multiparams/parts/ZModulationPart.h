#pragma once
// ZModulationPart: the common base of multiparameters, modulators and the parameter lock. It owns an
// ordered list of links under the part lock and stores them as repeated "Parameter" children.
// ZParamLock keeps chosen parameters at their values while states and presets load.
//
// Threads: the part lock guards the link list. Loads, editor actions and ResolveTargets take it
// waiting; the audio thread only tries it (a busy list skips one block and the next block catches up).

#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/multiparams/links/ZParameterRange.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPluginBase;

class ZModulationPart
{
public:
    explicit ZModulationPart(ZAudioPluginBase* owner) : owner_(owner) {}
    virtual ~ZModulationPart() = default;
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

    std::atomic<bool> Suspended{false};
    bool ParameterRangesEnabled = false;

protected:
    ZAudioPluginBase* owner_;
    std::vector<std::unique_ptr<ZParameterRange>> links_;
    ZLock partLock_;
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
    void Store(ZStoreContext& context);

    bool Enabled = false;

private:
    int32_t depth_ = 0;
    bool captured_ = false;
};
