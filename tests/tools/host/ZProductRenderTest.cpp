// The product itself through the render host, loaded as a DAW loads it: what hosts see of its 41 controls in
// both formats, and the controls that drive the reverb engines, measured on the rendered sound.

#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZHostedPlugin.h"
#include "tools/host/ZRenderReport.h"
#include "tools/host/ZRenderSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::string kProduct = AUROVANE_PRODUCT_PLUGIN;

std::string Bundle()
{
    const std::filesystem::path binary(kProduct);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}

constexpr int32_t kWet = 0, kDry = 2, kTime = 15;

// Pearson's correlation of two runs at lag 0, with its sign.
double PrLagZeroCorrelation(const float* a, const float* b, int64_t n)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int64_t i = 0; i < n; ++i)
    {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double ReverbTime(float time)
{
    auto plugin = OpenHostedPlugin(kProduct);
    plugin->SetParameter(kDry, 0.0f);  // the impulse itself would hide the start of the decay
    plugin->SetParameter(kTime, time);
    ZRenderSettings settings;
    const ZRenderResult render = RenderThrough(*plugin, MakeImpulse(2, 48000 * 3), settings);
    // The dry impulse and the early reflections carry most of the energy: the tail's own decay is what Time sets.
    ZImpulseResponseReport late;
    if (!AnalyseLateDecay(render, settings.sampleRate, AnalyseRender(render, settings.sampleRate),
                          kLateDecaySkipSeconds, late))
        return 0.0;
    return late.reverbTimeSeconds;
}
}  // namespace

TEST(ZProductRender, HostsSeeThePlainNamesAndValueTextsInBothFormats)
{
    auto vst2 = OpenHostedPlugin(kProduct);
    auto vst3 = OpenHostedPlugin(Bundle());
    ASSERT_EQ(vst2->GetParameterCount(), 41);
    ASSERT_GE(vst3->GetParameterCount(), 41);
    EXPECT_EQ(vst2->GetParameterName(kWet), "Wet");
    EXPECT_EQ(vst2->GetParameterName(kTime), "Time");
    // The default state's texts with their units and choices, not bare percentages.
    const std::pair<int32_t, const char*> texts[] = {
        {kWet, "-7.48 dB"}, {1, "Off"},     {5, "0.00 dB"}, {9, "On"},  {10, "Room"},          {kTime, "1.71 s"},
        {17, "1783 Hz"},    {21, "8.1 ms"}, {28, "3.3 ms"}, {39, "On"}, {32, "0.0 semitones"}, {40, "Off"}};
    for (const auto& [index, text] : texts)
    {
        EXPECT_EQ(vst2->GetParameterDisplay(index), text) << vst2->GetParameterName(index);
        EXPECT_EQ(vst3->GetParameterDisplay(index), text) << vst3->GetParameterName(index);
    }
    // The two pads' axes keep apart by their pad.
    EXPECT_EQ(vst2->GetParameterName(11), "Pad 1 -> X");
    EXPECT_EQ(vst2->GetParameterName(13), "Pad 2 -> X");
    for (int32_t i = 0; i < 41; ++i)
    {
        const std::string name = vst2->GetParameterName(i);
        EXPECT_EQ(name.find("Public"), std::string::npos) << name;
        EXPECT_EQ(vst2->GetParameterLabel(i), "") << name;  // the value text carries its unit
        EXPECT_EQ(vst3->GetParameterName(i), name);
        // VST 3 names the unit apart too, the one its texts end with (Hz for a text in kHz).
        const std::string display = vst3->GetParameterDisplay(i), unit = vst3->GetParameterLabel(i);
        if (!unit.empty())
        {
            EXPECT_GE(display.size(), unit.size()) << name;
            EXPECT_EQ(display.substr(display.size() - std::min(display.size(), unit.size())), unit) << name;
        }
        EXPECT_EQ(vst3->GetParameterDisplay(i), vst2->GetParameterDisplay(i)) << name;
        EXPECT_EQ(vst2->GetParameterDisplay(i).find(name), std::string::npos) << name;
    }
    // The switches read On or Off.
    for (int32_t index : {1, 4, 6, 7, 8, 9, 39, 40})
        for (float value : {0.0f, 1.0f})
        {
            vst2->SetParameter(index, value);
            EXPECT_EQ(vst2->GetParameterDisplay(index), value > 0.5f ? "On" : "Off") << vst2->GetParameterName(index);
        }
}

