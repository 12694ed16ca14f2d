/*
 * Drives modulators directly and reads their public state, without a host application. The usual
 * path is to choose mode and settings, call Setup, then feed ProcessBlock with 32-sample
 * sub-blocks at 48 kHz and notes through ProcessNote; results appear in lastOutput, in the
 * follower and envelope values and in the linked parameters. StoreEffective changes the value that
 * processing uses, while GetValue().Set and SetNormalized go through the stored one. A rig built
 * with 0 has no audio input, which changes the available modes and parameters.
 */
#include "library/multiparams/modulators/ZLFO.h"

#include "library/core/ZRandomState.h"
#include "library/core/strings/ZValueText.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "tests/multiparams/modulators/ZLFOTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using lfotest::ModRig;

TEST(ZLFO, FreshModulatorDefaultsAndNames)
{
    ModRig rig;
    // Must stop on failure, because Get(15) below relies on sixteen modulators. Indices count from
    // 0 and names from 1, so index 15 is "Mod 16".
    ASSERT_EQ(rig.plugin.mods.GetCount(), 16);
    ZLFO& lfo = rig.plugin.mods.Get(15);
    EXPECT_EQ(lfo.index, 15);
    EXPECT_EQ(lfo.GetGroupName(), ZString("Modulators - Mod 16"));
    EXPECT_FALSE(lfo.Enabled.GetState());
    EXPECT_EQ(lfo.mode, ZLFO::kNormal);
    EXPECT_DOUBLE_EQ(lfo.Frequency.GetCurrentValue(), 1.0);
    EXPECT_DOUBLE_EQ(lfo.follower.LevelMin.GetCurrentValue(), -50);
    EXPECT_DOUBLE_EQ(lfo.follower.LevelMax.GetCurrentValue(), 0);
    EXPECT_DOUBLE_EQ(lfo.envelope.ThresholdOn.GetCurrentValue(), -40);
    EXPECT_DOUBLE_EQ(lfo.envelope.ThresholdOff.GetCurrentValue(), -60);
    EXPECT_DOUBLE_EQ(lfo.randomizer.Smoothness.GetCurrentValue(), 1);
    EXPECT_EQ(lfo.pitch.FFTSize.GetCurrentValue(), 12);
    // The pitch detector's frame length shows as the power of two it stands for, and is typed that way.
    EXPECT_EQ(lfo.pitch.FFTSize.GetValueText(), ZString("4096"));
    EXPECT_EQ(lfo.pitch.FFTSize.NormalizedToText(0.0), ZString("256"));
    EXPECT_EQ(lfo.pitch.FFTSize.NormalizedToText(1.0), ZString("16384"));
    // The parameter holds the exponent, from 8 to 14. 2048 is 2 to the power 11, and (11 - 8) /
    // (14 - 8) = 0.5.
    EXPECT_DOUBLE_EQ(lfo.pitch.FFTSize.TextToNormalized(ZString("2048")), 0.5);
    // This rig has an audio input; without one the trigger source starts at 0.
    EXPECT_EQ(lfo.envelope.triggerSource, 1);
    EXPECT_EQ(lfo.follower.Phase.GetValueText(), ZString(u"270\u00b0 (75.0%)"));
    EXPECT_EQ(lfo.follower.Threshold.GetValueText(), FormatDecibels(0.025));

    // Parameters are found by their full name, and a negative index means that no such parameter
    // is registered.
    const int32_t row = rig.plugin.FindParameterIndex(ZString("Modulators - Mod 1 - Follower - Attack"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(rig.plugin.GetParameter(row), &rig.plugin.mods.Get(0).follower.Attack);
    EXPECT_GE(rig.plugin.FindParameterIndex(ZString("Modulators - Mod 10 - Frequency")), 0);
    EXPECT_EQ(rig.plugin.mods.Get(0).Frequency.GetHelpText(),
              ZString("<name>Frequency</name> defines the modulation speed."));
}

TEST(ZLFO, PhaseStepsPerSubBlockAndTargetsFollowTheShape)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    rig.Link(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.Setup();
    // Setup leaves the phase at 1, and a block of 0 samples writes the targets without moving it.
    // Phase 1 reads the same point of the shape as phase 0.
    lfo.ProcessBlock(nullptr, 0, 2);
    EXPECT_DOUBLE_EQ(lfo.phase, 1.0);
    // The shape runs from -1 to 1 and the target from 0 to 1, so an output of -1 gives 0, 0 gives
    // 0.5 and 1 gives 1.
    EXPECT_NEAR(rig.plugin.level.GetNormalized(), 0.5 * lfo.ReadShape(0) + 0.5, 1e-9);
    for (int32_t k = 0; k < 100; ++k)
    {
        // The output belongs to the phase at the start of the block, which advances afterwards.
        // The start is therefore kept for the comparison, and its whole turns are removed before
        // the read.
        const double start = lfo.phase;
        lfo.ProcessBlock(nullptr, 32, 2);
        // At the default 1 Hz a sub-block moves the phase by 32 / 48000, about 0.00067.
        EXPECT_NEAR(lfo.phase - start, 32.0 / 48000, 1e-15);
        EXPECT_NEAR(rig.plugin.level.GetNormalized(), 0.5 * lfo.ReadShape(start - std::floor(start)) + 0.5, 1e-9);
    }
}

TEST(ZLFO, ShapeReadInterpolatesTheTable)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    const float* t = lfo.Signal.GetWaveTable();
    EXPECT_FLOAT_EQ(float(lfo.ReadShape(0)), t[0]);
    EXPECT_FLOAT_EQ(float(lfo.ReadShape(1.0)), t[0]);
    // The table has 8192 entries per turn, so this phase falls exactly on the last one.
    EXPECT_FLOAT_EQ(float(lfo.ReadShape(8191.0 / 8192)), t[8191]);
    // Half an entry past the start lies midway between entries 0 and 1, which gives their mean.
    EXPECT_NEAR(lfo.ReadShape(0.5 / 8192), 0.5 * (t[0] + t[1]), 1e-7);
}

// With the reset option the shot rests on the first table entry, otherwise on the last. Both cases
// run through the same steps: idle after Setup, restart by a note, then run past the end.
TEST(ZLFO, SingleShotStaysAtItsEnd)
{
    for (bool resetAtEnd : {true, false})
    {
        ModRig rig(0);
        ZLFO& lfo = rig.plugin.mods.Get(0);
        const float* t = lfo.Signal.GetWaveTable();
        lfo.Enabled.SetNormalized(1.0);
        lfo.midiTrigger.triggerEnabled = true;
        lfo.midiTrigger.singleShot = true;
        lfo.midiTrigger.singleShotReset = resetAtEnd;
        // 10 Hz makes one pass last 4800 samples, or 150 sub-blocks.
        lfo.Frequency.StoreEffective(10);
        lfo.Setup();
        // After set-up the phase is 1: the single shot reads its end until a note restarts it.
        lfo.ProcessBlock(nullptr, 32, 2);
        EXPECT_FLOAT_EQ(float(lfo.lastOutput), resetAtEnd ? t[0] : t[8191]);
        ZMIDINoteMessage on;
        on.kind = ZMIDINoteMessage::kNoteOn;
        on.note = 60;
        on.value = 0.8;
        on.channelCount = 1;
        lfo.ProcessNote(on);
        EXPECT_DOUBLE_EQ(lfo.phase, 0.0);
        lfo.ProcessBlock(nullptr, 32, 2);
        // The first block after the note still reads phase 0, as the phase moves after the read.
        EXPECT_FLOAT_EQ(float(lfo.lastOutput), t[0]);
        // 300 sub-blocks are 9600 samples, enough for two passes at 10 Hz, so a modulator that
        // kept cycling would not rest at the end value.
        for (int32_t k = 0; k < 300; ++k)
            lfo.ProcessBlock(nullptr, 32, 2);
        EXPECT_GT(lfo.phase, 1.0);
        // The displayed phase stops at the end while the internal one runs on. Without the reset
        // it is 8191 / 8192 = 0.9998779296875, the position of the last table entry.
        EXPECT_DOUBLE_EQ(lfo.displayedPhase, resetAtEnd ? 1.0 : 0.9998779296875);
        EXPECT_FLOAT_EQ(float(lfo.lastOutput), resetAtEnd ? t[0] : t[8191]);
    }
}

// The chosen mode is a stored setting and must survive, so the fallback shows in GetRunningMode
// alone. Otherwise a state made with an audio input would lose its mode in a plugin without one.
TEST(ZLFO, PitchWithoutAudioInputRunsAsNormalAndKeepsItsMode)
{
    ModRig rig(0);
    ZLFO& lfo = rig.plugin.mods.Get(0);
    EXPECT_EQ(lfo.envelope.triggerSource, 0);
    rig.Link(0);
    lfo.Enabled.SetNormalized(1.0);
    for (int32_t m : {ZLFO::kPitch, ZLFO::kEnvelope})
    {
        lfo.mode = m;
        lfo.Setup();
        lfo.ProcessBlock(nullptr, 32, 2);
        EXPECT_EQ(lfo.mode, m);
        EXPECT_EQ(lfo.GetRunningMode(), ZLFO::kNormal);
        // Each pass calls Setup again, which puts the phase back to 1, so the first block reads
        // the start of the shape in both modes.
        EXPECT_NEAR(lfo.lastOutput, lfo.ReadShape(0), 1e-12);
    }
    // No follower, pitch or audio-trigger parameter is registered.
    EXPECT_LT(rig.plugin.FindParameterIndex(ZString("Modulators - Mod 1 - Follower - Attack")), 0);
    // The envelope's trigger button works without audio and stays registered.
    EXPECT_GE(rig.plugin.FindParameterIndex(ZString("Modulators - Mod 1 - Envelope - Trigger")), 0);
}

TEST(ZLFO, RandomStepsQuantisationAndPerTargetRepeat)
{
    ModRig rig(0);
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kRandom;
    lfo.randomizer.randomMode = 1;
    // So low a smoothness leaves two levels, -1 and 1, which is why the outputs below can be
    // compared exactly.
    lfo.randomizer.Smoothness.StoreEffective(0.02);
    lfo.Setup();
    // 200 blocks of 4800 samples cover 20 seconds, or 20 periods at the default 1 Hz, so that many
    // random steps are seen.
    for (int32_t k = 0; k < 200; ++k)
    {
        lfo.ProcessBlock(nullptr, 4800, 2);
        EXPECT_TRUE(lfo.lastOutput == -1.0 || lfo.lastOutput == 1.0) << lfo.lastOutput;
    }
    // Smoothness 1: not quantised.
    lfo.randomizer.Smoothness.StoreEffective(1.0);
    int32_t inner = 0;
    for (int32_t k = 0; k < 200; ++k)
    {
        lfo.ProcessBlock(nullptr, 4800, 2);
        // Counts outputs clearly between the two extremes. Single values are random, so the test
        // asks for more than half of the 200 instead of checking each.
        inner += std::fabs(lfo.lastOutput) < 0.99 ? 1 : 0;
    }
    EXPECT_GT(inner, 100);

    // Each target different with 70 links: links 64 .. 69 receive the values of links 0 .. 5.
    lfo.randomizer.eachTargetDifferent = true;
    // Owns the extra parameters; the plugin gets raw pointers to them. The vector is declared
    // after the rig and so is destroyed before it.
    std::vector<std::unique_ptr<ZValueParameter>> targets;
    for (int32_t i = 0; i < 70; ++i)
    {
        auto p = std::make_unique<ZValueParameter>(0, 1, 0);
        p->SetNames(nullptr, ZString("R") + ZString::FromInteger(i), ZString("~"), ZString());
        // Taken before the parameter is added, the count is the index the new one will get, and
        // the link needs that index.
        const int32_t row = rig.plugin.GetParameterCount();
        rig.plugin.AddParameter(p.get(), ZString("Targets"));
        // The link list is changed under the modulator's part lock. The guard ends with each pass,
        // so the lock is free again when the block below is processed.
        const ZLockGuard guard = ZLockGuard::Wait(lfo.GetPartLock());
        ZParameterRange& link = lfo.AddLink();
        link.targetIndex = row;
        targets.push_back(std::move(p));
    }
    lfo.ProcessBlock(nullptr, 32, 2);
    bool differ = false;
    for (int32_t i = 0; i < 6; ++i)
    {
        // There are 64 random values, so link 64 + i shares the value of link i: 64 matches 0 and
        // 69 matches 5.
        EXPECT_DOUBLE_EQ(targets[size_t(64 + i)]->GetNormalized(), targets[size_t(i)]->GetNormalized());
        // Two neighbours may be equal by chance, so one differing pair among the first seven
        // targets is enough.
        differ = differ || targets[size_t(i)]->GetNormalized() != targets[size_t(i + 1)]->GetNormalized();
    }
    EXPECT_TRUE(differ);
    // Links and parameters have to go before the vector is destroyed; the plugin would otherwise
    // be left with pointers to parameters that no longer exist.
    lfo.ClearLinks();
    rig.plugin.ClearParameters();
}

TEST(ZLFO, FollowerDirectMapsTheMidRange)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kEnvelope;
    lfo.follower.followerMode = 3;
    lfo.Setup();
    std::vector<float> left(32, 0.0f);
    std::vector<float> right(32, 0.0f);
    float* inputs[2] = {left.data(), right.data()};
    lfo.ProcessBlock(inputs, 32, 2);
    // The lowest level, -50 dB, as a gain: about 0.00316. It is added to the raw value and the sum
    // divided by 1 + a, so silence gives about 0.00315 and full scale gives 1.
    const double a = std::pow(10.0, -50.0 / 20);
    EXPECT_NEAR(lfo.followerValue, a / (1 + a), 1e-12);
    // Mid-range over both channels: (min + max) / 2 = (-0.2 + 0.6) / 2.
    left[3] = 0.6f;
    right[7] = -0.2f;
    lfo.ProcessBlock(inputs, 32, 2);
    // Starts from float constants, as the samples are floats and 0.6f is not exactly 0.6. The raw
    // value is about 0.2, which maps to (0.2 + 0.00316) / 1.00316, about 0.2025.
    const double raw = (double(-0.2f) + double(0.6f)) * 0.5;
    EXPECT_NEAR(lfo.followerValue, std::clamp((raw + a) / (1 + a), 0.0, 1.0), 1e-9);
    // The output follows one sub-block later.
    lfo.ProcessBlock(inputs, 32, 2);
    // The input has not changed, so the follower value is the same as in the block before and can
    // be compared directly. 0.2025 becomes 2 * 0.2025 - 1, about -0.595.
    EXPECT_NEAR(lfo.lastOutput, 2 * lfo.followerValue - 1, 1e-9);
}

