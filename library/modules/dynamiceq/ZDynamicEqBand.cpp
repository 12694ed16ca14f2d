/*
 * Holds the defaults of a band and its dynamics, converts between width position and filter
 * quality, and moves bands to and from XML. Control runs from the list's two store forms through
 * the band's Store to the Store of its dynamics, all writing into the same band element. One Store
 * function serves both directions, with the context telling whether it saves or loads, so a
 * field's key and default stand in one place. X, Y, Q and Depth exist as targets and as applied
 * copies; code here that loads, resets or clamps them ends with SyncApplied so that the two agree.
 */
#include "library/modules/dynamiceq/ZDynamicEqBand.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/core/strings/ZValueText.h"
#include "library/dsp/eq/ZEqBand.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

// The index is the type code, so the order must match the enum in ZDynamicEqBand. States hold the
// name and not the code: a renamed entry is no longer found in older states, and such a band loads
// as kPeak.
const char* const ZDynamicEqBand::kTypeNames[kTypeCount] = {
    "Peak",        "PeakAnalog", "BandShelfHO", "BandShelfOrderHO", "LowShelfHO",
    "HighShelfHO", "LowShelf",   "HighShelf",   "LowSlope",         "HighSlope",
    "BandPass",    "Notch",      "LowPass",     "HighPass",         "AllPass"};
const char* const ZBandDynamics::kModeNames[3] = {"Filtered compensated", "Filtered", "Entire spectrum"};
const char* const ZBandDynamics::kShapeNames[3] = {"Linear", "Squared", "Logarithmic"};
ZBandDynamics::GainShapeStore ZBandDynamics::gainShapeStore = nullptr;

namespace
{
constexpr double kDefaultStoredQ = 19.292893218813454;  // 19.95 x^(1/4) of the default position

// The table is built on the first call, when kTypeNames is certain to be ready; a local static is
// also initialised once only, even if several threads load at the same time.
ZKeywordTable<15>& TypeTable()
{
    static ZKeywordTable<15> table(ZDynamicEqBand::kTypeNames);
    return table;
}
ZKeywordTable<3>& ModeTable()
{
    static ZKeywordTable<3> table(ZBandDynamics::kModeNames);
    return table;
}
ZKeywordTable<3>& ShapeTable()
{
    static ZKeywordTable<3> table(ZBandDynamics::kShapeNames);
    return table;
}

// A name from a table: saved when not the default code; loaded as absentCode when missing and as
// unknownCode when empty or not in the table.
template <int32_t N>
void StoreName(const ZStoreContext& c, const ZXMLKey& key, int32_t& value, ZKeywordTable<N>& table, int32_t absentCode,
               int32_t unknownCode)
{
    ZXMLNode& node = c.Node();
    if (c.IsSaving())
    {
        // Code 0 and codes outside the table write nothing, so the next load gives them
        // absentCode. A caller must therefore pass 0 as absentCode if code 0 is to survive a save
        // and a load.
        if (value != 0 && value >= 0 && value < N)
            node.SetAttribute(key, ZVariant(table.GetKeywordString(value)));
        return;
    }
    const ZVariant* stored = node.FindAttribute(key);
    if (stored == nullptr)
    {
        value = absentCode;
        return;
    }
    const ZString text = stored->ToString();
    // Empty text is not looked up; it counts as unknown, which is different from a missing
    // attribute.
    const int32_t found = text.IsEmpty() ? -1 : table.Find(text);
    value = found >= 0 ? found : unknownCode;
}

constexpr ZXMLKey kQKey("q");
constexpr ZXMLKey kTypeKey("type");
constexpr ZXMLKey kOrderKey("Order");
// The bands' field keys, hashed once at compile time instead of at each band's save and load.
constexpr ZXMLKey kDynamicsEnabledKey("Dynamics.Enabled");
constexpr ZXMLKey kDynamicsDepthKey("Dynamics.Depth");
constexpr ZXMLKey kDynamicsAttackKey("Dynamics.Attack");
constexpr ZXMLKey kDynamicsReleaseKey("Dynamics.Release");
constexpr ZXMLKey kDynamicsRMSLengthKey("Dynamics.RMSLength");
constexpr ZXMLKey kDynamicsPeakHoldKey("Dynamics.PeakHold");
constexpr ZXMLKey kDynamicsThresholdKey("Dynamics.Threshold");
constexpr ZXMLKey kDynamicsLevelGainKey("Dynamics.LevelGain");
constexpr ZXMLKey kDynamicsLinkChannelsKey("Dynamics.LinkChannels");
constexpr ZXMLKey kDynamicsDetectorDelayKey("Dynamics.DetectorDelay");
constexpr ZXMLKey kDynamicsTransientKey("Dynamics.Transient");
constexpr ZXMLKey kDynamicsModeKey("Dynamics.Mode");
constexpr ZXMLKey kDynamicsShapeKey("Dynamics.Shape");
constexpr ZXMLKey kDynamicsInputMeasurementKey("Dynamics.InputMeasurement");
constexpr ZXMLKey kDynamicsSideChainKey("Dynamics.SideChain");
constexpr ZXMLKey kDynamicsBandPassEnabledKey("Dynamics.BandPassEnabled");
constexpr ZXMLKey kDynamicsHighPassKey("Dynamics.HighPass");
constexpr ZXMLKey kDynamicsHighPassQKey("Dynamics.HighPassQ");
constexpr ZXMLKey kDynamicsLowPassKey("Dynamics.LowPass");
constexpr ZXMLKey kDynamicsLowPassQKey("Dynamics.LowPassQ");
constexpr ZXMLKey kDynamicsGainShapeEnabledKey("Dynamics.GainShapeEnabled");
constexpr ZXMLKey kDynamicsGainShapeShiftKey("Dynamics.GainShapeShift");
constexpr ZXMLKey kDynamicsGainShapeScaleKey("Dynamics.GainShapeScale");
constexpr ZXMLKey kDynamicsLinkGridEnabledKey("Dynamics.LinkGridEnabled");
constexpr ZXMLKey kDynamicsHarmonicsByFundamentalKey("Dynamics.HarmonicsByFundamental");
constexpr ZXMLKey kXKey("X");
constexpr ZXMLKey kYKey("Y");
constexpr ZXMLKey kEnabledKey("Enabled");
constexpr ZXMLKey kHarmonicsDepthKey("Harmonics.Depth");
constexpr ZXMLKey kHarmonicsMaxCountKey("Harmonics.MaxCount");
constexpr ZXMLKey kHarmonicsSemitonesKey("Harmonics.Semitones");
constexpr ZXMLKey kHarmonicsLinearKey("Harmonics.Linear");
constexpr ZXMLKey kLKey("L");
constexpr ZXMLKey kRKey("R");
constexpr ZXMLKey kMuteKey("Mute");
}

