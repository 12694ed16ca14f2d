/*
 * Checks that presets survive being written to a backup archive and restored, and that exported
 * folders, favourite lists and preset file ordering behave as expected. Backup tests fill the user
 * folder through a preset manager or with raw bytes, run a backup or restore, then compare the
 * files on disk. Archives are kept in a second folder beside the user folder, so a test can wipe
 * the user folder and still restore from them. Archives that need unusual entry names or contents
 * are put together by hand from an XML index. The exchange tests work mainly on XML trees in
 * memory and touch files just for export and import.
 */
#include "library/params/presets/ZPresetBackup.h"
#include "library/io/resources/ZArchive.h"
#include "library/io/streams/ZFileStream.h"
#include "library/params/presets/ZFavoriteDirectories.h"
#include "library/params/presets/ZPresetExchange.h"
#include "tests/params/presets/ZPresetTestSupport.h"

using namespace presettest;

namespace
{
class ZPresetBackupTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        // A sibling of the user folder, not a child: a backup of the user folder then does not
        // take in the archives, and removing the user folder leaves them in place.
        outside = UserFolder().parent_path() / "backup-test";
        // Clears what an earlier run left behind if it ended before TearDown.
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside);
    }
    void TearDown() override
    {
        // Removed before the base class tears down, the reverse of the order in SetUp.
        std::filesystem::remove_all(outside);
        PresetFolderTest::TearDown();
    }
    // Presets of a manager with base name base, one per value, written through the manager.
    static void Store(const char* base, std::initializer_list<int> values)
    {
        NumberTarget target;
        ZPresetManager manager;
        manager.SetTarget(&target, nullptr, base, "");
        for (int v : values)
        {
            // The value has to be set before CreatePreset, which takes the preset's settings from
            // the target. Store("Alpha", {1, 2}) leaves P1 and P2 in Alpha.presets.
            target.value = v;
            manager.CreatePreset(nullptr, ZString("P") + ZString::FromInteger(v));
        }
    }
    static std::string Names(const std::filesystem::path& file)
    {
        ZXMLNode root;
        ZXMLDocument::LoadFromFile(root, PathText(file));
        std::string names;
        // The list holds pointers into root, so root must outlive the loop. Passing false keeps
        // top-level randomizer folders in the list. A space follows each name, so two presets read
        // "P1 P2 " with a trailing space, and a nameless one shows as "?".
        for (ZXMLNode* preset :
             [&]
             {
                 ZPresetList list;
                 CollectPresets(root, list, false);
                 return list;
             }())
            names += Std(preset->GetAttributeText(ZPresetKeys::kName, "?")) + " ";
        return names;
    }
    // An archive made of the given relative paths and contents.
    void MakeArchive(const std::filesystem::path& archive,
                     std::initializer_list<std::pair<const char*, std::string>> items)
    {
        const std::filesystem::path source = outside / "source";
        // A test may build more than one archive; starting from an empty source keeps items of the
        // previous one out.
        std::filesystem::remove_all(source);
        ZXMLNode index("PresetBackup");
        int item = 0;
        for (const auto& [path, bytes] : items)
        {
            // The items' sources have names of their own: the stored paths may be hostile.
            const std::string name = "item" + std::to_string(item++);
            WriteBytes(source / name, bytes);
            ZXMLNode& file = index.AppendChild("file");
            // path is the name stored in the archive, srcpath the file that supplies the bytes,
            // relative to base. Keeping them apart lets an entry be called "../escape.presets"
            // while its bytes come from "item3".
            file.SetAttribute(ZXMLKey("path"), ZVariant(Text(path)));
            file.SetAttribute(ZXMLKey("srcpath"), ZVariant(Text(name)));
        }
        ZString base = PathText(source);
        ZAtomicFileStream out(PathText(archive));
        ZArchive::Write(&base, index, out, &ZArchive::ItemFromDescriptor, ZArchive::kBackupFlags);
        out.Commit();
    }
    std::filesystem::path outside;
};
}  // namespace

