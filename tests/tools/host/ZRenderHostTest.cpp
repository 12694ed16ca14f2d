// The render host driving the test plug-in module through its exported entry, as a DAW does: identity,
// parameters, processing at every rate with every block split, state, presets and MIDI, and the command line
// with its files checked by the tools that read them.

#include "library/core/ZException.h"
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZRenderReport.h"
#include "tools/host/ZRenderSession.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
const std::string kPlugin = AUROVANE_TEST_PLUGIN;

std::unique_ptr<ZVst2HostedPlugin> Load()
{
    auto plugin = std::make_unique<ZVst2HostedPlugin>(kPlugin);
    plugin->SetParameter(1, 0.5f);  // some wet signal
    plugin->SetParameter(2, 0.04f);  // decay 0.5 s
    return plugin;
}

int RunHost(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr)
{
    std::ostringstream o, e;
    const int code = RunHostCommand(args, o, e);
    if (out != nullptr)
        *out = o.str();
    if (err != nullptr)
        *err = e.str();
    return code;
}
}

TEST(ZRenderHost, LoadsThroughTheEntryAndReportsThePlugin)
{
    ZVst2HostedPlugin plugin(kPlugin);
    EXPECT_EQ(plugin.GetName(), "Aurovane");
    EXPECT_EQ(plugin.GetVendor(), "Tallowby");
    EXPECT_EQ(plugin.GetUniqueId(), "Aurv");
    EXPECT_EQ(plugin.GetCategory(), "reverb");
    EXPECT_EQ(plugin.GetInputCount(), 2);
    EXPECT_EQ(plugin.GetOutputCount(), 2);
    ASSERT_EQ(plugin.GetParameterCount(), 5);
    EXPECT_EQ(plugin.GetParameterName(3), "LateReflectDiffusiAmount");
    EXPECT_EQ(plugin.GetParameterDisplay(4), "Off");
    EXPECT_EQ(plugin.GetLatency(), 32);
    EXPECT_TRUE(plugin.UsesChunks());
}

TEST(ZRenderHost, MissingOrForeignFilesAreReported)
{
    EXPECT_THROW(ZVst2HostedPlugin("/nonexistent/plugin.so"), ZException);
    testsupport::TemporaryFolder folder;
    testsupport::WriteFile(folder.File("fake.so"), "not an object");
    EXPECT_THROW(ZVst2HostedPlugin(folder.File("fake.so")), ZException);
}

struct SplitCase
{
    double rate;
    int32_t block;
    int32_t minBlock;  // random sizes from minBlock to block when 1 or more
};

class ZRenderHostSplit : public ::testing::TestWithParam<SplitCase>
{
};

// The same noise rendered with the host's default blocks and with the case's: the output is bit for bit equal.
TEST_P(ZRenderHostSplit, OutputDoesNotDependOnTheBlockSplit)
{
    const SplitCase c = GetParam();
    const ZChannels input = MakeNoise(2, int64_t(0.25 * c.rate), 5, 0.5f);
    ZRenderSettings reference;
    reference.sampleRate = c.rate;
    reference.blockSize = 512;
    reference.tailSeconds = 0.05;
    auto plugin = Load();
    const ZRenderResult expected = RenderThrough(*plugin, input, reference);

    ZRenderSettings split = reference;
    split.blockSize = c.block;
    split.minBlock = c.minBlock;
    split.seed = 77;
    auto other = Load();
    const ZRenderResult result = RenderThrough(*other, input, split);
    ASSERT_EQ(result.output.size(), 2u);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        ASSERT_EQ(result.output[ch].size(), expected.output[ch].size());
        for (size_t i = 0; i < expected.output[ch].size(); ++i)
            ASSERT_EQ(result.output[ch][i], expected.output[ch][i]) << "channel " << ch << " frame " << i;
    }
    // The dry path is the input delayed by the latency.
    EXPECT_NE(expected.output[0][1000], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, ZRenderHostSplit,
                         ::testing::Values(SplitCase{44100, 1, 0}, SplitCase{44100, 8192, 0}, SplitCase{48000, 7, 0},
                                           SplitCase{48000, 8192, 1}, SplitCase{96000, 4096, 0},
                                           SplitCase{96000, 300, 1}, SplitCase{192000, 8192, 0},
                                           SplitCase{192000, 64, 1}));