// Position 0 gives quality 20 and position 1 gives 0.05; 0.0625 has the fourth root 0.5 and gives
// 20 - 9.975 = 10.025. A negative position is raised to 0 because pow with a fractional exponent
// would return NaN for it.
double ZEqQPosition::ToQ(double x) { return 20.0 - 19.95 * std::pow(std::max(x, 0.0), 0.25); }

double ZEqQPosition::FromQ(double q)
{
    // The final clamp would let NaN through, so it is caught first.
    if (std::isnan(q))
        return kDefault;
    const double b = (q - 20.0) / 19.95;
    // Undoes ToQ: 10.025 gives b = -0.5 and 0.0625 again. A quality of 0 gives b of about -1.0025
    // and a fourth power just above 1, which the clamp brings back to 1.
    return std::clamp(b * b * b * b, 0.0, 1.0);
}

void ZLinkGrid::SetSize(int32_t rows, int32_t columns)
{
    // A negative count would turn into a huge size_t in the resize below, so it becomes an empty
    // grid instead.
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    rows_.resize(size_t(rows));
    for (auto& row : rows_)
        row.resize(size_t(columns), 1.0f);
}

void ZLinkGrid::Fill(float value)
{
    for (auto& row : rows_)
        std::fill(row.begin(), row.end(), value);
}

void ZBandDynamics::Reset(double defaultQ)
{
    Enabled = true;
    // The link to the band is dropped too and has to be set again before anything follows it.
    Band = nullptr;
    Depth = Attack = Release = 0.0;
    RMSLength = PeakHold = 0.002;
    Threshold = LevelGain = 0.0;
    LinkChannels = 1.0;
    Mode = 0;
    Shape = 1;
    DetectorDelay = Transient = 0.0;
    InputMeasurement = SideChain = false;
    HighPass = ZEqPointList::kMinX;
    HighPassQ = defaultQ;
    LowPass = ZEqPointList::kMaxX;
    LowPassQ = defaultQ;
    BandPassEnabled = false;
    // The straight line from (MinX, 0) to (MaxX, 1) is the graph editors' to draw in; an empty curve stands for
    // it until they are built.
    GainShape.ClearPoints();
    GainShape.AdvanceChangeCounter();
    GainShapeEnabled = false;
    GainShapeShift = 0.0;
    GainShapeScale = 1.0;
    LinkGridEnabled = false;
    LinkGrid.SetSize(2, 2);
    // SetSize keeps the cells that already exist, so weights from earlier use would survive
    // without this fill.
    LinkGrid.Fill(1.0f);
    HarmonicsByFundamental = false;
}

