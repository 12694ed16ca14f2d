#include "library/dsp/loudness/ZLoudnessMeter.h"

#include "library/core/ZException.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/dsp/loudness/ZLoudnessPeer.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
using dsptest::DspTest;
using loudnesstest::Channels;
using loudnesstest::CompareWithPeer;

// A sine at a level in dBFS on every channel.
Channels Tone(int32_t channels, double seconds, double rate, double hz, double dbfs)
{
    const size_t n = size_t(seconds * rate);
    return Channels(size_t(channels), dsptest::Sine(n, hz, rate, std::pow(10.0, dbfs / 20.0)));
}

// Pieces of tone at the given levels, each lasting its seconds.
Channels Steps(int32_t channels, double rate, double hz, const std::vector<std::pair<double, double>>& pieces)
{
    Channels out(static_cast<size_t>(channels));
    for (const auto& [seconds, dbfs] : pieces)
    {
        const Channels piece = Tone(channels, seconds, rate, hz, dbfs);
        for (size_t c = 0; c < out.size(); ++c)
            out[c].insert(out[c].end(), piece[c].begin(), piece[c].end());
    }
    return out;
}

// Noise with its level jumping every half second and gaps of silence: the gates have work to do.
Channels GatedNoise(int32_t channels, double seconds, double rate, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> level(-60.0, -6.0);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const size_t n = size_t(seconds * rate);
    const size_t piece = size_t(rate / 2);
    Channels out(static_cast<size_t>(channels), std::vector<float>(n));
    double gain = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        if (i % piece == 0)
            gain = (rng() % 4 == 0) ? 0.0 : std::pow(10.0, level(rng) / 20.0);
        for (auto& channel : out)
            channel[i] = float(gain * noise(rng) * 0.3);
    }
    return out;
}

struct PeerCase
{
    const char* name;
    int32_t channels;
    double rate;
    int32_t kind;  // 0 tone steps, 1 gated noise, 2 sweep
};

class LoudnessMeterPeerTest : public DspTest, public ::testing::WithParamInterface<PeerCase>
{
};

Channels Signal(const PeerCase& c)
{
    switch (c.kind)
    {
    case 0:
        return Steps(c.channels, c.rate, 997.0, {{2.0, -36.0}, {4.0, -20.0}, {1.5, -80.0}, {3.0, -28.0}});
    case 1:
        return GatedNoise(c.channels, 12.0, c.rate, 17u + uint32_t(c.channels));
    default:
    {
        // A logarithmic sweep from 20 Hz to near Nyquist, where the K-weighting's shelf and high-pass matter most.
        const size_t n = size_t(8.0 * c.rate);
        std::vector<float> sweep(n);
        const double f0 = 20.0, f1 = 0.45 * c.rate, length = 8.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double t = double(i) / c.rate;
            const double k = std::log(f1 / f0) / length;
            sweep[i] = float(0.25 * std::sin(2.0 * std::numbers::pi * f0 * (std::exp(k * t) - 1.0) / k));
        }
        return Channels(size_t(c.channels), sweep);
    }
    }
}

