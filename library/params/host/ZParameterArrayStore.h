#pragma once
// The stores over a plug-in's parameter array (the defined parameters, in definition order): the "#" marker
// that tells a loader which form of parameter keys a node uses, and the switch of every parameter's
// owner-update option at once. ZAudioPluginRoot::Store and ZAudioPluginRoot::StoreParts (defined beside these)
// begin with the marker.
//
// Threads: the thread that stores or loads (the editor for group presets, the host's state call otherwise),
// under whatever locks the caller holds; nothing here takes a lock.

#include "library/io/xml/ZStoreContext.h"

class ZAudioPluginRoot;

// Saving: "#" = true on the context's node (every save writes it; parameters always save short keys).
// Loading: the short-key flag of the context becomes "#" as a boolean, false when absent (older nodes read
// "parameter" + key); the other flags stay.
void StoreShortFormMarker(ZStoreContext& context);

// Sets or clears, on every defined parameter in order, the option by which an effective change marks the owner
// for a processing update; the other options stay.
void SetNotifyOwnerOnChange(ZAudioPluginRoot& plugin, bool on);