TEST(ZRenderHost, ImpulseResponseHasTheDecayTimeOfTheParameter)
{
    auto plugin = Load();
    plugin->SetParameter(0, 0.0f);  // no dry path
    plugin->SetParameter(1, 1.0f);
    plugin->SetParameter(2, 0.2f);  // 0.1 + 0.2 x 9.9 = 2.08 s
    ZRenderSettings settings;
    const ZRenderResult render = RenderThrough(*plugin, MakeImpulse(2, 48000 * 4), settings);
    const ZImpulseResponseReport report = AnalyseRender(render, settings.sampleRate);
    EXPECT_NEAR(report.reverbTimeSeconds, 2.08, 0.05);
    EXPECT_NEAR(double(report.onsetFrame), 1553.0, 1.0);  // the comb's first echo
}

// A loud dry impulse bends the start of the whole response's decay curve; the tail analysed from 80 ms on keeps
// the decay the parameter sets, and the report carries it.
TEST(ZRenderHost, LateDecayLeavesTheDryImpulseOut)
{
    auto plugin = Load();
    plugin->SetParameter(0, 1.0f);  // the dry path at full level
    plugin->SetParameter(1, 0.005f);  // a quiet wet signal
    plugin->SetParameter(2, 0.2f);  // 2.08 s
    ZRenderSettings settings;
    const ZRenderResult render = RenderThrough(*plugin, MakeImpulse(2, 48000 * 4), settings);
    const ZImpulseResponseReport whole = AnalyseRender(render, settings.sampleRate);
    ZImpulseResponseReport late;
    ASSERT_TRUE(AnalyseLateDecay(render, settings.sampleRate, whole, kLateDecaySkipSeconds, late));
    ASSERT_TRUE(late.t30.valid);
    EXPECT_NEAR(late.t30.reverbTimeSeconds, 2.08, 0.1);
    EXPECT_LT(whole.reverbTimeSeconds, 0.8 * late.t30.reverbTimeSeconds);
    const std::string json = FormatReport(DescribePlugin(*plugin), settings, render, &whole, &late);
    EXPECT_NE(json.find("\"lateDecay\""), std::string::npos);
    EXPECT_EQ(FormatReport(DescribePlugin(*plugin), settings, render, &whole).find("lateDecay"), std::string::npos);
    // Nothing left after the skip: no late figures.
    const ZRenderResult shortRender = RenderThrough(*plugin, MakeImpulse(2, 480), settings);
    EXPECT_FALSE(AnalyseLateDecay(shortRender, settings.sampleRate, AnalyseRender(shortRender, settings.sampleRate),
                                  kLateDecaySkipSeconds, late));
}

TEST(ZRenderHost, StateChunksRoundTripThroughTheHost)
{
    auto first = Load();
    first->SetParameter(0, 0.3f);
    first->SetParameter(4, 1.0f);
    const std::vector<uint8_t> state = first->GetState();
    ASSERT_FALSE(state.empty());

    ZVst2HostedPlugin second(kPlugin);
    std::vector<uint8_t> damaged(state.begin(), state.begin() + state.size() / 3);
    EXPECT_FALSE(second.SetState(damaged));
    EXPECT_FLOAT_EQ(second.GetParameter(0), 0.5f);
    ASSERT_TRUE(second.SetState(state));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(second.GetParameter(i), first->GetParameter(i)) << i;
    EXPECT_EQ(second.GetState(), state);

    const ZChannels input = MakeNoise(2, 20000, 3, 0.5f);
    ZRenderSettings settings;
    EXPECT_EQ(RenderThrough(*first, input, settings).output, RenderThrough(second, input, settings).output);
}

