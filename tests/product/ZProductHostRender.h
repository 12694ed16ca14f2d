/*
 * Two small wrapper classes own a plug-in instance each and send it the calls a host makes, and
 * the render functions drive them from one RenderSpec. A render creates the instance, loads a
 * saved state if one is given, starts processing, and then RenderBlocks cuts the input into blocks
 * and calls back once a block to apply that block's changes and process it. Both formats take the
 * same spec and return the same Channels type, so their results can be compared sample by sample.
 * The energy functions turn such results into numbers a test can put limits on.
 */
#pragma once
// The product rendered through its VST 2 and VST 3 entry points as a host drives it: values set before the
// processing starts, at a block while it runs, or loaded from a saved state; offline, so that structure changes
// land in the block that asks for them.
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/adapters/vst2/ZVST2Dispatch.h"
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "platform/vst2/ZVst2Interface.h"
#include "platform/vst3/ZVst3HostObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hostrender
{
using Channels = std::vector<std::vector<float>>;
using Bytes = std::vector<uint8_t>;

// A host parameter change: the row (or kBypass) and its normalised value, at a block of the render (VST 3: at a
// sample of that block; VST 2 sets it before the block).
struct Change
{
    // kBypass has no VST 2 counterpart here: the VST 2 functions skip rows below 0, while the VST
    // 3 render maps it to the adapter's bypass id.
    int32_t row = 0;
    double value = 0.0;
    int32_t block = 0;
    // Counted from the start of the block: with blocks of 512, block 2 and offset 100 is sample
    // 1124 of the render. It must lie inside that block. Up-front changes ignore it and go to
    // sample 0.
    int32_t offset = 0;
};
// Negative, so it can't collide with a row and a test for row >= 0 filters it out.
constexpr int32_t kBypass = -1;

// A VST 3 text (a name field of 128 units at most) as ASCII.
inline std::string Narrow(const platform::vst3::char16* text)
{
    // Reading stops at the first zero or after 128 units, so a field filled to the end without a
    // terminator is still read within its bounds. The cast suits ASCII only.
    std::string out;
    for (int32_t i = 0; i < 128 && text[i] != 0; ++i)
        out += char(text[i]);
    return out;
}

// The pointers are borrowed: the input and the states must outlive the render call.
struct RenderSpec
{
    double rate = 48000.0;
    int32_t block = 512;
    // Must be set and hold two channels of equal length, since the length is taken from the first
    // one.
    const Channels* input = nullptr;  // stereo, its length is the render's
    std::vector<Change> upFront;  // before processing starts (block ignored)
    std::vector<Change> live;  // before the block given
    const Bytes* state = nullptr;  // loaded before processing starts, before upFront
    const Bytes* liveState = nullptr;  // loaded while processing runs, before block liveStateBlock's changes
    // Blocks count from 0, so -1 matches none: a live state is loaded only when this is set along
    // with liveState.
    int32_t liveStateBlock = -1;
    // Read by the VST 3 render only. The VST 2 host callback answers offline whatever is set here.
    bool realtime = false;
    // Called before each block with the plug-in behind the adapter (a test's stand-in for time passing).
    std::function<void(int32_t block, ZAudioPlugin& plugin)> beforeBlock;
};

// ---- VST 2 ----

inline vst2::VstIntPtr Vst2HostCallback(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr,
                                        void* ptr, float)
{
    switch (opcode)
    {
    case vst2::audioMasterVersion:
        // The VST 2 way of writing version 2.4.
        return 2400;
    case vst2::audioMasterGetProductString:
        if (ptr != nullptr)
            std::strcpy(static_cast<char*>(ptr), "Render Test Host");
        return 1;
    case vst2::audioMasterGetCurrentProcessLevel:
        return vst2::kVstProcessLevelOffline;
    // Edits are accepted but not recorded, so a plug-in that reports its own parameter changes
    // meets no refusal.
    case vst2::audioMasterAutomate:
    case vst2::audioMasterBeginEdit:
    case vst2::audioMasterEndEdit:
        return 1;
    default:
        return 0;
    }
}

// Owns one VST 2 effect. Check Valid() first, because the other calls go through effect_ without a
// test. The order is Open, then Load or Set, then Resume, then Process; the destructor takes down
// whatever was started.
class Vst2Plugin
{
public:
    explicit Vst2Plugin(vst2::HostCallback host = &Vst2HostCallback)
        : effect_(ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), host))
    {
    }
    ~Vst2Plugin()
    {
        if (effect_ == nullptr)
            return;
        // Undoes Resume in reverse order, and only if it ran: an instance that was just opened, as
        // in SavedVst2State, goes straight to effClose. The effect isn't touched after that call.
        if (running_)
        {
            Dispatch(vst2::effStopProcess);
            Dispatch(vst2::effMainsChanged, 0, 0);
        }
        Dispatch(vst2::effClose);
    }
    // A copy would send effClose to the same effect a second time.
    Vst2Plugin(const Vst2Plugin&) = delete;
    Vst2Plugin& operator=(const Vst2Plugin&) = delete;

    bool Valid() const { return effect_ != nullptr; }
    vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f)
    {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void Open(double rate, int32_t block)
    {
        Dispatch(vst2::effOpen);
        // The rate travels in the float argument and the block size in the integer value; both are
        // set before Resume switches the effect on.
        Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, float(rate));
        Dispatch(vst2::effSetBlockSize, 0, block);
    }
    void Resume()
    {
        Dispatch(vst2::effMainsChanged, 0, 1);
        Dispatch(vst2::effStartProcess);
        // Tells the destructor that there is processing to stop.
        running_ = true;
    }
    // The row is passed on as it is, so callers filter out kBypass beforehand.
    void Set(int32_t row, double value) { effect_->setParameter(effect_, row, float(value)); }
    float Get(int32_t row) { return effect_->getParameter(effect_, row); }
    // The text the host shows for a row's current value.
    std::string Display(int32_t row)
    {
        // Zeroed, so that an effect which writes nothing gives an empty string.
        char text[256] = {};
        Dispatch(vst2::effGetParamDisplay, row, 0, text);
        return text;
    }
    Bytes Save()
    {
        void* data = nullptr;
        // Index 0 asks for the whole bank rather than a single program. The effect hands out a
        // pointer to memory of its own, so the bytes are copied before any further call can change
        // them.
        const vst2::VstIntPtr size = Dispatch(vst2::effGetChunk, 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return Bytes();
        return Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    bool Load(const Bytes& bytes)
    {
        // The opcode takes a pointer to mutable memory, so the effect gets a copy and the caller's
        // bytes stay as they are.
        Bytes copy = bytes;
        return Dispatch(vst2::effSetChunk, 0, vst2::VstIntPtr(copy.size()), copy.data()) == 1;
    }
    void Process(float** in, float** out, int32_t n) { effect_->processReplacing(effect_, in, out, n); }
    int32_t Latency() const { return effect_->initialDelay; }
    vst2::AEffect* Effect() const { return effect_; }

private:
    vst2::AEffect* effect_;
    bool running_ = false;
};

// ---- VST 3 ----

class QuietHandler final : public platform::vst3::HostObject<platform::vst3::IComponentHandler>
{
public:
    // Agrees to every notice and keeps none, for renders that don't look at what the plug-in
    // reports.
    QuietHandler() : HostObject(platform::vst3::kIID_IComponentHandler) {}
    platform::vst3::tresult beginEdit(platform::vst3::ParamID) override { return platform::vst3::kResultOk; }
    platform::vst3::tresult performEdit(platform::vst3::ParamID, platform::vst3::ParamValue) override
    {
        return platform::vst3::kResultOk;
    }
    platform::vst3::tresult endEdit(platform::vst3::ParamID) override { return platform::vst3::kResultOk; }
    platform::vst3::tresult restartComponent(platform::vst3::int32) override { return platform::vst3::kResultOk; }
};

// Owns one VST 3 instance. A single adapter object serves as component, processor and controller,
// so the four pointers lead to the same object and only component_ holds the reference to release.
// The order is Initialize, optionally Load, then Setup, Activate and Process.
class Vst3Plugin
{
public:
    Vst3Plugin()
    {
        using namespace platform::vst3;
        const ZVST3ClassDescription& product = ZVST3ProductDescription();
        IPluginFactory* factory = ZVST3GetPluginFactory(product);
        if (factory == nullptr)
            return;
        void* out = nullptr;
        factory->createInstance(product.classId, kIID_IComponent.bytes, &out);
        factory->release();
        // The pointer was asked for as IComponent and must be cast back to exactly that type. Only
        // from there can the compiler adjust it to the adapter and on to its other interfaces.
        component_ = static_cast<IComponent*>(out);
        if (component_ == nullptr)
            return;
        adapter_ = static_cast<ZAudioPluginVST3Adapter*>(component_);
        processor_ = static_cast<IAudioProcessor*>(adapter_);
        controller_ = static_cast<IEditController*>(adapter_);
    }
    ~Vst3Plugin()
    {
        if (component_ == nullptr)
            return;
        // Takes down in the reverse order of Activate, then terminates, and gives up the reference
        // last. host_ and handler_ are still alive here, as members are destroyed after this body.
        if (active_)
        {
            processor_->setProcessing(0);
            component_->setActive(0);
        }
        component_->terminate();
        component_->release();
    }
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    bool Valid() const { return component_ != nullptr; }
    void Initialize()
    {
        // The component gets its host context first; the controller's handler follows on the same
        // object.
        component_->initialize(&host_);
        controller_->setComponentHandler(&handler_);
    }
    // The set-up as a host gives it; answers what setupProcessing answered.
    platform::vst3::tresult Setup(double rate, int32_t block, bool realtime)
    {
        using namespace platform::vst3;
        // One stereo bus each way: the first element describes the input, the second the output.
        // The arrangement is agreed while the component is still inactive, before the set-up.
        SpeakerArrangement stereo[2] = {kSpeakerStereo, kSpeakerStereo};
        processor_->setBusArrangements(stereo, 1, stereo + 1, 1);
        ProcessSetup setup{realtime ? kRealtime : kOffline, kSample32, block, rate};
        // Kept so that Process names the same mode in each block as the set-up did.
        realtime_ = realtime;
        return processor_->setupProcessing(setup);
    }
    void Activate()
    {
        // A component is made active before its processing is switched on; the destructor relies
        // on this order.
        component_->setActive(1);
        processor_->setProcessing(1);
        active_ = true;
    }
    bool Load(const Bytes& bytes)
    {
        platform::vst3::MemoryStream stream;
        stream.bytes = bytes;
        // There is no separate call to hand the state to the controller, since it is the same
        // object as the component.
        return component_->setState(&stream) == platform::vst3::kResultOk;
    }
    Bytes Save()
    {
        platform::vst3::MemoryStream stream;
        if (component_->getState(&stream) != platform::vst3::kResultOk)
            return Bytes();
        return stream.bytes;
    }
    platform::vst3::ParamID IdOf(int32_t row) const
    {
        // A row's number is its parameter id. Ids are unsigned, so -1 would turn into a huge id if
        // it weren't mapped here.
        return row == kBypass ? ZAudioPluginVST3Adapter::kBypassId : platform::vst3::ParamID(row);
    }
    // Runs one block of n samples, which must not exceed the block given to Setup. A null changes
    // pointer means that no parameter moves in this block.
    void Process(float** in, float** out, int32_t n, platform::vst3::IParameterChanges* changes)
    {
        using namespace platform::vst3;
        // The empty braces zero the fields not set below, so no stale flag or pointer reaches the
        // processor.
        AudioBusBuffers inBus{};
        inBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        AudioBusBuffers outBus{};
        outBus.numChannels = 2;
        outBus.channelBuffers32 = out;
        ProcessData data{};
        data.processMode = realtime_ ? kRealtime : kOffline;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        processor_->process(data);
    }
    platform::vst3::IEditController& Controller() { return *controller_; }
    // The text the controller gives for a row at a normalised value (ASCII, as the product's texts are).
    std::string Text(int32_t row, double value)
    {
        platform::vst3::String128 text = {};
        controller_->getParamStringByValue(IdOf(row), value, text);
        std::string ascii;
        for (int32_t i = 0; i < 128 && text[i] != 0; ++i)
            ascii += char(text[i]);
        return ascii;
    }
    ZAudioPluginVST3Adapter& Adapter() { return *adapter_; }

private:
    platform::vst3::HostApplication host_{u"Render Test Host"};
    QuietHandler handler_;
    platform::vst3::IComponent* component_ = nullptr;
    ZAudioPluginVST3Adapter* adapter_ = nullptr;
    platform::vst3::IAudioProcessor* processor_ = nullptr;
    platform::vst3::IEditController* controller_ = nullptr;
    bool active_ = false;
    bool realtime_ = false;
};

// ---- Renders ----

// Runs the input through process in blocks of spec.block; before block b, changes(b) (all of them).
template <class ProcessBlock>
Channels RenderBlocks(const RenderSpec& spec, ProcessBlock&& processBlock)
{
    const Channels& input = *spec.input;
    const int32_t total = int32_t(input[0].size());
    // The plug-in receives mutable input pointers, so it works on a copy and the spec's input can
    // serve another render unchanged.
    Channels in = input;
    Channels out(2, std::vector<float>(size_t(total), 0.0f));
    for (int32_t at = 0, b = 0; at < total; at += spec.block, ++b)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and then 488.
        // spec.block must be above 0 for the loop to advance.
        const int32_t n = std::min(spec.block, total - at);
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        processBlock(b, ip, op, n);
    }
    return out;
}

