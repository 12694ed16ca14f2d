// Long renders under hostile automation: every module of the product's default state on its own, and the product
// through its host rows. A round sets parameters to random values, mostly their ends, every block or every few
// blocks, while a mix of noise bursts, full-scale squares and sines, DC, single impulses and silence plays at
// one of 44.1, 48 and 96 kHz in blocks of 1 to 4096 samples. Every block's output is finite, holds no subnormal
// number and stays below the target's bound; then, with the parameters held, silence lets the output die away
// below -120 dBFS, or, where the reverbs' decay settings make the tail longer than the render, stays bounded.
//
// Rounds: AUROVANE_FUZZ_ROUNDS per test, each two seconds of input and up to eight of silence (`make fuzz` runs
// a long budget). Without it a short check runs: two module rounds and one product round of a tenth of a second
// and half a second of silence each.
// Module rounds go through the graph's modules, the large ones (the nested host, its reverb engines) more often.
// AUROVANE_FUZZ_FIRST starts at another round; each round is reproducible from its number alone (it builds a
// fresh product, offline, so that the reverbs build their trees inside the block, not on a worker). A failing round
// prints its settings and the values of the rows it moved; AUROVANE_FUZZ_LOG names every round before it runs.
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/thickbox/ZThickbox.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The rounds asked for, 0 for the short check.
int64_t SoakRounds() { return fuzzrounds::Rounds(0); }

// Seconds of input and the longest silence of a round.
double InputSeconds() { return SoakRounds() > 0 ? 2.0 : 0.1; }
double LongestSilence() { return SoakRounds() > 0 ? 8.0 : 0.5; }

using fuzzrounds::FirstRound;
using fuzzrounds::Logging;
using SoakRandom = fuzzrounds::SplitMix64;

// Mostly a range's ends or a hair inside them.
double HostileValue(SoakRandom& random)
{
    switch (random.Below(10))
    {
    case 0:
    case 1:
    case 2:
        return 0.0;
    case 3:
    case 4:
    case 5:
        return 1.0;
    case 6:
        return 1e-4;
    case 7:
        return 1.0 - 1e-4;
    default:
        return random.Unit();
    }
}

// The test input: segments of one kind each, a twentieth to half a second long.
class SoakSource
{
public:
    enum Kind
    {
        kSilence,
        kNoise,
        kSquare,
        kSine,
        kDC,
        kImpulses,
        kKinds
    };
    SoakSource(uint64_t seed, double rate) : random_{seed}, rate_(rate) {}

    void Fill(float* left, float* right, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            if (left_ <= 0)
                NextSegment();
            --left_;
            float l = 0.0f;
            float r = 0.0f;
            switch (kind_)
            {
            case kNoise:
                l = level_ * float(2.0 * random_.Unit() - 1.0);
                r = level_ * float(2.0 * random_.Unit() - 1.0);
                break;
            case kSquare:
                l = r = phase_ < 0.5 ? level_ : -level_;
                break;
            case kSine:
                l = level_ * float(std::sin(6.283185307179586 * phase_));
                r = level_ * float(std::cos(6.283185307179586 * phase_));
                break;
            case kDC:
                l = level_;
                r = random_.OneIn(2) ? level_ : -level_;
                break;
            case kImpulses:
                if (random_.OneIn(int32_t(rate_ / 20)))
                    l = r = level_;
                break;
            default:
                break;
            }
            phase_ += step_;
            phase_ -= std::floor(phase_);
            left[i] = l;
            right[i] = r;
        }
    }
    const char* Current() const
    {
        static const char* const names[kKinds] = {"silence", "noise", "square", "sine", "DC", "impulses"};
        return names[kind_];
    }

