/*
 * Checks what the preset list shows for a folder, how it repairs clashing names and which buttons
 * it offers. The fixture loads one small preset tree before each test. A test picks a folder with
 * Folder, sets the switches with Opt and hands both to Captions, which refills the shared content
 * object and turns its rows into plain strings. The renamed count, the move check and the buttons
 * are read after such a fill and belong to the latest one.
 */
#include "library/params/presets/ZPresetListContent.h"
#include "library/io/xml/ZSearchFilter.h"
#include "library/params/presets/ZPresetDocument.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <string>
#include <vector>

using namespace presettest;

namespace
{
class ZPresetListContentTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        LoadText(root, R"(<Xpresets>
            <preset name="Warm Pad" info="soft strings"/>
            <Directory Name="Halls">
              <preset name="Concert Hall" info="big and bright" Favourite="1"/>
              <Directory Name="Dark"><preset name="Cave" info="dark long"/></Directory>
              <preset name="Church" info="dark stone"/>
            </Directory>
            <preset name="bright plate"/>
            <preset name="Alpha" info="Bright"/>
            <preset value="3"/>
            <Directory Name="ONLINE EXCHANGE"/>
          </Xpresets>)");
    }
    std::vector<std::string> Captions(bool isRoot, ZXMLNode& folder, const ZPresetListContent::Options& options)
    {
        content.Fill(folder, isRoot, options, nullptr);
        std::vector<std::string> captions;
        for (const ZPresetListContent::Row& row : content.GetRows())
            captions.push_back(Std(row.caption) + (row.favourite ? " (heart)" : ""));
        return captions;
    }
    // Looks among the root's folders first and then inside Halls, which is how Dark is reached.
    // The name has to exist in one of these two places, since the result is dereferenced.
    ZXMLNode& Folder(const char* name)
    {
        ZXMLNode* found = root.FindSubItemWithAttribute("Directory", "Name", ZVariant(ZString(name)));
        if (found == nullptr)
            found = Folder("Halls").FindSubItemWithAttribute("Directory", "Name", ZVariant(ZString(name)));
        return *found;
    }

    ZXMLNode root;
    ZPresetListContent content;
};
using CaptionList = std::vector<std::string>;

// The window's switches and search text.
ZPresetListContent::Options Opt(bool autoOpen, bool favouritesOnly, bool sortByName, const char* search = "")
{
    ZPresetListContent::Options options;
    options.autoOpen = autoOpen;
    options.favouritesOnly = favouritesOnly;
    options.sortByName = sortByName;
    options.searchText = ZString(search);
    return options;
}
}  // namespace

// The folder's own presets in document order, a nameless preset left out; a search reaches every folder below,
// depth-first, over name and information; the Show and Sort switches filter and order what is listed.
TEST_F(ZPresetListContentTest, TheListShowsAFoldersPresetsOrWhatTheSearchFindsBelowIt)
{
    struct Case
    {
        const char* label;
        const char* folder;  // null: the root
        ZPresetListContent::Options options;
        CaptionList expected;
    };
    // Auto-open adds nothing at the root, while Halls takes in Cave between its own two presets.
    // Two blanks still make one "and": Church has dark but no long, so Cave alone remains. SOFT
    // finds Warm Pad through its information; BRIGHT finds bright plate by name, but Concert Hall
    // and Alpha by information. Sorting ignores case: by character code Warm Pad would come before
    // bright plate.
    const Case cases[] = {
        {"root", nullptr, Opt(false, false, false), {"Warm Pad", "bright plate", "Alpha"}},
        {"a folder", "Halls", Opt(false, false, false), {"Concert Hall (heart)", "Church"}},
        {"auto-open on a folder", "Halls", Opt(true, false, false), {"Concert Hall (heart)", "Cave", "Church"}},
        {"auto-open on the root", nullptr, Opt(true, false, false), {"Warm Pad", "bright plate", "Alpha"}},
        {"blank is and", nullptr, Opt(false, false, false, "dark  long"), {"Cave"}},
        {"bar is or", nullptr, Opt(false, false, false, "stone|SOFT"), {"Warm Pad", "Church"}},
        {"case aside", nullptr, Opt(false, false, false, "BRIGHT"), {"Concert Hall (heart)", "bright plate", "Alpha"}},
        {"search in a folder", "Dark", Opt(false, false, false, "a"), {"Cave"}},
        {"favourites", nullptr, Opt(false, true, false, "a"), {"Concert Hall (heart)"}},
        {"sorted", nullptr, Opt(false, false, true), {"Alpha", "bright plate", "Warm Pad"}},
    };
    for (const Case& c : cases)
    {
        ZXMLNode& folder = c.folder != nullptr ? Folder(c.folder) : root;
        EXPECT_EQ(Captions(c.folder == nullptr, folder, c.options), c.expected) << c.label;
        EXPECT_EQ(content.GetRenamedCount(), 0) << c.label;
    }
    // Rows of a search over sub-folders are no order of one folder's: they stay where they are.
    Captions(false, Folder("Halls"), Opt(false, false, false, "a"));
    EXPECT_FALSE(content.CanMoveRows());
    Captions(false, Folder("Halls"), Opt(false, false, false));
    EXPECT_TRUE(content.CanMoveRows());
}

