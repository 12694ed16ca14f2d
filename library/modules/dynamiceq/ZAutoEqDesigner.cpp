/*
 * Fits equaliser bands to a dB curve greedily: each round takes the filter shape, place and gain
 * with the lowest squared error found, subtracts that band's response and continues on the
 * remainder. BuildCandidates makes one prototype per type and Q for a sample rate; other places
 * are shifts of it along the frequency scale, not new designs. PrepareScan transforms the residual
 * once per round, and Correlate then gives its dot products with a prototype at the different
 * shifts. These steps hand results on through shared members, so their order matters and one
 * designer serves one thread at a time.
 */
#include "library/modules/dynamiceq/ZAutoEqDesigner.h"

#include "library/core/ZException.h"
#include "library/modules/dynamiceq/ZEqFilterSet.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kFitPoints = ZAutoEqDesigner::kPoints;
// Twice the points: the zero-filled second half keeps the circular correlation from wrapping one
// end of the curve onto the other.
constexpr int32_t kFitFFT = 2 * kFitPoints;
constexpr double kFitTwoPi = 6.283185307179586;

// Falls from 1 at Q 0.05 to 0 at Q 20; Q 10 gives (10 / 19.95)^4, about 0.063.
double FitWidth(double q)
{
    const double w = (20.0 - q) / 19.95;
    return w * w * w * w;
}

// conj(a) * b in the packed order (two real terms, then complex pairs).
void MultiplyFitSpectra(const float* a, const float* b, float* out)
{
    out[0] = a[0] * b[0];
    out[1] = a[1] * b[1];
    for (int32_t k = 2; k < kFitFFT; k += 2)
    {
        const float ar = a[k], ai = -a[k + 1], br = b[k], bi = b[k + 1];
        out[k] = ar * br - ai * bi;
        out[k + 1] = ar * bi + ai * br;
    }
}
}  // namespace

// An exclusive end for the Q grid of BuildCandidates, which starts at 0.1 and grows by 1.1: a
// limit of 1.2 gives 27 values, the last about 1.19.
double ZAutoEqDesigner::MaxQOfCode(int32_t code)
{
    if (code >= 0 && code <= 5)
        return 10.0;
    if (code == 6 || code == 7)
        return 1.0;
    if (code >= 8 && code <= 10)
        return 10.0;
    if (code == 11 || code == 12)
        return 2.5;
    return 1.2;
}

void ZAutoEqDesigner::Clear()
{
    // An empty candidate list is what makes the next BuildCandidates work again, even at the same
    // rate.
    candidates_.clear();
    fft_.Free();
    z1_.clear();
    z2_.clear();
    rate_ = 0.0;
}

// Multiplies the responses of the cascaded sections at each scale point. It reads z1_ and z2_, so
// BuildCandidates must have run for the same sampleRate; a set without sections gives 1
// throughout.
void ZAutoEqDesigner::Magnitudes(int32_t type, double gainDb, double frequencyHz, double sampleRate, double q,
                                 double* out) const
{
    ZEqFilterSet set;
    set.Design(ZEqFilterSet::CodeOfBandType(type), gainDb, frequencyHz, sampleRate, q, FitWidth(q), 1.0);
    for (int32_t i = 0; i < kFitPoints; ++i)
    {
        std::complex<double> h(1.0, 0.0);
        const std::complex<double> z1 = z1_[size_t(i)], z2 = z2_[size_t(i)];
        for (int32_t k = 0; k < set.count; ++k)
        {
            const ZFilterCoefficients& c = set.sections[size_t(k)];
            // The feedback coefficients are stored with the sign they are added with, hence the
            // minus in front of the denominator's sum.
            h *= (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 - (c.a1 * z1 + c.a2 * z2));
        }
        out[i] = std::abs(h);
    }
}

void ZAutoEqDesigner::BandResponse(int32_t type, double gainDb, double frequencyHz, double sampleRate, double q,
                                   float* out) const
{
    std::vector<double> m(kFitPoints);
    Magnitudes(type, gainDb, frequencyHz, sampleRate, q, m.data());
    // The floor keeps a zero magnitude finite, at -200 dB.
    for (int32_t i = 0; i < kFitPoints; ++i)
        out[i] = float(20.0 * std::log10(std::max(m[size_t(i)], 1e-10)));
}

