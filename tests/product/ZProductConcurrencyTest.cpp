// The product under a host's threads, through its VST 2, VST 3 and AAX entry points: an audio thread runs blocks of
// stereo noise while a second thread saves and loads states, sets and reads values and texts and switches
// programs; and instances are made, run and destroyed on threads of their own beside one that keeps running.
// Every block is finite, every state saved while the audio ran loads into another instance and saves back to the
// same bytes, the second thread's last load is in effect as a load of its own gives it, and each value it sets
// afterwards reads back as on an instance of its own (the product's blocks move some values on later: gliding
// multiparameters).
//
// Rounds: AUROVANE_FUZZ_ROUNDS (default 1) repeats each scenario, for long local runs.
#include "library/adapters/aax/ZAudioPluginAAXAdapter.h"
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/adapters/vst2/ZVST2Dispatch.h"
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "library/core/ZSystem.h"
#include "platform/aax/ZAaxHost.h"
#include "platform/vst2/ZVst2Interface.h"
#include "platform/vst3/ZVst3HostObjects.h"
#include "product/CustomPlugin.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using namespace platform::vst3;

constexpr double kRate = 48000.0;
constexpr int32_t kLongestBlock = 512;

int64_t Rounds() { return fuzzrounds::Rounds(1); }

// What the threads saw go wrong, reported by the test's own thread (first few only).
class Faults
{
public:
    void Add(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (texts_.size() < 8)
            texts_.push_back(text);
        ++count_;
    }
    void Report()
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::string& text : texts_)
            ADD_FAILURE() << text;
        if (count_ > int64_t(texts_.size()))
            ADD_FAILURE() << count_ - int64_t(texts_.size()) << " more";
    }

private:
    std::mutex lock_;
    std::vector<std::string> texts_;
    int64_t count_ = 0;
};

// Stereo blocks of noise; outputs start as NaN so that a sample the plug-in left unwritten shows.
class NoiseBlock
{
public:
    explicit NoiseBlock(uint32_t seed) : random_(seed)
    {
        for (int32_t c = 0; c < 2; ++c)
        {
            in_[c].assign(kLongestBlock, 0.0f);
            out_[c].assign(kLongestBlock, 0.0f);
            inPointers_[c] = in_[c].data();
            outPointers_[c] = out_[c].data();
        }
    }
    // A new length of 64..512 samples and new noise.
    int32_t Next()
    {
        n_ = 64 + int32_t(random_() % uint32_t(kLongestBlock - 64 + 1));
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (int32_t c = 0; c < 2; ++c)
        {
            for (int32_t i = 0; i < n_; ++i)
                in_[c][size_t(i)] = noise(random_);
            std::fill(out_[c].begin(), out_[c].end(), std::numeric_limits<float>::quiet_NaN());
        }
        return n_;
    }
    // Where the last block is not finite, or empty.
    std::string Bad() const
    {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n_; ++i)
                if (!std::isfinite(out_[c][size_t(i)]))
                    return "channel " + std::to_string(c) + " sample " + std::to_string(i) + " of " +
                           std::to_string(n_) + " is " + std::to_string(out_[c][size_t(i)]);
        return std::string();
    }
    float** In() { return inPointers_; }
    float** Out() { return outPointers_; }
    int32_t Length() const { return n_; }

private:
    std::mt19937 random_;
    std::vector<float> in_[2];
    std::vector<float> out_[2];
    float* inPointers_[2] = {};
    float* outPointers_[2] = {};
    int32_t n_ = 0;
};

// ================= VST 2 =================

// The host's audio thread says so; a host answers the process level by the calling thread.
thread_local bool tAudioThread = false;

vst2::VstIntPtr Vst2Callback(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
    case vst2::audioMasterVersion:
        return 2400;
    case vst2::audioMasterGetProductString:
        if (ptr != nullptr)
            std::strcpy(static_cast<char*>(ptr), "Threaded Host");
        return 1;
    case vst2::audioMasterGetCurrentProcessLevel:
        return tAudioThread ? vst2::kVstProcessLevelRealtime : vst2::kVstProcessLevelUser;
    case vst2::audioMasterAutomate:
    case vst2::audioMasterBeginEdit:
    case vst2::audioMasterEndEdit:
        return 1;
    default:
        return 0;
    }
}