private:
    void NextSegment()
    {
        kind_ = Kind(random_.Below(kKinds));
        left_ = int64_t(rate_ * (0.05 + 0.45 * random_.Unit()));
        // Full scale most of the time, sometimes quiet.
        level_ = random_.OneIn(4) ? float(std::pow(10.0, -3.0 * random_.Unit())) : 1.0f;
        if (random_.OneIn(2))
            level_ = -level_;
        const double hz = 10.0 * std::pow(2000.0, random_.Unit());  // 10 Hz .. 20 kHz
        step_ = std::min(hz / rate_, 0.499);
        phase_ = 0.0;
    }

    SoakRandom random_;
    double rate_;
    Kind kind_ = kSilence;
    int64_t left_ = 0;
    float level_ = 1.0f;
    double phase_ = 0.0;
    double step_ = 0.0;
};

// A round's way of cutting the stream: a fixed size or a new size every block.
struct SoakBlocks
{
    explicit SoakBlocks(SoakRandom& random) : random_(random)
    {
        static const int32_t sizes[] = {1,   2,   3,   7,   16,  32,   63,   64,   100,
                                        128, 256, 441, 480, 512, 1000, 1024, 2048, 4096};
        fixed_ = random.OneIn(3) ? 0 : sizes[random.Below(int32_t(std::size(sizes)))];
    }
    int32_t Next() { return fixed_ > 0 ? fixed_ : 1 + int32_t(std::pow(4096.0, random_.Unit())) % 4096; }
    std::string Describe() const { return fixed_ > 0 ? std::to_string(fixed_) : std::string("1..4096 varying"); }
    // Average block length, for sizing a round's work.
    double Average() const { return fixed_ > 0 ? double(fixed_) : 600.0; }

private:
    SoakRandom& random_;
    int32_t fixed_ = 0;
};

using producttest::GraphModules;

// The graph's modules in the order the rounds take them: the large ones (the nested host and its reverb engines,
// with hundreds of parameters) several times over before the small ones once, largest first, ties in graph order.
std::vector<std::pair<std::string, ZAudioPlugin*>> SoakSchedule(ZAudioPluginModular& top)
{
    auto modules = GraphModules(top);
    std::stable_sort(modules.begin(), modules.end(),
                     [](const auto& a, const auto& b)
                     { return a.second->GetParameterCount() > b.second->GetParameterCount(); });
    std::vector<std::pair<std::string, ZAudioPlugin*>> schedule;
    for (int32_t pass = 3; pass >= 0; --pass)
        for (const auto& module : modules)
            if (std::min(module.second->GetParameterCount() / 100, 3) >= pass)
                schedule.push_back(module);
    return schedule;
}

// The automatable rows of a parameter table: values, lists and switches, not panels.
std::vector<int32_t> AutomatableRows(ZAudioPluginBase& owner, int32_t count)
{
    std::vector<int32_t> rows;
    for (int32_t row = 0; row < count; ++row)
        if (ZParameter* p = owner.GetParameter(row))
            if (p->GetKind() != ZParameter::Kind::Panel && p->GetKind() != ZParameter::Kind::Tab)
                rows.push_back(row);
    return rows;
}

template <class Target>
std::string Values(Target& target, const std::vector<int32_t>& rows)
{
    ZAudioPluginBase& owner = target.Owner();
    std::ostringstream text;
    std::vector<int32_t> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t row : sorted)
    {
        ZParameter* p = owner.GetParameter(row);
        text << "  " << target.Name(row) << " = " << p->GetNormalized() << " (" << p->GetValueText().ToUTF8String()
             << ")\n";
    }
    return text.str();
}

