/*
 * Checks how the filter blocks build up and give back memory. One test designs real sections and
 * runs a cascade over them, because the pair records it wants to see released do not exist on a
 * fresh block. The others pin block sizes and show that freeing a channel returns its states and
 * delay lines to empty.
 */
#include "library/dsp/filters/ZFilterStateBlock.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/dsp/filters/ZOversamplerChannel.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ZFilterStateBlock, FreeReleasesThePairRecordsAndKeepsTheDesigns)
{
    ZFilterStateBlock10 block;
    EXPECT_EQ(block.count, 10);
    block.Free();  // nothing to release
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_EQ(block[k].fusedPair, nullptr);

    for (int32_t k = 0; k < 4; ++k)
        ZFilterDesign::Design(block[k], ZFilterType::LowPass, 0.0, 1000.0, 48000.0, 0.7);
    block.count = 4;
    // With section 0 marked and four sections run, pair records are expected on sections 0 and 2.
    block[0].pairing = 1;
    std::vector<float> x(64, 1.0f);
    ZFilterSectionState states[4] = {};
    ZVectorKernels::PrepareCascade(block.records, states, 4);
    ZVectorKernels::BiquadCascade(block.records, states, 4, x.data(), x.data(), 64, true);
    EXPECT_NE(block[0].fusedPair, nullptr);
    EXPECT_NE(block[2].fusedPair, nullptr);
    // Saved before Free so that the later compare shows the coefficients survive it.
    const double b0 = block[0].b0;
    block.Free();
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_EQ(block[k].fusedPair, nullptr);
    EXPECT_EQ(block.count, 4);
    EXPECT_EQ(block[0].b0, b0);
    block.Free();  // twice is harmless
}

TEST(ZFilterStateBlock, BlockSizes)
{
    EXPECT_EQ(ZFilterBuffers().count, 2);
    EXPECT_EQ(ZFilterStateBlock4().count, 4);
    EXPECT_EQ(ZFilterStateBlock8().count, 8);
    EXPECT_EQ(sizeof(ZOversamplerChannel::cascadeStates), 640u);
}

TEST(ZOversamplerChannel, FreeEmptiesStatesAndDelayLines)
{
    ZOversamplerChannel channel;
    channel.sectionStates.SetCount(9);
    // Gives the state something to lose before Free.
    channel.sectionStates[3].y1 = 2.0;
    channel.delayLines[1].SetDelay(100);
    channel.Free();
    EXPECT_EQ(channel.sectionStates.GetCount(), 0);
    EXPECT_EQ(channel.sectionStates.GetCapacity(), 0);
    for (const ZDelayLine& line : channel.delayLines)
    {
        EXPECT_EQ(line.GetDelay(), 0);
        EXPECT_EQ(line.GetRequestedDelay(), 0);
        EXPECT_EQ(line.GetPosition(), 0);
        EXPECT_EQ(line.GetCapacity(), 0);
    }
    channel.Free();
}
