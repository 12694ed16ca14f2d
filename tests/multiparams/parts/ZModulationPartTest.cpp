#include "library/multiparams/parts/ZModulationPart.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/plugin/config/ZPluginConfiguration.h"
#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::TargetPlugin;

namespace
{
// Counts the range hook.
class CountingPart : public ZModulationPart
{
public:
    using ZModulationPart::ZModulationPart;
    void OnRangeProxyChanged() override { ++changes; }
    int32_t changes = 0;
};
}

TEST(ZRangeProxyParameter, CreatedAndDeletedByTheFlagAndTheOption)
{
    TargetPlugin plugin(1);
    CountingPart part(&plugin);
    EXPECT_FALSE(part.HasRangeProxies());
    EXPECT_FALSE(part.UpdateRangeParameters());
    part.ParameterRangesEnabled = true;
    ASSERT_TRUE(part.UpdateRangeParameters());
    EXPECT_FALSE(part.UpdateRangeParameters());
    int32_t visible = 0;
    for (int32_t n = 0; n < ZRangeProxyParameter::kLinkCount; ++n)
        for (int32_t j = 0; j < ZRangeProxyParameter::kRangeCount; ++j)
        {
            ZRangeProxyParameter* proxy = part.GetRangeProxy(n, j);
            ASSERT_NE(proxy, nullptr);
            visible += proxy->HasFlag(ZParameter::kFlagHostVisible) ? 1 : 0;
            EXPECT_TRUE(proxy->HasFlag(ZParameter::kFlagImmediate));  // never forwarded on the audio thread
            EXPECT_EQ(proxy->GetNameLengthLimit(), n >= 4 ? 120000 : 0);
            const std::string name = "Parameter " + std::to_string(n + 1) + " " +
                                     (j == 0   ? "Value"
                                      : j == 1 ? "MaxValue"
                                               : "Range");
            EXPECT_EQ(proxy->GetName(false).ToUTF8String(), name);
            EXPECT_EQ(proxy->GetShortName().ToString().ToUTF8String(), name);
            EXPECT_FALSE(proxy->HasFlag(ZParameter::kFlagStored));
        }
    EXPECT_EQ(visible, 12);
    EXPECT_EQ(part.GetRangeProxy(0, 0)->GetName(false).ToUTF8String(), "Parameter 1 Value");
    EXPECT_EQ(part.GetRangeProxy(7, 1)->GetName(false).ToUTF8String(), "Parameter 8 MaxValue");
    EXPECT_EQ(part.GetRangeProxy(2, 2)->GetName(false).ToUTF8String(), "Parameter 3 Range");
    EXPECT_EQ(part.GetRangeProxy(8, 0), nullptr);
    part.ParameterRangesEnabled = false;
    EXPECT_TRUE(part.UpdateRangeParameters());
    EXPECT_FALSE(part.HasRangeProxies());

    // The "ACM" option asks for them in every part.
    ZPluginConfigurationFlags flags;
    flags.acm = 1;
    ZPluginConfiguration::OverrideForTesting(flags);
    CountingPart withOption(&plugin);
    EXPECT_TRUE(withOption.HasRangeProxies());
    ZPluginConfiguration::OverrideForTesting(ZPluginConfigurationFlags{});
}

TEST(ZRangeProxyParameter, ForwardsToTheLinkOrDoesNothing)
{
    TargetPlugin plugin(1);
    CountingPart part(&plugin);
    part.ParameterRangesEnabled = true;
    part.UpdateRangeParameters();
    ZParameterRange& link = part.AddLink();
    link.Range.GetValue().Set(0.25);

    ZRangeProxyParameter& range = *part.GetRangeProxy(0, 2);
    EXPECT_DOUBLE_EQ(range.GetNormalized(), 0.25);
    EXPECT_TRUE(range.SetNormalized(0.75));
    EXPECT_DOUBLE_EQ(link.Range.GetCurrentValue(), 0.75);
    range.SetEffectiveNormalized(0.75);
    EXPECT_DOUBLE_EQ(link.Range.GetEffectiveValue(), 0.75);
    EXPECT_EQ(part.changes, 1);
    EXPECT_FALSE(range.GetValueText().IsEmpty());

    // The second link does not exist: no change, 0, empty texts.
    ZRangeProxyParameter& missing = *part.GetRangeProxy(1, 0);
    EXPECT_FALSE(missing.SetNormalized(0.5));
    EXPECT_EQ(missing.GetNormalized(), 0.0);
    EXPECT_TRUE(missing.GetValueText().IsEmpty());
    EXPECT_TRUE(missing.NormalizedToText(0.5).IsEmpty());
    EXPECT_EQ(missing.TextToNormalized(ZString("0.5")), 0.0);
}