// What one block's output holds that it must not; empty when clean.
std::string Fault(const float* y, int32_t n, float bound)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float v = y[i];
        if (!std::isfinite(v))
            return "not finite at " + std::to_string(i);
        if (v != 0.0f && std::fabs(v) < FLT_MIN)
            return "subnormal " + std::to_string(v) + " at " + std::to_string(i);
        if (std::fabs(v) > bound)
            return "peak " + std::to_string(v) + " at " + std::to_string(i);
    }
    return std::string();
}

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr float kBound = 15.85f;  // +24 dBFS
// The product's controls reach gains of its reverb engines and output stage that sum well past +24 dB, and with the
// limiter off its automatic gain adds up to its range (+40 dB) to a wet signal that rises out of silence before the
// gain has fallen (round 50: +40.7 dBFS as two engines came on).
constexpr float kProductBound = 6310.0f;  // +76 dBFS
constexpr float kDecayed = 1e-6f;  // -120 dBFS
constexpr int32_t kMaxBlock = 4096;
// Reverbs and the hosts holding them stack gains without a bound that a level could tell from a fault (+24 dB gain,
// +12 dB per generator, early taps rising by up to +60 dB, resonant filters at Q 100: round 64 reached the clamp on
// DC), and so does Thickbox (its compressor's +40 dB make-up and a matching gain of up to +60 dB before its +24 dB
// Gain Out): their output is held to the level the processing chain clamps to, and a blow-up shows in the silence,
// which must still let the tail die away.
constexpr float kStackedGainBound = ZAudioPlugin::kAbsurdLevel;

// Seconds a second-order section at hz and quality q rings on before it has fallen by 160 dB (18.4 nepers at the
// decay rate of its slower pole: a resonance at 20 Hz and Q 100 rings for 29 s, an overdamped one at Q 0.05 for 3 s).
double RingSeconds(double hz, double q)
{
    const double w = 6.283185307179586 * std::max(hz, 1.0);
    const double half = 0.5 / std::max(q, 1e-3);
    const double rate = half >= 1.0 ? w * (half - std::sqrt(half * half - 1.0)) : w * half;
    return 18.42 / std::max(rate, 1e-6);
}

// Seconds a peak section, the bands' usual shape, rings on before it has fallen by 160 dB, as the product designs
// it: at 1 Hz below the Nyquist frequency at most (where a band above it goes), the slower of its sections at the
// band's largest boost and deepest cut (reachDb). A boost narrows the section, a cut slows its slower pole, and near
// the Nyquist frequency the bilinear transform narrows it until it rings for seconds.
double PeakRingSeconds(double hz, double q, double rate, double reachDb)
{
    double slowest = 0.0;
    for (const double db : {reachDb, -reachDb})
    {
        ZFilterCoefficients section;
        ZFilterDesign::Design(section, ZFilterType::Peak, db, std::clamp(hz, 20.0, 0.5 * rate - 1.0), rate, q);
        // Poles of z^2 - a1 z - a2 (the feedback is stored with the sign it is added with).
        const double discriminant = section.a1 * section.a1 + 4.0 * section.a2;
        const double radius =
            discriminant < 0.0 ? std::sqrt(-section.a2) : (std::fabs(section.a1) + std::sqrt(discriminant)) / 2.0;
        slowest = std::max(slowest, radius);
    }
    return slowest <= 0.0 ? 0.0 : slowest < 1.0 ? 18.42 / (-std::log(slowest) * rate) : 1e9;
}

// What a generator's output filters add to its tail (when switched on; their frequencies are log10 Hz).
template <class Generator>
double FilterRingSeconds(const Generator& g)
{
    double seconds = 0.0;
    if (g.highPass.GetState())
        seconds +=
            RingSeconds(std::pow(10.0, g.highPassFrequency.GetEffectiveValue()), g.highPassQ.GetEffectiveValue());
    if (g.lowPass.GetState())
        seconds += RingSeconds(std::pow(10.0, g.lowPassFrequency.GetEffectiveValue()), g.lowPassQ.GetEffectiveValue());
    return seconds;
}

