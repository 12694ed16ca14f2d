// The product's module in real hosts, each in a process of its own (Debian's packages). Their scanners: Ardour's
// load each format, instantiate it, ask what it is and write the cache Ardour reads at start (what that cache holds
// is what Ardour's plug-in list shows); Qtractor's answers one line per module; MusE's writes what it found, the
// controls' names included. And Ardour itself, headless: its engine runs both formats on its own threads, automates
// and bypasses them, and a saved session brings their settings back.
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Debian's Ardour: its scanners and its scripting host beside its private libraries (/usr/lib/ardour7); empty
// paths when it is not installed.
struct ArdourTools
{
    std::filesystem::path libraries, vst2Scanner, vst3Scanner, session;

    ArdourTools()
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error))
            if (entry.path().filename().string().rfind("ardour", 0) == 0 &&
                std::filesystem::exists(entry.path() / "ardour-vst-scanner", error))
            {
                libraries = entry.path();
                vst2Scanner = entry.path() / "ardour-vst-scanner";
                vst3Scanner = entry.path() / "ardour-vst3-scanner";
                session = entry.path() / "luasession";
                return;
            }
    }
    bool Installed() const
    {
        std::error_code error;
        return !libraries.empty() && std::filesystem::exists(vst3Scanner, error) &&
               std::filesystem::exists(session, error);
    }
};

// The product's VST 3 bundle, built beside its module.
std::filesystem::path ProductBundle()
{
    const std::filesystem::path module(AUROVANE_PRODUCT_PLUGIN);
    return module.parent_path() / (module.stem().string() + ".vst3");
}

// An uninstrumented host cannot load the sanitizer builds' module: the optimised build's tests run these.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumentedModule = true;
#else
constexpr bool kInstrumentedModule = false;
#endif

// A host's command line in a private home, with a time limit: the user's folders there (where the hosts keep their
// caches and settings), and Ardour's library and data paths when it is Ardour's (ardour: its library folder).
std::vector<std::string> InHome(const testsupport::TemporaryFolder& home, const std::filesystem::path& ardour,
                                const std::vector<std::string>& words)
{
    std::vector<std::string> line = {"timeout",
                                     "120",
                                     "env",
                                     "HOME=" + home.Path().string(),
                                     "XDG_CACHE_HOME=" + home.File("cache"),
                                     "XDG_CONFIG_HOME=" + home.File("config"),
                                     "XDG_DATA_HOME=" + home.File("data"),
                                     "LXVST_PATH=" + home.File(".lxvst")};
    if (!ardour.empty())
        line.insert(line.end(),
                    {"LD_LIBRARY_PATH=" + ardour.string(), "ARDOUR_DATA_PATH=/usr/share/" + ardour.filename().string(),
                     "ARDOUR_CONFIG_PATH=/etc/" + ardour.filename().string(), "ARDOUR_DLL_PATH=" + ardour.string()});
    line.insert(line.end(), words.begin(), words.end());
    return line;
}

// Ardour's processor flags for every run of its scripting host (its ARDOUR_FPU_FLAGS, a mask over what it
// detects): all but its 512-bit routines (bit 7). Debian 12's Ardour 7.3 mixes into its export buffers with an
// AVX-512 routine whose alignment steps write up to seven samples past the length when source and destination
// differ in alignment (a 1024-sample export buffer from the heap and a port buffer: four samples past it), which
// corrupts the heap with no plug-in loaded at all (a session that only runs crashed now and then too); Ardour's
// other routines do not. AUROVANE_ARDOUR_FPU_FLAGS gives another mask (empty: Ardour's own choice).
std::string ArdourProcessorFlags()
{
    const char* text = std::getenv("AUROVANE_ARDOUR_FPU_FLAGS");
    return text != nullptr ? text : "65407";
}

// The module and the bundle where Ardour looks, in a private home, indexed there first: Ardour without its window
// only reads the index. Scripts run in Ardour's scripting host there, on a session folder of their own.
struct ArdourHome
{
    const ArdourTools& ardour;
    testsupport::TemporaryFolder home;
    bool indexed = false;

