/*
 * Runs a block of audio through a multiband chain: the crossover derives one signal per band, a
 * plug-in processes each band, and the results are summed, scaled by the output gain and passed to
 * an optional master plug-in. ProcessBasicPlugin keeps blocks within the prepared work length;
 * ProcessBlockOfBands turns the parameters into a ZMultibandRamps, lays out the work buffers and
 * calls SplitBand, then RunBand, band by band. In the serial kind the bands form a chain on the
 * output buffers instead of a sum. Pointer tables are indexed by bus * stride + channel. Ramps
 * carry their end value into the next block, so they must advance exactly once per block.
 */
#include "library/core/ZException.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/plugin/multiband/ZAudioPluginMB.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// exp(db * ln10 / 20) equals 10^(db / 20): 0 dB gives exactly 1, 20 dB gives 10 and -20 dB gives
// 0.1.
constexpr double kDbToNatural = std::numbers::ln10 / 20.0;

inline double DbToLinear(double db) { return std::exp(db * kDbToNatural); }

// Y = X (g + i d): a ramp, a constant or a copy, skipping what is neutral.
void ApplyGain(const float* x, float* y, int32_t n, float g, float d)
{
    // g is the gain of the first sample and d its change per sample. A step below 1e-10 adds up to
    // about 1e-7 over 1024 samples, so one constant gain is enough. Unity gain costs a copy, or
    // nothing at all when x and y are the same buffer.
    if (std::fabs(d) >= 1e-10f)
        ZVectorKernels::MulRamp(y, x, n, double(g), double(d));
    else if (std::fabs(g - 1.0f) >= 1e-10f)
        platform::signal::MulC(y, x, n, g);
    else if (x != y)
        platform::signal::Copy(y, x, n);
}

// A null source stands for silence, so y is cleared instead of keeping what an earlier block left
// there. Comparing the pointers first makes an in-place call free.
void CopyOrZero(const float* x, float* y, int32_t n)
{
    if (x == y)
        return;
    if (x != nullptr)
        platform::signal::Copy(y, x, n);
    else
        platform::signal::Zero(y, n);
}
}  // namespace

// Cuts a block longer than workLength_ into pieces and calls itself for each; a piece never
// exceeds workLength_, so it takes the direct path below. The work buffers hold workLength_
// samples per channel, and a longer run would write past them. With a workLength_ of 512 and n of
// 1200 the pieces are 512, 512 and 176.
void ZAudioPluginMB::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t stride = std::max(GetChannelsPerPort(), 1);
    const int32_t bo = std::max(GetOutputPortCount(), 1);
    // Zero buses when the input table itself is null, so the loop over the input pointers below
    // never reads it.
    const int32_t bi = inputs != nullptr ? std::max(GetInputPortCount(), 1) : 0;
    if (n > workLength_ && workLength_ > 0)
    {
        // Longer than the set-up prepared: in pieces.
        Pointers in;
        Pointers out;
        for (int32_t done = 0; done < n; done += workLength_)
        {
            const int32_t m = std::min(workLength_, n - done);
            // A null channel has to stay null: with the offset added it would no longer compare
            // equal to nullptr, and the later null tests would take it for audio.
            for (int32_t s = 0; s < bi * stride; ++s)
                in.slot[s] = inputs[s] != nullptr ? inputs[s] + done : nullptr;
            for (int32_t s = 0; s < bo * stride; ++s)
                out.slot[s] = outputs[s] != nullptr ? outputs[s] + done : nullptr;
            // Each piece is a complete pass that reads the parameters again, so the wet and dry
            // ramps reach their targets within one piece, not over the whole block. A null input
            // table is passed on as null and yields silence.
            ProcessBasicPlugin(inputs != nullptr ? in.slot : nullptr, out.slot, m);
        }
        return;
    }
    ZContainExceptions("ZAudioPluginMB::ProcessBasicPlugin", [&] { ProcessBlockOfBands(inputs, outputs, n); });
    UpdateActiveFlag();
}