// Seconds a module's tail may legitimately take to fall from +40 dBFS to -120 dBFS, every generator's time added
// (they may run in series): a late generator's predelay and three decay times; an early one's predelay and the
// passes of its longest line that 160 dB take when it feeds back (its comb banks by up to 0.9, its all-pass
// structures by 0.5); the ringing of each generator's output filters and of every section of the equalisers' bands.
// 0 for modules without a reverb.
double TailSeconds(ZAudioPlugin& module)
{
    double seconds = 0.0;
    if (auto* reverb = dynamic_cast<ZDeepverbPlugin*>(&module))
    {
        seconds = reverb->predelay.GetEffectiveValue() + 1.0;
        for (const ZLateReflections& l : reverb->LateGenerators())
            if (l.late.GetState())
                seconds += l.predelay.GetEffectiveValue() + 3.0 * l.length.GetEffectiveValue() + FilterRingSeconds(l);
        for (const ZEarlyReflections& e : reverb->EarlyGenerators())
            if (e.early.GetState())
            {
                using Mode = ZEarlyReflections::Mode;
                const Mode mode = Mode(e.mode.GetIndex());
                const double passes = mode == Mode::Direct                             ? 1.0
                                      : mode == Mode::Reverb1 || mode == Mode::Reverb2 ? 175.0
                                                                                       : 27.0;
                seconds +=
                    e.predelay.GetEffectiveValue() + passes * e.length.GetEffectiveValue() + FilterRingSeconds(e);
            }
        for (ZReverbEqSection& eq : reverb->EqSections())
            for (int32_t b = 0; b < eq.points.GetCount(); ++b)
            {
                const ZDynamicEqBand& band = eq.points[b];
                if (!band.Enabled)
                    continue;
                const double hz = std::pow(10.0, band.AppliedX) * eq.GetFrequencyFactor();
                const double q = ZEqQPosition::ToQ(band.AppliedQ);
                const double reach = std::fabs(band.AppliedY) + std::fabs(band.AppliedDepth);
                seconds += (band.Order + 1) *
                           std::max(RingSeconds(hz, q), PeakRingSeconds(hz, q, module.GetSampleRate(), reach));
            }
    }
    if (auto* host = dynamic_cast<ZAudioPluginModular*>(&module))
        for (const auto& [path, nested] : GraphModules(*host))
            seconds = std::max(seconds, TailSeconds(*nested));
    return seconds;
}

// One round's rendering, whichever the target: the product through its adapter or one module on its own.
struct SoakRound
{
    SoakRound(int64_t number, double seconds)
        : round(number), random{uint64_t(number) * 0x2545F4914F6CDD1Dull + 11},
          rate(kRates[random.Below(int32_t(std::size(kRates)))]), product(rate), blocks(random),
          source(random.Next(), rate)
    {
        product.adapter.SetMaxBlockSize(kMaxBlock);
        product.adapter.ApplyProcessingSetup(false);
        period = random.OneIn(2) ? 1 : 1 + random.Below(16);
        // Tiny blocks render less, and so does automation every block (a reverb's change can rebuild its lines),
        // so a round's work stays about the same.
        inputSamples =
            int64_t(std::min({seconds * rate, 4000.0 * blocks.Average(), 300.0 * period * blocks.Average()}));
    }

    std::string Header(const std::string& target) const
    {
        std::ostringstream text;
        text << "round " << round << " " << target << " at " << rate << " Hz, blocks " << blocks.Describe()
             << ", automation every " << period << " block(s)"
             << "\n";
        return text.str();
    }

    int64_t round;
    SoakRandom random;
    double rate;
    producttest::Product product;
    SoakBlocks blocks;
    SoakSource source;
    int64_t inputSamples = 0;
    int32_t period = 1;
};

