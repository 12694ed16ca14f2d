// The textured style: made at GUI start from the built-in "zstyle" resource, or from the style files of its folder
// by the settings; per-scale instances; settings with the style's name.
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/core/ZException.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "library/runtime/ZModule.h"
#include "tests/gui/styles/ZStyleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Fixture with an empty styles folder for each test. A style is either made by hand through
// StyleInFolder and ApplyAndLoad, or started by a module held in module_.
class TexturedStyleTest : public texttest::FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // The variable has to be set, because a std::string cannot be made from the null pointer
        // getenv returns otherwise.
        folder_ = std::string(std::getenv("AUROVANE_SYSTEM_ROOT")) + "/styles-test";
        // Removing before creating clears what an interrupted run may have left; a stray style
        // file would change which one is chosen.
        texttest::RemoveInsideSandbox(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        // Style and module go while the folder and the fonts of the base class are still there.
        style_.reset();
        module_.reset();
        texttest::RemoveInsideSandbox(folder_);
        FontTest::TearDown();
    }
    // A style file holding a definition whose main colour 0 is the given text.
    void WriteStyleFile(const std::string& name, const std::string& mainColor0)
    {
        styletest::WriteStyleFile(folder_, name, "MainColor0='" + mainColor0 + "'");
    }
    // Replaces the style by a fresh one that knows its folder but has loaded nothing, so
    // ApplyAndLoad has to follow.
    ZTexturedStyle& StyleInFolder()
    {
        style_ = std::make_unique<ZTexturedStyle>();
        style_->SetStylesFolder(ZString::FromCString(folder_.c_str()));
        return *style_;
    }
    // Asks for a style by name and returns the name of the one actually loaded, which differs when
    // a fallback was taken. A null name leaves the attribute out altogether. StyleInFolder has to
    // be called first, and an exception from loading passes through to the caller.
    ZString ApplyAndLoad(const char* styleName)
    {
        ZXMLNode settings;
        if (styleName != nullptr)
            settings.SetAttribute(ZXMLKey("Style"), ZVariant(ZString::FromCString(styleName)));
        // The settings only carry the wish; the definition is loaded in the next call, so the
        // order cannot be turned round.
        style_->ApplySettings(settings);
        style_->LoadDefinition(nullptr);
        return style_->GetStyleName();
    }

    std::string folder_;
    std::unique_ptr<ZTexturedStyle> style_;
    std::unique_ptr<ZWindowsModule> module_;
};

TEST_F(TexturedStyleTest, TheBuiltInStyleIsMadeAtGuiStartWithTheProductsSettingsAndWithoutTheSettingsFile)
{
    // A common settings file that names another look: the built-in path does not read it.
    {
        // The enclosing block closes the stream, so the text is on disk before the module starts.
        std::ofstream file(ZModule::GetDataPath_File_UserShared(ZString("StyleSettingsV13.cfg"), false).ToUTF8String());
        file << "<StyleConfiguration MainColor0=\"FF0000FF\" Style=\"Other\"/>";
    }
    module_ = std::make_unique<ZWindowsModule>();
    ZXMLNode settings;
    // Colours in settings are written as red, green, blue, alpha, while ZColor takes alpha first:
    // D6995CFF is 0xFFD6995C.
    settings.SetAttribute(ZXMLKey("MainColor3"), ZVariant(ZString("D6995CFF")));
    module_->StartGUI(&settings);
    ZStyle* style = module_->GetDefaultStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetDescription().className, ZString("ZTexturedStyle"));
    EXPECT_EQ(style->GetDescription().text, ZString("Universal textured style using XML definition"));
    EXPECT_TRUE(style->AreResourcesShared());
    // The red of the settings file would show here if the file had been read.
    EXPECT_EQ(style->GetMainColor(0), ZColor(0xFF171A20u));
    EXPECT_EQ(style->GetMainColor(3), ZColor(0xFFD6995Cu));  // the product's setting on the definition's root
    EXPECT_EQ(style->GetColor(0, nullptr, ZControlState::Enabled), ZColor(0xFFCCCCCCu));
    EXPECT_EQ(style->GetStyleFont(ZFontSlot::Large4).GetSpec().height, 58);
    EXPECT_EQ(style->GetStyleFont(ZFontSlot::Large4).GetVerticalShift(), 3);
    EXPECT_TRUE(style->GetStyleFont(ZFontSlot::Bold).HasSelectedFace());

    // Settings leave a style holding the built-in definition as it is.
    ZXMLNode other;
    other.SetAttribute(ZXMLKey("MainColor0"), ZVariant(ZString("FF0000FF")));
    style->ApplySettings(other);
    // Even a reload after the new settings brings back the built-in colour, not the red just
    // applied.
    style->LoadDefinition(module_.get());
    EXPECT_EQ(style->GetMainColor(0), ZColor(0xFF171A20u));
    // The module's style is the only one in the shared list, and closing the windows gives it
    // back; the pointer style is dead after that.
    EXPECT_EQ(ZStyleList::Get().GetCount(), 1);
    module_->CloseZWindows();
    EXPECT_EQ(ZStyleList::Get().GetCount(), 0);
    // The file lies apart from the styles folder that TearDown clears, and later tests would read
    // it.
    std::filesystem::remove(
        ZModule::GetDataPath_File_UserShared(ZString("StyleSettingsV13.cfg"), false).ToUTF8String());
}