TEST(ZRangeProxyParameter, AReentrantCallReturnsAtOnce)
{
    TargetPlugin plugin(1);
    CountingPart part(&plugin);
    part.ParameterRangesEnabled = true;
    part.UpdateRangeParameters();
    ZParameterRange& link = part.AddLink();
    ZRangeProxyParameter& value = *part.GetRangeProxy(0, 0);
    link.Value.GetValue().Set(0.3);
    // The target's change comes back into the proxy: the inner call finds the proxy busy.
    struct Echo : ZWatchList
    {
        explicit Echo(ZRangeProxyParameter* p) : proxy(p) {}
        ZRangeProxyParameter* proxy;
        int32_t calls = 0;
        double seen = -1;
        void OnChanged(ZParameterEventPayload*)
        {
            ++calls;
            seen = proxy->GetNormalized();
        }
    } echo(&value);
    link.Value.GetEffectiveChangedEvent().Connect(&echo, &Echo::OnChanged);
    value.SetEffectiveNormalized(0.4);
    EXPECT_EQ(echo.calls, 1);
    EXPECT_EQ(echo.seen, 0.0);
    EXPECT_DOUBLE_EQ(link.Value.GetEffectiveValue(), 0.4);
    EXPECT_DOUBLE_EQ(value.GetNormalized(), 0.3);  // free again
    link.Value.GetEffectiveChangedEvent().Disconnect(&echo);
}

TEST(ZModulationPart, LinkPresetsRoundTripAndAFailedLoadKeepsTheLinks)
{
    TargetPlugin plugin(2);
    ZParamLock part(&plugin);
    ZParameterRange& link = part.AddLink();
    link.ParameterName = "Mod - T1";
    link.Value.GetValue().Set(0.25);
    ZXMLNode preset(ZString("Preset"));
    ASSERT_TRUE(part.StorePreset(preset, 0, nullptr, true, ZString()));
    EXPECT_EQ(preset.GetChildCount(), 1);

    ZParamLock other(&plugin);
    EXPECT_TRUE(other.LoadPreset(preset));
    ASSERT_EQ(other.GetLinkCount(), 1);
    EXPECT_EQ(other.GetLink(0).ParameterName, ZString("Mod - T1"));
    EXPECT_EQ(other.GetLink(0).targetIndex.load(), 1);
    EXPECT_DOUBLE_EQ(other.GetLink(0).Value.GetCurrentValue(), 0.25);

    // A second link whose expression does not compile: the load ends and the part keeps its one link.
    ZXMLNode& bad = preset.AppendChild(ZString("Parameter"));
    bad.SetAttribute("ParameterName", ZVariant(ZString("Mod - T0")));
    bad.SetAttribute("ParameterExpressionEnabled", ZVariant(true));
    bad.SetAttribute("ParameterExpression", ZVariant(ZString("x+*(")));
    EXPECT_TRUE(other.LoadPreset(preset));
    ASSERT_EQ(other.GetLinkCount(), 1);
    EXPECT_EQ(other.GetLink(0).ParameterName, ZString("Mod - T1"));
}

namespace
{
struct LockRig
{
    LockRig() : plugin(3), lock(&plugin)
    {
        ZParameterRange& link = lock.AddLink();
        link.ParameterName = "Mod - T1";
        link.ResolveTarget();
    }
    void SetTarget(double v)
    {
        plugin.params[1]->SetNormalized(v);
        plugin.params[1]->SetEffectiveNormalized(v);
    }
    TargetPlugin plugin;
    ZParamLock lock;
};
}