TEST(ZLFO, FollowerRisesWithALoudInput)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kEnvelope;
    lfo.Setup();
    std::vector<float> tone(32);
    for (int32_t i = 0; i < 32; ++i)
        tone[size_t(i)] = float(0.5 * std::sin(i * 0.3));
    float* inputs[2] = {tone.data(), tone.data()};
    // The same 32 samples are repeated for 6400 samples, about 0.13 seconds. The tone jumps where
    // the blocks meet, which does not matter to a test of level.
    for (int32_t k = 0; k < 200; ++k)
        lfo.ProcessBlock(inputs, 32, 2);
    EXPECT_GT(lfo.followerValue, 0.5);
    EXPECT_LE(lfo.followerValue, 1.0);
}

TEST(ZLFO, PitchFollowsATone)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kPitch;
    lfo.Setup();
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2 * M_PI * 440.0 * double(i) / 48000.0));
    // 1500 blocks of 32 samples use up the 48000-sample tone exactly; more passes would read
    // beyond its end. The pointer moves with k, so the detector gets an unbroken sine.
    for (int32_t k = 0; k < 1500; ++k)
    {
        float* inputs[2] = {tone.data() + 32 * k, tone.data() + 32 * k};
        lfo.ProcessBlock(inputs, 32, 2);
    }
    // 440 Hz on the log axis 20 Hz .. 20 kHz, as -1 .. 1.
    const double expected = 2 * (std::log10(440.0) - std::log10(20.0)) / 3.0 - 1;
    // The expected value is 2 * log10(440 / 20) / 3 - 1, about -0.105, as the axis spans three
    // decades. The tolerance leaves room for the detector's own error.
    EXPECT_NEAR(lfo.lastOutput, expected, 0.01);
    // An octave up through "Shift octaves".
    lfo.pitch.ShiftOctaves.GetValue().Set(1);
    // One more block is enough, because the shift acts on the pitch already found. An octave adds
    // 2 * 0.301 / 3, about 0.2, to the output.
    float* inputs[2] = {tone.data(), tone.data()};
    lfo.ProcessBlock(inputs, 32, 2);
    EXPECT_NEAR(lfo.lastOutput, expected + 2 * std::log10(2.0) / 3.0, 0.01);
}

