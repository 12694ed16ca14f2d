// The product through its VST 2 and VST 3 entry points under a host whose every buffer is exactly as long as the
// block and ends at an inaccessible page (tests/support/ZGuardedBuffer.h): a sample written past a block's end
// faults at once, in any kernel build, masked vector stores included (which the sanitizers do not see). The host
// makes the calls Linux hosts make: the same buffers for input and output, a mono track into the stereo plug-in
// and back, fewer or more channels than its buses, blocks split at automation points into a few frames at an
// offset, flushes without audio, calls of no frames, a seek with the processing restarted, bypass and
// deactivation while it renders; at every rate from 8 kHz to 384 kHz, and with the AVX-512, AVX2 and SSE2 builds
// forced in turn. The input is loud (+20 dB peaks), so that every gain stage, clipper and limiter is driven.
#include "library/kernels/ZVectorKernels.h"
#include "tests/product/ZProductHostRender.h"
#include "tests/support/ZGuardedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace guardedhost
{
using hostrender::Channels;
namespace vst3 = platform::vst3;

constexpr int32_t kLevelSse2 = 2;

// The kernels of one build for the scope (capped at what the processor runs), then the processor's own again.
class KernelLevel
{
public:
    explicit KernelLevel(int32_t level) : used_(ZVectorKernels::UseLevel(level)) {}
    ~KernelLevel() { ZVectorKernels::UseLevel(-1); }
    KernelLevel(const KernelLevel&) = delete;
    KernelLevel& operator=(const KernelLevel&) = delete;
    int32_t Used() const { return used_; }

private:
    int32_t used_;
};

// Loud stereo material: noise with peaks at +20 dB, then a full-scale sine with bursts to +14 dB, then silence
// (the reverb's tail, through the limiter's release).
Channels LoudInput(int32_t frames, double rate, uint32_t seed)
{
    Channels x(2, std::vector<float>(size_t(frames), 0.0f));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-10.0f, 10.0f);
    for (int32_t i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        if (i < frames * 2 / 5)
        {
            x[0][size_t(i)] = noise(rng);
            x[1][size_t(i)] = noise(rng);
        }
        else if (i < frames * 4 / 5)
        {
            const double burst = std::fmod(t, 0.05) < 0.01 ? 5.0 : 1.0;
            x[0][size_t(i)] = float(burst * std::sin(2.0 * M_PI * 220.0 * t));
            x[1][size_t(i)] = float(burst * std::sin(2.0 * M_PI * 331.0 * t + 1.0));
        }
    }
    return x;
}

// How the host lays out its channels: the buses' width it asks for, the buffers it passes per bus, whether the
// outputs are the input buffers themselves, and how far before its buffer's end an input block ends (an input
// aligned otherwise than the output: vector code that steps to a common alignment never reaches it).
struct Layout
{
    const char* name;
    int32_t bus;  // 1: mono, 2: stereo
    int32_t passed;  // buffers per bus in the process call
    bool inPlace;
    int32_t inputBefore = 0;
};

constexpr Layout kLayouts[] = {
    {"stereo, separate buffers", 2, 2, false},
    {"stereo, inputs 12 frames before their buffers' end", 2, 2, false, 12},
    {"stereo, inputs 3 frames before their buffers' end", 2, 2, false, 3},
    {"stereo, in place", 2, 2, true},
    {"mono track, in place", 1, 1, true},
    {"mono track, separate buffers", 1, 1, false},
    {"one buffer on stereo buses", 2, 1, true},
    {"three buffers on stereo buses", 2, 3, true},
};

// One host call: a block of frames (optionally with a parameter point at an offset, VST 2: before the block), a
// flush of no audio, a call of no frames, a seek, bypass on or off, or the processing stopped and started again.
struct Call
{
    enum Kind
    {
        kBlock,
        kFlush,
        kNoFrames,
        kSeek,
        kBypass,
        kResume,
        kRestart
    } kind = kBlock;
    int32_t frames = 0;
    int32_t pointAt = -1;
};

