// Damaged and hostile style definitions and settings: the built-in definition with attribute values replaced by
// extremes, elements deleted or duplicated, the library's bytes flipped or cut. Each either loads, and then paints
// every control type in every state, or throws a ZException; nothing reads or writes out of bounds or overflows
// (AddressSanitizer and UndefinedBehaviorSanitizer watch). `make fuzz` runs many rounds (AUROVANE_FUZZ_ROUNDS);
// the regular run a few dozen.
#include "library/core/ZException.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/xml/ZXMLDocument.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace
{
// The definition text without its comments, and the pictures in name order.
struct Source
{
    std::string definition;
    // Each picture is a file name without its extension, paired with the file's raw bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
};

const Source& BuiltInSource()
{
    // The files are read once, on the first call, and shared by the rounds. Callers get a const
    // reference and mutate a copy.
    static const Source source = []
    {
        Source s;
        const std::string root = AUROVANE_SOURCE_ROOT "/library/gui/styles/";
        std::ifstream xml(root + "ZBuiltInStyle.xml");
        s.definition.assign(std::istreambuf_iterator<char>(xml), std::istreambuf_iterator<char>());
        // Comments and the XML declaration go first, so that edits land on text the reader uses.
        // The class [\s\S] also matches line breaks, which a dot would not, and the lazy star
        // stops at the first end of a comment instead of the last.
        s.definition = std::regex_replace(s.definition, std::regex("<!--[\\s\\S]*?-->|<\\?xml[^>]*\\?>"), "");
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(root + "zstyle"))
            files.push_back(entry.path());
        // A directory is listed in no fixed order. Sorting gives the library the same bytes on
        // each run, which a round needs to be repeatable, as its bit flips are chosen by position.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
        {
            std::ifstream in(file, std::ios::binary);
            s.pictures.emplace_back(file.stem().string(), std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        }
        return s;
    }();
    return source;
}

// Replaces attribute values, deletes or repeats elements of the definition text.
std::string MutateDefinition(std::string text, fuzzrounds::SplitMix64& random)
{
    // The limits of a 32-bit integer, a number near the top of the double range, not-a-number, an
    // empty text, and words and numbers that fit few attributes.
    static const char* const kValues[] = {"-2147483648", "2147483647", "0",   "-1",    "99999", "1e308",   "nan", "",
                                          "zz",          "-7.5",       "400", "65537", "FF",    "Triangle"};
    // Between 1 and 6 attempts. One that finds nothing to edit is skipped and not repeated, so a
    // round may leave the text as it was.
    const int32_t edits = 1 + int32_t(random.Next() % 6);
    for (int32_t e = 0; e < edits; ++e)
    {
        // Deleting can use up the text, as when the settings' single element goes, and a remainder
        // by a size of zero would be undefined.
        if (text.empty())
            break;
        const size_t at = size_t(random.Next() % text.size());
        // Kinds 0 and 1 replace a value, 2 deletes an element and 3 repeats one, so half of the
        // attempts go to values.
        const uint64_t kind = random.Next() % 4;
        if (kind < 2)
        {
            // Only values in double quotes are found. In a="12" the match is at 1, the value
            // starts at 3 and the closing quote is at 5, which gives a length of 5 - 1 - 2 = 2.
            const size_t quote = text.find("=\"", at);
            if (quote == std::string::npos)
                continue;
            const size_t end = text.find('"', quote + 2);
            if (end == std::string::npos)
                continue;
            text.replace(quote + 2, end - quote - 2, kValues[random.Next() % std::size(kValues)]);
        }
        else
        {
            const size_t open = text.find('<', at);
            const size_t close = open == std::string::npos ? open : text.find('>', open);
            // Only elements that close themselves are taken, so deleting or repeating one keeps
            // the other tags paired. Reading the character after the opening bracket stays in
            // range because a closing one was found behind it.
            if (close == std::string::npos || text[open + 1] == '/' || text[close - 1] != '/')
                continue;
            const std::string element = text.substr(open, close - open + 1);
            if (kind == 2)
                text.erase(open, element.size());
            else
                text.insert(open, element);
        }
    }
    return text;
}

// The tests that run in rounds draw all their damage from a generator seeded with the round
// number, so a failing round can be repeated alone. A ZException is an accepted end of a load; any
// other exception leaves the test and fails it.
class StyleFuzzTest : public texttest::FontTest
{
};

TEST_F(StyleFuzzTest, DamagedDefinitionsLoadAndPaintOrThrow)
{
    const Source& source = BuiltInSource();
    ASSERT_FALSE(source.definition.empty());
    const int64_t rounds = fuzzrounds::Rounds(30);
    int64_t loaded = 0;
    for (int64_t round = fuzzrounds::FirstRound(); round < fuzzrounds::FirstRound() + rounds; ++round)
    {
        // The number is written before the work starts, so after a crash the last one printed is
        // the round to repeat.
        if (fuzzrounds::Logging())
            std::fprintf(stderr, "round %lld\n", static_cast<long long>(round));
        // The seed depends on the round alone: round 2 gives 2 * 7919 + 17 = 15855. Converting to
        // unsigned first makes a very large product wrap instead of overflowing.
        fuzzrounds::SplitMix64 random{uint64_t(round) * 7919u + 17u};
        const std::string text = MutateDefinition(source.definition, random);
        ZMemoryStream stream;
        styletest::WriteStyleLibrary(stream, text, source.pictures);
        // A third of the rounds damage the library's bytes too.
        if (random.Next() % 3 == 0 && stream.GetSize() > 0)
        {
            auto* bytes = static_cast<uint8_t*>(const_cast<void*>(static_cast<const void*>(stream.GetData())));
            // Four single bits are flipped in place and the size stays. From C++17 on the right
            // side of a compound assignment is evaluated first, so the bit is drawn before the
            // position and the sequence is the same with each compiler.
            for (int32_t i = 0; i < 4; ++i)
                bytes[random.Next() % uint64_t(stream.GetSize())] ^= uint8_t(1u << (random.Next() % 8));
        }
        auto style = std::make_unique<ZTexturedStyle>();
        try
        {
            style->LoadResources(stream);
            // The index exists only once the resources are loaded, and LoadDefinition works from
            // it, so the size is set between the two. It also replaces a Resize that the damage
            // has changed. Out of five rounds one runs at 1.5, one at 2 and three at 1.
            style->GetResources().GetIndex().SetAttribute(ZXMLKey("Resize"), ZVariant(round % 5 == 0   ? 1.5
                                                                                      : round % 5 == 1 ? 2.0
                                                                                                       : 1.0));
            style->LoadDefinition(nullptr);
        }
        catch (const ZException&)
        {
            // Refusing the definition is a valid result, and there is nothing to paint.
            continue;
        }
        ++loaded;
        ZBitmap sheet;
        // Painting is outside the try block: once a definition has loaded, an exception while
        // drawing is a failure.
        stylesheet::DrawSheet(*style, sheet);
        ASSERT_GT(sheet.GetWidth(), 0) << "round " << round;
    }
    // Most damage leaves a loadable definition: the painting is exercised, not only the reader.
    EXPECT_GT(loaded, rounds / 3);
}

TEST_F(StyleFuzzTest, HostileSettingsNeverMakeTheStyleGiganticOrCrash)
{
    const char* const values[] = {"1e308", "-1e308", "nan", "0.05", "zz", "", "-2"};
    for (const char* value : values)
    {
        ZXMLNode settings;
        settings.SetAttribute(ZXMLKey("Resize"), ZVariant(ZString(value)));
        settings.SetAttribute(ZXMLKey("MainColor0"), ZVariant(ZString(value)));
        settings.SetAttribute(ZXMLKey("InvertColors"), ZVariant(ZString(value)));
        settings.SetAttribute(ZXMLKey("ColorScheme"), ZVariant(ZString(value)));
        auto style = stylesheet::MakeBuiltInStyle(1.0);
        // The hostile values overwrite those of a working style, and the definition is then loaded
        // again so that they take effect.
        style->GetResources().GetIndex().MergeAttributes(settings);
        style->LoadDefinition(nullptr);
        // The two bounds also catch a not-a-number that gets through, since it fails every
        // comparison.
        EXPECT_GE(style->GetResize(), 0.1) << value;
        EXPECT_LE(style->GetResize(), kMaxResize) << value;
        // A factor above 2 is within the limits but would make a large sheet, so only its bounds
        // are checked.
        if (style->GetResize() > 2)
            continue;
        ZBitmap sheet;
        stylesheet::DrawSheet(*style, sheet, {stylesheet::Rows()[8], stylesheet::Rows()[19]});
        EXPECT_GT(sheet.GetWidth(), 0) << value;
    }
}

// Style settings files ("StyleSettingsV13.cfg") with their attribute values replaced and their bytes flipped or cut,
// read as the windows module reads them and applied to a style of a folder whose "Neon" is damaged too in some
// rounds: each round reads and loads a style (Neon's, or the fallback's) or throws a ZException.
TEST_F(StyleFuzzTest, DamagedSettingsFilesAndNeonFilesLoadOrThrow)
{
    const std::string folder = std::string(std::getenv("AUROVANE_SYSTEM_ROOT")) + "/fuzz-styles";
    std::filesystem::create_directories(folder);
    std::ifstream in(AUROVANE_SOURCE_ROOT "/library/gui/styles/Neon.zstyle", std::ios::binary);
    const std::string neon((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(neon.empty());
    ZMemoryStream fallback;
    styletest::WriteStyleLibrary(fallback, "<zstyle MainColor0='404040FF'>" + styletest::RobotoFonts() +
                                               styletest::CheckIcons() + "</zstyle>");
    // This small intact library is the folder's other style, there to be used when Neon cannot be
    // loaded. It is written once and never damaged.
    std::ofstream(folder + "/Plain.zstyle", std::ios::binary)
        .write(reinterpret_cast<const char*>(fallback.GetData()), std::streamsize(fallback.GetSize()));
    // The attributes are in double quotes because MutateDefinition finds no others.
    const std::string settings = "<StyleConfiguration MainColor0=\"120E1FFF\" MainColor1=\"2B2147FF\" "
                                 "MainColor2=\"C8F4FFFF\" MainColor3=\"19D3F0FF\" MainColor4=\"05030A99\" "
                                 "InvertColors=\"0\" EnableUpperCase=\"1\" Resize=\"1.2\" ColorScheme=\"3\" "
                                 "Style=\"Neon\"/>";
    ZWindowsModule module;
    const std::string path = module.GetStyleSettingsPath(false).ToUTF8String();
    const int64_t rounds = fuzzrounds::Rounds(20);
    int64_t loaded = 0;
    for (int64_t round = fuzzrounds::FirstRound(); round < fuzzrounds::FirstRound() + rounds; ++round)
    {
        if (fuzzrounds::Logging())
            std::fprintf(stderr, "round %lld\n", static_cast<long long>(round));
        fuzzrounds::SplitMix64 random{uint64_t(round) * 104729u + 5u};
        std::string text = MutateDefinition(settings, random);
        // A third of the rounds cut the text to a random shorter length, which may be zero.
        if (random.Next() % 3 == 0 && !text.empty())
            text.resize(size_t(random.Next() % text.size()));
        // The limit is drawn anew before each pass: the first flip happens for a draw of 1 or 2,
        // the second only for a 2, and there is never a third. Drawing it once beforehand would
        // change what the same seed produces.
        for (int32_t i = 0; i < int32_t(random.Next() % 3) && !text.empty(); ++i)
            text[random.Next() % text.size()] ^= char(1u << (random.Next() % 8));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the module reads it from the same path.
        std::ofstream(path, std::ios::binary) << text;
        // Each round starts from the intact bytes, so damage does not add up. About half of them
        // flip up to six bits.
        std::string style = neon;
        if (random.Next() % 2 == 0)
            for (int32_t i = 0; i < 6; ++i)
                style[random.Next() % style.size()] ^= char(1u << (random.Next() % 8));
        std::ofstream(folder + "/Neon.zstyle", std::ios::binary) << style;
        ZXMLNode node;
        try
        {
            module.LoadStyleSettingsFile(node);
            ZTexturedStyle loadedStyle;
            // The folder has to be known before the settings are applied, as they name the style
            // to look for in it.
            loadedStyle.SetStylesFolder(ZString::FromCString(folder.c_str()));
            loadedStyle.ApplySettings(node);
            loadedStyle.LoadDefinition(nullptr);
            EXPECT_GE(loadedStyle.GetResize(), 0.1) << "round " << round;
            EXPECT_LE(loadedStyle.GetResize(), kMaxResize) << "round " << round;
            ++loaded;
        }
        catch (const ZException&)
        {
        }
    }
    // The settings file and the folder are removed so that later tests do not pick up the last
    // round's damage.
    std::filesystem::remove(path);
    std::filesystem::remove_all(folder);
    EXPECT_GT(loaded, 0);
}
}  // namespace