// Needs n within workLength_, since the work buffers below lie exactly that far apart.
void ZAudioPluginMB::ProcessBlockOfBands(float* const* inputs, float* const* outputs, int32_t n)
{
    // Comes ahead of the reads of the engine's kind and of bandCount_, so the whole block runs
    // with one split.
    ApplyPendingCrossover();
    // ch counts the channels processed, stride the distance between buses in the pointer tables.
    // With one channel and a stride of 2, bus 1 starts at slot 2 and slot 1 is not processed.
    const int32_t ch = std::min(GetChannelCount(), ZAudioPlugin::kMaxChannels);
    const int32_t stride = std::max(GetChannelsPerPort(), 1);
    const int32_t bo = std::max(GetOutputPortCount(), 1);
    const int32_t bi = std::max(GetInputPortCount(), 1);
    const int32_t bands = std::min(bandCount_, bandPlugins_.GetCount());
    const int32_t kind = engine_->GetKind();
    // Without bands, prepared buffers or inputs the answer is silence. This path returns before
    // the gain and mix ramps advance, so they resume from where the last processed block left
    // them.
    if (bands <= 0 || workLength_ <= 0 || inputs == nullptr)
    {
        for (int32_t s = 0; s < bo * stride; ++s)
            if (outputs[s] != nullptr)
                platform::signal::Zero(outputs[s], n);
        return;
    }

    const bool feedAnalyzer = (Features & kFixedBands) == 0 && (IsEditorOpen() || Analyzer.EnableWhenHidden);
    // Fed before the bands run: when the host processes in place, the inputs are overwritten by
    // the outputs later on. The second table is bus 1 if there is one, otherwise the main input
    // again.
    if (feedAnalyzer)
        Analyzer.FeedInputs(inputs, bi >= 2 ? inputs + stride : inputs, n, ch);

    // Gains and dry/wet of the block.
    ZMultibandRamps ramps;
    double outStart = OutputScale;
    double outEnd = OutputScale;
    double s0 = 0.0, s1 = 0.0;
    if ((Features & kFeatureInputGain) != 0)
    {
        // s0 and s1 are the dB values at the start and the end of the block. They are converted
        // here, so SplitBand interpolates linear gain between the two ends, not decibels.
        inputGainRamp_.Next(inputGain.GetEffectiveValue(), s0, s1);
        ramps.inputGainStart = DbToLinear(s0);
        ramps.inputGainEnd = DbToLinear(s1);
    }
    if ((Features & kFeatureOutputGain) != 0)
    {
        outputGainRamp_.Next(outputGain.GetEffectiveValue(), s0, s1);
        outStart *= DbToLinear(s0);
        outEnd *= DbToLinear(s1);
    }
    if ((Features & kFeatureTempGain) != 0)
    {
        // The temporary gain goes into the input in full and comes off the output scaled by
        // TempGainOutputFactor. At +6 dB a factor of 1 takes 6 dB off again, a factor of 0.5 takes
        // off 3 dB.
        tempGainRamp_.Next(tempGain.GetEffectiveValue(), s0, s1);
        ramps.inputGainStart *= DbToLinear(s0);
        ramps.inputGainEnd *= DbToLinear(s1);
        outStart *= DbToLinear(-TempGainOutputFactor * s0);
        outEnd *= DbToLinear(-TempGainOutputFactor * s1);
    }
    if ((Features & kFeatureDryWet) != 0)
    {
        // The switches pin the wet share to 1 or 0 for the block, DryWet100 winning if both are
        // on. The ramp's current value still follows the parameter, so switching back resumes at
        // the present setting instead of gliding from an old one.
        if (DryWet100 || DryWet0)
        {
            ramps.wetStart = DryWet100 ? 1.0f : 0.0f;
            wetRamp_.current = dryWet.GetEffectiveValue();
        }
        else
        {
            // The ramp starts at the value the previous block ended on. Going from 0.5 to 1 over
            // 500 samples the step is 0.001, the last sample gets 0.999, and the next block starts
            // at 1.
            const double target = dryWet.GetEffectiveValue();
            if (std::fabs(target - wetRamp_.current) >= 1e-10)
            {
                ramps.wetStep = float((target - wetRamp_.current) / double(n));
                ramps.wetStart = float(wetRamp_.current);
                ramps.wetRamping = true;
            }
            else
                ramps.wetStart = float(target);
            wetRamp_.current = target;
        }
        ramps.wetEnd = ramps.wetStart + float(n) * ramps.wetStep;
    }
    // An own dry level, handled like the wet share above. Without this feature ApplyBandDryWet
    // takes 1 - wet as the dry share.
    if ((Features & kFeatureDry) != 0)
    {
        if (DryWet2100 || DryWet20)
        {
            ramps.dryStart = DryWet2100 ? 1.0f : 0.0f;
            dryRamp_.current = dry.GetEffectiveValue();
        }
        else
        {
            const double target = dry.GetEffectiveValue();
            if (std::fabs(target - dryRamp_.current) >= 1e-10)
            {
                ramps.dryStep = float((target - dryRamp_.current) / double(n));
                ramps.dryStart = float(dryRamp_.current);
                ramps.dryRamping = true;
            }
            else
                ramps.dryStart = float(target);
            dryRamp_.current = target;
        }
    }

    // Work buffers: band sums, band inputs, band outputs (one band at a time), the level signal, a dry scratch.
    float* next = work_.Items();
    // The pointers cut work_ into consecutive stretches of workLength_ samples, so it must hold (2
    // * bo + bi) * ch + 2 of them: 10 for stereo with one output and two input buses. A change to
    // this layout has to be matched where work_ is sized.
    Pointers sums{};
    Pointers bandIn{};
    Pointers bandOut{};
    for (int32_t b = 0; b < bo; ++b)
        for (int32_t c = 0; c < ch; ++c)
        {
            sums.slot[b * stride + c] = next;
            // RunBand adds bands to these buffers, so they must start at zero.
            platform::signal::Zero(next, n);
            next += workLength_;
        }
    for (int32_t b = 0; b < bi; ++b)
        for (int32_t c = 0; c < ch; ++c)
        {
            bandIn.slot[b * stride + c] = next;
            next += workLength_;
        }
    float* outputBlock = next;
    next += bo * ch * workLength_;
    levelSignal_ = next;
    next += workLength_;
    dryScratch_ = next;

    if (kind == int32_t(ZCrossoverKind::Level))
    {
        // The value is 20 * log10(v * v): squaring drops the sign, and the floor of 1e-4 keeps the
        // logarithm away from zero. A v of 0.1 gives -40, and nothing falls below -80.
        double v0 = 0.0, v1 = 0.0;
        levelRamp_.Next(levelValue.GetEffectiveValue(), v0, v1);
        if (std::fabs(v1 - v0) >= 1e-10)
        {
            const double step = (v1 - v0) / double(n);
            for (int32_t i = 0; i < n; ++i)
            {
                const double v = v0 + double(i) * step;
                levelSignal_[i] = float(8.685889638065037 * std::log(std::max(v * v, 1e-4)));
            }
        }
        else
            platform::signal::Set(levelSignal_, n, float(8.685889638065037 * std::log(std::max(v1 * v1, 1e-4))));
    }

    float* const* mix = nullptr;
    if (bands == 1)
    {
        // A single band needs no summing, so its plug-in writes straight to the outputs. With a
        // master present it writes to the sum buffers, which the master then reads while it fills
        // the outputs.
        float* const* target = master_ ? sums.slot : outputs;
        SplitBand(ramps, 0, inputs, bandIn.slot, n, levelSignal_);
        RunBand(ramps, 0, bandIn.slot, target, sums.slot, n);
        mix = target;
    }
    else if (kind == int32_t(ZCrossoverKind::Serial))
    {
        // Each band processes the previous band's output in place; buses the outputs lack (a side-chain) keep
        // reading the plug-in's input.
        Pointers later{};
        for (int32_t b = 0; b < bi; ++b)
            for (int32_t c = 0; c < stride; ++c)
                later.slot[b * stride + c] = b < bo ? outputs[b * stride + c] : inputs[b * stride + c];
        for (int32_t b = 0; b < bands; ++b)
        {
            // Band 0 reads the plug-in's input, later bands what the band before left in the
            // outputs, so the order of bands is the order of the chain. RunBand returns before it
            // touches the sum in this mode, which is why outputs can be passed for both.
            SplitBand(ramps, b, b == 0 ? inputs : later.slot, bandIn.slot, n, levelSignal_);
            RunBand(ramps, b, bandIn.slot, outputs, outputs, n);
        }
        mix = outputs;
    }
    else
    {
        // One set of output buffers serves the bands in turn, because RunBand adds it to the sums
        // before the next band overwrites it. The samples are packed by ch, the pointers spaced by
        // stride.
        for (int32_t b = 0; b < bo; ++b)
            for (int32_t c = 0; c < ch; ++c)
                bandOut.slot[b * stride + c] = outputBlock + (b * ch + c) * workLength_;
        for (int32_t b = 0; b < bands; ++b)
        {
            SplitBand(ramps, b, inputs, bandIn.slot, n, levelSignal_);
            RunBand(ramps, b, bandIn.slot, bandOut.slot, sums.slot, n);
        }
        mix = sums.slot;
    }

    // Output gain.
    if (std::fabs(outStart - 1.0) >= 1e-10 || std::fabs(outEnd - 1.0) >= 1e-10)
    {
        // Applied to the mix ahead of the master, which thus receives the scaled signal. With
        // MBDryWetAffectsOutputGain the gain fades towards 1 as the wet share falls: a gain of 2
        // becomes 1.5 at half wet and 1 at fully dry.
        double g0 = outStart;
        double g1 = outEnd;
        if ((Features & kFeatureDryWet) != 0 && MBDryWetAffectsOutputGain)
        {
            g0 = outStart * ramps.wetStart + (1.0 - ramps.wetStart);
            g1 = outEnd * ramps.wetEnd + (1.0 - ramps.wetEnd);
        }
        const float step = float((g1 - g0) / double(n));
        for (int32_t b = 0; b < bo; ++b)
            for (int32_t c = 0; c < ch; ++c)
            {
                float* y = mix[b * stride + c];
                // The mix may be the host's own output table, where a channel can be null.
                if (y == nullptr)
                    continue;
                if (std::fabs(g1 - g0) >= 1e-10 && std::fabs(step) >= 1e-10f)
                    ZVectorKernels::MulRamp(y, y, n, g0, double(step));
                else if (std::fabs(g0 - 1.0) >= 1e-10)
                    platform::signal::MulC(y, y, n, float(g0));
            }
    }

    // Master and outputs.
    const bool masterOff = (Features2 & kSwitchableMaster) != 0 && !MasterEnabled;
    // MasterEnabled counts only together with kSwitchableMaster. With no master running, the mix
    // is copied to the outputs unless it was built there.
    if (!master_ || masterOff)
    {
        if (mix != outputs)
            for (int32_t b = 0; b < bo; ++b)
                for (int32_t c = 0; c < ch; ++c)
                    if (float* y = outputs[b * stride + c])
                        CopyOrZero(mix[b * stride + c], y, n);
    }
    else
        master_->ProcessBlock(mix, outputs, n, GetTransport());
    if (feedAnalyzer)
        Analyzer.FeedOutputs(outputs, n, ch);
}

