// Every switch follows one rule through VST 2 and VST 3: off up to its middle, on above it, in what it reads and
// in what it does. Par/Ser used to read and act "On" at exactly 0.5 (its engines' own switch turns on there).
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double kSwitchRate = 48000.0;
constexpr int32_t kSwitchBlock = 512;
constexpr int32_t kSwitchParSer = 20;
constexpr int32_t kSwitchMultiply = 27;
const int32_t kSwitchRows[] = {1, 4, 6, 7, 8, 9, 20, 39, 40};

void QuietSwitch(const ZString&) {}

class CustomPluginSwitch : public ::testing::Test
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietSwitch); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};

TEST_F(CustomPluginSwitch, EverySwitchReadsOffAtItsMiddleAndOnAboveIt)
{
    hostrender::Vst2Plugin vst2;
    ASSERT_TRUE(vst2.Valid());
    vst2.Open(kSwitchRate, kSwitchBlock);
    hostrender::Vst3Plugin vst3;
    ASSERT_TRUE(vst3.Valid());
    vst3.Initialize();
    for (int32_t row : kSwitchRows)
        for (const auto& [value, text] :
             {std::pair<double, const char*>{0.0, "Off"}, {0.5, "Off"}, {0.5001, "On"}, {1.0, "On"}})
        {
            vst2.Set(row, value);
            EXPECT_EQ(vst2.Display(row), text) << "VST 2 row " << row << " at " << value;
            EXPECT_EQ(vst3.Text(row, value), text) << "VST 3 row " << row << " at " << value;
        }
}

// With Multiply up the second late stages sound and the two topologies differ: Par/Ser at its middle sounds as
// at 0, not as at 1.
TEST_F(CustomPluginSwitch, ParSerAtItsMiddleSoundsOff)
{
    const int32_t total = int32_t(0.5 * kSwitchRate);
    hostrender::Channels impulse(2, std::vector<float>(size_t(total), 0.0f));
    impulse[0][0] = impulse[1][0] = 0.5f;
    for (bool vst3 : {false, true})
    {
        SCOPED_TRACE(vst3 ? "VST 3" : "VST 2");
        const auto render = [&](double parSer)
        {
            hostrender::RenderSpec spec;
            spec.rate = kSwitchRate;
            spec.block = kSwitchBlock;
            spec.input = &impulse;
            spec.upFront = {{kSwitchMultiply, 1.0, 0}, {kSwitchParSer, parSer, 0}};
            return vst3 ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
        };
        const hostrender::Channels off = render(0.0);
        const hostrender::Channels middle = render(0.5);
        const hostrender::Channels on = render(1.0);
        ASSERT_EQ(middle.size(), 2u);
        const double energy = hostrender::Energy(off, 0, total);
        EXPECT_LT(hostrender::Db(hostrender::DifferenceEnergy(middle, off, 0, total) / energy), -120.0);
        EXPECT_GT(hostrender::Db(hostrender::DifferenceEnergy(on, off, 0, total) / energy), -40.0);
    }
}
}  // namespace
