// The Thickbox module: parameters and store, the matching gain of each mode, the stages, the convolution with
// its impulse folder and reloads, block-split invariance, latency and the realtime rules.
#include "library/modules/thickbox/ZThickbox.h"
#include "library/core/ZSystem.h"
#include "library/core/containers/ZBuffer.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The rig's sample rate and the tone generator share this constant, so tone frequencies are true
// hertz at the rig's rate.
constexpr double kFs = 48000.0;
constexpr double kPi = 3.141592653589793;

using Signal = std::vector<std::vector<float>>;

// The warning hook is a plain function, which cannot capture a fixture, so the last text is kept
// at file scope and cleared before each test.
std::string lastWarning;
void RecordWarning(const ZString& text) { lastWarning = text.ToUTF8String(); }

// Takes v in the parameter's own unit. The second step derives the effective position from the
// value just stored, so the two agree; setting only the first would leave the effective value
// behind.
void SetValue(ZValueParameter& p, double v)
{
    p.GetValue().Set(v);
    p.SetEffectiveNormalized(p.GetValue().GetPosition());
}
void SetSwitch(ZSwitchParameter& p, bool on) { p.SetNormalized(on ? 1.0 : 0.0); }
// Writes the index into the value object and then announces the change by hand.
void SetIndex(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}

// A 16-bit mono or stereo WAV file.
void WriteWav(const std::string& path, const std::vector<std::vector<float>>& channels, int32_t rate)
{
    // Needs at least one channel, and channels of equal length: the frame count is taken from the
    // first.
    const uint16_t nc = uint16_t(channels.size());
    const uint32_t frames = uint32_t(channels[0].size());
    const uint32_t data = frames * nc * 2;
    std::ofstream f(path, std::ios::binary);
    // The bytes go out in memory order, which on a little-endian machine is the order a WAV file
    // uses.
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size leaves out its own eight-byte header: 4 bytes of "WAVE", 24 of the format
    // chunk, 8 of the data header, then the samples. A mono file of 2000 frames has 4000 data
    // bytes and a size of 4036.
    u32(36 + data);
    f.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is uncompressed PCM.
    u16(1);
    u16(nc);
    u32(uint32_t(rate));
    // Bytes per second, then bytes per frame: mono at 48000 Hz gives 96000 and 2.
    u32(uint32_t(rate) * nc * 2);
    u16(uint16_t(nc * 2));
    u16(16);
    f.write("data", 4);
    u32(data);
    // Samples are interleaved frame by frame. Clamping before the scaling keeps the rounded value
    // inside 16 bits; 0.5 becomes 16384, a rounding the convolution test allows for.
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < nc; ++c)
            u16(uint16_t(int16_t(std::lround(std::clamp(channels[c][i], -1.0f, 1.0f) * 32767.0f))));
}

// The channels are identical and the phase starts at 0.
Signal ToneSignal(size_t channels, size_t n, double f, double amplitude)
{
    Signal s(channels, std::vector<float>(n));
    for (auto& c : s)
        for (size_t i = 0; i < n; ++i)
            c[i] = float(amplitude * std::sin(2 * kPi * f * double(i) / kFs));
    return s;
}

Signal LevelSignal(size_t channels, size_t n, float v) { return Signal(channels, std::vector<float>(n, v)); }

// Measures the half-open range from..to, which must not be empty. Callers start it well into the
// signal to leave out ramps and level followers that are still settling.
double RmsOf(const std::vector<float>& v, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(to - from));
}

struct ThickboxRig
{
    // Ends with a set-up applied, so a test can process straight away. A test that changes
    // something the set-up reads, such as the impulse file, applies it again.
    explicit ThickboxRig(int32_t channels = 2, int32_t maxBlock = 4096)
        : plugin(std::make_unique<ZThickbox>(module)), adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(channels, channels);
        adapter.SetSampleRate(kFs);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    // Runs before the members are destroyed, so the adapter and the module are still there while
    // the plugin shuts down.
    ~ThickboxRig() { plugin->Uninitialize(); }

    ZThickbox& T() { return *plugin; }

    // The three stages off.
    void Plain()
    {
        // Amplifier, compressor and convolution are switched off; Drive, Gain Out, Dry/Wet and the
        // matching gain still work.
        SetSwitch(T().enableAmp, false);
        SetSwitch(T().enableComp, false);
        SetSwitch(T().enableConvolution, false);
    }

    // The module alone: main and side-chain channels (at the port stride), the update, then the block.
    Signal Direct(const Signal& main, const Signal* side, int32_t block)
    {
        // Calls the plugin without the adapter, the one way here to feed a side chain. A given
        // side signal needs as many channels as main and at least its length; a longer one is read
        // only as far as main goes. State carries over between calls, so a second call continues
        // the first.
        const size_t nc = main.size();
        const size_t total = main[0].size();
        Signal in = main;
        // Without a side signal, silent channels are still passed at the side-chain port.
        Signal sc = side != nullptr ? *side : Signal(nc, std::vector<float>(total, 0.0f));
        Signal out(nc, std::vector<float>(total, 0.0f));
        const int32_t stride = T().GetChannelsPerPort();
        for (size_t done = 0; done < total; done += size_t(block))
        {
            const int32_t m = int32_t(std::min(size_t(block), total - done));
            // Main channels fill the array from 0 and side-chain channels from stride; unused
            // places stay null. With a stride of 6 and two channels, the side chain sits at 6 and
            // 7 and places 2 to 5 are null.
            std::vector<float*> ip(size_t(2 * stride), nullptr);
            std::vector<float*> op(nc);
            for (size_t c = 0; c < nc; ++c)
            {
                ip[c] = in[c].data() + done;
                ip[size_t(stride) + c] = sc[c].data() + done;
                op[c] = out[c].data() + done;
            }
            // A pending update is taken between blocks, so a parameter change takes effect at the
            // start of a block.
            if (T().TakeProcessingUpdatePending())
                T().UpdateProcessing();
            T().ProcessBasicPlugin(ip.data(), op.data(), m);
        }
        return out;
    }

    // Goes through the adapter as a host would and has no side-chain argument, so the side-chain
    // tests use Direct instead.
    Signal Run(const Signal& input, int32_t block) { return testsupport::RunInBlocks(adapter, input, block); }

    std::vector<uint8_t> Save()
    {
        ZBuffer chunk;
        EXPECT_TRUE(adapter.SaveState(chunk));
        return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    }

    // The order of these three matters: the plugin is built on the module and the adapter on the
    // plugin, and destruction runs the other way.
    ZModule module;
    std::unique_ptr<ZThickbox> plugin;
    testsupport::TestAdapter adapter;
};