// Fills y with the input of one band on each input bus: split and gain, then latency alignment,
// then panorama. Each call advances the band's gain ramp, so it must run once per band and block.
// Entries of y must be valid buffers; levels is read for the level split alone.
void ZAudioPluginMB::SplitBand(const ZMultibandRamps& ramps, int32_t band, float* const* x, float* const* y, int32_t n,
                               const float* levels)
{
    const int32_t ch = std::min(GetChannelCount(), ZAudioPlugin::kMaxChannels);
    const int32_t stride = std::max(GetChannelsPerPort(), 1);
    const int32_t bi = std::max(GetInputPortCount(), 1);
    const int32_t bo = std::max(GetOutputPortCount(), 1);
    const int32_t bands = std::min(bandCount_, bandPlugins_.GetCount());
    const int32_t kind = engine_->GetKind();
    const bool serial = kind == int32_t(ZCrossoverKind::Serial);

    double b0 = 0.0, b1 = 0.0;
    bandGainRamps_[band].Next(BandGains[band]->GetEffectiveValue(), b0, b1);
    const double gb0 = DbToLinear(b0);
    const double gb1 = DbToLinear(b1);
    double gi0 = double(float(ramps.inputGainStart));
    double gi1 = double(float(ramps.inputGainEnd));
    // In the chain the input gain enters once, at band 0. Applied at each stage, +6 dB would add
    // up to +18 dB over three bands.
    if (serial && band > 0)
        gi0 = gi1 = 1.0;
    double g0 = gi0 * gb0;
    double g1 = gi1 * gb1;
    // The band input also serves as the dry signal in ApplyBandDryWet, so its gain is faded
    // towards 1 as the wet share falls. With input gain 2, band gain 2 and half wet, the first
    // form fades both and gives 2.5; the second fades the band gain alone and gives 2 * 1.5 = 3.
    if ((Features & kFeatureDryWet) != 0 && DryWetAffectsInputGain)
    {
        const double w0 = ramps.wetStart;
        const double w1 = ramps.wetEnd;
        if (MBDryWetAffectsInputGain)
        {
            g0 = gi0 * gb0 * w0 + (1.0 - w0);
            g1 = gi1 * gb1 * w1 + (1.0 - w1);
        }
        else
        {
            g0 = gi0 * (gb0 * w0 + (1.0 - w0));
            g1 = gi1 * (gb1 * w1 + (1.0 - w1));
        }
    }
    const float g = float(g0);
    // Dividing by n, not n - 1, makes g1 the gain of the first sample after this block, where the
    // next ramp takes over.
    const float d = float((g1 - g0) / double(n));
    auto gainFrom = [&](const float* from, float* to)
    {
        if (from == nullptr)
            platform::signal::Zero(to, n);
        else
            ApplyGain(from, to, n, g, d);
    };
    // Bus 0 is the main signal. Further buses are filtered only with FilterSideChain; otherwise
    // they reach the band at full range.
    auto splitBus = [&](int32_t bus) { return bus == 0 || FilterSideChain; };
    // The band signal of bus 0 on every other bus.
    auto copyBusZero = [&]
    {
        // Run after bus 0 is finished, since the copies then include its filtering and gain. It
        // spares the filters on buses that the band plug-ins do not use.
        for (int32_t i = 1; i < bi; ++i)
            for (int32_t c = 0; c < ch; ++c)
                platform::signal::Copy(y[i * stride + c], y[c], n);
    };

    if (serial)
    {
        for (int32_t i = 0; i < bi; ++i)
            for (int32_t c = 0; c < ch; ++c)
            {
                if (i < bo)
                    gainFrom(x[i * stride + c], y[i * stride + c]);
                else
                    CopyOrZero(x[i * stride + c], y[i * stride + c], n);  // the side-chain, never stale memory
            }
    }
    else if (kind == int32_t(ZCrossoverKind::Parallel) || bands < 2)
    {
        // Every band gets the full signal. Other split kinds come here as well when there is just
        // one band, so the branches below can count on at least two.
        for (int32_t i = 0; i < bi; ++i)
            for (int32_t c = 0; c < ch; ++c)
                gainFrom(x[i * stride + c], y[i * stride + c]);
    }
    else if (kind == int32_t(ZCrossoverKind::Analog))
    {
        ZAnalogCrossover& analog = engine_->GetAnalog();
        const int32_t buses = usesSideChain_ ? bi : 1;
        for (int32_t i = 0; i < buses; ++i)
            for (int32_t c = 0; c < ch; ++c)
            {
                const int32_t slot = i * stride + c;
                // A silent channel skips the filter, whose state therefore stays as it was. A slot
                // past the engine's count has no bank to use and passes unfiltered.
                if (x[slot] == nullptr)
                    platform::signal::Zero(y[slot], n);
                else if (splitBus(i) && slot < engine_->GetSlotCount())
                    analog.ProcessBand(engine_->GetBank(slot), band, x[slot], y[slot], n);
                else
                    platform::signal::Copy(y[slot], x[slot], n);
                ApplyGain(y[slot], y[slot], n, g, d);
            }
        if (!usesSideChain_)
            copyBusZero();
    }
    else if (kind >= 1 && kind <= 3)
    {
        ZLinearPhaseCrossover* fir = engine_->GetLinearPhase();
        const int32_t buses = usesSideChain_ ? bi : 1;
        for (int32_t i = 0; i < buses; ++i)
            for (int32_t c = 0; c < ch; ++c)
            {
                const int32_t slot = i * stride + c;
                gainFrom(x[slot], y[slot]);
                // The gain is already in, and the filter works in place on y. State is kept per
                // slot and band, so channels and bands do not mix histories. Without a filter for
                // this band or a prepared slot the scaled full-range signal remains.
                if (fir != nullptr && splitBus(i) && slot < engine_->GetSlotCount() && band < fir->GetBandCount())
                    fir->GetFilter(band).Process(engine_->GetFIRState(slot, band), y[slot], y[slot], n);
            }
        if (!usesSideChain_)
            copyBusZero();
    }
    else if (kind == int32_t(ZCrossoverKind::Level))
    {
        const ZLevelSplitCurve& curve = engine_->GetLevelCurve();
        for (int32_t i = 0; i < bi; ++i)
            for (int32_t c = 0; c < ch; ++c)
            {
                float* to = y[i * stride + c];
                gainFrom(x[i * stride + c], to);
                if (!splitBus(i))
                    continue;
                if (n > 1 && levels[0] != levels[1])
                    curve.ApplyBand(band, to, to, n, levels);
                else
                    platform::signal::MulC(to, to, n, float(DbToLinear(curve.BandGainDb(band, double(levels[0])))));
            }
    }
    else if (kind == int32_t(ZCrossoverKind::Panorama) || kind == int32_t(ZCrossoverKind::MidSide))
    {
        ZStereoBandWeights& weights = engine_->GetStereoWeights();
        for (int32_t i = 0; i < bi; ++i)
        {
            for (int32_t c = 0; c < ch; ++c)
                gainFrom(x[i * stride + c], y[i * stride + c]);
            if (ch > 1 && splitBus(i))
            {
                float* l = y[i * stride];
                float* r = y[i * stride + 1];
                // The weights treat the first two channels as a pair, in place. Further channels
                // have no place in that pair, so each band takes an equal share, for example 0.25
                // of four bands, and the shares add up to the whole.
                weights.ApplyBand(band, l, r, l, r, n);
                for (int32_t c = 2; c < ch; ++c)
                    platform::signal::MulC(y[i * stride + c], y[i * stride + c], n, 1.0f / float(bands));
            }
        }
    }
    else
    {
        // "Spectrum" and "Tonal/Transient": one split engine per bus.
        for (int32_t i = 0; i < bi; ++i)
        {
            // An engine takes all channels of its bus at once. It receives the input before any
            // gain, which follows below, so the gain of one band does not influence the split.
            const bool split = (i == 0 || FilterSideChain) && i < engine_->GetSplitEngineCount();
            if (split)
                engine_->GetSplitEngine(i).Process(band, x + i * stride, y + i * stride, n);
            else
                for (int32_t c = 0; c < ch; ++c)
                    CopyOrZero(x[i * stride + c], y[i * stride + c], n);
            for (int32_t c = 0; c < ch; ++c)
                ApplyGain(y[i * stride + c], y[i * stride + c], n, g, d);
        }
    }

    // Latency alignment.
    if (!serial && (Features2 & kLatencyCompensation) != 0 && alignActive_ && band < alignDelays_.GetBandCount())
        for (int32_t i = 0; i < bi; ++i)
            for (int32_t c = 0; c < ch; ++c)
            {
                const int32_t line = i * ch + c;
                if (line < alignDelays_.GetLineCount(band))
                    alignDelays_.Line(band, line).ProcessInPlace(y[i * stride + c], n);
            }

    // Band panorama: a balance that moves a share of one channel into the other.
    if (ch == 2)
    {
        // For p from -1 to 1 the sum of both channels is preserved. At 0.25 the left keeps 0.75 of
        // itself and the right gains the other 0.25; at -1 the right moves into the left
        // completely.
        double p0 = 0.0, p1 = 0.0;
        bandPanRamps_[band].Next(BandPanoramas[band]->GetEffectiveValue(), p0, p1);
        double dp = (p1 - p0) / double(n);
        if ((Features & kFeatureDryWet) != 0 && DryWetAffectsInputPan)
        {
            // Scales position and movement by the wet share at the block's start: a panorama of
            // 0.4 acts as 0.2 at half wet and disappears when fully dry.
            dp = (p1 - p0) * (double(ramps.wetStart) / double(n));
            p0 *= ramps.wetStart;
        }
        if (std::fabs(p0) >= 1e-10 || std::fabs(dp) >= 1e-10)
            for (int32_t i = 0; i < bi; ++i)
            {
                float* l = y[i * stride];
                float* r = y[i * stride + 1];
                for (int32_t k = 0; k < n; ++k)
                {
                    const double p = p0 + double(k) * dp;
                    // Both samples are read before either is written, since each result needs the
                    // originals.
                    const double left = l[k];
                    const double right = r[k];
                    if (p >= 0.0)
                    {
                        l[k] = float((1.0 - p) * left);
                        r[k] = float(right + p * left);
                    }
                    else
                    {
                        l[k] = float(left - p * right);
                        r[k] = float((1.0 + p) * right);
                    }
                }
            }
    }
}