TEST_F(TexturedStyleTest, AWindowOfAnotherScalePaintsWithOneInstanceOfThatScale)
{
    module_ = std::make_unique<ZWindowsModule>();
    module_->StartGUI(nullptr);
    auto& style = static_cast<ZTexturedStyle&>(*module_->GetDefaultStyle());
    // A difference of 1e-11 counts as the same scale, so rounding in a computed scale makes no
    // second instance.
    EXPECT_EQ(&style.GetInstanceForScale(1.0 + 1e-11), &style);
    // The first request makes the instance and the second finds it again. The count leaves out the
    // style itself.
    ZStyle& large = style.GetInstanceForScale(1.5);
    EXPECT_NE(&large, &style);
    EXPECT_EQ(&style.GetInstanceForScale(1.5), &large);
    EXPECT_EQ(style.GetInstanceCount(), 1);
    EXPECT_EQ(large.GetScale(), 1.5);
    EXPECT_EQ(large.GetStyleFont(ZFontSlot::Normal).GetSpec().height, 16);  // 11 x 1.5, ties to even
    EXPECT_EQ(style.GetScale(), 1.0);  // the definition's "Resize" is given back
    // Reloading drops the instances made from the old definition, so the reference large is dead
    // from here on.
    style.LoadDefinition(module_.get());
    EXPECT_EQ(style.GetInstanceCount(), 0);
    module_->CloseZWindows();
}

TEST_F(TexturedStyleTest, StyleFilesAreChosenByNameThenNeonThenTheFirstInNaturalOrder)
{
    // Natural order compares the numbers, so Style2 comes before Style10; by plain characters it
    // would be the other way round.
    WriteStyleFile("Style10.zstyle", "101010");
    WriteStyleFile("Style2.zstyle", "202020");
    StyleInFolder();
    EXPECT_EQ(ApplyAndLoad("Style10"), ZString("Style10"));
    EXPECT_EQ(style_->GetMainColor(0), ZColor(0xFF101010u));
    EXPECT_EQ(ApplyAndLoad("Missing"), ZString("Style2"));
    EXPECT_EQ(style_->GetMainColor(0), ZColor(0xFF202020u));
    // The same style object finds the file added later, because each load looks at the folder
    // anew.
    WriteStyleFile("Neon.zstyle", "303030");
    EXPECT_EQ(ApplyAndLoad("Missing"), ZString("Neon"));
    EXPECT_EQ(ApplyAndLoad(nullptr), ZString("Neon"));
}

std::vector<char> NeonFile()
{
    const std::string bytes = styletest::NeonFileBytes();
    return std::vector<char>(bytes.begin(), bytes.end());
}

TEST_F(TexturedStyleTest, TheNeonStyleFileIsTheFallbackAndPaintsItsOwnLook)
{
    const std::vector<char> neon = NeonFile();
    // Makes sure that a real style file was read, before its name alone could satisfy the checks.
    ASSERT_GT(neon.size(), 1000u);
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before the style looks for it.
    std::ofstream(folder_ + "/Neon.zstyle", std::ios::binary).write(neon.data(), std::streamsize(neon.size()));
    // Alpha sorts before Neon, so if Neon is chosen it is for its name and not for its place in
    // the order.
    WriteStyleFile("Alpha.zstyle", "101010");
    StyleInFolder();
    EXPECT_EQ(ApplyAndLoad("Missing"), ZString("Neon"));
    EXPECT_EQ(style_->GetSkippedFiles().GetCount(), 0);
    EXPECT_EQ(style_->GetMainColor(0), ZColor(0xFF120E1Fu));
    EXPECT_EQ(style_->GetMainColor(3), ZColor(0xFF19D3F0u));
    // Its pictures are its own: the knob face is not the built-in one.
    EXPECT_TRUE(style_->GetResources().HasResource(ZString("knobFace")));
    EXPECT_FALSE(style_->GetMainKnob(false).image.Normal().images.empty());
}

