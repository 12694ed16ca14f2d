#pragma once
// ZModuleType: one module type the modular host can build, and ZModuleRenameTable, the host's text-to-text
// tables of alias type names and importable plug-in names.
//
// The built-in types (the nested modular hosts and the building blocks) bring their factories; the layers above
// (the product, the effect modules) install the factories of their types once at start-up with
// ZModuleType::InstallFactory. A type whose factory is not installed stays listed but builds nothing.

#include "library/core/containers/ZNamedRegistry.h"
#include "library/core/strings/ZString.h"
#include "library/runtime/ZModule.h"

#include <cstdint>
#include <memory>

class ZAudioPlugin;

// Builds a new module plug-in owned by the caller; throws ZException when it cannot.
using ZModuleTypeFactory = ZAudioPlugin* (*)(ZModule* module);

class ZModuleType
{
public:
    static constexpr int32_t kVariableInputs = -1;
    static constexpr int32_t kVariableOutputs = -2;

    // Empty type id -> short name; then empty display name -> type id.
    ZModuleType(const ZString& shortName, const ZString& typeId, const ZString& displayName, const ZString& category,
                ZModuleTypeFactory factory, int32_t inputPins, int32_t outputPins, bool slotFlag);

    const ZString& GetShortName() const { return shortName_; }
    const ZString& GetTypeId() const { return typeId_; }
    const ZString& GetDisplayName() const { return displayName_; }
    const ZString& GetCategory() const { return category_; }
    int32_t GetInputPins() const { return inputPins_; }
    int32_t GetOutputPins() const { return outputPins_; }
    bool GetSlotFlag() const { return slotFlag_; }
    ZModuleTypeFactory GetFactory() const { return factory_; }
    bool HasVariableInputs() const { return inputPins_ < 0; }
    bool HasVariableOutputs() const { return outputPins_ < 0; }

    // Builds a module of this type; throws "Module type {0} is not available." without a factory.
    ZAudioPlugin* Create(ZModule* module) const;

    // ---- Process-wide factories of the types built above this layer ----
    // Installs (or with null removes) the factory used for typeId by hosts constructed afterwards; returns the
    // previous one. Any thread; hosts read the table only in their constructor.
    static ZModuleTypeFactory InstallFactory(const ZString& typeId, ZModuleTypeFactory factory);
    static ZModuleTypeFactory FindInstalledFactory(const ZString& typeId);

private:
    ZString shortName_;
    ZString typeId_;
    ZString displayName_;
    ZString category_;
    int32_t inputPins_;
    int32_t outputPins_;
    bool slotFlag_;
    ZModuleTypeFactory factory_;
};

// Key -> value texts in 32 hashed buckets, each sorted by key (ASCII case and accents ignored). Filled once in
// the host's constructor, read-only afterwards: lookups take no lock.
class ZModuleRenameTable : public ZNamedTable<ZString>
{
public:
    ZModuleRenameTable() = default;
    ~ZModuleRenameTable() { Clear(); }

    // Inserts at the key's sorted place; duplicate keys are kept.
    void Add(const ZString& key, const ZString& value) { AddRecord(key, ZString(value)); }
    // The value of key, or null.
    const ZString* Find(const ZString& key) const
    {
        const Entry* entry = FindRecord(key);
        return entry != nullptr ? &entry->value : nullptr;
    }
    int32_t GetCount() const { return GetEntryCount(); }
    void Clear()
    {
        ClearRecords(true, [](ZString&) {});
    }
};