// Runs the plug-in of one band from input to output, mixes in the dry signal and adds the result
// to sum. For a single band or the serial chain, output is already the final place and sum is left
// alone. Bypass skips the plug-in but keeps the band's gain and panorama, which SplitBand has put
// into the input.
void ZAudioPluginMB::RunBand(const ZMultibandRamps& ramps, int32_t band, float* const* input, float* const* output,
                             float* const* sum, int32_t n)
{
    const int32_t ch = std::min(GetChannelCount(), ZAudioPlugin::kMaxChannels);
    const int32_t stride = std::max(GetChannelsPerPort(), 1);
    const int32_t bi = std::max(GetInputPortCount(), 1);
    const int32_t bo = std::max(GetOutputPortCount(), 1);
    const int32_t common = std::min(bi, bo);
    const int32_t bands = std::min(bandCount_, bandPlugins_.GetCount());
    const bool serial = engine_->GetKind() == int32_t(ZCrossoverKind::Serial) && bands >= 2;
    const bool bypass = BandBypasses[band]->GetState();
    const bool mute = BandMutes[band]->GetState();

    if (!bypass)
    {
        // A muted band still runs its plug-in, so the plug-in's state keeps up with the signal.
        // Mute is looked at later, and not at all in the serial chain.
        bandPlugins_[band]->ProcessBlock(input, output, n, GetTransport());
        if ((Features & kFeatureDryWet) != 0)
            ApplyBandDryWet(ramps, band, input, output, n);
        if (serial)
            return;
    }
    else if (serial)
    {
        // The next band reads the outputs, so a bypassed stage has to hand its input on.
        for (int32_t b = 0; b < common; ++b)
            for (int32_t c = 0; c < ch; ++c)
                CopyOrZero(input[b * stride + c], output[b * stride + c], n);
        return;
    }

    if (bands >= 2)
    {
        if (mute)
            return;
        float* const* from = bypass ? input : output;
        for (int32_t b = 0; b < bo; ++b)
        {
            // A bypassed band has no signal for output buses beyond its inputs, so it adds nothing
            // there.
            if (bypass && b >= bi)
                continue;
            for (int32_t c = 0; c < ch; ++c)
                platform::signal::Add(sum[b * stride + c], sum[b * stride + c], from[b * stride + c], n);
        }
        return;
    }
    // Reached by a single band alone, where output is the final mix and no sum can leave the band
    // out. Mute therefore clears the buffers, and it wins over bypass.
    if (mute)
    {
        for (int32_t b = 0; b < common; ++b)
            for (int32_t c = 0; c < ch; ++c)
                platform::signal::Zero(output[b * stride + c], n);
    }
    else if (bypass)
        for (int32_t b = 0; b < common; ++b)
            for (int32_t c = 0; c < ch; ++c)
                CopyOrZero(input[b * stride + c], output[b * stride + c], n);
}

