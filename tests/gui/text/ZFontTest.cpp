// Fonts: the system font scan with its cache file, selection by family and style, synthetic styles, shared
// faces, sizes, glyph lookup, damaged font files and the fallback that never fails the editor.
#include "library/gui/text/ZFont.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace texttest;

namespace fonttest
{
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ZFontSpec Spec(const char* family, bool bold, bool italic, bool anyStyle, double height)
{
    ZFontSpec spec;
    spec.family = family;
    spec.bold = bold;
    spec.italic = italic;
    spec.anyStyle = anyStyle;
    spec.height = height;
    return spec;
}

// Restarts the engine so that the next lookup scans again (the cache file stays).
void RestartEngine()
{
    ZFont::DoneLibrary();
    ZFont::InitLibrary();
}

using ZFontScanTest = FontTest;
using ZFontSelectTest = FontTest;
using ZFontFaceTest = FontTest;

TEST_F(ZFontScanTest, AGlobalFontsFolderWithOneFileIsAllThatIsListed)
{
    // A system font folder that would add more faces if it were read.
    CopyPinnedRoboto(GetSystemFolder(kFolderFonts).ToUTF8String(), "Other.ttf");
    ZFont::EnsureSystemFonts();
    const auto& table = ZFont::GetSystemFonts();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0]->face.ToUTF8String(), "Roboto");
    EXPECT_FALSE(table[0]->italic);
    EXPECT_FALSE(table[0]->bold);
    EXPECT_EQ(table[0]->path.ToUTF8String(), GlobalFontsFolder() + "/Roboto-Regular.ttf");

    // The cache file names the file with its face.
    ZXMLNode cache("x");
    ZXMLDocument::LoadFromFile(cache, ZString(FontCachePath().c_str()));
    EXPECT_EQ(cache.GetName().ToUTF8String(), "ZSystemFontCacheAll");
    ASSERT_EQ(cache.GetChildCount(), 1);
    EXPECT_EQ(cache.GetFirstChild()->GetName().ToUTF8String(), "Font");
    EXPECT_EQ(cache.GetFirstChild()->GetAttributeText("Face", ZString()).ToUTF8String(), "Roboto");
    EXPECT_FALSE(cache.GetFirstChild()->HasAttribute("I"));
}

TEST_F(ZFontScanTest, WithoutAGlobalFontTheSystemAndUserFontFoldersAreScanned)
{
    RemoveInsideSandbox(GlobalFontsFolder());
    CopyPinnedRoboto(GetSystemFolder(kFolderFonts).ToUTF8String() + "/truetype", "A.ttf");
    CopyPinnedRoboto(GetSystemFolder(kFolderProfile).ToUTF8String() + "/.local/share/fonts", "B.otf");
    // Other kinds of file are not fonts.
    WriteBytes(GetSystemFolder(kFolderFonts).ToUTF8String() + "/notes.txt", {1, 2, 3});
    ZFont::EnsureSystemFonts();
    const auto& table = ZFont::GetSystemFonts();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0]->face.ToUTF8String(), "Roboto");
    EXPECT_EQ(table[1]->face.ToUTF8String(), "Roboto");
}

TEST_F(ZFontScanTest, CacheEntriesAreTrustedWhileTheirFileExists)
{
    ZFont::EnsureSystemFonts();
    // Rename the face inside the cache: the next scan takes the cached name without opening the file.
    ZXMLNode cache("ZSystemFontCacheAll");
    ZXMLDocument::LoadFromFile(cache, ZString(FontCachePath().c_str()));
    cache.GetFirstChild()->SetAttribute("Face", ZVariant(ZString("Cached Name")));
    cache.GetFirstChild()->SetAttribute("B", ZVariant(true));
    ZXMLDocument::SaveToFile(cache, ZString(FontCachePath().c_str()), false);
    RestartEngine();
    ZFont::EnsureSystemFonts();
    ASSERT_EQ(ZFont::GetSystemFonts().size(), 1u);
    EXPECT_EQ(ZFont::GetSystemFonts()[0]->face.ToUTF8String(), "Cached Name");
    EXPECT_TRUE(ZFont::GetSystemFonts()[0]->bold);
}

