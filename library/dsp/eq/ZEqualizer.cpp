/*
 * Turns band and cut settings into filter sections. SetupBands builds the band list, points each
 * band's graph at this equaliser, copies the edited values to the effective ones and re-binds
 * parameters last. AddBandSections reads those effective values and appends one band's sections to
 * a list whose fill count the caller carries along. Update designs only the two cut cascades. Both
 * designs use the stored sample rate, so a new rate has to go through Prepare first.
 */
#include "library/dsp/eq/ZEqualizer.h"

#include "library/dsp/filters/ZButterworth.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/dsp/filters/ZOversamplerChannel.h"

#include <cmath>

// The position is the slope number that DesignCut reads and the text is what documents store, so
// reordering or renaming entries changes the meaning of saved settings.
const char* const ZEqualizer::kHighPassSlopeNames[12] = {"Off",   "HP 6",  "HP 12", "HP 24", "HP 36",  "HP 48",
                                                         "HP 60", "HP 72", "HP 84", "HP 96", "HP 108", "HP 120"};
const char* const ZEqualizer::kLowPassSlopeNames[12] = {"Off",   "LP 6",  "LP 12", "LP 24", "LP 36",  "LP 48",
                                                        "LP 60", "LP 72", "LP 84", "LP 96", "LP 108", "LP 120"};

ZKeywordTable<12>& ZEqualizer::HighPassSlopes()
{
    static ZKeywordTable<12> table(kHighPassSlopeNames);
    return table;
}

ZKeywordTable<12>& ZEqualizer::LowPassSlopes()
{
    static ZKeywordTable<12> table(kLowPassSlopeNames);
    return table;
}

namespace
{
constexpr double kSqrtHalf = 0.7071067811865476;
constexpr int32_t kMaxSlope = 11;

// The partner types of the listen form: a low-pass band is heard through its complement.
int32_t ListenPartner(int32_t type)
{
    switch (type)
    {
    case 4:
        return 5;
    case 5:
        return 4;
    case 6:
        return 7;
    case 7:
        return 6;
    default:
        return type;
    }
}

// Reshapes a band gain by the gain curve s (-1 .. 1); 0 and +-24 dB stay in place.
double CurvedGain(double g, double s)
{
    const double x = std::fabs(g) / 24.0;
    double h;
    // Works on x, the share of 24 dB. A positive s blends the straight line with x^4, a negative
    // one with 1 - (1 - x)^4. For 12 dB, x is 0.5: s = 1 gives 0.0625 or 1.5 dB, s = -1 gives
    // 0.9375 or 22.5 dB.
    if (s > 0.0)
        h = (1.0 - s) * x + s * x * x * x * x;
    else
        h = s * x * x * x * x - 4.0 * s * x * x * x + 6.0 * s * x * x + (1.0 - 3.0 * s) * x;
    return (g < 0.0 ? -24.0 : 24.0) * h;
}

// Every append makes the list hold exactly the sections in use plus the new one, unless the caller has sized
// it for a group (trim off).
void AppendSection(ZEqSectionList& list, int32_t& fill, ZEqBand& band, int32_t type, double gainDb, double frequency,
                   double sampleRate, double q, bool trim = true)
{
    if (trim || list.GetCount() < fill + 1)
        list.SetCount(fill + 1, trim);
    ZEqualizerSection& section = list[fill];
    section.band = &band;
    ZFilterDesign::Design(section.coefficients, type, gainDb, frequency, sampleRate, q);
    section.left = band.left;
    section.right = band.right;
    ++fill;
}
}

ZEqualizer::ZEqualizer()
{
    bandGraph_.SetRanges(kMinX, kMaxX, kMinGainDb, kMaxGainDb);
    bandGraph_.flags = 0x7E;  // dynamic-gain handles off
    for (int32_t c = 0; c < 2; ++c)
    {
        shapeGraphs_[c].SetEqualizer(this);
        shapeGraphs_[c].SetChannel(c);
        shapeGraphs_[c].fillOpacity = 0.4f;
    }
}

ZEqualizer::~ZEqualizer()
{
    highPass.Free();
    lowPass.Free();
}

void ZEqualizer::Prepare(int32_t channelCount, double sampleRateHz)
{
    channels = channelCount;
    sampleRate = sampleRateHz;
    for (auto& band : Bands())
        band->CopyToEffective();
    // Nothing is designed here: existing sections keep their old coefficients until the next
    // design.
    recompute = true;
}