inline Channels RenderVst2(const RenderSpec& spec)
{
    Vst2Plugin plugin;
    if (!plugin.Valid())
    {
        // The empty result has no channels, so a caller must check the size before indexing it.
        ADD_FAILURE() << "no VST 2 instance";
        return Channels();
    }
    plugin.Open(spec.rate, spec.block);
    if (spec.state != nullptr)
    {
        EXPECT_TRUE(plugin.Load(*spec.state));
    }
    // Set after the state, so an up-front value replaces the one the state brought, and before
    // Resume, so the first block already starts with it.
    for (const Change& c : spec.upFront)
        if (c.row >= 0)
            plugin.Set(c.row, c.value);
    plugin.Resume();
    return RenderBlocks(spec,
                        [&](int32_t b, float** in, float** out, int32_t n)
                        {
                            // The state goes first, so a change listed for the same block
                            // overrides it.
                            if (spec.liveState != nullptr && b == spec.liveStateBlock)
                            {
                                EXPECT_TRUE(plugin.Load(*spec.liveState));
                            }
                            for (const Change& c : spec.live)
                                if (c.block == b && c.row >= 0)
                                    plugin.Set(c.row, c.value);
                            // Comes after this block's changes, so the callback sees the plug-in
                            // with the new VST 2 values already set.
                            if (spec.beforeBlock)
                                spec.beforeBlock(b, ZAudioPluginVSTAdapter::FromEffect(plugin.Effect())->GetPlugin());
                            plugin.Process(in, out, n);
                        });
}