TEST(ZParamLock, KeepsLockedValuesThroughALoadOnlyWhileEnabled)
{
    for (bool enabled : {true, false})
    {
        LockRig rig;
        rig.lock.Enabled = enabled;
        rig.SetTarget(0.3);
        rig.lock.CaptureLockedValues();
        rig.SetTarget(0.8);  // what the preset sets
        rig.lock.RestoreLockedValues();
        EXPECT_DOUBLE_EQ(rig.plugin.Target(1), enabled ? 0.3 : 0.8) << enabled;
        EXPECT_DOUBLE_EQ(rig.plugin.Effective(1), enabled ? 0.3 : 0.8) << enabled;
    }
}

TEST(ZParamLock, NestedLoadsRestoreOnceAfterTheOuterLoad)
{
    LockRig rig;
    rig.lock.Enabled = true;
    rig.SetTarget(0.3);
    rig.lock.CaptureLockedValues();
    rig.SetTarget(0.6);
    rig.lock.CaptureLockedValues();  // inner: nothing captured again
    rig.SetTarget(0.8);
    rig.lock.RestoreLockedValues();
    EXPECT_DOUBLE_EQ(rig.plugin.Target(1), 0.8);
    rig.lock.RestoreLockedValues();
    EXPECT_DOUBLE_EQ(rig.plugin.Target(1), 0.3);
}

TEST(ZParamLock, AMissingTargetIsKeptAndRestoresNothing)
{
    LockRig rig;
    ZParameterRange& missing = rig.lock.AddLink();
    missing.ParameterName = "Mod - Gone";
    missing.ResolveTarget();
    rig.lock.Enabled = true;
    rig.SetTarget(0.3);
    const double before[3] = {rig.plugin.Target(0), rig.plugin.Target(1), rig.plugin.Target(2)};
    rig.lock.CaptureLockedValues();
    rig.lock.RestoreLockedValues();
    EXPECT_EQ(rig.lock.GetLinkCount(), 2);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(rig.plugin.Target(i), before[i]) << i;

    ZXMLNode state(ZString("State"));
    ZStoreContext save{ZStoreContext::kSaving, &state};
    rig.lock.Store(save);
    ASSERT_TRUE(state.HasSubItem(ZString("ParamLock")));
    ZParamLock loaded(&rig.plugin);
    ZStoreContext load{0, &state};
    loaded.Store(load);
    EXPECT_TRUE(loaded.Enabled);
    ASSERT_EQ(loaded.GetLinkCount(), 2);
    EXPECT_EQ(loaded.GetLink(1).ParameterName, ZString("Mod - Gone"));
}

TEST(ZParamLock, AnEmptyDisabledLockLeavesNoElement)
{
    TargetPlugin plugin(1);
    ZParamLock lock(&plugin);
    ZXMLNode state(ZString("State"));
    ZStoreContext save{ZStoreContext::kSaving, &state};
    lock.Store(save);
    EXPECT_FALSE(state.HasSubItem(ZString("ParamLock")));
}

TEST(ZModulationPart, UnusedRangeProxiesAreReleased)
{
    // A plug-in that reports one row as modulated.
    class ModulatedPlugin : public TargetPlugin
    {
    public:
        ModulatedPlugin() : TargetPlugin(0) {}
        bool IsParameterModulated(int32_t row) const override { return row == modulatedRow; }
        int32_t modulatedRow = -1;
    } plugin;
    ZMultiParameterHost host(&plugin);
    host.CreateMultiParameters(1);
    ZMultiParameter& mp = host.Get(0);
    mp.ParameterRangesEnabled = true;
    EXPECT_TRUE(host.UpdateRangeParameters());
    EXPECT_FALSE(host.UpdateRangeParameters());
    host.ExposeSettingsAsParameters = true;
    host.RegisterParameters(plugin);
    plugin.modulatedRow = plugin.IndexOfParameter(mp.GetRangeProxy(3, 1));
    ASSERT_GE(plugin.modulatedRow, 0);
    host.ReleaseUnusedRangeParameters();
    EXPECT_TRUE(mp.ParameterRangesEnabled);
    plugin.modulatedRow = -1;
    host.ReleaseUnusedRangeParameters();
    EXPECT_FALSE(mp.ParameterRangesEnabled);
    plugin.ClearParameters();
    EXPECT_TRUE(host.UpdateRangeParameters());
    EXPECT_FALSE(mp.HasRangeProxies());
}
