// The AAX adapter driven as an AAX host drives it: in process with the test plug-in, and through the exports of
// the product's module, compared with the same module's VST 3 face.

#include "library/adapters/aax/ZAudioPluginAAXAdapter.h"
#include "platform/ZDynamicLibrary.h"
#include "platform/aax/ZAaxHost.h"
#include "platform/vst3/ZVst3Host.h"
#include "tests/adapters/plugin/ZTestReverbPlugin.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace platform::aax;

namespace
{
// Saves the state chunk the way a host does: size, then the chunk.
std::vector<uint8_t> SaveAaxChunk(AAX_CEffectParameters& effect, AAX_CTypeID id = ZAudioPluginAAXAdapter::kStateChunkId)
{
    // The size is asked for first because the storage is allocated from it.
    uint32_t size = 0;
    EXPECT_EQ(effect.GetChunkSize(id, &size), AAX_SUCCESS);
    ZAaxHostChunk chunk;
    // Room for the header, the announced bytes and one spare byte: an announced size of 100 gives
    // kChunkHeaderSize + 101 zeroed bytes.
    chunk.storage.assign(size_t(kChunkHeaderSize) + size + 1, 0);
    chunk.Get()->fChunkID = id;
    EXPECT_EQ(effect.GetChunk(id, chunk.Get()), AAX_SUCCESS);
    // The size written must match the size announced, or a host that allocated from the first
    // answer would hold the wrong amount.
    EXPECT_EQ(uint32_t(chunk.Get()->fSize), size);
    return chunk.Data();
}

// One instance with its host objects, set up as a host sets one up.
struct AaxInstance
{
    // By default the effect is made in process through the dispatcher; tests that go through a
    // registered create procedure pass in what it returned. Either way this struct takes
    // ownership.
    explicit AaxInstance(AAX_CEffectParameters* made = ZAAXDispatchCreateInstance("Aurovane", "Reverb"))
        : effect(made), context(*effect)
    {
    }
    // Runs before the members are destroyed, so the controller and transport given to Initialize
    // still exist while the effect is torn down.
    ~AaxInstance() { delete effect; }
    // The cast is unchecked and relies on the effect having been made as this adapter. The module
    // test keeps to the effect interface instead and uses neither of these two accessors.
    ZAudioPluginAAXAdapter& Adapter() { return *static_cast<ZAudioPluginAAXAdapter*>(effect); }
    ZTestReverbPlugin& Plugin() { return static_cast<ZTestReverbPlugin&>(Adapter().GetPlugin()); }
    // An ASSERT in a helper leaves the helper alone: on failure the test is marked failed, but its
    // body goes on.
    void Initialize() { ASSERT_EQ(effect->Initialize(&controller, &transport), AAX_SUCCESS); }
    void Process(std::vector<float>& l, std::vector<float>& r, std::vector<float>& ol, std::vector<float>& or_)
    {
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), or_.data()};
        // The frame count comes from the left input, so the other three buffers must be at least
        // that long.
        void* fields = const_cast<void**>(context.Fields(in, out, int32_t(l.size())));
        // The callback takes a begin and end pointer over a list of instances; the address of one
        // variable and the address after it make a list of one.
        ZAAXProcessCallback(&fields, &fields + 1);
    }

    ZAaxController controller;
    ZAaxTransport transport;
    // Members are built in declaration order, whatever the initialiser list says. The effect must
    // stay above the context, whose constructor dereferences it.
    AAX_CEffectParameters* effect;
    ZAaxContext context;
};

// The same seed gives the same samples within a run, so two renders can be compared exactly.
// Values lie within half of full scale.
std::vector<float> AaxNoise(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<float> out(n);
    for (float& x : out)
        x = value(random);
    return out;
}
}

// Registers the plug-in with a collection that records what it is told, then checks the record.
// The order of the components matters, because each one's ids follow from its position.
TEST(AAXAdapter, DescribesOneComponentPerLayout)
{
    ZAaxCollection collection;
    ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
    ASSERT_EQ(collection.effects.count("Aurovane"), 1u);
    EXPECT_EQ(collection.manufacturer, "Tallowby");
    EXPECT_EQ(collection.version, 0x00020800u);
    const ZAaxEffectDescription& effect = *collection.effects["Aurovane"];
    EXPECT_EQ(effect.category, AAX_ePlugInCategory_Reverb);
    EXPECT_EQ(effect.procedures.size(), 2u);
    ASSERT_EQ(effect.components.size(), 3u);
    const uint32_t formats[3][2] = {{AAX_eStemFormat_Mono, AAX_eStemFormat_Mono},
                                    {AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo},
                                    {AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo}};
    for (int32_t k = 0; k < 3; ++k)
    {
        const ZAaxComponentDescription& c = *effect.components[size_t(k)];
        ASSERT_NE(c.properties, nullptr);
        EXPECT_EQ(uint32_t(c.properties->Get(AAX_eProperty_InputStemFormat)), formats[k][0]);
        EXPECT_EQ(uint32_t(c.properties->Get(AAX_eProperty_OutputStemFormat)), formats[k][1]);
        // Ids are a base plus the component's position: mono to mono gets +0, mono to stereo +1
        // and stereo to stereo +2. The AudioSuite ids count up the same way from their own base,
        // so reordering the layouts would move both sets of ids.
        EXPECT_EQ(uint32_t(c.properties->Get(AAX_eProperty_PlugInID_Native)), FourCC('T', 'L', 'W', 'B') + k);
        EXPECT_EQ(uint32_t(c.properties->Get(AAX_eProperty_PlugInID_AudioSuite)), 0x32353F2Bu + k);
        EXPECT_EQ(uint32_t(c.properties->Get(AAX_eProperty_ProductID)), FourCC('A', 'u', 'r', 'v'));
        // The plug-in has one input port here, so no side-chain field may be declared; the
        // two-port case has its own test below.
        EXPECT_EQ(c.fields.count(kAAXFieldSideChainIn), 0u);
        EXPECT_TRUE(c.auxOutputs.empty());
        EXPECT_EQ(c.privateDataSize, 8);
        EXPECT_EQ(c.process, &ZAAXProcessCallback);
    }
    // A null collection must be answered with an error code, not dereferenced.
    EXPECT_EQ(GetEffectDescriptions(nullptr), AAX_ERROR_NULL_OBJECT);
}