TEST_F(ZPresetBackupTest, ABackupRestoresIntoAnEmptyUserFolder)
{
    Store("Alpha", {1, 2});
    Store("Beta", {3});
    // A copy of Beta one level down, so the backup has to descend into sub-folders and keep the
    // relative path "Sub/Gamma.presets".
    WriteBytes(UserFolder() / "Sub" / "Gamma.presets", ReadBytes(UserFolder() / "Beta.presets"));
    WriteBytes(UserFolder() / "notes.txt", "not a preset file");
    const std::filesystem::path archive = outside / "all.presetbackup";
    const ZStringArray files = ZPresetBackup::Write(PathText(archive));
    EXPECT_EQ(
        Std(ZPresetBackup::FormatBackupReport(files)),
        "Backup has been successful, processed 3 preset files:\n\nAlpha.presets, Beta.presets, Sub/Gamma.presets");
    // Read before the folder is wiped, as the reference for both the restored file and the later
    // safety copy.
    const std::string alpha = ReadBytes(UserFolder() / "Alpha.presets");
    std::filesystem::remove_all(UserFolder());
    std::filesystem::create_directories(UserFolder());
    const ZPresetBackup::RestoreResult result = ZPresetBackup::Restore(PathText(archive));
    EXPECT_EQ(result.processed, 3);
    EXPECT_TRUE(result.errors.IsEmpty());
    EXPECT_EQ(ReadBytes(UserFolder() / "Alpha.presets"), alpha);  // written byte for byte
    EXPECT_EQ(Names(UserFolder() / "Sub" / "Gamma.presets"), "P3 ");
    // The text file was left out of the archive, so wiping the folder lost it for good. This
    // matches the count of 3 in the report.
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / "notes.txt"));
    // Restoring again merges every stored preset over its equal (each counts) after a safety copy of the file.
    const ZPresetBackup::RestoreResult again = ZPresetBackup::Restore(PathText(archive));
    // The three files hold four presets between them (P1, P2 and two copies of P3), so a result of
    // 3 shows that the count goes by file, not by preset.
    EXPECT_EQ(again.processed, 3);
    // Safety copies keep the relative name under PRESETBACKUP and hold the bytes from before the
    // merge.
    EXPECT_EQ(ReadBytes(UserFolder() / "PRESETBACKUP" / "Alpha.presets"), alpha);
    // Equal names are replaced rather than appended; a plain append would give "P1 P2 P1 P2 ".
    EXPECT_EQ(Names(UserFolder() / "Alpha.presets"), "P1 P2 ");
    // An empty user folder gives an empty backup.
    std::filesystem::remove_all(UserFolder());
    std::filesystem::create_directories(UserFolder());
    // With no files the report still has its heading and blank line, followed by an empty list.
    EXPECT_EQ(Std(ZPresetBackup::FormatBackupReport(ZPresetBackup::Write(PathText(outside / "empty.presetbackup")))),
              "Backup has been successful, processed 0 preset files:\n\n");
}

