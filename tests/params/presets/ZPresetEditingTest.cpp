/*
 * Runs the editing operations of a preset manager and checks their effect both in the document and
 * in the file. The fixture holds one manager with its target; after an operation, a second manager
 * reads the file afresh and its tree is turned into a short text that can be compared. This shows
 * that edits are saved at once, without a separate save call. Name prompts are answered by a
 * dialog object that the test registers, and random names come from word list files the test
 * writes into the user folder.
 */
#include "library/core/ZRandomState.h"
#include "library/params/presets/ZPresetFolderNode.h"
#include "library/params/presets/ZPresetNames.h"
#include "tests/params/presets/ZPresetTestSupport.h"

using namespace presettest;

namespace
{
class ZPresetEditingTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        manager.SetTarget(&target, nullptr, "Edit", "");
        manager.LoadXML();
    }
    // The document as another instance reads it from the file.
    std::string OnDisk()
    {
        // A new manager has no memory of the edits, so a change that was made but not saved would
        // show up as a difference.
        ZPresetManager reader;
        reader.SetTarget(&target, nullptr, "Edit", "");
        reader.LoadXML();
        return Outline(reader.GetDocument());
    }
    static std::string Outline(const ZXMLNode& folder)
    {
        // A folder is written as "[name contents]" and a preset as its name and a space, with "*"
        // for a favourite: "[F A* b ]a " is folder F with favourite A and b, then preset a. The
        // star depends on the attribute being present, not on its value.
        std::string text;
        for (const ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
        {
            if (IsPresetFolderElement(*child))
                text += "[" + Std(GetPresetFolderName(*child)) + " " + Outline(*child) + "]";
            else
                text += Std(child->GetAttributeText(ZPresetKeys::kName, "?")) +
                        (child->FindAttribute(ZPresetKeys::kFavourite) != nullptr ? "*" : "") + " ";
        }
        return text;
    }
    // Answers the name prompt without a window. An empty answer acts as Cancel; otherwise name and
    // info are overwritten for the caller.
    struct NameDialog : ZPresetNameDialog
    {
        bool AskPresetName(ZString& name, ZString& info, ZParameterView*) override
        {
            // Recorded before the cancel check, so that the proposal can be inspected after a
            // cancelled prompt too.
            proposed = Std(name);
            if (answer.empty())
                return false;
            name = Text(answer);
            info = "typed";
            return true;
        }
        std::string answer;
        std::string proposed;
    };
    NumberTarget target;
    ZPresetManager manager;
};
}  // namespace

TEST_F(ZPresetEditingTest, FolderOperationsChangeTheDocumentAndTheFile)
{
    ZXMLNode& root = manager.GetDocument();
    ZXMLNode& pads = manager.AddFolder(root, "New folder ");
    manager.AddFolder(root, "New folder ");
    manager.AddFolder(pads, "");
    // The folder name itself ends in a space and the outline adds another, hence the two spaces.
    // The folder with the empty name shows as "[ ]".
    EXPECT_EQ(OnDisk(), "[New folder  [ ]][New folder  ]");
    manager.RenameFolder(pads, "Pads");
    ZPresetFolderNode tree;
    tree.Build(root);
    // Pads is the first folder in the document but the second in the tree, which fits an order by
    // name after "New folder ".
    EXPECT_EQ(Std(tree.children[1]->name), "Pads");
    manager.DeleteFolder(*root.GetFirstChild()->GetNext());
    EXPECT_EQ(OnDisk(), "[Pads [ ]]");
}