// Ardour's export cycle of 1024 frames cut at automation points into a few frames at an offset, tails of every
// length around the vector widths, flushes between the blocks, and the host's state changes while it renders.
std::vector<Call> HostCalls(int32_t longest)
{
    std::vector<Call> calls = {
        {Call::kFlush},         {Call::kBlock, longest}, {Call::kBlock, longest, longest / 2}, {Call::kNoFrames},
        {Call::kBlock, 509, 3}, {Call::kBlock, 3, 0},    {Call::kBlock, longest - 512, 1},     {Call::kFlush},
        {Call::kBlock, 1, 0},   {Call::kBlock, 2, 1},    {Call::kBlock, longest - 3},
    };
    for (int32_t n : {4, 8, 12, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 100, 127, 128, 129, 255, 256, 257, 511, 512})
        calls.push_back({Call::kBlock, std::min(n, longest)});
    calls.insert(calls.end(), {{Call::kBlock, longest},
                               {Call::kBypass},
                               {Call::kBlock, longest},
                               {Call::kBlock, 7, 2},
                               {Call::kResume},
                               {Call::kBlock, longest},
                               {Call::kSeek},
                               {Call::kBlock, longest},
                               {Call::kRestart},
                               {Call::kBlock, longest},
                               {Call::kBlock, longest, 1}});
    return calls;
}

// The plug-in in one format, driven through its entry points.
class Host
{
public:
    virtual ~Host() = default;
    virtual bool Valid() const = 0;
    virtual bool Start(double rate, int32_t longest, int32_t bus) = 0;
    // in and out hold passed pointers each; point: a parameter change at that frame (-1: none).
    virtual void Process(float** in, float** out, int32_t passed, int32_t n, int32_t point) = 0;
    virtual void Flush() = 0;
    virtual void NoFrames(float** in, float** out, int32_t passed) = 0;
    virtual void Seek(int64_t position) = 0;
    virtual void Bypass(bool on) = 0;
    virtual void Restart() = 0;
};

// The control a point moves: Size, whose steps rebuild the reverb's delay lines.
constexpr int32_t kMovedRow = 16;

class Vst3Host final : public Host
{
public:
    bool Valid() const override { return plugin_.Valid(); }
    bool Start(double rate, int32_t longest, int32_t bus) override
    {
        rate_ = rate;
        plugin_.Initialize();
        vst3::SpeakerArrangement arrangement = bus == 1 ? vst3::kSpeakerMono : vst3::kSpeakerStereo;
        vst3::SpeakerArrangement both[2] = {arrangement, arrangement};
        if (Processor().setBusArrangements(both, 1, both + 1, 1) != vst3::kResultOk)
            return false;
        vst3::ProcessSetup setup{vst3::kOffline, vst3::kSample32, longest, rate};
        if (Processor().setupProcessing(setup) != vst3::kResultOk)
            return false;
        plugin_.Activate();
        return true;
    }
    void Process(float** in, float** out, int32_t passed, int32_t n, int32_t point) override
    {
        changes_.Clear();
        if (point >= 0)
            changes_.Add(vst3::ParamID(kMovedRow), point, (position_ / 1024) % 2 == 0 ? 0.3 : 0.7);
        if (bypassChanged_)
            changes_.Add(ZAudioPluginVST3Adapter::kBypassId, 0, bypass_ ? 1.0 : 0.0);
        bypassChanged_ = false;
        Run(in, out, passed, n);
        position_ += n;
    }
    void Flush() override
    {
        // Ardour's flush: parameters only, no buses.
        changes_.Clear();
        changes_.Add(vst3::ParamID(kMovedRow), 0, 0.5);
        Run(nullptr, nullptr, 0, 0);
    }
    void NoFrames(float** in, float** out, int32_t passed) override
    {
        changes_.Clear();
        Run(in, out, passed, 0);
    }
    void Seek(int64_t position) override { position_ = position; }
    void Bypass(bool on) override
    {
        bypass_ = on;
        bypassChanged_ = true;
    }
    void Restart() override
    {
        Processor().setProcessing(0);
        plugin_.Adapter().setActive(0);
        plugin_.Adapter().setActive(1);
        Processor().setProcessing(1);
    }

private:
    vst3::IAudioProcessor& Processor() { return static_cast<vst3::IAudioProcessor&>(plugin_.Adapter()); }
    void Run(float** in, float** out, int32_t passed, int32_t n)
    {
        vst3::AudioBusBuffers inBus{};
        inBus.numChannels = passed;
        inBus.channelBuffers32 = in;
        vst3::AudioBusBuffers outBus{};
        outBus.numChannels = passed;
        outBus.channelBuffers32 = out;
        vst3::ProcessContext context{};
        context.state = vst3::kPlaying;
        context.sampleRate = rate_;
        context.projectTimeSamples = position_;
        vst3::ProcessData data{};
        data.processMode = vst3::kOffline;
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = n;
        data.numInputs = in != nullptr ? 1 : 0;
        data.numOutputs = out != nullptr ? 1 : 0;
        data.inputs = in != nullptr ? &inBus : nullptr;
        data.outputs = out != nullptr ? &outBus : nullptr;
        data.inputParameterChanges = changes_.getParameterCount() > 0 ? &changes_ : nullptr;
        data.processContext = &context;
        Processor().process(data);
    }