TEST_P(LoudnessMeterPeerTest, ReadsAsLibebur128WithinATenthOfALU)
{
    const PeerCase& c = GetParam();
    const loudnesstest::PeerDifference worst = CompareWithPeer(Signal(c), c.rate, 7u);
    EXPECT_LE(worst.momentary, 0.1) << c.name;
    EXPECT_LE(worst.shortTerm, 0.1) << c.name;
    EXPECT_LE(worst.integrated, 0.1) << c.name;
    // Far closer in practice: the same filter and windows, only the gate's bin and float rounding between them.
    EXPECT_LE(worst.integrated, 0.02) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Signals, LoudnessMeterPeerTest,
                         ::testing::Values(PeerCase{"mono tone steps 48k", 1, 48000.0, 0},
                                           PeerCase{"stereo tone steps 44.1k", 2, 44100.0, 0},
                                           PeerCase{"stereo gated noise 48k", 2, 48000.0, 1},
                                           PeerCase{"5.0 gated noise 48k", 5, 48000.0, 1},
                                           PeerCase{"stereo sweep 96k", 2, 96000.0, 2},
                                           PeerCase{"mono sweep 32k", 1, 32000.0, 2}),
                         [](const auto& info)
                         {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The reference readings of the standard's test programmes: a stereo 1 kHz sine at -23 dBFS reads -23 LUFS, and
// quiet lead-ins and tails either side do not pull the integrated figure down.
TEST_F(DspTest, LoudnessMeterReadsTheReferenceProgrammes)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> pieces;
        double integrated;
    };
    const Case cases[] = {
        {"steady -23", {{20.0, -23.0}}, -23.0},
        {"steady -33", {{20.0, -33.0}}, -33.0},
        {"relative gate", {{10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}}, -23.0},
        {"absolute gate", {{10.0, -72.0}, {10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}, {10.0, -72.0}}, -23.0},
    };
    for (const Case& c : cases)
    {
        const Channels signal = Steps(2, 48000.0, 1000.0, c.pieces);
        ZLoudnessMeter meter;
        meter.Setup(2, 48000.0);
        const float* blocks[2];
        for (size_t at = 0; at < signal[0].size(); at += 480)
        {
            blocks[0] = signal[0].data() + at;
            blocks[1] = signal[1].data() + at;
            meter.Process(blocks, int32_t(std::min<size_t>(480, signal[0].size() - at)), 2);
        }
        EXPECT_NEAR(meter.GetIntegrated(), c.integrated, 0.1) << c.name;
        if (c.pieces.size() == 1)
        {
            EXPECT_NEAR(meter.GetMomentary(), c.integrated, 0.1) << c.name;
            EXPECT_NEAR(meter.GetShortTerm(), c.integrated, 0.1) << c.name;
        }
    }
}

TEST_F(DspTest, LoudnessMeterStartsSilentAndWeighsTheSurrounds)
{
    ZLoudnessMeter meter;
    meter.Setup(5, 48000.0);
    EXPECT_EQ(meter.GetMomentary(), ZLoudnessMeter::kSilence);
    EXPECT_EQ(meter.GetIntegrated(), ZLoudnessMeter::kSilence);
    // Under 0.4 s nothing is gated yet; the momentary window counts the time not yet heard as silence.
    const Channels tone = Tone(5, 0.2, 48000.0, 1000.0, -20.0);
    std::vector<const float*> blocks = {tone[0].data(), nullptr, nullptr, nullptr, nullptr};
    meter.Process(blocks.data(), int32_t(tone[0].size()), 5);
    EXPECT_EQ(meter.GetIntegrated(), ZLoudnessMeter::kSilence);
    const double half = meter.GetMomentary();
    // A sine's mean square is 3 dB under its peak; half the window heard takes 3 dB more.
    EXPECT_NEAR(half, -20.0 - 3.01 - 3.01, 0.15);

    // The same tone in a surround channel weighs 1.41 (+1.5 dB).
    ZLoudnessMeter surround;
    surround.Setup(5, 48000.0);
    blocks = {nullptr, nullptr, nullptr, tone[3].data(), nullptr};
    surround.Process(blocks.data(), int32_t(tone[0].size()), 5);
    EXPECT_NEAR(surround.GetMomentary() - half, 10.0 * std::log10(1.41), 1e-3);

    meter.Reset();
    EXPECT_EQ(meter.GetMomentary(), ZLoudnessMeter::kSilence);
}

TEST_F(DspTest, LoudnessMeterRefusesWhatItCannotMeasure)
{
    ZLoudnessMeter meter;
    EXPECT_THROW(meter.Setup(0, 48000.0), ZException);
    EXPECT_THROW(meter.Setup(9, 48000.0), ZException);
    EXPECT_THROW(meter.Setup(2, 0.0), ZException);
    EXPECT_THROW(meter.Setup(2, std::nan("")), ZException);
    // A meter never set up ignores blocks.
    const float zero[4] = {};
    const float* blocks[1] = {zero};
    meter.Process(blocks, 4, 1);
    EXPECT_EQ(meter.GetShortTerm(), ZLoudnessMeter::kSilence);
}

TEST_F(DspTest, LoudnessMeterProcessIsRealtimeSafe)
{
    ZLoudnessMeter meter;
    meter.Setup(2, 48000.0);
    const Channels noise = GatedNoise(2, 4.0, 48000.0, 3u);
    const float* blocks[2] = {noise[0].data(), noise[1].data()};
    // Four seconds: gating blocks, the integrated figure and a wrap of the short-term ring all happen inside.
    EXPECT_REALTIME_SAFE(meter.Process(blocks, int32_t(noise[0].size()), 2));
    EXPECT_GT(meter.GetIntegrated(), -70.0);
}
}  // namespace
