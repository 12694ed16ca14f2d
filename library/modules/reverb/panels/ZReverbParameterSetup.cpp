/*
 * Prepares panel parameters in one step: the numeric helpers write range, default and starting
 * value into the parameter's own value object before the names go to the owner. The update flag is
 * set last, after the registration call. Help supplies the expanded texts that callers pass in.
 */
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"

#include "library/core/containers/ZNamedRegistry.h"
#include "library/runtime/ZLibraryGlobals.h"

namespace ZReverbSetup
{
ZString Help(const char* resource)
{
    return ExpandTextResource(ZLibraryGlobals::Get().GetTextTable(), ZString(resource));
}

ZString Help(const char* resource, const char* appended) { return Help(resource) + ZString(appended); }

void Real(ZAudioPluginRoot* owner, ZValueParameter& p, double minimum, double maximum, double defaultValue,
          const ZString& name, const ZString& key, const ZString& help, bool update)
{
    // This is a reference into p, so the limits and the default are already in place when InitReal
    // runs.
    ZBoundDouble& v = p.GetValue();
    v.SetRange(minimum, maximum);
    v.SetDefault(defaultValue);
    v.Set(defaultValue);
    v.Clamp();
    p.InitReal(owner, name, key, help);
    p.SetFlagBits(ZParameter::kFlagUpdatesProcessing, update);
}

void Switch(ZAudioPluginRoot* owner, ZSwitchParameter& p, bool defaultState, const ZString& name, const ZString& key,
            const ZString& help, bool update)
{
    p.InitSwitch(owner, name, key, help, defaultState, 0, false);
    p.SetFlagBits(ZParameter::kFlagUpdatesProcessing, update);
}

void PanelSwitch(ZAudioPluginRoot* owner, ZPanelParameter& p, bool defaultState, const ZString& name,
                 const ZString& key, const ZString& help, bool update, uint32_t colour)
{
    // The trailing arguments differ from InitSwitch: here the fixed false comes before
    // defaultState. Both are bool, so swapping them would still compile.
    p.InitPanelSwitch(owner, name, key, help, false, defaultState);
    p.SetFlagBits(ZParameter::kFlagUpdatesProcessing, update);
    p.displayColour = colour;
}

void Integer(ZAudioPluginRoot* owner, ZIntegerParameter& p, int32_t minimum, int32_t maximum, int32_t defaultValue,
             const ZString& name, const ZString& key, const ZString& help, bool update)
{
    ZBoundInt& v = p.GetValue();
    v.SetRange(minimum, maximum);
    v.SetDefault(defaultValue);
    v.Set(defaultValue);
    v.Clamp();
    p.SetNames(owner, name, key, help);
    // Integer is the one helper here that also sets the immediate flag.
    p.SetFlagBits(ZParameter::kFlagImmediate, true);
    p.SetFlagBits(ZParameter::kFlagUpdatesProcessing, update);
}

void Choice(ZAudioPluginRoot* owner, ZListParameter& p, int32_t defaultIndex, const ZString& name, const ZString& key,
            const ZString& help, bool update)
{
    p.InitChoice(owner, name, key, help, defaultIndex);
    p.SetFlagBits(ZParameter::kFlagUpdatesProcessing, update);
}

void SetValueNow(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    // The effective value is committed after clamping and before the change is announced, so a
    // listener that reads it sees the new value.
    p.CommitEffective();
    p.FireValueChanged();
}
}  // namespace ZReverbSetup