void ZBandDynamics::Store(const ZStoreContext& c, double defaultQ)
{
    zstore::Bool(c, kDynamicsEnabledKey, Enabled, true);
    zstore::Double(c, kDynamicsDepthKey, Depth, 0.0);
    zstore::Double(c, kDynamicsAttackKey, Attack, 0.0);
    zstore::Double(c, kDynamicsReleaseKey, Release, 0.0);
    zstore::Double(c, kDynamicsRMSLengthKey, RMSLength, 0.002);
    zstore::Double(c, kDynamicsPeakHoldKey, PeakHold, 0.002);
    zstore::Double(c, kDynamicsThresholdKey, Threshold, 0.0);
    zstore::Double(c, kDynamicsLevelGainKey, LevelGain, 0.0);
    zstore::Double(c, kDynamicsLinkChannelsKey, LinkChannels, 1.0);
    zstore::Double(c, kDynamicsDetectorDelayKey, DetectorDelay, 0.0);
    zstore::Double(c, kDynamicsTransientKey, Transient, 0.0);
    StoreName(c, kDynamicsModeKey, Mode, ModeTable(), 0, 0);
    // A new band has shape 1, yet a missing attribute must load as 0: StoreName leaves out code 0,
    // so "Linear" is stored as no attribute at all, while "Squared" is written by name. An unknown
    // name gives 1.
    StoreName(c, kDynamicsShapeKey, Shape, ShapeTable(), 0, 1);
    zstore::Bool(c, kDynamicsInputMeasurementKey, InputMeasurement, false);
    zstore::Bool(c, kDynamicsSideChainKey, SideChain, false);
    zstore::Bool(c, kDynamicsBandPassEnabledKey, BandPassEnabled, false);
    zstore::Double(c, kDynamicsHighPassKey, HighPass, ZEqPointList::kMinX);
    zstore::Double(c, kDynamicsHighPassQKey, HighPassQ, defaultQ);
    zstore::Double(c, kDynamicsLowPassKey, LowPass, ZEqPointList::kMaxX);
    zstore::Double(c, kDynamicsLowPassQKey, LowPassQ, defaultQ);
    zstore::Bool(c, kDynamicsGainShapeEnabledKey, GainShapeEnabled, false);
    // The switch has to be stored before this test, since on loading the value just read decides
    // whether the dependent fields are read. With the switch off, a load leaves the shift, scale
    // and curve as they were.
    if (GainShapeEnabled)
    {
        zstore::Double(c, kDynamicsGainShapeShiftKey, GainShapeShift, 0.0);
        zstore::Double(c, kDynamicsGainShapeScaleKey, GainShapeScale, 1.0);
        ZXMLNode missing;
        ZXMLNode& shape = StoreChildOf(c, c.Node(), ZString("DynamicGainShape"), missing);
        if (gainShapeStore)
            gainShapeStore(GainShape, c.For(shape));
    }
    zstore::Bool(c, kDynamicsLinkGridEnabledKey, LinkGridEnabled, false);
    if (LinkGridEnabled)
    {
        // The grid's size is not stored; the loops follow its present size, which Reset sets to 2
        // x 2, so it must be set before a load.
        for (int32_t r = 0; r < LinkGrid.GetRowCount(); ++r)
            for (int32_t col = 0; col < LinkGrid.GetColumnCount(r); ++col)
            {
                // Row and column are joined without a separator, so row 0, column 1 is
                // "LinkGrid01". The names are unique while both indexes have one digit.
                const ZString name = ZString("LinkGrid") + ZString::FromInteger(r) + ZString::FromInteger(col);
                const ZXMLKey key(name);
                float& cell = LinkGrid.At(r, col);
                if (c.IsSaving())
                {
                    if (std::fabs(double(cell) - 1.0) >= 1e-10)
                        c.Node().SetAttribute(key, ZVariant(cell));
                }
                else
                {
                    const ZVariant* stored = c.Node().FindAttribute(key);
                    // A cell left out by the save was 1.0, so a missing one is set to 1.0 instead
                    // of keeping the weight the band had before.
                    cell = stored != nullptr ? float(stored->ToDouble()) : 1.0f;
                }
            }
    }
    zstore::Bool(c, kDynamicsHarmonicsByFundamentalKey, HarmonicsByFundamental, false);
}