    explicit ArdourHome(const ArdourTools& tools) : ardour(tools)
    {
        const std::filesystem::path module(AUROVANE_PRODUCT_PLUGIN);
        const std::filesystem::path bundle = ProductBundle();
        std::filesystem::create_directories(home.Path() / ".lxvst");
        std::filesystem::create_directories(home.Path() / ".vst3");
        std::filesystem::copy_file(module, home.Path() / ".lxvst" / module.filename());
        std::filesystem::copy(bundle, home.Path() / ".vst3" / bundle.filename(),
                              std::filesystem::copy_options::recursive);
        // Ardour takes a module modified after its index was written for one to scan again, and the index's time
        // is kept to whole seconds: the copies are dated a minute back, as an installed module would be.
        const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path()))
            std::filesystem::last_write_time(entry.path(), before);
        indexed =
            testsupport::Succeeded(testsupport::RunTool(Command(
                {ardour.vst2Scanner.string(), "--force", (home.Path() / ".lxvst" / module.filename()).string()}))) &&
            testsupport::Succeeded(testsupport::RunTool(Command(
                {ardour.vst3Scanner.string(), "--force", (home.Path() / ".vst3" / bundle.filename()).string()})));
    }
    std::vector<std::string> Command(const std::vector<std::string>& words) const
    {
        return InHome(home, ardour.libraries, words);
    }
    testsupport::ToolRun RunScript(const char* script) const
    {
        testsupport::WriteFile(home.File("script.lua"), script);
        std::vector<std::string> words = {"env"};
        if (const std::string flags = ArdourProcessorFlags(); !flags.empty())
            words.push_back("ARDOUR_FPU_FLAGS=" + flags);
        words.insert(words.end(), {ardour.session.string(), home.File("script.lua"), home.File("session")});
        return testsupport::RunTool(Command(words));
    }
};

// Qtractor's scanner, in the machine's library folder (/usr/lib/x86_64-linux-gnu/qtractor); empty when none is
// there.
std::filesystem::path FindQtractorScanner()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error))
    {
        const std::filesystem::path tool = entry.path() / "qtractor" / "qtractor_plugin_scan";
        if (std::filesystem::exists(tool, error))
            return tool;
    }
    return {};
}

// The fields of the first line of text that starts with prefix, split at '|'.
std::vector<std::string> LineFields(const std::string& text, const std::string& prefix)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
        {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '|');)
                fields.push_back(field);
            return fields;
        }
    return {};
}

// The attributes of the first tag element in text.
std::map<std::string, std::string> ElementAttributes(const std::string& text, const std::string& tag)
{
    std::map<std::string, std::string> attributes;
    const size_t start = text.find("<" + tag + " ");
    if (start == std::string::npos)
        return attributes;
    const std::string element = text.substr(start, text.find('>', start) - start);
    static const std::regex kAttribute("\\s([A-Za-z_-]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(element.begin(), element.end(), kAttribute); it != std::sregex_iterator(); ++it)
        attributes[(*it)[1]] = (*it)[2];
    return attributes;
}

// The one cache file with this extension the scan wrote under folder.
std::string ScanCache(const std::filesystem::path& folder, const std::string& extension)
{
    std::string found;
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path().extension() == extension)
        {
            found = testsupport::ReadFile(entry.path().string());
            ++count;
        }
    EXPECT_LE(count, 1) << extension;
    return found;
}
}  // namespace

