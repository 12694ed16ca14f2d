#pragma once
// ZModulatorHost: the part of a plug-in that owns its modulators (the list ZAudioPlugin keeps in the framework;
// here the plug-in layer below cannot see links, so the layer that can holds it). It creates them, enters their
// parameters in the plug-in's list, sets them up, runs them once per processing sub-block, passes notes to them,
// keeps the four phase-sync groups and stores them under "LFOs".
//
// Threads: Create, RegisterParameters, Setup and the stores on the control thread under the plug-in's locks;
// ProcessSubBlock and ProcessNote on the audio thread (no allocation, no blocking lock).

#include "library/multiparams/arpeggiator/ZArp.h"
#include "library/multiparams/modulators/ZLFO.h"
#include "library/params/parameters/ZModulationSourceBank.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPlugin;

class ZModulatorHost : public ZArpSequenceListener
{
public:
    static constexpr int32_t kPhaseSyncGroups = 4;
    static constexpr int32_t kDefaultBaseCount = INT32_MAX;

    explicit ZModulatorHost(ZAudioPlugin& plugin) : plugin_(plugin) {}
    ZModulatorHost(const ZModulatorHost&) = delete;
    ZModulatorHost& operator=(const ZModulatorHost&) = delete;

    // count modulators (any earlier ones deleted); those at or above baseCount carry the version stamp 90000.
    // They also become the sources of the host's source bank, named "Mod 1", "Mod 2" ...
    void Create(int32_t count, int32_t baseCount = kDefaultBaseCount);
    // The modulators as sources of per-parameter modulation (ZModulationSettings): each gives its value of the
    // current sub-block, 0 .. 1, while it is enabled.
    ZModulationSourceBank& GetSourceBank() { return bank_; }
    int32_t GetCount() const { return int32_t(list_.size()); }
    ZLFO& Get(int32_t index) { return *list_[size_t(index)]; }

    void RegisterParameters(ZAudioPluginBase& plugin);
    bool UpdateRangeParameters();
    void ReleaseUnusedRangeParameters();
    // Every modulator set up for the plug-in's rate, then the enabled ones write their current value (n = 0).
    void Setup();

    // One sub-block of n samples: every enabled modulator that is not suspended. Audio thread.
    void ProcessSubBlock(float* const* inputs, int32_t n, int32_t channels);
    void ProcessNote(const ZMIDINoteMessage& message);
    // Every modulator's GUI update, in list order. GUI thread.
    void ProcessUpdate();
    // The first modulator of a group to run in a sub-block publishes its phase and increment; the later ones
    // adopt them. Audio thread.
    void ExchangePhaseSyncGroup(int32_t group, double& phase, double& increment);
    // The arpeggiator plays step 0: the modulators with "ArpReset" restart their phase. Audio thread.
    void OnArpSequenceStart() override;
    // Whether any modulator is enabled, not suspended and has a link.
    bool AreModulatorsRunning();

    // The plug-in store's per-modulator step; parameters false: the settings pass. A save writes nothing for a
    // modulator without a link that has ParameterEnabled.
    void Store(int32_t index, ZStoreContext& context, bool parameters);
    // A load found no element for the modulator.
    void ResetModulator(int32_t index) { Get(index).Reset(); }

private:
    struct Group
    {
        uint64_t block = 0;
        double phase = 0;
        double increment = 0;
    };

    // A modulator seen as a modulation source: one value per block, its output mapped from -1 .. 1 to 0 .. 1.
    class Source : public ZModulator
    {
    public:
        explicit Source(ZLFO& lfo) : lfo_(lfo) {}
        bool IsActive() const override { return lfo_.Enabled.GetState(); }
        bool IsConstantForBlock(ZProcessContext&, void*, int32_t) override { return true; }
        double GetBlockValue(ZProcessContext&, void*, const ZParameter*, int32_t, bool) override
        {
            return 0.5 * lfo_.lastOutput + 0.5;
        }
        void RenderBlock(ZProcessContext&, void*, const ZParameter*, float* out, int32_t n) override
        {
            std::fill(out, out + n, float(0.5 * lfo_.lastOutput + 0.5));
        }

    private:
        ZLFO& lfo_;
    };

    ZAudioPlugin& plugin_;
    std::vector<std::unique_ptr<ZLFO>> list_;
    std::vector<std::unique_ptr<Source>> sources_;
    ZModulationSourceBank bank_;
    Group groups_[kPhaseSyncGroups];
    uint64_t block_ = 0;
};
