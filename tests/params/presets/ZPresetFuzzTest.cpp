// Damaged, truncated and foreign preset documents and preset folder files: every operation either works or refuses
// with a ZException, and the file on disk is never replaced by a damaged reading.
#include "library/core/streams/ZMemoryStream.h"
#include "library/params/presets/ZPresetExchange.h"
#include "library/params/presets/ZPresetFolderNode.h"
#include "library/params/presets/ZPresetMerge.h"
#include "tests/params/presets/ZPresetTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <cstdio>

using namespace presettest;

namespace
{
class ZPresetFuzz : public PresetFolderTest
{
protected:
    // The seed documents in the forms the system writes: ZBX, compressed ZBX, XML text, compressed XML text.
    std::vector<std::string> Seeds()
    {
        ZXMLNode root;
        LoadText(
            root,
            R"(<Fuzzpresets><Directory Name="ONLINE EXCHANGE"><Directory Name="x"><preset name="o"/></Directory></Directory><Directory Name="Pads" SharedAttribute0="s"><preset name="Warm" info="Author: Bo" Favourite="1" value="3"><detail copy="3"/></preset><Directory Name="Randomizer"><preset name="r" value="1"/></Directory></Directory><preset name="Top" value="2"/><preset info="nameless" value="4"/></Fuzzpresets>)");
        // Two trees are needed because normalising works in place: one keeps plain settings, the
        // other has been through the packing step.
        ZXMLNode compressed;
        compressed.Assign(root);
        NormalizePresetDocument(compressed);
        std::vector<std::string> seeds;
        for (const ZXMLNode* tree : {&root, &compressed})
        {
            // The four forms come from two bits. Values 2 and 3 switch ZBX off and give XML text,
            // and odd values ask for compression, so form 3 is compressed XML text. Two trees in
            // four forms make eight seeds.
            for (int form = 0; form < 4; ++form)
            {
                ZMemoryStream stream;
                // The switch is shared by all saving and loading, so its old value is put back
                // straight after the save; otherwise later rounds would run with the last form's
                // setting.
                const uint8_t disable = ZXMLDocument::GetDisableZBX();
                ZXMLDocument::SetDisableZBX(form >= 2 ? 1 : 0);
                ZXMLDocument::Save(*tree, stream, (form & 1) != 0);
                ZXMLDocument::SetDisableZBX(disable);
                // The size is passed explicitly because the binary forms can contain zero bytes,
                // at which a plain C string would end.
                seeds.emplace_back(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
            }
        }
        return seeds;
    }

    static std::string Mutate(std::string bytes, fuzzrounds::SplitMix64& random)
    {
        const int edits = 1 + int(random.Next() % 6);
        // Cutting or erasing can leave nothing, and the remainder by a size of 0 below would be
        // undefined, so the loop stops at an empty string.
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const size_t at = size_t(random.Next() % bytes.size());
            switch (random.Next() % 5)
            {
            case 0:
                bytes[at] = char(random.Next());
                break;
            case 1:
                bytes.resize(at);
                break;
            case 2:
                // Inserts one to eight copies of a single byte, which shifts everything behind it
                // and upsets stored lengths and offsets.
                bytes.insert(at, 1 + size_t(random.Next() % 8), char(random.Next()));
                break;
            case 3:
                // The position lies inside the string, and erase stops at its end, so a count that
                // reaches too far is harmless.
                bytes.erase(at, 1 + size_t(random.Next() % 16));
                break;
            default:
                // Flips exactly one bit, a small kind of damage that tends to get past coarse
                // checks of the format.
                bytes[at] = char(bytes[at] ^ (1 << (random.Next() % 8)));
                break;
            }
        }
        return bytes;
    }