TEST_F(ZPresetBackupTest, RestoringMergesIntoExistingFilesAndConvertsOlderNames)
{
    Store("Alpha", {1, 2});
    Store("Beta", {5});
    const std::string beta = ReadBytes(UserFolder() / "Beta.presets");
    const std::filesystem::path archive = outside / "old.presetbackup";
    // One entry per case: an older file name that maps to Alpha.presets, a merge that brings
    // nothing, an older name with no base in front, which stays as it is, and two paths that point
    // out of the user folder.
    MakeArchive(
        archive,
        {{"Alphapresets.xml",
          R"(<?xml version="1.0" encoding="utf-8"?><r><preset name="P2" value="20"/><preset name="P9" value="9"/></r>)"},
         {"Beta.presets", "<r/>"},
         {"presets.xml", "<r/>"},
         {"../escape.presets", "<r/>"},
         {"/abs.presets", "<r/>"}});
    const ZPresetBackup::RestoreResult result = ZPresetBackup::Restore(PathText(archive));
    // The two counted are Alpha.presets, which gains P9 and a new P2, and presets.xml, which did
    // not exist. Beta.presets is merged with an empty document and so does not count.
    EXPECT_EQ(result.processed, 2);
    // A merge that changes nothing is listed, not counted, and leaves the file (after its safety copy).
    EXPECT_EQ(Std(result.names.Join(", ")), "Alpha.presets, Beta.presets, presets.xml");
    EXPECT_EQ(ReadBytes(UserFolder() / "Beta.presets"), beta);
    EXPECT_EQ(ReadBytes(UserFolder() / "PRESETBACKUP" / "Beta.presets"), beta);
    // P2 is replaced in its old position and P9 goes to the end.
    EXPECT_EQ(Names(UserFolder() / "Alpha.presets"), "P1 P2 P9 ");
    EXPECT_TRUE(std::filesystem::exists(UserFolder() / "PRESETBACKUP" / "Alpha.presets"));
    EXPECT_FALSE(std::filesystem::exists(UserFolder().parent_path() / "escape.presets"));
    // The replaced and added presets carry the exchange index 0; the merged file is XML text.
    ZXMLNode merged;
    ZXMLDocument::LoadFromFile(merged, PathText(UserFolder() / "Alpha.presets"));
    // The last child is P9, the preset that came from the archive.
    EXPECT_EQ(merged.GetLastChild()->FindAttribute(ZPresetKeys::kExchangeIndex)->ToInt32(), 0);
    EXPECT_EQ(ReadBytes(UserFolder() / "Alpha.presets").substr(0, 5), "<?xml");
}

TEST_F(ZPresetBackupTest, ARestoreThatFailsHalfwayLeavesThePresetsAsTheyWere)
{
    Store("Alpha", {1});
    const std::string alpha = ReadBytes(UserFolder() / "Alpha.presets");
    // The second entry's folder cannot be made: a file stands where it should be.
    WriteBytes(UserFolder() / "Blocked", "a file, not a folder");
    const std::filesystem::path archive = outside / "half.presetbackup";
    // The entry that fails stands last, after one that merges into an existing file and one that
    // creates a file. The checks below would notice if the effect of either were left behind.
    MakeArchive(archive, {{"Alpha.presets", R"(<r><preset name="P1" value="10"/><preset name="More"/></r>)"},
                          {"New.presets", "<r/>"},
                          {"Blocked/X.presets", "<r/>"}});
    EXPECT_THROW(ZPresetBackup::Restore(PathText(archive)), ZException);
    EXPECT_EQ(ReadBytes(UserFolder() / "Alpha.presets"), alpha);
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / "New.presets"));
    // The safety copy made for the merge has to go as well, so that a failed restore leaves no
    // trace of itself.
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / "PRESETBACKUP" / "Alpha.presets"));
    // A damaged archive changes nothing either.
    WriteBytes(outside / "bad.presetbackup", ReadBytes(archive).substr(0, 40));
    // The archive breaks off after 40 bytes, so the restore throws, and Alpha.presets must keep
    // its bytes.
    EXPECT_THROW(ZPresetBackup::Restore(PathText(outside / "bad.presetbackup")), ZException);
    EXPECT_EQ(ReadBytes(UserFolder() / "Alpha.presets"), alpha);
}

TEST_F(ZPresetBackupTest, AnUnnamedPresetWithSettingsReplacesTheFileWhole)
{
    // The existing file has one preset without a name but with a child element, so there is no
    // name to match stored presets against.
    WriteBytes(UserFolder() / "Alpha.presets", R"(<r><preset><settings/></preset></r>)");
    const std::string stored = R"(<r><preset name="Only"/></r>)";
    MakeArchive(outside / "x.presetbackup", {{"Alpha.presets", stored}});
    const ZPresetBackup::RestoreResult result = ZPresetBackup::Restore(PathText(outside / "x.presetbackup"));
    EXPECT_EQ(result.processed, 1);
    // Comparing raw bytes tells a plain copy from a merge: a merged document would be saved again,
    // and in the test above such a file starts with an XML declaration that this text lacks.
    EXPECT_EQ(ReadBytes(UserFolder() / "Alpha.presets"), stored);
}