// Computes wet * output + dry * input per channel, with the dry share either its own level or 1 -
// wet, so 0.7 wet takes 0.3 dry. Output buses without a matching input stay as the plug-in wrote
// them.
void ZAudioPluginMB::ApplyBandDryWet(const ZMultibandRamps& ramps, int32_t band, float* const* input,
                                     float* const* output, int32_t n)
{
    const int32_t ch = std::min(GetChannelCount(), ZAudioPlugin::kMaxChannels);
    const int32_t stride = std::max(GetChannelsPerPort(), 1);
    const int32_t common = std::min(std::max(GetInputPortCount(), 1), std::max(GetOutputPortCount(), 1));
    const bool hasDry = (Features & kFeatureDry) != 0;
    const bool delayed = (Features2 & kLatencyCompensation) != 0 &&
                         engine_->GetKind() != int32_t(ZCrossoverKind::Serial) && dryActive_ &&
                         band < dryDelays_.GetBandCount();
    // A ramp can be flagged and still be too flat to matter: a change of 1e-8 over 1000 samples is
    // a step of 1e-11, and constant weights are used.
    const bool wetMoves = std::fabs(ramps.wetStep) >= 1e-10f;
    const bool dryMoves = std::fabs(ramps.dryStep) >= 1e-10f;
    for (int32_t b = 0; b < common; ++b)
        for (int32_t c = 0; c < ch; ++c)
        {
            float* out = output[b * stride + c];
            const float* d = input[b * stride + c];
            if (out == nullptr || d == nullptr)
                continue;
            const int32_t line = b * ch + c;
            if (delayed && line < dryDelays_.GetLineCount(band))
            {
                // The line runs even at fully wet, so its history is current once the dry signal
                // is turned up. One scratch buffer is enough, as each channel is mixed before the
                // next one uses it.
                dryDelays_.Line(band, line).Process(d, dryScratch_, n);
                d = dryScratch_;
            }
            else if (!(ramps.wetRamping || (hasDry && ramps.dryRamping)))
            {
                // Nothing moves and the dry signal needs no delay.
                if (hasDry)
                {
                    // Wet at 1 and dry at 0 leave the output untouched, so neutral settings cost
                    // nothing.
                    if (std::fabs(ramps.wetStart - 1.0f) >= 1e-10f)
                        platform::signal::MulC(out, out, n, ramps.wetStart);
                    if (std::fabs(ramps.dryStart) >= 1e-10f)
                        ZVectorKernels::MulConstAdd(out, d, n, ramps.dryStart);
                }
                else if (std::fabs(ramps.wetStart - 1.0f) >= 1e-10f)
                    ZVectorKernels::MixInPlace(out, d, n, ramps.wetStart, 1.0f - ramps.wetStart);
                continue;
            }
            // Without an own dry level the dry step is the wet step negated, which keeps the two
            // weights adding up to 1: 0.2 and 0.8 move to 0.3 and 0.7.
            if (hasDry)
            {
                if (wetMoves || dryMoves)
                    ZVectorKernels::MixTwoRamp(out, out, d, n, ramps.wetStart, ramps.wetStep, ramps.dryStart,
                                               ramps.dryStep);
                else
                    ZVectorKernels::MixInPlace(out, d, n, ramps.wetStart, ramps.dryStart);
            }
            else if (wetMoves)
                ZVectorKernels::MixTwoRamp(out, out, d, n, ramps.wetStart, ramps.wetStep, 1.0 - ramps.wetStart,
                                           -double(ramps.wetStep));
            else
                ZVectorKernels::MixTwo(out, out, d, n, ramps.wetStart, 1.0f - ramps.wetStart);
        }
}

// Runs one channel in place through the analog crossover's all-pass, which changes phase but not
// level. With other split kinds, or fewer than two bands, the buffer stays as it is.
void ZAudioPluginMB::ProcessBypassed(float* buffer, int32_t n, int32_t channel)
{
    ZContainExceptions("ZAudioPluginMB::ProcessBypassed",
                       [&]
                       {
                           if (bandCount_ < 2 || engine_->GetKind() != int32_t(ZCrossoverKind::Analog))
                               return;
                           // Checked before GetBank, which takes the channel as its slot.
                           if (channel < 0 || channel >= engine_->GetSlotCount())
                               return;
                           engine_->GetAnalog().ProcessAllPass(engine_->GetBank(channel), channel, buffer, buffer, n);
                       });
}