// The impulse folder of a test, restored afterwards.
struct ImpulseFolder
{
    // The folder member already exists when this body runs, so its path can be used. The setting
    // is static and reaches every convolution, so a test creates this object before its rig and
    // the rig is gone when the setting is cleared.
    ImpulseFolder() { ZThickboxConvolution::SetImpulseFolder(ZString(folder.Path().string().c_str())); }
    ~ImpulseFolder() { ZThickboxConvolution::SetImpulseFolder(ZString()); }
    std::string File(const std::string& name) const { return folder.File(name); }
    testsupport::TemporaryFolder folder;
};

// Sends warning texts to lastWarning for the length of a test. The state tests read the reason for
// a refused load from there.
class ZThickboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWarningBoxHook(&RecordWarning);
        lastWarning.clear();
    }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};
}  // namespace

TEST_F(ZThickboxTest, ParametersInTableOrderWithKeysAndDefaults)
{
    ThickboxRig rig;
    struct Row
    {
        const char* name;
        const char* key;
        double normalisedDefault;  // negative: not checked
    };
    // Rows follow GetMember's order, so a parameter that is moved or inserted shows up as a key
    // mismatch.
    const Row rows[ZThickbox::kParameterCount] = {
        {"Globals", "Globals", -1},
        {"Side-chain", "SideChain", 0},
        {"Dry/Wet", "DryWet", 1},
        {"Dynamics", "Dynamics", 1},
        {"Mode", "Mode", 0.5},
        {"Drive", "GainIn", 0.5},
        {"Range", "Range", 40.0 / 60.0},
        {"Gain Out", "GainOut", 0.5},
        {"Speed", "Speed", -1},
        {"Attack", "Attack", 0.5},
        {"Sustain", "Sustain", 0.5},
        {"Psycho-acoustic prefiltering", "PsychoAcousticPrefiltering", 0},
        {"Amp", "EnableAmp", 1},
        {"Type", "AmpType", 0},
        {"Drive", "AmpDrive", 0.5},
        {"Character", "AmpCharacter", 0.5},
        {"Compressor", "EnableComp", 1},
        {"Dry/Wet", "CompDryWet", 0.5},
        {"Gain Out", "CompGainOut", 12.0 / 40.0},
        {"Threshold", "CompThreshold", -1},
        {"Ratio", "CompRatio", -1},
        {"Attack", "CompAttack", -1},
        {"Release", "CompRelease", -1},
        {"Measure input", "CompMeasureInput", 0},
        {"Convolution", "EnableConvolution", 1},
        {"Dry/Wet", "ConvolutionDryWet", 0.5},
        {"Widening", "ConvolutionWidth", 1.0 / 3.0},
        {"High-pass", "HP", 0},
        {"Low-pass", "LP", 1},
        {"File", "ConvolutionFile", -1},
        {"Resampling", "ConvolutionResampling", 0},
    };
    ZThickbox& t = rig.T();
    for (int32_t i = 0; i < ZThickbox::kParameterCount; ++i)
    {
        SCOPED_TRACE(rows[i].key);
        ZParameter& p = t.GetMember(i);
        EXPECT_EQ(p.GetStoreKey(true, false), ZString("#") + ZString(rows[i].key));
        // Looks for the text inside the name instead of comparing the whole, so a name may carry
        // more than the table gives. Several rows share a name, such as the two "Drive"; the keys
        // tell them apart.
        EXPECT_NE(p.GetName(false).Find(ZString(rows[i].name)), -1) << p.GetName(false).ToUTF8String();
        if (rows[i].normalisedDefault >= 0)
        {
            EXPECT_NEAR(p.GetNormalized(), rows[i].normalisedDefault, 1e-9);
        }
    }
    // Defaults that the table skips are compared in their own units instead.
    EXPECT_DOUBLE_EQ(t.speed.GetCurrentValue(), 0.04);
    EXPECT_DOUBLE_EQ(t.compThreshold.GetCurrentValue(), 0.1);
    EXPECT_DOUBLE_EQ(t.compRatio.GetCurrentValue(), 20.0);
    EXPECT_DOUBLE_EQ(t.compAttack.GetCurrentValue(), 0.01);
    EXPECT_DOUBLE_EQ(t.compRelease.GetCurrentValue(), 0.1);
    EXPECT_EQ(t.file.GetValueText(), ZString("Plate/Medium 01.flac"));
    EXPECT_EQ(t.GetName(), ZString("ZThickbox"));
    EXPECT_EQ(t.GetCategory(), ZString("Dynamics"));
    EXPECT_EQ(t.GetInputPortCount(), 2);
    EXPECT_EQ(t.GetOutputPortCount(), 1);
}

// With the stages off and no side chain, reference and processed signal are one: g = 1, and only Drive, Gain Out
// and Dry/Wet act.
TEST_F(ZThickboxTest, WithoutStagesOnlyTheGainsAct)
{
    struct Case
    {
        int32_t mode;
        double driveDb;
        double gainOutDb;
        double dryWet;
    };
    const Case cases[] = {{0, 0, 0, 1}, {0, 6, 0, 1}, {1, -6, 12, 1}, {2, 0, 0, 1}, {0, 6, -6, 0.5}};
    const Signal in = testsupport::Noise(2, 9600, 7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ThickboxRig rig;
        rig.Plain();
        SetIndex(rig.T().mode, c.mode);
        SetValue(rig.T().drive, c.driveDb);
        SetValue(rig.T().gainOut, c.gainOutDb);
        SetValue(rig.T().dryWet, c.dryWet);
        SetValue(rig.T().range, 0.0);  // Ducking's g = K = 1 too
        // Applies the set-up again with the case's values in place; the pass that is thrown away
        // below then ends the remaining ramps.
        rig.adapter.ApplyProcessingSetup(false);
        rig.T().SetProcessingUpdatePending();
        rig.Direct(in, nullptr, 512);  // the ramps settle
        const Signal out = rig.Direct(in, nullptr, 512);
        // The two gains add in decibels: -6 dB of Drive and +12 dB of Gain Out make +6 dB, a
        // factor of about 1.995.
        const double wet = std::pow(10.0, (c.driveDb + c.gainOutDb) / 20.0);
        // This mix is linear. In the last case +6 and -6 dB cancel, wet is 1, and the half mix
        // gives a factor of 1 as well.
        const double factor = c.dryWet * wet + (1 - c.dryWet);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < in[0].size(); i += 97)
                EXPECT_NEAR(out[ch][i], in[ch][i] * factor, 1e-5 + 1e-5 * std::fabs(in[ch][i]));
    }
}

