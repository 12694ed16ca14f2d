// How a dynamic band's detector hears the signal: channel linking (amount and grid), transient detection and
// the gain shape.
#include "library/modules/dynamiceq/ZDynamicEqEngine.h"

#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

std::vector<float> Tone(double f, double amplitude, int n, double fs)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        v[size_t(j)] = float(amplitude * std::sin(2 * kPi * f * j / fs));
    return v;
}

// A 1 kHz peak band that reduces by up to 12 dB above -40 dB, without the depth compensation ("Filtered").
void MakeDynamicBand(ZDynamicEqBand& b)
{
    b.Enabled = true;
    b.Type = ZDynamicEqBand::kPeak;
    b.X = 3.0;
    b.Y = 0.0;
    b.Dynamics.Depth = -12.0;
    b.Dynamics.Attack = 0.002;
    b.Dynamics.Release = 0.02;
    b.Dynamics.Threshold = std::sqrt(0.01);
    b.Dynamics.Shape = 2;
    b.Dynamics.Mode = 1;
    b.SyncApplied();
}

struct StereoRun
{
    ZDynamicEqEngine eq;
    StereoRun()
    {
        eq.DefineBands(5);
        eq.Reset(2, 48000);
        MakeDynamicBand(eq.points[2]);
    }
    ZBandDynamics& Dynamics() { return eq.points[2].Dynamics; }
    // A loud left and a quiet right tone (below the threshold); the gains of both channels at the end.
    std::pair<double, double> Run()
    {
        eq.updatePending = true;
        std::vector<float> l = Tone(1000, 0.5, 24000, 48000), r = Tone(1000, 0.001, 24000, 48000);
        for (int done = 0; done < 24000; done += 480)
        {
            float* io[2] = {l.data() + done, r.data() + done};
            eq.Process(io, nullptr, io, 480, 2);
        }
        return {eq.gainHistory[0][0], eq.gainHistory[0][1]};
    }
};
}

TEST(ZDynamicEqDetectionTest, LinkAmountAndLinkGrid)
{
    struct Case
    {
        const char* name;
        double link;
        bool grid;
        float cells[4];  // row 0, row 1
        bool leftReduced, rightReduced;
    };
    const Case cases[] = {
        {"fully linked", 1.0, false, {}, true, true},
        {"unlinked", 0.0, false, {}, true, false},
        {"grid of ones (every channel hears the loudest)", 0.0, true, {1, 1, 1, 1}, true, true},
        {"identity grid (each channel hears itself)", 1.0, true, {1, 0, 0, 1}, true, false},
        {"both channels hear the left", 1.0, true, {1, 0, 1, 0}, true, true},
        {"both channels hear the right", 1.0, true, {0, 1, 0, 1}, false, false},
    };
    for (const Case& c : cases)
    {
        StereoRun run;
        run.Dynamics().LinkChannels = c.link;
        run.Dynamics().LinkGridEnabled = c.grid;
        for (int i = 0; i < 4; ++i)
            run.Dynamics().LinkGrid.At(i / 2, i % 2) = c.cells[i];
        const auto [left, right] = run.Run();
        EXPECT_EQ(left < -6.0, c.leftReduced) << c.name << ": " << left;
        EXPECT_EQ(right < -6.0, c.rightReduced) << c.name << ": " << right;
        EXPECT_TRUE(left < -6.0 || left > -0.01) << c.name << ": " << left;
        EXPECT_TRUE(right < -6.0 || right > -0.01) << c.name << ": " << right;
        if (c.leftReduced && c.rightReduced)
        {
            EXPECT_NEAR(left, right, 1e-6) << c.name;
        }
    }
}

