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
std::vector<float> WetTone(const char* control, double value, double hz)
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
        for (int32_t i = 0; i < kBlock; ++i)
            in[size_t(i)] = inR[size_t(i)] = float(0.25 * std::sin(omega * double(at + i)));
        float* ip[2] = {in.data(), inR.data()};
        float* op[2] = {out.data(), outR.data()};
        product.adapter.ProcessAudio(ip, op, kBlock);
        if (at >= total - int32_t(kRate))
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