class Vst2Instance
{
public:
    using Value = float;

    Vst2Instance()
        : effect_(
              ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), &Vst2Callback))
    {
    }
    ~Vst2Instance()
    {
        if (effect_ != nullptr)
        {
            Dispatch(vst2::effStopProcess);
            Dispatch(vst2::effMainsChanged, 0, 0);
            Dispatch(vst2::effClose);
        }
    }
    Vst2Instance(const Vst2Instance&) = delete;
    Vst2Instance& operator=(const Vst2Instance&) = delete;

    // The entry made the product.
    bool Valid() const
    {
        ZAudioPluginVSTAdapter* adapter = ZAudioPluginVSTAdapter::FromEffect(effect_);
        return adapter != nullptr && dynamic_cast<CustomPlugin*>(&adapter->GetPlugin()) != nullptr;
    }
    vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f)
    {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void Start()
    {
        Dispatch(vst2::effOpen);
        Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, float(kRate));
        Dispatch(vst2::effSetBlockSize, 0, kLongestBlock);
        Dispatch(vst2::effMainsChanged, 0, 1);
        Dispatch(vst2::effStartProcess);
    }
    int32_t Count() const { return effect_->numParams; }
    void Set(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    float Get(int32_t index) { return effect_->getParameter(effect_, index); }
    std::string Display(int32_t index)
    {
        char text[256] = {};
        Dispatch(vst2::effGetParamDisplay, index, 0, text);
        return text;
    }
    Bytes Save()
    {
        void* data = nullptr;
        const vst2::VstIntPtr size = Dispatch(vst2::effGetChunk, 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return Bytes();
        return Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    bool Load(const Bytes& bytes)
    {
        Bytes copy = bytes;  // hosts hand over their own memory
        return Dispatch(vst2::effSetChunk, 0, vst2::VstIntPtr(copy.size()), copy.data()) == 1;
    }
    void Process(NoiseBlock& block) { effect_->processReplacing(effect_, block.In(), block.Out(), block.Length()); }

private:
    vst2::AEffect* effect_;
};

// ================= AAX =================

// One instance as an AAX host keeps it: the effect-parameters object, its controller and transport (stereo, 48
// kHz) and its algorithm context; blocks go through the module's process procedure.
class AaxInstance
{
public:
    using Value = double;

    AaxInstance()
        : effect_(ZAAXDispatchCreateInstance("Aurovane", "Reverb")),
          context_(effect_ != nullptr ? std::make_unique<platform::aax::ZAaxContext>(*effect_) : nullptr)
    {
        controller_.sampleRate = float(kRate);
        controller_.inputFormat = controller_.outputFormat = platform::aax::AAX_eStemFormat_Stereo;
    }
    ~AaxInstance()
    {
        context_.reset();
        delete effect_;
    }
    AaxInstance(const AaxInstance&) = delete;
    AaxInstance& operator=(const AaxInstance&) = delete;

    // The entry made the product.
    bool Valid() const
    {
        auto* adapter = dynamic_cast<ZAudioPluginAAXAdapter*>(effect_);
        return adapter != nullptr && dynamic_cast<CustomPlugin*>(&adapter->GetPlugin()) != nullptr;
    }
    void Start()
    {
        effect_->Initialize(&controller_, &transport_);
        int32_t count = 0;
        effect_->GetNumberOfParameters(&count);
        for (int32_t i = 0; i < count; ++i)
        {
            std::string id;
            effect_->GetParameterIDFromIndex(i, &id);
            ids_.push_back(id);
        }
    }
    // The registered parameters, the master bypass among them.
    int32_t Count() const { return int32_t(ids_.size()); }
    void Set(int32_t index, double value) { effect_->SetParameterNormalizedValue(ids_[size_t(index)].c_str(), value); }
    double Get(int32_t index)
    {
        double value = -1;
        effect_->GetParameterNormalizedValue(ids_[size_t(index)].c_str(), &value);
        return value;
    }
    std::string Display(int32_t index, double value)
    {
        std::string name, text;
        effect_->GetParameterNameOfLength(ids_[size_t(index)].c_str(), &name, 12);
        effect_->GetParameterStringFromValue(ids_[size_t(index)].c_str(), value, &text, 32);
        return name + " " + text;
    }
    // An AudioSuite render starting or ending ('AXof', 'AXox').
    void Offline(bool on)
    {
        effect_->NotificationReceived(on ? platform::aax::AAX_eNotificationEvent_EnteringOfflineMode
                                         : platform::aax::AAX_eNotificationEvent_ExitingOfflineMode,
                                      nullptr, 0);
    }
    void Rename(const std::string& track)
    {
        const platform::aax::ZAaxString text(track);
        effect_->NotificationReceived(platform::aax::AAX_eNotificationEvent_TrackNameChanged,
                                      static_cast<const platform::aax::AAX_IString*>(&text), 0);
    }
    Bytes Save()
    {
        using namespace platform::aax;
        uint32_t size = 0;
        if (effect_->GetChunkSize(ZAudioPluginAAXAdapter::kStateChunkId, &size) != AAX_SUCCESS || size == 0)
            return Bytes();
        ZAaxHostChunk chunk = ZAaxHostChunk::Of(Bytes(size), ZAudioPluginAAXAdapter::kStateChunkId, 0);
        if (effect_->GetChunk(ZAudioPluginAAXAdapter::kStateChunkId, chunk.Get()) != AAX_SUCCESS ||
            uint32_t(chunk.Get()->fSize) != size)
            return Bytes();
        return chunk.Data();
    }
    bool Load(const Bytes& bytes)
    {
        using namespace platform::aax;
        ZAaxHostChunk chunk = ZAaxHostChunk::Of(bytes, ZAudioPluginAAXAdapter::kStateChunkId);
        return effect_->SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, chunk.Get()) == AAX_SUCCESS;
    }
    // Audio thread.
    void Process(NoiseBlock& block)
    {
        void* fields = const_cast<void**>(context_->Fields(block.In(), block.Out(), block.Length()));
        ZAAXProcessCallback(&fields, &fields + 1);
    }

private:
    platform::aax::AAX_CEffectParameters* effect_;
    platform::aax::ZAaxController controller_;
    platform::aax::ZAaxTransport transport_;
    std::unique_ptr<platform::aax::ZAaxContext> context_;
    std::vector<std::string> ids_;
};

// ================= VST 3 =================

// A handler that keeps nothing: the plug-in may call it from any thread.
class QuietHandler final : public HostObject<IComponentHandler>
{
public:
    QuietHandler() : HostObject(kIID_IComponentHandler) {}
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }
};