// A folder's own presets never share a name (letter case aside): later ones are renamed in the document, once.
TEST_F(ZPresetListContentTest, DuplicateNamesOfAFolderAreRepairedInTheDocument)
{
    ZXMLNode folder;
    // A clashing name has its final capital stepped on, ROOM to ROON and Take Y to Take Z; one
    // that ends in a small letter or in Z gets a blank and an A, as in room A and Z A. An empty
    // name is listed, unlike a missing one: the first shows as Unnamed preset, the second becomes
    // X. The five renames are room, ROOM, the second Take Y, the second Z and the second empty
    // name.
    LoadText(folder, R"(<Directory Name="D"><preset name="Room"/><preset name="room"/><preset name="ROOM"/>
                        <preset name="Take Y"/><preset name="Take Y"/><preset name="Z"/><preset name="Z"/>
                        <preset name=""/><preset name=""/></Directory>)");
    EXPECT_EQ(Captions(false, folder, Opt(false, false, false)),
              (CaptionList{"Room", "room A", "ROON", "Take Y", "Take Z", "Z", "Z A", "Unnamed preset", "X"}));
    EXPECT_EQ(content.GetRenamedCount(), 5);
    // Reads the attribute through the row's node pointer, which shows that the new name went into
    // the document and not just into the caption.
    EXPECT_EQ(Std(content.GetRows()[1].preset->GetAttributeText(ZPresetKeys::kName, ZString())), "room A");
    // The repaired names no longer clash, and the count covers one fill, not the sum of fills.
    Captions(false, folder, Opt(false, false, false));
    EXPECT_EQ(content.GetRenamedCount(), 0);
    // A search and auto-open list without repairing.
    ZXMLNode copy;
    LoadText(copy, R"(<Directory Name="D"><preset name="A"/><preset name="A"/></Directory>)");
    Captions(false, copy, Opt(true, false, false));
    Captions(false, copy, Opt(false, false, false, "A"));
    EXPECT_EQ(content.GetRenamedCount(), 0);
    EXPECT_EQ(NextPresetNameCandidate(ZString("Mix Z")), ZString("Mix Z A"));
    EXPECT_EQ(NextPresetNameCandidate(ZString("Mix 2")), ZString("Mix 2 A"));
}

TEST_F(ZPresetListContentTest, ButtonsFollowTheListedFolderAndItsRows)
{
    struct Case
    {
        const char* folder;
        bool addImport, renameDelete, presetActions;
    };
    for (const Case& c : {Case{nullptr, true, false, true}, Case{"Halls", true, true, true},
                          Case{"ONLINE EXCHANGE", false, true, false}})
    {
        // The root is handed to GetButtons as null, although Captions needs the real root node to
        // fill the list.
        ZXMLNode* folder = c.folder != nullptr ? &Folder(c.folder) : nullptr;
        Captions(folder == nullptr, folder != nullptr ? *folder : root, Opt(false, false, false));
        const ZPresetListContent::Buttons buttons = content.GetButtons(folder);
        EXPECT_EQ(buttons.folderAddImport, c.addImport) << (c.folder ? c.folder : "root");
        EXPECT_EQ(buttons.folderRenameDelete, c.renameDelete) << (c.folder ? c.folder : "root");
        EXPECT_EQ(buttons.presetActions, c.presetActions) << (c.folder ? c.folder : "root");
    }
    int32_t total = 0, matched = 0;
    CountFolderPresets(Folder("Halls"), nullptr, total, matched);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(matched, 3);
    ZSearchFilter filter;
    filter.Build(ZString("dark"));
    // The same variables are passed again and total is still 3, not 6, so the call sets its
    // results and does not add to them. Cave and Church have dark in their information, Concert
    // Hall does not.
    CountFolderPresets(Folder("Halls"), &filter.Query(), total, matched);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(matched, 2);
}