// Follows one instance from construction to initialisation: first the defaults it holds without a
// host, then the layout, rate and latency taken over from the controller, and last the list of
// chunks it offers.
TEST(AAXAdapter, ConstructionAndPreparation)
{
    AaxInstance instance;
    EXPECT_EQ(instance.Adapter().GetHostApplicationName(), ZString("ProTools"));
    EXPECT_TRUE(instance.Adapter().IsSetupFinished());
    EXPECT_EQ(instance.Plugin().GetHostSampleRate(), 44100.0);
    // No latency reaches a host that has not initialised the instance yet.
    EXPECT_TRUE(instance.controller.latencies.empty());
    // Set before Initialize, which takes the formats and the rate from the controller: mono in and
    // stereo out become 1 and 2 channels, and 96000 replaces the 44100 of construction.
    instance.controller.inputFormat = AAX_eStemFormat_Mono;
    instance.controller.outputFormat = AAX_eStemFormat_Stereo;
    instance.controller.sampleRate = 96000.0f;
    instance.Initialize();
    EXPECT_EQ(instance.Adapter().GetInputChannelCount(), 1);
    EXPECT_EQ(instance.Adapter().GetOutputChannelCount(), 2);
    EXPECT_EQ(instance.Plugin().GetHostSampleRate(), 96000.0);
    // Stops the test before back() could be called on an empty list. The last report is the one
    // compared, so earlier ones would not matter.
    ASSERT_FALSE(instance.controller.latencies.empty());
    EXPECT_EQ(instance.controller.latencies.back(), ZTestReverbPlugin::kLatency);
    int32_t chunks = 0;
    EXPECT_EQ(instance.effect->GetNumberOfChunks(&chunks), AAX_SUCCESS);
    EXPECT_EQ(chunks, 2);
    AAX_CTypeID id = 1;
    EXPECT_EQ(instance.effect->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
    EXPECT_EQ(id, FourCC('e', 'l', 'c', 'k'));
    EXPECT_EQ(instance.effect->GetChunkIDFromIndex(1, &id), AAX_SUCCESS);
    EXPECT_EQ(id, FourCC('Q', 'o', 'r', 'v'));
    // Two chunks means that index 2 is the first invalid one. The variable still holds the second
    // chunk's id at this point, so the 0 below shows that the failing call cleared it.
    EXPECT_EQ(instance.effect->GetChunkIDFromIndex(2, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
    EXPECT_EQ(id, 0u);
}

TEST(AAXAdapter, BypassParameterTexts)
{
    AaxInstance instance;
    instance.Initialize();
    AAX_CEffectParameters& e = *instance.effect;
    // The longest name that fits is chosen, and a name as long as the limit still fits. "Master
    // Bypass" has 13 characters, so 13 returns it and 12 falls back to the 8 characters of "Mast
    // Byp"; the steps at 8 and 7, and at 6 and 5, work the same way.
    const struct
    {
        int32_t length;
        const char* name;
    } names[] = {{31, "Master Bypass"}, {13, "Master Bypass"}, {12, "Mast Byp"}, {8, "Mast Byp"},
                 {7, "MstByp"},         {6, "MstByp"},         {5, "MByp"},      {4, "MByp"}};
    for (const auto& row : names)
    {
        std::string name;
        EXPECT_EQ(e.GetParameterNameOfLength("MasterBypassID", &name, row.length), AAX_SUCCESS);
        EXPECT_EQ(name, row.name) << row.length;
    }
    std::string text;
    e.GetParameterStringFromValue("MasterBypassID", 0.0, &text, 8);
    EXPECT_EQ(text, "Off");
    // "Bypassed" fills the limit of 8 exactly. With a limit of 4 the text becomes the shorter
    // "Byp".
    e.GetParameterStringFromValue("MasterBypassID", 1.0, &text, 8);
    EXPECT_EQ(text, "Bypassed");
    e.GetParameterStringFromValue("MasterBypassID", 1.0, &text, 4);
    EXPECT_EQ(text, "Byp");
    // The switch point is 0.5 itself: 0.5 turns the bypass on and 0.49 turns it off.
    EXPECT_EQ(e.SetParameterNormalizedValue("MasterBypassID", 0.5), AAX_SUCCESS);
    EXPECT_TRUE(instance.Plugin().IsBypassed());
    e.SetParameterNormalizedValue("MasterBypassID", 0.49);
    EXPECT_FALSE(instance.Plugin().IsBypassed());
}

TEST(AAXAdapter, HostChangesAreLimitedAndEchoesIgnored)
{
    AaxInstance instance;
    instance.Initialize();
    AAX_CEffectParameters& e = *instance.effect;
    ZParameter& wet = instance.Plugin().wet;
    // A parameter's id is its index in the plug-in written in decimal. Looking the index up by
    // name keeps the test valid if the parameters are reordered.
    const std::string id = std::to_string(instance.Plugin().FindParameterIndex(wet.GetName(false)));
    // A value out of range is limited, not refused: 1.7 is answered with success and stored as
    // 1.0.
    EXPECT_EQ(e.SetParameterNormalizedValue(id.c_str(), 1.7), AAX_SUCCESS);
    double value = 0;
    e.GetParameterNormalizedValue(id.c_str(), &value);
    EXPECT_EQ(value, 1.0);
    e.SetParameterNormalizedValue(id.c_str(), 0.9);
    // The change is added to the current value and the sum is limited: 0.9 + 0.25 = 1.15 becomes
    // 1.0.
    EXPECT_EQ(e.SetParameterNormalizedRelative(id.c_str(), 0.25), AAX_SUCCESS);
    e.GetParameterNormalizedValue(id.c_str(), &value);
    EXPECT_EQ(value, 1.0);
    instance.Plugin().BeginOwnAutomation();
    // Between the begin and end calls an update counts as the echo of the plug-in's own
    // automation. It is answered with success but dropped, so the value stays at 1.0 and not 0.1.
    EXPECT_EQ(e.UpdateParameterNormalizedValue(id.c_str(), 0.1, 0), AAX_SUCCESS);
    instance.Plugin().EndOwnAutomation();
    e.GetParameterNormalizedValue(id.c_str(), &value);
    EXPECT_EQ(value, 1.0);
    // The same call after the end is an ordinary host change and takes effect, which shows that
    // the echo rule ends with the automation.
    e.UpdateParameterNormalizedValue(id.c_str(), 0.25, 0);
    e.GetParameterNormalizedValue(id.c_str(), &value);
    EXPECT_NEAR(value, 0.25, 1e-12);
}

// A change reaches a parameter only through the id it was registered under; any other id (a null one, a
// number written otherwise, one past the table, one that wraps round onto a row) and a value that is no number
// change nothing. The queries read such ids as numbers and answer the fallbacks.
TEST(AAXAdapter, OnlyRegisteredIdsAndRealValuesChangeParameters)
{
    AaxInstance instance;
    instance.Initialize();
    AAX_CEffectParameters& e = *instance.effect;
    ZAudioPluginAAXAdapter& adapter = instance.Adapter();
    // Takes a snapshot of the values the host can see, through the ids the adapter itself hands
    // out. The bypass is also read straight from the plug-in, so a change that the host's view did
    // not show would still be caught.
    const auto values = [&]
    {
        std::vector<double> all;
        int32_t count = 0;
        e.GetNumberOfParameters(&count);
        for (int32_t i = 0; i < count; ++i)
        {
            std::string id;
            e.GetParameterIDFromIndex(i, &id);
            // Starts at -1, outside the normalized range, so a query that wrote nothing would not
            // look like a real value.
            double v = -1;
            e.GetParameterNormalizedValue(id.c_str(), &v);
            all.push_back(v);
        }
        all.push_back(adapter.GetPlugin().IsBypassed() ? 1.0 : 0.0);
        return all;
    };
    const std::vector<double> before = values();
    // Indices start at 0, so the count itself is the first number past the table.
    const std::string past = std::to_string(adapter.GetPlugin().GetHostParameterCount());
    // The entries aim at lenient number parsing: " 1", "01", "+1" and "1x" would all read as 1,
    // and 4294967297 is 2^32 + 1, which becomes 1 when cut to 32 bits. The last two are near
    // misses of the bypass id.
    for (const char* id : {static_cast<const char*>(nullptr), "", "abc", " 1", "01", "+1", "1x", "-1", "4294967297",
                           past.c_str(), "MasterBypass", "masterbypassid"})
    {
        SCOPED_TRACE(id != nullptr ? id : "null");
        EXPECT_EQ(e.SetParameterNormalizedValue(id, 0.7), AAX_ERROR_INVALID_PARAMETER_ID);
        EXPECT_EQ(e.SetParameterNormalizedRelative(id, 0.3), AAX_ERROR_INVALID_PARAMETER_ID);
        EXPECT_EQ(e.UpdateParameterNormalizedValue(id, 0.7, 0), AAX_ERROR_INVALID_PARAMETER_ID);
        // Compared after each id, so a failure is reported under the trace of the id that caused
        // it.
        EXPECT_EQ(values(), before);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* id : {"1", "MasterBypassID"})
    {
        SCOPED_TRACE(id);
        // With a registered id, a value that is no number is answered with success and then
        // ignored, unlike an unknown id, which is an error. Both the numbered parameters and the
        // bypass must keep this rule.
        EXPECT_EQ(e.SetParameterNormalizedValue(id, nan), AAX_SUCCESS);
        EXPECT_EQ(e.SetParameterNormalizedRelative(id, nan), AAX_SUCCESS);
        e.UpdateParameterNormalizedValue(id, nan, 0);
        EXPECT_EQ(values(), before);
    }
    // The bypass is named by its id alone, not by a negative number.
    std::string name;
    // The query answers success with an empty name here, where a change through the same id is
    // refused.
    EXPECT_EQ(e.GetParameterNameOfLength("-1", &name, 32), AAX_SUCCESS);
    EXPECT_EQ(name, "");
    EXPECT_EQ(e.GetParameterNameOfLength("MasterBypassID", &name, 32), AAX_SUCCESS);
    EXPECT_EQ(name, "Master Bypass");
    // The counterpart to the refusals above: a registered id with a real value does change its
    // parameter, so the unchanged snapshots cannot come from a setter that does nothing.
    EXPECT_EQ(e.SetParameterNormalizedValue("1", 0.7), AAX_SUCCESS);
    double value = 0;
    e.GetParameterNormalizedValue("1", &value);
    EXPECT_NEAR(value, 0.7, 1e-6);
}

// A rate the plug-in cannot serve leaves the one the instance was made with.
TEST(AAXAdapter, AnUnusableRateKeepsTheRateTheInstanceWasMadeWith)
{
    // Covers zero, a negative rate, a finite rate that is far too high, infinity and no number at
    // all.
    for (const float rate :
         {0.0f, -48000.0f, 1e9f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        // A new instance for each rate, so the 44100 found afterwards is the rate of construction
        // and not something left by an earlier round.
        AaxInstance instance;
        instance.controller.sampleRate = rate;
        instance.Initialize();
        EXPECT_EQ(instance.Plugin().GetHostSampleRate(), 44100.0) << rate;
    }
}

// Checks that a saved chunk restores the same bytes in another instance, then feeds in shortened
// chunks, chunks with a flipped bit and chunks with a wrong header. After each refusal the state
// is saved again and compared with what it was.
TEST(AAXAdapter, ChunksRoundTripAndDamagedChunksChangeNothing)
{
    AaxInstance instance;
    instance.Initialize();
    AAX_CEffectParameters& e = *instance.effect;
    e.SetParameterNormalizedValue("1", 0.3);
    const std::vector<uint8_t> saved = SaveAaxChunk(e);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(SaveAaxChunk(e), saved);  // a second GetChunk serialises again

    AaxInstance other;
    other.Initialize();
    ZAaxHostChunk chunk = ZAaxHostChunk::Of(saved, ZAudioPluginAAXAdapter::kStateChunkId);
    EXPECT_EQ(other.effect->SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, chunk.Get()), AAX_SUCCESS);
    // Saving from the second instance must give back identical bytes, so nothing is lost or
    // reordered on the way through a load.
    EXPECT_EQ(SaveAaxChunk(*other.effect), saved);

    // Damaged chunks are refused and leave the state byte for byte as it was.
    e.SetParameterNormalizedValue("1", 0.7);
    // The live state now holds 0.7 while the chunks to be damaged hold 0.3. A refused chunk that
    // had been applied in part would therefore show in this comparison.
    const std::vector<uint8_t> before = SaveAaxChunk(e);
    auto refuse = [&](const std::vector<uint8_t>& bytes, const std::string& what)
    {
        ZAaxHostChunk damaged = ZAaxHostChunk::Of(bytes, ZAudioPluginAAXAdapter::kStateChunkId);
        const AAX_Result result = e.SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, damaged.Get());
        if (result == AAX_SUCCESS)
            return;  // a flip the document format cannot tell from a valid state
        EXPECT_EQ(result, AAX_ERROR_INCORRECT_CHUNK_SIZE) << what;
        ASSERT_EQ(SaveAaxChunk(e), before) << what;
    };
    // Tries each proper prefix, from no bytes at all to one byte short of the whole chunk.
    for (size_t n = 0; n < saved.size(); ++n)
    {
        refuse(std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(n)), "prefix " + std::to_string(n));
        // Repeated outside the helper because the helper returns early when a chunk is accepted.
        // This check holds in that case too, so no prefix may change the state.
        EXPECT_EQ(SaveAaxChunk(e), before);
    }
    // The fixed seed repeats the same 200 flips on each run, so a reported round number can be
    // reproduced.
    std::mt19937 random(68);
    for (int32_t round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> flipped = saved;
        // Flips one bit of one byte; the length stays right, so the content alone has to give the
        // damage away.
        flipped[random() % flipped.size()] ^= uint8_t(1u << (random() % 8));
        ZAaxHostChunk damaged = ZAaxHostChunk::Of(flipped, ZAudioPluginAAXAdapter::kStateChunkId);
        // Some flips give another valid state and are accepted. The other branch then loads the
        // earlier state again, because later rounds compare against it.
        if (e.SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, damaged.Get()) != AAX_SUCCESS)
        {
            ASSERT_EQ(SaveAaxChunk(e), before) << "round " << round;
        }
        else
            e.SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, ZAaxHostChunk::Of(before, 0).Get());
    }
    // Header fields: a negative or oversized length, another chunk's id.
    ZAaxHostChunk header = ZAaxHostChunk::Of(saved, ZAudioPluginAAXAdapter::kStateChunkId);
    // The payload is intact in these cases, so a refusal can come from the header alone.
    header.Get()->fSize = -1;
    EXPECT_EQ(e.SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, header.Get()), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    // One byte over the limit, and more than the chunk really carries, so the length has to be
    // judged before any data is read by it.
    header.Get()->fSize = int32_t(ZAudioPluginAAXAdapter::kMaxStateBytes + 1);
    EXPECT_EQ(e.SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, header.Get()), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    // Built afresh to restore a correct length, which leaves the foreign id as the one thing
    // wrong. It is refused with the same code as a bad length.
    header = ZAaxHostChunk::Of(saved, FourCC('e', 'l', 'c', 'k'));
    EXPECT_EQ(e.SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, header.Get()), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ(SaveAaxChunk(e), before);
}