TEST_F(ZPresetBackupTest, ExportedFoldersImportAsTheirContents)
{
    ZXMLNode document;
    LoadText(
        document,
        R"(<r><Directory Name="Pack"><preset name="Warm" info="Warm pad"/><preset name="Cold"/><Directory Name="Inner"><preset name="Deep"/></Directory></Directory><preset name="Top"/></r>)");
    NormalizePresetDocument(document);
    // A reference into document. It must not be used after the replace on the root further down,
    // which removes this folder.
    ZXMLNode& pack = *document.FindSubItem("Directory");
    const ZString file = PathText(outside / "pack.zpresets");
    ZPresetExchange::ExportFolder(pack, file);
    EXPECT_EQ(ReadBytes(outside / "pack.zpresets").substr(0, 1), "\x78");  // a zlib stream
    ZXMLNode loaded;
    ZPresetExchange::LoadFolderFile(loaded, file);
    // Changes loaded in place, so both imports from it below carry the prefix.
    ZPresetExchange::PrefixInformation(loaded, "From pack A");
    ZXMLNode fresh("Freshpresets");
    // Counts presets at every depth (Warm, Cold and Deep), not folders. What arrives is the
    // contents of Pack, with Inner as a sub-folder and no Pack around them.
    EXPECT_EQ(ZPresetExchange::ImportFolder(fresh, loaded, ZPresetExchange::ImportMode::kAdd), 3);
    EXPECT_EQ(fresh.FindSubItem("Directory") != nullptr, true);
    // The prefix is joined on without a separator, so a caller who wants a space or line break
    // must put it into the prefix. A preset without information, such as Cold, gets the prefix
    // alone.
    EXPECT_EQ(Std(fresh.GetFirstChild()->GetAttributeText(ZPresetKeys::kInfo, "")), "From pack AWarm pad");
    EXPECT_EQ(Std(fresh.GetFirstChild()->GetNext()->GetAttributeText(ZPresetKeys::kInfo, "")), "From pack A");
    // Importing does not use up loaded, and adding does not match names, so the same three go in a
    // second time.
    EXPECT_EQ(ZPresetExchange::ImportFolder(fresh, loaded, ZPresetExchange::ImportMode::kAdd), 3);  // added again
    // Replace on the root replaces everything, sub-folders included.
    ZXMLNode other;
    LoadText(other, R"(<Directory Name="X"><preset name="Solo"/></Directory>)");
    EXPECT_EQ(ZPresetExchange::ImportFolder(document, other, ZPresetExchange::ImportMode::kReplace), 1);
    // Both Pack and Top are gone; one child from the new contents remains.
    EXPECT_EQ(document.GetChildCount(), 1);
    // Replace on a sub-folder keeps the folder where it was: its parent stays the document, not the folder itself
    // (a folder its own parent sent every walk up the tree round in a circle).
    ZXMLNode& x = *document.GetFirstChild();
    EXPECT_EQ(ZPresetExchange::ImportFolder(x, loaded, ZPresetExchange::ImportMode::kReplace), 3);
    EXPECT_EQ(x.GetParent(), &document);
    EXPECT_EQ(document.GetChildCount(), 1);
    // This 3 counts direct children (Warm, Cold and the folder Inner), while the 3 returned by the
    // import counts presets and includes Deep inside Inner.
    EXPECT_EQ(x.GetChildCount(), 3);
    EXPECT_EQ(Std(ZPresetExchange::FormatImportReport(ZPresetExchange::ImportMode::kReplace, 1)),
              "The contents have been replaced with 1 new presets.");
    // A loaded preset's settings survived the trip.
    ZXMLNode settings;
    // Fresh's first preset has been through export, file, load and import, so this reads its
    // packed settings at the end of the whole route.
    GetPresetSettingsDocument(*fresh.GetFirstChild(), settings);
    EXPECT_EQ(Std(settings.GetAttributeText(ZPresetKeys::kName, "")), "Warm");
}

