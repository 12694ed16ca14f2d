/*
 * Computes tables of single-cycle waveforms and step curves with their names, and words a position
 * between two neighbouring waveforms as text. Get builds the one catalogue on first use, and
 * callers receive it as const. The order inside the constructor matters: waveform 7 builds on 6,
 * waveform 11 on square_, and a reversed curve on its finished source. names_ holds the waveform
 * names first and the step curve names behind them.
 */
#include "library/dsp/generator/ZShapeCatalogue.h"

#include "library/core/strings/ZFormatter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr int32_t kCatalogueCycle = ZShapeCatalogue::kCycleLength;
constexpr double kCataloguePi = 3.14159265358979323846;

constexpr const char* kCatalogueWaveformNames[ZShapeCatalogue::kWaveformCount] = {
    "Exponential",    "Triangle",     "Sine power 8",     "Sine power 4", "Sine square", "Sine",     "Harmonics",
    "More harmonics", "Disharmonics", "Sine square root", "Sine 4-root",  "Rectangle",   "Rect-saw", "Saw",
    "Noise",          "Mess"};

// Position ties a name to its curve, so the order must match the fill and reverse calls in the
// constructor. The Wobble names occur twice, for two curvatures; only the index tells them apart.
constexpr const char* kCatalogueStepCurveNames[ZShapeCatalogue::kStepCurveCount] = {
    "Default",         "Linear up",        "Linear down",       "Sqr up",          "Sqr down",        "4th up",
    "4th down",        "SqrRoot up",       "SqrRoot down",      "1/4th up",        "1/4th down",      "Sine up",
    "Sine down",       "Step left smooth", "Step right smooth", "Step left",       "Step right",      "Saw",
    "Saw down",        "Sine saw",         "Sine saw down",     "Wobble 1",        "Wobble 2",        "Wobble 3",
    "Wobble 4",        "Wobble 1",         "Wobble 2",          "Wobble 3",        "Wobble 4",        "Wobble 1 mirror",
    "Wobble 2 mirror", "Wobble 3 mirror",  "Wobble 4 mirror",   "Wobble 1 mirror", "Wobble 2 mirror", "Wobble 3 mirror",
    "Wobble 4 mirror"};

// Quarter-cycle f(1 .. 2048) mirrored into a half-wave symmetric cycle.
template <class F>
void CatalogueSymmetric(float* w, F f)
{
    // The zero crossings are set here because f is called from 1 upwards only. The literals 2048
    // and 4096 are a quarter and half of the cycle and must change together with its length.
    w[0] = 0.0f;
    w[4096] = 0.0f;
    for (int32_t j = 1; j <= 2048; ++j)
    {
        const float v = float(f(j));
        w[j] = v;
        w[4096 - j] = v;
        w[4096 + j] = -v;
        w[kCatalogueCycle - j] = -v;
    }
}

// Reaches 1 at j = 2048, the top of the quarter that CatalogueSymmetric mirrors.
double CatalogueSine(int32_t j) { return std::sin(double(j) * kCataloguePi / 4096.0); }
double CataloguePhase(int32_t n) { return 2.0 * kCataloguePi * double(n) / double(kCatalogueCycle); }
double CatalogueFrac(double y) { return y - std::floor(y); }

}  // namespace

// The language lets the first caller build the catalogue while concurrent callers wait, so no lock
// is needed here.
const ZShapeCatalogue& ZShapeCatalogue::Get()
{
    // Never destroyed: renders on other threads may still read it while static destructors run.
    static const ZShapeCatalogue* catalogue = new ZShapeCatalogue();
    return *catalogue;
}

