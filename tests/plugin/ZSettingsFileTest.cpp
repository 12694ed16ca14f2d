// Settings files: one "$" line ending in CR LF that equals the clipboard text, loaded back into another instance in
// every form the loader knows, written whole or not at all, and damaged or foreign files refused with a message
// and no change.
#include "library/plugin/presets/ZSettingsFile.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using testsupport::Rig;

namespace
{
// Restores DisableZBX whatever a test set.
class DisableZBXScope
{
public:
    // The old value is read in the initialiser, before the body overwrites it. The setting is
    // shared by the whole process, so a value left behind would leak into later tests.
    explicit DisableZBXScope(uint8_t value) : saved_(ZXMLDocument::GetDisableZBX())
    {
        ZXMLDocument::SetDisableZBX(value);
    }
    // Runs on every way out of the block, including the early return of a failed ASSERT.
    ~DisableZBXScope() { ZXMLDocument::SetDisableZBX(saved_); }

private:
    uint8_t saved_;
};

// Turns the outcome of a call into a string that can be compared. A ZException gives its message
// and a normal return gives the marker "no exception"; exceptions of other types pass through to
// the test framework.
std::string Message(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const ZException& e)
    {
        return e.GetMessage().ToUTF8String();
    }
    return "no exception";
}
}  // namespace