TEST_F(ZPresetBackupTest, ImportAllSortsIntoCategoriesAndReportsUnreadableFiles)
{
    ZXMLNode bass;
    LoadText(bass, R"(<r><Directory Name="Synth Bass"><preset name="b1"/><preset name="b2"/></Directory></r>)");
    // Two levels down, to show that the import searches sub-folders of the folder it is given.
    std::filesystem::create_directories(outside / "deep" / "er");
    ZPresetExchange::ExportFolder(bass, PathText(outside / "deep" / "er" / "bass.zpresets"));
    WriteBytes(outside / "broken.zpresets", "no document");
    ZXMLNode target;
    LoadText(target, R"(<r><Directory Name="Bass"><preset name="old"/></Directory></r>)");
    ZStringArray errors;
    // The 2 are b1 and b2. The broken file is reported through errors instead of an exception, so
    // one bad file does not stop the others.
    EXPECT_EQ(ZPresetExchange::ImportAllFiles(target, PathText(outside), errors), 2);
    EXPECT_EQ(errors.GetCount(), 1);
    EXPECT_EQ(target.GetChildCount(), 1);
    // "Synth Bass" has been sorted into the existing folder "Bass": old, b1 and b2 make 3, and no
    // second folder appears beside it.
    EXPECT_EQ(target.GetFirstChild()->GetChildCount(), 3);
}

TEST_F(ZPresetBackupTest, FavouriteFoldersAndPresetFileOrder)
{
    const ZString file = PathText(outside / "FavoriteDirectories.xml");
    ZFavoriteDirectories favourites;
    // The file does not exist yet; loading it gives an empty list rather than an exception.
    favourites.Load(file);
    EXPECT_TRUE(favourites.entries.empty());
    EXPECT_EQ(Std(ZFavoriteDirectories::GetActionCaption(favourites.FindMatch("x"))), "Create new favorite");
    // Index -1 stands for no match and appends an entry. The three cover a relative path, an empty
    // one and a global one.
    favourites.ApplyAction(-1, "Lib/Pads", false);
    favourites.ApplyAction(-1, "", true);
    favourites.ApplyAction(-1, "/abs", true);
    favourites.Save(file);
    ZFavoriteDirectories read;
    read.Load(file);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(Std(ZFavoriteDirectories::GetCaption(read.entries[1])), "default");
    EXPECT_TRUE(read.entries[2].global);
    // Matching ignores case: "lib/PADS" finds "Lib/Pads" at index 0.
    const int32_t match = read.FindMatch("lib/PADS");
    EXPECT_EQ(match, 0);
    read.ApplyAction(match, "", false);
    EXPECT_EQ(Std(read.entries[0].path), "");
    ZString stored;
    bool custom = false;
    // A path below the root is stored relative to it, so "/lib/root/a/b" becomes "a/b" and does
    // not count as custom. A path elsewhere is kept whole and marked custom.
    ResolveDroppedParameterPath("/lib/root", "/lib/root/a/b", stored, custom);
    EXPECT_FALSE(custom);
    EXPECT_EQ(Std(stored), "a/b");
    ResolveDroppedParameterPath("/lib/root", "/other/x", stored, custom);
    EXPECT_TRUE(custom);
    EXPECT_EQ(Std(stored), "/other/x");
    // Chosen so that a plain byte comparison would fail: it puts "a10" before "a9" and "Sub/a"
    // before the lower-case names, whereas the expected order reads 9 and 10 as numbers and ends
    // with "Sub/a".
    std::vector<ZString> paths = {"b", "Sub/a", "a10", "a9"};
    std::sort(paths.begin(), paths.end(),
              [](const ZString& a, const ZString& b) { return ComparePresetFilePaths(a, b) < 0; });
    EXPECT_EQ(Std(paths[0]) + " " + Std(paths[1]) + " " + Std(paths[2]) + " " + Std(paths[3]), "a9 a10 b Sub/a");
}