void ZAutoEqDesigner::BuildCandidates(double fs)
{
    if (!candidates_.empty() && std::fabs(fs - rate_) < 1e-10)
        return;
    candidates_.clear();
    scale_.Setup(kFitPoints, 20.0, 20000.0);
    z1_.resize(kFitPoints);
    z2_.resize(kFitPoints);
    for (int32_t i = 0; i < kFitPoints; ++i)
    {
        const double w = kFitTwoPi * double(scale_.Frequency(i)) / fs;
        // The unit delay e^-jw and, below, the double delay e^-2jw at each point, kept because
        // every candidate and every later band response needs them.
        z1_[size_t(i)] = 1.0 / std::complex<double>(std::cos(w), std::sin(w));
        z2_[size_t(i)] = 1.0 / std::complex<double>(std::cos(2.0 * w), std::sin(2.0 * w));
    }
    fft_.SetSize(kFitFFT);
    residualSpectrum_.assign(kFitFFT, 0.0f);
    work_.assign(kFitFFT, 0.0f);
    prefix_.assign(kFitPoints + 1, 0.0);
    dots_.assign(kFitPoints, 0.0);
    rate_ = fs;
    std::vector<double> magnitudes(kFitPoints);
    std::vector<double> squares(kFitPoints + 1);
    for (int32_t type = 0; type <= 13; ++type)
    {
        const int32_t code = ZEqFilterSet::CodeOfBandType(type);
        std::vector<double> qs;
        if (type == 8 || type == 9)
            qs.push_back(0.7071067811865476);
        else
            for (double q = 0.1; q < MaxQOfCode(code); q *= 1.1)
                qs.push_back(q);
        for (const double q : qs)
        {
            auto c = std::make_unique<ZAutoEqCandidate>();
            c->type = type;
            c->q = q;
            c->hasGain = ZEqFilterSet::IsGainCode(code);
            // Each prototype is designed at -24 dB and scaled afterwards by a factor of -1 to 1,
            // which treats a band's dB curve as proportional to its gain. Needs the delay tables
            // filled above.
            Magnitudes(type, -24.0, kDesignFrequency, fs, q, magnitudes.data());
            c->prototype.resize(kFitPoints);
            double norm = 0.0;
            for (int32_t i = 0; i < kFitPoints; ++i)
            {
                // 8.6859 is 20 / ln 10, so the natural logarithm comes out in dB; a zero magnitude
                // ends near -294 dB instead of minus infinity.
                const double p = 8.685889638065037 * std::log(std::max(magnitudes[size_t(i)], 1e-15) + 1e-15);
                c->prototype[size_t(i)] = float(p);
                norm += double(c->prototype[size_t(i)]) * c->prototype[size_t(i)];
            }
            c->norm = std::sqrt(norm);
            c->spectrum.assign(kFitFFT, 0.0f);
            const double inverse = c->norm > 0.0 ? 1.0 / c->norm : 0.0;
            // The transform is taken at unit norm; Correlate multiplies the norm back in. An
            // all-zero prototype gives a zero spectrum instead of a division by zero.
            for (int32_t i = 0; i < kFitPoints; ++i)
                c->spectrum[size_t(i)] = float(c->prototype[size_t(i)] * inverse);
            fft_.Forward(c->spectrum.data());
            // The limit is how far a shape may move up from centre 512. Below 50 kHz it grows with
            // Q: for q = 0.1, log10(1000) x 341.33 - 956.08 is 67.9, cut to 67, so the scan's
            // highest centre is 579. From a Q of about 2.5 the clamp holds it at 512.
            if (fs >= 50000.0)
                c->shiftLimit = 512;
            else
                c->shiftLimit = std::clamp(
                    int32_t(std::trunc(std::log10(8000.0 * q + 200.0) * 341.3333333333333 - 956.0849051866389)), 0,
                    512);
            // The placed prototype's energy for every shift, its ends extended.
            squares[0] = 0.0;
            for (int32_t i = 0; i < kFitPoints; ++i)
                squares[size_t(i) + 1] = squares[size_t(i)] + double(c->prototype[size_t(i)]) * c->prototype[size_t(i)];
            const double first = double(c->prototype[0]) * c->prototype[0];
            const double last = double(c->prototype[kFitPoints - 1]) * c->prototype[kFitPoints - 1];
            c->energy.resize(kFitPoints);
            for (int32_t s = -512; s < 512; ++s)
            {
                // Running sums give the energy of the part still on the scale without a loop over
                // the points. For s = -3 the last three prototype points drop out and three copies
                // of the first one fill the gap.
                const int32_t from = std::max(0, s), to = std::min(kFitPoints - 1, kFitPoints - 1 + s);
                c->energy[size_t(s + 512)] =
                    squares[size_t(to) + 1] - squares[size_t(from)] + std::max(0, -s) * first + std::max(0, s) * last;
            }
            candidates_.push_back(std::move(c));
        }
    }
}

