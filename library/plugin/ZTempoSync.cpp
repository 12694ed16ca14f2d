/*
 * Turns a note length and type into a rate in cycles per whole note, and that rate into a phase
 * increment for the host's tempo. Recalculate folds the controls into rate_, which Apply then
 * reads for each block, so a changed control takes effect only after Recalculate has run. Phase
 * stays out of the rate and is added in Apply. DefineParameters presents the controls the option
 * bits offer, and the same bits decide which of them count in the calculation and in Store.
 */
#include "library/plugin/ZTempoSync.h"

#include "library/core/strings/ZValueText.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr const char* kSyncLengthLabels[ZTempoSync::kLengthCount] = {
    "128", "64", "32", "16", "8", "4", "2", "1", "1 / 2", "1 / 4", "1 / 8", "1 / 16", "1 / 32", "1 / 64", "1 / 128"};
// Only the texts differ from the list above: index 9 reads "1 / 8" here, while Recalculate gives
// it the same rate of 4 with either list.
constexpr const char* kSyncAlternativeLengthLabels[ZTempoSync::kLengthCount] = {
    "64",    "32",    "16",     "8",      "4",      "2",       "1",      "1 / 2",
    "1 / 4", "1 / 8", "1 / 16", "1 / 32", "1 / 64", "1 / 128", "1 / 256"};
constexpr const char* kSyncTypeLabels[4] = {"Straight", "Triplets", "Dotted", "Tuplets"};
// Multiplies the rate, not the length: a factor of 1.5 fits three cycles into the time of two.
constexpr double kSyncTypeFactors[4] = {1.0, 1.5, 4.0 / 3.0, 1.25};

// The phase offset in cycles, shown in degrees with its percentage ("90° (25.0%)"), typed in degrees.
class ZSyncPhaseValue : public ZBoundDouble
{
public:
    ZSyncPhaseValue() : ZBoundDouble(ZValueBinding<double>(0.25), 0.0, 1.0) {}

protected:
    ZString FormatNumber(double value) const override
    {
        // Zero has a text of its own, without the decimal that the general form would show.
        if (std::fabs(value) < 1e-10)
            return ZString("0") + ZString(u"\u00b0") + ZString(" (0%)");
        return ZString::FromInteger(int64_t(std::nearbyint(value * 360.0))) + ZString(u"\u00b0") + ZString(" (") +
               ZString::FormatDouble(value * 100.0, 1) + ZString("%)");
    }
    ZParsedNumber<double> ParseNumber(const ZString& text) const override
    {
        // Typed degrees become cycles, so 90 gives 0.25; a number that is not finite is reported
        // as invalid.
        const double degrees = text.ToDouble();
        return {degrees / 360.0, std::isfinite(degrees)};
    }
};

// A free factor on the period, 0.5 .. 1.5 on a square taper (value = 0.5 + p^2).
class ZSyncModifyValue : public ZBoundDouble
{
public:
    // The origin lies at half the range, the value 1.0. On the square taper that is position
    // 0.707, while position 0.5 stands for 0.75.
    ZSyncModifyValue() : ZBoundDouble(ZValueBinding<double>(1.0), 0.5, 1.5) { SetOriginFraction(0.5); }
    // The inverse of UnshapePosition; the two must change together. A fraction slightly below 0
    // would make the root not a number, hence the max.
    double ShapePosition(double fraction) const override { return std::sqrt(std::max(fraction, 0.0)); }
    double UnshapePosition(double position) const override { return position * position; }

protected:
    ZString FormatNumber(double value) const override { return FormatPercent(value); }
};

// A stored number as a whole number inside lo .. hi (not a number: fallback).
int32_t HeldInside(double value, int32_t lo, int32_t hi, int32_t fallback)
{
    if (!std::isfinite(value))
        return fallback;
    // Clamping happens while the number is still a double, because converting one outside the
    // int32_t range is undefined. Infinities have already gone to the fallback with the test
    // above.
    return int32_t(std::clamp(std::nearbyint(value), double(lo), double(hi)));
}
}  // namespace