// Runs a warm-up block, then a block with a note and a moving transport under the real-time probe,
// and a third with the transport's fallbacks. Each block is checked through the adapter's playback
// info and the plug-in's record of notes.
TEST(AAXAdapter, ProcessesMIDIAndTransportWithoutAllocating)
{
    AaxInstance instance;
    instance.Initialize();
    std::vector<float> l = AaxNoise(512, 1), r = AaxNoise(512, 2), ol(512), or_(512);
    instance.Process(l, r, ol, or_);  // the first block prepares what is lazy
    instance.context.midiIn.packets.reserve(4);
    // A three-byte note-on at sample 100 of the block: note 60 with velocity 100.
    instance.context.midiIn.packets.push_back({100, 3, {0x90, 60, 100, 0}, false});
    // Reserved ahead because the plug-in's echo is appended to this vector inside the probed call,
    // where growth of the test's own storage would count as an allocation.
    instance.context.midiOut.posted.reserve(16);
    // At 960000 ticks to a quarter note this is position 2.0. With three quarters to a bar the
    // current bar still begins at 0.0.
    instance.transport.ticks = 1920000;
    instance.transport.numerator = 3;
    instance.transport.playing = true;
    instance.transport.tempo = 96.0;
    instance.transport.sample = 4800;
    EXPECT_REALTIME_SAFE(instance.Process(l, r, ol, or_));
    // A reference, so the checks after the next block read the same object and need that block to
    // have overwritten it.
    ZPlaybackInfo& info = instance.Adapter().GetPlaybackInfo();
    EXPECT_EQ(info.position, 2.0);
    EXPECT_EQ(info.barStart, 0.0);
    EXPECT_EQ(info.numerator, 3);
    EXPECT_EQ(info.tempo, 96.0);
    EXPECT_EQ(info.flags & 1, 1);
    // Looping has not been switched on yet, and -1 stands for no loop.
    EXPECT_EQ(info.loopStart, -1.0);
    ASSERT_EQ(instance.Plugin().noteCount.load(), 1);
    EXPECT_EQ(instance.Plugin().notes[0].offset, 100);
    EXPECT_EQ(instance.Plugin().notes[0].note, 60);
    ASSERT_EQ(instance.context.midiOut.posted.size(), 1u);  // the plug-in's echo
    // The echo keeps the sample offset of the note that came in, 100, so timing inside the block
    // survives both directions.
    EXPECT_EQ(instance.context.midiOut.posted[0].mTimestamp, 100u);
    EXPECT_EQ(instance.context.midiOut.posted[0].mLength, 4u);

    // Cleared so that the note is not delivered a second time.
    instance.context.midiIn.packets.clear();
    // Position 4.0. With the fallback of four quarters to a bar, the second bar starts exactly
    // here, hence the bar start of 4.0 below.
    instance.transport.ticks = 4 * 960000;
    instance.transport.numerator = 0;  // a meter the host cannot give: 4/4
    // A failing sample position must come out as -1, not as the 4800 left from the block before.
    instance.transport.sampleFails = true;
    instance.transport.looping = true;
    // Loop points are converted like the position: 960000 ticks become 1.0 and 1920000 become 2.0.
    instance.transport.loopStart = 960000;
    instance.transport.loopEnd = 2 * 960000;
    instance.Process(l, r, ol, or_);
    EXPECT_EQ(info.barStart, 4.0);
    EXPECT_EQ(info.numerator, 4);
    EXPECT_EQ(info.samplePosition, -1);
    EXPECT_EQ(info.loopStart, 1.0);
    EXPECT_EQ(info.loopEnd, 2.0);
}