TEST(ZOutsideHostScan, ArdoursScannersIndexBothFormats)
{
    const ArdourTools ardour;
    if (kInstrumentedModule || !ardour.Installed())
        GTEST_SKIP() << "Ardour loads the optimised build's module, when installed (scripts/setup installs it)";
    const std::string module = AUROVANE_PRODUCT_PLUGIN;
    const std::string bundle = ProductBundle().string();
    struct Case
    {
        const char* format;
        std::filesystem::path scanner;
        std::string plugin;
        const char* cacheExtension;
        const char* element;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"VST 2",
         ardour.vst2Scanner,
         module,
         ".v2i",
         "VST2Info",
         {{"name", "Aurovane"},
          {"creator", "Tallowby"},
          {"category", "RoomFx"},
          {"n_inputs", "2"},
          {"n_outputs", "2"},
          {"n_midi_inputs", "1"},
          {"is_instrument", "0"},
          {"can_process_replace", "1"},
          {"has_editor", "1"}}},
        {"VST 3",
         ardour.vst3Scanner,
         bundle,
         ".v3i",
         "VST3Info",
         {{"name", "Aurovane"},
          {"vendor", "Tallowby"},
          {"category", "Fx|Reverb"},
          {"version", "2.8"},
          // The project's own addresses.
          {"url", "https://c-seed-1fe83d00.example/"},
          {"email", "maintainers@users.noreply.c-seed-1fe83d00.example"},
          {"n_inputs", "2"},
          {"n_outputs", "2"},
          {"n_aux_inputs", "0"},
          {"n_aux_outputs", "0"},
          {"n_midi_inputs", "1"}}},
    };
    // What a module that fails to load leaves: no cache (so the checks below can fail).
    {
        const testsupport::TemporaryFolder home;
        testsupport::WriteFile(home.File("Broken.so"), "not a module");
        const testsupport::ToolRun run = testsupport::RunTool(
            InHome(home, ardour.libraries, {ardour.vst2Scanner.string(), "--force", home.File("Broken.so")}));
        EXPECT_TRUE(ScanCache(home.Path(), ".v2i").empty()) << run.output;
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // The scanner keeps its cache under the user's folders: a private home and cache for the run.
        const testsupport::TemporaryFolder home;
        const testsupport::ToolRun run =
            testsupport::RunTool(InHome(home, ardour.libraries, {c.scanner.string(), "--force", c.plugin}));
        ASSERT_TRUE(testsupport::Succeeded(run));
        // The scanner exits with 0 even when a module fails to load: its cache is the verdict.
        EXPECT_EQ(run.output.find("[ERROR]"), std::string::npos) << run.output;
        const std::string cache = ScanCache(home.Path(), c.cacheExtension);
        ASSERT_FALSE(cache.empty()) << "no cache written; the scanner said:\n" << run.output << run.errors;
        const std::map<std::string, std::string> found = ElementAttributes(cache, c.element);
        for (const auto& [key, value] : c.expected)
        {
            const auto it = found.find(key);
            ASSERT_NE(it, found.end()) << key << " missing from\n" << cache;
            EXPECT_EQ(it->second, value) << key;
        }
    }
}

TEST(ZOutsideHostScan, QtractorsScannerReadsTheVst2Module)
{
    const std::filesystem::path scanner = FindQtractorScanner();
    if (kInstrumentedModule || scanner.empty())
        GTEST_SKIP() << "Qtractor loads the optimised build's module, when installed (scripts/setup installs it)";
    const testsupport::TemporaryFolder home;
    // One request per line on standard input: a file that is no module first, so that its refusal shows the
    // scanner's answer is the module's own.
    testsupport::WriteFile(home.File("Broken.so"), "not a module");
    testsupport::WriteFile(home.File("requests"),
                           "VST2:" + home.File("Broken.so") + "\nVST2:" + std::string(AUROVANE_PRODUCT_PLUGIN) + "\n");
    const testsupport::ToolRun run = testsupport::RunTool(InHome(home, {}, {scanner.string()}), home.File("requests"));
    ASSERT_TRUE(testsupport::Succeeded(run));
    EXPECT_NE((run.output + run.errors).find("Broken.so: plugin file error"), std::string::npos) << run.output;
    // type|name|audio in:out|MIDI in:out|controls in:out|flags|file|index|unique id
    const std::vector<std::string> fields = LineFields(run.output, "VST|");
    ASSERT_EQ(fields.size(), 9u) << run.output << run.errors;
    EXPECT_EQ(fields[1], "Aurovane");
    EXPECT_EQ(fields[2], "2:2");
    EXPECT_EQ(fields[3], "1:1");
    EXPECT_EQ(fields[4], "41:0");
    // An editor (GUI), its state in chunks (EXT) and real-time processing (RT).
    EXPECT_EQ(fields[5], "GUI,EXT,RT");
    EXPECT_EQ(fields[6], AUROVANE_PRODUCT_PLUGIN);
    EXPECT_EQ(fields[8], "0x41757276");  // 'Aurv'
    EXPECT_EQ(run.output.find("VST|"), run.output.rfind("VST|")) << "one module found:\n" << run.output;
}