// HarmonicOn has no initialiser of its own and the link grid starts without cells, so both get
// their contents here. SyncApplied comes last because it copies the depth that Reset sets.
ZDynamicEqBand::ZDynamicEqBand()
{
    std::fill(std::begin(HarmonicOn), std::end(HarmonicOn), true);
    Dynamics.Reset(ZEqQPosition::kDefault);
    SyncApplied();
}

// Takes the targets over at once, without any transition. A new field with an applied copy has to
// be added here, or loads and resets would leave its old applied value in force.
void ZDynamicEqBand::SyncApplied()
{
    AppliedX = X;
    AppliedY = Y;
    AppliedQ = Q;
    AppliedDepth = Dynamics.Depth;
}

void ZDynamicEqBand::ResetToDefaults()
{
    Type = kPeak;
    Order = 5;
    Q = ZEqQPosition::kDefault;
    HarmonicsDepth = 0.0;
    HarmonicsMaxCount = 16;
    HarmonicsSemitones = 12.0;
    std::fill(std::begin(HarmonicOn), std::end(HarmonicOn), true);
    HarmonicsLinear = false;
    Left = Right = true;
    Mute = false;
    Dynamics.Reset(ZEqQPosition::kDefault);
    // X and Y are not reset, but their applied copies still jump to the present targets here.
    SyncApplied();
}

ZString ZDynamicEqBand::GetWidthText() const
{
    // The same stored position is shown in two ways: at the default width kPeak formats the
    // quality 0.7071, while kLowShelfHO formats the position 0.8746 as a percentage.
    const ZString width =
        WidthIsPercent(Type) ? FormatPercent(Q) : ZFormatter("{0;.2}").AppendDouble(ZEqQPosition::ToQ(Q)).GetText();
    return ZString("Q ") + width;
}

void ZDynamicEqBand::Store(const ZStoreContext& c)
{
    ZXMLNode& node = c.Node();
    zstore::Double(c, kXKey, X, 0.0);
    zstore::Double(c, kYKey, Y, 0.0);
    zstore::Bool(c, kEnabledKey, Enabled, true);
    if (c.IsSaving())
    {
        // Compares in units of quality, not position: the term on the left is 20 minus the
        // quality, so a width within 0.00001 of the default quality is left out. Position 0.0625
        // gives 9.975 against 19.2929 and is written as 10.025.
        if (std::fabs(19.95 * std::pow(std::max(Q, 0.0), 0.25) - kDefaultStoredQ) > 1e-5)
            node.SetAttribute(kQKey, ZVariant(ZEqQPosition::ToQ(Q)));
    }
    else
    {
        const ZVariant* stored = node.FindAttribute(kQKey);
        Q = stored != nullptr ? ZEqQPosition::FromQ(stored->ToDouble()) : ZEqQPosition::kDefault;
    }
    StoreName(c, kTypeKey, Type, TypeTable(), 0, 0);
    zstore::Int(c, kOrderKey, Order, 5);
    zstore::Double(c, kHarmonicsDepthKey, HarmonicsDepth, 0.0);
    zstore::Int(c, kHarmonicsMaxCountKey, HarmonicsMaxCount, 16);
    zstore::Double(c, kHarmonicsSemitonesKey, HarmonicsSemitones, 12.0);
    zstore::Bool(c, kHarmonicsLinearKey, HarmonicsLinear, false);
    zstore::Bool(c, kLKey, Left, true);
    zstore::Bool(c, kRKey, Right, true);
    zstore::Bool(c, kMuteKey, Mute, false);
    if (c.IsLoading())
    {
        // Stored values beyond what the design has rows or steps for are brought into range.
        Order = std::clamp(Order, 0, kMaxOrder);
        // Only NaN differs from itself; the clamp below would return it unchanged. X and Y are not
        // limited here, since their ranges belong to the list, which does it in ClampBands.
        if (!(HarmonicsSemitones == HarmonicsSemitones))
            HarmonicsSemitones = 12.0;
        HarmonicsSemitones = std::clamp(HarmonicsSemitones, 1.0, 48.0);
        HarmonicsMaxCount = std::clamp(HarmonicsMaxCount, 0, kHarmonicCount);
    }

    const ZString harmonicsName("Harmonics");
    ZXMLNode* harmonics = nullptr;
    if (c.IsSaving())
        harmonics = &node.SubItem(harmonicsName);
    else
        harmonics = node.FindSubItem(harmonicsName);
    if (harmonics)
    {
        if (c.IsSaving())
        {
            StoreFlagArray16(c.For(*harmonics), HarmonicOn, "Item", 0, true);
            // An element that received neither attributes nor children is removed again, so the
            // band carries no empty node. The pointer must not be used after this.
            if (harmonics->GetAttributeCount() == 0 && harmonics->GetChildCount() == 0)
                harmonics->Delete();
        }
        else
            LoadHarmonicSwitches(c.For(*harmonics));
    }
    Dynamics.Store(c, ZEqQPosition::kDefault);
    // Has to follow Dynamics.Store, because the applied depth is copied from the depth loaded
    // there.
    if (c.IsLoading())
        SyncApplied();
}