TEST(ZLFO, TransientModulationFollowsOnsetsNotSteadyLevels)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kEnvelope;
    lfo.transientMode = 1;  // "Basic"
    lfo.TransientModulation.StoreEffective(1.0);
    // A short release lets the value fall soon after the onset; a slow one could keep it up and
    // hide the difference under test.
    lfo.follower.Release.StoreEffective(0.02);
    lfo.Setup();
    // 24000 is a multiple of 32, so the tone starts exactly at block 750, after half a second of
    // silence.
    const int32_t onset = 24000;
    std::vector<float> burst(96000, 0.0f);
    for (size_t i = size_t(onset); i < burst.size(); ++i)
        burst[i] = float(0.5 * std::sin(2 * M_PI * 300.0 * double(i) / 48000.0));
    double atOnset = 0;
    for (int32_t k = 0; k < 3000; ++k)
    {
        float* inputs[2] = {burst.data() + 32 * k, burst.data() + 32 * k};
        lfo.ProcessBlock(inputs, 32, 2);
        // Collects the peak during the first 4800 samples, 100 ms, after the onset. The last value
        // is read after 1.5 seconds of steady tone and must be less than half of that peak.
        if (32 * k >= onset && 32 * k < onset + 4800)
            atOnset = std::max(atOnset, lfo.followerValue);
    }
    EXPECT_GT(atOnset, 0.5);
    EXPECT_LT(lfo.followerValue, 0.5 * atOnset);
}