ZTempoSync::ZTempoSync(uint8_t options)
    : length(kSyncLengthLabels, kLengthCount, 9), type(kSyncTypeLabels, 4, 0),
      phase(std::make_unique<ZSyncPhaseValue>()), count(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(1), 1, 64)),
      modify(std::make_unique<ZSyncModifyValue>()), options_(options)
{
    // The defaults are index 9 and Straight with Count and Modify at 1, so a new object has a rate
    // of 4, one cycle per quarter note.
    Recalculate();
}

void ZTempoSync::DefineParameters(ZAudioPluginRoot* owner)
{
    // The panel name and the keys below are built from the suffix, so SetSuffix has to come before
    // this call.
    DefinePanel(owner);
    const ZString& panel = GetSuffix();
    if (Offers(kAlternativeLabels))
        length.GetValue().SetItems(kSyncAlternativeLengthLabels, kLengthCount);
    length.InitChoice(owner, ZString("Length"), ZString("synclength__") + panel,
                      ZString("<name>Length</name> defines the note length to be used."), 9);
    type.InitChoice(owner, ZString("Type"), ZString("synctype") + panel,
                    ZString("<name>Type</name> defines the note type, such as straight notes or triplets, to be used. "
                            "Together the <reference>Length</reference> and <reference>Type</reference> determine "
                            "the actual time/delay. <p><example>Example: '1/4 Straight' at 120 bpm = a delay of 500 "
                            "ms, '1/4 Triplet' at 160 bpm = a delay of 281.25 ms.</example>"),
                    0);
    int32_t offered = 0;
    if (Offers(kOfferPhase))
    {
        phase.InitReal(owner, ZString("Phase"), ZString("syncphase") + panel,
                       ZString("<name>Phase</name> defines the phase offset of the to-host synchronization."));
        ++offered;
    }
    if (Offers(kOfferModify))
    {
        modify.InitReal(owner, ZString("Modify"), ZString("syncmodify") + panel,
                        ZString("<name>Modify</name> lets you change the sync time, so that it may not be accurate "
                                "anymore. This can be very musical, since a little inaccuracy is generally quite "
                                "natural."));
        ++offered;
    }
    // Either bit offers Count, and it is counted once even when both are set, as in the default
    // options.
    if (Offers(kOfferCount | kOfferCountAlternative))
    {
        count.SetNames(owner, ZString("Count"), ZString("synccount") + panel,
                       ZString("<name>Count</name> defines the number of the units, hence multiplies of the sync "
                               "length."));
        ++offered;
    }
    // Length and Type are there in any case, so the offered controls make two to five in all: two
    // or four fill rows of two, three or five go in columns of three.
    columnCount_ = offered == 0 || offered == 2 ? 2 : 3;
}

void ZTempoSync::Recalculate()
{
    const int32_t index = std::clamp(length.GetIndex(), 0, kLengthCount - 1);
    // Each index step doubles the rate: index 7 gives 1, index 9 gives 4 and index 0 gives 1/128.
    // With index 9, Triplets and a Count of 3 the result is 4 x 1.5 / 3 = 2, one cycle per half
    // note.
    double rate = std::ldexp(1.0, index - 7);
    const int32_t t = type.GetIndex();
    if (t >= 1 && t <= 3)
        rate *= kSyncTypeFactors[t];
    if (Offers(kOfferCount | kOfferCountAlternative))
        rate /= std::max(count.GetCurrentValue(), 1);
    if (Offers(kOfferModify))
    {
        const double m = modify.GetCurrentValue();
        // A factor of zero, below zero or not a number is passed over as if it were 1, which keeps
        // the rate finite and positive.
        if (std::isfinite(m) && m > 0.0)
            rate /= m;
    }
    // The product is built in a local, so rate_ never holds a partial result.
    rate_ = rate;
}

// Without the option the offset is 0, not the 0.25 that the phase control holds by default.
double ZTempoSync::GetPhaseOffset() const { return Offers(kOfferPhase) ? phase.GetEffectiveValue() : 0.0; }