TEST_F(TexturedStyleTest, ADamagedNeonIsSkippedForTheFirstReadableStyleFile)
{
    const std::vector<char> neon = NeonFile();
    // Describes one way to damage the file: cut it to keep bytes, then overwrite up to 64 bytes
    // beginning at from.
    struct Damage
    {
        const char* what;
        size_t keep;  // bytes kept
        size_t from;  // bytes from here on set to fill (when below keep)
        char fill;
    };
    // In the first three, from equals keep, so nothing is overwritten and they are plain cuts. The
    // last two keep the full length and overwrite bytes 4 to 67 and 12 to 75.
    const Damage damages[] = {
        {"empty", 0, 0, 0},
        {"header only", 12, 12, 0},
        {"cut in its definition", 400, 400, 0},
        {"index size too large", neon.size(), 4, char(0x7F)},
        {"definition overwritten", neon.size(), 12, char(0xFF)},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        // Each round starts with an empty folder, since the previous one leaves its damaged file
        // behind.
        texttest::RemoveInsideSandbox(folder_);
        std::filesystem::create_directories(folder_);
        // The minimum keeps the end of the range inside the file, should it be shorter than the
        // cut.
        std::vector<char> bytes(neon.begin(), neon.begin() + std::ptrdiff_t(std::min(damage.keep, neon.size())));
        for (size_t i = damage.from; i < bytes.size() && i < damage.from + 64; ++i)
            bytes[i] = damage.fill;
        std::ofstream(folder_ + "/Neon.zstyle", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        WriteStyleFile("Style2.zstyle", "202020");
        StyleInFolder();
        // Neon comes before Style2 in natural order; the damaged file is passed over, not read again.
        EXPECT_EQ(ApplyAndLoad("Missing"), ZString("Style2"));
        EXPECT_EQ(style_->GetMainColor(0), ZColor(0xFF202020u));
        ASSERT_EQ(style_->GetSkippedFiles().GetCount(), 1);
        EXPECT_EQ(style_->GetSkippedFiles()[0], ZString("Neon.zstyle"));

        // Alone, it leaves no style, said plainly.
        std::filesystem::remove(folder_ + "/Style2.zstyle");
        // A fresh style also starts with an empty list of skipped files.
        StyleInFolder();
        try
        {
            ApplyAndLoad("Neon");
            // ADD_FAILURE does not return, so the remaining kinds of damage are still tried.
            ADD_FAILURE();
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage(), ZString("No styles are available. Please reinstall the software."));
        }
    }
}

TEST_F(TexturedStyleTest, AResourceLibraryFileServesWhenNoStyleFileIsThere)
{
    // The other extension is considered only when the folder has no .zstyle file. The wanted name
    // does not match here either, and the reported name is the file's without its extension.
    WriteStyleFile("Library.zrf", "404040");
    StyleInFolder();
    EXPECT_EQ(ApplyAndLoad("Neon"), ZString("Library"));
    EXPECT_EQ(style_->GetMainColor(0), ZColor(0xFF404040u));
}

TEST_F(TexturedStyleTest, AnEmptyFolderHasNoStyle)
{
    // SetUp leaves the folder in place but empty: the case is a folder without styles, not a
    // missing folder.
    StyleInFolder();
    try
    {
        ApplyAndLoad("Neon");
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("No styles are available. Please reinstall the software."));
    }
}

TEST_F(TexturedStyleTest, SettingsCarryTheStyleNameAndCompareItWithoutCaseOrAccents)
{
    WriteStyleFile("Neon.zstyle", "303030");
    StyleInFolder();
    ApplyAndLoad("Neon");
    ZXMLNode stored;
    style_->StoreSettings(stored);
    EXPECT_EQ(stored.GetAttributeText(ZXMLKey("Style"), ZString()), ZString("Neon"));
    EXPECT_TRUE(style_->HasSameSettings(stored));
    // The same name with an accent and other capitals; both differences have to be ignored.
    stored.SetAttribute(ZXMLKey("Style"), ZVariant(ZString(u"N\u00e9ON", 4)));
    EXPECT_TRUE(style_->HasSameSettings(stored));
    // With the name still equal, a different size alone makes the settings differ.
    stored.SetAttribute(ZXMLKey("Resize"), ZVariant(2.0));
    EXPECT_FALSE(style_->HasSameSettings(stored));
    stored.SetAttribute(ZXMLKey("Style"), ZVariant(ZString("Other")));
    EXPECT_FALSE(style_->HasSameSettings(stored));

    // A clone has no resources, name or scaled instances, so it has to load a definition of its
    // own before it can paint.
    const std::unique_ptr<ZStyle> clone = style_->Clone();
    EXPECT_FALSE(clone->HasResources());
    EXPECT_TRUE(static_cast<ZTexturedStyle&>(*clone).GetStyleName().IsEmpty());
    EXPECT_EQ(static_cast<ZTexturedStyle&>(*clone).GetInstanceCount(), 0);
}