bool ZEqualizer::DesignCut(ZFilterStateBlock10& cascade, const ZEqCutFilter& cut, bool highPassCut, double rate)
{
    if (!cut.IsLinked())
        return false;
    const double f = std::pow(10.0, *cut.logFrequency);
    // The limits allow a millionth of a hertz: 10^log10(f) does not always give f back exactly.
    constexpr double kSlack = 1e-6;
    // A cut at the end of the axis counts as off: 20 Hz fails the high-pass limit, 20000 Hz the
    // low-pass limit. The rate adds another: at 32000 Hz it is 15968 Hz, so a low-pass at 18000 Hz
    // is dropped.
    const bool active =
        highPassCut ? (f >= 21.0 - kSlack && f <= 0.499 * rate) : (f <= 19999.0 + kSlack && f <= 0.499 * rate);
    if (!active)
    {
        cascade.count = 0;
        return false;
    }
    const int32_t slope = cut.slope ? *cut.slope : 0;
    int32_t designed = 0;
    if (slope == 1)
    {
        ZFilterDesign::Design(cascade[0], highPassCut ? ZFilterType::HighPass6 : ZFilterType::LowPass6, 0.0, f, rate,
                              kSqrtHalf);
        designed = 1;
    }
    else if (slope >= 2 && slope <= kMaxSlope)
    {
        const int32_t m = slope - 1;
        const double* q = ButterworthQualities(m);
        for (int32_t k = 0; k < m; ++k)
            ZFilterDesign::Design(cascade[k], highPassCut ? ZFilterType::HighPass : ZFilterType::LowPass, 0.0, f, rate,
                                  q[k]);
        designed = m;
    }
    // The result follows from the frequency alone. Slope 0 leaves designed at 0, so the method
    // then returns true with an empty cascade.
    cascade.count = designed;
    return true;
}

void ZEqualizer::PostChanged()
{
    // The lock spans the test and the queueing, so two calls cannot both find nothing pending and
    // queue twice.
    ZLibraryLockGuard guard;
    if (changedEvent_.GetListenerCount() > 0 && changedEvent_.GetPendingCount() == 0)
        changedEvent_.QueuePayload({nullptr, this, {0}});
}

void ZEqualizer::Update()
{
    highPassActive = false;
    lowPassActive = false;
    if (!IsAuditioning() && !probing)
    {
        highPassActive = DesignCut(highPass, highPassCut, true, sampleRate);
        lowPassActive = DesignCut(lowPass, lowPassCut, false, sampleRate);
    }
    PostChanged();
}

void ZEqualizer::ResetState(ZOversamplerChannel& channel)
{
    for (ZFilterSectionState& s : channel.sectionStates)
        s = ZFilterSectionState{};
    for (ZFilterSectionState& s : channel.cascadeStates)
        s = ZFilterSectionState{};
}

void ZEqualizer::NotifyChanged()
{
    if (!responseDirty)
        return;
    responseDirty = false;
    if (attachedView_)
        attachedView_->Invalidate();
}

void ZEqualizer::SetupBands(bool force)
{
    ZEqBandVector& bands = Bands();
    const int32_t count = bandCount > 0 ? bandCount : 0;
    if (force || count != int32_t(bands.size()))
    {
        // Growing keeps the present bands, but LayOutBands then resets all of them, so a changed
        // count discards edits. Copying and binding follow because they need the final set of
        // bands.
        while (int32_t(bands.size()) < count)
            bands.push_back(std::make_unique<ZEqBand>());
        bands.resize(size_t(count));
        AdoptBands();
        LayOutBands();
    }
    for (auto& band : bands)
        band->CopyToEffective();
    if (bandBinder != nullptr)
        bandBinder->BindToBands();
}

void ZEqualizer::AdoptBands()
{
    for (auto& band : Bands())
    {
        band->shapeGraph.SetEqualizer(this);
        band->shapeGraph.SetSoloBand(band.get());
    }
}

void ZEqualizer::LayOutBands()
{
    ZEqBandVector& bands = Bands();
    const int32_t n = int32_t(bands.size());
    for (auto& band : bands)
        band->ResetToDefaults();
    if (n == 3)
    {
        const double xs[3] = {2.3010299956639813, 0.5 * 2.3010299956639813 + 2.0, 4.0};
        const double ys[3] = {-3.0, 3.0, -3.0};
        const int32_t types[3] = {int32_t(ZFilterType::LowShelf), int32_t(ZFilterType::Peak),
                                  int32_t(ZFilterType::HighShelf)};
        for (int32_t j = 0; j < 3; ++j)
        {
            ZEqBand& band = *bands[size_t(j)];
            band.x = xs[j];
            band.y = ys[j];
            band.type = types[j];
            band.width = 0.9;
            band.enabled = false;
        }
        return;
    }
    for (int32_t j = 0; j < n; ++j)
    {
        ZEqBand& band = *bands[size_t(j)];
        // Even steps in log frequency that leave both ends free: two bands land at 2.301 and
        // 3.301, which is 200 and 2000 Hz.
        band.x = kMinX + double(j + 1) * (kMaxX - kMinX) / double(n + 1);
        band.y = 0.0;
        band.enabled = j == n / 2;
        if (j == 0)
            band.type = int32_t(ZFilterType::LowShelf);
        if (j == n - 1)
            band.type = int32_t(ZFilterType::HighShelf);
    }
}