TEST(ZRenderHost, MidiEventsLandOnTheirFrames)
{
    auto plugin = Load();
    ZRenderSettings settings;
    settings.blockSize = 512;
    for (const int64_t frame : {100, 1000, 1023, 1024, 5000})
    {
        ZRenderMidiEvent event;
        event.frame = frame;
        event.bytes[0] = 0x90;
        event.bytes[1] = uint8_t(60 + frame % 12);
        event.bytes[2] = 127;
        settings.midi.push_back(event);
    }
    const ZRenderResult render = RenderThrough(*plugin, ZChannels(2, std::vector<float>(8000, 0.0f)), settings);
    for (const ZRenderMidiEvent& sent : settings.midi)
        EXPECT_FLOAT_EQ(render.output[0][size_t(sent.frame)], 1.0f) << sent.frame;
    ASSERT_EQ(render.midiOut.size(), settings.midi.size());
    for (size_t i = 0; i < render.midiOut.size(); ++i)
    {
        EXPECT_EQ(render.midiOut[i].frame, settings.midi[i].frame);
        EXPECT_EQ(render.midiOut[i].bytes[1], settings.midi[i].bytes[1]);
    }
}

TEST(ZRenderHost, TwoInstancesOfOneModuleAreIndependent)
{
    ZVst2HostedPlugin a(kPlugin);
    ZVst2HostedPlugin b(kPlugin);
    a.SetParameter(0, 0.1f);
    b.SetParameter(0, 0.9f);
    EXPECT_FLOAT_EQ(a.GetParameter(0), 0.1f);
    EXPECT_FLOAT_EQ(b.GetParameter(0), 0.9f);
}