// Drives a target: Move sets one of its rows to a value at a time inside the coming block, Process runs one block
// of the input into out.
template <class Target>
::testing::AssertionResult Soak(SoakRound& r, Target& target, const std::string& name, float bound)
{
    if (Logging())
        std::fprintf(stderr, "%s", r.Header(name).c_str());
    std::vector<float> in[2] = {std::vector<float>(kMaxBlock), std::vector<float>(kMaxBlock)};
    std::vector<float> out[2] = {std::vector<float>(kMaxBlock), std::vector<float>(kMaxBlock)};
    const std::vector<int32_t>& rows = target.Rows();
    // The rows the round moved, for the failure's log.
    std::vector<int32_t> moved;
    int64_t done = 0;
    int64_t block = 0;
    auto fail = [&](const std::string& what, const char* phase)
    {
        return ::testing::AssertionFailure()
               << r.Header(name) << phase << " block " << block << " (" << double(done) / r.rate << " s, input "
               << r.source.Current() << "): " << what << "\nvalues of the rows moved:\n"
               << Values(target, moved);
    };
    while (done < r.inputSamples)
    {
        const int32_t n = int32_t(std::min<int64_t>(r.blocks.Next(), r.inputSamples - done));
        if (block % r.period == 0)
        {
            // Now and then a whole preset's worth at once.
            const int32_t changes = r.random.OneIn(4) ? std::min(int32_t(rows.size()), 64) : 1 + r.random.Below(3);
            for (int32_t k = 0; k < changes && !rows.empty(); ++k)
            {
                const int32_t row = rows[size_t(r.random.Below(int32_t(rows.size())))];
                // One after the other: the round's numbers do not depend on the compiler's order of arguments.
                const int32_t when = r.random.Below(n);
                const double value = HostileValue(r.random);
                target.Move(row, when, value);
                if (std::find(moved.begin(), moved.end(), row) == moved.end())
                    moved.push_back(row);
            }
        }
        r.source.Fill(in[0].data(), in[1].data(), n);
        target.Process(in, out, n);
        for (const auto& channel : out)
        {
            const std::string fault = Fault(channel.data(), n, bound);
            if (!fault.empty())
                return fail(fault, "input");
        }
        done += n;
        ++block;
    }
    // Silence with the parameters held: the tail dies away below -120 dBFS, as fast as the reverbs' decay
    // settings let it (from up to +40 dB, three decay times). A tail longer than the render only has to stay
    // bounded: reverbs in series with long decays and predelays may still be building up. The product's controls may
    // still glide (its Inertia) while the silence plays, so the allowance is taken at both ends.
    double tail = target.TailSeconds();
    const int64_t silence = int64_t(std::clamp(tail, std::min(4.0, LongestSilence()), LongestSilence()) * r.rate);
    float last = 0.0f;
    int64_t quiet = 0;
    for (auto& channel : in)
        std::fill(channel.begin(), channel.end(), 0.0f);
    for (int64_t s = 0; s < silence; ++block)
    {
        const int32_t n = int32_t(std::min<int64_t>(r.blocks.Next(), silence - s));
        target.Process(in, out, n);
        last = 0.0f;
        for (const auto& channel : out)
        {
            const std::string fault = Fault(channel.data(), n, bound);
            if (!fault.empty())
                return fail(fault, "silence");
            for (int32_t i = 0; i < n; ++i)
                last = std::max(last, std::fabs(channel[size_t(i)]));
        }
        quiet = last < kDecayed ? quiet + n : 0;
        s += n;
        done += n;
    }
    tail = std::max(tail, target.TailSeconds());
    const bool strict = tail <= double(silence) / r.rate;
    if (strict && quiet < int64_t(0.1 * r.rate))
        return fail("tail still at " + std::to_string(last) + " after " + std::to_string(silence / r.rate) +
                        " s of silence (decay allowance " + std::to_string(tail) + " s)",
                    "silence");
    return ::testing::AssertionSuccess();
}

// The product as a host drives it: its public rows, its adapter.
struct ProductTarget
{
    explicit ProductTarget(producttest::Product& p)
        : product(p), rows(AutomatableRows(*p.plugin, p.plugin->GetHostParameterCount()))
    {
    }
    const std::vector<int32_t>& Rows() const { return rows; }
    ZAudioPluginBase& Owner() { return *product.plugin; }
    void Move(int32_t row, int32_t time, double value) { product.plugin->SetParameterFromHost(time, row, value); }
    // The host rows are the public controls, in order.
    std::string Name(int32_t row) { return product.plugin->GetProductMultiParameters().Get(row).Name.ToUTF8String(); }
    void Process(std::vector<float> (&in)[2], std::vector<float> (&out)[2], int32_t n)
    {
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        product.adapter.ProcessAudio(ip, op, n);
    }
    double TailSeconds() const { return ::TailSeconds(*product.plugin); }

