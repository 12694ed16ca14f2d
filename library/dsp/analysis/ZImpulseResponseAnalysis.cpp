/*
 * Measures a room or reverb impulse response: decay times, clarity, noise floor, echo density and
 * the likeness of two channels. Analyse checks the input, sums the channels' energy and finds the
 * onset; IntegrateDecay and CurveDb then turn the energy into a decay curve, on which FitDecay
 * fits its lines. The same chain runs again for each octave band that fits below half the sample
 * rate. The functions keep no state between calls, and the smaller public ones can be used alone.
 */
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"

#include "library/core/ZException.h"
#include "library/dsp/filters/ZFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Stands in for minus infinity wherever the energy is zero. It matches the 1e-30 limit in ToDb,
// since 10 * log10(1e-30) is -300, so the scale has no step there.
constexpr double kFloorDb = -300.0;
constexpr double kOctaveCentresHz[] = {62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};

double ToDb(double energyRatio) { return energyRatio > 1e-30 ? 10.0 * std::log10(energyRatio) : kFloorDb; }

[[noreturn]] void ThrowInvalid() { throw ZException(ZString("Invalid impulse response."), kErrorInvalidArgument); }

// Linear result of IntegrateDecay. CurveDb turns it into decibels, while Clarity needs the
// energies themselves.
struct LinearDecay
{
    std::vector<double> remaining;  // energy from each frame after the onset to the truncation point
    double noise = 0.0;  // energy per frame of the floor; 0 when none was found
    int64_t truncation = 0;  // frames after the onset
    double rangeDb = 0.0;  // loudest 10 ms after the onset against the floor, or against the last 10 ms
};

// The tail counts as noise when its last tenth is no more than 3 dB below the tenth before it and at least 20 dB
// below the loudest 10 ms after the onset; integration then stops where the 10 ms envelope comes within 5 dB of
// the floor and the floor is subtracted from what is integrated.
LinearDecay IntegrateDecay(const std::vector<double>& energy, int64_t onset, double sampleRate)
{
    LinearDecay decay;
    // The onset must lie within 0 .. energy.size(). An onset at the very end gives length 0 and an
    // empty result.
    const int64_t length = int64_t(energy.size()) - onset;
    decay.truncation = length;
    // 10 ms, or 480 frames at 48000 Hz, and never less than one frame so that the loops below
    // advance.
    const int64_t block = std::max<int64_t>(1, int64_t(std::lround(0.01 * sampleRate)));
    const int64_t tenth = length / 10;
    // Mean energy of count frames, with from counted from the onset; 0 for an empty stretch.
    auto mean = [&](int64_t from, int64_t count)
    {
        double sum = 0.0;
        for (int64_t i = 0; i < count; ++i)
            sum += energy[size_t(onset + from + i)];
        return count > 0 ? sum / double(count) : 0.0;
    };
    double loudest = 0.0;
    for (int64_t start = 0; start < length; start += block)
        loudest = std::max(loudest, mean(start, std::min(block, length - start)));
    const double end = mean(std::max<int64_t>(0, length - block), std::min(block, length));
    // An end block 100000 times weaker than the loudest gives 50 dB. A completely silent end gives
    // 300 dB, and silence throughout gives 0.
    decay.rangeDb = loudest > 0.0 ? -ToDb(end / loudest) : 0.0;
    // A tenth shorter than one block is too short to judge a floor, so responses under about 100
    // ms keep noise 0 and are integrated to their end.
    if (tenth >= block)
    {
        const double last = mean(length - tenth, tenth);
        const double before = mean(length - 2 * tenth, tenth);
        // The factors are the decibel limits as energy ratios: 10^0.3 is about 2 for 3 dB, and 100
        // is 20 dB. A tail of exact zeros is not a floor.
        if (last > 0.0 && before <= last * std::pow(10.0, 0.3) && loudest >= last * 100.0)
        {
            decay.noise = last;
            // From here the range is counted down to the floor found, replacing the estimate from
            // the last block.
            decay.rangeDb = -ToDb(last / loudest);
            const double limit = last * std::pow(10.0, 0.5);
            // The first whole block within the limit (10^0.5, about 3.16 times the floor) ends the
            // integration. If no block qualifies, truncation stays at the full length.
            for (int64_t start = 0; start + block <= length; start += block)
            {
                if (mean(start, block) <= limit)
                {
                    decay.truncation = start;
                    break;
                }
            }
        }
    }
    // Frames from the truncation point on keep 0, which CurveDb shows as -300 dB.
    decay.remaining.assign(size_t(length), 0.0);
    double sum = 0.0;
    // Summing backwards gives the energy still to come at each frame in one pass: energies 5, 2, 1
    // without noise give 8, 3, 1.
    for (int64_t i = decay.truncation - 1; i >= 0; --i)
    {
        sum += energy[size_t(onset + i)] - decay.noise;
        // Subtracting the noise can push the sum below zero. Only the stored value is clamped; the
        // running sum keeps its sign, so quiet and loud frames around the floor still balance out.
        decay.remaining[size_t(i)] = std::max(sum, 0.0);
    }
    return decay;
}