    hostrender::Vst3Plugin plugin_;
    vst3::ParameterChanges changes_;
    double rate_ = 48000.0;
    int64_t position_ = 0;
    bool bypass_ = false;
    bool bypassChanged_ = false;
};

// The VST 2 host's transport, read back by the plug-in's time requests (one instance at a time).
vst2::VstTimeInfo g_vst2Time{};

vst2::VstIntPtr Vst2Callback(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
    case vst2::audioMasterVersion:
        return 2400;
    case vst2::audioMasterGetTime:
        return reinterpret_cast<vst2::VstIntPtr>(&g_vst2Time);
    case vst2::audioMasterGetCurrentProcessLevel:
        return vst2::kVstProcessLevelOffline;
    case vst2::audioMasterGetProductString:
        if (ptr != nullptr)
            std::strcpy(static_cast<char*>(ptr), "Guarded Test Host");
        return 1;
    case vst2::audioMasterAutomate:
    case vst2::audioMasterBeginEdit:
    case vst2::audioMasterEndEdit:
        return 1;
    default:
        return 0;
    }
}

class Vst2Host final : public Host
{
public:
    Vst2Host()
        : effect_(
              ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), &Vst2Callback))
    {
        g_vst2Time = {};
    }
    ~Vst2Host() override
    {
        if (effect_ == nullptr)
            return;
        Dispatch(vst2::effStopProcess);
        Dispatch(vst2::effMainsChanged, 0, 0);
        Dispatch(vst2::effClose);
    }
    Vst2Host(const Vst2Host&) = delete;
    Vst2Host& operator=(const Vst2Host&) = delete;

    bool Valid() const override { return effect_ != nullptr; }
    bool Start(double rate, int32_t longest, int32_t bus) override
    {
        g_vst2Time.sampleRate = rate;
        g_vst2Time.flags = vst2::kVstTransportPlaying;
        Dispatch(vst2::effOpen);
        Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, float(rate));
        Dispatch(vst2::effSetBlockSize, 0, longest);
        if (bus == 1)
        {
            vst2::VstSpeakerArrangement mono{};
            mono.type = vst2::kSpeakerArrMono;
            mono.numChannels = 1;
            if (Dispatch(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<vst2::VstIntPtr>(&mono), &mono) != 1)
                return false;
        }
        Resume();
        return true;
    }
    void Process(float** in, float** out, int32_t, int32_t n, int32_t point) override
    {
        // VST 2 has no point inside a block: the host cuts its block there and sets the value between the parts.
        if (point >= 0)
            effect_->setParameter(effect_, kMovedRow, int64_t(g_vst2Time.samplePos) / 1024 % 2 == 0 ? 0.3f : 0.7f);
        effect_->processReplacing(effect_, in, out, n);
        g_vst2Time.samplePos += n;
    }
    void Flush() override { effect_->processReplacing(effect_, nullptr, nullptr, 0); }
    void NoFrames(float** in, float** out, int32_t) override { effect_->processReplacing(effect_, in, out, 0); }
    void Seek(int64_t position) override { g_vst2Time.samplePos = double(position); }
    void Bypass(bool on) override { Dispatch(vst2::effSetBypass, 0, on ? 1 : 0); }
    void Restart() override
    {
        Dispatch(vst2::effStopProcess);
        Dispatch(vst2::effMainsChanged, 0, 0);
        Resume();
    }