TEST(ZLFO, FollowerBandPassKeepsOutALowTone)
{
    // The run without the filter is the control: it shows that the tone itself drives the follower
    // above 0.8, so the low value of the second run is due to the band limit.
    double values[2] = {};
    for (int32_t filtered = 0; filtered < 2; ++filtered)
    {
        ModRig rig;
        ZLFO& lfo = rig.plugin.mods.Get(0);
        lfo.Enabled.SetNormalized(1.0);
        lfo.mode = ZLFO::kEnvelope;
        if (filtered == 1)
            lfo.follower.BandPassMin.StoreEffective(5000);
        lfo.Setup();
        std::vector<float> tone(32 * 400);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(2 * M_PI * 100.0 * double(i) / 48000.0));
        for (int32_t k = 0; k < 400; ++k)
        {
            float* inputs[2] = {tone.data() + 32 * k, tone.data() + 32 * k};
            lfo.ProcessBlock(inputs, 32, 2);
        }
        values[filtered] = lfo.followerValue;
    }
    EXPECT_GT(values[0], 0.8);
    // A 100 Hz tone through a 5 kHz high-pass: about 100 dB lower, at the bottom of the -50 .. 0 dB range.
    EXPECT_LT(values[1], 0.1);
}

TEST(ZLFO, EnvelopeActionsFromNotes)
{
    ModRig rig(0);
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kMIDIEnvelope;
    lfo.Setup();
    ZMIDINoteMessage on;
    on.kind = ZMIDINoteMessage::kNoteOn;
    on.note = 60;
    // channelCount is the number of notes held once the message has taken effect: 1 for the first
    // note, 2 for a second, and 0 when the last one is released.
    on.channelCount = 1;
    lfo.ProcessNote(on);
    EXPECT_EQ(lfo.singleNoteCounter, 1);
    on.note = 64;
    on.channelCount = 2;
    lfo.ProcessNote(on);  // a second held note starts nothing more
    EXPECT_EQ(lfo.singleNoteCounter, 1);
    // 40 sub-blocks are 1280 samples, about 27 ms, which is longer than the default attack of 0.02
    // seconds.
    for (int32_t k = 0; k < 40; ++k)
        lfo.ProcessBlock(nullptr, 32, 2);
    EXPECT_GT(lfo.envelopeValue, 0.9);
    ZMIDINoteMessage off;
    off.kind = ZMIDINoteMessage::kNoteOff;
    off.channelCount = 1;
    lfo.ProcessNote(off);
    // One note is still held, so the envelope must go on. A release may be pending or already
    // under way, and the checks accept either.
    EXPECT_FALSE(lfo.envelope.state.releasePending || lfo.envelope.state.releasing);
    off.channelCount = 0;
    lfo.ProcessNote(off);
    EXPECT_TRUE(lfo.envelope.state.releasePending || lfo.envelope.state.releasing);

    // Start legato: only a second held note starts the envelope.
    lfo.envelope.state = ZADSRState();
    lfo.envelope.actionOn = 3;
    on.channelCount = 1;
    lfo.ProcessNote(on);
    // A fresh state has a position far below -1e10, which marks an envelope that has not started.
    // The first note must leave it there, and the second must raise it.
    EXPECT_LT(lfo.envelope.state.position, -1e10);
    on.channelCount = 2;
    lfo.ProcessNote(on);
    EXPECT_GT(lfo.envelope.state.position, -1e10);
}

