// The text list parameter: a library file automated by its place in its folder's natural order (rounding halves to
// even, relative and full texts kept so, unknown files and unreadable folders), the kinds that take no host value,
// and the stored text with its custom-path flag.
#include "library/params/parameters/ZTextListParameter.h"

#include "library/io/files/ZFileTypeFilter.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using testsupport::Utf8;

namespace
{
namespace fs = std::filesystem;

// Works on real files, since the parameter lists the folder its text points into. The one-byte
// contents do not matter; the names and their order do.
class TextListParameterTest : public ::testing::Test
{
protected:
    void Files(const std::string& folder, std::initializer_list<const char*> names)
    {
        fs::create_directories(root_.Path() / folder);
        for (const char* name : names)
            std::ofstream(root_.Path() / folder / name) << "x";
    }
    // A library file over the temporary root, its text relative to it.
    void Library(const char* text)
    {
        // The text is relative, so the root set next is what turns it into a path on disk.
        file_.SetupWithType(nullptr, ZString("File"), ZString("ConvolutionFile"), ZString(), ZString(text),
                            ZTextListParameter::kTypeLibraryFile, 0);
        file_.SetRootFolder(ZString(root_.Path().string().c_str()));
    }

    testsupport::TemporaryFolder root_;
    ZTextListParameter file_;
};
}  // namespace

// A file's value is its index divided by the count less one. The three halls have the indices 0, 1
// and 2, and so the values 0, 0.5 and 1.
TEST_F(TextListParameterTest, TheHostValuePicksAFileByItsPlaceInNaturalOrder)
{
    Files("Halls", {"Hall 10.wav", "Hall 9.wav", "Hall 2.wav", "notes.txt"});
    ZFileTypeFilter audio;
    audio.AddGroup(ZString("Audio"), ZString("wav"));
    Library("Halls/Hall 10.wav");
    // Without the filter notes.txt would be a fourth entry and shift every value.
    file_.SetFilter(&audio);
    EXPECT_DOUBLE_EQ(file_.GetNormalized(), 1.0) << "Hall 10 comes after Hall 9";
    const ZStringArray listed = file_.GetListedFiles();
    ASSERT_EQ(listed.GetCount(), 3);
    EXPECT_EQ(Utf8(listed[0]), "Hall 2.wav");
    EXPECT_EQ(Utf8(listed[1]), "Hall 9.wav");
    const struct
    {
        double x;
        const char* text;  // after SetNormalized(x)
        bool changed;
    } cases[] = {
        {0.5, "Halls/Hall 9.wav", true},  {0.25, "Halls/Hall 2.wav", true},  // 0.5 to the even neighbour
        {0.2, "Halls/Hall 2.wav", false}, {0.75, "Halls/Hall 10.wav", true},  // 1.5 to 2
        {-3.0, "Halls/Hall 2.wav", true}, {7.0, "Halls/Hall 10.wav", true},
    };
    // The rows build on each other, since whether a write changes anything depends on the file the
    // row before left. The value 0.2 gives 0.2 * 2 = 0.4, rounded to index 0, which is already
    // current, so it returns false. Values outside 0 to 1 stop at the first or last file.
    for (const auto& c : cases)
    {
        EXPECT_EQ(file_.SetNormalized(c.x), c.changed) << c.x;
        EXPECT_EQ(Utf8(file_.GetText()), c.text) << c.x << ": a relative text stays relative";
    }
    // Asks for the text of another place without moving there: the current file stays Hall 10.
    // Folder and extension are left out of both texts.
    EXPECT_EQ(Utf8(file_.NormalizedToText(0.5)), "Hall 9");
    EXPECT_EQ(Utf8(file_.GetValueText()), "Hall 10");
    EXPECT_EQ(Utf8(file_.GetFullPath()), (root_.Path() / "Halls/Hall 10.wav").string());
}

TEST_F(TextListParameterTest, OneFileAnUnknownFileAndAFolderThatCannotBeRead)
{
    Files("One", {"Only.flac"});
    Library("One/Only.flac");
    // With one file the count less one is 0, so the value must be 0 without a division.
    EXPECT_EQ(file_.GetNormalized(), 0.0);
    EXPECT_FALSE(file_.SetNormalized(1.0)) << "the only file is current already";
    EXPECT_EQ(file_.GetListedIndex(), 0);
    // A file not in its folder counts as the first.
    Files("Two", {"A.flac", "B.flac"});
    file_.SetText(ZString("Two/Gone.flac"), false);
    EXPECT_EQ(file_.GetNormalized(), 0.0);
    // The missing file reads as place 0, but a write can still leave it: 1.0 picks the last of the
    // two files present.
    EXPECT_TRUE(file_.SetNormalized(1.0));
    EXPECT_EQ(Utf8(file_.GetText()), "Two/B.flac");
    file_.SetText(ZString("Missing/X.flac"), false);
    // The folder does not exist, so there is nothing to pick from. The write fails and the text
    // stays, which keeps the user's choice until the folder can be read.
    EXPECT_FALSE(file_.SetNormalized(0.7));
    EXPECT_EQ(file_.GetNormalized(), 0.0);
    EXPECT_EQ(Utf8(file_.NormalizedToText(0.3)), "Undefined");
    EXPECT_EQ(Utf8(file_.GetText()), "Missing/X.flac");
}

