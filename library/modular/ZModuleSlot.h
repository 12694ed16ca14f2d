#pragma once
// ZModuleSlot: one module of the modular host on its grid cell, with what the host needs around it: the routing
// of the module's stereo pins to the host's buses, the switches "Enabled", mute and skip-when-bypassed, the
// analyser feed, the MIDI filter and triggers, the six meters and up to 64 stored settings banks.
//
// Threads: construction, routing updates, banks and the store run on the control thread under the host's locks.
// The graph copies what processing needs when it is built; the audio thread reads only the atomics (mute,
// skip-when-bypassed) and the meters here.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZWatchList.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/modular/ZModuleSlotTriggers.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPlugin;
class ZAudioPluginModular;
class ZBufferPeaks;
class ZModuleType;

// The bank number: stored 0-based, shown and typed 1-based.
class ZBankParameter : public ZIntegerParameter
{
public:
    ZBankParameter();
    ZString GetValueText() const override;
    ZString NormalizedToText(double x) const override;
    // A decimal integer (optional '-', digits up to the first non-digit) minus 1, as a position.
    double TextToNormalized(const ZString& text) const override;
    // A change fires the effective-changed event at once (the slot switches banks on it).
    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override { SetNormalized(x); }
    // Sets the 0-based bank, clamped into the range; true when it changed.
    bool SetBank(int32_t bank);
    int32_t GetBank() const { return GetCurrentValue(); }
    static int32_t ParseLeadingInteger(const ZString& text);
};

class ZModuleSlotBase : public ZWatchList
{
public:
    ZModuleSlotBase(ZAudioPluginModular& owner, const ZModuleType& type, const ZString& instanceName);
    ~ZModuleSlotBase() override;
    ZModuleSlotBase(const ZModuleSlotBase&) = delete;
    ZModuleSlotBase& operator=(const ZModuleSlotBase&) = delete;

    // Copies the host's processing settings into the module and runs its set-up. Control thread.
    virtual void SetupModule();
    // Registers the meters with the plug-in's table under prefix (with the slot-metering option only). The thread
    // that builds the parameter table, under the parameter lock.
    virtual void AddParameters(ZAudioPlugin& plugin, const ZString& prefix);
    // Whether the slot's module runs (its "Enabled" switch). Any thread, the audio thread too (the host's sleep
    // countdown): no allocation, no lock.
    virtual bool IsActive() const;
    // The module announced a change: the slot counts as renamed and the host's editor refreshes its values. GUI
    // thread.
    virtual void OnModuleChanged();

    // ---- Meters (audio thread, no allocation; pins * stride pointers, channels < channelCount metered) ----
    // A buffer with a peak in peaks is not measured again; one measured is noted there.
    void MeterInputs(float* const* pins, int32_t pinCount, int32_t stride, int32_t channelCount, int32_t n,
                     ZBufferPeaks* peaks = nullptr);
    void MeterOutputs(float* const* pins, int32_t pinCount, int32_t stride, int32_t channelCount, int32_t n,
                      ZBufferPeaks* peaks = nullptr);
    // The host's feeds on the module's request: smallest gain, largest level over the buffers.
    void FeedGainReduction(const float* const* buffers, int32_t n, int32_t channelCount);
    void FeedLevel(const float* const* buffers, int32_t n, int32_t channelCount);

    ZAudioPlugin& GetModule() const { return *module_; }
    ZAudioPluginModular& GetOwner() const { return owner_; }
    const ZString& GetShortName() const { return shortName_; }
    const ZString& GetInstanceName() const { return instanceName_; }
    void SetInstanceName(const ZString& name) { instanceName_ = name; }
    const ZString& GetTypeId() const { return typeId_; }
    bool IsRenamed() const { return renamed_; }
    void SetRenamed(bool on) { renamed_ = on; }
    ZSwitchParameter& GetEnabledParameter() { return enabled_; }
    // Whether the module still needs its set-up (a new module, or one whose port counts changed).
    bool NeedsSetup() const { return needsSetup_; }

    ZValueParameter meterIn{0, 1, 1};
    ZValueParameter meterOut{0, 1, 1};
    ZValueParameter meterLevel{0, 1, 1};
    ZValueParameter meterInDb{-80, 0, -80};
    ZValueParameter meterOutDb{-80, 0, -80};
    ZValueParameter meterReduction{-40, 0, 0};

protected:
    void Meter(ZValueParameter& linear, ZValueParameter& decibel, float* const* pins, int32_t pinCount, int32_t stride,
               int32_t channelCount, int32_t n, ZBufferPeaks* peaks);
    bool HasSlotMetering() const;

    ZAudioPluginModular& owner_;
    std::unique_ptr<ZAudioPlugin> module_;
    ZString shortName_;
    ZString instanceName_;
    ZString typeId_;
    bool renamed_ = false;
    bool needsSetup_ = true;

    // The module's on/off switch. Automation moves it on the audio thread, so a change asks the host for a new
    // graph directly: a listener on its event would take the library lock there.
    class EnabledParameter : public ZSwitchParameter
    {
    public:
        explicit EnabledParameter(ZAudioPluginModular& host) : ZSwitchParameter(true), host_(host) {}
        bool SetNormalized(double x) override;

    private:
        ZAudioPluginModular& host_;
    };
    EnabledParameter enabled_{owner_};
};

