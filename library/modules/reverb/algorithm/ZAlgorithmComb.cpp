/*
 * Implements the plain delay and the feedback combs, together with the reading of their text.
 * SetParameters fixes which values are explicit, CountAutoValues announces the rest, and Configure
 * takes exactly those from the build context, so the three have to agree. A comb derives its loop
 * gain from the ring length and the decay, then its output gain from the loop gain. ProcessChannel
 * runs over the ring in contiguous stretches, and a channel without a ring copies its input.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmComb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
int32_t NearestSamples(double x)
{
    // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4.
    const double r = std::nearbyint(x);
    // Written as a negated comparison so that NaN gives 0 as well, like zero and negative values.
    if (!(r > 0.0))
        return 0;
    return r >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(r);
}
}

void ZExplicitDelay::ReadMilliseconds(double ms)
{
    delay = std::min(float(ms) * 0.001f, 60.0f);
    // Zero or negative milliseconds count as no delay, and the pool supplies one instead.
    hasDelay = double(delay) - 1e-10 > 0.0;
}

int32_t ZExplicitDelay::Samples(ZAlgorithmBuildContext& context, int32_t* longest) const
{
    // Takes from the pool just when the text gave no delay, the same test the counting methods
    // use.
    if (!hasDelay)
        return context.TakeDelay(longest);
    const double rate = ZAlgorithmSettingsView::DelaysAt48k(context.settings) ? 48000.0 : context.settings.sampleRate;
    // 25 ms are 0.025 s, or 1200 samples at 48 kHz. The room size has no part in it, so the
    // longest delay equals the current one.
    const int32_t samples = NearestSamples(double(delay) * rate);
    if (longest != nullptr)
        *longest = samples;
    return samples;
}

void ZGainText::Read(const ZString& text, ZExplicitDelay& delay)
{
    ZParameterReader reader(text);
    gain = std::clamp(float(reader.Next()), -1.0f, 1.0f);
    // A written gain of 0 counts as not given, so the comb draws it from pool A. The text "0.5;30"
    // sets the gain to 0.5 and the delay to 0.03 s.
    gainExplicit = std::abs(gain) >= 1e-10f;
    if (!reader.AtEnd())
        delay.ReadMilliseconds(reader.Next());
}

void ZAlgorithmDelay::SetParameters(ZString text)
{
    if (text.Length() > 0)
        delay_.ReadMilliseconds(ZParameterReader(text).Next());
}

void ZAlgorithmDelay::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts)
{
    // The line's storage is a power of two at or above the delay: up to twice it.
    if (!delay_.hasDelay)
    {
        ++counts.delays;
        ++counts.roundedDelays;
    }
    else
        counts.ownSeconds += 2.0 * double(delay_.delay);
}

void ZAlgorithmDelay::Reset()
{
    for (auto& line : lines_)
        line->Free();
}

int32_t ZAlgorithmDelay::GetDelay(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(lines_.size()) ? lines_[size_t(channel)]->GetDelay() : 0;
}

void ZAlgorithmDelay::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    // Grows without replacing existing lines, so configuring one channel leaves the others' audio
    // alone.
    while (int32_t(lines_.size()) <= channel)
        lines_.push_back(std::make_unique<ZDelayLine>());
    lines_[size_t(channel)]->SetDelay(delay_.Samples(context));
}

void ZAlgorithmDelay::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (channel < 0 || channel >= int32_t(lines_.size()) || n <= 0)
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    ZDelayLine& line = *lines_[size_t(channel)];
    if (input == output)
        line.ProcessInPlace(output, n);
    else
        line.Process(input, output, n);
}

void ZAlgorithmComb::SetParameters(ZString text)
{
    // Set even when the text holds no usable gain: the comb then scales its loop gain by a pool
    // value, whereas a comb without any text uses the decay gain as it is.
    hasGainText_ = true;
    gain_.Read(text, delay_);
}

void ZAlgorithmComb::CountOwnValues(ZAutoValueCounts& counts) const
{
    if (!delay_.hasDelay)
        ++counts.delays;
    else
        counts.ownSeconds += double(delay_.delay);
    // Mirrors the branch in ConfigureOwn that calls TakePoolA.
    if (hasGainText_ && !gain_.gainExplicit)
        ++counts.poolA;
}

void ZAlgorithmComb::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts) { CountOwnValues(counts); }

void ZAlgorithmComb::Reset()
{
    for (auto& ring : rings_)
        ring.Free();
}

int32_t ZAlgorithmComb::GetRingLength(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(rings_.size()) ? rings_[size_t(channel)].GetLength() : 0;
}

int32_t ZAlgorithmComb::GetDelay(int32_t channel) const { return GetRingLength(channel); }

float ZAlgorithmComb::GetFeedback(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(feedback_.size()) ? feedback_[size_t(channel)] : 0.0f;
}

float ZAlgorithmComb::GetOutputGain(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(outputGain_.size()) ? outputGain_[size_t(channel)] : 0.0f;
}

bool ZAlgorithmComb::IsConfigured(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(rings_.size()) && channel < int32_t(feedback_.size()) &&
           rings_[size_t(channel)].GetLength() > 0;
}

void ZAlgorithmComb::ConfigureOwn(int32_t channel, ZAlgorithmBuildContext& context)
{
    ZAlgorithmBlock::GrowTo(rings_, channel);
    int32_t longest = 0;
    const int32_t samples = delay_.Samples(context, &longest);
    // Storage for the largest room size: moving the size while audio runs allocates nothing.
    rings_[size_t(channel)].Reserve(longest);
    // Follows the reservation, which has to cover the longest delay before the current length is
    // set.
    rings_[size_t(channel)].SetLength(samples);
    // GetDelay is virtual, so a derived comb with a longer loop gets a gain for that whole loop.
    // It reads the ring's length, which therefore has to be set by now.
    const int32_t loop = GetDelay(channel);
    ZAlgorithmBlock::GrowTo(feedback_, channel);
    ZAlgorithmBlock::GrowTo(outputGain_, channel);
    // A loop of 1000 samples at -0.0001 per sample gives exp(-0.1), about 0.905. The cap keeps the
    // loop from growing when the decay rate is not negative.
    float g = std::min(float(std::exp(double(std::max(loop, 1)) * context.decayPerSample)), 1.0f);
    if (ZAlgorithmDraw::Negative(context))
        g = -g;
    // An explicit gain multiplies the decay gain and does not replace it; being within [-1, 1], it
    // can shorten the decay but not lengthen it.
    if (hasGainText_)
        g = gain_.gainExplicit ? g * gain_.gain : g * context.TakePoolA();
    float o;
    if (linearLaw_)
        o = 1.0f - std::abs(g);
    else
    {
        const float oneMinus = 1.0f - g * g;
        // Equals sqrt(1 - g^2): g = 0.6 leaves 0.64 and gives 0.8. Were g beyond 1, the floor
        // would turn the negative value into a gain of 100000, which the next test replaces by 0.
        o = float(1.0 / std::sqrt(std::max(1.0 / double(oneMinus), 1e-10)));
        if (!(oneMinus > 0.0f))
            o = 0.0f;
    }
    // Drawn after the loop's sign and any pool gain; moving it would change what later draws
    // receive.
    if (ZAlgorithmDraw::Negative(context))
        o = -o;
    feedback_[size_t(channel)] = g;
    outputGain_[size_t(channel)] = o;
}

void ZAlgorithmComb::Configure(int32_t channel, ZAlgorithmBuildContext& context) { ConfigureOwn(channel, context); }

double ZAlgorithmComb::GetOutputPower(int32_t channel) const
{
    // The linear law reports no power, so its gain does not count in the sum a parent builds.
    if (linearLaw_ || channel < 0 || channel >= int32_t(outputGain_.size()))
        return 0.0;
    const double o = outputGain_[size_t(channel)];
    return o * o;
}

void ZAlgorithmComb::ProcessChannel(int32_t channel, const float* x, float* y, int32_t n)
{
    if (!IsConfigured(channel))
    {
        ZAlgorithmBlock::Copy(x, y, n);
        return;
    }
    ZDelayRing& ring = rings_[size_t(channel)];
    const int32_t length = ring.GetLength();
    const float g = feedback_[size_t(channel)];
    const float o = outputGain_[size_t(channel)];
    float* s = ring.GetSamples();
    // Kept in a local during the loop and handed back to the ring at the end, so the next block
    // continues where this one stopped.
    int32_t position = ring.GetWritePosition();
    for (int32_t done = 0; done < n;)
    {
        // One contiguous stretch of the ring; every value read was written length samples earlier.
        const int32_t m = std::min(n - done, length - position);
        float* z = s + position;
        const float* in = x + done;
        float* out = y + done;
        if (tapBefore_)
            for (int32_t i = 0; i < m; ++i)
            {
                // The tap before the delay sends the new loop value straight out, so the input is
                // heard at once.
                const float w = ZAlgorithmBlock::Flush(z[i] * g + in[i]);
                out[i] = w * o;
                z[i] = w;
            }
        else
            for (int32_t i = 0; i < m; ++i)
            {
                // Reading and writing share one cell, so the old value is saved before w replaces
                // it. The input is read before out is written, which allows x and y to be the same
                // buffer.
                const float delayed = z[i];
                const float w = ZAlgorithmBlock::Flush(delayed * g + in[i]);
                out[i] = delayed * o;
                z[i] = w;
            }
        done += m;
        position += m;
        // With length 100, position 90 and 32 samples to do, the first stretch covers 10, the
        // position wraps to 0 and the second covers 22.
        if (position == length)
            position = 0;
    }
    ring.SetPositions(position);
}
