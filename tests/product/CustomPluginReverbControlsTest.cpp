// The public controls that reach into the reverb engines' stages (Modulation and the ones beside it), each measured
// as a listener would hear it move from its minimum to its maximum: on a steady tone, on the wet only.
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace reverbcontrolstest
{
constexpr double kRate = 48000.0;

int32_t Control(CustomPlugin& plugin, const char* name)
{
    ZMultiParameterHost& list = plugin.GetProductMultiParameters();
    for (int32_t i = 0; i < plugin.GetHostParameterCount(); ++i)
        if (list.Get(i).Name == ZString(name))
            return i;
    return -1;
}

// The wet output's left channel for a steady sine of frequency hz, the control at value (negative: its default);
// the last second of four.
std::vector<float> WetTone(const char* control, double value, double hz, bool tail = false)
{
    producttest::Product product(kRate);
    const int32_t dry = Control(*product.plugin, "Dry");
    EXPECT_GE(dry, 0);
    product.SetControl(dry, 0.0);
    if (value >= 0.0)
    {
        const int32_t index = Control(*product.plugin, control);
        EXPECT_GE(index, 0) << control;
        product.SetControl(index, value);
    }
    constexpr int32_t kBlock = 512;
    const int32_t total = int32_t(4.0 * kRate);
    std::vector<float> in(kBlock), inR(kBlock), out(kBlock), outR(kBlock), left;
    const double omega = 2.0 * std::numbers::pi * hz / kRate;
    for (int32_t at = 0; at < total; at += kBlock)
    {
        // With tail, the tone stops after two seconds and what follows from 0.2 s to 1 s after it is kept.
        const int32_t stop = tail ? int32_t(2.0 * kRate) : total;
        for (int32_t i = 0; i < kBlock; ++i)
            in[size_t(i)] = inR[size_t(i)] = at + i < stop ? float(0.25 * std::sin(omega * double(at + i))) : 0.0f;
        float* ip[2] = {in.data(), inR.data()};
        float* op[2] = {out.data(), outR.data()};
        product.adapter.ProcessAudio(ip, op, kBlock);
        const int32_t keepFrom = tail ? stop + int32_t(0.2 * kRate) : total - int32_t(kRate);
        const int32_t keepTo = tail ? stop + int32_t(1.0 * kRate) : total;
        if (at >= keepFrom && at < keepTo)
            left.insert(left.end(), out.begin(), out.end());
    }
    return left;
}

// Of the energy within 50 Hz of hz (Hann-windowed spectrum at 1 Hz spacing), the share further than 3 Hz from it.
double ShareBesideTheLine(const std::vector<float>& x, double hz)
{
    const size_t n = x.size();
    double near = 0.0, beside = 0.0;
    for (int32_t k = -50; k <= 50; ++k)
    {
        const double w = 2.0 * std::numbers::pi * (hz + k) / kRate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n));
            re += hann * x[i] * std::cos(w * double(i));
            im -= hann * x[i] * std::sin(w * double(i));
        }
        (std::abs(k) <= 3 ? near : beside) += re * re + im * im;
    }
    return beside / (near + beside);
}
}  // namespace reverbcontrolstest

// Modulation: at its minimum (the default) the tail holds the tone as a line; at its maximum the engines' inputs
// sway, and the tone's energy spreads to its sides.
TEST(CustomPluginReverbControls, ModulationSpreadsASteadyTone)
{
    using namespace reverbcontrolstest;
    const double atDefault = ShareBesideTheLine(WetTone("Modulation", -1.0, 1000.0), 1000.0);
    const double atZero = ShareBesideTheLine(WetTone("Modulation", 0.0, 1000.0), 1000.0);
    const double atOne = ShareBesideTheLine(WetTone("Modulation", 1.0, 1000.0), 1000.0);
    RecordProperty("shareAtZero", std::to_string(atZero));
    RecordProperty("shareAtOne", std::to_string(atOne));
    EXPECT_EQ(atDefault, atZero);
    EXPECT_LT(atZero, 0.01);
    EXPECT_GT(atOne, 0.1);
}

// Tone: above its middle (the default) the tails' high-pass rises to 160 Hz, so the tail a 100 Hz tone leaves falls
// against the one a 2 kHz tone leaves; below it the engines' low-pass comes down from 20 kHz to 2 kHz, so the 2 kHz
// tone's tail falls against the 100 Hz one's (it used to change nothing there).
TEST(CustomPluginReverbControls, ToneThinsTheTailAboveItsMiddleAndDarkensItBelow)
{
    using namespace reverbcontrolstest;
    const auto energy = [](const std::vector<float>& x)
    {
        double e = 0.0;
        for (float v : x)
            e += double(v) * v;
        return e;
    };
    const auto tilt = [&](double value)
    {
        return 10.0 *
               std::log10(energy(WetTone("Tone", value, 2000.0, true)) / energy(WetTone("Tone", value, 100.0, true)));
    };
    const double atDefault = tilt(-1.0), atZero = tilt(0.0), atOne = tilt(1.0);
    RecordProperty("tiltAtDefault", std::to_string(atDefault));
    RecordProperty("tiltAtZero", std::to_string(atZero));
    RecordProperty("tiltAtOne", std::to_string(atOne));
    EXPECT_LT(atZero, atDefault - 1.5);
    EXPECT_GT(atOne, atDefault + 6.0);
}