TEST(AAXAdapter, CopesWithTheOrdersAHostMayUse)
{
    // Values and state set before the host initialises, state set before the first block: the same output as
    // an instance set up in the usual order.
    std::vector<float> l = AaxNoise(1024, 3), r = AaxNoise(1024, 4);
    std::vector<uint8_t> state;
    {
        // The source lives in its own scope and is gone before the others are made, so its saved
        // bytes are all that is carried over.
        AaxInstance source;
        source.Initialize();
        source.effect->SetParameterNormalizedValue("1", 0.8);
        state = SaveAaxChunk(*source.effect);
    }
    // Renders one block and appends the right channel to the left, so a single comparison covers
    // both.
    auto render = [&](AaxInstance& instance)
    {
        std::vector<float> ol(l.size()), or_(l.size()), li = l, ri = r;
        instance.Process(li, ri, ol, or_);
        ol.insert(ol.end(), or_.begin(), or_.end());
        return ol;
    };
    AaxInstance usual;
    usual.Initialize();
    ASSERT_EQ(usual.effect->SetChunk(ZAudioPluginAAXAdapter::kStateChunkId,
                                     ZAaxHostChunk::Of(state, ZAudioPluginAAXAdapter::kStateChunkId).Get()),
              AAX_SUCCESS);
    AaxInstance early;
    // Both the value and the state arrive before Initialize, which must keep them and not go back
    // to defaults.
    early.effect->SetParameterNormalizedValue("1", 0.8);
    ASSERT_EQ(early.effect->SetChunk(ZAudioPluginAAXAdapter::kStateChunkId,
                                     ZAaxHostChunk::Of(state, ZAudioPluginAAXAdapter::kStateChunkId).Get()),
              AAX_SUCCESS);
    early.Initialize();
    double value = 0;
    early.effect->GetParameterNormalizedValue("1", &value);
    EXPECT_NEAR(value, 0.8, 1e-6);
    // Compared sample for sample. Each instance renders its first block here, so no earlier audio
    // can colour the result.
    EXPECT_EQ(render(early), render(usual));
}