TEST(ZLFO, TriggerButtonEdgeStartsTheEnvelope)
{
    ModRig rig(0);
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kMIDIEnvelope;
    lfo.Setup();
    // Runs once with the button up, so that setting it afterwards is a change from off to on.
    lfo.ProcessBlock(nullptr, 32, 2);
    EXPECT_DOUBLE_EQ(lfo.envelopeValue, 0);
    lfo.envelope.Trigger.SetNormalized(1.0);
    // 960 samples, or 20 ms, just cover the default attack, so the envelope is well up by the end.
    for (int32_t k = 0; k < 30; ++k)
        lfo.ProcessBlock(nullptr, 32, 2);
    EXPECT_GT(lfo.envelopeValue, 0.5);
}

TEST(ZLFO, RestoreWhenDisabledReturnsTargets)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    rig.Link(0);
    lfo.restoreWhenDisabled = true;
    // The value to return to is set before the modulator is enabled, as modulation overwrites it
    // from then on.
    rig.plugin.level.SetNormalized(0.3);
    lfo.Enabled.SetNormalized(1.0);
    lfo.Setup();
    for (int32_t k = 0; k < 50; ++k)
        lfo.ProcessBlock(nullptr, 32, 2);
    EXPECT_NE(rig.plugin.level.GetNormalized(), 0.3);
    lfo.Enabled.SetNormalized(0.0);
    // No block is processed in between: switching the modulator off restores the target by itself.
    EXPECT_NEAR(rig.plugin.level.GetNormalized(), 0.3, 1e-12);
}

