/*
 * Checks the dynamics section of the reverb plug-in: first the switches, values, texts and keys of
 * a fresh rig, then the effect of its gate on sound. The gate test renders quiet noise with the
 * section off and on and compares the two energies, so it needs no absolute level.
 */
#include "library/modules/reverb/ZReverbDynamics.h"

#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace reverbtest;

TEST(ZReverbDynamics, DefaultsAndTexts)
{
    Rig rig;
    ZReverbDynamics& d = rig.plugin->DynamicsSection();
    EXPECT_FALSE(d.dynamics.GetState());
    EXPECT_TRUE(d.gate.GetState());
    EXPECT_FALSE(d.compressor.GetState());
    EXPECT_TRUE(d.pre.GetState());
    EXPECT_FALSE(d.sideChain.GetState());
    EXPECT_FALSE(d.drySideChain.GetState());
    EXPECT_DOUBLE_EQ(d.dryWet.GetEffectiveValue(), 1.0);
    EXPECT_DOUBLE_EQ(d.attack.GetEffectiveValue(), 0.01);
    EXPECT_DOUBLE_EQ(d.release.GetEffectiveValue(), 0.1);
    EXPECT_DOUBLE_EQ(d.rmsLength.GetEffectiveValue(), 0.001);
    EXPECT_EQ(Text(d.releaseMode.GetValueText()), "Manual");
    EXPECT_EQ(Text(d.lookAhead.GetValueText()), "Off");
    EXPECT_EQ(Text(d.compRange.GetValueText()), "Off");
    EXPECT_EQ(Text(d.gateRange.GetValueText()), "+96.00 dB");
    // At 20 the gate ratio reads as a word, while the compressor's 2 below reads as a plain ratio.
    Set(d.gateRatio, 20.0);
    EXPECT_EQ(Text(d.gateRatio.GetValueText()), "Infinity");
    Set(d.compRatio, 2.0);
    EXPECT_EQ(Text(d.compRatio.GetValueText()), "2.00 : 1");
    EXPECT_EQ(Text(d.gateThreshold.GetKey().ToString()), "DGateThreshold");
    EXPECT_EQ(Text(d.compRatio.GetKey().ToString()), "DComprRatio");
}

// The gate before the generators closes on a signal below its threshold; off, the signal passes.
TEST(ZReverbDynamics, PreGateClosesOnAQuietInput)
{
    double energy[2] = {0.0, 0.0};
    // Pass 0 has the section off and pass 1 on; each builds its own rig, so no state carries over.
    for (int32_t on = 0; on < 2; ++on)
    {
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        AllGeneratorsOff(p);
        p.LateGenerators()[0].late.SetNormalized(1.0);
        p.LateGenerators()[0].algorithm.SetText(ZString("level(0)"), true);
        p.DynamicsSection().dynamics.SetNormalized(on == 1 ? 1.0 : 0.0);
        Set(p.dryWet, 1.0);
        p.Reset();
        p.SetProcessingUpdatePending();
        auto quiet = testsupport::Noise(2, 24000, 4);
        for (auto& c : quiet)
            for (float& v : c)
                v *= 0.02f;
        auto out = rig.Run(quiet, 256);
        // Only the second half is summed, which leaves the gate the first 12000 samples to close.
        for (size_t j = 12000; j < 24000; ++j)
            energy[on] += double(out[0][j]) * out[0][j];
    }
    EXPECT_GT(energy[0], 0.0);
    // A tenth of the energy is 10 dB down.
    EXPECT_LT(energy[1], 0.1 * energy[0]);
}