TEST_F(TextListParameterTest, ACustomPathStaysFull)
{
    Files("Elsewhere", {"a.wav", "b.wav"});
    Library("");
    file_.SetCustomPath(true);
    const std::string full = (root_.Path() / "Elsewhere/a.wav").string();
    file_.SetText(ZString(full.c_str()), false);
    // With a root that does not exist, the neighbours can be found only through the full path in
    // the text itself. The file picked must be written back as a full path too.
    file_.SetRootFolder(ZString("/nonexistent root"));
    EXPECT_TRUE(file_.SetNormalized(1.0));
    EXPECT_EQ(Utf8(file_.GetText()), (root_.Path() / "Elsewhere/b.wav").string());
}

// These kinds hold free text with no list behind it, so a host write returns false, posts no
// change and the value reads 0.
TEST_F(TextListParameterTest, TextAndPathKindsTakeNoHostValue)
{
    for (const int32_t type : {ZTextListParameter::kTypeText, ZTextListParameter::kTypePath})
    {
        ZTextListParameter text;
        text.SetupWithType(nullptr, ZString("Algorithm"), ZString("Algorithm"), ZString(), ZString("Hall.v2"), type, 0);
        const uint32_t changes = text.GetChangeCount();
        EXPECT_FALSE(text.SetNormalized(0.8));
        EXPECT_EQ(text.GetChangeCount(), changes) << "nothing posted";
        EXPECT_EQ(text.GetNormalized(), 0.0);
        // The part after the dot stays; a library file's text would lose it as an extension.
        EXPECT_EQ(Utf8(text.GetValueText()), "Hall.v2") << "the text as it is";
    }
}

// The flag is written only when it is set, so an ordinary file stores one attribute and a custom
// path two. A load must therefore treat a missing flag as false.
TEST_F(TextListParameterTest, TheCustomPathFlagIsStoredBesideTheText)
{
    const struct
    {
        bool custom;
        const char* text;
    } cases[] = {{false, "Plate/Medium 02.flac"}, {true, "/samples/x.wav"}};
    for (const auto& c : cases)
    {
        Library("Plate/Medium 01.flac");
        // Set in both rows, because file_ is shared and would otherwise depend on the row before.
        file_.SetCustomPath(c.custom);
        file_.SetText(ZString(c.text), false);
        ZXMLNode node("s");
        ZStoreContext save{ZStoreContext::kSaving, &node};
        file_.LoadStoreState(save, false);
        EXPECT_EQ(node.GetAttributeCount(), c.custom ? 2 : 1) << c.text;
        EXPECT_EQ(Utf8(node.GetAttributeText(ZXMLKey("#ConvolutionFile"), ZString())), c.text);
        EXPECT_EQ(node.HasAttribute(ZXMLKey("#ConvolutionFileCustomPath")), c.custom);
        ZTextListParameter loaded;
        loaded.SetupWithType(nullptr, ZString("File"), ZString("ConvolutionFile"), ZString(),
                             ZString("Plate/Medium 01.flac"), ZTextListParameter::kTypeLibraryFile, 0);
        // Starts from the opposite flag, so the load has to set it in one row and clear it in the
        // other.
        loaded.SetCustomPath(!c.custom);
        ZStoreContext load{ZStoreContext::kShortKeys, &node};
        loaded.LoadStoreState(load, false);
        EXPECT_EQ(loaded.IsCustomPath(), c.custom) << "a state without the flag clears it";
        EXPECT_EQ(Utf8(loaded.GetText()), c.text);
    }
}

// A host that automates on its audio thread reads the place from the listing there is and sets no file there.
TEST_F(TextListParameterTest, OnTheAudioThreadNothingIsListedAllocatedOrWaitedFor)
{
    Files("Three", {"a.wav", "b.wav", "c.wav"});
    Library("Three/b.wav");
    // This first read, off the audio thread, makes the listing that the audio thread then uses;
    // b.wav is index 1 of 0 to 2, hence 0.5.
    EXPECT_DOUBLE_EQ(file_.GetNormalized(), 0.5);
    // A thread of its own, because the mark applies to the thread that sets it and the test's main
    // thread must stay free to list folders.
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            // Both start at values the checks below refuse, so a call that never ran cannot pass.
            double read = -1.0;
            bool changed = true;
            EXPECT_REALTIME_SAFE(read = file_.GetNormalized());
            EXPECT_REALTIME_SAFE(changed = file_.SetNormalized(1.0));
            EXPECT_DOUBLE_EQ(read, 0.5);
            EXPECT_FALSE(changed);
        });
    // The thread uses file_ and locals by reference, so it must end before the text is read here.
    audio.join();
    EXPECT_EQ(Utf8(file_.GetText()), "Three/b.wav");
}
