#pragma once
// One band of the dynamic equaliser: its point on the graph, its filter, the channels it acts on, its harmonic
// copies and its dynamics settings; the band list with its ranges and its two stored forms.
//
// Bands are edited on the GUI thread and read by the unit set-up under the owner's processing lock.

#include "library/core/strings/ZString.h"
#include "library/io/envelope/ZEnvelope.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ZStoreContext;
class ZDynamicEqBand;

// The band's width x in 0 .. 1 against the filter quality Q = 20 - 19.95 x^(1/4).
namespace ZEqQPosition
{
constexpr double kDefault = 0.8746168546108438;  // Q = 1/sqrt(2)
double ToQ(double x);
// x = ((q - 20) / 19.95)^4 limited to 0 .. 1; a value that is not a number gives the default.
double FromQ(double q);
}

// Channel link weights: one row per channel, one column per channel.
class ZLinkGrid
{
public:
    // rows x columns; existing cells keep their values, new cells are 1.0.
    void SetSize(int32_t rows, int32_t columns);
    int32_t GetRowCount() const { return int32_t(rows_.size()); }
    int32_t GetColumnCount(int32_t row) const { return int32_t(rows_[size_t(row)].size()); }
    float& At(int32_t row, int32_t column) { return rows_[size_t(row)][size_t(column)]; }
    float At(int32_t row, int32_t column) const { return rows_[size_t(row)][size_t(column)]; }
    void Fill(float value);

private:
    std::vector<std::vector<float>> rows_;
};

class ZBandDynamics
{
public:
    static const char* const kModeNames[3];
    static const char* const kShapeNames[3];

    // Every field to its default; defaultQ becomes HighPassQ and LowPassQ.
    void Reset(double defaultQ);
    // The dynamics attributes of a band element (gain-shape and link-grid keys only while their switch is on).
    void Store(const ZStoreContext& context, double defaultQ);

    // The graph editors' store of the gain-shape envelope into its "DynamicGainShape" element; until they install
    // it the element is written and read without the curve's points.
    using GainShapeStore = void (*)(ZEnvelope& envelope, const ZStoreContext& context);
    static GainShapeStore gainShapeStore;

    // The longest RMS length, peak hold and detector delay (s): the detectors keep room for them.
    static constexpr double kMaxWindow = 1.0;

    bool Enabled = true;
    ZDynamicEqBand* Band = nullptr;  // set by the unit set-up
    double Depth = 0.0;  // dB
    double Attack = 0.0;  // s; 0 automatic
    double Release = 0.0;  // s; 0 automatic
    double RMSLength = 0.002;  // s
    double PeakHold = 0.002;  // s
    double Threshold = 0.0;  // square root of a linear amplitude
    double LevelGain = 0.0;  // dB
    double LinkChannels = 1.0;
    double DetectorDelay = 0.0;  // s
    double Transient = 0.0;
    ZLinkGrid LinkGrid;
    bool LinkGridEnabled = false;
    int32_t Mode = 0;  // 0 "Filtered compensated", 1 "Filtered", 2 "Entire spectrum"
    int32_t Shape = 1;  // 0 "Linear", 1 "Squared", 2 "Logarithmic"
    bool InputMeasurement = false;
    bool SideChain = false;
    double HighPass = 1.3010299956639813;  // log10 Hz
    double HighPassQ = ZEqQPosition::kDefault;
    double LowPass = 4.301029995663981;  // log10 Hz
    double LowPassQ = ZEqQPosition::kDefault;
    bool BandPassEnabled = false;
    ZEnvelope GainShape;
    bool GainShapeEnabled = false;
    double GainShapeShift = 0.0;
    double GainShapeScale = 1.0;
    bool HarmonicsByFundamental = false;
};

class ZDynamicEqualizer;

class ZDynamicEqBand
{
public:
    static constexpr int32_t kTypeCount = 15;
    static constexpr int32_t kHarmonicCount = 16;
    static const char* const kTypeNames[kTypeCount];
    // Type codes.
    enum : int32_t
    {
        kPeak = 0,
        kPeakAnalog,
        kBandShelfHO,
        kBandShelfOrderHO,
        kLowShelfHO,
        kHighShelfHO,
        kLowShelf,
        kHighShelf,
        kLowSlope,
        kHighSlope,
        kBandPass,
        kNotch,
        kLowPass,
        kHighPass,
        kAllPass,
    };
    // The largest order a band keeps: the Butterworth table's last row.
    static constexpr int32_t kMaxOrder = 9;

    ZDynamicEqBand();
    ZDynamicEqBand(const ZDynamicEqBand&) = delete;
    ZDynamicEqBand& operator=(const ZDynamicEqBand&) = delete;
    virtual ~ZDynamicEqBand() = default;

    // Saves or loads the band element. A load then copies the targets into the applied values.
    void Store(const ZStoreContext& context);
    // Filter, harmonics, channel, mute and dynamics fields to their defaults; X, Y, Enabled, Selected kept.
    void ResetToDefaults();
    void SyncApplied();
    // "Q " and the width text: the quality, or a percentage for the shelf types whose width is not a Q.
    ZString GetWidthText() const;
    static bool WidthIsPercent(int32_t type) { return type >= kBandShelfHO && type <= kHighShelfHO; }

    bool Selected = false;
    double X = 0.0;  // log10 Hz
    double Y = 0.0;  // dB
    bool Enabled = true;
    double Q = ZEqQPosition::kDefault;  // position 0 .. 1
    int32_t Type = kPeak;
    int32_t Order = 5;
    bool Left = true;
    bool Right = true;
    const void* HandleImage = nullptr;  // the owner's handle image; not owned
    bool Mute = false;
    ZDynamicEqualizer* ShapeOwner = nullptr;  // the equaliser whose shape graph shows the band
    double AppliedX = 0.0;
    double AppliedY = 0.0;
    double AppliedQ = ZEqQPosition::kDefault;
    double AppliedDepth = 0.0;
    double HarmonicsDepth = 0.0;
    int32_t HarmonicsMaxCount = 16;
    double HarmonicsSemitones = 12.0;  // 1 .. 48
    bool HarmonicOn[kHarmonicCount];
    bool HarmonicsLinear = false;
    ZBandDynamics Dynamics;

private:
    void LoadHarmonicSwitches(const ZStoreContext& context);
};

// The band list of the equaliser graph, with the ranges it keeps the bands in.
struct ZEqPointList
{
    static constexpr double kMinX = 1.3010299956639813;  // log10 20
    static constexpr double kMaxX = 4.301029995663981;  // log10 20000

    std::vector<std::unique_ptr<ZDynamicEqBand>> bands;
    double MinX = kMinX, MaxX = kMaxX, MinY = -24.0, MaxY = 24.0;

    int32_t GetCount() const { return int32_t(bands.size()); }
    ZDynamicEqBand& operator[](int32_t i) { return *bands[size_t(i)]; }
    void ClampBands();
    // Variable form: saving appends one element per band; loading (after deleting every band when clear is set)
    // makes one band per element of that name. The caller clamps.
    void StoreItems(const ZStoreContext& context, const ZString& elementName, bool clear);
    // Fixed form under "point": saving replaces every child; loading fills the existing bands in order,
    // disables the ones without an element and clamps. Returns the bands written or loaded.
    int32_t StoreFixed(const ZStoreContext& context);
};
