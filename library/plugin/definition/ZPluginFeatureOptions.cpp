/*
 * Fills the feature switches and counts from the attributes of the product definition. A key's
 * position in the name table selects its destination in two parallel pointer tables, one for byte
 * switches and one for integer counts, so all three must keep the same order.
 */
#include "library/plugin/definition/ZPluginFeatureOptions.h"

#include "library/io/xml/ZXMLNode.h"

const char* const ZPluginFeatureOptions::kKeys[kFieldCount] = {
    "OscAutomateStepSequencer",
    "OscAutomateCustomShape",
    "OscAutomateTransform",
    "OscAutomateShapeHarmonics",
    "OscAutomateHarmonics",
    "ModulatorAutomateShape",
    "ModularExMods",
    "ModularExMPs",
    "FreeformEqAutomateShape",
    "DynamicsAutomateCustomShape",
    "DynamicsAutomateEq",
    "DeepverbAutomateTaps",
    "DeepverbAutomateMPRanges",
    "QuillonAutomateMPRanges",
    "QuillonAutomateFollowerEq",
    "QuillonAutomateFollowerTransform",
    "QuillonModulators",
    "DeepverbModulators",
    "SpectralDynamicsAutomateShapes",
    "TransientAutomateShapes",
    "TransformerAutomateShapes",
};

// Overwrites the construction values of every keyed field: modularExMPs starts at 32 but becomes 0
// when its key is absent. The smartInterpolation pair has no key and is left alone.
void ZPluginFeatureOptions::LoadFromDefinition(ZXMLNode& definition)
{
    auto read = [&](int32_t index, int32_t absent)
    {
        const ZXMLKey key(kKeys[index]);
        const ZVariant* stored = definition.FindAttribute(key);
        return stored != nullptr ? stored->ToInt32() : absent;
    };
    // Null marks an index whose field is a count. Each index must be set in exactly one of the two
    // tables, because the loop dereferences counts wherever this one is null.
    uint8_t* switches[] = {&oscAutomateStepSequencer,
                           &oscAutomateCustomShape,
                           &oscAutomateTransform,
                           &oscAutomateShapeHarmonics,
                           &oscAutomateHarmonics,
                           &modulatorAutomateShape,
                           nullptr,
                           nullptr,
                           &freeformEqAutomateShape,
                           &dynamicsAutomateCustomShape,
                           &dynamicsAutomateEq,
                           &deepverbAutomateTaps,
                           &deepverbAutomateMPRanges,
                           &quillonAutomateMPRanges,
                           &quillonAutomateFollowerEq,
                           &quillonAutomateFollowerTransform,
                           nullptr,
                           nullptr,
                           &spectralDynamicsAutomateShapes,
                           &transientAutomateShapes,
                           &transformerAutomateShapes};
    int32_t* counts[] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &modularExMods, &modularExMPs,      nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,        &quillonModulators, &deepverbModulators,
        nullptr, nullptr, nullptr};
    for (int32_t i = 0; i < kFieldCount; ++i)
    {
        // Index 6 is "ModularExMods", the one key whose absence gives 1; inserting a key before it
        // means changing this number. Switches are not reduced to 0 or 1, so an attribute of 2 is
        // stored as 2.
        const int32_t value = read(i, i == 6 ? 1 : 0);
        if (switches[i] != nullptr)
            *switches[i] = uint8_t(value);
        else
            *counts[i] = value;
    }
}
