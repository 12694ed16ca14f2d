#pragma once
// ZAudioPluginWithFX and ZAudioPluginModuleHost: the two class layers between the plug-in object and the modular
// host. The first keeps the hosted modules (their slots, in creation order) and forwards the plug-in operations
// that concern them; the second holds the module-type registry with its two rename tables.
//
// Threads: forwarding runs on the thread that calls the host's operation and takes no lock of its own; the
// callers hold the plug-in locks they need (set-up, store) or run on the audio thread (sleep, meters). Each
// virtual names its thread.

#include "library/modular/ZModuleSlot.h"
#include "library/modular/ZModuleType.h"
#include "library/plugin/ZAudioPlugin.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPluginWithFX : public ZAudioPlugin
{
public:
    // Module-hosting flags.
    static constexpr uint8_t kHostRenamesModuleParameters = 0x01;
    static constexpr uint8_t kHostAttachOption = 0x02;
    static constexpr uint8_t kHostSlotMetering = 0x04;

    ZAudioPluginWithFX(const ZString& name, const ZString& category);
    ~ZAudioPluginWithFX() override;

    // Deletes every slot (and its module). Control thread.
    void Uninitialize() override;
    // Forwarded to every module. After a state load or an undo step, on the thread that loaded, still holding the
    // plug-in's locks.
    void OnStateLoaded() override;
    void OnStateLoadedGUI() override;
    // The base set-up, then every module numbered by its list position and set up, then AfterSetup. The thread
    // that sets the plug-in up, holding its locks; AfterSetup the same.
    void Setup_Locked() override;
    virtual void AfterSetup() {}
    // The host's, then every module's (unless their own set-up or teardown follows). A set-up under the plug-in's
    // locks, or a parameter clear on the GUI thread under the processing and block locks.
    void ResetState() override;
    // The base rows, then per slot its own parameters and the module's, prefixed with the instance name. The
    // thread that builds the parameter table, under the parameter lock.
    void NameParameters() override;
    // Whether the host or any module modulates the row. GUI thread (the editor asks; the slots do not change
    // meanwhile).
    bool IsParameterModulated(int32_t row) const override;
    // Forwarded to every module. The thread that reports the latency: a set-up, or the interface timer's latency
    // check on the GUI thread.
    void OnLatencyChanged() override;
    // A host may sleep only when every active module may. A set-up under the plug-in's locks, or a grid edit.
    void UpdateSleepCapability() override;
    // Never above any module's configured maximum block size, never below 1. A set-up under the plug-in's locks.
    void UpdateMaxBlockSize() override;
    // The longest of the active modules' tails, and whether every active module not bypassed may sleep. Audio
    // thread, from the sleep countdown: no allocation, no lock.
    int32_t GetSleepTail() const override;
    bool CanSleep() const override;
    // The module's gain-reduction and level feeds go to its slot's meters (audio thread, no allocation).
    void UpdateGainReductionMeter(ZAudioPlugin& module, const float* const* buffers, int32_t n,
                                  int32_t channels) override;
    void UpdateLevelMeter(ZAudioPlugin& module, const float* const* buffers, int32_t n, int32_t channels) override;

    // ---- Slots (control thread) ----
    int32_t GetSlotCount() const { return int32_t(slots_.size()); }
    ZModuleSlot& GetSlot(int32_t index) const { return *slots_[size_t(index)]; }
    uint8_t GetHostingFlags() const { return hostingFlags_; }
    void SetHostingFlags(uint8_t flags) { hostingFlags_ = flags; }
    // Appends the plug-in, then every module, to list.
    void AddToList(std::vector<ZAudioPlugin*>& list);

protected:
    // Deletes every slot; the caller has made sure no graph refers to them.
    void DeleteSlots();
    ZModuleSlot* SlotOfModule(const ZAudioPlugin& module) const;
    // After slots_ changed (under the edit locks): the nested hosts listed again in slot order.
    void NoteNestedHosts();

    std::vector<std::unique_ptr<ZModuleSlot>> slots_;
    // The slots' nested hosts in slot order: the graph check before each block asks them without reading every
    // slot.
    std::vector<ZAudioPluginModular*> nestedHosts_;
    uint8_t hostingFlags_ = 0;
    // Set while the host's own reset is followed at once by every module's (each module's set-up, or its
    // Uninitialize as its slot goes): ResetState then leaves the modules alone, so that a nested module is not
    // reset three times over at each set-up and at teardown.
    bool modulesResetNext_ = false;

    // modulesResetNext_ for one scope.
    class ZModulesResetNextScope
    {
    public:
        ZModulesResetNextScope(ZAudioPluginWithFX& host, bool on) : host_(host), old_(host.modulesResetNext_)
        {
            host_.modulesResetNext_ = on || old_;
        }
        ~ZModulesResetNextScope() { host_.modulesResetNext_ = old_; }
        ZModulesResetNextScope(const ZModulesResetNextScope&) = delete;
        ZModulesResetNextScope& operator=(const ZModulesResetNextScope&) = delete;

    private:
        ZAudioPluginWithFX& host_;
        bool old_;
    };
};

class ZAudioPluginModuleHost : public ZAudioPluginWithFX
{
public:
    using ZAudioPluginWithFX::ZAudioPluginWithFX;
    ~ZAudioPluginModuleHost() override;

    int32_t GetTypeCount() const { return int32_t(types_.size()); }
    const ZModuleType& GetType(int32_t index) const { return *types_[size_t(index)]; }
    const ZModuleRenameTable& GetTypeAliases() const { return aliases_; }
    const ZModuleRenameTable& GetImportNames() const { return imports_; }

protected:
    std::vector<std::unique_ptr<ZModuleType>> types_;
    ZModuleRenameTable aliases_;
    ZModuleRenameTable imports_;
};