std::vector<double> CurveDb(const LinearDecay& decay)
{
    std::vector<double> curve(decay.remaining.size(), kFloorDb);
    // The energy at the onset is the reference, so a usable curve starts at 0 dB: 8, 3, 1 become
    // 0, -4.26 and -9.03 dB. Without energy the whole curve stays at -300 dB.
    const double total = decay.remaining.empty() ? 0.0 : decay.remaining[0];
    if (total <= 0.0)
        return curve;
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = ToDb(decay.remaining[i] / total);
    return curve;
}

double Clarity(const LinearDecay& decay, double sampleRate, double earlySeconds)
{
    // The early part ends here, at frame 2400 for 50 ms at 48000 Hz.
    const int64_t split = int64_t(std::lround(earlySeconds * sampleRate));
    if (decay.remaining.empty() || decay.remaining[0] <= 0.0)
        return 0.0;
    const double total = decay.remaining[0];
    // remaining at the split is already the late energy, so no second sum is needed. A total of 10
    // with 2 left gives 8 against 2, or about 6 dB.
    const double late = split < int64_t(decay.remaining.size()) ? decay.remaining[size_t(split)] : 0.0;
    const double early = total - late;
    // Nothing after the split would divide by zero, so the ratio is capped at 300 dB, the mirror
    // of the floor returned below.
    if (late <= 0.0)
        return 300.0;
    if (early <= 0.0)
        return kFloorDb;
    return 10.0 * std::log10(early / late);
}

double PreferredTime(const ZDecayFit& edt, const ZDecayFit& t20, const ZDecayFit& t30)
{
    // The fit over the widest level range wins, and 0 means that none was valid.
    if (t30.valid)
        return t30.reverbTimeSeconds;
    if (t20.valid)
        return t20.reverbTimeSeconds;
    return edt.valid ? edt.reverbTimeSeconds : 0.0;
}

// One octave band of x: two band-pass sections of Q sqrt 2 at the centre frequency.
std::vector<double> OctaveBand(const std::vector<double>& x, double centreHz, double sampleRate)
{
    ZFilterCoefficients section;
    ZFilterDesign::Design(section, ZFilterType::BandPass, 0.0, centreHz, sampleRate, std::numbers::sqrt2);
    std::vector<double> y(x);
    for (int pass = 0; pass < 2; ++pass)
    {
        // Each pass starts from silence, and the second filters the output of the first in place.
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : y)
        {
            const double in = v;
            // The feedback terms are added, so section must hold a1 and a2 with the sign that
            // suits this form.
            const double out = section.b0 * in + section.b1 * x1 + section.b2 * x2 + section.a1 * y1 + section.a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}
}