    producttest::Product& product;
    std::vector<int32_t> rows;
};

// One module on its own, as its host's graph runs it: every input port hears the input.
struct ModuleTarget
{
    explicit ModuleTarget(ZAudioPlugin& m) : module(m), rows(AutomatableRows(m, m.GetParameterCount()))
    {
        const int32_t stride = module.GetChannelsPerPort();
        const int32_t slots = std::max(module.GetInputPortCount(), module.GetOutputPortCount()) * stride;
        spare.assign(size_t(std::max(slots, 1)), std::vector<float>(kMaxBlock, 0.0f));
        ins.assign(size_t(std::max(slots, 1)), nullptr);
        outs.assign(size_t(std::max(slots, 1)), nullptr);
    }
    const std::vector<int32_t>& Rows() const { return rows; }
    ZAudioPluginBase& Owner() { return module; }
    void Move(int32_t row, int32_t time, double value) { module.SetParameterFromHost(time, row, value); }
    std::string Name(int32_t row) { return module.GetParameterFullName(row).ToUTF8String(); }
    void Process(std::vector<float> (&in)[2], std::vector<float> (&out)[2], int32_t n)
    {
        const int32_t stride = module.GetChannelsPerPort();
        const int32_t channels = std::min(module.GetProcessingChannelCount(), 2);
        for (size_t s = 0; s < ins.size(); ++s)
        {
            const int32_t c = int32_t(s) % std::max(stride, 1);
            const int32_t port = int32_t(s) / std::max(stride, 1);
            std::fill(spare[s].begin(), spare[s].begin() + n, 0.0f);
            ins[s] = c < channels ? in[c].data() : spare[s].data();
            outs[s] = port == 0 && c < channels ? out[c].data() : spare[s].data();
        }
        for (int32_t c = channels; c < 2; ++c)
            std::fill(out[c].begin(), out[c].begin() + n, 0.0f);
        module.ProcessBlock(module.GetInputPortCount() > 0 ? ins.data() : nullptr, outs.data(), n, ZPluginTransport());
    }
    double TailSeconds() const { return ::TailSeconds(module); }

    ZAudioPlugin& module;
    std::vector<int32_t> rows;
    std::vector<std::vector<float>> spare;
    std::vector<float*> ins;
    std::vector<float*> outs;
};
}  // namespace

TEST(ZModuleAutomationSoak, EveryModuleSurvivesHostileAutomation)
{
    const int64_t first = FirstRound();
    const int64_t rounds = SoakRounds() > 0 ? SoakRounds() : 2;
    for (int64_t round = first; round < first + rounds; ++round)
    {
        SoakRound r(round, InputSeconds());
        const auto schedule = SoakSchedule(*r.product.plugin);
        ASSERT_GT(schedule.size(), size_t(16));
        const auto& [path, module] = schedule[size_t(round) % schedule.size()];
        ModuleTarget target(*module);
        const bool stacked = dynamic_cast<ZDeepverbPlugin*>(module) || dynamic_cast<ZAudioPluginModular*>(module) ||
                             dynamic_cast<ZThickbox*>(module);
        ASSERT_TRUE(Soak(r, target, path, stacked ? kStackedGainBound : kBound));
    }
}

TEST(ZModuleAutomationSoak, ProductSurvivesHostileAutomation)
{
    const int64_t first = FirstRound();
    for (int64_t round = first; round < first + std::max<int64_t>(SoakRounds(), 1); ++round)
    {
        SoakRound r(round, InputSeconds());
        ProductTarget target(r.product);
        ASSERT_TRUE(Soak(r, target, "product", kProductBound));
    }
}