TEST_F(ZPresetEditingTest, PresetsAreAddedMovedToggledSortedAndDeleted)
{
    NameDialog dialog;
    // A pointer to a local object is registered outside the manager, so it must be taken back
    // before the test returns.
    SetPresetNameDialog(&dialog);
    ZXMLNode& root = manager.GetDocument();
    ZXMLNode& folder = manager.AddFolder(root, "F");
    // A cancelled name dialog leaves the folder as it was.
    EXPECT_EQ(manager.AddPresetToFolder(folder, nullptr, 2, ""), nullptr);
    // With no name suggested, one is made from the index counted from one: 2 gives "Preset 3".
    EXPECT_EQ(dialog.proposed, "Preset 3");
    EXPECT_EQ(folder.GetChildCount(), 0);
    dialog.answer = "b";
    ZXMLNode* b = manager.AddPresetToFolder(folder, nullptr, 0, "");
    ASSERT_NE(b, nullptr);
    // The preset just added becomes the current one, identified by its folder path joined with
    // "~".
    EXPECT_EQ(Std(manager.GetCurrentPreset().id), "F~b");
    dialog.answer = "A";
    manager.AddPresetToFolder(root, nullptr, 0, "b");
    EXPECT_EQ(dialog.proposed, "b");
    dialog.answer = "a";
    manager.AddPresetToFolder(root, nullptr, 0, "");
    SetPresetNameDialog(nullptr);
    // "A" and "a" stand side by side: adding does not treat names that differ in case as the same
    // preset.
    EXPECT_EQ(OnDisk(), "[F b ]A a ");
    // Moving onto the folder that already holds it moves it to the end.
    ZXMLNode& moved = manager.MovePresetToFolder(*root.GetFirstChild()->GetNext(), folder);
    // F holds b and A after the first move. Moving its first child, b, into F again puts it last,
    // giving A and b.
    manager.MovePresetToFolder(*folder.GetFirstChild(), folder);
    EXPECT_EQ(OnDisk(), "[F A b ]a ");
    // The reference returned by the move is used from here on. The first toggle adds the favourite
    // attribute and the second removes it.
    manager.ToggleFavourite(moved);
    EXPECT_EQ(OnDisk(), "[F A* b ]a ");
    manager.ToggleFavourite(moved);
    EXPECT_EQ(OnDisk(), "[F A b ]a ");
    // Sub-folders sort among the presets by their names.
    manager.AddFolder(root, "B");
    // Presets and folders are sorted in one sequence without regard to case, so a, B and F result.
    manager.SortPresets(root);
    EXPECT_EQ(OnDisk(), "a [B ][F A b ]");
    manager.DeletePreset(*root.GetFirstChild());
    EXPECT_EQ(OnDisk(), "[B ][F A b ]");
}

TEST_F(ZPresetEditingTest, RenameAndReplaceKeepWhatThePartsOfThePresetSay)
{
    target.value = 1;
    manager.CreatePreset(nullptr, "Warm <b>pad</b>");
    ZXMLNode& preset = *manager.GetDocument().GetFirstChild();
    manager.RenamePreset(preset, "Warm", "first");
    manager.RenamePreset(preset, "Warm", "");  // an emptied information keeps the old one
    EXPECT_EQ(Std(preset.GetAttributeText(ZPresetKeys::kInfo, "")), "first");
    manager.ToggleFavourite(preset);
    target.value = 42;
    // The new settings are taken from the target, which now holds 42. Name, information and
    // favourite mark belong to the preset and must outlast the replacement.
    manager.ReplacePreset(preset, nullptr, 1, true);
    ZPresetManager reader;
    // A target of its own: 42 can then reach it just through the file, not from the value set
    // above.
    NumberTarget readTarget;
    reader.SetTarget(&readTarget, nullptr, "Edit", "");
    reader.LoadXML();
    ZXMLNode& stored = *reader.GetDocument().GetFirstChild();
    EXPECT_EQ(Std(stored.GetAttributeText(ZPresetKeys::kName, "")), "Warm");
    EXPECT_EQ(Std(stored.GetAttributeText(ZPresetKeys::kInfo, "")), "first");
    EXPECT_NE(stored.FindAttribute(ZPresetKeys::kFavourite), nullptr);
    ASSERT_TRUE(reader.ApplyPreset(stored, nullptr));
    EXPECT_EQ(readTarget.value, 42);
    ZXMLNode tagged("preset");
    // For display, markup is stripped and the entity decoded before the name is put into the
    // question's own tag. With false as the second argument the question leaves the name out.
    tagged.SetAttribute(ZPresetKeys::kName, ZVariant(ZString("Warm <b>pad</b> &amp; co")));
    EXPECT_EQ(Std(ZPresetManager::GetReplaceQuestion(tagged, true)),
              "Are you sure you want to replace the selected preset <cred>Warm pad & co</cred> ?");
    EXPECT_EQ(Std(ZPresetManager::GetDeleteQuestion(tagged, false)),
              "Are you sure you want to delete the selected preset?");
}