TEST_F(ZFontScanTest, AVanishedFileLeavesTheTableAtOnceAndTheCacheAtTheNextWrite)
{
    CopyPinnedRoboto(GlobalFontsFolder(), "Second.ttf");
    ZFont::EnsureSystemFonts();
    ASSERT_EQ(ZFont::GetSystemFonts().size(), 2u);
    RemoveInsideSandbox(GlobalFontsFolder() + "/Second.ttf");
    RestartEngine();
    ZFont::EnsureSystemFonts();
    EXPECT_EQ(ZFont::GetSystemFonts().size(), 1u);
    ZXMLNode cache("ZSystemFontCacheAll");
    ZXMLDocument::LoadFromFile(cache, ZString(FontCachePath().c_str()));
    EXPECT_EQ(cache.GetChildCount(), 2) << "nothing new: the file is not rewritten";

    CopyPinnedRoboto(GlobalFontsFolder(), "Third.ttf");
    RestartEngine();
    ZFont::EnsureSystemFonts();
    EXPECT_EQ(ZFont::GetSystemFonts().size(), 2u);
    ZXMLDocument::LoadFromFile(cache, ZString(FontCachePath().c_str()));
    EXPECT_EQ(cache.GetChildCount(), 2) << "the vanished entry goes with the write that adds the new one";
    for (ZXMLNode* child = cache.GetFirstChild(); child != nullptr; child = child->GetNext())
        EXPECT_EQ(child->GetAttributeText("Path", ZString()).Find(ZString("Second")), -1);
}

TEST_F(ZFontScanTest, DamagedFontFilesAndADamagedCacheNeverStopTheScan)
{
    WriteBytes(GlobalFontsFolder() + "/Broken.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    std::vector<uint8_t> truncated = ReadBytes(kPinnedRoboto);
    truncated.resize(700);
    WriteBytes(GlobalFontsFolder() + "/Truncated.otf", truncated);
    WriteBytes(FontCachePath(), {'<', 'Z', 'S', 'y', 's'});
    ZFont::EnsureSystemFonts();
    ASSERT_EQ(ZFont::GetSystemFonts().size(), 1u);
    EXPECT_EQ(ZFont::GetSystemFonts()[0]->face.ToUTF8String(), "Roboto");
}

// Paths compare as the file system tells names apart: a cached entry that differs from the real file in case only
// names no file, so it is dropped and the real file is scanned (taken for it, its path opened nothing and the font
// never came back).
TEST_F(ZFontScanTest, ACachedPathDifferingInCaseIsNotTheFile)
{
    ZXMLNode cache("ZSystemFontCacheAll");
    ZXMLNode& entry = cache.AppendChild("Font");
    entry.SetAttribute("Path", ZVariant(ZString::FromCString((GlobalFontsFolder() + "/roboto-regular.ttf").c_str())));
    entry.SetAttribute("Face", ZVariant(ZString("Roboto")));
    std::filesystem::create_directories(std::filesystem::path(FontCachePath()).parent_path());
    ZXMLDocument::SaveToFile(cache, ZString(FontCachePath().c_str()), false);
    ZFont::EnsureSystemFonts();
    const auto& table = ZFont::GetSystemFonts();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0]->path.ToUTF8String(), GlobalFontsFolder() + "/Roboto-Regular.ttf");
    ZFont font;
    EXPECT_TRUE(font.SelectWithFallback(Spec("Roboto", false, false, false, 13)));
    EXPECT_NE(font.GetFace(), nullptr);
}

