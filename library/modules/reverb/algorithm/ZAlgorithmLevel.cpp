#include "library/modules/reverb/algorithm/ZAlgorithmLevel.h"

#include <algorithm>
#include <cmath>

void ZAlgorithmLevel::SetParameters(ZString text)
{
    if (text.EqualsNoCase("in"))
        mode_ = kInGain;
    else if (text.EqualsNoCase("out"))
        mode_ = kOutGain;
    else
    {
        const double db = std::clamp(ZParameterReader(text).Next(), -100.0, 100.0);
        gain_ = float(std::exp(db * 0.11512925464970228));
    }
}

void ZAlgorithmLevelC::SetParameters(ZString text)
{
    gain_ = float(std::clamp(ZParameterReader(text).Next(), -1.0, 1.0));
}

void ZAlgorithmLevel::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts)
{
    if (mode_ == kInGain)
        ++counts.poolA;
    else if (mode_ == kOutGain)
        ++counts.poolB;
}

void ZAlgorithmLevel::Configure(int32_t, ZAlgorithmBuildContext& context)
{
    if (mode_ == kInGain)
        gain_ = context.TakePoolA();
    else if (mode_ == kOutGain)
        gain_ = context.TakePoolB();
}

void ZAlgorithmLevel::ProcessChannel(int32_t, const float* input, float* output, int32_t n)
{
    if (std::abs(double(gain_) - 1.0) < 1e-10)
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    const float g = gain_;
    if (std::abs(g) <= 1.0f)
    {
        for (int32_t i = 0; i < n; ++i)
            output[i] = input[i] * g;
        return;
    }
    // Raising levels in series would multiply without a bound (eight +100 dB items overflow a float): a raised
    // signal stops at kAlgorithmLevelLimit, far above anything a tree means to produce.
    for (int32_t i = 0; i < n; ++i)
        output[i] = std::clamp(input[i] * g, -kAlgorithmLevelLimit, kAlgorithmLevelLimit);
}