// MusE's scanner: the types asked for (16: Linux VST), the module and a file it writes its findings into (which it
// wants there already); with -p the controls' names as well. It answers with 0 whatever it found: what it wrote is
// its verdict, and a file that is no module is scanned first to show what a refusal leaves.
TEST(ZOutsideHostScan, MusesScannerReadsTheVst2ModuleAndItsControls)
{
    const std::filesystem::path scanner = "/usr/bin/muse_plugin_scan";
    std::error_code error;
    if (kInstrumentedModule || !std::filesystem::exists(scanner, error))
        GTEST_SKIP() << "MusE loads the optimised build's module, when installed (scripts/setup installs it)";
    const testsupport::TemporaryFolder home;
    const auto scan = [&](const std::string& module, const std::string& name)
    {
        const std::string found = home.File(name + ".xml");
        testsupport::WriteFile(found, "");
        const testsupport::ToolRun run =
            testsupport::RunTool(InHome(home, {}, {scanner.string(), "-t", "16", "-f", module, "-o", found, "-p"}));
        EXPECT_TRUE(testsupport::Succeeded(run)) << run.output << run.errors;
        return testsupport::ReadFile(found);
    };
    testsupport::WriteFile(home.File("Broken.so"), "not a module");
    const std::string refused = scan(home.File("Broken.so"), "broken");
    EXPECT_NE(refused.find("<plugin "), std::string::npos) << refused;
    EXPECT_EQ(refused.find("<type>16</type>"), std::string::npos) << refused;

    const std::string found = scan(AUROVANE_PRODUCT_PLUGIN, "product");
    const auto field = [&found](const std::string& tag)
    {
        const size_t start = found.find("<" + tag + ">");
        const size_t end = found.find("</" + tag + ">");
        return start == std::string::npos || end == std::string::npos
                   ? std::string("(none)")
                   : found.substr(start + tag.size() + 2, end - start - tag.size() - 2);
    };
    EXPECT_EQ(ElementAttributes(found, "plugin")["label"], "Aurovane") << found;
    EXPECT_EQ(field("type"), "16");
    EXPECT_EQ(field("name"), "Aurovane");
    EXPECT_EQ(field("maker"), "Tallowby");
    EXPECT_EQ(field("uniqueID"), "1098216054");  // 'Aurv'
    EXPECT_EQ(field("inports"), "2");
    EXPECT_EQ(field("outports"), "2");
    EXPECT_EQ(field("ctlInports"), "41");
    // Its ports: the two audio inputs and outputs, then the 41 controls under their own names, each once.
    std::vector<std::string> controls;
    static const std::regex kPort("<port name=\"([^\"]*)\" symbol=\"[^\"]*\" idx=\"([0-9]+)\" type=\"10\"");
    for (auto it = std::sregex_iterator(found.begin(), found.end(), kPort); it != std::sregex_iterator(); ++it)
    {
        EXPECT_EQ(std::stoi((*it)[2]), int(controls.size()) + 4);
        controls.push_back((*it)[1]);
    }
    ASSERT_EQ(controls.size(), 41u) << found;
    EXPECT_EQ(controls.front(), "Wet");
    EXPECT_EQ(controls[15], "Time");
    EXPECT_EQ(controls[11], "Pad 1 -&gt; X");
    EXPECT_EQ(controls.back(), "Eco");
    std::vector<std::string> sorted = controls;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a name twice";
}