TEST_F(ZFontSelectTest, LookupsByFamilyAndStyle)
{
    ZFontFaceInfo info;
    ZFont::FindSystemFont("roboto", false, false, false, info);
    EXPECT_EQ(info.face.ToUTF8String(), "Roboto");
    EXPECT_EQ(testsupport::MessageOf(
                  []
                  {
                      ZFontFaceInfo out;
                      ZFont::FindSystemFont("Roboto", true, false, false, out);
                  }),
              "Font Roboto was not found in the system with correct styles.");
    EXPECT_EQ(testsupport::MessageOf(
                  []
                  {
                      ZFontFaceInfo out;
                      ZFont::FindSystemFont("Arial", false, false, true, out);
                  }),
              "Font Arial was not found in the system.");
    ZFontFaceInfo anyStyle;
    ZFont::FindSystemFont("Roboto", true, true, true, anyStyle);
    EXPECT_FALSE(anyStyle.bold);
    EXPECT_FALSE(anyStyle.italic);
}

TEST_F(ZFontSelectTest, SyntheticStylesFromARegularFace)
{
    struct Case
    {
        bool bold, italic;
        int32_t xx, xy;
    };
    const Case cases[] = {
        {false, false, 65536, 0}, {true, false, 81920, 0}, {false, true, 65536, 0x4000}, {true, true, 81920, 0x4000}};
    for (const Case& c : cases)
    {
        ZFont font;
        font.Select(Spec("Roboto", c.bold, c.italic, true, 14));
        ASSERT_NE(font.GetFace(), nullptr);
        EXPECT_EQ(font.GetFace()->GetTransformXX(), c.xx) << c.bold << c.italic;
        EXPECT_EQ(font.GetFace()->GetTransformXY(), c.xy) << c.bold << c.italic;
        EXPECT_EQ(font.GetFace()->bold, c.bold);
        EXPECT_EQ(font.GetFace()->italic, c.italic);
    }
    // A synthetic bold is wider than the regular face.
    ZFont regular, bold;
    regular.Select(Spec("Roboto", false, false, false, 20));
    bold.Select(Spec("Roboto", true, false, true, 20));
    EXPECT_GT(bold.GetTextWidth("Wide text"), regular.GetTextWidth("Wide text"));
}

TEST_F(ZFontSelectTest, FacesAreSharedPerNameStyleAndSize)
{
    auto first = std::make_unique<ZFont>();
    ZFont second, larger;
    first->Select(Spec("Roboto", false, false, false, 14));
    second.Select(Spec("ROBOTO", false, false, false, 14));
    larger.Select(Spec("Roboto", false, false, false, 15));
    ASSERT_NE(first->GetFace(), nullptr);
    EXPECT_EQ(first->GetFace(), second.GetFace());
    EXPECT_NE(first->GetFace(), larger.GetFace());
    EXPECT_EQ(second.GetFace()->GetReferenceCount(), 2);
    first.reset();
    EXPECT_EQ(second.GetFace()->GetReferenceCount(), 1);
    EXPECT_EQ(second.GetFace()->GetGlyph('A').glyphIndex != 0, true);
}

TEST_F(ZFontSelectTest, SameSpecDoesNothingAndAFailedSelectKeepsTheFace)
{
    ZFont font;
    font.Select(Spec("Roboto", false, false, false, 14));
    ZFontFace* face = font.GetFace();
    font.Select(Spec("roboto", false, false, false, 14 + 1e-12));
    EXPECT_EQ(font.GetFace(), face);
    EXPECT_EQ(testsupport::MessageOf([&] { font.Select(Spec("Missing", false, false, false, 14)); }),
              "Font Missing was not found in the system.");
    EXPECT_EQ(font.GetFace(), face);
}