TEST(ZDynamicEqDetectionTest, FullyLinkedChannelsMatchTheirUnlinkedRunOnEqualSignals)
{
    // Equal signals on both channels: linked or not, every channel's gain follows the same detection.
    std::vector<float> out[2][2];
    for (int linked = 0; linked < 2; ++linked)
    {
        ZDynamicEqEngine eq;
        eq.DefineBands(5);
        eq.Reset(2, 48000);
        MakeDynamicBand(eq.points[2]);
        eq.points[2].Dynamics.LinkChannels = linked ? 1.0 : 0.0;
        eq.Update();
        std::vector<float> l = Tone(1000, 0.4, 9600, 48000), r = l;
        for (int done = 0; done < 9600; done += 333)
        {
            const int n = std::min(333, 9600 - done);
            float* io[2] = {l.data() + done, r.data() + done};
            eq.Process(io, nullptr, io, n, 2);
        }
        out[linked][0] = l;
        out[linked][1] = r;
    }
    for (size_t j = 0; j < out[0][0].size(); ++j)
    {
        ASSERT_EQ(out[1][0][j], out[1][1][j]) << j;
        ASSERT_NEAR(out[1][0][j], out[0][0][j], 1e-6) << j;
    }
}

TEST(ZDynamicEqDetectionTest, TransientDetectionLetsASteadyToneThrough)
{
    // With the full transient amount only rises in level reach the detector: the onset of a tone is reduced,
    // its steady part is not. Without it the steady tone stays reduced.
    for (double amount : {0.0, 1.0})
    {
        ZDynamicEqEngine eq;
        eq.DefineBands(5);
        eq.Reset(1, 48000);
        MakeDynamicBand(eq.points[2]);
        eq.points[2].Dynamics.Transient = amount;
        eq.Update();
        std::vector<float> x = Tone(1000, 0.5, 48000, 48000);
        double deepest = 0.0;
        for (int done = 0; done < 48000; done += 64)
        {
            float* p = x.data() + done;
            eq.Process(&p, nullptr, &p, 64, 1);
            if (done < 48000 / 20)
                deepest = std::min(deepest, eq.gainHistory[0][0]);
        }
        EXPECT_LT(deepest, -6.0) << amount;
        if (amount == 0.0)
            EXPECT_LT(eq.gainHistory[0][0], -6.0);
        else
            EXPECT_GT(eq.gainHistory[0][0], -0.5);
    }
}

namespace
{
bool HalfCurve(const ZEnvelope&, float* values, int32_t count)
{
    std::fill(values, values + count, 0.5f);
    return true;
}

bool IdentityCurve(const ZEnvelope&, float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        values[i] = float(i) / float(count - 1);
    return true;
}

double SteadyGain(bool shapeOn, double shift, double scale)
{
    ZDynamicEqEngine eq;
    eq.DefineBands(5);
    eq.Reset(1, 48000);
    MakeDynamicBand(eq.points[2]);
    eq.points[2].Dynamics.GainShapeEnabled = shapeOn;
    eq.points[2].Dynamics.GainShapeShift = shift;
    eq.points[2].Dynamics.GainShapeScale = scale;
    eq.Update();
    std::vector<float> x = Tone(1000, 0.5, 24000, 48000);
    for (int done = 0; done < 24000; done += 480)
    {
        float* p = x.data() + done;
        eq.Process(&p, nullptr, &p, 480, 1);
    }
    return eq.gainHistory[0][0];
}

struct CompilerGuard
{
    explicit CompilerGuard(ZDynamicEqUnit::GainShapeCompiler compiler) { ZDynamicEqUnit::gainShapeCompiler = compiler; }
    ~CompilerGuard() { ZDynamicEqUnit::gainShapeCompiler = nullptr; }
};
}

