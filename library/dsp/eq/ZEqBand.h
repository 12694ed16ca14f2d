#pragma once
// One band of an equaliser: position, gain, width, filter type and harmonics as the user edits them, and the
// effective copies that automation and modulation write and the section design reads.

#include "library/dsp/eq/ZEqShapeGraph.h"

#include <cstdint>

class ZEqualizer;
class ZXMLNode;
struct ZStoreContext;

// The band's width w in 0 .. 1 against the quality factor Q = 20 - 19.95 w^(1/4).
namespace ZEqWidth
{
constexpr double kDefault = 0.8746168546108438;  // Q = 1/sqrt(2)
double ToQuality(double width);
// The width of a quality factor, clamped into [0.05, 20] first; a value that is not a number gives the default.
double FromQuality(double q);
}

// What the dynamic equaliser adds to a band; inactive elsewhere.
struct ZEqDynamics
{
    bool active = false;
    double dynamicGain = 0.0;  // dB
};

class ZEqBand
{
public:
    static constexpr int32_t kSwitchCount = 16;

    ZEqBand();
    virtual ~ZEqBand() = default;
    ZEqBand(const ZEqBand&) = delete;
    ZEqBand& operator=(const ZEqBand&) = delete;

    // Saves or loads the band's attributes and its "Harmonics" child. A load copies the edited values into the
    // effective ones. Malformed values fall back to their defaults; a switch given as a child element without
    // "value" throws the XML layer's required-attribute error.
    void Store(const ZStoreContext& context);
    // "X", "Y", "Enabled".
    void StorePosition(const ZStoreContext& context);
    // effective X, Y, width and dynamic gain = the edited values.
    void CopyToEffective();
    // Every field but the owner link back to its default.
    void ResetToDefaults();

    bool IsGainType() const { return type >= 0 && type <= 3; }

    bool selected = false;
    double x = 0.0;  // log10 Hz
    double y = 0.0;  // dB
    bool enabled = true;
    double width = ZEqWidth::kDefault;
    int32_t type = 0;  // ZFilterType 0 .. 10
    int32_t order = 0;  // types 4 .. 10: order + 1 cascaded sections
    bool left = true;
    bool right = true;
    bool mute = false;
    EqShapeGraphCurve shapeGraph;  // the band's own response
    double effectiveX = 0.0;
    double effectiveY = 0.0;
    double effectiveWidth = ZEqWidth::kDefault;
    double effectiveDynamicGain = 0.0;
    double harmonicsDepth = 0.0;  // gain factor from one harmonic to the next; 0: none
    int32_t harmonicsMaxCount = 16;
    double harmonicsSemitones = 12.0;
    bool sectionSwitches[kSwitchCount];  // switch k gates the (k + 2)-th section of the band
    bool harmonicsLinear = false;
    ZEqDynamics dynamics;
};

// Sixteen booleans stored under prefix + decimal(firstNumber + i): as attributes, or read from child elements of
// that name through their "value" attribute. Saved only where they differ from defaultValue.
void StoreFlagArray16(const ZStoreContext& context, bool flags[16], const char* prefix, int32_t firstNumber,
                      bool defaultValue);