TEST_F(ZFontSelectTest, AMissingFamilyFallsBackAndNeverFails)
{
    ZFont font;
    EXPECT_TRUE(font.SelectWithFallback(Spec("No Such Family", true, false, false, 13)));
    ASSERT_NE(font.GetFace(), nullptr);
    EXPECT_EQ(font.GetFace()->face.ToUTF8String(), "Roboto");
    EXPECT_TRUE(font.GetFace()->bold) << "the wanted style is made up synthetically";
    EXPECT_EQ(font.GetSpec().family.ToUTF8String(), "No Such Family");
    ZFontFace* face = font.GetFace();
    EXPECT_TRUE(font.SelectWithFallback(Spec("No Such Family", true, false, false, 13)));
    EXPECT_EQ(font.GetFace(), face);

    // With no font at all the editor goes on without a face.
    font.Clear();
    ZFont::DoneLibrary();
    ClearFontFolders();
    ZFont::InitLibrary();
    ZFont empty;
    EXPECT_FALSE(empty.SelectWithFallback(Spec("Roboto", false, false, false, 13)));
    EXPECT_EQ(empty.GetFace(), nullptr);
}

// A family's name finds one of its entries; when that file no longer opens (damaged since it was cached) the
// fallback goes on to the faces that do, by their own files, and answers false only when none opens.
TEST_F(ZFontSelectTest, TheFallbackSkipsEntriesWhoseFileNoLongerOpens)
{
    CopyPinnedRoboto(GlobalFontsFolder(), "Second.ttf");
    ZFont::EnsureSystemFonts();
    ASSERT_EQ(ZFont::GetSystemFonts().size(), 2u);
    // The cache calls the second file bold, so the regular entry is the one every lookup of the name finds.
    ZXMLNode cache("ZSystemFontCacheAll");
    ZXMLDocument::LoadFromFile(cache, ZString(FontCachePath().c_str()));
    for (ZXMLNode* child = cache.GetFirstChild(); child != nullptr; child = child->GetNext())
        if (child->GetAttributeText("Path", ZString()).Find(ZString("Second")) >= 0)
            child->SetAttribute("B", ZVariant(true));
    ZXMLDocument::SaveToFile(cache, ZString(FontCachePath().c_str()), false);
    WriteBytes(GlobalFontsFolder() + "/Roboto-Regular.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    RestartEngine();
    ZFont font;
    EXPECT_TRUE(font.SelectWithFallback(Spec("Missing", false, false, false, 13)));
    ASSERT_NE(font.GetFace(), nullptr);
    EXPECT_EQ(font.GetFace()->path.ToUTF8String(), GlobalFontsFolder() + "/Second.ttf");
    EXPECT_GT(font.GetTextWidth("Wet"), 0);
    EXPECT_EQ(font.GetSpec().family.ToUTF8String(), "Missing");
    // Neither opens: false, and the font keeps the face it had.
    font.Clear();
    WriteBytes(GlobalFontsFolder() + "/Second.ttf", {'n', 'o', 'n', 'e'});
    RestartEngine();
    ZFont none;
    EXPECT_FALSE(none.SelectWithFallback(Spec("Missing", false, false, false, 13)));
    EXPECT_EQ(none.GetFace(), nullptr);
}

TEST_F(ZFontFaceTest, SizesAreCharacterOrPixelSizes)
{
    ZFont fractional, pixels;
    fractional.Select(Spec("Roboto", false, false, false, 12.5));
    pixels.Select(Spec("Roboto", false, false, false, -12));
    ASSERT_NE(fractional.GetFace(), nullptr);
    ASSERT_NE(pixels.GetFace(), nullptr);
    EXPECT_DOUBLE_EQ(fractional.GetFace()->GetHeight(), 12.5);
    EXPECT_DOUBLE_EQ(pixels.GetFace()->GetHeight(), -12);
    for (const ZFont* font : {&fractional, &pixels})
    {
        const ZFontFace& face = *font->GetFace();
        EXPECT_GT(face.GetAscent(), 0);
        EXPECT_GT(face.GetDescent(), 0);
        EXPECT_GE(face.GetLineHeight(), face.GetAscent() + face.GetDescent());
        EXPECT_LE(face.GetLineHeight(), 18);
    }
}

TEST_F(ZFontFaceTest, GlyphLookupAndCache)
{
    ZFont font;
    font.Select(Spec("Roboto", false, false, false, 16));
    ZFontFace& face = *font.GetFace();
    const ZGlyph& a = face.GetGlyph('a');
    EXPECT_TRUE(a.loaded);
    EXPECT_NE(a.glyphIndex, 0u);
    ASSERT_NE(a.mask, nullptr);
    EXPECT_GT(a.advanceX, 0);
    EXPECT_EQ(&face.GetGlyph('a'), &a);

    const ZGlyph& space = face.GetGlyph(' ');
    EXPECT_GT(space.advanceX, 0);
    EXPECT_EQ(space.mask, nullptr);

    // Codes from 256 on go through the glyph map.
    const ZGlyph& aMacron = face.GetGlyph(0x0100);
    EXPECT_NE(aMacron.glyphIndex, 0u);
    EXPECT_EQ(&face.GetGlyph(0x0100), &aMacron);
    EXPECT_EQ(&face.GetGlyph(0x0120), &face.GetGlyph(0x0120));

    // A code the face lacks has neither advance nor mask.
    const ZGlyph& missing = face.GetGlyph(0xE123);
    EXPECT_TRUE(missing.loaded);
    EXPECT_EQ(missing.glyphIndex, 0u);
    EXPECT_EQ(missing.advanceX, 0);
    EXPECT_EQ(missing.mask, nullptr);
}

TEST_F(ZFontFaceTest, FontFilesFromStreams)
{
    std::vector<uint8_t> bytes = ReadBytes(kPinnedRoboto);
    ZMemoryStream good;
    good.Write(bytes.data(), int64_t(bytes.size()));
    good.Seek(0, 0);
    ZFont font;
    font.LoadFromStream(good, false, true, 14, 0);
    ASSERT_NE(font.GetFace(), nullptr);
    EXPECT_FALSE(font.GetFace()->IsRegistered());
    EXPECT_TRUE(font.GetFace()->italic);
    EXPECT_TRUE(font.GetFace()->path.IsEmpty());
    EXPECT_GT(font.GetTextWidth("abc"), 0);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        const char* message;
    };
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 1000);
    std::vector<uint8_t> damagedTables = bytes;
    for (size_t i = 12; i < 400 && i < damagedTables.size(); ++i)
        damagedTables[i] = uint8_t(0xFF - i);
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, nullptr},
        {"empty", {}, nullptr},
        {"truncated", truncated, nullptr},
        {"damaged tables", damagedTables, nullptr},
    };
    for (const Case& c : cases)
    {
        ZMemoryStream stream;
        if (!c.data.empty())
            stream.Write(c.data.data(), int64_t(c.data.size()));
        stream.Seek(0, 0);
        ZFont broken;
        const testsupport::Thrown thrown =
            testsupport::Catch([&] { broken.LoadFromStream(stream, false, false, 14, 0); });
        ASSERT_TRUE(thrown.thrown) << c.name;
        EXPECT_TRUE(thrown.message == "Invalid file contents. Unknown font file format." ||
                    thrown.message == "Invalid file contents. Invalid font file format." ||
                    thrown.message == "Unable to accept required font size.")
            << c.name << ": " << thrown.message;
        EXPECT_EQ(broken.GetFace(), nullptr) << c.name;
    }
    ZMemoryStream text;
    const std::string words(400, 'w');
    text.Write(words.data(), int64_t(words.size()));
    text.Seek(0, 0);
    ZFont plain;
    const testsupport::Thrown thrown = testsupport::Catch([&] { plain.LoadFromStream(text, false, false, 14, 0); });
    EXPECT_EQ(thrown.message, "Invalid file contents. Unknown font file format.");
    EXPECT_EQ(thrown.code, 256);
}