TEST_F(TexturedStyleTest, ModulesWithEqualSettingsShareOneStyleAndAChangeCopiesIt)
{
    WriteStyleFile("Neon.zstyle", "303030");
    ZWindowsModule first, second;
    ZXMLNode settings;
    // Shared through the list: the second module finds the first one's style.
    ZStyle* a = nullptr;
    {
        // This style is made by hand because its folder has to be set before loading;
        // FindOrCreateStyle below then finds it by its stored settings.
        auto style = std::make_unique<ZTexturedStyle>();
        style->SetStylesFolder(ZString::FromCString(folder_.c_str()));
        style->ApplySettings(settings);
        style->LoadDefinition(&first);
        // The raw pointer is taken before the move empties the unique_ptr. It stays valid because
        // the list now owns the same object.
        a = style.get();
        ZStyleList::Get().AddStyle(std::move(style));
    }
    ZXMLNode stored;
    a->StoreSettings(stored);
    ZStyle* b = ZStyleList::Get().FindOrCreateStyle(second, stored);
    EXPECT_EQ(a, b);
    // One reference came with AddStyle, the other with the lookup.
    EXPECT_EQ(a->ReferenceCount().load(), 2);
    // Gives the holder of b a style of its own, so changes to it do not reach the module still
    // using a. The shared style loses one reference and the list gains an entry.
    ZStyle* own = ZStyleList::Get().ReplaceStyle(b);
    EXPECT_NE(own, a);
    EXPECT_EQ(a->ReferenceCount().load(), 1);
    EXPECT_EQ(ZStyleList::Get().GetCount(), 2);
    // Each style is down to one reference, so a single release takes it out of the list.
    ZStyleList::Get().ReleaseStyle(own);
    ZStyleList::Get().ReleaseStyle(a);
    EXPECT_EQ(ZStyleList::Get().GetCount(), 0);
}