// Mixes modes and phase groups over all sixteen modulators, each with a link, so that one probe
// covers their code paths together.
TEST(ZLFO, SixteenModulatorsRunRealtimeSafe)
{
    ModRig rig;
    std::vector<float> tone(1024);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.3 * std::sin(double(i) * 0.05));
    for (int32_t k = 0; k < 16; ++k)
    {
        ZLFO& lfo = rig.plugin.mods.Get(k);
        // Modulator 15 detects pitch, modulators 3, 7 and 11 are random, and the others take modes
        // 0 to 2 in turn.
        lfo.mode = k == 15 ? ZLFO::kPitch : (k % 4 == 3 ? ZLFO::kRandom : k % 4);
        lfo.phaseSyncGroup = k % 5;
        lfo.Signal.Changed.store(true);
        rig.Link(k);
        lfo.Enabled.SetNormalized(1.0);
    }
    rig.adapter.ApplyProcessingSetup(false);
    std::vector<std::vector<float>> in(2, tone);
    testsupport::RunInBlocks(rig.adapter, in, 1024);  // first block outside the probe: lazily bound kernels
    // The channel pointers and output buffers are made before the probe, since their allocations
    // would be counted as violations inside it.
    std::vector<float*> ip = {in[0].data(), in[1].data()};
    std::vector<std::vector<float>> out(2, std::vector<float>(1024));
    std::vector<float*> op = {out[0].data(), out[1].data()};
    EXPECT_REALTIME_SAFE(for (int32_t b = 0; b < 20; ++b) rig.adapter.ProcessAudio(ip.data(), op.data(), 1024));
}

TEST(ZLFO, EnvelopeParametersActOnTheEnvelopesBlocks)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    const int32_t row = rig.plugin.FindParameterIndex(ZString("Modulators - Mod 1 - Envelope - Attack"));
    ASSERT_GE(row, 0);
    ZParameter* attack = rig.plugin.GetParameter(row);
    EXPECT_EQ(attack, &lfo.envelope.parameters.Get(ZADSR::kAttack));
    EXPECT_GE(rig.plugin.FindParameterIndex(ZString("Modulators - Mod 1 - Envelope - Tremolo rate")), 0);
    // The parameter shows the stored block.
    EXPECT_DOUBLE_EQ(lfo.envelope.parameters.Get(ZADSR::kAttack).GetCurrentValue(), 0.02);
    // Host automation writes the effective block and asks for a rebuild; a commit copies the stored block back.
    lfo.envelope.adsr.rebuildPending.store(false);
    // SetEffectiveNormalized expects a position from 0 to 1, so the attack of 0.5 is converted
    // first. The flag was cleared before this call, so finding it set afterwards proves that this
    // write asked for the rebuild.
    attack->SetEffectiveNormalized(attack->GetValueObject()->ValueToPosition(0.5));
    EXPECT_NEAR(lfo.envelope.adsr.effective[ZADSR::kAttack].load(), 0.5, 1e-9);
    // The stored block keeps 0.02, so automation does not change what would be saved.
    EXPECT_DOUBLE_EQ(lfo.envelope.adsr.stored[ZADSR::kAttack].load(), 0.02);
    EXPECT_TRUE(lfo.envelope.adsr.rebuildPending.load());
    attack->CommitEffective();
    EXPECT_DOUBLE_EQ(lfo.envelope.adsr.effective[ZADSR::kAttack].load(), 0.02);
    // A value set through the parameter is what the store writes.
    lfo.envelope.parameters.Get(ZADSR::kDecay)
        .SetNormalized(lfo.envelope.parameters.Get(ZADSR::kDecay).GetValueObject()->ValueToPosition(1.5));
    EXPECT_NEAR(lfo.envelope.adsr.stored[ZADSR::kDecay].load(), 1.5, 1e-9);
    // Sustain's parameter default is 0 dB while the envelope starts from its stored value.
    EXPECT_DOUBLE_EQ(lfo.envelope.parameters.Get(ZADSR::kSustain).GetValue().GetDefault(), 1.0);
    EXPECT_EQ(lfo.envelope.parameters.Get(ZADSR::kSustain).GetValueText(), FormatDecibels(1.0));
}