// ---- Side-chain and AudioSuite ----

namespace
{
// The test plug-in's instances made while this lives take a side-chain port.
struct AaxSideChainPorts
{
    // The setting is static and applies to plug-ins made afterwards, so this object has to exist
    // before the instance or the description is made.
    AaxSideChainPorts() { ZTestReverbPlugin::nextInputPorts = 2; }
    // Puts one port back on each way out of a test, a failed ASSERT included, so the setting does
    // not leak into later tests.
    ~AaxSideChainPorts() { ZTestReverbPlugin::nextInputPorts = 1; }
};

// Runs one block with the main channels, then the side-chain channel, in the host's input array.
void AaxProcessWithKey(AaxInstance& instance, std::vector<float*>& pointers, std::vector<float>& ol,
                       std::vector<float>& or_)
{
    // The block length comes from the left output, so each input channel must hold at least that
    // many samples.
    float* out[2] = {ol.data(), or_.data()};
    void* fields = const_cast<void**>(instance.context.Fields(pointers.data(), out, int32_t(ol.size())));
    ZAAXProcessCallback(&fields, &fields + 1);
}
}

TEST(AAXAdapter, DescribesTheSideChainOfAPluginWithTwoInputPorts)
{
    // Must come before the description is requested, since the side-chain field is declared from
    // the plug-in's port count.
    const AaxSideChainPorts ports;
    ZAaxCollection collection;
    ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
    const ZAaxEffectDescription& effect = *collection.effects["Aurovane"];
    ASSERT_EQ(effect.components.size(), 3u);
    for (const ZAaxComponentDescription* c : effect.components)
    {
        // Asserted first because at() below throws when the field is missing.
        ASSERT_EQ(c->fields.count(kAAXFieldSideChainIn), 1u);
        EXPECT_EQ(c->fields.at(kAAXFieldSideChainIn), "side-chain");
    }
    // Each component is found by its AudioSuite type id as well as by its native one.
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(effect.FindComponent(AAX_eProperty_PlugInID_AudioSuite, 0x32353F2Bu + k),
                  effect.FindComponent(AAX_eProperty_PlugInID_Native, FourCC('T', 'L', 'W', 'B') + k));
    // Positions run from 0 to 2, so +3 is the first id without a component. The lookup must answer
    // null and not the nearest match.
    EXPECT_EQ(effect.FindComponent(AAX_eProperty_PlugInID_AudioSuite, 0x32353F2Bu + 3), nullptr);
}