// Returns the file's bytes unchanged; a file that cannot be opened gives an empty string and no
// error.
std::string ReadText(const ZString& path)
{
    std::ifstream in(path.ToUTF8String(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(TexturedStyleTest, TheSettingsFileIsWrittenWholeInTheProductsFolderOrTheCommonOneAndReadBack)
{
    WriteStyleFile("Neon.zstyle", "303030");
    ZModule product;
    product.SetTitle(ZString("Aurovane"));
    module_ = std::make_unique<ZWindowsModule>(&product);
    styletest::StartStyleOfFolder(*module_, folder_, "Neon", 1.5);
    const ZString own = module_->GetStyleSettingsPath(true), common = module_->GetStyleSettingsPath(false);
    const std::string root = std::getenv("AUROVANE_SYSTEM_ROOT");
    EXPECT_TRUE(own.ToUTF8String().starts_with(root)) << own.ToUTF8String();
    EXPECT_TRUE(own.ToUTF8String().ends_with("/Aurovane/StyleSettingsV13.cfg")) << own.ToUTF8String();
    // The 30 characters cut off are "/Aurovane/StyleSettingsV13.cfg": the common file stands one
    // folder higher under the same name.
    EXPECT_EQ(common.ToUTF8String(), own.ToUTF8String().substr(0, own.Length() - 30) + "/StyleSettingsV13.cfg");
    // Both files are removed first, so that FileExists below shows which one the save has written.
    std::filesystem::remove(own.ToUTF8String());
    std::filesystem::remove(common.ToUTF8String());

    module_->SaveStyleSettingsFile(-1);  // the product flag is set: the product's own file
    EXPECT_TRUE(FileExists(own));
    EXPECT_FALSE(FileExists(common));
    const std::string text = ReadText(own);
    EXPECT_NE(text.find("<StyleConfiguration"), std::string::npos) << text;
    EXPECT_NE(text.find("Style=\"Neon\""), std::string::npos) << text;
    ZXMLNode read;
    // The result tells where the settings came from: false for the product's own file, true for
    // the common one.
    EXPECT_FALSE(module_->LoadStyleSettingsFile(read));
    EXPECT_EQ(read.GetName(), ZString("StyleConfiguration"));
    // The definition says 303030; it is stored with the alpha written out.
    EXPECT_EQ(read.GetAttributeText(ZXMLKey("MainColor0"), ZString()), ZString("303030FF"));
    EXPECT_EQ(read.GetAttributeText(ZXMLKey("Style"), ZString()), ZString("Neon"));
    EXPECT_TRUE(module_->GetDefaultStyle()->HasSameSettings(read));

    // Without the product's file the common one is read, and said so.
    module_->SaveStyleSettingsFile(0);
    std::filesystem::remove(own.ToUTF8String());
    ZXMLNode fallback;
    EXPECT_TRUE(module_->LoadStyleSettingsFile(fallback));
    EXPECT_EQ(fallback.GetAttributeText(ZXMLKey("Style"), ZString()), ZString("Neon"));

    // A file that cannot be replaced (a folder stands at its place) throws and leaves the other file as it was.
    const std::string before = ReadText(common);
    // The entry x keeps the folder from being empty, so a file cannot simply take its place. For
    // the same reason remove_all is needed afterwards.
    std::filesystem::create_directories(own.ToUTF8String() + "/x");
    EXPECT_THROW(module_->SaveStyleSettingsFile(1), ZException);
    EXPECT_EQ(ReadText(common), before);
    std::filesystem::remove_all(own.ToUTF8String());
    std::filesystem::remove(common.ToUTF8String());
    module_->CloseZWindows();
    // The module was given the address of product, a local, so it has to go before this function
    // ends and not in TearDown.
    module_.reset();
}

TEST_F(TexturedStyleTest, ADamagedOrHostileSettingsFileNeverCrashesAndLeavesTheNodeOrAStyle)
{
    WriteStyleFile("Neon.zstyle", "303030");
    module_ = std::make_unique<ZWindowsModule>();
    const ZString common = module_->GetStyleSettingsPath(false);
    // Makes "<a" followed by 4999 more opening brackets and a single end, to try the parser's
    // depth.
    const std::string deep = std::string(5000, '<').replace(0, 1, "<a") + "/>";
    // The second text is given with its length because it begins with a zero byte, which would
    // otherwise end it. The others try a cut attribute, sizes that are huge, negative or not a
    // number, and a very long value.
    const std::string cases[] = {
        "",
        std::string("\x00\xff\x78\x9c garbage", 12),
        "<StyleConfiguration MainColor0=\"30",
        "<StyleConfiguration Style=\"outside/Evil\" Resize=\"1e308\" ColorScheme=\"-99999999999\"/>",
        "<StyleConfiguration Style=\"Neon\" MainColor0=\"zz\" Resize=\"nan\" InvertColors=\"7\" "
        "EnableUpperCase=\"-1\"/>",
        "<StyleConfiguration Resize=\"-5\" MainColor1=\"" + std::string(100000, 'F') + "\"/>",
        deep,
    };
    // A style file outside the folder that a hostile name points at is not read.
    std::filesystem::create_directories(folder_ + "/outside");
    // Its red colour and its name would both show in the checks below if the name in the settings
    // were followed as a path.
    WriteStyleFile("outside/Evil.zstyle", "FF0000");
    for (const std::string& bytes : cases)
    {
        SCOPED_TRACE(bytes.substr(0, 60));
        std::ofstream(common.ToUTF8String(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        ZXMLNode node;
        // A marker to tell whether a failed load has touched the node: it has to survive when the
        // load throws.
        node.SetAttribute(ZXMLKey("Keep"), ZVariant(int32_t(1)));
        bool loaded = false;
        try
        {
            module_->LoadStyleSettingsFile(node);
            loaded = true;
        }
        catch (const ZException&)
        {
            EXPECT_EQ(node.GetAttributeText(ZXMLKey("Keep"), ZString()), ZString("1"));  // as it was
        }
        // Both outcomes are allowed, a refusal or a load; only a loaded node goes on to a style.
        if (!loaded)
            continue;
        ZTexturedStyle& style = StyleInFolder();
        style.ApplySettings(node);
        style.LoadDefinition(nullptr);
        // An unreadable name falls back on Neon, a hostile size on a sane one.
        EXPECT_EQ(style.GetStyleName(), ZString("Neon"));
        // The colour is known only if the settings name none; then it has to be the one in Neon's
        // definition.
        if (node.FindAttribute(ZXMLKey("MainColor0")) == nullptr)
        {
            EXPECT_EQ(style.GetMainColor(0), ZColor(0xFF303030u));
        }
        // A size that is not a number fails these comparisons too, so they cover that case as well
        // as the huge and the negative one.
        EXPECT_GE(style.GetResize(), 0.1);
        EXPECT_LE(style.GetResize(), kMaxResize);
    }
    std::filesystem::remove(common.ToUTF8String());
}
}  // namespace