private:
    vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f)
    {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void Resume()
    {
        Dispatch(vst2::effMainsChanged, 0, 1);
        Dispatch(vst2::effStartProcess);
    }

    vst2::AEffect* effect_;
};

struct Format
{
    const char* name;
    std::unique_ptr<Host> (*make)();
};

const Format kFormats[] = {
    {"VST 3", [] { return std::unique_ptr<Host>(new Vst3Host); }},
    {"VST 2", [] { return std::unique_ptr<Host>(new Vst2Host); }},
};

// Renders the calls through the host with every buffer guarded; answers the output, the channels the layout
// carries, one after the other. Fails the test on a finding (the process has faulted on a write past a block).
Channels GuardedRender(Host& host, const Layout& layout, const std::vector<Call>& calls, int32_t longest,
                       const Channels& input)
{
    constexpr int32_t kMostBuffers = 3;
    std::vector<std::unique_ptr<testsupport::GuardedChannel>> ins, outs;
    for (int32_t c = 0; c < kMostBuffers; ++c)
    {
        ins.push_back(std::make_unique<testsupport::GuardedChannel>(longest + 16));
        outs.push_back(std::make_unique<testsupport::GuardedChannel>(longest));
        if (!ins.back()->Valid() || !outs.back()->Valid())
        {
            ADD_FAILURE() << "no guarded buffers";
            return {};
        }
    }
    const int32_t total = int32_t(input[0].size());
    Channels output(size_t(layout.passed));
    int32_t at = 0;
    for (size_t k = 0; k < calls.size(); ++k)
    {
        const Call& call = calls[k];
        SCOPED_TRACE(testing::Message() << "call " << k << " (" << call.frames << " frames)");
        const int32_t n = call.kind == Call::kBlock ? std::min(call.frames, total - at) : 0;
        float* in[kMostBuffers] = {};
        float* out[kMostBuffers] = {};
        for (int32_t c = 0; c < layout.passed; ++c)
        {
            in[c] = ins[size_t(c)]->Block(n, input[size_t(c % 2)].data() + at, layout.inPlace ? 0 : layout.inputBefore);
            out[c] = layout.inPlace ? in[c] : outs[size_t(c)]->Block(n);
            if (!layout.inPlace)
                std::fill(out[c], out[c] + n, std::nanf(""));  // a sample the plug-in leaves unwritten shows
        }
        switch (call.kind)
        {
        case Call::kBlock:
            if (n <= 0)
                continue;
            host.Process(in, out, layout.passed, n, call.pointAt);
            break;
        case Call::kFlush:
            host.Flush();
            break;
        case Call::kNoFrames:
            host.NoFrames(in, out, layout.passed);
            break;
        case Call::kSeek:
            host.Seek(int64_t(at) + 10 * 48000);
            break;
        case Call::kBypass:
            host.Bypass(true);
            break;
        case Call::kResume:
            host.Bypass(false);
            break;
        case Call::kRestart:
            host.Restart();
            break;
        }
        for (int32_t c = 0; c < layout.passed; ++c)
        {
            EXPECT_TRUE(ins[size_t(c)]->SurroundIntact(in[c], n)) << "written outside input " << c;
            EXPECT_TRUE(layout.inPlace || outs[size_t(c)]->SurroundIntact(out[c], n)) << "written outside output " << c;
            output[size_t(c)].insert(output[size_t(c)].end(), out[c], out[c] + n);
        }
        at += n;
    }
    return output;
}

// Every output sample finite and bounded (the product's limiter ends at 0 dBFS; the bypassed blocks pass the loud
// input through).
void ExpectSane(const Channels& output)
{
    for (size_t c = 0; c < output.size(); ++c)
        for (size_t i = 0; i < output[c].size(); ++i)
            if (!(std::fabs(output[c][i]) <= 100.0f))
            {
                ADD_FAILURE() << "channel " << c << " frame " << i << ": " << output[c][i];
                return;
            }
}