TEST(AAXAdapter, SideChainReachesThePluginsSideChainPort)
{
    const AaxSideChainPorts ports;
    const int32_t n = 256;
    const std::vector<float> key = AaxNoise(static_cast<size_t>(n), 7), silent(static_cast<size_t>(n), 0.0f);
    // The index counts channels in the host's input array from 0. Stereo mains take 0 and 1, so
    // the key sits at 2; a mono main takes 0, so the key sits at 1. The last three rows must give
    // silence: the field is missing, or the index lies outside the channels that belong to the
    // block.
    const struct
    {
        const char* what;
        uint32_t inputFormat;
        bool declared;
        int32_t index;
        bool heard;
    } cases[] = {
        {"stereo, key after the main channels", AAX_eStemFormat_Stereo, true, 2, true},
        {"mono to stereo, key after the main channel", AAX_eStemFormat_Mono, true, 1, true},
        {"no side-chain field", AAX_eStemFormat_Stereo, false, 2, false},
        {"index past the delivered channels", AAX_eStemFormat_Stereo, true, 3, false},
        {"negative index", AAX_eStemFormat_Stereo, true, -1, false},
    };
    for (const auto& row : cases)
    {
        AaxInstance instance;
        // Confirms that the port setting reached this instance; without a second port the silent
        // rows would pass for the wrong reason.
        ASSERT_EQ(instance.Plugin().GetInputPortCount(), 2) << row.what;
        instance.controller.inputFormat = row.inputFormat;
        instance.Initialize();
        // The dry path silenced: the output is the side-chain alone.
        const std::string gain = std::to_string(instance.Plugin().FindParameterIndex(ZString("Gain")));
        instance.effect->SetParameterNormalizedValue(gain.c_str(), 0.0);
        instance.context.sideChain = row.declared;
        instance.context.sideChainIndex = row.index;
        const int32_t mains = StemChannelCount(row.inputFormat);
        std::vector<std::vector<float>> in;
        for (int32_t c = 0; c < mains; ++c)
            in.push_back(AaxNoise(size_t(n), uint32_t(20 + c)));
        in.push_back(key);
        // Spare channels a wrong index could reach: they must never be heard.
        in.push_back(std::vector<float>(size_t(n), 0.25f));
        // For stereo mains the array now holds the mains at 0 and 1, the key at 2 and spares at 3
        // and 4. The row with index 3 points at a spare, so reading it would put 0.25 in the
        // output where silence is expected.
        in.push_back(std::vector<float>(size_t(n), 0.25f));
        std::vector<float*> pointers;
        for (auto& channel : in)
            pointers.push_back(channel.data());
        std::vector<float> ol(static_cast<size_t>(n)), or_(static_cast<size_t>(n));
        AaxProcessWithKey(instance, pointers, ol, or_);  // the first block prepares what is lazy
        EXPECT_REALTIME_SAFE(AaxProcessWithKey(instance, pointers, ol, or_));
        // This is the output of the second block. With the gain at 0 the key has to arrive sample
        // for sample in both channels, or not at all.
        EXPECT_EQ(ol, row.heard ? key : silent) << row.what;
        EXPECT_EQ(or_, row.heard ? key : silent) << row.what;
    }
}