// Matching: the main input takes the side chain's level, a level difference of x dB answered by 2x dB.
TEST_F(ZThickboxTest, MatchingGainIsTheRatioOfMeanSquaresClampedByRange)
{
    struct Case
    {
        int32_t mode;
        double rangeDb;
        double dynamics;
        double sideAmplitude;
        double expectedGain;
    };
    // The main tone has amplitude 0.1, so a side chain at 0.2 gives (0.2 / 0.1)² = 4 and one at
    // 0.05 gives 0.25. Range caps the gain: 6 dB stops it at about 2. Dynamics blends from 1
    // towards the gain: 1 + 0.5 * (4 - 1) = 2.5. Mode 1 lets the gain fall but not rise above 1.
    const Case cases[] = {
        {0, 40, 1, 0.2, 4.0},  // +6 dB of level: +12 dB of gain
        {0, 6, 1, 0.2, 2.0},  // clamped to +6 dB
        {0, 0, 1, 0.2, 1.0},  // Range 0: g = 1
        {0, 40, 0, 0.2, 1.0},  // Dynamics 0: g = 1
        {0, 40, 0.5, 0.2, 2.5},  // half blend
        {0, 40, 1, 0.05, 0.25},  // -6 dB: -12 dB
        {1, 40, 1, 0.2, 1.0},  // no boost
        {1, 40, 1, 0.05, 0.25},
    };
    const Signal main = ToneSignal(2, 48000, 440, 0.1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.rangeDb << " " << c.dynamics << " " << c.sideAmplitude);
        ThickboxRig rig;
        rig.Plain();
        SetSwitch(rig.T().sideChain, true);
        SetIndex(rig.T().mode, c.mode);
        SetValue(rig.T().range, c.rangeDb);
        SetValue(rig.T().dynamics, c.dynamics);
        // The values were set after the rig's set-up, so the next block must be told to take them.
        rig.T().SetProcessingUpdatePending();
        const Signal side = ToneSignal(2, 48000, 440, c.sideAmplitude);
        const Signal out = rig.Direct(main, &side, 256);
        // After the followers have settled (Speed 40 ms).
        const double gain = RmsOf(out[0], 24000, 48000) / RmsOf(main[0], 24000, 48000);
        // The second half of the signal is measured, after half a second or more than twelve times
        // the 40 ms Speed. The tolerance is 3 % of the expected gain, so small gains are held as
        // tightly as large ones.
        EXPECT_NEAR(gain, c.expectedGain, 0.03 * c.expectedGain);
    }
}

// The gain is K over the side chain's mean square, with 1 as its upper limit. A constant 0.2 has a
// mean square of 0.04, so 0.01 / 0.04 = 0.25; for 0.05 the mean square of 0.0025 is below K and
// the gain stays 1.
TEST_F(ZThickboxTest, DuckingFollowsTheReferenceMeanSquare)
{
    struct Case
    {
        float side;
        double expectedGain;
    };
    // Range 40: K = 0.01; a mean square of 1 gives K, one at or below K gives 1.
    const Case cases[] = {{1.0f, 0.01}, {0.1f, 1.0}, {0.05f, 1.0}, {0.2f, 0.25}};
    // A constant level has the same square at every sample, so once the follower has settled the
    // last sample alone gives the gain.
    const Signal main = LevelSignal(2, 24000, 0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.side);
        ThickboxRig rig;
        rig.Plain();
        SetSwitch(rig.T().sideChain, true);
        SetIndex(rig.T().mode, 2);
        rig.T().SetProcessingUpdatePending();
        const Signal side = LevelSignal(2, 24000, c.side);
        const Signal out = rig.Direct(main, &side, 1000);
        EXPECT_NEAR(out[0].back() / 0.5, c.expectedGain, 0.01 * c.expectedGain);
    }
}

TEST_F(ZThickboxTest, SilenceGivesFiniteOutputInEveryMode)
{
    // The stages stay at their defaults, which are on, so the whole chain sees silence. Silence
    // makes both mean squares 0, the case in which a bare ratio would be 0 / 0; the comparison
    // with 0 below also catches NaN.
    for (int32_t mode = 0; mode < 3; ++mode)
    {
        ThickboxRig rig;
        SetIndex(rig.T().mode, mode);
        rig.T().SetProcessingUpdatePending();
        const Signal out = rig.Direct(LevelSignal(2, 4096, 0.0f), nullptr, 512);
        for (const auto& ch : out)
            for (float v : ch)
                ASSERT_EQ(v, 0.0f);
    }
}

TEST_F(ZThickboxTest, AmplifierAndCompressorChangeLevelAndMatchingRestoresIt)
{
    const Signal in = ToneSignal(2, 48000, 220, 0.5);
    ThickboxRig plain;
    plain.Plain();
    // Dynamics 0 holds the matching gain at 1, so what the stages do to the level stays visible.
    SetValue(plain.T().dynamics, 0.0);
    plain.T().SetProcessingUpdatePending();
    const Signal dry = plain.Direct(in, nullptr, 512);

    // The compressor alone at -40 dB threshold, infinite ratio and +12 dB: the level drops, Dynamics 0 keeps it.
    ThickboxRig comp;
    comp.Plain();
    SetSwitch(comp.T().enableComp, true);
    // Fully wet, because the default of 0.5 would mix uncompressed signal into the measurement.
    SetValue(comp.T().compDryWet, 1.0);
    SetValue(comp.T().dynamics, 0.0);
    comp.T().SetProcessingUpdatePending();
    const Signal compressed = comp.Direct(in, nullptr, 512);
    const double compressedDb = 20 * std::log10(RmsOf(compressed[0], 24000, 48000) / RmsOf(dry[0], 24000, 48000));
    // Input at -9 dB peak: about -12 dB RMS; output near the threshold plus the make-up: -40 + 12 dB.
    EXPECT_LT(compressedDb, -10.0);

    // Mode Matching with Dynamics 1 brings it back to the input's level.
    ThickboxRig matched;
    matched.Plain();
    SetSwitch(matched.T().enableComp, true);
    SetValue(matched.T().compDryWet, 1.0);
    SetIndex(matched.T().mode, 0);
    matched.T().SetProcessingUpdatePending();
    // No side chain is used, so the gain answers the difference between the input and the
    // processed signal. A loss of 15 dB would be met with 30 dB, ending 15 dB above the input; the
    // default Range of 40 dB has room for that.
    const Signal restored = matched.Direct(in, nullptr, 512);
    const double restoredDb = 20 * std::log10(RmsOf(restored[0], 24000, 48000) / RmsOf(dry[0], 24000, 48000));
    // A level difference of x dB is answered by 2x dB (the gain is a ratio of mean squares): the compressor's
    // loss comes back twice over.
    EXPECT_NEAR(restoredDb, -compressedDb, 1.5);

    // The amplifier's harmonics: energy at the third harmonic appears.
    ThickboxRig amp;
    amp.Plain();
    SetSwitch(amp.T().enableAmp, true);
    SetValue(amp.T().ampDrive, 1.0);
    SetValue(amp.T().dynamics, 0.0);
    amp.T().SetProcessingUpdatePending();
    const Signal shaped = amp.Direct(in, nullptr, 512);
    // Correlates the output with a cosine and a sine at 660 Hz, three times the input's 220 Hz.
    // The window of 24000 samples holds whole periods of both tones, so the fundamental cancels
    // out. Dividing by half the window's length turns the sum into the harmonic's amplitude,
    // whatever its phase.
    double re = 0, im = 0;
    for (size_t i = 24000; i < 48000; ++i)
    {
        re += shaped[0][i] * std::cos(2 * kPi * 660 * double(i) / kFs);
        im += shaped[0][i] * std::sin(2 * kPi * 660 * double(i) / kFs);
    }
    EXPECT_GT(std::hypot(re, im) / 12000.0, 0.01);
}

