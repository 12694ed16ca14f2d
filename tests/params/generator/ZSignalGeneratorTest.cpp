/*
 * Exercises the path from a generator's settings to its one-cycle sample table. Edits go into the
 * pending settings, CommitSettings carries them to the active ones, and Update renders the active
 * ones into WaveTable. PendingSettingsChanged takes this whole path at once unless an assignable
 * generator has an owner; then it just raises Changed, and the owner commits and renders in its
 * own block. Further tests check that Update neither allocates nor blocks and that two generators
 * can render at the same time.
 */
#include "library/params/generator/ZSignalGenerator.h"

#include "library/core/ZRandomState.h"
#include "library/core/threads/ZWatchList.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "tests/params/generator/ZSignalGeneratorTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kGeneratorCycle = ZSignalGenerator::kCycle;
using generatortest::NewGenerator;

class ZSignalGeneratorTest : public testsupport::LoggedLibraryTest
{
};

struct SettingsCounter : ZWatchList
{
    int calls = 0;
    void OnEvent(ZEvent32::PayloadType*) { ++calls; }
};

// Copies the table, since a later render overwrites it in place. The guard samples before and
// after the cycle are not part of the copy.
std::vector<float> TableOf(const ZSignalGenerator& g)
{
    return std::vector<float>(g.WaveTable, g.WaveTable + kGeneratorCycle);
}

TEST_F(ZSignalGeneratorTest, ANewGeneratorHoldsOneSineCycle)
{
    auto g = NewGenerator();
    const float* sine = ZShapeCatalogue::Get().Waveform(5);
    EXPECT_EQ(g->WaveTable[0], 0.0f);
    // A sine peaks after a quarter of its cycle: a peak at 2048 means a cycle of 8192 samples,
    // which is also SamplesPerUnit at a range ratio of 1.
    EXPECT_EQ(g->WaveTable[2048], 1.0f);
    for (int32_t n = 0; n < kGeneratorCycle; ++n)
        ASSERT_EQ(g->WaveTable[n], sine[n]);
    // This pointer and LockRef start out aimed at the generator's own members, so a plain
    // memberwise copy would leave them aimed at the source object.
    EXPECT_EQ(g->TablePointer, g->WaveTable);
    EXPECT_EQ(g->RangeRatio, 1.0);
    EXPECT_EQ(g->SamplesPerUnit, 8192.0);
    EXPECT_EQ(g->LockRef, &g->Lock);
    EXPECT_EQ(g->HighlightPosition, -1.0);
    EXPECT_EQ(g->Mode, ZSignalGenerator::kModeNormal);
}

TEST_F(ZSignalGeneratorTest, GuardSamplesContinueOrHoldTheCycle)
{
    auto g = NewGenerator();
    g->PendingShape.ShapePosition = 13;
    g->CommitSettings();
    g->Update();
    // One guard before and two after the cycle let a four-point interpolation read n-1 to n+2
    // without wrapping its index: at the last sample, n+2 is kGeneratorCycle + 1.
    EXPECT_EQ(g->WaveTable[-1], g->WaveTable[kGeneratorCycle - 1]);
    EXPECT_EQ(g->WaveTable[kGeneratorCycle], g->WaveTable[0]);
    EXPECT_EQ(g->WaveTable[kGeneratorCycle + 1], g->WaveTable[1]);
    // With the flag off the guards repeat the nearest end sample instead of wrapping. Update reads
    // the flag directly, so no commit is needed.
    g->Interpolate10 = false;
    g->Update();
    EXPECT_EQ(g->WaveTable[-1], g->WaveTable[0]);
    EXPECT_EQ(g->WaveTable[kGeneratorCycle], g->WaveTable[kGeneratorCycle - 1]);
    EXPECT_EQ(g->WaveTable[kGeneratorCycle + 1], g->WaveTable[kGeneratorCycle - 1]);
}

TEST_F(ZSignalGeneratorTest, ResetRendersOnlyWhenCommitting)
{
    auto g = NewGenerator();
    g->PendingShape.ShapePosition = 13;
    g->CommitSettings();
    g->Update();
    const std::vector<float> saw = TableOf(*g);
    // Resets the pending settings alone: the shape position is back at 5 while the table still
    // holds the saw.
    g->Reset(false);
    EXPECT_EQ(TableOf(*g), saw);
    EXPECT_EQ(g->PendingShape.ShapePosition, 5.0);
    g->Reset(true);
    EXPECT_EQ(g->WaveTable[2048], 1.0f);
}

TEST_F(ZSignalGeneratorTest, AnOwnerTakesPendingChangesWhenItUpdates)
{
    auto g = NewGenerator();
    int owner = 0;
    // Any non-null address serves as the owner here; what it points to plays no part in this test.
    g->Owner = &owner;
    const std::vector<float> sine = TableOf(*g);
    g->PendingShape.ShapePosition = 13;
    g->PendingSettingsChanged(false);
    EXPECT_TRUE(g->Changed.load());
    EXPECT_EQ(TableOf(*g), sine);
    // The owner's block: test and clear, then render the active settings.
    if (g->Changed.exchange(false))
    {
        g->CommitSettings();
        g->Update();
    }
    EXPECT_EQ(g->WaveTable[0], 1.0f);

    // The owner is still set, but a generator that is not assignable renders within
    // PendingSettingsChanged and leaves Changed clear.
    g->Assignable = false;
    g->PendingShape.ShapePosition = 5;
    g->PendingSettingsChanged(false);
    EXPECT_EQ(g->WaveTable[2048], 1.0f);
    EXPECT_FALSE(g->Changed.load());
}