TEST(AAXAdapter, AudioSuiteRendersAClipLikeTheRealTimeComponent)
{
    // An AudioSuite host makes an instance of the component its type id names, says it renders offline and
    // processes the clip in its own block size; the real-time component hears it in small blocks.
    ZAaxCollection collection;
    ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
    ZAaxEffectDescription& effect = *collection.effects["Aurovane"];
    // Position 2 is the stereo to stereo component.
    ZAaxComponentDescription* suite = effect.FindComponent(AAX_eProperty_PlugInID_AudioSuite, 0x32353F2Bu + 2);
    ASSERT_NE(suite, nullptr);
    // The description keeps its procedures as untyped pointers under an id, so the pointer is cast
    // back to the create signature before use.
    auto create = reinterpret_cast<AAX_CreateProc>(effect.procedures[kAAX_ProcPtrID_Create_EffectParameters]);
    const int32_t frames = 9000;
    const std::vector<float> l = AaxNoise(size_t(frames), 31), r = AaxNoise(size_t(frames), 32);
    // Renders the whole clip through a new instance with the same two parameter values, so the
    // three results differ in mode and block size alone. The channels are joined for one
    // comparison.
    auto render = [&](bool offline, int32_t block)
    {
        AaxInstance instance(static_cast<AAX_CEffectParameters*>(create()));
        instance.Initialize();
        instance.effect->SetParameterNormalizedValue("1", 0.6);
        instance.effect->SetParameterNormalizedValue("2", 0.05);
        if (offline)
            instance.effect->NotificationReceived(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0);
        // The mode takes effect at the next block, on the render thread.
        EXPECT_FALSE(instance.Plugin().IsOffline());
        std::vector<float> ol(static_cast<size_t>(frames)), or_(static_cast<size_t>(frames));
        for (int32_t done = 0; done < frames; done += block)
        {
            // The last block may be short: 9000 frames in blocks of 4096 give 4096, 4096 and 808,
            // and blocks of 128 end with 40.
            const int32_t m = std::min(block, frames - done);
            // The clip is shared by all three renders, so the comparison depends on the process
            // call leaving its input as it was.
            float* in[2] = {const_cast<float*>(l.data()) + done, const_cast<float*>(r.data()) + done};
            float* out[2] = {ol.data() + done, or_.data() + done};
            void* fields = const_cast<void**>(instance.context.Fields(in, out, m));
            // The first offline block is left out of the probe, because it is the one in which the
            // mode switches. Later blocks must not allocate even offline.
            if (offline && done > 0)
            {
                EXPECT_REALTIME_SAFE(suite->process(&fields, &fields + 1));
            }
            else
                suite->process(&fields, &fields + 1);
            EXPECT_EQ(instance.Plugin().IsOffline(), offline);
        }
        if (offline)
        {
            // Leaving offline mode is announced the same way and also waits for a block. The short
            // run of silence supplies that block in buffers of its own, so the rendered clip is
            // untouched.
            instance.effect->NotificationReceived(AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0);
            // Online again from the next block on.
            std::vector<float> silence(64, 0.0f), left(64), right(64);
            float* in[2] = {silence.data(), silence.data()};
            float* out[2] = {left.data(), right.data()};
            void* fields = const_cast<void**>(instance.context.Fields(in, out, 64));
            suite->process(&fields, &fields + 1);
            EXPECT_FALSE(instance.Plugin().IsOffline());
        }
        ol.insert(ol.end(), or_.begin(), or_.end());
        return ol;
    };
    const std::vector<float> live = render(false, 128);
    // Exact equality: neither the offline mode nor the way the clip is cut into blocks may alter a
    // sample.
    EXPECT_EQ(render(true, 4096), live);
    EXPECT_EQ(render(true, 1000), live);
}

// ---- Through the product module's exports ----

namespace
{
// Opens the built product and looks up its registration export. If opening or the lookup fails,
// the pointer stays null and the test has to check it before calling.
struct AaxModule
{
    AaxModule()
    {
        loaded = library.Open(AUROVANE_PRODUCT_PLUGIN, true);
        if (!loaded)
            return;
        registerPlugin = reinterpret_cast<AAX_Result (*)(AAX_ICollection*)>(library.FindSymbol("ACFRegisterPlugin"));
    }
    platform::ZDynamicLibrary library;
    bool loaded = false;
    AAX_Result (*registerPlugin)(AAX_ICollection*) = nullptr;
};
}