namespace
{
// A session in Ardour's scripting host: the dummy audio back end's noise into two VST 2 tracks, two VST 3 tracks
// and a plain one; Time set through the host on both plug-ins; the engine at 20 times real time, the transport polled
// rather than waited for; the meters read over seconds 1 to 3; the session saved, closed, loaded and run again,
// then with Dry automated off, then bypassed.
// Every finding is a line "AUROVANE what track values".
constexpr const char* kArdourSession = R"LUA(
local folder = arg[1]
local be = AudioEngine:set_backend("None (Dummy)", "", "")
assert(be, "no dummy back end")
be:set_driver("20x Speed")
be:set_device_name("Uniform White Noise")
be:set_sample_rate(48000)
be:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the engine did not start")

local function roll_to(sample)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  local polls = 0
  while Session:transport_sample() < sample and polls < 4000 do
    ARDOUR.LuaAPI.usleep(5000)
    polls = polls + 1
  end
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
end

local function meters(when)
  for t in Session:get_tracks():iter() do
    local m = t:peak_meter()
    local first = m:input_streams():n_midi()  -- the MIDI streams' meters come first
    print("AUROVANE meter", when, t:name(), m:meter_level(first, ARDOUR.MeterType.MeterPeak),
          m:meter_level(first + 1, ARDOUR.MeterType.MeterPeak))
    m:reset_max()
  end
end

Session = create_session(folder, "session", 48000)
assert(Session, "no session")
-- Two instances of each format, which Ardour's process threads run side by side.
local kinds = { {"VST2", ARDOUR.PluginType.LXVST, "1098216054"},
                {"VST3", ARDOUR.PluginType.VST3, "42574C5470616F724175727641757276"},
                {"VST2b", ARDOUR.PluginType.LXVST, "1098216054"},
                {"VST3b", ARDOUR.PluginType.VST3, "42574C5470616F724175727641757276"} }
for _, k in ipairs(kinds) do
  local track = Session:new_audio_track(2, 2, nil, 1, k[1], ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, k[3], k[2], "")
  assert(not plugin:isnil(), "Ardour did not find the " .. k[1] .. " plug-in")
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0)
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, 15, 0.25))
end
local dry = Session:new_audio_track(2, 2, nil, 1, "Dry", ARDOUR.PresentationInfo.max_order,
                                    ARDOUR.TrackMode.Normal, true):front()
dry:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
roll_to(48000)
meters("start")
roll_to(3 * 48000)
meters("running")
Session:save_state("", false, false, false, false, false)
close_session()

Session = load_session(folder, "session")
assert(Session, "the saved session did not load")
for _, k in ipairs(kinds) do
  local plugin = Session:route_by_name(k[1]):nth_plugin(0)
  assert(not plugin:isnil(), "the " .. k[1] .. " plug-in is gone after the load")
  local value = ARDOUR.LuaAPI.get_processor_param(plugin, 15)
  print("AUROVANE loaded", k[1], plugin:display_name(), value)
end
roll_to(48000)
meters("start")
roll_to(3 * 48000)
meters("reloaded")
-- Dry automated by the host, from on to off over 10 ms at second 4: the wet signal alone from there.
for _, k in ipairs(kinds) do
  local plugin = Session:route_by_name(k[1]):nth_plugin(0)
  local list, events = ARDOUR.LuaAPI.plugin_automation(plugin, 2)
  list:clear_list()
  events:add(Temporal.timepos_t(0), 1.0, false, true)
  events:add(Temporal.timepos_t(4 * 48000), 1.0, false, true)
  events:add(Temporal.timepos_t(4 * 48000 + 480), 0.0, false, true)
  plugin:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 2),
                                             false):set_automation_state(ARDOUR.AutoState.Play)
end
roll_to(5 * 48000)
meters("start")
roll_to(6 * 48000)
meters("automated")
-- Bypassed as a user bypasses a plug-in in Ardour (for VST 3 it sets the plug-in's own bypass control).
for _, k in ipairs(kinds) do
  Session:route_by_name(k[1]):nth_plugin(0):deactivate()
end
roll_to(7 * 48000)
meters("start")
roll_to(8 * 48000)
meters("bypassed")
close_session()
print("AUROVANE done")
)LUA";

// The script's plug-in tracks (VST 2, VST 3, and a second instance of each).
constexpr const char* kPluginTracks[] = {"VST2", "VST3", "VST2b", "VST3b"};