std::vector<double> ZImpulseResponseAnalysis::EnergyDecayCurveDb(const std::vector<double>& energy, int64_t onsetFrame,
                                                                 double sampleRate, double* noiseFloorDb,
                                                                 int64_t* truncationFrame, double* rangeDb)
{
    // After clamping, entry 0 of the returned curve is the onset frame. An onset at or past the
    // end gives an empty curve.
    onsetFrame = std::clamp<int64_t>(onsetFrame, 0, int64_t(energy.size()));
    const LinearDecay decay = IntegrateDecay(energy, onsetFrame, sampleRate);
    if (noiseFloorDb)
    {
        // The floor is given relative to the loudest single frame of the whole input, including
        // frames before the onset; -200 reports that no floor was found.
        const double peak = energy.empty() ? 0.0 : *std::max_element(energy.begin(), energy.end());
        *noiseFloorDb = decay.noise > 0.0 && peak > 0.0 ? ToDb(decay.noise / peak) : -200.0;
    }
    if (truncationFrame)
        *truncationFrame = decay.truncation;
    if (rangeDb)
        *rangeDb = decay.rangeDb;
    return CurveDb(decay);
}

ZDecayFit ZImpulseResponseAnalysis::FitDecay(const std::vector<double>& curveDb, double sampleRate, double fromDb,
                                             double toDb, double rangeDb)
{
    ZDecayFit fit;
    fit.fromDb = fromDb;
    fit.toDb = toDb;
    // The range must reach 10 dB below the end of the fit: 20 dB for a fit to -10, 35 dB for -25
    // and 45 dB for -35. Otherwise the fit stays invalid.
    if (rangeDb < 10.0 - toDb)
        return fit;
    // Index of the first frame at or below the level, or -1 if the curve never gets there.
    const auto crossing = [&](double level)
    {
        for (size_t i = 0; i < curveDb.size(); ++i)
            if (curveDb[i] <= level)
                return int64_t(i);
        return int64_t(-1);
    };
    const int64_t start = crossing(fromDb);
    const int64_t end = crossing(toDb);
    // At least three points are needed. This also rejects a silent curve, which is at -300 dB
    // throughout, so both crossings are frame 0.
    if (start < 0 || end < 0 || end < start + 2 || sampleRate <= 0.0)
        return fit;
    double sumT = 0.0, sumY = 0.0, sumTT = 0.0, sumTY = 0.0, sumYY = 0.0;
    const double count = double(end - start + 1);
    for (int64_t i = start; i <= end; ++i)
    {
        const double t = double(i) / sampleRate;
        const double y = curveDb[size_t(i)];
        sumT += t;
        sumY += y;
        sumTT += t * t;
        sumTY += t * y;
        sumYY += y * y;
    }
    // Least-squares line of level over time; these are the sums about the means, left undivided
    // because the count cancels in the slope and the correlation.
    const double varT = sumTT - sumT * sumT / count;
    const double varY = sumYY - sumY * sumY / count;
    const double cov = sumTY - sumT * sumY / count;
    if (varT <= 0.0)
        return fit;
    fit.slopeDbPerSecond = cov / varT;
    fit.interceptDb = (sumY - fit.slopeDbPerSecond * sumT) / count;
    // Close to -1 for a straight decay, because the level falls as time rises.
    fit.correlation = varY > 0.0 ? cov / std::sqrt(varT * varY) : 0.0;
    fit.startSeconds = double(start) / sampleRate;
    fit.endSeconds = double(end) / sampleRate;
    // Only a falling line has a decay time: -30 dB per second gives 60 / 30 = 2 s. A flat or
    // rising one keeps its slope and intercept but stays invalid.
    if (fit.slopeDbPerSecond < 0.0)
    {
        fit.valid = true;
        fit.reverbTimeSeconds = -60.0 / fit.slopeDbPerSecond;
    }
    return fit;
}

