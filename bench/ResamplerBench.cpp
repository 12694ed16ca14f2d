// High-quality sample-rate conversion beside libsamplerate and libsoxr.
//
// BM_Quality_* (one iteration each) report, for a tone of 0.5 at 1, 10, 18, 19 and 20 kHz, the gain in dB
// (g1k ...) and THD+N in dB relative to the tone (n1k ...), measured by a least-squares sine fit over the
// middle of the converted second; "alias" is the level in dB (relative to the input tone) of whatever comes
// out of a tone above the target's Nyquist frequency (23 kHz for 48 -> 44.1 kHz, 30 kHz for 96 -> 48 kHz).
//
// BM_Speed_* convert ten seconds of mono noise, ours and the peer alternately in every iteration, and
// report each side's mean time and the ratio peer time / our time (above 1 we are faster).
#include "library/io/audiofile/ZSampleBuffer.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
using Signal = std::vector<float>;

// Convert sends every value without a case of its own to libsoxr at SOXR_HQ or SOXR_VHQ, so a new
// converter needs its own case there or it will be measured as SoxrHQ.
enum class Converter
{
    Ours,
    SamplerateMedium,
    SamplerateBest,
    SoxrHQ,
    SoxrVHQ,
};

// Mono in, mono out. The result is as long as what the converter delivered, which need not be
// exactly in.size() * toRate / fromRate, so callers take the length from the vector.
Signal Convert(Converter converter, const Signal& in, double fromRate, double toRate)
{
    switch (converter)
    {
    case Converter::Ours:
    {
        ZSampleBuffer buffer;
        buffer.SetSampleRate(fromRate);
        buffer.Allocate(1, int32_t(in.size()));
        std::copy(in.begin(), in.end(), buffer.GetChannel(0));
        buffer.ChangeSampleRate(toRate, true);
        return Signal(buffer.GetChannel(0), buffer.GetChannel(0) + buffer.GetLength());
    }
    case Converter::SamplerateMedium:
    case Converter::SamplerateBest:
    {
        // Room for the expected frames plus 16 spare ones: 48000 frames from 48 to 44.1 kHz need
        // 44100 + 16 = 44116.
        Signal out(size_t(double(in.size()) * toRate / fromRate) + 16);
        SRC_DATA data{};
        data.data_in = in.data();
        data.data_out = out.data();
        data.input_frames = long(in.size());
        data.output_frames = long(out.size());
        data.src_ratio = toRate / fromRate;
        src_simple(&data, converter == Converter::SamplerateBest ? SRC_SINC_BEST_QUALITY : SRC_SINC_MEDIUM_QUALITY, 1);
        // Drops the unfilled tail, since FitSine places its window by the size of the vector.
        out.resize(size_t(data.output_frames_gen));
        return out;
    }
    default:
    {
        Signal out(size_t(double(in.size()) * toRate / fromRate) + 16);
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(converter == Converter::SoxrVHQ ? SOXR_VHQ : SOXR_HQ, 0);
        size_t done = 0;
        // The null after the input size means that the count of consumed frames is not wanted.
        soxr_oneshot(fromRate, toRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io, &quality,
                     nullptr);
        out.resize(done);
        return out;
    }
    }
}