// Each line "AUROVANE what track ..." of the run as its words after the mark, keyed by what and track.
std::map<std::string, std::vector<std::string>> Findings(const std::string& output)
{
    std::map<std::string, std::vector<std::string>> findings;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string mark;
        if (!(words >> mark) || mark != "AUROVANE")
            continue;
        std::vector<std::string> rest;
        for (std::string word; words >> word;)
            rest.push_back(word);
        std::string key = rest.empty() ? "" : rest[0];
        if (rest.size() > 1 && rest[0] == "meter")
            key += " " + rest[1] + " " + (rest.size() > 2 ? rest[2] : "");
        else if (rest.size() > 1)
            key += " " + rest[1];
        findings[key] = rest;
    }
    return findings;
}
}  // namespace

TEST(ZOutsideHostSession, ArdourRunsAutomatesAndBypassesBothFormatsAndItsSavedSessionBringsTheirSettingsBack)
{
    const ArdourTools ardour;
    if (kInstrumentedModule || !ardour.Installed())
        GTEST_SKIP() << "Ardour loads the optimised build's module, when installed (scripts/setup installs it)";

    const ArdourHome home(ardour);
    ASSERT_TRUE(home.indexed);
    const testsupport::ToolRun run = home.RunScript(kArdourSession);
    const std::map<std::string, std::vector<std::string>> findings = Findings(run.output);
    ASSERT_TRUE(testsupport::Succeeded(run)) << run.output;
    ASSERT_TRUE(findings.count("done")) << "the session did not run to its end:\n" << run.output << run.errors;

    const auto peak = [&](const std::string& when, const std::string& track, int32_t channel)
    {
        const auto it = findings.find("meter " + when + " " + track);
        EXPECT_NE(it, findings.end()) << when << " " << track;
        return it == findings.end() ? NAN : std::stod(it->second[3 + size_t(channel)]);
    };
    for (const char* when : {"running", "reloaded"})
        for (int32_t channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE(std::string(when) + ", channel " + std::to_string(channel));
            // The noise's peaks plain and through the reverb (its dry signal and a wet one 7.5 dB below, which
            // lifts them about 2 dB): both formats process, unclipped, and alike.
            const double dry = peak(when, "Dry", channel);
            EXPECT_GT(dry, -30.0);
            double least = HUGE_VAL, most = -HUGE_VAL;
            for (const char* track : kPluginTracks)
            {
                const double wet = peak(when, track, channel);
                EXPECT_GT(wet, dry + 0.3) << track;  // the same noise passed through would meter as the plain track
                EXPECT_LT(wet, dry + 6.0) << track;
                least = std::min(least, wet);
                most = std::max(most, wet);
            }
            // A second's peaks of noise through a reverb: over 24 runs the four differed by 1.2 dB at most.
            EXPECT_LT(most - least, 2.5);
        }
    for (int32_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE("automated, channel " + std::to_string(channel));
        // Dry automated off: the wet signal alone, below the noise (24 runs: 6.6 to 10.7 dB) and far above
        // silence. Its peaks alone vary too much between runs to compare the formats by.
        const double dry = peak("automated", "Dry", channel);
        for (const char* track : kPluginTracks)
        {
            const double wet = peak("automated", track, channel);
            EXPECT_LT(wet, dry - 3.0) << track;
            EXPECT_GT(wet, dry - 25.0) << track;
        }
    }
    for (int32_t channel = 0; channel < 2; ++channel)
        for (const char* track : kPluginTracks)
        {
            // Bypassed: the noise as it comes in (a second's peaks of the same noise on the plain track; 24 runs:
            // within 0.08 dB).
            EXPECT_NEAR(peak("bypassed", track, channel), peak("bypassed", "Dry", channel), 0.2)
                << track << ", channel " << channel;
        }
    for (const char* track : kPluginTracks)
    {
        const auto it = findings.find(std::string("loaded ") + track);
        ASSERT_NE(it, findings.end()) << track;
        ASSERT_EQ(it->second.size(), 4u);
        EXPECT_EQ(it->second[2], "Aurovane") << track;
        EXPECT_NEAR(std::stod(it->second[3]), 0.25, 1e-6) << track << ": Time after the session's load";
    }
}