    // Everything the manager and the window's operations do with a document; each step may refuse on its own.
    template <class Step>
    static void Try(Step&& step)
    {
        // Swallows the library's own exception and nothing else. A different exception leaves the
        // helper and fails the test, which is how an unclean refusal shows up.
        try
        {
            step();
        }
        catch (const ZException&)
        {
        }
    }
    // Each operation has its own Try, so a refusal in one does not keep the later ones from
    // running on the same document.
    static void Exercise(ZPresetManager& manager)
    {
        ZXMLNode& document = manager.GetDocument();
        Try([&] { manager.LoadAdjacentPreset(nullptr, 1); });
        Try([&] { manager.LoadAdjacentPreset(nullptr, -1); });
        Try([&] { manager.LoadRandomPreset(nullptr); });
        Try([&] { ZPresetFolderNode().Build(document); });
        Try(
            [&]
            {
                // The merge writes into its first argument, so it gets a copy, while the manager's
                // document serves as the source.
                ZXMLNode copy;
                copy.Assign(document);
                MergePresetTrees(copy, document, 0, ZPresetMergeMode::kReplaceEqual, true);
            });
        Try(
            [&]
            {
                // Adding the prefix alters the nodes, so this too works on a copy and leaves the
                // document as it is for the next step.
                ZXMLNode added;
                added.Assign(document);
                ZPresetExchange::PrefixInformation(added, "p");
                ZXMLNode into("Intopresets");
                ZPresetExchange::ImportFolder(into, added, ZPresetExchange::ImportMode::kAdd);
            });
        Try(
            [&]
            {
                ZXMLNode settings;
                // Index 0 need not exist: a damaged document can load without a single preset.
                manager.GetPresetSettings(0, settings);
            });
    }
};
}  // namespace

TEST_F(ZPresetFuzz, DamagedPresetDocumentsAndFolderFilesAreRefusedCleanly)
{
    const std::vector<std::string> seeds = Seeds();
    const std::filesystem::path file = UserFolder() / "Fuzz.presets";
    const std::filesystem::path folderFile = UserFolder() / "fuzz.zpresets";
    const int64_t rounds = fuzzrounds::Rounds(200);
    NumberTarget target;
    int64_t loaded = 0;
    for (int64_t round = fuzzrounds::FirstRound(); round < fuzzrounds::FirstRound() + rounds; ++round)
    {
        // Printed before the work starts, so that after a crash the last line names the round to
        // repeat.
        if (fuzzrounds::Logging())
            std::fprintf(stderr, "round %lld\n", static_cast<long long>(round));
        // The generator depends on the round number alone, so one round can be repeated without
        // those before it. The multiplication is unsigned and may wrap.
        fuzzrounds::SplitMix64 random{uint64_t(round) * 0x9E3779B97F4A7C15ull + 130};
        const std::string bytes = Mutate(seeds[size_t(random.Next() % seeds.size())], random);
        WriteBytes(file, bytes);
        // A new manager per round, so nothing read from an earlier file can hide a failure in this
        // one.
        ZPresetManager manager;
        manager.SetTarget(&target, nullptr, "Fuzz", "");
        try
        {
            manager.LoadXML();
            Exercise(manager);
            // Reached when LoadXML did not throw; refusals inside Exercise are caught there and do
            // not lower the count.
            ++loaded;
        }
        catch (const ZException&)
        {
        }
        // A reading that failed never rewrote the file.
        if (manager.GetDocument().GetChildCount() == 0)
        {
            EXPECT_EQ(ReadBytes(file), bytes) << "round " << round;
        }
        // The same damaged bytes are tried as a folder file, which is loaded without a manager.
        WriteBytes(folderFile, bytes);
        try
        {
            ZXMLNode imported;
            ZPresetExchange::LoadFolderFile(imported, PathText(folderFile));
            ZXMLNode into("Intopresets");
            ZPresetExchange::ImportFolder(into, imported, ZPresetExchange::ImportMode::kAdd);
            // Replacing after adding means there are contents to remove, so clearing a filled
            // folder is tested as well.
            ZPresetExchange::ImportFolder(into, imported, ZPresetExchange::ImportMode::kReplace);
        }
        catch (const ZException&)
        {
        }
    }
    // Guards against a test that passes without testing much: if each round were refused on
    // loading, Exercise would not have run at all.
    EXPECT_GT(loaded, 0);
}