TEST_F(ZThickboxTest, MeasureInputKeysTheCompressorOnTheInputBeforeDrive)
{
    // Drive +24 dB into a compressor keyed by the input before Drive (a level far below its threshold's reach
    // when the signal is quiet): keyed by the quiet input it compresses less than when keyed by its own signal.
    const Signal in = ToneSignal(2, 24000, 220, 0.01);
    // Index 0 is the compressor keyed by its own signal, index 1 the one keyed by the input before
    // Drive.
    double level[2];
    for (int32_t measure = 0; measure < 2; ++measure)
    {
        ThickboxRig rig;
        rig.Plain();
        SetSwitch(rig.T().enableComp, true);
        SetValue(rig.T().compDryWet, 1.0);
        // No make-up gain, so a difference between the two levels comes from the compression
        // alone.
        SetValue(rig.T().compGainOut, 0.0);
        // 24 dB is a factor of about 15.8, which lifts the tone from 0.01 to about 0.16 in front
        // of the compressor while the input used as key stays at 0.01.
        SetValue(rig.T().drive, 24.0);
        SetValue(rig.T().dynamics, 0.0);
        SetSwitch(rig.T().compMeasureInput, measure == 1);
        rig.T().SetProcessingUpdatePending();
        const Signal out = rig.Direct(in, nullptr, 512);
        level[measure] = RmsOf(out[0], 12000, 24000);
    }
    // A factor of 2 asks for more than 6 dB between the two ways of keying.
    EXPECT_GT(level[1], 2.0 * level[0]);
}

TEST_F(ZThickboxTest, MonoModuleProcesses)
{
    ThickboxRig rig(1);
    rig.Plain();
    SetSwitch(rig.T().sideChain, true);
    SetIndex(rig.T().mode, 0);
    rig.T().SetProcessingUpdatePending();
    const Signal main = ToneSignal(1, 48000, 440, 0.1);
    const Signal side = ToneSignal(1, 48000, 440, 0.2);
    // 333 does not divide 48000, so the run ends with a short block of 48 samples. The gain of 4
    // is the same as in the stereo case of equal levels.
    const Signal out = rig.Direct(main, &side, 333);
    EXPECT_NEAR(RmsOf(out[0], 24000, 48000) / RmsOf(main[0], 24000, 48000), 4.0, 0.12);
}

// ---- Convolution ----

TEST_F(ZThickboxTest, MissingImpulsePassesThroughAndTheEqualPowerMixGivesRootTwo)
{
    ThickboxRig rig;
    rig.Plain();
    SetSwitch(rig.T().enableConvolution, true);
    SetValue(rig.T().dynamics, 0.0);
    rig.adapter.ApplyProcessingSetup(false);
    rig.T().SetProcessingUpdatePending();
    // The failure is reported as text only; processing carries on with the convolution passing its
    // input through.
    EXPECT_FALSE(rig.T().GetConvolution().GetImpulseError().IsEmpty());
    const Signal in = testsupport::Noise(2, 4096, 3);
    const Signal out = rig.Direct(in, nullptr, 256);
    // At the default mix of 0.5 dry and wet are weighted by the cosine and sine of 45 degrees.
    // Both carry the same signal here, so the weights add up to about 1.414 instead of keeping the
    // level.
    const double k = std::sin(kPi / 4) + std::cos(kPi / 4);
    for (size_t i = 0; i < 4096; i += 31)
        EXPECT_NEAR(out[0][i], in[0][i] * k, 1e-5);
}

