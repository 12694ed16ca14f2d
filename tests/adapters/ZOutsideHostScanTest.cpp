// The product's module as real hosts index it, each with its own scanner in a process of its own (Debian's
// packages): Ardour's load each format, instantiate it, ask what it is and write the cache Ardour reads at start
// (what that cache holds is what Ardour's plug-in list shows); Qtractor's answers one line per module.
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Debian installs the scanners beside Ardour's private libraries (/usr/lib/ardour7); empty when none is there.
std::filesystem::path FindArdourTool(const std::string& name, std::filesystem::path& libraries)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error))
        if (entry.path().filename().string().rfind("ardour", 0) == 0 &&
            std::filesystem::exists(entry.path() / name, error))
        {
            libraries = entry.path();
            return entry.path() / name;
        }
    return {};
}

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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // An uninstrumented host cannot load an instrumented module: the optimised build's test runs it.
    GTEST_SKIP() << "the scanners load the optimised build's module";
#endif
    std::filesystem::path libraries;
    const std::filesystem::path vst2Scanner = FindArdourTool("ardour-vst-scanner", libraries);
    const std::filesystem::path vst3Scanner = FindArdourTool("ardour-vst3-scanner", libraries);
    if (vst2Scanner.empty() || vst3Scanner.empty())
        GTEST_SKIP() << "Ardour's scanners are not installed (scripts/setup installs them)";

    const std::filesystem::path module(AUROVANE_PRODUCT_PLUGIN);
    const std::string bundle = (module.parent_path() / (module.stem().string() + ".vst3")).string();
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
         vst2Scanner,
         module.string(),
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
          {"has_editor", "0"}}},
        {"VST 3",
         vst3Scanner,
         bundle,
         ".v3i",
         "VST3Info",
         {{"name", "Aurovane"},
          {"vendor", "Tallowby"},
          {"category", "Fx|Reverb"},
          {"version", "2.8"},
          // No invented addresses: a host shows none.
          {"url", ""},
          {"email", ""},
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
            {"timeout", "60", "env", "HOME=" + home.Path().string(), "XDG_CACHE_HOME=" + home.File("cache"),
             "LD_LIBRARY_PATH=" + libraries.string(), vst2Scanner.string(), "--force", home.File("Broken.so")});
        EXPECT_TRUE(ScanCache(home.Path(), ".v2i").empty()) << run.output;
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // The scanner keeps its cache under the user's folders: a private home and cache for the run.
        const testsupport::TemporaryFolder home;
        const testsupport::ToolRun run = testsupport::RunTool(
            {"timeout", "60", "env", "HOME=" + home.Path().string(), "XDG_CACHE_HOME=" + home.File("cache"),
             "XDG_CONFIG_HOME=" + home.File("config"), "XDG_DATA_HOME=" + home.File("data"),
             "LD_LIBRARY_PATH=" + libraries.string(), c.scanner.string(), "--force", c.plugin});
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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the scanner loads the optimised build's module";
#endif
    const std::filesystem::path scanner = FindQtractorScanner();
    if (scanner.empty())
        GTEST_SKIP() << "Qtractor's scanner is not installed (scripts/setup installs it)";
    const testsupport::TemporaryFolder home;
    // One request per line on standard input: a file that is no module first, so that its refusal shows the
    // scanner's answer is the module's own.
    testsupport::WriteFile(home.File("Broken.so"), "not a module");
    testsupport::WriteFile(home.File("requests"),
                           "VST2:" + home.File("Broken.so") + "\nVST2:" + std::string(AUROVANE_PRODUCT_PLUGIN) + "\n");
    const testsupport::ToolRun run = testsupport::RunTool(
        {"timeout", "60", "env", "HOME=" + home.Path().string(), scanner.string()}, home.File("requests"));
    ASSERT_TRUE(testsupport::Succeeded(run));
    EXPECT_NE((run.output + run.errors).find("Broken.so: plugin file error"), std::string::npos) << run.output;
    // type|name|audio in:out|MIDI in:out|controls in:out|flags|file|index|unique id
    const std::vector<std::string> fields = LineFields(run.output, "VST|");
    ASSERT_EQ(fields.size(), 9u) << run.output << run.errors;
    EXPECT_EQ(fields[1], "Aurovane");
    EXPECT_EQ(fields[2], "2:2");
    EXPECT_EQ(fields[3], "1:1");
    EXPECT_EQ(fields[4], "41:0");
    // No editor yet (GUI); its state in chunks (EXT) and real-time processing (RT).
    EXPECT_EQ(fields[5], "EXT,RT");
    EXPECT_EQ(fields[6], AUROVANE_PRODUCT_PLUGIN);
    EXPECT_EQ(fields[8], "0x41757276");  // 'Aurv'
    EXPECT_EQ(run.output.find("VST|"), run.output.rfind("VST|")) << "one module found:\n" << run.output;
}
