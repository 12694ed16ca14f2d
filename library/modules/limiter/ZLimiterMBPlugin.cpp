/*
 * Builds a multiband limiter from one limiter per band and a saturator as master stage, and keeps
 * the band levels matched. DefineParameters creates these children once; from then on
 * UpdateBandOffsets turns the slope, the band limits and the band thresholds into a dB offset per
 * band plus two shared factors. It runs at definition, at set-up and ahead of the base's
 * processing of a block, so the bands work with current values. Store carries the slope and the
 * mode to and from XML.
 */
#include "library/modules/limiter/ZLimiterMBPlugin.h"

#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modules/saturator/ZSaturatorPlugin.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// ln(10) / 20, so exp(dB * this) is the linear gain: -6 dB gives exp(-0.691), about 0.501.
constexpr double kDbToNatural = 0.11512925464970228;
constexpr double kLog10Low = 1.3010299956639813;  // log10 20
constexpr double kLog10High = 4.3010299956639813;  // log10 20000
// The centre of the 20 Hz .. 20 kHz axis scaled as (a + b) / 6: log10(20) / 3.
constexpr double kCentreOrigin = 0.43367666522132708;
constexpr ZXMLKey kLimiterSlope("LimiterSlope");
constexpr ZXMLKey kLimiterMode("LimiterMode");
}  // namespace

const char* const ZLimiterMBPlugin::kLimiterModeNames[3] = {"Manual", "Automatic output gain compensation",
                                                            "Automatic threshold compensation"};
const double ZLimiterMBPlugin::kBaseOffsets[kBandCount] = {0.0, -3.0, -5.0, -6.0, -6.7, -7.2};

ZLimiterMBPlugin::ZLimiterMBPlugin(ZModule& module)
    : ZAudioPluginMB(ZString("ZLimiterMB"), ZString("Dynamics")), limiterMode(kLimiterModeNames, 3, 0),
      slope(ZModuleValues::Decibel()), module_(module)
{
    SetNameAndCategory(ZString("ZLimiterMB"), ZString("Dynamics"));
    names_[2] = ZString("ZMultiBandLimiter");
    names_[3] = ZString("ZMultiBandLimiter");
    // Gains in, out and temporary, no band dry/wet; latency compensation and a switchable master stage.
    Features = uint8_t((Features & 0x31) | 0xC4);
    Features2 = uint8_t(Features2 | 0x18);
    // RenameParameter spells this prefix out in its result, so the two must change together.
    MasterParameterPrefix = ZString("Saturation");
    GetClassSettings().outputCeiling = true;
    // Main and side-chain inputs.
    SetPortLayout(GetChannelsPerPort(), 2, 1);
}

ZLimiterMBPlugin::~ZLimiterMBPlugin() = default;

void ZLimiterMBPlugin::CreateBands(int32_t count, bool)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto band = std::make_unique<ZDynamicsPlugin>(module_);
        band->GetClassSettings().lean = true;
        // The band gets the address of the factor, so UpdateBandOffsets can change the value later
        // without handing it out again.
        band->SetThresholdFactor(&BandThresholdFactor);
        AddBandPlugin(std::move(band));
    }
}

void ZLimiterMBPlugin::DefineParameters()
{
    // The flag keeps a repeated call from adding a second set of bands and another master.
    if (!bandsCreated_)
    {
        CreateBands(BandCount, false);
        auto master = std::make_unique<ZSaturatorPlugin>(module_);
        master->GetClassSettings().lean = true;
        SetMasterPlugin(std::move(master));
        bandsCreated_ = true;
    }
    ZAudioPluginMB::DefineParameters();
    ZBoundDouble& v = slope.GetValue();
    v.SetRange(-12.0, 12.0);
    v.SetDefault(-3.0);
    v.Set(-3.0);
    slope.InitReal(this, ZString("Slope"), ZString("Slope"), ZString());
    UpdateBandOffsets();
}

void ZLimiterMBPlugin::Setup_Locked()
{
    // The bands build their curves during the set-up: with the offsets already in place.
    UpdateBandOffsets();
    ZAudioPluginMB::Setup_Locked();
}