TEST(ZRenderHost, CommandLineWritesTheFilesToolsCanRead)
{
    testsupport::TemporaryFolder folder;
    std::string out;
    ASSERT_EQ(
        RunHost({kPlugin, "--set", "Gain=0", "--set", "1=1", "--set", "decay time=0.2", "--length", "3", "--output",
                 folder.File("ir.wav"), "--report", folder.File("ir.json"), "--pictures", folder.File("ir")},
                &out),
        0)
        << out;
    EXPECT_NE(out.find("RT60 2.0"), std::string::npos) << out;
    // The longest block is set against the block size's length of audio (512 frames at 48 kHz).
    EXPECT_NE(out.find("; longest after it "), std::string::npos) << out;
    EXPECT_NE(out.find(" s (a block of 512 is 10.667 ms of audio)"), std::string::npos) << out;
    // The test plug-in's sparse echoes never become a smooth tail.
    EXPECT_NE(out.find("smooth tail not reached"), std::string::npos) << out;
    const testsupport::ToolRun sox = testsupport::RunTool({"sox", "--i", folder.File("ir.wav")});
    ASSERT_TRUE(testsupport::Succeeded(sox));
    EXPECT_NE(sox.output.find("Channels       : 2"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("144000 samples"), std::string::npos) << sox.output;
    EXPECT_TRUE(testsupport::Succeeded(
        testsupport::RunTool({"python3", "-c",
                              "import json,sys; r=json.load(open(sys.argv[1]));"
                              "i=r['impulseResponse'];"
                              "assert abs(i['rt60Seconds']-2.08)<0.05;"
                              "assert [p['seconds'] for p in i['echoDensityAt']]==[0.05,0.1,0.2];"
                              "assert all(p['density']<0.1 for p in i['echoDensityAt']);"
                              "assert i['echoDensityRiseSeconds'] is None",
                              folder.File("ir.json")})));
    for (const char* name : {"ir-waveform.png", "ir-decay.png", "ir-spectrogram.png"})
    {
        const std::string bytes = testsupport::ReadFile(folder.File(name));
        ASSERT_GT(bytes.size(), 8u) << name;
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
    }
    // FLAC output is checked by the reference decoder.
    ASSERT_EQ(RunHost({kPlugin, "--noise", "0.5", "--tail", "0", "--quiet", "--output", folder.File("noise.flac")}), 0);
    EXPECT_TRUE(testsupport::Succeeded(testsupport::RunTool({"flac", "-t", "-s", folder.File("noise.flac")})));
}

TEST(ZRenderHost, CommandLineRendersAFileAndKeepsItsRate)
{
    testsupport::TemporaryFolder folder;
    ASSERT_TRUE(
        testsupport::Succeeded(testsupport::RunTool({"sox", "-n", "-r", "44100", "-c", "1", folder.File("tone.wav"),
                                                     "synth", "0.5", "sine", "440", "gain", "-6"})));
    std::string out;
    ASSERT_EQ(RunHost({kPlugin, "--input", folder.File("tone.wav"), "--tail", "0.25", "--random-blocks", "1", "--block",
                       "700", "--output", folder.File("out.wav")},
                      &out),
              0)
        << out;
    EXPECT_NE(out.find("at 44100 Hz"), std::string::npos) << out;
    double rate = 0;
    const ZChannels rendered = LoadAudio(folder.File("out.wav"), rate);
    ASSERT_EQ(rendered.size(), 2u);
    EXPECT_EQ(rate, 44100.0);
    ASSERT_EQ(rendered[0].size(), size_t(44100 * 3 / 4));
    // Gain 1, mono input on both channels, delayed by the latency.
    double rate2 = 0;
    const ZChannels tone = LoadAudio(folder.File("tone.wav"), rate2);
    for (size_t i = 32; i < 22050; i += 997)
    {
        EXPECT_NEAR(rendered[0][i], tone[0][i - 32], 1e-6) << i;
        EXPECT_NEAR(rendered[1][i], tone[0][i - 32], 1e-6) << i;
    }
}

TEST(ZRenderHost, PresetsAndStatesThroughTheCommandLine)
{
    testsupport::TemporaryFolder folder;
    ASSERT_EQ(RunHost({kPlugin, "--set", "Gain=0.25", "--length", "0.1", "--save-preset", folder.File("p.fxp"),
                       "--save-state", folder.File("s.bin")}),
              0);
    std::string out;
    ASSERT_EQ(RunHost({kPlugin, "--load-preset", folder.File("p.fxp"), "--list", "--length", "0.1"}, &out), 0);
    EXPECT_NE(out.find("0  Gain = 0.5000  (0.2500)"), std::string::npos) << out;
    ASSERT_EQ(RunHost({kPlugin, "--load-state", folder.File("s.bin"), "--list", "--length", "0.1"}, &out), 0);
    EXPECT_NE(out.find("0  Gain = 0.5000  (0.2500)"), std::string::npos) << out;

    // A preset of another plug-in and a damaged one are refused with a message.
    std::string preset = testsupport::ReadFile(folder.File("p.fxp"));
    std::string foreign = preset;
    foreign[16] = 'X';
    testsupport::WriteFile(folder.File("foreign.fxp"), foreign);
    std::string err;
    EXPECT_EQ(RunHost({kPlugin, "--load-preset", folder.File("foreign.fxp")}, &out, &err), 1);
    EXPECT_NE(err.find("The preset belongs to another plug-in."), std::string::npos) << err;
    testsupport::WriteFile(folder.File("short.fxp"), preset.substr(0, 70));
    EXPECT_EQ(RunHost({kPlugin, "--load-preset", folder.File("short.fxp")}, &out, &err), 1);
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
}

TEST(ZRenderHost, ProgressIsReportedUpToTheEnd)
{
    auto plugin = Load();
    ZRenderSettings settings;
    std::vector<double> fractions;
    settings.progress = [&fractions](double fraction) { fractions.push_back(fraction); };
    RenderThrough(*plugin, MakeNoise(2, 48000, 1, 0.5f), settings);
    ASSERT_GE(fractions.size(), 15u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST(ZRenderHost, CommandLineMidiReachesThePlugin)
{
    testsupport::TemporaryFolder folder;
    std::string out;
    ASSERT_EQ(RunHost({kPlugin, "--noise", "0.1", "--set", "Gain=0", "--tail", "0", "--midi", "1234:0x90:60:127",
                       "--output", folder.File("midi.wav")},
                      &out),
              0)
        << out;
    double rate = 0;
    const ZChannels rendered = LoadAudio(folder.File("midi.wav"), rate);
    ASSERT_EQ(rendered.size(), 2u);
    EXPECT_FLOAT_EQ(rendered[0][1234], 1.0f);
    EXPECT_FLOAT_EQ(rendered[0][1233], 0.0f);
}

TEST(ZRenderHost, CommandLineRejectsBadOptions)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{kPlugin, "--block", "0"}, "--block needs a whole number"},
        {{kPlugin, "--block", "-5"}, "--block needs a whole number"},
        {{kPlugin, "--rate", "abc"}, "--rate needs a number"},
        {{kPlugin, "--rate", "10"}, "sample rate must lie between"},
        // Refused before anything is sized for the rate (an impulse of 4 s at 1 GHz would not fit in memory).
        {{kPlugin, "--rate", "100000000"}, "sample rate must lie between"},
        {{kPlugin, "--rate", "1000000000", "--noise", "60"}, "sample rate must lie between"},
        {{kPlugin, "--set", "Nothing=0.5"}, "no parameter is named"},
        {{kPlugin, "--set", "Gain=2"}, "normalised values"},
        {{kPlugin, "--set", "Gain=loud"}, "Gain shows no value \"loud\""},
        {{kPlugin, "--length", "0"}, "--length needs more than 0 and at most 3600 seconds"},
        {{kPlugin, "--noise", "0"}, "--noise needs more than 0"},
        {{kPlugin, "--sine", "0"}, "--sine needs a frequency above 0 Hz"},
        {{kPlugin, "--sine", "30000"}, "--sine needs a frequency below half the sample rate"},
        {{kPlugin, "--play", "--sine", "1000"}, "--play needs --editor"},
        {{kPlugin, "--editor", "--played", "100"}, "--played needs --play"},
        {{kPlugin, "--output", "x.mp3"}, "--output writes .wav (32-bit float) or .flac (24-bit) files, not \"x.mp3\""},
        {{kPlugin, "--output", "wet"}, "--output writes .wav"},
        {{kPlugin, "--set", "99=0.5"}, "--set needs a whole number"},
        {{kPlugin, "--frobnicate"}, "unknown option"},
        {{kPlugin, "--editor", "--click", "Meta+10,10"}, "--click holds Ctrl, Alt or Shift, not \"Meta\""},
        {{kPlugin, "--editor", "--right-click", "Ctrl+10"}, "--right-click needs 2 numbers"},
        {{kPlugin, "--random-blocks", "600", "--block", "512"}, "must not exceed"},
        {{"/nonexistent.so"}, "Cannot load the plug-in"},
        {{kPlugin, "--input", "/nonexistent.wav"}, ""},
    };
    for (const Case& c : cases)
    {
        std::string out, err;
        EXPECT_EQ(RunHost(c.args, &out, &err), 1) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(RunHost({}), 2);
}

namespace
{
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string U16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
}  // namespace

// Files that say RIFF/WAVE but hold no audio are refused in one line with a failure, not rendered as silence.
TEST(ZRenderHost, InputWithoutAudioIsRefused)
{
    testsupport::TemporaryFolder folder;
    std::string random;
    uint32_t state = 12345;
    for (int32_t i = 0; i < 4000; ++i)
        random += char((state = state * 1664525u + 1013904223u) >> 24);
    WriteBytes(folder.File("random.wav"), "RIFF" + U32(4 + uint32_t(random.size())) + "WAVE" + random);
    // Random bytes in a chunk of a name the reader skips.
    WriteBytes(folder.File("junk.wav"),
               "RIFF" + U32(12 + uint32_t(random.size())) + "WAVE" + "junk" + U32(uint32_t(random.size())) + random);
    // A header claiming 65535 channels of 16-bit PCM, with less data than one frame.
    const std::string format = U16(1) + U16(65535) + U32(48000) + U32(48000u * 65535u * 2u) + U16(65535 * 2) + U16(16);
    const std::string data(1000, '\0');
    WriteBytes(folder.File("channels.wav"), "RIFF" + U32(4 + 8 + uint32_t(format.size()) + 8 + 1000) + "WAVE" + "fmt " +
                                                U32(uint32_t(format.size())) + format + "data" + U32(1000) + data);
    struct Case
    {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {{"random.wav", ": Invalid file contents."},
                          {"junk.wav", " holds no audio samples."},
                          {"channels.wav", " holds no audio samples."}};
    for (const Case& c : cases)
    {
        std::string out, err;
        EXPECT_EQ(RunHost({kPlugin, "--input", folder.File(c.name), "--quiet", "--output", folder.File("out.wav")},
                          &out, &err),
                  1)
            << c.name;
        // One line: the file and the reason.
        EXPECT_EQ(err.rfind("aurovane-host: " + folder.File(c.name) + c.reason, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(std::ifstream(folder.File("out.wav")).good()) << c.name;
    }
}
