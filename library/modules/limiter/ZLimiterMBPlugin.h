#pragma once
// ZLimiterMBPlugin: the multiband limiter module (registry type "LimiterMB"): six band-mode limiters on the multiband
// base, a saturator as the base's master stage ("Saturation"), a threshold offset per band that depends on the
// band count and tilts across the spectrum by "Slope", and "LimiterMode", which compensates for the summed band
// thresholds by scaling the summed output or every band threshold. The compensation sum runs over all six band
// limiters whatever the active band count. Its plug-in name is "ZLimiterMB", the name saved states carry.
//
// Threads: construction, DefineParameters, Store and set-up on the control thread; the band offsets and factors
// are recomputed on the audio thread before every block (no allocation) and at every set-up.

#include "library/modules/limiter/ZDynamicsPlugin.h"
#include "library/params/values/ZBoundList.h"
#include "library/plugin/multiband/ZAudioPluginMB.h"

#include <cstdint>

class ZLimiterMBPlugin : public ZAudioPluginMB
{
public:
    static constexpr int32_t kBandCount = 6;
    // "Manual", "Automatic output gain compensation", "Automatic threshold compensation".
    static const char* const kLimiterModeNames[3];
    // The base threshold offset (dB) by band count 1 .. 6.
    static const double kBaseOffsets[kBandCount];

    explicit ZLimiterMBPlugin(ZModule& module);
    ~ZLimiterMBPlugin() override;

    void DefineParameters() override;
    void Setup_Locked() override;
    void Store(ZStoreContext& context) override;
    // "Threshold" names the master saturator's "Saturation - Threshold".
    bool RenameParameter(ZString& name) override;
    // The master saturator's ceiling while the master stage is on, else none.
    double GetOutputCeiling() const override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;

    // The offsets of the band limiters and the two compensation factors; marks the bands for an update when
    // one of them changed. True when something changed. Audio thread allowed.
    bool UpdateBandOffsets();

    ZModule& GetModuleObject() const { return module_; }
    ZDynamicsPlugin& GetLimiterBand(int32_t band) const { return static_cast<ZDynamicsPlugin&>(GetBandPlugin(band)); }

    ZBoundList limiterMode;
    ZDecibelParameter slope;
    double BandThresholdFactor = 1.0;
    int32_t BandCount = kBandCount;

private:
    void CreateBands(int32_t count, bool option);

    ZModule& module_;
    bool bandsCreated_ = false;
};

// "LimiterMB": not lean.
ZAudioPlugin* CreateLimiterMBModule(ZModule& module);