void ZTempoSync::Apply(const ZPluginTransport& transport, double& phaseOut, double& increment, double sampleRate) const
{
    // The comparisons are negated so that a tempo or sample rate that is not a number is turned
    // away too. A tempo of 0 passes and gives an increment of 0.
    if (!IsEnabled() || !(transport.tempo >= 0.0) || !(sampleRate > 0.0))
        return;
    // A whole note lasts 240 / tempo seconds. Rate 4 at 120 bpm and 48000 Hz gives 1 / 24000, a
    // cycle of half a second.
    increment = rate_ * transport.tempo / (sampleRate * 240.0);
    // The position counts quarter notes, and 0.25 turns them into whole notes: position 6 at rate
    // 4 with an offset of 0.25 gives 6.25. While stopped or before position 0 only the increment
    // is set.
    if ((transport.flags & 1) != 0 && transport.position >= 0.0)
        phaseOut = transport.position * 0.25 * rate_ + GetPhaseOffset();
}

void ZTempoSync::Store(const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        // Values equal to what the load takes for a missing attribute are left out, so the two
        // sets of defaults must stay the same.
        if (IsEnabled())
            node.SetAttribute(ZXMLKey("Enabled"), ZVariant(true));
        // A missing Length means index 7, not the constructor's 9: the default choice is therefore
        // written out, as 2.
        if (length.GetIndex() != kStoredLengthOffset)
            node.SetAttribute(ZXMLKey("Length"), ZVariant(int32_t(length.GetIndex() - kStoredLengthOffset)));
        if (type.GetIndex() != 0)
            node.SetAttribute(ZXMLKey("Type"), ZVariant(int32_t(type.GetIndex())));
        if (Offers(kOfferPhase) && std::fabs(phase.GetCurrentValue() - 0.25) >= 1e-10)
            node.SetAttribute(ZXMLKey("Phase"), ZVariant(phase.GetCurrentValue()));
        if (Offers(kOfferCount | kOfferCountAlternative) && count.GetCurrentValue() != 1)
            node.SetAttribute(ZXMLKey("Count"), ZVariant(count.GetCurrentValue()));
        if (Offers(kOfferModify) && std::fabs(modify.GetCurrentValue() - 1.0) >= 1e-10)
            node.SetAttribute(ZXMLKey("Modify"), ZVariant(modify.GetCurrentValue()));
        return;
    }
    // The cached attribute is the one HasAttribute has just found, so no other lookup may come
    // between the two calls.
    const auto read = [&](const char* key, double absent)
    { return node.HasAttribute(ZXMLKey(ZString(key))) ? node.GetCachedAttribute().ToDouble() : absent; };
    bool enabled = false;
    if (const ZVariant* attribute = node.FindAttribute(ZXMLKey("Enabled")))
    {
        // Numbers against 0; the texts "true" and "false" in any case as themselves.
        const ZVariant& value = *attribute;
        const ZString text = value.GetType() == ZVariant::kText ? value.ToString() : ZString();
        enabled = text.EqualsNoCase(ZString("true")) || (!text.EqualsNoCase(ZString("false")) && value.ToBool());
    }
    GetPanel().SetNormalized(enabled ? 1.0 : 0.0);
    // A stored 2 becomes index 9; a stored 20 would be 27 and is held at 14.
    length.GetValue().Set(
        HeldInside(read("Length", 0.0) + kStoredLengthOffset, 0, kLengthCount - 1, kStoredLengthOffset));
    type.GetValue().Set(HeldInside(read("Type", 0.0), 0, 3, 0));
    if (Offers(kOfferPhase))
    {
        const double value = read("Phase", 0.25);
        phase.GetValue().Set(std::isfinite(value) ? value : 0.25);
        phase.GetValue().Clamp();
        // GetPhaseOffset reads the effective value, so it has to follow the loaded one at once.
        phase.StoreEffective(phase.GetCurrentValue());
    }
    if (Offers(kOfferCount | kOfferCountAlternative))
        count.GetValue().Set(HeldInside(read("Count", 1.0), 1, 64, 1));
    if (Offers(kOfferModify))
    {
        const double value = read("Modify", 1.0);
        modify.GetValue().Set(std::isfinite(value) ? value : 1.0);
        modify.GetValue().Clamp();
        modify.StoreEffective(modify.GetCurrentValue());
    }
    // Comes last because the rate depends on several of the values just loaded.
    Recalculate();
}