TEST(ZLFO, PhaseSyncGroupsShareTheFirstModulatorsPhase)
{
    ModRig rig;
    ZModulatorHost& host = rig.plugin.mods;
    for (int32_t k = 0; k < 3; ++k)
    {
        ZLFO& lfo = host.Get(k);
        lfo.Enabled.SetNormalized(1.0);
        lfo.phaseSyncGroup = k < 2 ? 1 : 0;
        // Frequencies of 1, 2 and 3 Hz let the increments below show whose speed each modulator
        // really uses.
        lfo.Frequency.StoreEffective(1.0 + k);
        lfo.Setup();
    }
    host.Get(0).phase = 0.3;
    host.Get(1).phase = 0.9;
    host.Get(2).phase = 0.9;
    host.ProcessSubBlock(nullptr, 32, 2);
    // Modulator 1 adopted the group's phase and increment; modulator 2 is in no group.
    EXPECT_DOUBLE_EQ(host.Get(1).phase, host.Get(0).phase);
    // On its own modulator 1 would advance by 2 / 48000 per sample; the group gives it the 1 /
    // 48000 of modulator 0. The phase therefore follows from 0.3, not from its own 0.9.
    EXPECT_DOUBLE_EQ(host.Get(1).displayedIncrement, 1.0 / 48000);
    EXPECT_DOUBLE_EQ(host.Get(2).displayedIncrement, 3.0 / 48000);
    EXPECT_TRUE(host.AreModulatorsRunning() == false);
    // Being enabled is not enough to count as running: the three modulators had no links until
    // this one.
    rig.Link(1);
    EXPECT_TRUE(host.AreModulatorsRunning());
}

// Silence, a loud block and silence again take the level trigger from 0 to 1 and back, one
// sub-block each.
TEST(ZLFO, LevelTriggerStartsOnceAndReleasesNextSubBlock)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kMIDIEnvelope;
    ASSERT_EQ(lfo.envelope.triggerSource, 1);
    // Attack, release, hold and RMS length are all 0, so the detector reacts within one sub-block.
    // Longer times would delay the state past the block being checked.
    lfo.envelope.DetectorAttack.StoreEffective(0);
    lfo.envelope.DetectorRelease.StoreEffective(0);
    lfo.envelope.DetectorHold.StoreEffective(0);
    lfo.envelope.RMSLength.StoreEffective(0);
    lfo.Setup();
    // 0.5 is about -6 dB, well above the -40 dB start threshold, and silence is below the -60 dB
    // stop threshold.
    std::vector<float> loud(32, 0.5f);
    std::vector<float> quiet(32, 0.0f);
    float* loudIn[2] = {loud.data(), loud.data()};
    float* quietIn[2] = {quiet.data(), quiet.data()};
    lfo.ProcessBlock(quietIn, 32, 2);
    EXPECT_EQ(lfo.levelTriggerState, 0);
    lfo.ProcessBlock(loudIn, 32, 2);
    EXPECT_EQ(lfo.levelTriggerState, 1);
    // A position above -1e10 means that the envelope has started.
    EXPECT_GT(lfo.envelope.state.position, -1e10);
    lfo.ProcessBlock(quietIn, 32, 2);
    EXPECT_EQ(lfo.levelTriggerState, 0);
    EXPECT_TRUE(lfo.envelope.state.releasePending || lfo.envelope.state.releasing);
}