std::vector<ZEchoDensityPoint> ZImpulseResponseAnalysis::EchoDensity(const std::vector<double>& signal,
                                                                     int64_t onsetFrame, double sampleRate,
                                                                     double hopSeconds)
{
    std::vector<ZEchoDensityPoint> points;
    // 20 ms, or 960 frames at 48000 Hz. A signal with less than one window after the onset gives
    // an empty profile.
    const int64_t window = std::max<int64_t>(3, int64_t(std::lround(0.02 * sampleRate)));
    const int64_t hop = std::max<int64_t>(1, int64_t(std::lround(hopSeconds * sampleRate)));
    std::vector<double> weights(size_t(window), 0.0);
    double weightSum = 0.0;
    for (int64_t i = 0; i < window; ++i)
    {
        // A Hann window offset by one step, so that no sample in it gets zero weight.
        weights[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i + 1) / double(window + 1));
        weightSum += weights[size_t(i)];
    }
    // Share of Gaussian noise that lies beyond one standard deviation, about 0.317. Dividing by it
    // puts dense, noise-like reverberation near 1, while a few separate echoes stay near 0.
    const double gaussianShare = std::erfc(1.0 / std::numbers::sqrt2);
    const int64_t total = int64_t(signal.size());
    for (int64_t start = std::max<int64_t>(0, onsetFrame); start + window <= total; start += hop)
    {
        double power = 0.0;
        for (int64_t i = 0; i < window; ++i)
            power += weights[size_t(i)] * signal[size_t(start + i)] * signal[size_t(start + i)];
        // The weighted RMS of the window serves as its own threshold, so the density does not
        // depend on the signal's level.
        const double deviation = std::sqrt(power / weightSum);
        double above = 0.0;
        for (int64_t i = 0; i < window; ++i)
            if (std::fabs(signal[size_t(start + i)]) > deviation)
                above += weights[size_t(i)];
        ZEchoDensityPoint point;
        // The time is the window's centre counted from the onset, so the first point is at about
        // 0.01 s, not 0.
        point.timeSeconds = (double(start - onsetFrame) + 0.5 * double(window)) / sampleRate;
        point.density = deviation > 0.0 ? above / weightSum / gaussianShare : 0.0;
        points.push_back(point);
    }
    return points;
}

double ZImpulseResponseAnalysis::EchoDensityAt(const std::vector<ZEchoDensityPoint>& profile, double seconds)
{
    // Times outside the profile take the nearest end value. Points must be in rising time order,
    // as EchoDensity produces them.
    if (profile.empty())
        return 0.0;
    if (seconds <= profile.front().timeSeconds)
        return profile.front().density;
    for (size_t i = 1; i < profile.size(); ++i)
        if (seconds <= profile[i].timeSeconds)
        {
            const ZEchoDensityPoint& a = profile[i - 1];
            const ZEchoDensityPoint& b = profile[i];
            const double span = b.timeSeconds - a.timeSeconds;
            // Between 0.2 at 0.01 s and 0.6 at 0.02 s, a query at 0.015 s gives t = 0.5 and a
            // density of 0.4. Two points at the same time take the later one instead of dividing
            // by zero.
            const double t = span > 0.0 ? (seconds - a.timeSeconds) / span : 1.0;
            return a.density + t * (b.density - a.density);
        }
    return profile.back().density;
}

double ZImpulseResponseAnalysis::EchoDensityRiseSeconds(const std::vector<ZEchoDensityPoint>& profile, double threshold,
                                                        double averageSeconds)
{
    for (size_t i = 0; i < profile.size(); ++i)
    {
        // Averages the points from this one up to, but not including, end: five of them for points
        // 10 ms apart and 50 ms. The 1e-9 keeps rounding in the times from adding a sixth.
        const double end = profile[i].timeSeconds + averageSeconds;
        if (profile.back().timeSeconds < end - 1e-9)
            break;  // too little profile left to average over
        double sum = 0.0;
        int32_t count = 0;
        for (size_t j = i; j < profile.size() && profile[j].timeSeconds < end - 1e-9; ++j)
        {
            sum += profile[j].density;
            ++count;
        }
        // The start of the first stretch whose mean reaches the threshold is returned, so a single
        // high point does not count as the rise. -1 means that it was never reached.
        if (count > 0 && sum / double(count) >= threshold)
            return profile[i].timeSeconds;
    }
    return -1.0;
}