// The guard itself: a sample written just past a block of any length ends the process at once, and one written
// just before it, or past a block at an offset, shows in the pattern around it.
TEST(ZGuardedChannelDeathTest, ASampleWrittenOutsideTheBlockIsSeen)
{
    testsupport::GuardedChannel channel(1024);
    ASSERT_TRUE(channel.Valid());
    for (int32_t n : {1024, 1021, 16, 3, 1})
    {
        SCOPED_TRACE(n);
        volatile float* block = channel.Block(n);
        block[0] = 1.0f;
        block[n - 1] = 1.0f;
        EXPECT_TRUE(channel.SurroundIntact(const_cast<float*>(block), n));
        EXPECT_DEATH(block[n] = 1.0f, "");
        block[-1] = 1.0f;
        EXPECT_FALSE(channel.SurroundIntact(const_cast<float*>(block), n));
    }
    float* offset = channel.Block(8, nullptr, 4);
    offset[8] = 1.0f;
    EXPECT_FALSE(channel.SurroundIntact(offset, 8));
}

// One format at one kernel build: every layout through the host's calls.
struct BuildCase
{
    size_t format;
    int32_t level;
};

class ZProductGuardedHost : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P(ZProductGuardedHost, EveryLayoutAndHostCallStaysInsideItsBuffers)
{
    const Format& format = kFormats[GetParam().format];
    const KernelLevel build(GetParam().level);
    if (build.Used() < GetParam().level)
        GTEST_SKIP() << "this processor does not run the kernels of level " << GetParam().level;
    const int32_t longest = 1024;
    const std::vector<Call> calls = HostCalls(longest);
    int32_t frames = 0;
    for (const Call& call : calls)
        frames += call.kind == Call::kBlock ? call.frames : 0;
    const Channels input = LoudInput(frames, 48000.0, 7);
    for (const Layout& layout : kLayouts)
    {
        SCOPED_TRACE(testing::Message() << format.name << ", " << layout.name);
        std::unique_ptr<Host> host = format.make();
        ASSERT_TRUE(host->Valid());
        ASSERT_TRUE(host->Start(48000.0, longest, layout.bus));
        ExpectSane(GuardedRender(*host, layout, calls, longest, input));
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(FormatsAndBuilds, ZProductGuardedHost,
                         ::testing::Values(BuildCase{0, ZVectorKernels::kLevelAvx512},
                                           BuildCase{0, ZVectorKernels::kLevelAvx2}, BuildCase{0, kLevelSse2},
                                           BuildCase{1, ZVectorKernels::kLevelAvx512},
                                           BuildCase{1, ZVectorKernels::kLevelAvx2}, BuildCase{1, kLevelSse2}),
                         [](const ::testing::TestParamInfo<BuildCase>& info) {
                             return std::string(info.param.format == 0 ? "Vst3" : "Vst2") + "Level" +
                                    std::to_string(info.param.level);
                         });

class ZProductGuardedHostRates : public ::testing::TestWithParam<size_t>
{
};

TEST_P(ZProductGuardedHostRates, EveryRateFrom8kHzTo384kHzStaysInsideItsBuffers)
{
    const Format& format = kFormats[GetParam()];
    const int32_t longest = 1024;
    const std::vector<Call> calls = {{Call::kBlock, longest}, {Call::kBlock, 509, 3},  {Call::kBlock, 3, 0},
                                     {Call::kFlush},          {Call::kBlock, longest}, {Call::kBlock, 17},
                                     {Call::kBlock, 1024, 1}, {Call::kBlock, 512}};
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                        192000.0, 352800.0, 384000.0})
    {
        SCOPED_TRACE(testing::Message() << format.name << " at " << rate << " Hz");
        const Channels input = LoudInput(5 * longest, rate, 11);
        std::unique_ptr<Host> host = format.make();
        ASSERT_TRUE(host->Valid());
        ASSERT_TRUE(host->Start(rate, longest, 2));
        ExpectSane(GuardedRender(*host, kLayouts[1], calls, longest, input));
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ZProductGuardedHostRates, ::testing::Values(size_t(0), size_t(1)),
                         [](const ::testing::TestParamInfo<size_t>& info)
                         { return std::string(info.param == 0 ? "Vst3" : "Vst2"); });
}  // namespace guardedhost