// Each sample is computed from its index in double precision and only then rounded to float, so no
// phase error builds up along the tone and shows as noise in the fit.
Signal Tone(double frequencyHz, double rate, int32_t length)
{
    Signal tone(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        tone[size_t(i)] = float(0.5 * std::sin(2.0 * std::numbers::pi * frequencyHz * i / rate));
    return tone;
}

struct Fit
{
    // A peak value, while the other two are RMS values; Quality converts between them with
    // sqrt(2).
    double amplitude = 0.0;
    double residualRms = 0.0;
    double rms = 0.0;
};

// Least-squares fit of a cos + b sin + c at the known frequency over the middle 80 % of the signal.
Fit FitSine(const Signal& y, double frequencyHz, double rate)
{
    // 44100 samples give the window 4410 to 39690. The tenth left out at each end keeps the
    // converter's start and end transients out of the noise figure.
    const size_t first = y.size() / 10;
    const size_t last = y.size() - y.size() / 10;
    // Normal equations of the fit: m sums the products of the basis functions with each other, v
    // their products with the signal.
    double m[3][3] = {};
    double v[3] = {};
    const double w = 2.0 * std::numbers::pi * frequencyHz / rate;
    for (size_t i = first; i < last; ++i)
    {
        const double basis[3] = {std::cos(w * double(i)), std::sin(w * double(i)), 1.0};
        for (int r = 0; r < 3; ++r)
        {
            v[r] += basis[r] * y[i];
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
        }
    }
    // Gaussian elimination of the 3 x 3 system.
    for (int p = 0; p < 3; ++p)
        for (int r = p + 1; r < 3; ++r)
        {
            // Works without row exchange because m is positive definite while the three basis
            // functions are independent over the window. A frequency of 0 breaks that: the sine
            // column, and m[1][1] with it, would be zero.
            const double f = m[r][p] / m[p][p];
            for (int c = p; c < 3; ++c)
                m[r][c] -= f * m[p][c];
            v[r] -= f * v[p];
        }
    double x[3];
    for (int r = 2; r >= 0; --r)
    {
        double s = v[r];
        for (int c = r + 1; c < 3; ++c)
            s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }
    Fit fit;
    // Independent of phase, so a delay in the converter does not change the gain: a = 0.3 and b =
    // 0.4 give 0.5.
    fit.amplitude = std::hypot(x[0], x[1]);
    double residual = 0.0;
    double power = 0.0;
    for (size_t i = first; i < last; ++i)
    {
        const double model = x[0] * std::cos(w * double(i)) + x[1] * std::sin(w * double(i)) + x[2];
        residual += (y[i] - model) * (y[i] - model);
        power += double(y[i]) * y[i];
    }
    fit.residualRms = std::sqrt(residual / double(last - first));
    fit.rms = std::sqrt(power / double(last - first));
    return fit;
}

// Takes an amplitude ratio, not a power ratio. The floor of 1e-12 turns a ratio of zero into -240
// dB instead of minus infinity.
double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

void Quality(benchmark::State& state, Converter converter, double fromRate, double toRate)
{
    const double frequencies[] = {1000.0, 10000.0, 18000.0, 19000.0, 20000.0};
    const char* names[] = {"1k", "10k", "18k", "19k", "20k"};
    for (auto _ : state)
    {
        for (int k = 0; k < 5; ++k)
        {
            // As many samples as the rate, so one second of tone. All five frequencies lie below
            // 22.05 kHz and must come through in each of the conversions registered below.
            const Signal out = Convert(converter, Tone(frequencies[k], fromRate, int32_t(fromRate)), fromRate, toRate);
            const Fit fit = FitSine(out, frequencies[k], toRate);
            state.counters[std::string("g") + names[k]] = Db(fit.amplitude / 0.5);
            // The tone's RMS is its peak divided by sqrt(2), so RMS is compared with RMS.
            state.counters[std::string("n") + names[k]] = Db(fit.residualRms / (fit.amplitude / std::sqrt(2.0)));
        }
        // The tone has to lie between the target's and the source's Nyquist frequency: 23 kHz
        // between 22.05 and 24, 30 kHz between 24 and 48. Zero skips the test when the rate goes
        // up. Another target rate below its source needs a tone chosen the same way.
        const double aliasTone = toRate < fromRate ? (toRate == 44100.0 ? 23000.0 : 30000.0) : 0.0;
        if (aliasTone > 0.0)
        {
            const Signal out = Convert(converter, Tone(aliasTone, fromRate, int32_t(fromRate)), fromRate, toRate);
            // Only rms is used, as everything that comes out is unwanted; the 1 Hz just keeps the
            // fit solvable. A tone passed unchanged has an RMS of 0.354, times sqrt(2) is 0.5,
            // which gives 0 dB.
            state.counters["alias"] = Db(FitSine(out, 1.0, toRate).rms * std::sqrt(2.0) / 0.5);
        }
    }
}

Signal Noise(int32_t length)
{
    // The fixed seed gives every run and every peer the same noise.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    Signal noise(static_cast<size_t>(length));
    for (float& x : noise)
        x = uniform(random);
    return noise;
}

void Speed(benchmark::State& state, Converter peer, double fromRate, double toRate)
{
    using Clock = std::chrono::steady_clock;
    const Signal input = Noise(int32_t(fromRate * 10.0));
    double oursSeconds = 0.0;
    double peerSeconds = 0.0;
    int64_t round = 0;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            // Round 0 runs ours first, round 1 the peer, and so on, so that neither side profits
            // from the caches or clock speed the other leaves behind.
            const bool runOurs = (side == 0) == (round % 2 == 0);
            const auto start = Clock::now();
            const Signal out = Convert(runOurs ? Converter::Ours : peer, input, fromRate, toRate);
            // The measured time includes the allocations in Convert and, for our side, the copies
            // into and out of ZSampleBuffer. The result itself is freed after the clock is read.
            benchmark::DoNotOptimize(out.data());
            (runOurs ? oursSeconds : peerSeconds) += std::chrono::duration<double>(Clock::now() - start).count();
        }
        ++round;
    }
    const double rounds = double(std::max<int64_t>(round, 1));
    state.counters["ours_ms"] = 1000.0 * oursSeconds / rounds;
    state.counters["peer_ms"] = 1000.0 * peerSeconds / rounds;
    state.counters["ratio"] = oursSeconds > 0.0 ? peerSeconds / oursSeconds : 0.0;
}

// One iteration is enough because the input tones are the same each time and the counters, not the
// time, are the result. The last line has no semicolon; the use of the macro supplies it.
#define QUALITY(name, converter)                                                                                       \
    BENCHMARK_CAPTURE(Quality, name##_48to44k1, converter, 48000.0, 44100.0)                                           \
        ->Iterations(1)                                                                                                \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(Quality, name##_96to48k, converter, 96000.0, 48000.0)                                            \
        ->Iterations(1)                                                                                                \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(Quality, name##_44k1to48k, converter, 44100.0, 48000.0)                                          \
        ->Iterations(1)                                                                                                \
        ->Unit(benchmark::kMillisecond)

QUALITY(Ours, Converter::Ours);
QUALITY(SamplerateMedium, Converter::SamplerateMedium);
QUALITY(SamplerateBest, Converter::SamplerateBest);
QUALITY(SoxrHQ, Converter::SoxrHQ);
QUALITY(SoxrVHQ, Converter::SoxrVHQ);

// The minimum time covers both sides together, because each iteration converts once with ours and
// once with the peer.
#define SPEED(name, peer)                                                                                              \
    BENCHMARK_CAPTURE(Speed, name##_48to44k1, peer, 48000.0, 44100.0)->Unit(benchmark::kMillisecond)->MinTime(1.0);    \
    BENCHMARK_CAPTURE(Speed, name##_96to48k, peer, 96000.0, 48000.0)->Unit(benchmark::kMillisecond)->MinTime(1.0);     \
    BENCHMARK_CAPTURE(Speed, name##_44k1to48k, peer, 44100.0, 48000.0)->Unit(benchmark::kMillisecond)->MinTime(1.0)

SPEED(VsSamplerateMedium, Converter::SamplerateMedium);
SPEED(VsSoxrHQ, Converter::SoxrHQ);
}