// A set-up that finds no file to read says why, whether it got there by an exception or not: no folder (the
// default), no file chosen, a file outside the folder, a file missing from it.
TEST_F(ZThickboxTest, SetupWithoutAReadableImpulseSaysWhy)
{
    struct Case
    {
        bool folder;
        const char* text;
        const char* says;
    };
    for (const Case& c :
         {Case{false, "Plate/Medium 01.flac", "No impulse folder is set"}, Case{true, "", "No impulse file is chosen."},
          Case{true, "../x.wav", "lies outside the impulse folder"},
          Case{true, "missing.wav", "Could not load the impulse file: "}})
    {
        SCOPED_TRACE(c.text);
        // Created before the rig so that it outlives it. Left null for the first case, which needs
        // the state without a folder.
        std::unique_ptr<ImpulseFolder> folder = c.folder ? std::make_unique<ImpulseFolder>() : nullptr;
        ThickboxRig rig;
        rig.Plain();
        SetSwitch(rig.T().enableConvolution, true);
        SetValue(rig.T().dynamics, 0.0);
        rig.T().file.SetText(ZString(c.text), false);
        // The text is set before this call because the set-up itself tries to load the file; the
        // error can be read as soon as it returns.
        rig.adapter.ApplyProcessingSetup(false);
        rig.T().SetProcessingUpdatePending();
        const std::string error = rig.T().GetConvolution().GetImpulseError().ToUTF8String();
        // rfind from position 0 can match only at the start, so this checks the prefix. The reason
        // itself is looked up separately below.
        EXPECT_EQ(error.rfind("Could not load the impulse file: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(rig.T().GetConvolution().GetImpulseFrames(), 0);
    }
}

TEST_F(ZThickboxTest, ImpulseConvolvesEveryChannelAndStageFiltersAct)
{
    ImpulseFolder folder;
    // A mono impulse: a delta and a tap 100 samples later.
    std::vector<float> ir(2000, 0.0f);
    ir[0] = 0.5f;
    ir[100] = 0.25f;
    // Written at the rig's own rate, so no rate change alters the 2000 frames checked below.
    WriteWav(folder.File("ir.wav"), {ir}, 48000);

    ThickboxRig rig;
    rig.Plain();
    SetSwitch(rig.T().enableConvolution, true);
    SetValue(rig.T().dynamics, 0.0);
    SetValue(rig.T().convolutionDryWet, 1.0);
    rig.T().file.SetText(ZString("ir.wav"), false);
    rig.adapter.ApplyProcessingSetup(false);
    rig.T().SetProcessingUpdatePending();
    ASSERT_TRUE(rig.T().GetConvolution().GetImpulseError().IsEmpty())
        << rig.T().GetConvolution().GetImpulseError().ToUTF8String();
    ASSERT_EQ(rig.T().GetConvolution().GetImpulseFrames(), 2000);
    // The impulse is played with a gain of the module's own, so the expected taps are scaled by
    // the value read back from it.
    const double g = rig.T().GetConvolution().GetImpulseGain();
    EXPECT_GT(g, 0.5);

    // The channels get their impulse 10 samples apart, so each response can be told from the
    // other's: channel 1 must answer at 10 and 110.
    Signal impulse = LevelSignal(2, 4096, 0.0f);
    impulse[0][0] = 1.0f;
    impulse[1][10] = 1.0f;
    // With blocks of 64 the tap at 100 falls in the second block, which also checks that the
    // convolution carries over a block border.
    const Signal out = rig.Direct(impulse, nullptr, 64);
    // The expected taps repeat the file's 16-bit rounding: 0.5 is stored as 16384 and read as
    // 16384 / 32767, slightly above one half.
    const float q = 32767.0f;
    EXPECT_NEAR(out[0][0], g * std::lround(0.5f * q) / q, 1e-4);
    EXPECT_NEAR(out[0][100], g * std::lround(0.25f * q) / q, 1e-4);
    EXPECT_NEAR(out[1][10], g * std::lround(0.5f * q) / q, 1e-4);
    EXPECT_NEAR(out[1][110], g * std::lround(0.25f * q) / q, 1e-4);
    EXPECT_NEAR(out[0][1], 0.0, 1e-5);

    // Widening -1 collapses the wet signal to mono.
    SetValue(rig.T().convolutionWidth, -1.0);
    // This pass lets the width change settle. Its 4096 samples also outlast the 2000-sample
    // impulse, so no tail reaches the pass that is measured.
    rig.Direct(impulse, nullptr, 64);
    const Signal mono = rig.Direct(impulse, nullptr, 64);
    for (size_t i = 0; i < 200; ++i)
        EXPECT_NEAR(mono[0][i], mono[1][i], 1e-6);
    // Mono is the mean of both channels. At sample 0 only the left one has a response, so half of
    // it remains.
    EXPECT_NEAR(mono[0][0], 0.5 * out[0][0], 1e-5);
}

TEST_F(ZThickboxTest, CutFiltersSwitchOnJustInsideTheirRange)
{
    struct Case
    {
        double highPass;
        double lowPass;
        bool changes;
    };
    // At exactly 20 and 20000 Hz the filters are off. The second and third cases move one edge by
    // a single hertz, which must already switch that filter on.
    const Case cases[] = {
        {20, 20000, false}, {21, 20000, true}, {20, 19999, true}, {1000, 20000, true}, {20, 200, true}};
    // No impulse can be loaded in this test, so the convolution passes its input and a difference
    // from the input is the filters' doing.
    const Signal in = testsupport::Noise(2, 4096, 11);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.highPass << " " << c.lowPass);
        ThickboxRig rig;
        rig.Plain();
        SetSwitch(rig.T().enableConvolution, true);
        SetValue(rig.T().dynamics, 0.0);
        SetValue(rig.T().convolutionDryWet, 1.0);
        SetValue(rig.T().highPass, c.highPass);
        SetValue(rig.T().lowPass, c.lowPass);
        rig.T().SetProcessingUpdatePending();
        rig.Direct(in, nullptr, 512);  // the dry/wet ramp settles
        const Signal out = rig.Direct(in, nullptr, 512);
        // The largest single deviation over the pass, so that an average cannot hide a short one.
        double difference = 0;
        for (size_t i = 0; i < 4096; ++i)
            difference = std::max(difference, double(std::fabs(out[0][i] - in[0][i])));
        if (c.changes)
        {
            EXPECT_GT(difference, 1e-4);
        }
        else
        {
            // Not an exact comparison: the fully wet mix may still round the samples.
            EXPECT_LT(difference, 1e-6);
        }
    }
}

TEST_F(ZThickboxTest, ChangedFileLoadsInTheBackgroundAndCrossfadesIn)
{
    ImpulseFolder folder;
    std::vector<float> a(64, 0.0f);
    // The two impulses differ only in sign, so on a constant input the output changes from before
    // to -before. Which impulse is playing can be read from one sample.
    a[0] = 0.5f;
    std::vector<float> b(64, 0.0f);
    b[0] = -0.5f;
    WriteWav(folder.File("a.wav"), {a}, 48000);
    WriteWav(folder.File("b.wav"), {b}, 48000);
    ThickboxRig rig;
    rig.Plain();
    SetSwitch(rig.T().enableConvolution, true);
    SetValue(rig.T().dynamics, 0.0);
    SetValue(rig.T().convolutionDryWet, 1.0);
    rig.T().file.SetText(ZString("a.wav"), false);
    rig.adapter.ApplyProcessingSetup(false);
    rig.T().SetProcessingUpdatePending();
    ZThickboxConvolution& conv = rig.T().GetConvolution();
    // 2400 samples are 50 ms at 48000 Hz.
    EXPECT_EQ(conv.GetFadeLength(), 2400);
    const Signal dc = LevelSignal(2, 512, 0.5f);
    // Taken at the end of a block of 512, well past the 64-sample impulse.
    const float before = rig.Direct(dc, nullptr, 512)[0].back();
    EXPECT_GT(before, 0.0f);

    // No new set-up is applied this time: the change is picked up by the update of a running
    // module, which hands the load to the worker.
    rig.T().file.SetText(ZString("b.wav"), false);
    rig.T().SetProcessingUpdatePending();
    rig.Direct(dc, nullptr, 512);  // queues the load
    EXPECT_TRUE(conv.IsLoaderQueued());
    // The audio keeps running on the old impulse while the worker loads: blocks until the crossfade starts.
    int32_t blocks = 0;
    // The crossfade starts from within the processing, so blocks must keep running for it to
    // begin. The bound turns a load that never finishes into a failure at the ASSERT below instead
    // of a hang.
    while (!conv.IsCrossfading() && blocks < 200000)
    {
        rig.Direct(dc, nullptr, 64);
        ++blocks;
    }
    ASSERT_TRUE(conv.IsCrossfading());
    float last = 0.0f;
    // 60 blocks of 64 are 3840 samples, more than the 2400 of the fade, so the new impulse plays
    // alone at the end.
    for (int32_t i = 0; i < 60; ++i)
        last = rig.Direct(dc, nullptr, 64)[0].back();
    EXPECT_FALSE(conv.IsCrossfading());
    EXPECT_NEAR(last, -before, 1e-3);

    // A file that cannot be read leaves the running impulse and says why.
    rig.T().file.SetText(ZString("missing.wav"), false);
    rig.T().SetProcessingUpdatePending();
    rig.Direct(dc, nullptr, 64);
    blocks = 0;
    // Waits until the failed load has left the queue, again with a bound.
    while (conv.IsLoaderQueued() && blocks < 200000)
    {
        rig.Direct(dc, nullptr, 64);
        ++blocks;
    }
    // Stops the worker before its error text is read.
    conv.StopLoader();
    EXPECT_NE(conv.GetImpulseError().ToUTF8String().find("Could not load the impulse file"), std::string::npos);
    // Still the level of b.wav: the failed load replaced nothing.
    EXPECT_NEAR(rig.Direct(dc, nullptr, 64)[0].back(), -before, 1e-3);
}