TEST(AAXModule, HostsTheProductLikeItsVST3Face)
{
    // Declared first and therefore destroyed last. The effect is deleted by code inside this
    // library, which must still be loaded at that moment.
    AaxModule module;
    ASSERT_TRUE(module.loaded) << module.library.GetError();
    ASSERT_NE(module.registerPlugin, nullptr);
    ZAaxCollection collection;
    ASSERT_EQ(module.registerPlugin(&collection), AAX_SUCCESS);
    ASSERT_EQ(collection.effects.count("Aurovane"), 1u);
    ZAaxEffectDescription& effect = *collection.effects["Aurovane"];
    ASSERT_EQ(effect.components.size(), 3u);
    // The process procedure as the library calls it: through the pointer the registration gave.
    const AAX_CProcessProc process = effect.components[0]->process;
    ASSERT_NE(process, nullptr);
    for (const ZAaxComponentDescription* c : effect.components)
    {
        // The size is asserted before the two nodes are indexed.
        ASSERT_EQ(c->midiNodes.size(), 2u);  // MIDI in, and out for the arpeggiator's notes
        EXPECT_EQ(c->midiNodes[0].type, AAX_eMIDINodeType_LocalInput);
        EXPECT_EQ(c->midiNodes[0].name, "Aurovane");
        EXPECT_EQ(c->midiNodes[1].type, AAX_eMIDINodeType_LocalOutput);
        EXPECT_EQ(c->fields.count(kAAXFieldSideChainIn), 0u);
    }
    auto create = reinterpret_cast<AAX_CreateProc>(effect.procedures[kAAX_ProcPtrID_Create_EffectParameters]);
    ASSERT_NE(create, nullptr);
    AaxInstance aax(static_cast<AAX_CEffectParameters*>(create()));
    ASSERT_NE(aax.effect, nullptr);
    aax.Initialize();

    // The VST 3 entry points, under the names used on Linux, come from the same opened library, so
    // both faces run from one binary.
    platform::vst3::ModuleEntryPoints entry;
    entry.moduleEntry = reinterpret_cast<bool (*)(void*)>(module.library.FindSymbol("ModuleEntry"));
    entry.moduleExit = reinterpret_cast<bool (*)()>(module.library.FindSymbol("ModuleExit"));
    entry.getPluginFactory =
        reinterpret_cast<platform::vst3::IPluginFactory* (*)()>(module.library.FindSymbol("GetPluginFactory"));
    platform::vst3::HostedPlugin vst3;
    ASSERT_TRUE(vst3.Open(entry, "", 48000, 512, false)) << vst3.GetError();

    // The public parameters: names, steps, defaults and texts as the VST 3 face shows them.
    int32_t count = 0;
    aax.effect->GetNumberOfParameters(&count);
    // The 41 public parameters and the bypass. The loop below compares the first 41 by index,
    // which is also the VST 3 index.
    EXPECT_EQ(count, 41 + 1);
    for (int32_t i = 0; i < 41; ++i)
    {
        platform::vst3::ParameterInfo info{};
        ASSERT_TRUE(vst3.GetParameterInfo(i, info));
        const std::string id = std::to_string(i);
        std::string name;
        aax.effect->GetParameterNameOfLength(id.c_str(), &name, 128);
        std::string title;
        // Titles are UTF-16 and are reduced to ASCII for the comparison. A character outside ASCII
        // would become '?' and fail the name check.
        for (char16_t c : std::u16string(reinterpret_cast<const char16_t*>(info.title)))
            title += char(c < 0x80 ? c : '?');
        EXPECT_EQ(name, title) << i;
        double defaultValue = -1;
        aax.effect->GetParameterDefaultNormalizedValue(id.c_str(), &defaultValue);
        EXPECT_EQ(defaultValue, info.defaultNormalizedValue) << i;
        int32_t steps = 0;
        aax.effect->GetParameterNumberOfSteps(id.c_str(), &steps);
        // VST 3 counts the steps between values and AAX the values themselves: a switch has a step
        // count of 1 there and 2 steps here. A step count of 0 means a continuous parameter, for
        // which nothing is compared.
        if (info.stepCount > 0)
        {
            EXPECT_EQ(steps, info.stepCount + 1) << i;
        }
        for (double v : {0.0, 0.25, 0.5, 1.0})
        {
            std::string text;
            aax.effect->GetParameterStringFromValue(id.c_str(), v, &text, 128);
            std::string expected;
            for (char16_t c : vst3.GetParameterText(platform::vst3::ParamID(i), v))
                expected += char(c < 0x80 ? c : '?');
            // Here a '?' marks a text with a character outside ASCII that the reduction could not
            // keep, so that text is skipped.
            if (expected.find('?') == std::string::npos)
            {
                EXPECT_EQ(text, expected) << i << " at " << v;
            }
        }
    }

    // The same input, state and automation render the same samples.
    aax.effect->SetParameterNormalizedValue("3", 0.7);
    // The same index and value go to both faces before the state is saved, so both have seen the
    // same automation.
    vst3.SetParameter(3, 0.7);
    std::vector<uint8_t> state = SaveAaxChunk(*aax.effect);
    // The bytes of the AAX chunk are loaded by the VST 3 face as they are, and then by the AAX
    // instance too. Both start the render from one state, which requires a common state format.
    ASSERT_TRUE(vst3.SetState(state));
    ZAaxHostChunk chunk = ZAaxHostChunk::Of(state, ZAudioPluginAAXAdapter::kStateChunkId);
    ASSERT_EQ(aax.effect->SetChunk(ZAudioPluginAAXAdapter::kStateChunkId, chunk.Get()), AAX_SUCCESS);
    aax.controller.sampleRate = 48000.0f;
    // All eight blocks run through the same two instances with new noise for each, so whatever the
    // reverb carries from block to block is compared as well.
    for (int32_t block = 0; block < 8; ++block)
    {
        std::vector<float> l = AaxNoise(512, uint32_t(10 + block)), r = AaxNoise(512, uint32_t(40 + block));
        std::vector<float> al(512), ar(512), vl(512), vr(512);
        float* in[2] = {l.data(), r.data()};
        float* vout[2] = {vl.data(), vr.data()};
        vst3.Process(in, vout, 512);
        std::vector<float> l2 = l, r2 = r;
        float* ain[2] = {l2.data(), r2.data()};
        float* aout[2] = {al.data(), ar.data()};
        void* fields = const_cast<void**>(aax.context.Fields(ain, aout, 512));
        process(&fields, &fields + 1);
        // Stops at the first block that differs, since a difference in a reverb would run on into
        // the blocks after it.
        ASSERT_EQ(al, vl) << "block " << block;
        ASSERT_EQ(ar, vr) << "block " << block;
    }
    // Saved again, the chunk is the one the VST 3 face saves.
    std::vector<uint8_t> vstate;
    ASSERT_TRUE(vst3.GetState(vstate));
    // Taken after the audio has run, so processing must not have moved the saved state of one face
    // away from the other.
    EXPECT_EQ(SaveAaxChunk(*aax.effect), vstate);
    // Closed explicitly while the library is still open.
    vst3.Close();
}