inline Channels RenderVst3(const RenderSpec& spec)
{
    Vst3Plugin plugin;
    if (!plugin.Valid())
    {
        ADD_FAILURE() << "no VST 3 instance";
        return Channels();
    }
    plugin.Initialize();
    // Loaded into an initialised but inactive component, before it learns the rate and block size.
    // The VST 2 render loads after both are known.
    if (spec.state != nullptr)
    {
        EXPECT_TRUE(plugin.Load(*spec.state));
    }
    EXPECT_EQ(plugin.Setup(spec.rate, spec.block, spec.realtime), platform::vst3::kResultOk);
    plugin.Activate();
    platform::vst3::ParameterChanges changes;
    return RenderBlocks(spec,
                        [&](int32_t b, float** in, float** out, int32_t n)
                        {
                            if (spec.liveState != nullptr && b == spec.liveStateBlock)
                            {
                                EXPECT_TRUE(plugin.Load(*spec.liveState));
                            }
                            // One object serves all blocks; without clearing it, earlier changes
                            // would be sent again.
                            changes.Clear();
                            // Values set up front reach a VST 3 processor as the first block's changes.
                            if (b == 0)
                                for (const Change& c : spec.upFront)
                                    changes.Add(plugin.IdOf(c.row), 0, c.value);
                            for (const Change& c : spec.live)
                                if (c.block == b)
                                    changes.Add(plugin.IdOf(c.row), c.offset, c.value);
                            // The changes are still waiting in the list here and reach the
                            // processor with the Process call below, so the callback runs before
                            // this block's VST 3 changes take effect.
                            if (spec.beforeBlock)
                                spec.beforeBlock(b, plugin.Adapter().GetPlugin());
                            plugin.Process(in, out, n, changes.getParameterCount() > 0 ? &changes : nullptr);
                        });
}