// ---- Faces built in the test ----

// A minimal TrueType face: the family "Built", units per em, ascender and descender, one advance for every glyph,
// and glyphs 1 to 95 for the codes 32 to 126, each a rectangle of the given size in font units (the one for
// hugeCode, when set, reaching 32767 units up and across instead).
struct BuiltFace
{
    int unitsPerEm = 16;
    int ascender = 12;
    int descender = -4;
    int advance = 8;
    int boxWidth = 6;
    int boxHeight = 10;
    int hugeCode = 0;
};

std::vector<uint8_t> BuildTrueType(const BuiltFace& f)
{
    using Bytes = std::vector<uint8_t>;
    const auto u16 = [](Bytes& b, int v)
    {
        b.push_back(uint8_t((v >> 8) & 0xFF));
        b.push_back(uint8_t(v & 0xFF));
    };
    const auto u32 = [&](Bytes& b, uint32_t v)
    {
        u16(b, int(v >> 16));
        u16(b, int(v & 0xFFFF));
    };
    constexpr int kGlyphs = 96;
    Bytes head, hhea, maxp, hmtx, cmap, loca, glyf, name;
    // head: version, revision, checksum adjustment, magic, flags, units per em, two dates, box, style, smallest
    // size, direction, short offsets, glyph data format.
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0);
    u32(head, 0x5F0F3CF5);
    u16(head, 0);
    u16(head, f.unitsPerEm);
    for (int i = 0; i < 4; ++i)
        u32(head, 0);
    for (int v : {0, f.descender, 32767, 32767})
        u16(head, v);
    for (int v : {0, 8, 2, 0, 0})
        u16(head, v);
    // hhea: version, ascender, descender, line gap, widest advance, bearings and extent, caret, reserved, one metric.
    u32(hhea, 0x00010000);
    for (int v : {f.ascender, f.descender, 0, f.advance, 0, 0, 32767, 1, 0, 0, 0, 0, 0, 0, 0, 1})
        u16(hhea, v);
    // maxp 1.0: glyphs, points and contours, two zones, the rest none.
    u32(maxp, 0x00010000);
    for (int v : {kGlyphs, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})
        u16(maxp, v);
    u16(hmtx, f.advance);
    u16(hmtx, 0);
    // cmap: one Windows Unicode table of format 4, codes 32 to 126 to glyphs 1 to 95.
    u16(cmap, 0);
    u16(cmap, 1);
    u16(cmap, 3);
    u16(cmap, 1);
    u32(cmap, 12);
    for (int v : {4, 32, 0, 4, 4, 1, 0, 126, 0xFFFF, 0, 32, 0xFFFF, 0x10000 - 31, 1, 0, 0})
        u16(cmap, v);
    // glyf: glyph 0 empty, then one rectangle each.
    u16(loca, 0);
    u16(loca, 0);
    for (int g = 1; g < kGlyphs; ++g)
    {
        const bool huge = f.hugeCode != 0 && g == f.hugeCode - 31;
        const int w = huge ? 32767 : f.boxWidth, h = huge ? 32767 : f.boxHeight;
        for (int v : {1, 0, 0, w, h, 3, 0})
            u16(glyf, v);
        for (int i = 0; i < 4; ++i)
            glyf.push_back(0x01);
        for (int v : {0, 0, w, 0})  // x steps
            u16(glyf, v);
        for (int v : {0, h, 0, -h})  // y steps
            u16(glyf, v & 0xFFFF);
        if (glyf.size() % 2)
            glyf.push_back(0);
        u16(loca, int(glyf.size() / 2));
    }
    // name: the family, in UTF-16.
    const std::string family = "Built";
    u16(name, 0);
    u16(name, 1);
    u16(name, 18);
    for (int v : {3, 1, 0x409, 1, int(family.size() * 2), 0})
        u16(name, v);
    for (char c : family)
        u16(name, c);

    const std::pair<const char*, Bytes*> tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                     {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                     {"maxp", &maxp}, {"name", &name}};
    Bytes file;
    u32(file, 0x00010000);
    for (int v : {8, 128, 3, 0})
        u16(file, v);
    uint32_t offset = uint32_t(12 + 16 * std::size(tables));
    for (const auto& [tag, bytes] : tables)
    {
        file.insert(file.end(), tag, tag + 4);
        u32(file, 0);
        u32(file, offset);
        u32(file, uint32_t(bytes->size()));
        offset += uint32_t((bytes->size() + 3) & ~size_t(3));
    }
    for (const auto& entry : tables)
    {
        Bytes& bytes = *entry.second;
        file.insert(file.end(), bytes.begin(), bytes.end());
        file.resize((file.size() + 3) & ~size_t(3));
    }
    return file;
}