// Must run again whenever the residual changes, before any Correlate. prefix_[k] is the sum of the
// first k residual values, so its last entry is the total.
void ZAutoEqDesigner::PrepareScan(const float* residual)
{
    std::fill(residualSpectrum_.begin(), residualSpectrum_.end(), 0.0f);
    std::copy(residual, residual + kFitPoints, residualSpectrum_.begin());
    fft_.Forward(residualSpectrum_.data());
    prefix_[0] = 0.0;
    residualEnergy_ = 0.0;
    for (int32_t k = 0; k < kFitPoints; ++k)
    {
        prefix_[size_t(k) + 1] = prefix_[size_t(k)] + residual[k];
        residualEnergy_ += double(residual[k]) * residual[k];
    }
}

// Leaves in dots_[s + 512] the sum of residual[k] x prototype[k + s], with the prototype's end
// values repeated beyond its ends. Each call overwrites work_ and dots_, so a candidate's results
// must be used before the next call.
void ZAutoEqDesigner::Correlate(const ZAutoEqCandidate& candidate)
{
    MultiplyFitSpectra(residualSpectrum_.data(), candidate.spectrum.data(), work_.data());
    fft_.Inverse(work_.data());
    const double scale = candidate.norm * (std::fabs(double(fft_.outputScale) - 1.0) >= 1e-10 ? fft_.outputScale : 1.0);
    const double first = candidate.prototype[0];
    const double last = candidate.prototype[kFitPoints - 1];
    for (int32_t s = -512; s < 512; ++s)
    {
        // Negative shifts lie at the end of the circular result: s = -1 is read from index kFitFFT
        // - 1.
        double dot = double(work_[size_t((s + kFitFFT) % kFitFFT)]) * scale;
        // The transform counted points beyond the prototype's ends as zero, so their share is
        // added here. At s = -3 the first three residual values meet the repeated first value, and
        // prefix_[3] is their sum.
        if (s < 0)
            dot += first * prefix_[size_t(-s)];
        else if (s > 0)
            dot += last * (prefix_[kFitPoints] - prefix_[size_t(kFitPoints - s)]);
        dots_[size_t(s + 512)] = dot;
    }
}

ZAutoEqDesigner::Evaluation ZAutoEqDesigner::EvaluateByScan(const ZAutoEqCandidate& candidate, const float* residual,
                                                            double lower, double upper)
{
    PrepareScan(residual);
    return ScanPrepared(candidate, lower, upper);
}

// Tries each permitted shift with its own best gain, at constant cost per shift thanks to the
// stored dots and energies. On equal errors the earlier shift stays, which is the higher centre.
ZAutoEqDesigner::Evaluation ZAutoEqDesigner::ScanPrepared(const ZAutoEqCandidate& candidate, double lower, double upper)
{
    Correlate(candidate);
    Evaluation best;
    const double t = residualEnergy_;
    for (int32_t s = -candidate.shiftLimit; s < 512; ++s)
    {
        const double dot = dots_[size_t(s + 512)];
        const double v = candidate.energy[size_t(s + 512)];
        // dot / v minimises the squared error, and the clamp keeps the gain in range. With v = 4,
        // dot = 2 and t = 3, n is 0.5 and the error 1 - 2 + 3 = 2.
        const double n = std::clamp(v > 0.0 ? dot / v : 0.0, lower, upper);
        const double error = v * n * n - 2.0 * dot * n + t;
        // A larger s moves the shape down the scale, so s = 100 means centre 412. A NaN error
        // never passes the comparison.
        if (error < best.error)
            best = Evaluation{error, 512 - s, n};
    }
    return best;
}

ZAutoEqDesigner::Evaluation ZAutoEqDesigner::EvaluateByCorrelation(const ZAutoEqCandidate& candidate,
                                                                   const float* residual, double lower, double upper)
{
    PrepareScan(residual);
    return CorrelationPrepared(candidate, residual, lower, upper);
}