// The VST 2 state after the changes given were set on a fresh instance (no processing).
inline Bytes SavedVst2State(double rate, int32_t block, const std::vector<Change>& changes)
{
    // The block numbers of the changes play no part: all of them are set in order, and bypass is
    // skipped. The instance is never resumed.
    Vst2Plugin plugin;
    plugin.Open(rate, block);
    for (const Change& c : changes)
        if (c.row >= 0)
            plugin.Set(c.row, c.value);
    return plugin.Save();
}

// ---- Measures ----

inline double Energy(const Channels& a, int32_t from, int32_t to)
{
    // Sums the squares over all channels for samples from (included) to to (excluded). An end past
    // a channel's length is cut to it, but from must not be negative. A unit impulse in both
    // channels gives 2.0.
    double e = 0.0;
    for (const auto& channel : a)
        for (int32_t i = from; i < to && i < int32_t(channel.size()); ++i)
            e += double(channel[size_t(i)]) * channel[size_t(i)];
    return e;
}

inline double DifferenceEnergy(const Channels& a, const Channels& b, int32_t from, int32_t to)
{
    // Counts only channels and samples that both renders have. Renders of different lengths can
    // therefore give 0, and a test that needs equal lengths checks them separately.
    double e = 0.0;
    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (int32_t i = from; i < to && i < int32_t(a[c].size()) && i < int32_t(b[c].size()); ++i)
        {
            const double d = double(a[c][size_t(i)]) - b[c][size_t(i)];
            e += d * d;
        }
    return e;
}

// Takes a ratio of energies, hence the factor 10: 0.01 gives -20 dB. The floor turns a ratio of 0
// into -300 dB instead of minus infinity.
inline double Db(double energyRatio) { return 10.0 * std::log10(std::max(energyRatio, 1e-30)); }
}  // namespace hostrender