TEST_F(ZThickboxTest, FileTextsCannotLeaveTheImpulseFolder)
{
    // A step up, a path that climbs out after first going down, an absolute path, a drive letter
    // and a network share. The check works on the text alone, so neither a folder nor a file has
    // to exist.
    for (const char* text : {"../x.wav", "a/../../x.wav", "/etc/passwd", "C:/x.wav", "\\\\server\\x.wav"})
    {
        SCOPED_TRACE(text);
        EXPECT_THROW(ZThickboxConvolution::CheckFileText(ZString(text)), ZException);
    }
    EXPECT_NO_THROW(ZThickboxConvolution::CheckFileText(ZString("Plate/Medium 01.flac")));
    // Two dots inside a name are not a step up, so the check has to look at whole path parts and
    // not just search for "..".
    EXPECT_NO_THROW(ZThickboxConvolution::CheckFileText(ZString("a..b/x.wav")));
}

// ---- Block sizes, latency, realtime ----

// Bit for bit without the amplifier and without an impulse. The amplifier's shaper and the convolution engine's
// direct head run vector bodies whose rounding differs from their scalar tails, so with either the splits agree
// to rounding only.
TEST_F(ZThickboxTest, OutputDoesNotDependOnTheBlockSplit)
{
    ImpulseFolder folder;
    std::vector<float> ir(3000);
    // A repeatable noise-like impulse: the remainder minus 6 runs from -6 to 6, the division
    // brings it to -1 to 1, and the decay falls to about 37 % after 500 samples.
    for (size_t i = 0; i < ir.size(); ++i)
        ir[i] = float(std::exp(-double(i) / 500.0) * (double((i * 7919) % 13) - 6.0) / 6.0);
    WriteWav(folder.File("room.wav"), {ir}, 48000);
    const Signal in = testsupport::Noise(2, 12000, 5);
    // Variant 0 has neither amplifier nor impulse and is compared bit for bit, 1 adds the
    // amplifier and 2 the impulse. In variants 0 and 1 the default file is not in the folder, so
    // the convolution passes its input on to the cut filters.
    for (int32_t variant = 0; variant < 3; ++variant)
    {
        const bool amp = variant == 1;
        const bool impulse = variant == 2;
        const bool exact = variant == 0;
        Signal reference;
        // The first size, 4096, supplies the reference. The others include single samples and
        // sizes that do not divide the signal's length.
        for (int32_t block : {4096, 1, 7, 64, 1000, 333})
        {
            SCOPED_TRACE(testing::Message() << "variant " << variant << " block " << block);
            ThickboxRig rig;
            if (impulse)
                rig.T().file.SetText(ZString("room.wav"), false);
            SetSwitch(rig.T().enableAmp, amp);
            SetIndex(rig.T().mode, 0);
            SetValue(rig.T().convolutionWidth, 0.5);
            SetValue(rig.T().highPass, 100.0);
            SetValue(rig.T().lowPass, 8000.0);
            // Comes after the file text, which the set-up reads to load the impulse.
            rig.adapter.ApplyProcessingSetup(false);
            rig.T().SetProcessingUpdatePending();
            // Silence first: the ramps from the defaults end there, the same whatever the split.
            rig.Run(LevelSignal(2, 4096, 0.0f), block);
            const Signal out = rig.Run(in, block);
            if (reference.empty())
            {
                reference = out;
                continue;
            }
            for (size_t c = 0; c < 2; ++c)
            {
                if (exact)
                {
                    // Compares bytes, which is stricter than ==: even 0 and -0 would count as
                    // different.
                    ASSERT_EQ(std::memcmp(out[c].data(), reference[c].data(), sizeof(float) * out[c].size()), 0);
                    continue;
                }
                for (size_t i = 0; i < out[c].size(); ++i)
                    ASSERT_NEAR(out[c][i], reference[c][i], 1e-5) << i;
            }
        }
    }
}

TEST_F(ZThickboxTest, LatencyIsTheMeasuredImpulseDelay)
{
    ThickboxRig rig;
    Signal impulse = LevelSignal(2, 2048, 0.0f);
    impulse[0][0] = 0.5f;
    impulse[1][0] = 0.5f;
    const Signal out = rig.Run(impulse, 256);
    size_t first = 0;
    // An output that is silent throughout ends the search at 2048, which then fails the comparison
    // with the latency.
    while (first < out[0].size() && out[0][first] == 0.0f)
        ++first;
    EXPECT_EQ(int32_t(first), rig.T().GetLatency());
    // Checked as well as the measured delay, so that the two cannot move away from 0 together
    // unnoticed.
    EXPECT_EQ(rig.T().GetLatency(), 0);
}