TEST_F(ZPresetEditingTest, AFailedSaveLeavesTheFileAndReloadingDropsTheChange)
{
    manager.CreatePreset(nullptr, "kept");
    const std::string before = OnDisk();
    ZXMLNode& root = manager.GetDocument();
    // A space is not allowed in an XML element name, so the document can no longer be saved and
    // the next operation that saves must throw.
    root.AppendChild("bad name");
    EXPECT_THROW(manager.AddFolder(root, "lost"), ZException);
    EXPECT_EQ(OnDisk(), before);
    // The failed call leaves the tree in memory altered, at least by the bad element, so a caller
    // has to reload to match the file again. Nodes obtained before the reload should not be used
    // after it.
    manager.ReloadXML();
    EXPECT_EQ(Outline(manager.GetDocument()), before);
}

TEST_F(ZPresetEditingTest, RandomNamesComeFromTheWordLists)
{
    EXPECT_THROW(MakeRandomPresetName(), ZException);  // no word lists
    WriteBytes(UserFolder() / "WORDLIST1.txt", "first\r\nQUIET\r\n");
    WriteBytes(UserFolder() / "WORDLIST2.txt", "first\nforest\n");
    // Draws that fall into the first line pick the second; the last line is never reached from inside it.
    for (uint64_t seed = 0; seed < 40; ++seed)
    {
        // A fixed state makes the draws repeatable, and forty different ones give both outcomes
        // below a chance to occur.
        ZRandomState::Set(seed * 7919);
        try
        {
            const std::string name = Std(MakeRandomPresetName());
            // The second line of each list is used: line ends, "\r\n" included, are dropped,
            // "QUIET" is recased to "Quiet", and a space joins the two words.
            EXPECT_EQ(name, "Quiet forest");
        }
        catch (const ZException& e)
        {
            // The accepted failure: a draw that falls into the last line has no line after it to
            // pick.
            EXPECT_EQ(Std(e.GetMessage()), "Could not load a line from stream.");
        }
    }
    WriteBytes(UserFolder() / "WORDLIST1.txt", "");
    // An empty list is refused just like a missing one.
    EXPECT_THROW(LoadWordList(1), ZException);
    // A random add with a word list missing changes nothing.
    std::filesystem::remove(UserFolder() / "WORDLIST2.txt");
    EXPECT_THROW(manager.AddRandomNamedPreset(manager.GetDocument(), nullptr, 0), ZException);
    // The name has to be found before a preset is added, or the failure would leave a node behind.
    EXPECT_EQ(manager.GetDocument().GetChildCount(), 0);
}

TEST_F(ZPresetEditingTest, TheAuthorsReportCountsTheSelectedFolderAndBelow)
{
    ZXMLNode root;
    // The author's name follows "Author:" in either case and anywhere in the text, and ends at the
    // line break, so the first preset counts for "Bo". The preset without information is the
    // undefined one, and "Out" lies outside the folder.
    LoadText(root, "<r><Directory Name=\"F\"><preset info=\"Author: Bo&#10;desc\"/><Directory Name=\"G\"><preset "
                   "info=\"x author: Al\"/><preset info=\"Author: anna\"/><preset info=\"Author: Anna\"/></Directory>"
                   "<preset/></Directory><preset info=\"Author: Out\"/></r>");
    ZXMLNode& folder = *root.FindSubItem("Directory");
    // The 5 is one undefined, Al, Bo and two for anna. Spellings that differ in case are counted
    // together under the first one met, and the list is sorted without regard to case.
    EXPECT_EQ(Std(BuildPresetAuthorsReport(folder)), "Total: 5\nUndefined: 1\n\nAl: 1\nanna: 2\nBo: 1");
    ZXMLNode empty("Directory");
    EXPECT_EQ(Std(BuildPresetAuthorsReport(empty)), "Total: 0\nUndefined: 0\n\n");
}
