#pragma once
// Small readers shared by the filter, modulation, noise, spectral and crossover nodes: the dampening panel
// settings as the build context carries them, the integer field of a parameter text and the phase wrap of
// the nodes' oscillators.

#include "library/core/strings/ZString.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace ZAlgorithmDamping
{
// The low and high dampening panels in the settings record: switches, then frequency, Q and gain of both sides.
inline bool LowOn(const ZAlgorithmSettings& s) { return s.nodeFilterFlags[0]; }
inline bool HighOn(const ZAlgorithmSettings& s) { return s.nodeFilterFlags[1]; }
inline double LowFrequency(const ZAlgorithmSettings& s) { return s.nodeFilterValues[0]; }
inline double HighFrequency(const ZAlgorithmSettings& s) { return s.nodeFilterValues[1]; }
inline double LowQ(const ZAlgorithmSettings& s) { return s.nodeFilterValues[2]; }
inline double HighQ(const ZAlgorithmSettings& s) { return s.nodeFilterValues[3]; }
inline double LowGain(const ZAlgorithmSettings& s) { return s.nodeFilterValues[4]; }
inline double HighGain(const ZAlgorithmSettings& s) { return s.nodeFilterValues[5]; }
inline int32_t LowSparse(const ZAlgorithmSettings& s) { return s.nodeFilterModes[0]; }
inline int32_t HighSparse(const ZAlgorithmSettings& s) { return s.nodeFilterModes[1]; }
// Complexity: the ring size of "reverb" and the line count of "fdn"; below 1 counts as 1.
inline int32_t Complexity(const ZAlgorithmSettings& s) { return s.mode < 1 ? 1 : s.mode; }

// Sets one side of the record (used by hosts of the language and tests).
inline void SetLow(ZAlgorithmSettings& s, bool on, double frequencyHz, double q, double gainDb)
{
    s.nodeFilterFlags[0] = on;
    s.nodeFilterValues[0] = frequencyHz;
    s.nodeFilterValues[2] = q;
    s.nodeFilterValues[4] = gainDb;
}
inline void SetHigh(ZAlgorithmSettings& s, bool on, double frequencyHz, double q, double gainDb)
{
    s.nodeFilterFlags[1] = on;
    s.nodeFilterValues[1] = frequencyHz;
    s.nodeFilterValues[3] = q;
    s.nodeFilterValues[5] = gainDb;
}
}

namespace ZAlgorithmValues
{
// An optional '-' and decimal digits from the start of the text; no digits read 0. Saturates far beyond any
// range the nodes accept.
inline int64_t LeadingInteger(const ZString& text)
{
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == u'-';
    if (negative)
        ++i;
    int64_t value = 0;
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (text[i] - u'0') > (int64_t(1) << 40) ? (int64_t(1) << 40) : value * 10 + (text[i] - u'0');
    return negative ? -value : value;
}

// Phase reduced modulo 2 pi by truncated division (keeps its sign).
inline double WrapPhase(double phase) { return std::fmod(phase, 2.0 * std::numbers::pi); }
// A phase moved on over n samples as an oscillator's block moves it: wrapped after each piece of kAlgorithmPiece.
inline double SkipPhase(double phase, double increment, int32_t n)
{
    for (int32_t done = 0; done < n; done += kAlgorithmPiece)
        phase = WrapPhase(phase + double(std::min(kAlgorithmPiece, n - done)) * increment);
    return phase;
}

// Log-uniform random frequency from 20 Hz to 20 kHz.
inline double RandomFrequency(ZAlgorithmBuildContext& context)
{
    return 20.0 * std::pow(1000.0, ZAlgorithmDraw::Unit(context));
}

// r^4 with the sign of r (r = 0 counts as negative): mostly near 0, within [-1, 1].
inline double SignedFourthPower(double r)
{
    const double p = r * r * r * r;
    return r > 0.0 ? p : -p;
}
}

// Base of the nodes that handle all channels at once when there are two or more: one channel passes unchanged.
class ZAlgorithmAllChannelNode : public ZAlgorithmNode
{
public:
    // Takes nothing from the pools; multi-channel from two channels on.
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override
    {
        (void)counts;
        multiChannel_ = ZAlgorithmSettingsView::Channels(settings) >= 2;
    }
    // A single channel passes through.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override
    {
        (void)channel;
        ZAlgorithmBlock::Copy(input, output, n);
    }
};