ZShapeCatalogue::ZShapeCatalogue()
{
    CatalogueSymmetric(waveforms_[0], [](int32_t j) { return std::pow(double(j) / 2048.0, 4.0); });
    CatalogueSymmetric(waveforms_[1], [](int32_t j) { return double(j) / 2048.0; });
    CatalogueSymmetric(waveforms_[2], [](int32_t j) { return std::pow(CatalogueSine(j), 8.0); });
    CatalogueSymmetric(waveforms_[3], [](int32_t j) { return std::pow(CatalogueSine(j), 4.0); });
    CatalogueSymmetric(waveforms_[4], [](int32_t j) { return CatalogueSine(j) * CatalogueSine(j); });
    CatalogueSymmetric(waveforms_[5], [](int32_t j) { return CatalogueSine(j); });
    // Partials 1, 2 and 4 have amplitudes that add up to 0.9, and the two added in waveform 7
    // bring the sum to 0.97, so neither can leave -1 to 1.
    for (int32_t n = 0; n < kCatalogueCycle; ++n)
        waveforms_[6][n] = float(0.5 * std::sin(CataloguePhase(n)) + 0.3 * std::sin(2 * CataloguePhase(n)) +
                                 0.1 * std::sin(4 * CataloguePhase(n)));
    for (int32_t n = 0; n < kCatalogueCycle; ++n)
        waveforms_[7][n] = float(double(waveforms_[6][n]) + 0.05 * std::sin(8 * CataloguePhase(n)) +
                                 0.02 * std::sin(16 * CataloguePhase(n)));
    for (int32_t n = 0; n < kCatalogueCycle; ++n)
    {
        const double x = CataloguePhase(n);
        waveforms_[8][n] = float(0.3 * std::sin(x) + 0.2 * (std::sin(1.1 * x) + std::sin(1.2 * x) + std::sin(1.3 * x)) +
                                 0.1 * std::sin(1.4 * x));
    }
    // Partials that are no whole multiples of the cycle would click at the seam.
    for (int32_t i = 0; i < 1024; ++i)
    {
        // Fades from 0 at the outermost sample to 1 at the 1024th, at both ends, so the cycle
        // starts and ends at 0.
        const float c = float(i) / 1023.0f;
        waveforms_[8][i] *= c;
        waveforms_[8][kCatalogueCycle - 1 - i] *= c;
    }
    CatalogueSymmetric(waveforms_[9], [](int32_t j) { return std::sqrt(CatalogueSine(j)); });
    CatalogueSymmetric(waveforms_[10], [](int32_t j) { return std::pow(CatalogueSine(j), 0.2); });
    // Keeps its hard edges; only the copy in waveform 11 is softened.
    for (int32_t n = 0; n < kCatalogueCycle; ++n)
        square_[n] = n < 4096 ? 1.0f : -1.0f;
    std::copy(square_, square_ + kCatalogueCycle, waveforms_[11]);
    for (int32_t e = 0; e <= 15; ++e)
    {
        // Sixteen-sample ramps on each side of both edges: the copy passes through 0 at samples
        // 4095 and 4096 and at the seam, and is back at full level 15 samples further on.
        const float v = float(double(e) / 15.0);
        waveforms_[11][e] = v;
        waveforms_[11][4095 - e] = v;
        waveforms_[11][4096 + e] = -v;
        waveforms_[11][kCatalogueCycle - 1 - e] = -v;
    }
    // The clamp makes the shape: 1 up to sample 2048, a straight fall through 0 at 4096, then -1
    // from 6144 on.
    for (int32_t n = 0; n < kCatalogueCycle; ++n)
        waveforms_[12][n] = float(std::clamp(2.0 - double(n) / 2048.0, -1.0, 1.0));
    for (int32_t n = 0; n < kCatalogueCycle; ++n)
        waveforms_[13][n] = float(1.0 - double(n) / 4096.0);
    // A fixed start value makes the noise table the same in every run.
    uint32_t r = 0;
    for (int32_t n = 0; n < kCatalogueCycle; ++n)
    {
        r = r * 214013u + 2531011u;
        int32_t v = int32_t((r >> 16) & 0x7fff);
        // Folding the top value to 0 keeps the result below 1. The first sample has v = 38, which
        // gives about -0.998.
        if (v == 32767)
            v = 0;
        waveforms_[14][n] = float(double(v) * 2.0 / 32767.0 - 1.0);
    }
    for (int32_t n = 0; n < kCatalogueCycle; ++n)
    {
        // Depends on n alone, unlike the running state of waveform 14. The remainder 0 to 999999
        // maps to -1 up to 0.999998.
        const uint32_t h = (uint32_t(n) * 1111917978u) ^ 0xCCDD1122u;
        waveforms_[15][n] = float(double(h % 1000000u) * 0.000002 - 1.0);
    }
    for (int32_t i = 0; i < kWaveformCount; ++i)
        names_[i] = ZString(kCatalogueWaveformNames[i]);

    // 0 at the first entry and exactly 1 at the last, which holds for a curve of 1024 entries.
    const auto u = [](int32_t i) { return double(i) / 1023.0; };
    const auto fill = [this](int32_t c, auto f)
    {
        for (int32_t i = 0; i < kStepCurveLength; ++i)
            stepCurves_[c][i] = float(f(i));
    };
    // Copies curve k back to front, so k must already be filled; otherwise c would mirror
    // unfinished data.
    const auto reverse = [this](int32_t c, int32_t k)
    {
        for (int32_t i = 0; i < kStepCurveLength; ++i)
            stepCurves_[c][i] = stepCurves_[k][kStepCurveLength - 1 - i];
    };
    fill(0, [](int32_t) { return 1.0; });
    fill(1, u);
    reverse(2, 1);
    fill(3, [&](int32_t i) { return u(i) * u(i); });
    reverse(4, 3);
    fill(5, [&](int32_t i) { return std::pow(u(i), 4.0); });
    reverse(6, 5);
    fill(7, [&](int32_t i) { return std::sqrt(u(i)); });
    reverse(8, 7);
    fill(9, [&](int32_t i) { return std::sqrt(std::sqrt(u(i))); });
    reverse(10, 9);
    // Half a cosine wave from 0 through 0.5 in the middle to 1, flat at both ends.
    fill(11, [&](int32_t i) { return 0.5 + 0.5 * std::sin(kCataloguePi * u(i) - kCataloguePi / 2); });
    reverse(12, 11);
    fill(13, [&](int32_t i) { return std::pow(0.5 + 0.5 * std::cos(kCataloguePi * u(i) - kCataloguePi / 2), 8.0); });
    reverse(14, 13);
    fill(15, [](int32_t i) { return i < 512 ? 0.0 : 1.0; });
    reverse(16, 15);
    fill(17, [&](int32_t i) { return 1.0 - std::fabs(2.0 * u(i) - 1.0); });
    fill(18, [&](int32_t i) { return 1.0 - (1.0 - std::fabs(2.0 * u(i) - 1.0)); });
    fill(19, [&](int32_t i) { return 0.5 + 0.5 * std::sin(2 * kCataloguePi * u(i) - kCataloguePi / 2); });
    fill(20, [&](int32_t i) { return 1.0 - (0.5 + 0.5 * std::sin(2 * kCataloguePi * u(i) - kCataloguePi / 2)); });
    fill(21, [&](int32_t i) { return std::pow(u(i), 1.6); });
    // Curves 22 to 24 repeat the ramp m times at a rising level: with m = 2 the first ramp tops
    // out near 0.9 and the second near 1.
    for (int32_t m = 2; m <= 4; ++m)
        fill(20 + m, [&](int32_t i) { return std::pow(CatalogueFrac(m * u(i)), 1.6) * (0.8 + 0.2 * u(i)); });
    // 0.625 is 1 / 1.6, so curves 25 to 28 bulge upwards where 21 to 24 sag.
    fill(25, [&](int32_t i) { return std::pow(u(i), 0.625); });
    for (int32_t m = 2; m <= 4; ++m)
        fill(24 + m, [&](int32_t i) { return std::pow(CatalogueFrac(m * u(i)), 0.625) * (0.8 + 0.2 * u(i)); });
    // Fills 29 to 32 from 21 to 24 and 33 to 36 from 25 to 28, all of which are complete by now.
    for (int32_t k = 0; k < 4; ++k)
    {
        reverse(29 + k, 21 + k);
        reverse(33 + k, 25 + k);
    }
    for (int32_t c = 0; c < kStepCurveCount; ++c)
        names_[kWaveformCount + c] = ZString(kCatalogueStepCurveNames[c]);
}

// Position 2.3 gives a = 2 and pct = 30, so the text reads "70% Sine power 8, 30% Sine power 4".
// At 2.004 or 2.996 the share rounds to 0 or 100 and one name stands alone.
ZString FormatShapeMorph(double position)
{
    const ZShapeCatalogue& catalogue = ZShapeCatalogue::Get();
    const double x = std::clamp(std::isfinite(position) ? position : 0.0, 0.0, 15.0);
    // Preset for x = 15, the last waveform: taking a = 15 there would make a + 1 run past the
    // waveforms.
    int32_t a = 14;
    int32_t pct = 100;
    if (x < 15.0)
    {
        a = int32_t(x);
        pct = int32_t(std::nearbyint(100.0 * (x - double(a))));
    }
    if (pct >= 100)
        return catalogue.WaveformName(a + 1);
    if (pct <= 0)
        return catalogue.WaveformName(a);
    // The arguments fill the placeholders in the order in which they are appended.
    ZFormatter f(ZString("{0}% {1}, {2}% {3}"));
    f.AppendInteger(100 - pct);
    f.AppendString(catalogue.WaveformName(a));
    f.AppendInteger(pct);
    f.AppendString(catalogue.WaveformName(a + 1));
    return f.GetText();
}