class Vst3Instance
{
public:
    Vst3Instance()
    {
        const ZVST3ClassDescription& product = ZVST3ProductDescription();
        IPluginFactory* factory = ZVST3GetPluginFactory(product);
        if (factory == nullptr)
            return;
        void* out = nullptr;
        factory->createInstance(product.classId, kIID_IComponent.bytes, &out);
        factory->release();
        component_ = static_cast<IComponent*>(out);
        if (component_ == nullptr)
            return;
        adapter_ = static_cast<ZAudioPluginVST3Adapter*>(component_);
        processor_ = static_cast<IAudioProcessor*>(adapter_);
        controller_ = static_cast<IEditController*>(adapter_);
        units_ = static_cast<IUnitInfo*>(adapter_);
    }
    ~Vst3Instance()
    {
        if (component_ == nullptr)
            return;
        processor_->setProcessing(0);
        component_->setActive(0);
        component_->terminate();
        component_->release();
    }
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    bool Valid() { return component_ != nullptr && dynamic_cast<CustomPlugin*>(&adapter_->GetPlugin()) != nullptr; }
    void Start()
    {
        component_->initialize(&host_);
        controller_->setComponentHandler(&handler_);
        for (int32 i = 0; i < controller_->getParameterCount(); ++i)
        {
            ParameterInfo info{};
            if (controller_->getParameterInfo(i, info) == kResultOk &&
                info.id < ZAudioPluginVST3Adapter::kControllerProxyBase)
                ids_.push_back(info.id);
        }
        SpeakerArrangement stereo[2] = {kSpeakerStereo, kSpeakerStereo};
        processor_->setBusArrangements(stereo, 1, stereo + 1, 1);
        ProcessSetup setup{kRealtime, kSample32, kLongestBlock, kRate};
        processor_->setupProcessing(setup);
        component_->setActive(1);
        processor_->setProcessing(1);
    }
    const std::vector<ParamID>& Ids() const { return ids_; }
    IEditController& Controller() { return *controller_; }
    IUnitInfo& Units() { return *units_; }
    Bytes Save()
    {
        MemoryStream stream;
        if (component_->getState(&stream) != kResultOk)
            return Bytes();
        return stream.bytes;
    }
    // The component's state, then (as hosts with a separate controller do) the controller's.
    bool Load(const Bytes& bytes, bool controllerToo)
    {
        MemoryStream stream;
        stream.bytes = bytes;
        if (component_->setState(&stream) != kResultOk)
            return false;
        if (controllerToo)
        {
            MemoryStream again;
            again.bytes = bytes;
            controller_->setComponentState(&again);  // this plug-in reads its values from the component
        }
        return true;
    }
    void Process(NoiseBlock& block, IParameterChanges* changes)
    {
        AudioBusBuffers in{};
        in.numChannels = 2;
        in.channelBuffers32 = block.In();
        AudioBusBuffers out{};
        out.numChannels = 2;
        out.channelBuffers32 = block.Out();
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = block.Length();
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        processor_->process(data);
    }

private:
    HostApplication host_{u"Threaded Host"};
    QuietHandler handler_;
    IComponent* component_ = nullptr;
    ZAudioPluginVST3Adapter* adapter_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
    IUnitInfo* units_ = nullptr;
    std::vector<ParamID> ids_;
};