void LoadBuilt(ZFont& font, const BuiltFace& face, double height)
{
    const std::vector<uint8_t> bytes = BuildTrueType(face);
    ZMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
    font.LoadFromStream(stream, false, false, height, 0);
}

// A legal face with 16 units per em, a descender of -32767 and advances of 65535 (each line thousands of ems
// deep, each character thousands wide) is refused when it is sized, before any text asks for gigabytes of mask
// ("Wet 12 dB" at 13 px once asked for a mask of 266236 x 28168); the same face with sane metrics loads and
// draws within them.
TEST_F(ZFontFaceTest, AFaceWithMetricsFarBeyondItsSizeIsRefused)
{
    const struct
    {
        int descender;
        int advance;
        double height;
    } refused[] = {{-32767, 65535, 13}, {-32767, 8, 13}, {-4, 65535, 200}, {-4, 65535, -13}};
    for (const auto& c : refused)
    {
        BuiltFace face;
        face.descender = c.descender;
        face.advance = c.advance;
        ZFont font;
        EXPECT_EQ(testsupport::MessageOf([&] { LoadBuilt(font, face, c.height); }),
                  "Invalid file contents. The font's metrics are out of proportion to its size.")
            << c.descender << " " << c.advance << " " << c.height;
        EXPECT_EQ(font.GetFace(), nullptr);
    }
    ZFont sane;
    LoadBuilt(sane, BuiltFace(), 13);
    ASSERT_NE(sane.GetFace(), nullptr);
    EXPECT_EQ(sane.GetFace()->face.ToUTF8String(), "Built");
    ZAlphaMask mask;
    sane.RenderTextToMask("Wet 12 dB", mask, false);
    EXPECT_EQ(mask.GetWidth(), sane.GetFace()->GetLineHeight());
    EXPECT_EQ(mask.GetHeight(), 9 * sane.GetTextWidth("W"));
    EXPECT_LE(mask.GetHeight(), 9 * 13);
}