double ZImpulseResponseAnalysis::CrossCorrelation(const float* a, const float* b, int64_t frameCount,
                                                  int32_t maxLagFrames)
{
    double energyA = 0.0, energyB = 0.0;
    for (int64_t i = 0; i < frameCount; ++i)
    {
        energyA += double(a[i]) * a[i];
        energyB += double(b[i]) * b[i];
    }
    // A silent channel has nothing to compare and would make the divisor below zero.
    if (energyA <= 0.0 || energyB <= 0.0)
        return 0.0;
    double best = 0.0;
    for (int32_t lag = -maxLagFrames; lag <= maxLagFrames; ++lag)
    {
        double sum = 0.0;
        // The limits keep both i and i + lag inside the arrays: with 100 frames, lag -3 uses i
        // from 3 to 99 and lag 3 uses i from 0 to 96.
        const int64_t from = std::max<int64_t>(0, -lag);
        const int64_t to = std::min<int64_t>(frameCount, frameCount - lag);
        for (int64_t i = from; i < to; ++i)
            sum += double(a[i]) * b[i + lag];
        // The absolute value makes a channel and its inverted copy count as fully alike.
        best = std::max(best, std::fabs(sum));
    }
    // The ratio can pass 1 only through rounding, which the cap removes.
    return std::min(1.0, best / std::sqrt(energyA * energyB));
}

