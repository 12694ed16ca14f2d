// The value texts say what is heard, through VST 2 and VST 3 alike: Wet and Dry show the level change the output
// measures (against their tops, within 0.5 dB), Time the mid-band (500 Hz and 1 kHz) T30 of the wet (within 10%),
// Width the wet's side-to-mid ratio against its natural one (within 5%), and pad 2's Y its position as the pad's
// other axes do. Before, Wet's change was about twice its text ("-7.48 dB" measured -15.8 dB), Time read up to
// 24.64 s where the tail decayed in 5.2 s, Width read "0.00%" at its default, where the wet is as wide as the
// engines make it, and pad 2's Y read 100% at its middle. Predelay shows the delay of the wet's onset (within a
// sample), Size the late lines' length against their longest (within 5%: it read the control's position, 0% where
// the lines are a third as long as the longest), Space in Mode "Direct" the time of the last early reflection (within
// 5%), and a control whose percent names no measured figure its position.
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kTextRate = 48000.0;
constexpr int32_t kTextBlock = 512;
constexpr int32_t kTextWet = 0;
constexpr int32_t kTextDry = 2;
constexpr int32_t kTextMode = 10;
constexpr int32_t kTextPad1Y = 12;
constexpr int32_t kTextPad2Y = 14;
constexpr int32_t kTextTime = 15;
constexpr int32_t kTextSize = 16;
constexpr int32_t kTextEarlyLate = 19;
constexpr int32_t kTextPredelay = 21;
constexpr int32_t kTextWidth = 26;
constexpr int32_t kTextSpace = 28;

void QuietText(const ZString&) {}

// The texts a host shows for a row at a value, VST 2's and VST 3's.
struct Texts
{
    std::string vst2;
    std::string vst3;
};

// One instance of each format serves the suite (building them took most of its time under the sanitizers): VST 2's
// row is set, read and set back, so that every text is read with the other rows at their defaults, as in a fresh
// instance; VST 3 converts the value without setting it.
class TextSources
{
public:
    Texts At(int32_t row, double value)
    {
        if (!vst2_)
        {
            vst2_ = std::make_unique<hostrender::Vst2Plugin>();
            vst2_->Open(kTextRate, kTextBlock);
            vst3_ = std::make_unique<hostrender::Vst3Plugin>();
            vst3_->Initialize();
        }
        const float before = vst2_->Get(row);
        vst2_->Set(row, value);
        Texts texts{vst2_->Display(row), vst3_->Text(row, value)};
        vst2_->Set(row, before);
        return texts;
    }
    void Close()
    {
        vst3_.reset();
        vst2_.reset();
    }

private:
    std::unique_ptr<hostrender::Vst2Plugin> vst2_;
    std::unique_ptr<hostrender::Vst3Plugin> vst3_;
};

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

// The first frame whose sample on either channel reaches a given share of the response's peak.
int32_t FirstAbove(const hostrender::Channels& out, double share)
{
    double peak = 0.0;
    for (const auto& channel : out)
        for (float v : channel)
            peak = std::max(peak, double(std::fabs(v)));
    for (size_t i = 0; i < out[0].size(); ++i)
        if (std::fabs(out[0][i]) >= share * peak || std::fabs(out[1][i]) >= share * peak)
            return int32_t(i);
    return -1;
}

// The first frame where two responses differ on either channel by a given share of the first one's peak; -1 when
// they never do.
int32_t FirstApart(const hostrender::Channels& a, const hostrender::Channels& b, double share)
{
    double peak = 0.0;
    for (const auto& channel : a)
        for (float v : channel)
            peak = std::max(peak, double(std::fabs(v)));
    for (size_t i = 0; i < std::min(a[0].size(), b[0].size()); ++i)
        for (size_t c = 0; c < 2; ++c)
            if (std::fabs(double(a[c][i]) - b[c][i]) >= share * peak)
                return int32_t(i);
    return -1;
}

// The last frame whose sample on either channel reaches a given share of the response's peak.
int32_t LastAbove(const hostrender::Channels& out, double share)
{
    double peak = 0.0;
    for (const auto& channel : out)
        for (float v : channel)
            peak = std::max(peak, double(std::fabs(v)));
    for (size_t i = out[0].size(); i-- > 0;)
        if (std::fabs(out[0][i]) >= share * peak || std::fabs(out[1][i]) >= share * peak)
            return int32_t(i);
    return -1;
}