TEST_F(ZSignalGeneratorTest, PresetLoadsQueueOneSettingsChanged)
{
    auto g = NewGenerator();
    SettingsCounter counter;
    g->SettingsChanged.Connect(&counter, &SettingsCounter::OnEvent);
    for (int i = 0; i < 3; ++i)
        g->OnPresetLoaded();
    EXPECT_TRUE(g->Changed.load());
    EXPECT_TRUE(g->RegenerateHarmonics.load());
    // Three loads share one queued event, so a burst of loads does not notify the listeners three
    // times.
    EXPECT_EQ(g->SettingsChanged.GetPendingCount(), 1);
    g->SettingsChanged.CancelPending();
}

TEST_F(ZSignalGeneratorTest, RandomizeChangesOnlyHarmonics)
{
    // A fixed random sequence makes the drawn magnitudes the same in each run.
    ZRandomState::ScopedSequence sequence(99);
    auto g = NewGenerator();
    const ZHarmonicSettings before = g->PendingHarmonics;
    g->Randomize();
    EXPECT_TRUE(std::equal(before.Magnitudes, before.Magnitudes + 256, g->PendingHarmonics.Magnitudes));

    g->Mode = ZSignalGenerator::kModeHarmonics;
    g->Update();
    const std::vector<float> table = TableOf(*g);
    g->Randomize();
    EXPECT_FALSE(std::equal(before.Magnitudes, before.Magnitudes + 256, g->PendingHarmonics.Magnitudes));
    // In harmonics mode Randomize also commits, but it does not render: the active magnitudes
    // follow at once, the table at the next Update.
    EXPECT_TRUE(std::equal(g->PendingHarmonics.Magnitudes, g->PendingHarmonics.Magnitudes + 256,
                           g->ActiveHarmonics.Magnitudes));
    EXPECT_EQ(TableOf(*g), table);
    g->Update();
    EXPECT_NE(TableOf(*g), table);
}

TEST_F(ZSignalGeneratorTest, AnInvalidModeKeepsTheTable)
{
    auto g = NewGenerator();
    const std::vector<float> sine = TableOf(*g);
    g->Mode = 7;
    g->PendingShape.ShapePosition = 13;
    g->CommitSettings();
    g->Update();
    EXPECT_EQ(TableOf(*g), sine);
}

TEST_F(ZSignalGeneratorTest, PreviewsLeaveTheTableAlone)
{
    auto g = NewGenerator();
    const std::vector<float> sine = TableOf(*g);
    g->PendingShape.ShapePosition = 13;
    // The buffer has room for exactly one cycle, so RenderPreview must not write guard samples as
    // Update does.
    std::vector<float> preview(kGeneratorCycle);
    g->RenderPreview(preview.data());
    EXPECT_EQ(preview[0], 1.0f);
    EXPECT_EQ(TableOf(*g), sine);
}

TEST_F(ZSignalGeneratorTest, UpdateRendersWithoutAllocatingOrBlocking)
{
    auto g = NewGenerator();
    g->PendingShape.ShapePosition = 2.7;
    g->PendingShape.EnvelopeDepth = 0.5;
    g->PendingShape.StepDepth = 0.5;
    g->PendingShape.Smoothness = 0.3;
    g->ShapeModel.TransformEnable = true;
    g->CommitSettings();
    g->Update();
    const auto normal = testsupport::CountRealtimeViolations([&] { g->Update(); });
    EXPECT_TRUE(normal.Clean()) << normal;
    // A new smoothness rebuilds the kernel on the audio thread: narrow (direct), the widest (FFT), back.
    const auto smoothing = testsupport::CountRealtimeViolations(
        [&]
        {
            for (const double smoothness : {0.05, 1.0, 0.12, 0.3})
            {
                // Writes the active settings directly, so that the probe measures Update without a
                // commit.
                g->ActiveShape.Smoothness = smoothness;
                g->Update();
            }
        });
    EXPECT_TRUE(smoothing.Clean()) << smoothing;
    g->Mode = ZSignalGenerator::kModeHarmonics;
    g->RegenerateHarmonics = true;
    g->Update();
    // Raised again so that the measured Update regenerates the harmonics too, after the one before
    // it has done any first-time work.
    g->RegenerateHarmonics = true;
    const auto harmonics = testsupport::CountRealtimeViolations([&] { g->Update(); });
    EXPECT_TRUE(harmonics.Clean()) << harmonics;
}

TEST_F(ZSignalGeneratorTest, RaceTwoGeneratorsRenderHarmonicsAtOnce)
{
    auto a = NewGenerator();
    auto b = NewGenerator();
    for (ZSignalGenerator* g : {a.get(), b.get()})
    {
        g->Mode = ZSignalGenerator::kModeHarmonics;
        g->HarmonicCount = 64;
        for (int32_t k = 0; k < 64; ++k)
        {
            g->PendingHarmonics.Magnitudes[k] = 1.0f / float(k + 1);
            g->PendingHarmonics.Phases[k] = 0.1f * float(k);
        }
        g->CommitSettings();
    }
    // Both generators have equal settings, so one table rendered before the second thread starts
    // is the reference for both. Scratch memory shared between them would show up as a difference.
    a->Update();
    const std::vector<float> expected = TableOf(*a);
    std::thread other(
        [&]
        {
            for (int i = 0; i < 20; ++i)
                b->Update();
        });
    for (int i = 0; i < 20; ++i)
        a->Update();
    other.join();
    EXPECT_EQ(TableOf(*a), expected);
    EXPECT_EQ(TableOf(*b), expected);
}
}  // namespace
