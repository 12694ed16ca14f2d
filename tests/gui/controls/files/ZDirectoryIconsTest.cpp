// The icons of folders and files: a folder's own picture from the nearest ".directoryicon" at or above it (a damaged
// one shows the standard folder icon), the standard folders' icons, and files' icons by their kind.
#include "library/gui/controls/files/ZDirectoryIcons.h"

#include "library/core/strings/ZKeywordTable.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/files/ZSystemFolders.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

// Asks GetDirectoryIcon and GetFileKindIcon about folders and file names and compares the icon
// index or bitmap they give with the expected one. The folder picture cases use real folders in a
// temporary folder, while the file cases pass bare names that need not exist on disk. A resulting
// ZPathIcon is then applied to a caption, to see that the picture, or the lack of an icon, reaches
// it.
ZString Text(const fs::path& path) { return ZString(path.string().c_str()); }

// The icons are the standard icons of these names.
TEST(ZDirectoryIcons, TheIconsAreTheStandardIconsOfTheirNames)
{
    const struct
    {
        int32_t index;
        const char* name;
    } icons[] = {{ZPathIcon::kReport, "report"},       {ZPathIcon::kDownload, "download"},
                 {ZPathIcon::kDirectory, "directory"}, {ZPathIcon::kDrive, "drive"},
                 {ZPathIcon::kVideo, "video"},         {ZPathIcon::kAudio, "audio"},
                 {ZPathIcon::kMidi, "midi"},           {ZPathIcon::kPresets, "presets"},
                 {ZPathIcon::kLayout, "layout"},       {ZPathIcon::kUser, "user"}};
    // The table and the constants are two separate lists of the same icons, so a change to one
    // side alone fails here and names the icon.
    for (const auto& icon : icons)
        EXPECT_EQ(ZKeywords::StdIcon().Find(ZString(icon.name)), icon.index) << icon.name;
}

TEST(ZDirectoryIcons, AFolderShowsTheNearestPictureAtOrAboveItOrTheFolderIcon)
{
    testsupport::TemporaryFolder folder;
    fs::create_directories(folder.Path() / "Library/Drums/Kicks");
    fs::create_directories(folder.Path() / "Other");
    fs::create_directories(folder.Path() / "Broken/Inside");
    // One flat colour over the whole picture lets a single pixel, here (3, 3), prove that this
    // file was read.
    ZBitmap picture(16, 16);
    picture.Fill(ZColor(0xFF3078D0u));
    SavePNG(picture, Text(folder.Path() / "Library/.directoryicon"));
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before any icon is looked up.
    std::ofstream(folder.Path() / "Broken/.directoryicon") << "not a picture";

    const ZPathIcon library = GetDirectoryIcon(Text(folder.Path() / "Library"), true);
    ASSERT_NE(library.bitmap, nullptr);
    EXPECT_EQ(library.bitmap->GetWidth(), 16);
    EXPECT_EQ(library.bitmap->PixelAt(3, 3), 0xFF3078D0u);
    // Read once: the folders below share the same picture.
    EXPECT_EQ(GetDirectoryIcon(Text(folder.Path() / "Library/Drums/Kicks"), true).bitmap, library.bitmap);
    // "Other" has no picture of its own, and the one in its sibling "Library" must not count.
    // "Broken/Inside" does find a file in its parent, but one that does not decode, so it ends
    // with a null bitmap too.
    for (const char* plain : {"Other", "Broken/Inside"})
    {
        const ZPathIcon icon = GetDirectoryIcon(Text(folder.Path() / plain), true);
        EXPECT_EQ(icon.bitmap, nullptr) << plain;
        EXPECT_EQ(icon.standardIcon, ZPathIcon::kDirectory) << plain;
    }
    // The picture sits at the left of a row's text.
    ZCaption caption(ZString("Library"), ZTextFlags::VerticalCentre);
    library.ApplyTo(caption);
    EXPECT_EQ(caption.Data().iconBitmap, library.bitmap);
    EXPECT_EQ(caption.Data().iconPosition, ZIconPosition::Left);
}

TEST(ZDirectoryIcons, StandardFoldersAndFileKindsHaveTheirIcons)
{
    const struct
    {
        int32_t folder;
        int32_t icon;
    } folders[] = {{kFolderProfile, ZPathIcon::kUser},
                   {kFolderDownloads, ZPathIcon::kDownload},
                   {kFolderDesktop, ZPathIcon::kLayout}};
    for (const auto& f : folders)
    {
        const ZString path = GetSystemFolder(f.folder);
        ASSERT_FALSE(path.IsEmpty()) << f.folder;
        EXPECT_EQ(GetDirectoryIcon(path, true).standardIcon, f.icon) << path.ToUTF8String();
        // A slash at the end must not stop the path from being recognised as the standard folder.
        EXPECT_EQ(GetDirectoryIcon(path + ZString("/"), true).standardIcon, f.icon) << path.ToUTF8String();
    }
    const struct
    {
        const char* name;
        int32_t icon;
    } files[] = {{"Kick 9.WAV", ZPathIcon::kAudio},
                 {"take.flac", ZPathIcon::kAudio},
                 {"groove.mid", ZPathIcon::kMidi},
                 {"clip.mkv", ZPathIcon::kVideo},
                 {"Halls.presets", ZPathIcon::kPresets},
                 {"notes.txt", -1},
                 {"wav", -1},
                 {"archive.wav.gz", -1}};
    // Upper case counts as well, so "Kick 9.WAV" is audio. Only the last extension decides:
    // "archive.wav.gz" ends in gz and gets -1, and "wav" has no dot and therefore no extension.
    for (const auto& f : files)
    {
        EXPECT_EQ(GetFileKindIcon(ZString(f.name)), f.icon) << f.name;
        EXPECT_EQ(GetDirectoryIcon(ZString(f.name), false).standardIcon, f.icon) << f.name;
    }
    ZCaption plain(ZString("notes.txt"), ZTextFlags::VerticalCentre);
    GetDirectoryIcon(ZString("notes.txt"), false).ApplyTo(plain);
    // An icon index of -1 without a bitmap must leave the caption's icon flag unset.
    EXPECT_EQ(plain.Data().flags & ZCaptionData::kHasIcon, 0);
}
}  // namespace