// The host's edits on their way from the UI thread to the next block, as a VST 3 host sends them.
class EditMailbox
{
public:
    void Post(ParamID id, ParamValue value)
    {
        std::lock_guard<std::mutex> guard(lock_);
        posted_.emplace_back(id, value);
        waiting_.fetch_add(1);
    }
    // Moves what was posted into changes; the audio thread of this host waits on its own mailbox only.
    void Take(ParameterChanges& changes)
    {
        changes.Clear();
        if (waiting_.load() == 0)
            return;
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [id, value] : posted_)
            changes.Add(id, 0, value);
        waiting_.fetch_sub(int32_t(posted_.size()));
        posted_.clear();
    }
    bool Empty() const { return waiting_.load() == 0; }

private:
    std::mutex lock_;
    std::vector<std::pair<ParamID, ParamValue>> posted_;
    std::atomic<int32_t> waiting_{0};
};

class ProductConcurrency : public ::testing::Test
{
protected:
    static void SwallowWarning(const ZString&) {}
    void SetUp() override { SetWarningBoxHook(&SwallowWarning); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};

// ================= One instance, an audio thread and a control thread =================

// Runs a scenario's control side on a thread of its own, as a host's UI thread: the test runner's thread may have
// run blocks in earlier tests, which marks it as an audio thread for good (its host changes then only try the
// locks).
template <class Scenario>
void OnControlThread(Scenario&& scenario)
{
    std::thread control(std::forward<Scenario>(scenario));
    control.join();
}

// A scenario's audio side: from the start on, noise blocks that step hands to the plug-in, until a few blocks
// after stop is set with nothing left to hand over (drained); a block with bad samples ends it.
template <class Step, class Drained>
std::thread StartAudioSide(uint32_t seed, std::latch& start, const std::atomic<bool>& stop, Faults& faults, Step step,
                           Drained drained)
{
    return std::thread(
        [seed, &start, &stop, &faults, step, drained]() mutable
        {
            tAudioThread = true;
            NoiseBlock block(seed);
            start.arrive_and_wait();
            int64_t blocks = 0;
            for (int64_t after = 0; after < 4; ++blocks)
            {
                if (stop.load() && drained())
                    ++after;
                block.Next();
                step(block);
                const std::string bad = block.Bad();
                if (!bad.empty())
                {
                    faults.Add("block " + std::to_string(blocks) + ": " + bad);
                    break;
                }
            }
        });
}

// Nothing saved beside the audio thread was half-written: each save loads into one other instance (a load
// replaces the whole state) and saves back to the same bytes.
template <class Instance, class... LoadOptions>
void ExpectSavesLoadBack(Instance& reference, const std::vector<Bytes>& saved, LoadOptions... options)
{
    for (size_t k = 0; k < saved.size(); ++k)
    {
        ASSERT_TRUE(reference.Load(saved[k], options...)) << "save " << k;
        EXPECT_EQ(reference.Save(), saved[k]) << "save " << k;
    }
}

// The scenarios' state steps, beside the audio thread: a save, kept; a load of a kept save or an earlier one. The
// format's word for what it saves ("chunk", "state") names it in a fault.
template <class Instance>
void SaveStep(Instance& plugin, std::vector<Bytes>& saved, Faults& faults, int32_t step, const std::string& word)
{
    saved.push_back(plugin.Save());
    if (saved.back().empty())
        faults.Add("step " + std::to_string(step) + ": an empty " + word);
}

template <class Load>
void LoadStep(std::mt19937& dice, const std::vector<Bytes>& saved, const std::vector<Bytes>& earlier, Faults& faults,
              int32_t step, const std::string& word, Load load)
{
    const bool fromSaved = !saved.empty() && dice() % 2 == 0;
    const Bytes& bytes = fromSaved ? saved[dice() % saved.size()] : earlier[dice() % earlier.size()];
    if (!load(bytes))
        faults.Add("step " + std::to_string(step) + ": a saved " + word + " did not load");
}

// One instance whose values a host sets and reads by index (VST 2, AAX), an audio thread and a control thread:
// states saved earlier with other settings, then steps beside the audio thread (saves, loads, values set and
// read, texts, and the format's own calls), then the last word: a load, in effect as a load of its own gives it,
// and values set on top of it, each in effect when the call returns (the product's blocks move some values on,
// as multiparameters glide). The values are those from firstValue on (the AAX bypass comes before them).
struct Seeds
{
    uint32_t factor, offset, audio;
};

template <class Instance, class Texts, class Own, class Settle>
void RaceStateAndValues(Seeds seeds, int32_t firstValue, Texts texts, Own own, Settle settle)
{
    using Value = typename Instance::Value;
    const int64_t rounds = Rounds();
    for (int64_t round = 0; round < rounds && !::testing::Test::HasFailure(); ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        std::mt19937 dice(uint32_t(round) * seeds.factor + seeds.offset);
        const auto value = [&] { return Value(dice() % 1001) / Value(1000); };
        Instance plugin;
        ASSERT_TRUE(plugin.Valid());
        plugin.Start();
        const int32_t count = plugin.Count();
        ASSERT_GT(count, firstValue);
        const auto anyIndex = [&] { return firstValue + int32_t(dice() % uint32_t(count - firstValue)); };
        // States saved earlier with other settings.
        std::vector<Bytes> earlier{plugin.Save()};
        for (int32_t k = 0; k < 2; ++k)
        {
            for (int32_t i = firstValue; i < count; ++i)
                plugin.Set(i, value());
            earlier.push_back(plugin.Save());
        }
        ASSERT_TRUE(plugin.Load(earlier[0]));

        Faults faults;
        std::atomic<bool> stop{false};
        std::latch start(2);
        std::thread audio = StartAudioSide(
            uint32_t(round) + seeds.audio, start, stop, faults, [&](NoiseBlock& block) { plugin.Process(block); },
            [] { return true; });

        std::vector<Bytes> saved;
        const int32_t steps = 24;
        start.arrive_and_wait();
        for (int32_t step = 0; step < steps; ++step)
        {
            const int32_t index = anyIndex();
            switch (dice() % 6)
            {
            case 0:
                SaveStep(plugin, saved, faults, step, "chunk");
                break;
            case 1:
                LoadStep(dice, saved, earlier, faults, step, "chunk",
                         [&](const Bytes& bytes) { return plugin.Load(bytes); });
                break;
            case 2:
                plugin.Set(index, value());
                break;
            case 3:
            {
                const Value read = plugin.Get(index);
                if (!(read >= 0 && read <= 1))
                    faults.Add("step " + std::to_string(step) + ": value " + std::to_string(read));
                break;
            }
            case 4:
                texts(plugin, index, value());
                break;
            default:
                own(plugin, dice);
                break;
            }
        }
        settle(plugin);
        Instance reference;
        reference.Start();
        ASSERT_TRUE(reference.Load(earlier[1]));
        ASSERT_TRUE(plugin.Load(earlier[1]));
        EXPECT_EQ(plugin.Save(), reference.Save()) << "the state in effect is not the last load";
        for (int32_t k = 0; k < 3; ++k)
        {
            const int32_t index = anyIndex();
            const Value set = value();
            plugin.Set(index, set);
            reference.Set(index, set);
            EXPECT_EQ(plugin.Get(index), reference.Get(index)) << "parameter " << index << " set to " << set;
        }
        stop.store(true);
        audio.join();
        faults.Report();
        ExpectSavesLoadBack(reference, saved);
    }
}

TEST_F(ProductConcurrency, RaceVst2StateAndValuesBesideTheAudioThread)
{
    OnControlThread(
        []
        {
            RaceStateAndValues<Vst2Instance>(
                Seeds{7919u, 1u, 11u}, 0,
                [](Vst2Instance& plugin, int32_t index, float)
                {
                    plugin.Display(index);
                    plugin.Dispatch(vst2::effGetParamName, index, 0, std::vector<char>(256).data());
                },
                [](Vst2Instance& plugin, std::mt19937& dice)
                { plugin.Dispatch(vst2::effSetProgram, 0, vst2::VstIntPtr(dice() % 4)); },
                [](Vst2Instance&) {});
        });
}

TEST_F(ProductConcurrency, RaceVst3StateValuesAndProgramsBesideTheAudioThread)
{
    OnControlThread(
        [&]
        {
            const int64_t rounds = Rounds();
            for (int64_t round = 0; round < rounds && !HasFailure(); ++round)
            {
                SCOPED_TRACE("round " + std::to_string(round));
                std::mt19937 dice(uint32_t(round) * 104729u + 3u);
                Vst3Instance plugin;
                ASSERT_TRUE(plugin.Valid());
                plugin.Start();
                const std::vector<ParamID> ids = plugin.Ids();
                ASSERT_FALSE(ids.empty());
                IEditController& controller = plugin.Controller();
                // States saved earlier with other settings (edited through blocks, as the host sends them).
                std::vector<Bytes> earlier{plugin.Save()};
                {
                    NoiseBlock block(5);
                    for (int32_t k = 0; k < 2; ++k)
                    {
                        ParameterChanges changes;
                        for (ParamID id : ids)
                            changes.Add(id, 0, double(dice() % 1001) / 1000.0);
                        block.Next();
                        plugin.Process(block, &changes);
                        earlier.push_back(plugin.Save());
                    }
                }
                ASSERT_TRUE(plugin.Load(earlier[0], true));

                Faults faults;
                EditMailbox mailbox;
                std::atomic<bool> stop{false};
                std::latch start(2);
                ParameterChanges posted;  // the audio thread's
                std::thread audio = StartAudioSide(
                    uint32_t(round) + 17u, start, stop, faults,
                    [&](NoiseBlock& block)
                    {
                        mailbox.Take(posted);
                        plugin.Process(block, &posted);
                    },
                    [&] { return mailbox.Empty(); });

                std::vector<Bytes> saved;
                const int32_t steps = 24;
                String128 text{};
                start.arrive_and_wait();
                for (int32_t step = 0; step < steps; ++step)
                {
                    const ParamID id = ids[dice() % ids.size()];
                    switch (dice() % 6)
                    {
                    case 0:
                        SaveStep(plugin, saved, faults, step, "state");
                        break;
                    case 1:
                        LoadStep(dice, saved, earlier, faults, step, "state",
                                 [&](const Bytes& bytes) { return plugin.Load(bytes, dice() % 2 == 0); });
                        break;
                    case 2:
                    {
                        const double value = double(dice() % 1001) / 1000.0;
                        controller.setParamNormalized(id, value);
                        mailbox.Post(id, value);
                        break;
                    }
                    case 3:
                    {
                        const double value = controller.getParamNormalized(id);
                        if (!(value >= 0.0 && value <= 1.0))
                            faults.Add("step " + std::to_string(step) + ": value " + std::to_string(value));
                        break;
                    }
                    case 4:
                        controller.getParamStringByValue(id, double(dice() % 1001) / 1000.0, text);
                        controller.getParamStringByValue(id, controller.getParamNormalized(id), text);
                        break;
                    default:
                    {
                        // A program chosen in the host's list reaches the processor as its list parameter.
                        const int32_t program = int32_t(dice() % 8);
                        plugin.Units().getProgramName(ZAudioPluginVST3Adapter::kProgramListId, program, text);
                        mailbox.Post(ZAudioPluginVST3Adapter::kProgramListId,
                                     double(program) / double(ZAudioPluginVST3Adapter::kProgramCount));
                        break;
                    }
                    }
                }
                // The last word: a load, in effect as a load of its own gives it, then values the host sends with the
                // next block, each in effect once the block has run.
                Vst3Instance reference;
                reference.Start();
                ASSERT_TRUE(reference.Load(earlier[1], true));
                // Edits posted before the load reach the plug-in before it, as a host sends them.
                while (!mailbox.Empty())
                    std::this_thread::yield();
                ASSERT_TRUE(plugin.Load(earlier[1], true));
                EXPECT_EQ(plugin.Save(), reference.Save()) << "the state in effect is not the last load";
                const ParamID id = ids[dice() % ids.size()];
                const double value = double(dice() % 1001) / 1000.0;
                controller.setParamNormalized(id, value);
                mailbox.Post(id, value);
                stop.store(true);
                audio.join();
                faults.Report();
                {
                    ParameterChanges changes;
                    changes.Add(id, 0, value);
                    NoiseBlock block(9);
                    block.Next();
                    reference.Process(block, &changes);
                }
                EXPECT_EQ(controller.getParamNormalized(id), reference.Controller().getParamNormalized(id))
                    << "parameter " << id << " set to " << value;
                ExpectSavesLoadBack(reference, saved, true);
            }
        });
}

TEST_F(ProductConcurrency, RaceAaxStateAndValuesBesideTheAudioThread)
{
    OnControlThread(
        []
        {
            RaceStateAndValues<AaxInstance>(
                Seeds{104729u, 3u, 23u}, 1,
                [](AaxInstance& plugin, int32_t index, double value) { plugin.Display(index, value); },
                [](AaxInstance& plugin, std::mt19937& dice)
                {
                    if (dice() % 2 == 0)
                        plugin.Rename("Track " + std::to_string(dice() % 100));
                    else
                        plugin.Offline(dice() % 2 == 0);
                },
                [](AaxInstance& plugin) { plugin.Offline(false); });
        });
}

// ================= Instances that come and go beside one that keeps running =================

// Makes an instance of the format, sets a few values, runs blocks, saves, loads the save back and ends.
enum class Format
{
    kVst2,
    kVst3,
    kAax,
};

// Eight blocks through process(b), then a save, loaded back with load and saved again to the same bytes.
template <class Instance, class Process, class Load>
void BlocksThenStateBack(Instance& plugin, NoiseBlock& block, Faults& faults, const std::string& name, Process process,
                         Load load)
{
    for (int32_t b = 0; b < 8; ++b)
    {
        block.Next();
        process(b);
        if (const std::string bad = block.Bad(); !bad.empty())
            return faults.Add(name + " block " + std::to_string(b) + ": " + bad);
    }
    const Bytes state = plugin.Save();
    if (state.empty() || !load(state) || plugin.Save() != state)
        faults.Add(name + ": its state did not load back to the same bytes");
}

void RunOneInstance(Format format, uint32_t seed, Faults& faults)
{
    std::mt19937 dice(seed);
    NoiseBlock block(seed);
    const char* names[] = {"VST 2", "VST 3", "AAX"};
    const std::string name = std::string(names[int(format)]) + " instance " + std::to_string(seed);
    if (format == Format::kAax)
    {
        AaxInstance plugin;
        if (!plugin.Valid())
            return faults.Add(name + ": not made");
        plugin.Start();
        for (int32_t k = 0; k < 4; ++k)
            plugin.Set(1 + int32_t(dice() % uint32_t(plugin.Count() - 1)), double(dice() % 1001) / 1000.0);
        return BlocksThenStateBack(
            plugin, block, faults, name, [&](int32_t) { plugin.Process(block); },
            [&](const Bytes& state) { return plugin.Load(state); });
    }
    if (format == Format::kVst3)
    {
        Vst3Instance plugin;
        if (!plugin.Valid())
            return faults.Add(name + ": not made");
        plugin.Start();
        ParameterChanges changes;
        for (int32_t k = 0; k < 4; ++k)
            changes.Add(plugin.Ids()[dice() % plugin.Ids().size()], 0, double(dice() % 1001) / 1000.0);
        return BlocksThenStateBack(
            plugin, block, faults, name, [&](int32_t b) { plugin.Process(block, b == 0 ? &changes : nullptr); },
            [&](const Bytes& state) { return plugin.Load(state, true); });
    }
    Vst2Instance plugin;
    if (!plugin.Valid())
        return faults.Add(name + ": not made");
    plugin.Start();
    for (int32_t k = 0; k < 4; ++k)
        plugin.Set(int32_t(dice() % uint32_t(plugin.Count())), float(dice() % 1001) / 1000.0f);
    BlocksThenStateBack(
        plugin, block, faults, name, [&](int32_t) { plugin.Process(block); },
        [&](const Bytes& state) { return plugin.Load(state); });
}

TEST_F(ProductConcurrency, RaceInstancesComeAndGoBesideARunningOne)
{
    constexpr int32_t kWorkers = 3;
    const int64_t rounds = Rounds();
    Faults faults;
    std::atomic<int32_t> working{kWorkers};
    std::latch start(kWorkers + 1);
    std::thread runner(
        [&]
        {
            tAudioThread = true;
            Vst2Instance plugin;
            if (plugin.Valid())
                plugin.Start();
            NoiseBlock block(99);
            start.arrive_and_wait();
            if (!plugin.Valid())
                return faults.Add("the running instance was not made");
            for (int64_t blocks = 0; working.load() > 0; ++blocks)
            {
                block.Next();
                plugin.Process(block);
                if (const std::string bad = block.Bad(); !bad.empty())
                    return faults.Add("the running instance, block " + std::to_string(blocks) + ": " + bad);
            }
        });
    std::vector<std::thread> workers;
    for (int32_t w = 0; w < kWorkers; ++w)
        workers.emplace_back(
            [&, w]
            {
                start.arrive_and_wait();
                // The formats side by side, each thread taking turns.
                for (int64_t round = 0; round < rounds; ++round)
                    RunOneInstance(Format((round + w) % 3), uint32_t(w * 1000 + round), faults);
                working.fetch_sub(1);
            });
    for (std::thread& worker : workers)
        worker.join();
    runner.join();
    faults.Report();
}
}  // namespace