// Computes the error for one placement only. The strongest correlation need not give the smallest
// error, because the prototype's energy changes with the shift, so the result can differ from
// ScanPrepared's.
ZAutoEqDesigner::Evaluation ZAutoEqDesigner::CorrelationPrepared(const ZAutoEqCandidate& candidate,
                                                                 const float* residual, double lower, double upper)
{
    // The placement whose correlation with the residual is largest in magnitude (a correlation, not a
    // convolution: a convolution places shapes that are not symmetric, such as shelves, at the wrong side).
    Correlate(candidate);
    int32_t best = -candidate.shiftLimit;
    for (int32_t s = -candidate.shiftLimit; s < 512; ++s)
        if (std::fabs(dots_[size_t(s + 512)]) > std::fabs(dots_[size_t(best + 512)]))
            best = s;
    // The top centre is one below the scan's, so a best shift of -shiftLimit moves by one point.
    // The sums below are therefore taken afresh for the final shift.
    const int32_t centre = std::clamp(512 - best, 0, 511 + candidate.shiftLimit);
    const int32_t s = 512 - centre;
    double dot = 0.0, v = 0.0, t = 0.0;
    for (int32_t k = 0; k < kFitPoints; ++k)
    {
        const double p = candidate.prototype[size_t(std::clamp(k + s, 0, kFitPoints - 1))];
        dot += double(residual[k]) * p;
        v += p * p;
        t += double(residual[k]) * residual[k];
    }
    const double n = std::clamp(v > 0.0 ? dot / v : 0.0, lower, upper);
    Evaluation result;
    const double error = t + n * (v * n - 2.0 * dot);
    if (error < kNoError)
        result = Evaluation{error, centre, n};
    return result;
}

// Appends to results without clearing it and uses curve as the working residual, so the caller's
// data changes. With maxBands below 1 only the candidates are built.
void ZAutoEqDesigner::FitBands(float* curve, double fs, std::vector<ZAutoEqFit>& results, int32_t maxBands,
                               bool allowGainless, int32_t algorithm, double maxQ)
{
    BuildCandidates(fs);
    if (maxBands < 1)
        return;
    // The floor of 0.1 keeps the lowest Q of the grid available for any smaller maxQ; the small
    // margin absorbs rounding.
    const double qLimit = std::max(maxQ, 0.1) + 1e-10;
    std::vector<float> response(kFitPoints);
    for (int32_t added = 0;;)
    {
        PrepareScan(curve);
        const ZAutoEqCandidate* chosen = nullptr;
        Evaluation best;
        for (const auto& c : candidates_)
        {
            if (c->q > qLimit || (!c->hasGain && !allowGainless))
                continue;
            // A shape without gain cannot be scaled: both bounds are 1, so it is judged exactly as
            // designed.
            const double lower = c->hasGain ? -1.0 : 1.0;
            const Evaluation e =
                algorithm == 1 ? CorrelationPrepared(*c, curve, lower, 1.0) : ScanPrepared(*c, lower, 1.0);
            if (e.error < best.error)
            {
                best = e;
                chosen = c.get();
            }
        }
        // Reached when no candidate gave a usable error, as with a NaN in the curve. Bands found
        // in earlier rounds stay in results.
        if (chosen == nullptr)
            throw ZException(ZString("Invalid source data. Please perform analysis."));
        ZAutoEqFit fit;
        // The scale refers to the -24 dB prototype: 0.5 becomes -12 dB and -1 becomes +24 dB.
        fit.gain = chosen->hasGain ? -24.0 * best.scale : 0.0;
        // The scan can return a centre of 1024 (shift -512), so the index is limited to the scale.
        fit.frequency = scale_.Frequency(std::clamp(best.centre, 0, kFitPoints - 1));
        fit.q = chosen->q;
        fit.type = chosen->type;
        results.push_back(fit);
        // Returns before the subtraction, so curve still contains the last band's share.
        if (++added >= maxBands)
            return;
        // Subtracts the response designed at the fitted gain and frequency, not the scaled
        // prototype, so the next round also corrects what that approximation missed.
        BandResponse(fit.type, fit.gain, fit.frequency, fs, fit.q, response.data());
        for (int32_t i = 0; i < kFitPoints; ++i)
            curve[i] -= response[size_t(i)];
    }
}
