// The preset browser at scale, 10 000 presets in 500 folders, beside pugixml, the library a plug-in author would
// hold such a document in: opening (the preset file read and the folder tree built), a search over the names and
// information texts as the presets window's list makes it (the rows with their captions), and one step to the next
// preset (the file's stamp checked, the flat list built, the current preset found and the next one loaded into a
// target). pugixml reads the same document as XML text, searches with a case-insensitive substring scan and steps by
// walking the tree in the same order. Runs are repeated and interleaved; the medians are printed as ratios (peer time /
// our time: above 1 we are faster) and against the budgets (window open 200 ms, search 20 ms, step 5 ms).
//
//   build/bench/bench/PresetBrowserBench
#include "bench/ZBenchRatios.h"
#include "bench/ZBenchSandbox.h"
#include "bench/params/ZBenchPresetDocument.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetFolderNode.h"
#include "library/params/presets/ZPresetListContent.h"
#include "library/params/presets/ZPresetManager.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
benchsandbox::Root sandbox;

struct Shared
{
    ZString presetPath;
    std::string xmlText;
    ZString lastId;  // the last preset of the flat list: the step wraps from the end
    std::string lastFolder;
    std::string lastName;
};

Shared& Data()
{
    static Shared shared = []
    {
        Shared s;
        ZXMLNode root("Benchpresets");
        benchpresets::BuildDocument(root);
        s.presetPath = CombinePath(GetSystemFolder(kFolderUserData), "Bench.presets");
        CreateDirectoryPath(GetSystemFolder(kFolderUserData));
        ZXMLDocument::SaveToFile(root, s.presetPath, false);
        ZXMLNode text;
        text.Assign(root);
        const std::string textPath = GetSystemFolder(kFolderUserData).ToUTF8String() + "/bench.xml";
        ZXMLDocument::SaveXMLTextToFile(text, ZString::FromCString(textPath.c_str()), false);
        FILE* file = std::fopen(textPath.c_str(), "rb");
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            s.xmlText.append(buffer, n);
        std::fclose(file);
        ZPresetList list;
        CollectPresets(root, list, true);
        s.lastId = GetPresetFullName(*list.back(), list);
        s.lastFolder = GetPresetFolderName(*list.back()->GetParent()).ToUTF8String();
        s.lastName = list.back()->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String();
        return s;
    }();
    return shared;
}

// The search field's text: a blank is "and".
const char* kSearchText = "shimmer a12";

void BM_Open_Ours(benchmark::State& state)
{
    Data();
    benchpresets::SinkTarget target;
    for (auto _ : state)
    {
        ZPresetManager manager;
        manager.SetTarget(&target, nullptr, "Bench", "");
        manager.LoadXML();
        ZPresetFolderNode tree;
        tree.Build(manager.GetDocument());
        benchmark::DoNotOptimize(tree.children.size());
    }
}

void BM_Open_Pugixml(benchmark::State& state)
{
    const std::string& text = Data().xmlText;
    for (auto _ : state)
    {
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size());
        // The folder tree: names of every folder, sorted as the tree shows them.
        std::vector<std::string> names;
        for (pugi::xml_node folder : document.first_child().children("Directory"))
            names.emplace_back(folder.attribute("Name").value());
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b)
                         { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        benchmark::DoNotOptimize(names.size());
    }
}

void BM_Search_Ours(benchmark::State& state)
{
    ZPresetManager manager;
    benchpresets::SinkTarget target;
    manager.SetTarget(&target, nullptr, "Bench", "");
    manager.LoadXML();
    // As the window's list searches: every preset below the root, named by the target.
    ZPresetListContent::Options options;
    options.searchText = kSearchText;
    ZPresetListContent content;
    for (auto _ : state)
    {
        content.Fill(manager.GetDocument(), true, options, &target);
        benchmark::DoNotOptimize(content.GetRows().size());
    }
}

bool ContainsNoCase(const char* text, const std::string& term)
{
    const size_t n = std::strlen(text);
    if (term.size() > n)
        return false;
    for (size_t i = 0; i + term.size() <= n; ++i)
    {
        if (strncasecmp(text + i, term.c_str(), term.size()) == 0)
            return true;
    }
    return false;
}

void BM_Search_Pugixml(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_buffer(Data().xmlText.data(), Data().xmlText.size());
    const std::vector<std::string> terms = {"shimmer", "a12"};
    for (auto _ : state)
    {
        std::vector<pugi::xml_node> found;
        for (pugi::xml_node folder : document.first_child().children("Directory"))
        {
            for (pugi::xml_node preset : folder.children("preset"))
            {
                const std::string text =
                    std::string(preset.attribute("name").value()) + " " + preset.attribute("info").value();
                if (std::all_of(terms.begin(), terms.end(),
                                [&](const std::string& t) { return ContainsNoCase(text.c_str(), t); }))
                    found.push_back(preset);
            }
        }
        benchmark::DoNotOptimize(found.size());
    }
}

void BM_Step_Ours(benchmark::State& state)
{
    ZPresetManager manager;
    benchpresets::SinkTarget target;
    manager.SetTarget(&target, nullptr, "Bench", "");
    manager.LoadXML();
    for (auto _ : state)
    {
        manager.GetCurrentPreset().id = Data().lastId;
        manager.LoadAdjacentPreset(nullptr, 1);
    }
    benchmark::DoNotOptimize(target.loaded);
}

void BM_Step_Pugixml(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_buffer(Data().xmlText.data(), Data().xmlText.size());
    int64_t loaded = 0;
    for (auto _ : state)
    {
        // Find the current preset by folder and name, take the next one in document order (wrapping), and read it.
        pugi::xml_node root = document.first_child();
        pugi::xml_node current;
        for (pugi::xml_node folder : root.children("Directory"))
        {
            if (strcasecmp(folder.attribute("Name").value(), Data().lastFolder.c_str()) != 0)
                continue;
            for (pugi::xml_node preset : folder.children("preset"))
            {
                if (strcasecmp(preset.attribute("name").value(), Data().lastName.c_str()) == 0)
                    current = preset;
            }
        }
        pugi::xml_node next = current.next_sibling("preset");
        if (!next)
            next = root.child("Directory").child("preset");
        for (pugi::xml_attribute attribute : next.attributes())
            loaded += attribute.name()[0];
    }
    benchmark::DoNotOptimize(loaded);
}

BENCHMARK(BM_Open_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_Pugixml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchratios::RatioReporter reporter(
        {
            {"open: pugixml / ours", "BM_Open_Pugixml", "BM_Open_Ours", 200},
            {"search: pugixml / ours", "BM_Search_Pugixml", "BM_Search_Ours", 20},
            {"next preset: pugixml / ours", "BM_Step_Pugixml", "BM_Step_Ours", 5},
        },
        30);
    return benchratios::RunInterleaved(argc, argv, reporter, [] { Data(); });
}
