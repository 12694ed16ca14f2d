#pragma once
// The value storage helpers of the settings stores: a value is written only when it differs from its
// default, a missing attribute loads the default, a loaded real value is clamped into its range.

#include "library/io/xml/ZStoreContext.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <cstdint>

namespace ZValueStore
{
// A real value (stored form of the class) as a double. Loading sets the value and the effective value.
void LoadStoreXML(ZStoreContext& context, ZValueParameter& parameter, const ZString& key, double defaultValue);
// The same under a key hashed once (a constexpr key: every link loads three values).
void LoadStoreXML(ZStoreContext& context, ZValueParameter& parameter, const ZXMLKey& key, double defaultValue);
// An on/off state as a bool.
void LoadStoreXML(ZStoreContext& context, ZSwitchParameter& parameter, const ZString& key, bool defaultState);
// An integer (list index, count) as a 32-bit integer; loaded values are taken as read, then clamped by
// the parameter's own range.
void LoadStoreXML(ZStoreContext& context, ZIntegerParameter& parameter, const ZString& key, int32_t defaultValue);

// Plain fields with the same rules.
void LoadStoreFlag(ZStoreContext& context, const ZString& key, bool& field, bool defaultValue);
// The same under a key hashed once (a constexpr key: the settings stores read thousands of flags per load).
void LoadStoreFlag(ZStoreContext& context, const ZXMLKey& key, bool& field, bool defaultValue);
void LoadStoreDouble(ZStoreContext& context, const ZString& key, double& field, double defaultValue);
void LoadStoreInteger(ZStoreContext& context, const ZString& key, int32_t& field, int32_t defaultValue);
void LoadStoreText(ZStoreContext& context, const ZString& key, ZString& field);
}
