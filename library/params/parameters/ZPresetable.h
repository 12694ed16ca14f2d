#pragma once
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZWatchList.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/values/ZGuiSeams.h"

#include <cstdint>

// The serialisable root of plug-ins, modulators and settings objects: a name read from a preset element,
// preset store and load, a randomise hook and the class serialiser that loads or saves the object.
class ZPresetable : public ZWatchList
{
public:
    ~ZPresetable() override = default;

    // The element's "name", or "Unnamed preset".
    virtual ZString LoadName(ZXMLNode& element);
    // Names the preset: silent returns true at once; otherwise the proposed name (or "Preset " + index + 1)
    // and the element's "info" are offered to the user until a name is confirmed (written to "name" and
    // "info") or the dialog is cancelled (false).
    virtual bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                             const ZString& proposedName);
    virtual bool LoadPreset(ZXMLNode&) { return false; }
    virtual void Randomize() {}
    // Loads or saves the object in the context (bidirectional by the context's flags).
    virtual void Store(ZStoreContext&) {}
};

// A presetable whose preset is exactly its class serialiser (the envelope generator, the tuner settings,
// the channel settings): StorePreset names the preset and then saves with long keys; LoadPreset loads.
class ZSerializerPresetable : public ZPresetable
{
public:
    // False (nothing stored) when naming was cancelled.
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override;
    // Always true; the serialiser decides what missing attributes mean.
    bool LoadPreset(ZXMLNode& element) override;
};