// A face within its metrics whose outline of one glyph reaches 32767 units across: that glyph loads as a missing
// one (no advance, no mask) instead of being rendered into a bitmap of gigabytes; the others draw.
TEST_F(ZFontFaceTest, AGlyphFarBeyondItsFaceLoadsAsMissing)
{
    BuiltFace built;
    built.hugeCode = 'W';
    for (const double height : {13.0, 200.0})
    {
        ZFont font;
        LoadBuilt(font, built, height);
        ASSERT_NE(font.GetFace(), nullptr);
        const ZGlyph& huge = font.GetFace()->GetGlyph('W');
        EXPECT_EQ(huge.mask, nullptr) << height;
        EXPECT_EQ(huge.advanceX, 0) << height;
        const ZGlyph& e = font.GetFace()->GetGlyph('e');
        ASSERT_NE(e.mask, nullptr) << height;
        EXPECT_LE(e.mask->GetWidth(), int32_t(height));
        EXPECT_GT(e.advanceX, 0);
        ZAlphaMask mask;
        font.RenderTextToMask("Wet 12 dB", mask, true);
        EXPECT_LE(int64_t(mask.GetWidth()) * mask.GetHeight(), int64_t(16 * height * height));
    }
}

// A mask beyond the pixel limit is refused with the framework's exception before anything is allocated, and
// leaves the mask as it was.
TEST_F(ZFontFaceTest, MasksBeyondThePixelLimitAreRefused)
{
    ZAlphaMask mask;
    mask.SetSize(4, 3);
    EXPECT_EQ(testsupport::MessageOf([&] { mask.SetSize(266236, 28168); }),
              "Mask is too large: 266236 x 28168 pixels.");
    EXPECT_EQ(mask.GetWidth(), 4);
    EXPECT_EQ(mask.GetHeight(), 3);
    EXPECT_NO_THROW(mask.SetSize(8192, 8192));
    EXPECT_EQ(mask.GetWidth(), 8192);
}