void ZEqualizer::AddBandSections(ZEqBand& band, ZEqSectionList& list, int32_t& fill, float allBandGain)
{
    const double rate = sampleRate;
    double f0 = std::pow(10.0, band.effectiveX) * frequencyFactor;
    if (f0 > rate / 2.0 - 1.0)
        f0 = rate / 2.0 - 1.0;
    if (f0 < 20.0)
        f0 = 20.0;
    // Width 0 gives 20, the narrowest, and width 1 gives 0.05. The default width 0.9 of the
    // three-band layout gives about 0.57.
    double q = 20.0 - 19.95 * std::pow(band.effectiveWidth, 0.25);
    double g = band.effectiveY;
    const double s = double(gainCurveFactor);
    if (s != 0.0)
        g = CurvedGain(g, s);
    g *= double(allBandGain);

    const int32_t type = band.type;
    int32_t n = 0;
    if (type >= 4 && type <= 10)
        n = band.order + 1;
    else if (type >= 0 && type <= 3)
        n = (band.harmonicsMaxCount < 16 ? band.harmonicsMaxCount : 16) + 1;

    if ((autoListen || widthDrag) && listenBand >= 0)
    {
        if (type == 0 || type == 1 || type == 2 || type == 3 || type == 9 || type == 10)
        {
            // The design asks for the linear gain plus 1, because 1 is subtracted again below. For
            // g = 6.02 dB the gain is 2, the design gets 3 or 9.54 dB, and the difference peaks at
            // 2.
            const double listenGain = std::fabs(20.0 * std::log10(std::pow(10.0, g / 20.0) + 1.0));
            AppendSection(list, fill, band, type, listenGain, f0, rate, q);
            // H(z) - 1: what the band adds to the signal.
            ZFilterCoefficients& c = list[fill - 1].coefficients;
            // The feedback terms are stored negated, with the denominator 1 - a1 z^-1 - a2 z^-2,
            // so subtracting 1 adds a1 and a2 to the numerator.
            c.b0 -= 1.0;
            c.b1 += c.a1;
            c.b2 += c.a2;
        }
        else if (type >= 4 && type <= 8 && n > 0)
        {
            list.SetCount(fill + n, true);
            for (int32_t i = 0; i < n; ++i)
                AppendSection(list, fill, band, ListenPartner(type), std::fabs(g), f0, rate, q, false);
        }
        return;
    }

    if (n < 1)
        return;
    AppendSection(list, fill, band, type, g, f0, rate, q);
    const auto switchOn = [&](int32_t i) { return i >= ZEqBand::kSwitchCount || band.sectionSwitches[i]; };
    if (type >= 4)
    {
        // Repeats the same design: order 3 gives n = 4, the first section plus up to three more.
        // The switches begin with the second section, so the first cannot be switched off.
        for (int32_t i = 0; i <= n - 2; ++i)
            if (switchOn(i))
                AppendSection(list, fill, band, type, g, f0, rate, q);
        return;
    }

    const bool parallel = alternativeMode && modeValue != 0;
    const double interval = band.harmonicsSemitones;
    const bool octaves = std::fabs(interval - 12.0) < 1e-10;
    double f = f0;
    int32_t k = 2;
    // Prepares harmonic k; false when the band ends there.
    const auto prepare = [&]() -> bool
    {
        // The depth compounds: 12 dB at 0.5 gives 6, 3, 1.5. The negated test also ends the band
        // on a value that is not a number.
        g *= band.harmonicsDepth;
        if (!(std::fabs(g) >= 0.001))
            return false;
        // With octaves from 1000 Hz, the first form gives 2000, 4000, 8000 and the second 2000,
        // 3000, 4000. The second also moves q a tenth of the way towards 20 each time, 10 to 11 to
        // 11.9.
        if (!band.harmonicsLinear)
        {
            f = octaves ? f * 2.0 : f * std::pow(2.0, interval / 12.0);
        }
        else
        {
            f = octaves ? f0 * double(k) : f0 * std::pow(double(k), std::pow(2.0, interval / 12.0) / 2.0);
            q = 0.9 * q + 2.0;
        }
        ++k;
        if (!parallel)
            return f < rate / 2.0;
        // In parallel mode a harmonic this high is folded by whole octaves to 32 .. 64 Hz: 24000
        // Hz becomes 46.875 Hz. The band ends when a harmonic comes within 10 Hz of f0.
        if (f >= 22050.0)
        {
            const double octave = std::log2(f);
            f = std::pow(2.0, 5.0 + (octave - std::floor(octave)));
        }
        return !(std::fabs(f - f0) < 10.0);
    };
    if (!prepare())
        return;
    // A switched-off harmonic still runs prepare, so the later ones keep their frequency and gain.
    for (int32_t i = 0; i <= n - 2; ++i)
    {
        if (switchOn(i))
            AppendSection(list, fill, band, type, g, f, rate, q);
        if (!prepare())
            return;
    }
}