ZImpulseResponseReport ZImpulseResponseAnalysis::Analyse(const float* const* channels, int32_t channelCount,
                                                         int64_t frameCount, double sampleRate)
{
    // Written as a negated comparison so that a NaN rate is refused too; an infinite one needs its
    // own test.
    if (!channels || channelCount <= 0 || frameCount <= 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        ThrowInvalid();
    // One NaN or infinite sample would spread through every sum that follows, so the whole input
    // is checked before any work.
    for (int32_t c = 0; c < channelCount; ++c)
    {
        if (!channels[c])
            ThrowInvalid();
        for (int64_t i = 0; i < frameCount; ++i)
            if (!std::isfinite(channels[c][i]))
                ThrowInvalid();
    }

    ZImpulseResponseReport report;
    report.sampleRate = sampleRate;
    report.channelCount = channelCount;
    report.frameCount = frameCount;

    std::vector<double> energy(size_t(frameCount), 0.0);
    double peak = 0.0;
    for (int32_t c = 0; c < channelCount; ++c)
    {
        double sum = 0.0;
        for (int64_t i = 0; i < frameCount; ++i)
        {
            const double v = channels[c][i];
            // Energies are added across channels, so opposite polarities do not cancel here.
            energy[size_t(i)] += v * v;
            sum += v;
            peak = std::max(peak, std::fabs(v));
        }
        report.dcLevel.push_back(sum / double(frameCount));
    }
    // Past this point the peak energy is above zero, which the logarithms, the divisions and the
    // onset search rely on.
    if (peak <= 0.0)
        throw ZException(ZString("The impulse response is silent."), kErrorInvalidArgument);
    report.peakDb = 20.0 * std::log10(peak);

    const double peakEnergy = *std::max_element(energy.begin(), energy.end());
    // The onset is the first frame within 20 dB of the peak energy. The search stops at the peak
    // frame at the latest.
    while (report.onsetFrame < frameCount && energy[size_t(report.onsetFrame)] < peakEnergy * 0.01)
        ++report.onsetFrame;

    const LinearDecay decay = IntegrateDecay(energy, report.onsetFrame, sampleRate);
    if (decay.noise > 0.0)
        report.noiseFloorDb = ToDb(decay.noise / peakEnergy);
    report.truncationSeconds = double(decay.truncation) / sampleRate;
    const std::vector<double> curve = CurveDb(decay);
    report.decayRangeDb = decay.rangeDb;
    // The three fits share one curve: the first 10 dB, then 20 and 30 dB starting at -5 so that
    // the direct sound's initial drop is left out.
    report.edt = FitDecay(curve, sampleRate, 0.0, -10.0, decay.rangeDb);
    report.t20 = FitDecay(curve, sampleRate, -5.0, -25.0, decay.rangeDb);
    report.t30 = FitDecay(curve, sampleRate, -5.0, -35.0, decay.rangeDb);
    report.reverbTimeSeconds = PreferredTime(report.edt, report.t20, report.t30);
    report.c50Db = Clarity(decay, sampleRate, 0.05);
    report.c80Db = Clarity(decay, sampleRate, 0.08);

    // The bands filter the channel sum from the start, so that the filters' own start-up precedes the onset.
    std::vector<double> mono(size_t(frameCount), 0.0);
    for (int32_t c = 0; c < channelCount; ++c)
        for (int64_t i = 0; i < frameCount; ++i)
            mono[size_t(i)] += channels[c][i];
    for (const double centreHz : kOctaveCentresHz)
    {
        // Centres rise, so the first band whose upper edge reaches half the sample rate ends the
        // loop. The 16000 Hz band has its edge near 22627 Hz: it is used at 48000 Hz but not at
        // 44100 Hz.
        if (centreHz * std::numbers::sqrt2 >= 0.5 * sampleRate)
            break;
        std::vector<double> band = OctaveBand(mono, centreHz, sampleRate);
        for (double& v : band)
            v *= v;
        // The bands use the broadband onset, so their times share one starting point, but each
        // finds its own noise floor and truncation.
        const LinearDecay bandDecay = IntegrateDecay(band, report.onsetFrame, sampleRate);
        const std::vector<double> bandCurve = CurveDb(bandDecay);
        ZOctaveBandDecay result;
        result.centreHz = centreHz;
        result.edt = FitDecay(bandCurve, sampleRate, 0.0, -10.0, bandDecay.rangeDb);
        result.t20 = FitDecay(bandCurve, sampleRate, -5.0, -25.0, bandDecay.rangeDb);
        result.t30 = FitDecay(bandCurve, sampleRate, -5.0, -35.0, bandDecay.rangeDb);
        result.reverbTimeSeconds = PreferredTime(result.edt, result.t20, result.t30);
        report.bands.push_back(result);
    }

    // Echo density is measured on the first channel alone, since a sum of channels would mix their
    // separate echoes.
    std::vector<double> first(channels[0], channels[0] + frameCount);
    report.echoDensity = EchoDensity(first, report.onsetFrame, sampleRate);
    report.echoDensityRiseSeconds = EchoDensityRiseSeconds(report.echoDensity);

    // The comparison starts 80 ms after the onset, leaving out the direct sound and early
    // reflections, and stops at the truncation point so that the noise floor has little weight.
    const int64_t tailStart = report.onsetFrame + int64_t(std::lround(0.08 * sampleRate));
    const int64_t tailEnd = report.onsetFrame + decay.truncation;
    // A mono response, or one that ends within 80 ms, leaves hasCrossCorrelation unset here.
    // Further channels beyond the first two are not compared.
    if (channelCount >= 2 && tailEnd - tailStart > 0)
    {
        report.hasCrossCorrelation = true;
        // The lag limit is 1 ms either way, 48 frames at 48000 Hz.
        report.tailCrossCorrelation = CrossCorrelation(channels[0] + tailStart, channels[1] + tailStart,
                                                       tailEnd - tailStart, int32_t(std::lround(0.001 * sampleRate)));
    }
    return report;
}