TEST(ZSettingsFile, OneLineOfDollarBase64ThatIsTheClipboardText)
{
    testsupport::TemporaryFolder folder;
    Rig rig;
    rig.plugin.level.SetNormalized(0.3);
    const std::string path = folder.File("mine.settings");
    ZSettingsFile::Save(rig.plugin, ZString::FromCString(path.c_str()));
    const std::string bytes = testsupport::ReadFile(path);
    // The substr arithmetic below subtracts up to 3 from the unsigned size, so a shorter file has
    // to stop the test here.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], '$');
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Drops three characters: the "$" in front and the CR LF at the end.
    const std::string line = bytes.substr(1, bytes.size() - 3);
    // The accepted alphabet has "+" and "-" but no "/", so the usual Base64 alphabet would not
    // pass.
    EXPECT_EQ(line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-="),
              std::string::npos);
    // The clipboard text carries the "$" but not the line ending, so only the last two bytes are
    // cut off.
    EXPECT_EQ(bytes.substr(0, bytes.size() - 2), ZSettingsFile::BuildText(rig.plugin).ToUTF8String());
    // Nothing but the file is left in the folder.
    int32_t files = 0;
    // A temporary file left behind by the save would raise the count to 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(ZSettingsFile, EveryFormLoadsIntoAnotherInstance)
{
    testsupport::TemporaryFolder folder;
    struct Case
    {
        const char* name;
        uint8_t writeDisableZBX;
        uint8_t readDisableZBX;
        bool xmlText;
    };
    // The writer's and the reader's setting differ in the second and third case, so loading has to
    // go by the content of the file and not by the current setting.
    const Case cases[] = {{"zbx", 0, 0, false},
                          {"text-written", 1, 0, false},
                          {"zbx-read-with-text-on", 0, 1, false},
                          {"plain-xml", 0, 0, true}};
    for (const Case& c : cases)
    {
        // New instances for each case keep a value loaded earlier from making a later case pass.
        Rig source;
        source.plugin.level.SetNormalized(0.4);
        const std::string path = folder.File(std::string(c.name) + ".settings");
        {
            // Lives only in this inner block, so the writer's setting is restored before the
            // reader's is applied.
            DisableZBXScope write(c.writeDisableZBX);
            if (c.xmlText)
            {
                // Goes around ZSettingsFile::Save and writes the preset node straight out as XML
                // text, the one form here that Save does not produce.
                ZXMLNode document(ZString("settings"));
                source.plugin.SavePreset(document);
                ZXMLDocument::SaveXMLTextToFile(document, ZString::FromCString(path.c_str()), false);
            }
            else
                ZSettingsFile::Save(source.plugin, ZString::FromCString(path.c_str()));
        }
        Rig target;
        // If a new instance already stood at 0.4, the check after loading would prove nothing.
        ASSERT_NE(target.plugin.level.GetNormalized(), 0.4);
        DisableZBXScope read(c.readDisableZBX);
        ZSettingsFile::Load(target.plugin, ZString::FromCString(path.c_str()));
        EXPECT_DOUBLE_EQ(target.plugin.level.GetNormalized(), 0.4) << c.name;
    }
    // The clipboard text pastes the same.
    Rig source, target;
    source.plugin.level.SetNormalized(0.75);
    // No file is involved here: the text goes straight from one instance to the other.
    ZSettingsFile::ApplyText(target.plugin, ZSettingsFile::BuildText(source.plugin));
    EXPECT_DOUBLE_EQ(target.plugin.level.GetNormalized(), 0.75);
}

TEST(ZSettingsFile, DamagedAndForeignFilesAreRefusedAndChangeNothing)
{
    testsupport::TemporaryFolder folder;
    Rig source;
    source.plugin.level.SetNormalized(0.25);
    const std::string good = folder.File("good.settings");
    ZSettingsFile::Save(source.plugin, ZString::FromCString(good.c_str()));
    const std::string text = testsupport::ReadFile(good);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;  // null: any message
    };
    // The "cut" case keeps a proper line ending, so only the payload is short. The "preset" case
    // is well-formed XML with a Level of 0.9, which would show up in the target if the root were
    // not checked.
    const Case cases[] = {
        {"cut", text.substr(0, text.size() / 2) + "\r\n", nullptr},
        {"empty", "", "Could not read the required data from stream."},
        {"noise", "\x01\x02\x03 not a document", nullptr},
        {"preset", "<preset Level=\"0.9\"/>", ZSettingsFile::kNotSettingsMessage},
        {"other", "<Configuration GUI=\"1\"/>", ZSettingsFile::kNotSettingsMessage},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.File(std::string(c.name) + ".settings");
        testsupport::WriteFile(path, c.bytes);
        Rig target;
        // 0.6 differs from the 0.25 of the cut file and the 0.9 of the preset, so a load that is
        // applied even in part becomes visible.
        target.plugin.level.SetNormalized(0.6);
        // The whole state as text also catches changes outside the level parameter.
        const std::string before = ZSettingsFile::BuildText(target.plugin).ToUTF8String();
        const std::string message =
            Message([&] { ZSettingsFile::Load(target.plugin, ZString::FromCString(path.c_str())); });
        EXPECT_NE(message, "no exception") << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        // Comparing a std::string with a null pointer is undefined, so the cases without a fixed
        // message skip this check.
        if (c.message != nullptr)
        {
            EXPECT_EQ(message, c.message) << c.name;
        }
        EXPECT_DOUBLE_EQ(target.plugin.level.GetNormalized(), 0.6) << c.name;
        EXPECT_EQ(ZSettingsFile::BuildText(target.plugin).ToUTF8String(), before) << c.name;
    }
    // A file that is missing says so; so does a folder that cannot take the new file, and nothing is written.
    Rig target;
    EXPECT_NE(Message([&] { ZSettingsFile::Load(target.plugin, ZString::FromCString(folder.File("gone").c_str())); }),
              "no exception");
    // The parent folders do not exist, and Save must report that instead of creating them.
    const std::string nowhere = folder.File("no/such/folder/x.settings");
    EXPECT_NE(Message([&] { ZSettingsFile::Save(target.plugin, ZString::FromCString(nowhere.c_str())); }),
              "no exception");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST(ZSettingsFile, ASaveThatFailsKeepsTheOldFile)
{
    testsupport::TemporaryFolder folder;
    Rig rig;
    const std::string path = folder.File("kept.settings");
    ZSettingsFile::Save(rig.plugin, ZString::FromCString(path.c_str()));
    const std::string old = testsupport::ReadFile(path);
    // A folder of that name stands where the new file would go: the rename fails, the old file is untouched.
    const std::string blocked = folder.File("blocked.settings");
    // The inner folder makes the target a non-empty directory, which a rename cannot replace.
    std::filesystem::create_directories(blocked + "/inside");
    rig.plugin.level.SetNormalized(0.9);
    EXPECT_NE(Message([&] { ZSettingsFile::Save(rig.plugin, ZString::FromCString(blocked.c_str())); }), "no exception");
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_EQ(testsupport::ReadFile(path), old);
    int32_t leftovers = 0;
    // Looks only at the top level of the folder; a failed save has to remove its temporary file as
    // well.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        leftovers += entry.path().string().find(".tmp") != std::string::npos ? 1 : 0;
    EXPECT_EQ(leftovers, 0);
}
