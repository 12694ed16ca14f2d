#pragma once
// ZPluginDefinition: the product definition in memory. It is the document's root element "plugin" itself
// (loaded in place) together with the run-time state that belongs to the product as a whole: the A/B slots,
// the current preset of each slot per preset ID, the oversampling choice, the store-module table and the
// editor-feed tables that the editor builder fills and the processing feeds.
//
// Threads: the tables and texts are used on the thread that runs the plug-in operation (host thread for state
// and presets, editor thread for A/B and preset commands). The editor-feed tables are the only part shared with
// the audio thread; they are guarded by the editor-feed lock.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZStringArray.h"
#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/plugin/definition/ZDefinitionSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZAudioPlugin;

// A module of the graph whose own state the product state (and, with the presets flag, its presets) carries.
struct ZStoreModuleEntry
{
    ZString id;
    ZAudioPlugin* module = nullptr;  // not owned
    uint8_t presets = 1;
};

// A module named by a preset ID: its id and plug-in.
struct ZPresetModuleEntry
{
    ZString id;
    ZAudioPlugin* module = nullptr;  // not owned
    uint8_t flag = 1;
};

// An analysis object the editor shows and the processing feeds (spectrum analysers and tuners of the analyser
// layer derive from it). Deleted through this base, on the editor's thread under the editor-feed lock.
class ZEditorFeedObject
{
public:
    virtual ~ZEditorFeedObject() = default;
    // Set-up for the plug-in's host rate (allocates). Under the editor-feed lock, so no feed runs meanwhile.
    virtual void Prepare(double /*sampleRate*/) {}
    // Audio thread, under the editor-feed lock (tried): a block of the plug-in's main input (null for none) and
    // output, channels each. Copies into hand-overs only: no allocation, no lock waited for, no system call.
    virtual void FeedAudio(const float* const* /*inputs*/, const float* const* /*outputs*/, int32_t /*count*/,
                           int32_t /*channels*/)
    {
    }
    // Editor tick: analyses what was handed over and repaints the views.
    virtual void UpdateViews() {}
};

class ZPluginDefinition : public ZXMLNode
{
public:
    static constexpr int32_t kFeedSlots = 16;

    // An empty element, the settings at their construction values, one preset ID (the main one, empty name).
    ZPluginDefinition();
    ~ZPluginDefinition();
    ZPluginDefinition(const ZPluginDefinition&) = delete;
    ZPluginDefinition& operator=(const ZPluginDefinition&) = delete;

    // ---- Attributes (read lazily with their defaults) ----
    // "presetfolders", 1 when absent.
    int32_t GetPresetFolders();
    // "publicmulti", 0 when absent.
    int32_t GetPublicMultiCount();
    // An integer attribute, absent when missing.
    int32_t GetInteger(const ZXMLKey& key, int32_t absent);

    // ---- Preset IDs ----
    // Appends the name, an empty folder to both folder arrays and "INIT" to both name arrays.
    void AddPresetID(const ZString& name);
    // The first preset ID whose name equals name (ASCII case and accents ignored); "Unknown preset ID." else.
    int32_t GetPresetByID(const ZString& name) const;
    int32_t GetPresetIDCount() const { return presetIDNames_.GetCount(); }
    const ZString& GetPresetIDName(int32_t k) const { return presetIDNames_[k]; }
    ZStringArray& GetPresetFolders(int32_t slot) { return slot == 0 ? presetFoldersA_ : presetFoldersB_; }
    ZStringArray& GetPresetNames(int32_t slot) { return slot == 0 ? presetNamesA_ : presetNamesB_; }
    // Entry k - 1 for preset ID k.
    ZOwnedPtrArray<ZAlignedArray<int32_t>>& GetPresetIDMultiParameters() { return presetIDMultiParameters_; }
    ZOwnedPtrArray<ZOwnedPtrArray<ZPresetModuleEntry>>& GetPresetIDModules() { return presetIDModules_; }

    // ---- A/B ----
    uint8_t GetActiveSlot() const { return activeSlot_; }
    void SetActiveSlot(uint8_t slot) { activeSlot_ = slot != 0 ? 1 : 0; }
    bool IsOtherSlotInitialized() const { return otherSlotInitialized_ != 0; }
    void SetOtherSlotInitialized(bool on) { otherSlotInitialized_ = on ? 1 : 0; }
    // Slot 0 = A, 1 = B.
    ZAlignedArray<double>& GetSlotValues(int32_t slot) { return slot == 0 ? valuesA_ : valuesB_; }
    ZBoundBool& GetSwitchA() { return switchA_; }
    ZBoundBool& GetSwitchB() { return switchB_; }

    // ---- Oversampling ----
    ZBoundPowerOfTwo& GetOversampling() { return oversampling_; }

    // ---- Store-module table ----
    ZOwnedPtrArray<ZStoreModuleEntry>& GetStoreModules() { return storeModules_; }

    // ---- Editor feeds (under the editor-feed lock) ----
    ZLock& GetFeedLock() { return feedLock_; }
    // Read by the audio thread before it tries the lock.
    bool IsFeedPresent() const { return feedPresent_.load(std::memory_order_acquire); }
    void SetFeedPresent(bool on) { feedPresent_.store(on, std::memory_order_release); }
    ZEditorFeedObject* GetAnalyzer(int32_t source) const { return analyzers_[source].get(); }
    ZEditorFeedObject* GetTuner(int32_t source) const { return tuners_[source].get(); }
    // Installs the object at source, deleting the one there. Caller holds the feed lock.
    void SetAnalyzer(int32_t source, std::unique_ptr<ZEditorFeedObject> analyzer);
    void SetTuner(int32_t source, std::unique_ptr<ZEditorFeedObject> tuner);
    // Every occupied slot of both tables, analysers first (index 0 .. 15 for sources 1 .. 16).
    template <class Visit>
    void ForEachFeedObject(Visit visit) const
    {
        for (const auto& object : analyzers_)
            if (object != nullptr)
                visit(*object);
        for (const auto& object : tuners_)
            if (object != nullptr)
                visit(*object);
    }
    // Deletes every analyser and tuner and clears the present flag. Caller holds the feed lock.
    void ReleaseFeedObjects();
    // Deletes a table's objects from index 15 down to 0.
    void ReleaseSourceObjects(std::unique_ptr<ZEditorFeedObject> (&table)[kFeedSlots]);

private:
    uint8_t activeSlot_ = 0;
    uint8_t otherSlotInitialized_ = 0;
    ZAlignedArray<double> valuesA_;
    ZAlignedArray<double> valuesB_;
    ZBoundBool switchA_;
    ZBoundBool switchB_;
    ZBoundPowerOfTwo oversampling_;
    ZOwnedPtrArray<ZStoreModuleEntry> storeModules_;
    ZStringArray presetIDNames_;
    ZOwnedPtrArray<ZAlignedArray<int32_t>> presetIDMultiParameters_;
    ZOwnedPtrArray<ZOwnedPtrArray<ZPresetModuleEntry>> presetIDModules_;
    ZStringArray presetFoldersA_;
    ZStringArray presetFoldersB_;
    ZStringArray presetNamesA_;
    ZStringArray presetNamesB_;
    std::atomic<bool> feedPresent_{false};
    ZLock feedLock_;
    std::unique_ptr<ZEditorFeedObject> analyzers_[kFeedSlots];
    std::unique_ptr<ZEditorFeedObject> tuners_[kFeedSlots];
};