TEST(ZDynamicEqDetectionTest, GainShapeMapsTheShareOfTheDepth)
{
    const double plain = SteadyGain(false, 0.0, 1.0);
    ASSERT_LT(plain, -3.0);
    {
        // Without a compiler the switch changes nothing.
        EXPECT_EQ(SteadyGain(true, 0.0, 1.0), plain);
    }
    {
        CompilerGuard guard(&IdentityCurve);
        EXPECT_NEAR(SteadyGain(true, 0.0, 1.0), plain, 0.05);
    }
    {
        CompilerGuard guard(&HalfCurve);
        EXPECT_NEAR(SteadyGain(true, 0.0, 1.0), -6.0, 1e-3);
        // Moved by the shift, then scaled: (0.5 + 0.25) * 0.5 of the depth.
        EXPECT_NEAR(SteadyGain(true, 0.25, 0.5), -4.5, 1e-3);
        // Limited by the band's range.
        EXPECT_NEAR(SteadyGain(true, 1.0, 2.0), -12.0, 1e-3);
        EXPECT_EQ(SteadyGain(false, 0.25, 0.5), plain);
    }
}

TEST(ZDynamicEqDetectionTest, GridTransientAndShapeAreRealtimeSafe)
{
    CompilerGuard guard(&HalfCurve);
    ZDynamicEqEngine eq;
    eq.DefineBands(5);
    eq.Reset(2, 48000);
    for (int i = 0; i < 5; ++i)
    {
        MakeDynamicBand(eq.points[i]);
        eq.points[i].X = 2.0 + 0.4 * i;
        eq.points[i].Dynamics.LinkGridEnabled = i % 2 == 0;
        eq.points[i].Dynamics.Transient = 0.5;
        eq.points[i].Dynamics.GainShapeEnabled = true;
        eq.points[i].SyncApplied();
    }
    eq.Update();
    std::vector<float> l = Tone(400, 0.5, 2048, 48000), r = Tone(900, 0.5, 2048, 48000);
    float* io[2] = {l.data(), r.data()};
    eq.Process(io, nullptr, io, 1024, 2);
    EXPECT_REALTIME_SAFE(eq.Process(io, nullptr, io, 1024, 2));
}

TEST(ZDynamicEqDetectionTest, LeavingFullLinkingKeepsTheOtherChannelsGain)
{
    // Equal loud signals, fully linked for half a second, then unlinked: the second channel's detector takes
    // over where the shared detection was, so its gain does not jump back towards 0 dB.
    ZDynamicEqEngine eq;
    eq.DefineBands(5);
    eq.Reset(2, 48000);
    MakeDynamicBand(eq.points[2]);
    eq.points[2].Dynamics.Release = 2.0;  // a jump would take seconds to recover
    eq.points[2].Dynamics.LinkChannels = 1.0;
    eq.Update();
    std::vector<float> l = Tone(1000, 0.5, 48000, 48000), r = l;
    double before = 0.0;
    double lowest = 0.0, highest = -100.0;
    for (int done = 0; done < 48000; done += 480)
    {
        if (done == 24000)
        {
            before = eq.gainHistory[0][1];
            eq.points[2].Dynamics.LinkChannels = 0.0;
            eq.Update();
        }
        float* io[2] = {l.data() + done, r.data() + done};
        if (done == 24000)
            EXPECT_REALTIME_SAFE(eq.Process(io, nullptr, io, 480, 2));
        else
            eq.Process(io, nullptr, io, 480, 2);
        if (done >= 24000)
        {
            lowest = std::min(lowest, eq.gainHistory[0][1]);
            highest = std::max(highest, eq.gainHistory[0][1]);
        }
    }
    ASSERT_LT(before, -6.0);
    EXPECT_GT(lowest, before - 0.5);
    EXPECT_LT(highest, before + 0.5);
    EXPECT_NEAR(eq.gainHistory[0][1], eq.gainHistory[0][0], 1e-3);
    // Sample by sample right after the switch: both channels are still treated alike.
    double most = 0.0;
    for (size_t j = 24000; j < 24000 + 960; ++j)
        most = std::max(most, double(std::fabs(l[j] - r[j])));
    EXPECT_LT(most, 0.02);
}