class CustomPluginValueText : public ::testing::TestWithParam<bool>
{
protected:
    static void TearDownTestSuite() { Sources().Close(); }
    void SetUp() override { SetWarningBoxHook(&QuietText); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
    static TextSources& Sources()
    {
        static TextSources sources;
        return sources;
    }
    std::string Text(int32_t row, double value) const
    {
        const Texts texts = Sources().At(row, value);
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

TEST_P(CustomPluginValueText, PredelayShowsTheDelayOfTheWetOnset)
{
    const int32_t undelayed =
        FirstAbove(RenderImpulse(GetParam(), 0.2, {{kTextDry, 0.0, 0}, {kTextPredelay, 0.0, 0}}), 1e-4);
    for (double x : {0.3, 0.5, 0.8, 1.0})
    {
        const std::string text = Text(kTextPredelay, x);
        ASSERT_NE(text.find(" ms"), std::string::npos) << text;
        const int32_t onset =
            FirstAbove(RenderImpulse(GetParam(), 0.4, {{kTextDry, 0.0, 0}, {kTextPredelay, x, 0}}), 1e-4);
        // Within a sample, or the text's own rounding where that is coarser ("130 ms").
        const size_t point = text.find('.');
        const double unit = point == std::string::npos ? 1.0 : std::pow(10.0, -double(text.find(' ') - point - 1));
        EXPECT_NEAR(double(onset - undelayed), Number(text) * kTextRate / 1000.0,
                    std::max(1.0, 0.5 * unit * kTextRate / 1000.0))
            << "Predelay at " << x << " reads " << text;
    }
}

TEST_P(CustomPluginValueText, SizeShowsTheLateLinesLengthAgainstTheLongest)
{
    // The late stage alone, undelayed: its lines' first echo leaves the shortest line, whose length Size scales.
    // The stage also passes its diffused input on at once, which Size leaves alone, so the echo is where the
    // response departs from one whose lines are longer. The longest lines' echo is taken against Size just below its
    // top (within about 1% of the top's own: 593 samples where the stage without that path began at 586).
    const auto late = [&](double x)
    {
        return RenderImpulse(
            GetParam(), 0.1,
            {{kTextDry, 0.0, 0}, {kTextPredelay, 0.0, 0}, {kTextEarlyLate, 1.0, 0}, {kTextSize, x, 0}});
    };
    const hostrender::Channels top = late(1.0);
    const double longest = double(FirstApart(top, late(0.99), 1e-4));
    ASSERT_GT(longest, 0.0);
    EXPECT_EQ(Text(kTextSize, 1.0), "100.0%");
    for (double x : {0.0, 0.25, 0.5, 0.75})
    {
        const std::string text = Text(kTextSize, x);
        const double firstEcho = double(FirstApart(late(x), top, 1e-4));
        EXPECT_NEAR(firstEcho / longest / (Number(text) / 100.0), 1.0, 0.05) << "Size at " << x << " reads " << text;
    }
}

TEST_P(CustomPluginValueText, SpaceShowsTheLastEarlyReflectionInDirectMode)
{
    for (double x : {0.5, 0.75, 1.0})
    {
        const std::string text = Text(kTextSpace, x);
        ASSERT_NE(text.find(" ms"), std::string::npos) << text;
        const hostrender::Channels out = RenderImpulse(GetParam(), 0.4,
                                                       {{kTextDry, 0.0, 0},
                                                        {kTextPredelay, 0.0, 0},
                                                        {kTextEarlyLate, 0.0, 0},
                                                        {kTextMode, 0.0, 0},
                                                        {kTextSpace, x, 0}});
        EXPECT_NEAR(double(LastAbove(out, 0.01)) / kTextRate * 1000.0 / Number(text), 1.0, 0.05)
            << "Space at " << x << " reads " << text;
    }
}

TEST_P(CustomPluginValueText, PlainPercentsShowThePosition)
{
    // Pads, Distance, Multiply, Inertia, Focus, Follow, Transient, Dynamics, Early/Late and Modulation read 0 to
    // 100% over their travel; Tilt, Form and Tone -100% to +100% about their middles.
    for (int32_t row : {11, 12, 13, 14, 19, 23, 25, 27, 33, 35, 36, 37, 38})
        for (double x : {0.0, 0.25, 0.5, 1.0})
            EXPECT_NEAR(Number(Text(row, x)), 100.0 * x, 0.05) << "row " << row << " at " << x;
    for (int32_t row : {24, 30, 34})
        for (double x : {0.0, 0.25, 0.5, 1.0})
            EXPECT_NEAR(Number(Text(row, x)), 200.0 * x - 100.0, 0.05) << "row " << row << " at " << x;
}

INSTANTIATE_TEST_SUITE_P(Formats, CustomPluginValueText, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });
}  // namespace