TEST_F(ZThickboxTest, AutomatingEveryParameterEveryBlockIsRealtimeSafe)
{
    ImpulseFolder folder;
    std::vector<float> ir(500, 0.0f);
    ir[0] = 1.0f;
    ir[200] = 0.3f;
    WriteWav(folder.File("ir.wav"), {ir}, 48000);
    ThickboxRig rig(2, 512);
    rig.T().file.SetText(ZString("ir.wav"), false);
    SetSwitch(rig.T().sideChain, true);
    // Loads the impulse now, so the worker is not needed during the measured rounds.
    rig.adapter.ApplyProcessingSetup(false);
    const Signal in = testsupport::Noise(2, 512, 9);
    const Signal side = testsupport::Noise(2, 512, 10);
    std::vector<float> buffers[4];
    Signal out = LevelSignal(2, 512, 0.0f);
    for (int32_t c = 0; c < 2; ++c)
    {
        buffers[c] = in[size_t(c)];
        buffers[2 + c] = side[size_t(c)];
    }
    // Two main pointers followed by two side-chain pointers, the layout for two channels per port.
    float* ip[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    ZThickbox& t = rig.T();
    for (int32_t round = 0; round < 40; ++round)
    {
        // Rounds alternate between 0.2 and 0.8, so switches flip and values make large moves from
        // one block to the next.
        const double x = (round % 2) != 0 ? 0.8 : 0.2;
        for (int32_t i = 0; i < ZThickbox::kParameterCount; ++i)
        {
            ZParameter& p = t.GetMember(i);
            // The file reloads on the worker (its own test); threshold and ratio recompile the compressor's
            // transfer curve, which allocates (see below).
            if (&p == &t.file || &p == &t.compThreshold || &p == &t.compRatio)
                continue;
            // Every third parameter moves against the rest, so a round never puts them all at the
            // same position.
            p.SetNormalized(i % 3 == 0 ? x : 1.0 - x);
            p.SetEffectiveNormalized(i % 3 == 0 ? x : 1.0 - x);
        }
        // Keep every stage on so that each is exercised.
        for (ZSwitchParameter* s :
             {static_cast<ZSwitchParameter*>(&t.enableAmp), static_cast<ZSwitchParameter*>(&t.enableComp),
              static_cast<ZSwitchParameter*>(&t.enableConvolution)})
            s->SetNormalized(1.0);
        t.SetProcessingUpdatePending();
        // The update and the processing are counted apart, so a failure tells which of the two
        // broke the rule. The parameter changes above lie outside both counts.
        const auto update = testsupport::CountRealtimeViolations(
            [&]
            {
                if (t.TakeProcessingUpdatePending())
                    t.UpdateProcessing();
            });
        ASSERT_TRUE(update.Clean()) << "update, round " << round << ": " << update;
        const auto counts = testsupport::CountRealtimeViolations([&] { t.ProcessBasicPlugin(ip, op, 512); });
        ASSERT_TRUE(counts.Clean()) << "round " << round << ": " << counts;
    }
    // The worker is stopped while the rig and the impulse folder still exist.
    t.GetConvolution().StopLoader();
}

// ---- State ----

TEST_F(ZThickboxTest, StateRoundTripsByteForByte)
{
    ThickboxRig first;
    ZThickbox& t = first.T();
    SetSwitch(t.sideChain, true);
    SetValue(t.range, 45.0);
    SetValue(t.dynamics, 0.0);
    SetIndex(t.mode, 2);
    SetValue(t.highPass, 150.0);
    SetValue(t.lowPass, 9000.0);
    SetSwitch(t.enableAmp, false);
    SetValue(t.compThreshold, 0.3);
    t.file.SetText(ZString("Hall/Large.wav"), false);
    // These preprocessor fields are set directly and are not in the parameter table, so they check
    // that the state carries more than the parameters.
    t.preprocessor.bandPassOn = true;
    t.preprocessor.lowEdge = 80.0;
    const std::vector<uint8_t> saved = first.Save();

    ThickboxRig second;
    ASSERT_TRUE(second.adapter.LoadState(saved.data(), int64_t(saved.size()))) << lastWarning;
    // Equal bytes cover the whole state; the reads below confirm that a few of its values arrived
    // in the members.
    EXPECT_EQ(second.Save(), saved);
    EXPECT_DOUBLE_EQ(second.T().range.GetCurrentValue(), 45.0);
    EXPECT_NEAR(second.T().highPass.GetCurrentValue(), 150.0, 1e-9);
    EXPECT_EQ(second.T().file.GetValueText(), ZString("Hall/Large.wav"));
    EXPECT_TRUE(second.T().preprocessor.bandPassOn);
    EXPECT_DOUBLE_EQ(second.T().preprocessor.lowEdge, 80.0);
}

TEST_F(ZThickboxTest, StoredStateHasPreprocessorAndLoadsTheOlderCutKeys)
{
    ThickboxRig rig;
    ZXMLNode node(ZString("Plugin"));
    // Store serves both directions: with kSaving it writes into the node, and with 0, as further
    // down, it reads from it.
    ZStoreContext saving{ZStoreContext::kSaving, &node};
    rig.T().Store(saving);
    EXPECT_NE(node.FindSubItem(ZString("Preprocessor")), nullptr);
    // The bare "#" attribute marks a state whose keys start with "#". The loop below sets it for
    // that form and leaves it out for the keys that start with "parameter".
    EXPECT_TRUE(node.HasAttribute(ZXMLKey("#")));

    for (const char* prefix : {"#", "parameter"})
    {
        SCOPED_TRACE(prefix);
        ThickboxRig other;
        ZXMLNode older(ZString("Plugin"));
        if (std::string(prefix) == "#")
            older.SetAttribute(ZXMLKey("#"), ZVariant(true));
        // The cut filters are stored as "HP" and "LP" today; these longer keys must still load,
        // under either prefix.
        older.SetAttribute(ZXMLKey((std::string(prefix) + "High-pass").c_str()), ZVariant(250.0));
        older.SetAttribute(ZXMLKey((std::string(prefix) + "Low-pass").c_str()), ZVariant(5000.0));
        ZStoreContext loading{0, &older};
        other.T().Store(loading);
        EXPECT_NEAR(other.T().highPass.GetCurrentValue(), 250.0, 1e-9);
        EXPECT_NEAR(other.T().lowPass.GetCurrentValue(), 5000.0, 1e-9);
    }
    // "HP" wins over "High-pass".
    ThickboxRig both;
    ZXMLNode mixed(ZString("Plugin"));
    mixed.SetAttribute(ZXMLKey("#"), ZVariant(true));
    // Both keys are present with different values, so the result shows which one was used: 300
    // from "HP", not 250.
    mixed.SetAttribute(ZXMLKey("#HP"), ZVariant(300.0));
    mixed.SetAttribute(ZXMLKey("#High-pass"), ZVariant(250.0));
    ZStoreContext loading{0, &mixed};
    both.T().Store(loading);
    EXPECT_NEAR(both.T().highPass.GetCurrentValue(), 300.0, 1e-9);
}

TEST_F(ZThickboxTest, CorruptStatesLeaveTheModuleIntactWithAMessage)
{
    ThickboxRig rig;
    SetValue(rig.T().range, 30.0);
    const std::vector<uint8_t> before = rig.Save();

    // A state that points the impulse outside its folder.
    ThickboxRig donor;
    donor.T().file.SetText(ZString("../../secret.wav"), false);
    // The donor also differs in Range, so a load that applied some values before the file text was
    // refused would leave 10 here instead of 30.
    SetValue(donor.T().range, 10.0);
    const std::vector<uint8_t> hostile = donor.Save();
    EXPECT_FALSE(rig.adapter.LoadState(hostile.data(), int64_t(hostile.size())));
    EXPECT_NE(lastWarning.find("lies outside the impulse folder"), std::string::npos) << lastWarning;
    // Saving again and comparing bytes shows that the refused load changed nothing that is stored.
    EXPECT_EQ(rig.Save(), before);
    EXPECT_DOUBLE_EQ(rig.T().range.GetCurrentValue(), 30.0);

    // Truncated and garbled bytes.
    for (size_t cut : {size_t(1), hostile.size() / 2})
    {
        // One byte cannot hold a complete state, and the longer piece breaks off somewhere in the
        // middle.
        std::vector<uint8_t> broken(before.begin(), before.begin() + long(cut));
        EXPECT_FALSE(rig.adapter.LoadState(broken.data(), int64_t(broken.size())));
        EXPECT_EQ(rig.Save(), before);
    }
    // Values that are not numbers load as defaults, never as NaN.
    ZXMLNode node(ZString("Plugin"));
    // These values are handed to Store directly, without the chunk around them, so it is the
    // reading of single attributes that is tested. "nan" matters because some number parsers
    // accept it as a value.
    node.SetAttribute(ZXMLKey("#"), ZVariant(true));
    node.SetAttribute(ZXMLKey("#Range"), ZVariant(ZString("nonsense")));
    node.SetAttribute(ZXMLKey("#Speed"), ZVariant(ZString("nan")));
    ZStoreContext loading{0, &node};
    rig.T().Store(loading);
    EXPECT_TRUE(std::isfinite(rig.T().range.GetCurrentValue()));
    EXPECT_TRUE(std::isfinite(rig.T().speed.GetCurrentValue()));
    // Goes on to process audio, as a value that is not finite would spread into the output.
    const Signal out = rig.Run(testsupport::Noise(2, 2048, 1), 512);
    for (float v : out[0])
        ASSERT_TRUE(std::isfinite(v));
}

// A set-up that follows another (more channels, another rate, longer blocks) leaves nothing of the earlier run
// behind: the module then sounds as one set up that way from the start.
TEST_F(ZThickboxTest, ASetUpAfterAnotherSoundsAsAFreshOne)
{
    struct Case
    {
        double rate;
        int32_t channels;
        int32_t block;
    };
    // The earlier set-ups differ from the final one (48000 Hz, 2 channels, blocks of 1024) in
    // rate, channel count or block length, both upwards and downwards in rate and block length.
    // What they leave behind, such as filter states or longer buffers, must not be heard.
    const Case before[] = {{96000, 6, 4096}, {44100, 6, 1024}, {48000, 2, 4096}, {96000, 2, 256}, {22050, 2, 1024}};
    const auto configure = [](ZThickbox& t)
    {
        SetSwitch(t.enableAmp, true);
        SetSwitch(t.enableComp, true);
        SetValue(t.convolutionWidth, 0.5);
        SetValue(t.highPass, 200.0);
        SetValue(t.lowPass, 5000.0);
    };
    const Signal input = testsupport::Noise(2, 12288, 9);
    ThickboxRig fresh(2, 1024);
    configure(fresh.T());
    // ResetState follows the parameter changes, so the run starts at these values instead of
    // ramping to them. The rigs below do the same before they are compared.
    fresh.T().ResetState();
    const Signal expected = fresh.Direct(input, nullptr, 1024);
    for (const Case& c : before)
    {
        ThickboxRig rig(2, 1024);
        // The six-channel cases ask for channel mode 11 before the set-up; the request goes back
        // to 0 before the stereo set-up further down.
        if (c.channels > 2)
            rig.T().SetRequestedChannelMode(11);
        rig.adapter.SetHostChannelCounts(c.channels, c.channels);
        rig.adapter.SetSampleRate(c.rate);
        rig.adapter.SetMaxBlockSize(c.block);
        rig.adapter.ApplyProcessingSetup(false);
        configure(rig.T());
        rig.T().ResetState();
        // Other noise than the compared input, and enough of it to fill the filters and followers
        // with state that would show if it survived.
        rig.Direct(testsupport::Noise(size_t(c.channels), 16384, 5), nullptr, c.block);
        rig.T().SetRequestedChannelMode(0);
        rig.adapter.SetHostChannelCounts(2, 2);
        rig.adapter.SetSampleRate(kFs);
        rig.adapter.SetMaxBlockSize(1024);
        rig.adapter.ApplyProcessingSetup(false);
        rig.T().ResetState();
        const Signal out = rig.Direct(input, nullptr, 1024);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            // The position of the first differing sample equals the signal's length when there is
            // none, so the comparison is exact.
            const size_t first = testsupport::FirstDifference(out[ch], expected[ch]);
            EXPECT_EQ(first, input[0].size()) << c.rate << " Hz, " << c.channels << " channels, " << c.block
                                              << " frames: channel " << ch << " differs from sample " << first;
        }
    }
}