// Reads each switch from either of two forms: a child element "Item0" to "Item15" with a "value"
// attribute, or an attribute of that name on the node itself. The child wins; if it exists without
// "value", the attribute form is not consulted and the harmonic is on.
void ZDynamicEqBand::LoadHarmonicSwitches(const ZStoreContext& c)
{
    ZXMLNode& node = c.Node();
    const ZXMLKey valueKey("value");
    for (int32_t k = 0; k < kHarmonicCount; ++k)
    {
        const ZString name = ZString("Item") + ZString::FromInteger(k);
        const ZXMLKey key(name);
        ZString text;
        bool found = false;
        if (const ZXMLNode* item = node.FindSubItem(name))
        {
            // An item without "value" takes the default, so that the rest of the state still loads.
            if (const ZVariant* value = item->FindAttribute(valueKey))
            {
                text = value->ToString();
                found = true;
            }
        }
        else if (const ZVariant* value = node.FindAttribute(key))
        {
            text = value->ToString();
            found = true;
        }
        // Only the first character counts: "0" switches the harmonic off, "1" switches it on.
        // Empty text means off, whereas a switch that was not found is on.
        HarmonicOn[k] = found ? (!text.IsEmpty() && text.At(0) != u'0') : true;
    }
}

// Needs each minimum to be no greater than its maximum, as std::clamp requires. With the default
// range a Y of 30 dB becomes 24. The sync also moves the applied width and depth to their targets,
// not just the point.
void ZEqPointList::ClampBands()
{
    for (auto& band : bands)
    {
        band->X = std::clamp(band->X, MinX, MaxX);
        band->Y = std::clamp(band->Y, MinY, MaxY);
        band->SyncApplied();
    }
}

void ZEqPointList::StoreItems(const ZStoreContext& c, const ZString& elementName, bool clear)
{
    ZXMLNode& node = c.Node();
    if (c.IsSaving())
    {
        // Existing children stay, so saving twice into the same node would store the bands twice.
        for (auto& band : bands)
            band->Store(c.For(node.AppendChild(elementName)));
        return;
    }
    // Destroys the bands, so pointers to them held elsewhere end here. Without clear, the loaded
    // bands are added after the present ones.
    if (clear)
        bands.clear();
    for (ZXMLNode* child = node.GetFirstChild(); child; child = child->GetNext())
    {
        if (!child->GetName().EqualsNoCase(elementName))
            continue;
        // A fresh band starts from the constructor's defaults, so fields that the load leaves
        // alone, such as the gain shape while its switch is off, have defined values.
        auto band = std::make_unique<ZDynamicEqBand>();
        band->Store(c.For(*child));
        bands.push_back(std::move(band));
    }
}

int32_t ZEqPointList::StoreFixed(const ZStoreContext& c)
{
    ZXMLNode& node = c.Node();
    const ZString name("point");
    if (c.IsSaving())
    {
        node.ClearSubItems();
        for (auto& band : bands)
            band->Store(c.For(node.AppendChild(name)));
        return GetCount();
    }
    int32_t loaded = 0;
    // The number of bands never changes here. With four bands, two elements fill the first two and
    // the others are disabled below; of six elements only the first four are read. Children with
    // other names do not use up a band.
    for (ZXMLNode* child = node.GetFirstChild(); child && loaded < GetCount(); child = child->GetNext())
    {
        if (!child->GetName().EqualsNoCase(name))
            continue;
        bands[size_t(loaded)]->Store(c.For(*child));
        ++loaded;
    }
    // Bands without an element are only switched off; their other settings stay.
    for (int32_t i = loaded; i < GetCount(); ++i)
        bands[size_t(i)]->Enabled = false;
    // Runs after the loop because band->Store accepts X and Y outside the ranges; it covers the
    // disabled bands as well.
    ClampBands();
    return loaded;
}
