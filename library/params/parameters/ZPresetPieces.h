#pragma once
// A piece that sits beside the parameters: the preset manager that editors, settings objects and panels
// embed (its members and their teardown; its behaviour belongs to the presets subsystem). The modulators'
// tempo synchronisation is ZTempoSync (library/plugin).

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <cstdint>
#include <memory>

class ZPresetable;

// An object a preset manager owns (the presets subsystem's browser state).
class ZPresetManagerPart
{
public:
    virtual ~ZPresetManagerPart() = default;
};

// The preset manager's members, declared so that destruction releases them in the order the presets
// subsystem relies on: the caption, the owned part, the preset tree, the events, the texts, the pointer
// list (its entries are not owned), and last the watch list's notification.
class ZPresetManager : public ZWatchList
{
public:
    ZPresetManager();
    ~ZPresetManager() override;

    // When the base name or the custom path changes: clears the loaded tree, stores both and deletes the
    // owned part.
    void SetTarget(ZPresetable* owner, const ZString& baseName, const ZString& customPath);

    // Hooks of the owning panel; the presets subsystem fills them in.
    virtual void ApplyOwnerPresetHook() {}
    virtual void UpdatePresetDisplay() {}
    virtual void StoreSettings(ZStoreContext&) {}

    ZPresetable* GetOwner() const { return owner_; }
    const ZString& GetBaseName() const { return baseName_; }
    const ZString& GetCustomPath() const { return customPath_; }
    ZXMLNode& GetPresetTree() { return presetTree_; }
    void SetPart(std::unique_ptr<ZPresetManagerPart> part) { part_ = std::move(part); }
    ZPresetManagerPart* GetPart() const { return part_.get(); }
    // Entries are not owned.
    ZArray<void*, 8>& GetPointerList() { return pointers_; }
    const ZString& GetFilterText() const { return filterText_; }
    const ZString& GetExtension() const { return extension_; }
    const ZString& GetCaption() const { return caption_; }

private:
    ZPresetable* owner_ = nullptr;
    ZString baseName_;  // text 1
    ZString text2_;
    ZString customPath_;  // text 3
    ZString exchangeAddress_;  // text 4
    ZArray<void*, 8> pointers_;
    ZString filterText_ = "XML files";  // text 5
    ZString extension_ = "xml";  // text 6
    ZString text7_;
    ZString text8_;
    ZEvent24 events_[3];
    ZString text9_;
    ZString text10_;
    ZXMLNode presetTree_;
    ZString text11_;
    std::unique_ptr<ZPresetManagerPart> part_;
    ZString caption_ = "Presets";  // text 12
};