TEST(ZProductRender, RaisingTimeLengthensTheDecay)
{
    const double shorter = ReverbTime(0.1f);
    const double longer = ReverbTime(0.9f);
    EXPECT_GT(shorter, 0.0);
    EXPECT_GT(longer, 1.5 * shorter) << shorter << " s against " << longer << " s";
}

TEST(ZProductRender, NoWetLeavesTheDrySignal)
{
    auto plugin = OpenHostedPlugin(kProduct);
    plugin->SetParameter(kWet, 0.0f);
    ZRenderSettings settings;
    const ZRenderResult render = RenderThrough(*plugin, MakeImpulse(2, 48000), settings);
    for (const std::vector<float>& channel : render.output)
    {
        size_t peak = 0;
        for (size_t i = 0; i < channel.size(); ++i)
            if (std::fabs(channel[i]) > std::fabs(channel[peak]))
                peak = i;
        EXPECT_GT(std::fabs(channel[peak]), 0.1f);
        // Nothing follows the impulse: no reverberation is left in the output.
        double total = 0, after = 0;
        for (size_t i = 0; i < channel.size(); ++i)
        {
            total += double(channel[i]) * channel[i];
            if (i > peak + 64)
                after += double(channel[i]) * channel[i];
        }
        EXPECT_LT(after, 1e-6 * total);
    }
}

// Every public control is heard at one end of its range or the other. Three act through another control and are
// judged with it moved: the link switches with the control they follow (Wet, In) at its top, Resonate with Filter
// at its middle (at its top, the default, the low-pass is open and has no peak to raise).
// The 41 controls in groups of seven, so that the test's shards share the renders out.
class ZProductRenderControls : public testing::TestWithParam<int32_t>
{
};