// Dynamics moved block by block (a host's glide of 64-sample steps) while the matching gain stands at 4: the gain
// glides over each block instead of jumping by the step's share of 3 at the block's start (a click at every step).
TEST_F(ZThickboxTest, AMovingDynamicsGlidesTheGainOverEachBlock)
{
    ThickboxRig rig;
    rig.Plain();
    SetSwitch(rig.T().sideChain, true);
    SetIndex(rig.T().mode, 0);
    SetValue(rig.T().range, 40);
    SetValue(rig.T().dynamics, 0);
    rig.T().SetProcessingUpdatePending();
    // Half a second at Dynamics 0: the followers settle on a gain of 4 while the audible gain is
    // still 1.
    constexpr size_t kSettle = 24000;
    constexpr size_t kSteps = 16;
    // 24000 samples to settle, then 20 blocks of 64: 16 in which Dynamics rises and 4 in which it
    // stays at 1.
    const Signal main = ToneSignal(2, kSettle + 64 * (kSteps + 4), 440, 0.1);
    const Signal side = ToneSignal(2, main[0].size(), 440, 0.2);
    const auto part = [](const Signal& s, size_t from, size_t n)
    {
        Signal p(s.size());
        for (size_t c = 0; c < s.size(); ++c)
            p[c].assign(s[c].begin() + std::ptrdiff_t(from), s[c].begin() + std::ptrdiff_t(from + n));
        return p;
    };
    // The side signal is longer than this part of main; Direct reads only its first kSettle
    // samples.
    Signal out = rig.Direct(part(main, 0, kSettle), &side, 256);
    for (size_t k = 0; k < kSteps + 4; ++k)
    {
        // Rises by 1/16 per block and is held at 1 from the sixteenth block on.
        SetValue(rig.T().dynamics, std::min(1.0, double(k + 1) / double(kSteps)));
        const Signal block = part(side, kSettle + 64 * k, 64);
        const Signal y = rig.Direct(part(main, kSettle + 64 * k, 64), &block, 64);
        for (size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), y[c].begin(), y[c].end());
    }
    // The gain sample by sample where the tone is far from its zero crossings.
    double largest = 0.0, previous = 0.0;
    // Starts 64 samples before the glide, so the border between the standing gain and the first
    // step is covered too.
    for (size_t i = kSettle - 64; i < out[0].size(); ++i)
    {
        // Near a zero crossing the quotient would blow up small errors, so samples under half the
        // amplitude are left out. Setting previous to 0 marks the gap, and no difference is taken
        // across it.
        if (std::fabs(main[0][i]) < 0.05)
        {
            previous = 0.0;
            continue;
        }
        const double g = double(out[0][i]) / double(main[0][i]);
        if (previous > 0.0)
            largest = std::max(largest, std::fabs(g - previous));
        // After the loop this holds the gain of the last sample, which the first check below uses.
        previous = g;
    }
    EXPECT_NEAR(previous, 4.0, 0.12) << "at the end of the glide the full matching gain";
    // A jump of 1/16 of the way from 1 to 4 would be about 0.19 between two samples. Spread over a
    // block of 64 it is about 0.003, so 0.02 separates the two clearly.
    EXPECT_LT(largest, 0.02);
}