TEST(ZLFO, AnotherShapeGivesThatShapesValues)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(2);
    const int32_t row = rig.plugin.FindParameterIndex(ZString("Modulators - Mod 3 - Shape - Shape"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(rig.plugin.GetParameter(row), &lfo.ShapeSection.Shape);
    for (const char* name : {"Custom morph", "Step sequencer", "Smoothness"})
        EXPECT_GE(rig.plugin.FindParameterIndex(ZString("Modulators - Mod 3 - Shape - ") + ZString(name)), 0) << name;
    // A fresh modulator's generator is not assignable: no shape parameter block.
    EXPECT_EQ(lfo.ShapeSection.GetBlock(), nullptr);
    EXPECT_FALSE(lfo.ShapeSection.Shape.HasFlag(ZParameter::kFlagHostVisible));

    // A separate generator computes the reference table. Its pending settings must be committed
    // before Update, or the table would not contain the triangle.
    auto triangle = std::make_unique<ZSignalGenerator>();
    triangle->PendingShape.ShapePosition = ZShapeCatalogue::kTrianglePosition;
    triangle->CommitSettings();
    triangle->Update();
    // Read before the shape changes, so that the later comparison proves the modulator's table has
    // really been replaced.
    const double sine = lfo.ReadShape(0.125);

    rig.Link(2);
    lfo.Enabled.SetNormalized(1.0);
    lfo.Setup();
    // As an editor or a multiparameter sets it: the value, then the effective value.
    ZParameter& shape = *rig.plugin.GetParameter(row);
    // Dividing by 15 turns a catalogue position into the parameter's normalised value.
    shape.SetNormalized(ZShapeCatalogue::kTrianglePosition / 15.0);
    shape.SetValueNotify(true, true, true);
    lfo.ProcessBlock(nullptr, 32, 2);
    // Phases of the form i / 8192 fall on table entries, so no interpolation blurs the comparison.
    for (int32_t i : {0, 1024, 2457, 4096, 6307})
        EXPECT_NEAR(lfo.ReadShape(i / 8192.0), triangle->WaveTable[i], 1e-6) << i;
    EXPECT_GT(std::fabs(lfo.ReadShape(0.125) - sine), 0.05);
    // The block has already moved phase on; displayedPhase is the one the target's value was read
    // at.
    EXPECT_NEAR(rig.plugin.level.GetNormalized(), 0.5 * lfo.ReadShape(lfo.displayedPhase) + 0.5, 1e-9);

    // A modulated shape reaches the table on the audio thread without allocation or blocking.
    const auto report = testsupport::CountRealtimeViolations(
        [&]
        {
            lfo.ShapeSection.Shape.SetEffectiveNormalized(ZShapeCatalogue::kSawPosition / 15.0);
            lfo.ProcessBlock(nullptr, 32, 2);
        });
    EXPECT_TRUE(report.Clean()) << report;
    // The active shape must be the saw after a single block, so the change did not wait for
    // another thread.
    EXPECT_DOUBLE_EQ(lfo.Signal.ActiveShape.ShapePosition, ZShapeCatalogue::kSawPosition);
    // The saw was an effective value alone. This brings the effective shape back to the stored
    // triangle before the state is saved.
    lfo.ShapeSection.Shape.SetEffectiveNormalized(ZShapeCatalogue::kTrianglePosition / 15.0);
    lfo.ProcessBlock(nullptr, 32, 2);

    // The shape travels with the modulator's state and the parameter shows it after a load.
    ZXMLNode node(ZString("LFO"));
    ZStoreContext save{ZStoreContext::kSaving, &node};
    lfo.StoreSettings(save);
    ZLFO& other = rig.plugin.mods.Get(4);
    // Flags without kSaving make the same StoreSettings read from the node instead of writing to
    // it.
    ZStoreContext load{0, &node};
    other.StoreSettings(load);
    EXPECT_DOUBLE_EQ(other.ShapeSection.Shape.GetCurrentValue(), ZShapeCatalogue::kTrianglePosition);
    EXPECT_DOUBLE_EQ(other.Signal.ActiveShape.ShapePosition, ZShapeCatalogue::kTrianglePosition);
}

TEST(ZLFO, TheShapeBlockFollowsTheAssignableGenerator)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(1);
    // The result tells whether a block was created or removed: false for a fresh modulator, true
    // once after the generator becomes assignable, then false again.
    EXPECT_FALSE(rig.plugin.mods.UpdateRangeParameters());
    lfo.Signal.Assignable = true;
    EXPECT_TRUE(rig.plugin.mods.UpdateRangeParameters());
    ASSERT_NE(lfo.ShapeSection.GetBlock(), nullptr);
    // A modulator's block: the transformations and post-processing, no harmonic generator.
    EXPECT_FALSE(lfo.ShapeSection.GetBlock()->hasGenerator);
    EXPECT_FALSE(rig.plugin.mods.UpdateRangeParameters());
    // Nothing modulates the block's parameters: it goes at the next update.
    rig.plugin.mods.ReleaseUnusedRangeParameters();
    // Releasing clears the flag, but the block stays until UpdateRangeParameters runs, so the two
    // calls are needed in this order.
    EXPECT_FALSE(lfo.Signal.Assignable);
    EXPECT_TRUE(rig.plugin.mods.UpdateRangeParameters());
    EXPECT_EQ(lfo.ShapeSection.GetBlock(), nullptr);
}
