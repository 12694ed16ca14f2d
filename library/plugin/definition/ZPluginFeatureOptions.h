#pragma once
// ZPluginFeatureOptions: the feature switches and counts that a top-level plug-in shares with every module of
// its graph (through the shared processing context), read from the product definition's attributes.
//
// Threads: written on the control thread during construction and parameter definition; read by module
// constructors and parameter definitions on the same thread.

#include <cstdint>

class ZXMLNode;

struct ZPluginFeatureOptions
{
    static constexpr int32_t kFieldCount = 21;
    // The definition keys, in field order.
    static const char* const kKeys[kFieldCount];

    uint8_t oscAutomateStepSequencer = 1;
    uint8_t oscAutomateCustomShape = 1;
    uint8_t oscAutomateTransform = 1;
    uint8_t oscAutomateShapeHarmonics = 1;
    uint8_t oscAutomateHarmonics = 1;
    uint8_t modulatorAutomateShape = 1;
    int32_t modularExMods = 4;
    int32_t modularExMPs = 32;
    uint8_t freeformEqAutomateShape = 1;
    uint8_t dynamicsAutomateCustomShape = 1;
    uint8_t dynamicsAutomateEq = 1;
    uint8_t deepverbAutomateTaps = 1;
    uint8_t deepverbAutomateMPRanges = 1;
    uint8_t quillonAutomateMPRanges = 1;
    uint8_t quillonAutomateFollowerEq = 1;
    uint8_t quillonAutomateFollowerTransform = 1;
    int32_t quillonModulators = 8;
    int32_t deepverbModulators = 8;
    uint8_t spectralDynamicsAutomateShapes = 1;
    uint8_t transientAutomateShapes = 1;
    uint8_t transformerAutomateShapes = 1;
    // The smart-interpolation pair (both written with the same value).
    int32_t smartInterpolation[2] = {32, 2048};

    // Every field from the definition's attribute of its key; an absent key gives 0 (1 for "ModularExMods").
    // Integers read as decimal text with an optional '-'; a switch keeps the low 8 bits.
    void LoadFromDefinition(ZXMLNode& definition);
};
