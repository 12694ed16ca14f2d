// The value texts say what is heard, through VST 2 and VST 3 alike: Wet and Dry show the level change the output
// measures (against their tops, within 0.5 dB), Time the mid-band (500 Hz and 1 kHz) T30 of the wet (within 10%),
// Width the wet's side-to-mid ratio against its natural one (within 5%), and pad 2's Y its position as the pad's
// other axes do. Before, Wet's change was about twice its text ("-7.48 dB" measured -15.8 dB), Time read up to
// 24.64 s where the tail decayed in 5.2 s, Width read "0.00%" at its default, where the wet is as wide as the
// engines make it, and pad 2's Y read 100% at its middle.
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double kTextRate = 48000.0;
constexpr int32_t kTextBlock = 512;
constexpr int32_t kTextWet = 0;
constexpr int32_t kTextDry = 2;
constexpr int32_t kTextPad1Y = 12;
constexpr int32_t kTextPad2Y = 14;
constexpr int32_t kTextTime = 15;
constexpr int32_t kTextWidth = 26;

void QuietText(const ZString&) {}

// The texts a host shows for a row at a value, VST 2's and VST 3's.
struct Texts
{
    std::string vst2;
    std::string vst3;
};

Texts TextsAt(int32_t row, double value)
{
    hostrender::Vst2Plugin vst2;
    vst2.Open(kTextRate, kTextBlock);
    vst2.Set(row, value);
    hostrender::Vst3Plugin vst3;
    vst3.Initialize();
    return {vst2.Display(row), vst3.Text(row, value)};
}

// The number a text starts with.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

hostrender::Channels RenderImpulse(bool vst3, double seconds, const std::vector<hostrender::Change>& upFront)
{
    hostrender::Channels impulse(2, std::vector<float>(size_t(seconds * kTextRate), 0.0f));
    impulse[0][0] = impulse[1][0] = 0.5f;
    hostrender::RenderSpec spec;
    spec.rate = kTextRate;
    spec.block = kTextBlock;
    spec.input = &impulse;
    spec.upFront = upFront;
    return vst3 ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
}

double MidBandT30(const hostrender::Channels& out)
{
    const float* channels[2] = {out[0].data(), out[1].data()};
    const ZImpulseResponseReport report =
        ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(out[0].size()), kTextRate);
    double sum = 0.0;
    int32_t count = 0;
    for (const auto& band : report.bands)
        if ((std::fabs(band.centreHz - 500.0) < 1.0 || std::fabs(band.centreHz - 1000.0) < 1.0) && band.t30.valid)
        {
            sum += band.t30.reverbTimeSeconds;
            ++count;
        }
    return count == 2 ? sum / 2.0 : 0.0;
}

class CustomPluginValueText : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietText); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
    std::string Text(int32_t row, double value) const
    {
        const Texts texts = TextsAt(row, value);
        EXPECT_EQ(texts.vst2, texts.vst3) << "row " << row << " at " << value;
        return GetParam() ? texts.vst3 : texts.vst2;
    }
};

TEST_P(CustomPluginValueText, WetAndDryShowTheLevelChange)
{
    struct Case
    {
        int32_t row;
        int32_t other;  // silenced, so that the row's path alone is measured
        double seconds;
    };
    for (const Case& c : {Case{kTextWet, kTextDry, 2.0}, Case{kTextDry, kTextWet, 0.05}})
    {
        const double top =
            hostrender::Energy(RenderImpulse(GetParam(), c.seconds, {{c.other, 0.0, 0}, {c.row, 1.0, 0}}), 0,
                               int32_t(c.seconds * kTextRate));
        for (double x : {0.2, 0.5, 0.65, 0.9})
        {
            const std::string text = Text(c.row, x);
            const double measured = hostrender::Db(
                hostrender::Energy(RenderImpulse(GetParam(), c.seconds, {{c.other, 0.0, 0}, {c.row, x, 0}}), 0,
                                   int32_t(c.seconds * kTextRate)) /
                top);
            EXPECT_NEAR(measured, Number(text), 0.5) << "row " << c.row << " at " << x << " reads " << text;
        }
    }
}

TEST_P(CustomPluginValueText, TimeShowsTheMidBandT30)
{
    for (const auto& [x, seconds] : {std::pair<double, double>{0.1, 1.0}, {0.4, 2.5}, {0.7, 4.5}})
    {
        const std::string text = Text(kTextTime, x);
        const double t30 = MidBandT30(RenderImpulse(GetParam(), seconds, {{kTextDry, 0.0, 0}, {kTextTime, x, 0}}));
        EXPECT_NEAR(t30 / Number(text), 1.0, 0.1) << "Time at " << x << " reads " << text << ", T30 " << t30;
    }
}

TEST_P(CustomPluginValueText, WidthShowsTheSideToMidRatio)
{
    const auto sideToMid = [&](double x)
    {
        const hostrender::Channels out = RenderImpulse(GetParam(), 1.0, {{kTextDry, 0.0, 0}, {kTextWidth, x, 0}});
        double mid = 0.0;
        double side = 0.0;
        for (size_t i = 0; i < out[0].size(); ++i)
        {
            mid += std::pow(0.5 * (double(out[0][i]) + out[1][i]), 2.0);
            side += std::pow(0.5 * (double(out[0][i]) - out[1][i]), 2.0);
        }
        return std::sqrt(side / mid);
    };
    const double natural = sideToMid(0.5);
    EXPECT_EQ(Text(kTextWidth, 0.5), "100.0%");
    EXPECT_EQ(Text(kTextWidth, 0.0), "0.0%");
    for (double x : {0.25, 0.75, 1.0})
    {
        const std::string text = Text(kTextWidth, x);
        EXPECT_NEAR(sideToMid(x) / natural / (Number(text) / 100.0), 1.0, 0.05)
            << "Width at " << x << " reads " << text;
    }
}

TEST_P(CustomPluginValueText, BothPadsShowTheirPositions)
{
    for (double x : {0.0, 0.5, 1.0})
        EXPECT_EQ(Text(kTextPad2Y, x), Text(kTextPad1Y, x)) << x;
}

INSTANTIATE_TEST_SUITE_P(Formats, CustomPluginValueText, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });
}  // namespace