TEST_P(ZProductRenderControls, EveryControlIsHeardExceptTheOnesTheReadmeNames)
{
    const std::set<std::string> silent = {};
    const std::vector<std::pair<std::string, std::pair<int32_t, float>>> partners = {
        {"Link D/W", {0, 1.0f}}, {"Link I/O", {3, 1.0f}}, {"Resonate", {22, 0.5f}}};
    const ZChannels noise = MakeNoise(2, 6000, 7, 0.5f);
    const auto render = [&](std::pair<int32_t, float> partner, int32_t index, float value)
    {
        auto plugin = OpenHostedPlugin(kProduct);
        if (partner.first >= 0)
            plugin->SetParameter(partner.first, partner.second);
        if (index >= 0)
            plugin->SetParameter(index, value);
        return RenderThrough(*plugin, noise, ZRenderSettings{}).output;
    };
    std::map<int32_t, std::vector<std::vector<float>>> references;
    auto names = OpenHostedPlugin(kProduct);
    ASSERT_EQ(names->GetParameterCount(), 41);
    for (int32_t i = GetParam(); i < std::min(GetParam() + 7, 41); ++i)
    {
        const std::string name = names->GetParameterName(i);
        std::pair<int32_t, float> partner = {-1, 0.0f};
        for (const auto& [who, with] : partners)
            if (who == name)
                partner = with;
        // One reference render per partner setting (most controls have none).
        if (references.count(partner.first) == 0)
            references[partner.first] = render(partner, -1, 0.0f);
        const std::vector<std::vector<float>>& reference = references[partner.first];
        const bool heard = render(partner, i, 0.0f) != reference || render(partner, i, 1.0f) != reference;
        EXPECT_EQ(heard, silent.count(name) == 0) << i << " " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(FirstOfSeven, ZProductRenderControls, testing::Range(0, 41, 7));

// A VST 3 host hands the values it set before playing over with the first block (an offline render, its
// automation's first values): they sound as set up front, as through VST 2, where they arrive before it. Gliding to
// them from the defaults faded the dry signal out over the render's first 150 ms. Density, Form and Eco build the
// engines' structures anew: the first block's sound went into the old ones, which faded out, while the new ones
// faded their input in (a hit on the first sample lost its tail, 25 to 30 dB down).
TEST(ZProductRender, ValuesSetBeforeTheFirstBlockSoundTheSameInBothFormats)
{
    const ZChannels noise = MakeNoise(2, 24000, 5, 0.5f);
    constexpr int32_t kOut = 5, kSize = 16, kDamp = 17, kDensity = 18, kForm = 30, kEco = 40;
    const std::vector<std::pair<int32_t, float>> cases = {{kDry, 0.0f},     {kWet, 0.8f},  {kOut, 0.8f},
                                                          {kSize, 0.8f},    {kTime, 0.8f}, {kDamp, 0.2f},
                                                          {kDensity, 0.2f}, {kForm, 0.8f}, {kEco, 1.0f}};
    for (const auto& [index, value] : cases)
    {
        std::vector<std::vector<float>> outputs;
        for (const std::string& path : {kProduct, Bundle()})
        {
            auto plugin = OpenHostedPlugin(path);
            plugin->SetParameter(index, value);
            outputs.push_back(RenderThrough(*plugin, noise, ZRenderSettings{}).output[0]);
        }
        ASSERT_EQ(outputs[0].size(), outputs[1].size());
        double energy = 0, difference = 0;
        for (size_t i = 0; i < outputs[0].size(); ++i)
        {
            energy += double(outputs[0][i]) * outputs[0][i];
            const double d = double(outputs[0][i]) - outputs[1][i];
            difference += d * d;
        }
        EXPECT_LT(difference, 1e-9 * energy + 1e-20) << index;
    }
    // A bypass set before playing passes the input from the first sample, with no cross-fade from the reverb.
    auto plugin = OpenHostedPlugin(Bundle());
    int32_t bypass = -1;
    for (int32_t i = 0; i < plugin->GetParameterCount(); ++i)
        if (plugin->GetParameterName(i) == "Bypass")
            bypass = i;
    ASSERT_GE(bypass, 0);
    plugin->SetParameter(bypass, 1.0f);
    const ZRenderResult bypassed = RenderThrough(*plugin, noise, ZRenderSettings{});
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < noise[c].size(); ++i)
            ASSERT_EQ(bypassed.output[c][i], noise[c][i]) << "channel " << c << ", frame " << i;
}

// The render host takes a value as the product shows it, in both formats: through the plug-in's own text reading
// (VST 3) or its texts (VST 2); a value shown without a unit through --set-shown.
TEST(ZProductRender, SetTakesTheValuesAsTheProductShowsThem)
{
    for (const std::string& path : {kProduct, Bundle()})
    {
        std::ostringstream out, err;
        ASSERT_EQ(RunHostCommand({path, "--set", "Time=2.5s", "--set", "Wet=-6 dB", "--set", "Mode=Direct", "--set",
                                  "Predelay=41ms", "--set", "Limiter=Off", "--list", "--length", "0.05", "--quiet"},
                                 out, err),
                  0)
            << err.str();
        for (const char* line :
             {"Time = 2.50 s", "Wet = -6.00 dB", "Mode = Direct", "Predelay = 41 ms", "Limiter = Off"})
            EXPECT_NE(out.str().find(line), std::string::npos) << path << ": " << line << "\n" << out.str();
        std::ostringstream none, why;
        EXPECT_EQ(RunHostCommand({path, "--set", "Mode=Hall", "--length", "0.05", "--quiet"}, none, why), 1);
        EXPECT_NE(why.str().find("Mode shows no value \"Hall\""), std::string::npos) << why.str();

        // Values shown without a unit: --set reads a bare number as normalised, --set-shown as shown.
        std::ostringstream bare, bareWhy;
        ASSERT_EQ(RunHostCommand({path, "--set-shown", "Density=14", "--set-shown", "Resonate=3.08", "--set-shown",
                                  "Predelay=41ms", "--set", "Size=0.71", "--list", "--length", "0.05", "--quiet"},
                                 bare, bareWhy),
                  0)
            << bareWhy.str();
        for (const char* line : {"Density = 14", "Resonate = 3.08", "Predelay = 41 ms", "Size = 71.7%"})
            EXPECT_NE(bare.str().find(line), std::string::npos) << path << ": " << line << "\n" << bare.str();
        std::ostringstream refused, refusedWhy;
        EXPECT_EQ(RunHostCommand({path, "--set", "Density=14", "--length", "0.05", "--quiet"}, refused, refusedWhy), 1);
        EXPECT_NE(refusedWhy.str().find("--set-shown takes a value shown without one"), std::string::npos)
            << refusedWhy.str();
    }
}

namespace
{
// Pixels of a colour in a PNG, in the columns left of maxX (all by default), counted by Python's zlib (the picture
// is 8-bit RGB, not interlaced).
int64_t CountPixels(const std::string& png, int r, int g, int b, int maxX = 1 << 30)
{
    const std::string script = R"(import sys, struct, zlib
d = open(sys.argv[1], 'rb').read()
pos, idat, w, h = 8, b'', 0, 0
while pos < len(d):
    n, kind = struct.unpack('>I4s', d[pos:pos + 8])
    body = d[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h = struct.unpack('>II', body[:8])
    if kind == b'IDAT':
        idat += body
    pos += 12 + n
raw, stride, rows, prev, at = zlib.decompress(idat), w * 3, [], bytearray(w * 3), 0
for y in range(h):
    f, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0
        c = prev[i - 3] if i >= 3 else 0
        p = a + prev[i] - c
        pr = a if abs(p - a) <= abs(p - prev[i]) and abs(p - a) <= abs(p - c) else (prev[i] if abs(p - prev[i]) <= abs(p - c) else c)
        line[i] = (line[i] + [0, a, prev[i], (a + prev[i]) // 2, pr][f]) & 255
    rows.append(line)
    prev = line
want = bytes([int(v) for v in sys.argv[2:5]])
print(sum(1 for row in rows for x in range(min(w, int(sys.argv[5]))) if bytes(row[3 * x:3 * x + 3]) == want))
)";
    const testsupport::ToolRun run = testsupport::RunTool(
        {"python3", "-c", script, png, std::to_string(r), std::to_string(g), std::to_string(b), std::to_string(maxX)});
    EXPECT_TRUE(testsupport::Succeeded(run));
    return std::atoll(run.output.c_str());
}
}  // namespace

// The pictures of the product's impulse response: the fits the report marks invalid are not drawn (the whole
// response's EDT ends inside the dry impulse's drop), the valid ones are; the axes fit the decay.
TEST(ZProductRender, PicturesDrawOnlyTheValidFits)
{
    testsupport::TemporaryFolder folder;
    std::ostringstream out, err;
    // The transient controls at 0 (their defaults) pass the impulse unshaped.
    ASSERT_EQ(RunHostCommand({kProduct, "--impulse", "--length", "1.5", "--quiet", "--set", "Transient=0", "--set",
                              "Inertia=0", "--report", folder.File("ir.json"), "--pictures", folder.File("ir")},
                             out, err),
              0)
        << err.str();
    ASSERT_NE(out.str().find("EDT -"), std::string::npos) << out.str();
    const std::string decay = folder.File("ir-decay.png");
    // The wet, about 15 dB under the dry impulse, carries the whole response's T20 and T30.
    ASSERT_EQ(out.str().find("T20 -"), std::string::npos) << out.str();
    EXPECT_EQ(CountPixels(decay, 200, 60, 40), 0);  // EDT
    // Both fits show on the curve, left of the legend, though they lie on one line: the shorter one on top.
    constexpr int kLeftOfLegend = 450;
    EXPECT_GT(CountPixels(decay, 40, 150, 70, kLeftOfLegend), 300);  // T20
    EXPECT_GT(CountPixels(decay, 150, 70, 170, kLeftOfLegend), 300);  // T30
    // The level picture fills the decay in dB down to its floor; the spectrogram carries its colour scale (the
    // scale's top row, a shade under the loudest cell's yellow), and no grid line crosses its cells.
    EXPECT_GT(CountPixels(folder.File("ir-waveform.png"), 150, 185, 225), 50000);
    const std::string spectrogram = folder.File("ir-spectrogram.png");
    EXPECT_GT(CountPixels(spectrogram, 255, 242, 41), 0);
    EXPECT_EQ(CountPixels(spectrogram, 222, 222, 216), 0);
}

// The default wet (Dry at 0) through each format, beside a concert hall's figures (Dragonfly Hall's, as `make
// sound` prints them): its energy against the dry within 3 dB of the hall's -14.3 dB, a tail from 80 ms on that is
// nearly uncorrelated and never in opposite phase (lag 0 within -0.1 .. +0.2, no lag within 1 ms above 0.2), a held
// step's steady wet 60 dB under it; and at Size 0 a small room's tail rather than early reflections alone.
TEST(ZProductRender, TheDefaultWetSitsBesideAHallInBothFormats)
{
    constexpr int32_t kSize = 16;
    constexpr double kRate = 48000.0;
    ZRenderSettings settings;
    // One instance of a format open at a time: each render opens its own and closes it.
    const auto render = [&settings](const std::string& path, float size, const ZChannels& input)
    {
        auto plugin = OpenHostedPlugin(path);
        plugin->SetParameter(kDry, 0.0f);
        if (size >= 0.0f)
            plugin->SetParameter(kSize, size);
        return RenderThrough(*plugin, input, settings);
    };
    for (const std::string& path : {kProduct, Bundle()})
    {
        SCOPED_TRACE(path);
        const ZRenderResult impulse = render(path, -1.0f, MakeImpulse(2, 48000 * 4));
        const ZImpulseResponseReport r = AnalyseRender(impulse, settings.sampleRate);
        const ZChannels& wet = impulse.output;
        ASSERT_EQ(wet.size(), 2u);
        double energy = 0.0;
        for (const auto& channel : wet)
            for (float v : channel)
                energy += double(v) * v;
        EXPECT_NEAR(10.0 * std::log10(energy / 2.0), -14.3, 3.0);
        const int64_t tail = r.onsetFrame + int64_t(0.08 * kRate);
        const int64_t length = int64_t(kRate);
        ASSERT_LE(tail + length, int64_t(wet[0].size()));
        const double lag0 = PrLagZeroCorrelation(wet[0].data() + tail, wet[1].data() + tail, length);
        EXPECT_GE(lag0, -0.1);
        EXPECT_LE(lag0, 0.2);
        EXPECT_LE(ZImpulseResponseAnalysis::CrossCorrelation(wet[0].data() + tail, wet[1].data() + tail, length,
                                                             int32_t(0.001 * kRate)),
                  0.2);
        const ZRenderResult steady = render(path, -1.0f, ZChannels(2, std::vector<float>(48000 * 3, 0.5f)));
        for (const auto& channel : steady.output)
        {
            double sum = 0.0;
            for (size_t i = channel.size() - 48000; i < channel.size(); ++i)
                sum += channel[i];
            EXPECT_LT(std::fabs(sum / 48000.0) / 0.5, 1e-3);
        }
        const ZImpulseResponseReport room =
            AnalyseRender(render(path, 0.0f, MakeImpulse(2, 48000 * 3)), settings.sampleRate);
        // Early reflections alone: C80 near 30 dB.
        EXPECT_LT(room.c80Db, 21.0);
        EXPECT_GT(ZImpulseResponseAnalysis::EchoDensityAt(room.echoDensity, 0.15), 0.85);
    }
}