bool ZLimiterMBPlugin::UpdateBandOffsets()
{
    const int32_t n = std::min(BandCount, GetBandPluginCount());
    if (n <= 0)
        return false;
    const double s = slope.GetEffectiveValue();
    const double base = kBaseOffsets[n - 1];
    bool changed = false;
    double lower = kLog10Low;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        // A band starts where the one below ended; the last one, or one without a limit entry,
        // ends at 20 kHz. Limits are taken as log10 of the frequency.
        const double upper = i < n - 1 && i < BandLimits.GetCount() ? BandLimits[i]->GetEffectiveValue() : kLog10High;
        // The bracket is the band's middle on the log axis, 0 at 20 Hz and 1 at 20 kHz.
        // Subtracting a negative slope lifts the whole line, so the tilt only adds to the base:
        // slope -3 adds 3 dB at the bottom and 0 at the top. A single band has its middle at 0.5
        // and gets 0 + 3 - 1.5 = 1.5 dB.
        const double offset = base - std::min(s, 0.0) + s * ((lower + upper) / 6.0 - kCentreOrigin);
        ZDynamicsPlugin& band = GetLimiterBand(i);
        if (std::fabs(band.thresholdOffset - offset) >= 1e-10)
        {
            band.thresholdOffset = offset;
            changed = true;
        }
        // Sums the linear thresholds without BandThresholdFactor; including it would feed the
        // result of mode 2 back into the next call.
        sum += std::exp((band.threshold.GetEffectiveValue() + band.thresholdOffset) * kDbToNatural);
        lower = upper;
    }
    double factor = 1.0;
    float output = 1.0f;
    // Both values start at 1, so leaving a compensating mode restores the neutral setting. With
    // six bands, thresholds at 0 dB and slope 0, the sum is 6 * 0.437 = 2.62 and the compensation
    // is about 0.38.
    switch (limiterMode.Get())
    {
    case 1:
        output = float(1.0 / sum);
        break;
    case 2:
        factor = 1.0 / sum;
        break;
    default:
        break;
    }
    if (std::fabs(factor - BandThresholdFactor) >= 1e-10)
    {
        BandThresholdFactor = factor;
        changed = true;
    }
    if (std::fabs(double(output) - double(OutputScale)) >= 1e-10)
    {
        OutputScale = output;
        changed = true;
    }
    if (changed)
        for (int32_t i = 0; i < n; ++i)
            GetLimiterBand(i).SetProcessingUpdatePending();
    return changed;
}

void ZLimiterMBPlugin::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    // Must come before the base call, so that bands marked here are already pending when the block
    // is processed.
    UpdateBandOffsets();
    ZAudioPluginMB::ProcessBasicPlugin(inputs, outputs, n);
}

bool ZLimiterMBPlugin::RenameParameter(ZString& name)
{
    if (name == ZString("Threshold"))
    {
        name = ZString("Saturation - Threshold");
        return true;
    }
    return false;
}

double ZLimiterMBPlugin::GetOutputCeiling() const
{
    const ZAudioPlugin* master = GetMasterPlugin();
    return MasterEnabled && master != nullptr ? master->GetOutputCeiling() : -1.0;
}

void ZLimiterMBPlugin::Store(ZStoreContext& context)
{
    ZAudioPluginMB::Store(context);
    ZXMLNode& node = context.Node();
    double db = slope.GetCurrentValue();
    // The same call serves both directions, with db as the value written or the one read. The
    // fallback of -3.0 matches the default in DefineParameters.
    zstore::Double(context, kLimiterSlope, db, -3.0);
    if (context.IsSaving())
    {
        node.SetAttribute(kLimiterMode, ZVariant(limiterMode.FormatValue()));
        return;
    }
    slope.GetValue().Set(db);
    // Clamp before committing, so an out-of-range stored slope never becomes the effective one: 20
    // turns into 12.
    slope.GetValue().Clamp();
    slope.CommitEffective();
    if (const ZVariant* storedMode = node.FindAttribute(kLimiterMode))
    {
        const ZString text = storedMode->ToString();
        // The mode is matched by its text, so renaming an entry of kLimiterModeNames makes states
        // with the old text load as index 0. A state without the attribute leaves the mode as it
        // is.
        int32_t index = 0;
        for (int32_t i = 0; i < 3; ++i)
            if (text.EqualsNoCase(ZString(kLimiterModeNames[i])))
                index = i;
        limiterMode.Set(index);
    }
    SetProcessingUpdatePending();
}

ZAudioPlugin* CreateLimiterMBModule(ZModule& module)
{
    auto plugin = std::make_unique<ZLimiterMBPlugin>(module);
    plugin->GetClassSettings().lean = false;
    // Ownership passes to the caller.
    return plugin.release();
}