// Glyph lookups on one shared face from two threads, and faces found and released at the same time.
TEST_F(ZFontFaceTest, RaceGlyphLookupsAndSharedFaces)
{
    ZFont font;
    font.Select(Spec("Roboto", false, false, false, 12));
    ZFontFace* face = font.GetFace();
    ZFontFaceInfo info;
    ZFont::FindSystemFont("Roboto", false, false, false, info);
    std::atomic<int64_t> advances[2] = {0, 0};
    auto work = [&](int which)
    {
        for (int round = 0; round < 200; ++round)
        {
            for (uint32_t code = 32 + uint32_t(round % 3); code < 600; code += 7)
                advances[which] += face->GetGlyph(code).advanceX;
            ZFontFace* other = ZFontFace::FindFace(info, 12, 0);
            other->Release();
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(advances[0].load(), advances[1].load());
    EXPECT_EQ(face->GetReferenceCount(), 1);
}
}  // namespace fonttest

namespace fonttest
{
// Mutated font files: every one either opens and renders or gives a ZException, never a crash.
TEST_F(ZFontFaceTest, MutatedFontFilesNeverCrash)
{
    const std::vector<uint8_t> original = ReadBytes(kPinnedRoboto);
    uint32_t seed = 0x5EED1234u;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int opened = 0, refused = 0;
    for (int round = 0; round < 24; ++round)
    {
        std::vector<uint8_t> bytes = original;
        const int flips = 1 + int(next() % 64);
        for (int i = 0; i < flips; ++i)
        {
            // Most of the damage goes to the table directory and the first tables, where parsing starts.
            const size_t span = (next() & 1) != 0 ? std::min<size_t>(bytes.size(), 4096) : bytes.size();
            bytes[next() % span] = uint8_t(next());
        }
        if (round % 5 == 4)
            bytes.resize(next() % bytes.size());
        ZMemoryStream stream;
        if (!bytes.empty())
            stream.Write(bytes.data(), int64_t(bytes.size()));
        stream.Seek(0, 0);
        ZFont font;
        const testsupport::Thrown thrown =
            testsupport::Catch([&] { font.LoadFromStream(stream, round % 2 == 0, false, 14, 0); });
        if (thrown.thrown)
        {
            ++refused;
            EXPECT_EQ(font.GetFace(), nullptr);
            continue;
        }
        ++opened;
        ZAlphaMask mask;
        mask.SetSize(200, 40);
        mask.Fill(0);
        ZFont::RenderText(mask, ZRect{0, 0, 199, 39}, ZString(u"Hello \u0100 world 0123"), font, ZTextFlags::None, 255);
        int32_t w = 0, h = 0;
        font.MeasureText("Mutated", w, h);
        EXPECT_GE(w, 0);
    }
    EXPECT_EQ(opened + refused, 24);
}
}  // namespace fonttest

namespace fonttest
{
// With the hooks installed, the module object starts the font engine and its end stops it.
TEST(ZFontEngineHooksTest, TheModuleStartsAndStopsTheFontEngine)
{
    ASSERT_TRUE(std::filesystem::exists(kPinnedRoboto));
    ClearFontFolders();
    CopyPinnedRoboto(GlobalFontsFolder());
    ZFont::InstallEngineHooks();
    {
        ZModule module;
        ZFont font;
        font.Select(Spec("Roboto", false, false, false, 12));
        EXPECT_NE(font.GetFace(), nullptr);
        EXPECT_EQ(ZFont::GetSystemFonts().size(), 1u);
        font.Clear();
    }
    EXPECT_TRUE(ZFont::GetSystemFonts().empty()) << "the last stop empties the table";
    SetFontEngineHooks(nullptr, nullptr);
}
}  // namespace fonttest