namespace
{
// Each format's controls as Ardour describes them (what its generic editor and automation lanes draw from): one
// line "AUROVANE control FORMAT INDEX toggled STEPS NAME" a control, where STEPS is the number of values Ardour
// steps through (0: continuous).
constexpr const char* kArdourDescriptors = R"LUA(
local be = AudioEngine:set_backend("None (Dummy)", "", "")
assert(be, "no dummy back end")
be:set_sample_rate(48000)
be:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the engine did not start")
Session = create_session(arg[1], "session", 48000)
assert(Session, "no session")
local kinds = { {"VST2", ARDOUR.PluginType.LXVST, "1098216054"},
                {"VST3", ARDOUR.PluginType.VST3, "42574C5470616F724175727641757276"} }
for _, k in ipairs(kinds) do
  local track = Session:new_audio_track(2, 2, nil, 1, k[1], ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local insert = ARDOUR.LuaAPI.new_plugin(Session, k[3], k[2], "")
  assert(not insert:isnil(), "Ardour did not find the " .. k[1] .. " plug-in")
  assert(track:add_processor_by_index(insert, 0, nil, true) == 0)
  local plugin = insert:to_insert():plugin(0)
  for i = 0, plugin:parameter_count() - 1 do
    local _, t = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    local d = t[2]
    print("AUROVANE control", k[1], i, tostring(d.toggled), d.rangesteps, plugin:parameter_label(i))
  end
end
close_session()
print("AUROVANE done")
)LUA";
}  // namespace

// Ardour reads flags, not texts: the nine switches are toggles and Mode steps through its four choices in both
// formats, every other control is continuous, and the 130 MIDI proxies of VST 3 stay out of its list.
TEST(ZOutsideHostSession, ArdourDescribesSwitchesAsTogglesAndModeAsStepsInBothFormats)
{
    const ArdourTools ardour;
    if (kInstrumentedModule || !ardour.Installed())
        GTEST_SKIP() << "Ardour loads the optimised build's module, when installed (scripts/setup installs it)";
    const ArdourHome home(ardour);
    ASSERT_TRUE(home.indexed);
    const testsupport::ToolRun run = home.RunScript(kArdourDescriptors);
    ASSERT_TRUE(testsupport::Succeeded(run)) << run.output;
    ASSERT_NE(run.output.find("AUROVANE done"), std::string::npos) << run.output << run.errors;
    const std::vector<std::string> switches = {"Link D/W", "Link I/O", "Auto",    "One", "Three",
                                               "Five",     "Par/Ser",  "Limiter", "Eco"};
    std::map<std::string, int32_t> counts;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string mark, what, format, toggled;
        int32_t index = 0, steps = 0;
        if (!(words >> mark >> what >> format >> index >> toggled >> steps) || mark != "AUROVANE")
            continue;
        std::string name;
        std::getline(words, name);
        name.erase(0, name.find_first_not_of(' '));
        ++counts[format];
        SCOPED_TRACE(format + " " + name);
        EXPECT_EQ(name.find("MIDI"), std::string::npos);
        const bool isSwitch = std::find(switches.begin(), switches.end(), name) != switches.end() ||
                              (format == "VST3" && name == "Bypass");
        EXPECT_EQ(toggled, isSwitch ? "true" : "false");
        EXPECT_EQ(steps, name == "Mode" ? 4 : 0);
    }
    // The 41 controls; VST 3 adds its bypass.
    EXPECT_EQ(counts["VST2"], 41);
    EXPECT_EQ(counts["VST3"], 42);
}