class ZModuleSlot : public ZModuleSlotBase
{
public:
    static constexpr int32_t kMaxBanks = 64;
    static constexpr int32_t kAnalyserChannels = 16;
    static constexpr int32_t kRootLevel = 2147483647;

    // Builds the module through the type's factory and attaches it to the host. The caller (the host's module
    // creation) appends the slot to its list and places it on the grid. Throws what the factory throws.
    // stateFollows: the caller loads the slot's state next (see ZAudioPlugin::AttachChild).
    ZModuleSlot(ZAudioPluginModular& owner, const ZModuleType& type, const ZString& instanceName,
                bool stateFollows = false);
    ~ZModuleSlot() override;

    void AddParameters(ZAudioPlugin& plugin, const ZString& prefix) override;
    bool IsActive() const override;
    // The base, then the host's editor set-up.
    void OnModuleChanged() override;

    // Recomputes the masks and the output indexes for the slot on bus (every graph rebuild). Control thread.
    void UpdateRouting(int32_t bus);
    // The bus input pin i reads when the slot sits on bus: its index, or bus when negative or outside the
    // grid; pin 1 of a two-input type with index -1 reads pin 0's bus.
    int32_t ResolveInputBus(int32_t pin, int32_t bus) const;
    // Whether the next routing update gives the module more ports (a set-up while it may be running).
    bool NeedsMorePorts() const;

    void ResizeBanks(bool dropSurplus);
    // Loads the current bank into the module, then re-applies the bank-update multiparameters.
    void ApplyBank();
    // The bank parameter changed.
    void OnBankChanged();
    void OnBankParameterChanged(ZEvent24::PayloadType* payload);
    // Loads or saves the slot in its "Plugin" element (the grid position is the host's).
    void Store(ZStoreContext& context);
    void StoreModuleSettings(ZStoreContext& context);

    const ZModuleType& GetType() const { return type_; }
    int32_t GetBusCount() const { return busCount_; }
    // The module as a nested modular host, or null: looked up once, since a slot keeps its module.
    ZAudioPluginModular* GetNestedHost() const { return nestedHost_; }
    ZModuleSlotTriggers& GetTriggers() { return triggers_; }
    ZBankParameter& GetBankParameter() { return bank_; }
    const std::vector<ZXMLNode*>& GetBanks() const { return banks_; }

    // ---- Routing (control thread) ----
    int32_t latency = 0;
    int32_t inputCount = 0;
    int32_t wiredInputs = 0;
    std::vector<int32_t> inputIndex;
    std::vector<uint8_t> inputSteal;
    uint64_t maskIn = 0;
    int32_t outputCount = 0;
    int32_t wiredOutputs = 0;
    std::vector<int32_t> outputIndex;
    int32_t analyserChannel = -1;
    double analyserGain = 1.0;
    uint64_t maskSteal = 0;
    uint64_t maskOut = 0;
    bool graphActive = false;
    // Whether the graph built last runs the module. Out of it the module holds what it last heard.
    bool inGraph = false;
    // Whether the graph built last runs the module on silence, unheard, until it is quiet (it left a live graph).
    // Written by the rebuild; any thread may ask.
    std::atomic<bool> draining{false};
    // Set by the audio thread once the draining module has been quiet long enough: the next graph leaves it out.
    std::atomic<bool> drained{false};
    // The share of the module's output in what its buses carry as the running graph left it (1: heard in full, 0:
    // out of it), read by each rebuild: a switch fades the module in or out instead of stepping the sound.
    float fadeGain = 1.0f;
    // The share of its input the module hears: below 1 only while it fades in after joining (it heard nothing out
    // of the graph, or was set up to join), rising to 1 whatever its switch does meanwhile.
    float fadeInputGain = 1.0f;
    // The "Enabled" switch as the last rebuild read it: only a module switched on fades in (a new one, or one the
    // graph did not need, joins at once).
    bool builtEnabled = true;

    // ---- Switches the audio thread reads ----
    // A slot muted once tells its host, whose graph reads the slots' mute from then on: a host none of whose slots
    // was ever muted reads no slot per block.
    void SetMute(bool on);
    bool IsMuted() const { return mute_.load(std::memory_order_relaxed); }
    std::atomic<bool> skipWhenBypassed{false};

    // ---- MIDI ----
    bool midiInput = false;
    int32_t midiChannel = 0;
    int32_t noteMin = 0;
    int32_t noteMax = 127;
    ZModuleSlotTriggerSettings triggerSettings;

    ZString notes;
    int32_t bankCount = 1;
    int32_t currentBank = 0;
    ZString bankUpdateList;
    int32_t bankUpdateLevel = 0;

private:
    const ZModuleType& type_;
    int32_t busCount_;
    std::atomic<bool> mute_{false};
    ZAudioPluginModular* nestedHost_ = nullptr;
    ZModuleSlotTriggers triggers_;
    ZBankParameter bank_;
    std::vector<ZXMLNode*> banks_;  // owned pooled elements named "Bank"
};

// "3,,5" -> {3, d, 5}; ",1" -> {d, 1}; "1," -> {1}. Items parse as ZBankParameter::ParseLeadingInteger.
std::vector<int32_t> SplitToIntegers(const ZString& text, char16_t separator, int32_t defaultValue);
