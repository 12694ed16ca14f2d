#pragma once
// The loudness meter beside libebur128 (Debian's, the reference a user would check a loudness reading against) on
// the same frames: both are fed blocks of random sizes and read after every block.
#include "library/dsp/loudness/ZLoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace loudnesstest
{
using Channels = std::vector<std::vector<float>>;

struct PeerDifference
{
    double momentary = 0.0;
    double shortTerm = 0.0;
    double integrated = 0.0;
    int64_t readings = 0;
    // The peer's integrated loudness at the end.
    double integratedAtEnd = 0.0;
};

// The largest differences in LU over readings where libebur128 reads above -70 LUFS (quieter ones a meter shows
// as its floor); a reading of silence on one side only counts as a difference of 1000 LU.
inline PeerDifference CompareWithPeer(const Channels& signal, double rate, uint32_t seed)
{
    const int32_t channels = int32_t(signal.size());
    const size_t total = signal[0].size();
    ZLoudnessMeter meter;
    meter.Setup(channels, rate);
    ebur128_state* peer = ebur128_init(unsigned(channels), static_cast<unsigned long>(rate),
                                       EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);
    auto difference = [](double ours, double theirs)
    {
        if (std::isinf(ours) || std::isinf(theirs))
            return std::isinf(ours) && std::isinf(theirs) ? 0.0 : 1000.0;
        return std::abs(ours - theirs);
    };
    std::mt19937 rng(seed);
    std::vector<float> interleaved;
    std::vector<const float*> blocks(static_cast<size_t>(channels));
    PeerDifference worst;
    for (size_t at = 0; at < total;)
    {
        const size_t n = std::min<size_t>(total - at, 1 + rng() % 2048);
        interleaved.resize(n * size_t(channels));
        for (int32_t c = 0; c < channels; ++c)
        {
            blocks[size_t(c)] = signal[size_t(c)].data() + at;
            for (size_t i = 0; i < n; ++i)
                interleaved[i * size_t(channels) + size_t(c)] = signal[size_t(c)][at + i];
        }
        meter.Process(blocks.data(), int32_t(n), channels);
        ebur128_add_frames_float(peer, interleaved.data(), n);
        at += n;
        double m = 0.0, s = 0.0, i = 0.0;
        ebur128_loudness_momentary(peer, &m);
        ebur128_loudness_shortterm(peer, &s);
        ebur128_loudness_global(peer, &i);
        if (m > -70.0)
            worst.momentary = std::max(worst.momentary, difference(meter.GetMomentary(), m));
        if (s > -70.0)
            worst.shortTerm = std::max(worst.shortTerm, difference(meter.GetShortTerm(), s));
        worst.integrated = std::max(worst.integrated, difference(meter.GetIntegrated(), i));
        ++worst.readings;
        worst.integratedAtEnd = i;
    }
    ebur128_destroy(&peer);
    return worst;
}
}  // namespace loudnesstest