namespace
{
// An export in Ardour's scripting host, as a user exports a mix: the dummy back end's noise 20 dB up (its trim) into
// two tracks with the plug-in in the format given, which Ardour's process threads run side by side; ten seconds of
// the master bus exported through Ardour's "WAV @ session-rate" preset (freewheeling, after a seek to the start);
// the export released and the session closed, where a heap that something wrote past breaks. Prints
// "AUROVANE exported" and "AUROVANE done".
constexpr const char* kArdourExport = R"LUA(
local folder, kind = arg[1], arg[2]
local be = AudioEngine:set_backend("None (Dummy)", "", "")
assert(be, "no dummy back end")
be:set_driver("20x Speed")
be:set_device_name("Uniform White Noise")
be:set_sample_rate(48000)
be:set_buffer_size(1024)
assert(AudioEngine:start(false) == 0, "the engine did not start")
Session = create_session(folder, "export", 48000)
assert(Session, "no session")
local kinds = { VST2 = {ARDOUR.PluginType.LXVST, "1098216054"},
                VST3 = {ARDOUR.PluginType.VST3, "42574C5470616F724175727641757276"} }
for i = 1, 2 do
  local track = Session:new_audio_track(2, 2, nil, 1, kind .. i, ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, kinds[kind][2], kinds[kind][1], "")
  assert(not plugin:isnil(), "Ardour did not find the " .. kind .. " plug-in")
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0)
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  track:trim_control():set_value(10.0, PBD.GroupControlDisposition.NoGroup)
end
local export = Session:simple_export()
export:set_folder(folder .. "/out")
export:set_name("mix")
export:set_range(0, 10 * 48000)
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV preset")
print("AUROVANE exported", export:run_export())
export = nil
collectgarbage()
close_session()
print("AUROVANE done")
)LUA";

// Export runs per format: AUROVANE_ARDOUR_EXPORT_RUNS, else 2.
int32_t ArdourExportRuns()
{
    const char* text = std::getenv("AUROVANE_ARDOUR_EXPORT_RUNS");
    const int32_t runs = text != nullptr ? std::atoi(text) : 0;
    return runs > 0 ? runs : 2;
}

}  // namespace

TEST(ZOutsideHostSession, ArdourExportsSessionsWithTwoInstancesOfEitherFormatAndEndsCleanly)
{
    const ArdourTools ardour;
    if (kInstrumentedModule || !ardour.Installed())
        GTEST_SKIP() << "Ardour loads the optimised build's module, when installed (scripts/setup installs it)";
    const ArdourHome home(ardour);
    ASSERT_TRUE(home.indexed);
    testsupport::WriteFile(home.home.File("export.lua"), kArdourExport);
    const std::string flags = ArdourProcessorFlags();
    const int32_t runs = ArdourExportRuns();
    for (const char* kind : {"VST3", "VST2"})
    {
        int32_t failed = 0;
        for (int32_t r = 0; r < runs; ++r)
        {
            SCOPED_TRACE(std::string(kind) + " export " + std::to_string(r + 1) + " of " + std::to_string(runs));
            const std::string folder = home.home.File(std::string("session-") + kind + "-" + std::to_string(r));
            std::vector<std::string> words = {"env"};
            if (!flags.empty())
                words.push_back("ARDOUR_FPU_FLAGS=" + flags);
            words.insert(words.end(), {ardour.session.string(), home.home.File("export.lua"), folder, kind});
            const testsupport::ToolRun run = testsupport::RunTool(home.Command(words));
            const std::map<std::string, std::vector<std::string>> findings = Findings(run.output);
            const bool clean = run.exitCode == 0 && findings.count("done") == 1;
            EXPECT_TRUE(clean) << "exit status " << run.exitCode << "\n" << run.output << run.errors;
            failed += clean ? 0 : 1;
            EXPECT_EQ(findings.count("exported true"), 1u) << "the export failed:\n" << run.output;
            // Ten seconds of 48 kHz stereo in the preset's 16-bit samples, after a 44-byte header.
            std::error_code error;
            EXPECT_EQ(std::filesystem::file_size(folder + "/out/mix.wav", error), 44u + 10u * 48000u * 2u * 2u)
                << error.message();
        }
        std::printf("Ardour exported with two %s instances %d times: %d ended otherwise (ARDOUR_FPU_FLAGS=%s)\n", kind,
                    runs, failed, flags.c_str());
    }
}
