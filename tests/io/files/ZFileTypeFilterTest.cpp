#include "library/io/files/ZFileTypeFilter.h"

#include "library/core/strings/ZStringArray.h"
#include "library/io/files/ZFile.h"
#include "platform/ZFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Texts(const ZStringArray& list)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        texts.push_back(list[i].ToUTF8String());
    return texts;
}
}

TEST(ZFileTypeFilter, AcceptsByExtensionGroupInOrder)
{
    ZFileTypeFilter audio;
    audio.AddGroup("Audio files", "wav;rf64;zaf;aif;aiff;mp3;flac");
    ZFileTypeFilter everything;
    everything.AddGroup("Presets", "aurovane");
    everything.AddGroup("All files", "");
    const struct
    {
        const ZFileTypeFilter& filter;
        const char* path;
        bool accepted;
    } cases[] = {{audio, "a.WAV", true},
                 {audio, "b.flac", true},
                 {audio, "c.Zaf", true},
                 {audio, "/x.y/d.txt", false},
                 {audio, "/music/wav", false},
                 {audio, "e.wav.bak", false},
                 {audio, "f.", false},
                 {everything, "g.txt", true},
                 {everything, "no extension", true},
                 {everything, "h.AUROVANE", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.filter.Accepts(c.path), c.accepted) << c.path;
}

TEST(ZFileTypeFilter, SortedExtensionSearch)
{
    ZStringArray one;
    one.Add("FLAC");
    EXPECT_EQ(ZFileTypeGroup::FindExtension(0, 0, one, "flac"), 0);
    EXPECT_EQ(ZFileTypeGroup::FindExtension(0, -1, one, "flac"), -1);
    EXPECT_EQ(ZFileTypeGroup::FindExtension(0, 0, one, "fla"), -1);

    const ZFileTypeGroup group("Mixed", "zimg;Aif;wav;\xC9t\xE9;mp3;b");
    EXPECT_EQ(Texts(group.GetExtensions()),
              (std::vector<std::string>{"Aif", "b", "\u00C9t\u00E9", "mp3", "wav", "zimg"}));
    const ZStringArray& sorted = group.GetExtensions();
    const int32_t last = sorted.GetCount() - 1;
    for (int32_t i = 0; i <= last; ++i)
        EXPECT_EQ(ZFileTypeGroup::FindExtension(0, last, sorted, sorted[i]), i);
    EXPECT_EQ(ZFileTypeGroup::FindExtension(0, last, sorted, "ETE"), 2);  // accents and case ignored
    EXPECT_EQ(ZFileTypeGroup::FindExtension(0, last, sorted, "ogg"), -1);
    EXPECT_EQ(ZFileTypeGroup::FindExtension(3, last, sorted, "aif"), -1);  // outside the range
}

TEST(ZFileTypeFilter, FileListsSortInNaturalOrderKeepingEqualNames)
{
    ZStringArray names;
    for (const char* name : {"file 2", "File 10", "file 1", "Take 7", "take 7", "take 07"})
        names.Add(name);
    names.SortBy(CompareStringsNatural);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"file 1", "file 2", "File 10", "Take 7", "take 7", "take 07"}));

    // Numbers inside a word compare by value as well.
    ZStringArray joined;
    for (const char* name : {"file2", "File10", "file1", "mix10b", "Mix9c", "mix10a"})
        joined.Add(name);
    joined.SortBy(CompareStringsNatural);
    EXPECT_EQ(Texts(joined), (std::vector<std::string>{"file1", "file2", "File10", "Mix9c", "mix10a", "mix10b"}));
}

TEST(ZFileTypeFilter, SetAttributesReadsTheDirectoryBit)
{
    const struct
    {
        uint32_t attributes;
        bool directory;
    } cases[] = {{0x10, true}, {0x11, true}, {0x20, false}, {0x00, false}, {0x110, true}, {0x100, false}};
    for (const auto& c : cases)
    {
        ZFileEntry entry;
        entry.isDirectory = !c.directory;
        EXPECT_EQ(entry.SetAttributes(&c.attributes), c.directory) << c.attributes;
        EXPECT_EQ(entry.isDirectory, c.directory) << c.attributes;
    }
}

TEST(ZFileTypeFilter, DirectoryEntriesCarryTheirFolderFlag)
{
    for (const bool isDirectory : {true, false})
    {
        platform::DirectoryItem item;
        item.name = "x";
        item.isDirectory = isDirectory;
        ZFileEntry entry;
        entry.isDirectory = !isDirectory;
        entry.SetFromFindData(item);
        EXPECT_EQ(entry.isDirectory, isDirectory);
    }
}
