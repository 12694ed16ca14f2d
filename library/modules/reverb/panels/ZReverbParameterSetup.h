#pragma once
// Registration helpers shared by the reverb's panel definitions: each sets a parameter's range, default and
// current value, registers it with the owner in the call order and sets its update mark.

#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/parameters/ZTextListParameter.h"

#include <cstdint>

namespace ZReverbSetup
{
// The text resource of that name expanded; empty when the library holds none.
ZString Help(const char* resource);
// A help that is a resource followed by more text.
ZString Help(const char* resource, const char* appended);

void Real(ZAudioPluginRoot* owner, ZValueParameter& p, double minimum, double maximum, double defaultValue,
          const ZString& name, const ZString& key, const ZString& help, bool update);
void Switch(ZAudioPluginRoot* owner, ZSwitchParameter& p, bool defaultState, const ZString& name, const ZString& key,
            const ZString& help, bool update);
void PanelSwitch(ZAudioPluginRoot* owner, ZPanelParameter& p, bool defaultState, const ZString& name,
                 const ZString& key, const ZString& help, bool update, uint32_t colour);
void Integer(ZAudioPluginRoot* owner, ZIntegerParameter& p, int32_t minimum, int32_t maximum, int32_t defaultValue,
             const ZString& name, const ZString& key, const ZString& help, bool update);
void Choice(ZAudioPluginRoot* owner, ZListParameter& p, int32_t defaultIndex, const ZString& name, const ZString& key,
            const ZString& help, bool update);
// Sets a value parameter's value and effective value at once (loads, listeners and tests).
void SetValueNow(ZValueParameter& p, double value);
}  // namespace ZReverbSetup
