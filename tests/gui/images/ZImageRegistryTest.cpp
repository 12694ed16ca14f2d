// The named-image registry: records and lookups, lazy loading of embedded and file images, adjusted variants,
// numbered series and the choice by size.

#include "library/gui/images/ZImageRegistry.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/io/streams/ZZlibStream.h"
#include "tests/gui/images/ZImageTestSupport.h"

#include <gtest/gtest.h>

using namespace imagetest;

namespace imageregistrytest
{
// A type 0 ZIMG of one colour.
std::string Zimg(int32_t width, int32_t height, uint32_t color)
{
    std::string out = "ZIMG";
    for (int32_t v : {width, height, 0, 0, 0, 0, -1, -1})
        for (int i = 0; i < 4; ++i)
            out.push_back(char(uint32_t(v) >> (8 * i)));
    std::vector<uint32_t> pixels(size_t(width) * height, color);
    ZMemoryStream packed;
    ZZlibStream deflater;
    deflater.Attach(&packed, true, 100);
    deflater.Write(pixels.data(), int64_t(pixels.size() * 4));
    deflater.Finish();
    deflater.Terminate();
    return out + std::string(reinterpret_cast<const char*>(packed.GetData()), size_t(packed.GetSize()));
}

TEST(ZImageRegistryTest, NamesFindTheirEntriesIgnoringCaseAndMayRepeat)
{
    ZImageRegistry registry;
    EXPECT_EQ(registry.Find(ZString("Knob")), nullptr);
    const std::string a = Zimg(4, 3, 0xFF112233u), b = Zimg(5, 3, 0xFF445566u);
    registry.RegisterImage(ZString("Knob"), a.data(), int32_t(a.size()));
    registry.RegisterImage(ZString("Knob"), b.data(), int32_t(b.size()));
    // Many names in few buckets: the sorted insertion and the bisection over long buckets.
    for (int i = 0; i < 300; ++i)
        registry.Add(ZString::FromInteger(i), std::make_unique<ZImageEntry>());
    EXPECT_EQ(registry.GetCount(), 302);
    ZImageEntry* knob = registry.Find(ZString("kNOB"));
    ASSERT_NE(knob, nullptr);
    EXPECT_TRUE(knob->bitmap.GetWidth() == 4 || knob->bitmap.GetWidth() == 5);
    EXPECT_FALSE(knob->loaded);
    EXPECT_EQ(knob->bitmap.GetPixels(), nullptr);
    for (int i = 0; i < 300; ++i)
        ASSERT_NE(registry.Find(ZString::FromInteger(i)), nullptr) << i;
    EXPECT_EQ(registry.Find(ZString("300")), nullptr);

    ZBitmap& image = ZImageRegistry::GetImage(*knob);
    EXPECT_TRUE(knob->loaded);
    EXPECT_EQ(image.PixelAt(0, 0), knob->bitmap.GetWidth() == 4 ? 0xFF112233u : 0xFF445566u);

    const std::string corrupt = "ZIMX" + a.substr(4);
    EXPECT_EQ(ThrownMessage([&] { registry.RegisterImage(ZString("Bad"), corrupt.data(), int32_t(corrupt.size())); }),
              "ZIMG file is corrupt.");
    EXPECT_EQ(registry.Find(ZString("Bad")), nullptr);
}

TEST(ZImageRegistryTest, AFailedLoadIsReportedOnceAndNotTriedAgain)
{
    ZImageRegistry registry;
    std::string damaged = Zimg(4, 4, 0xFF000000u);
    damaged.resize(36 + 5);
    registry.RegisterImage(ZString("Damaged"), damaged.data(), int32_t(damaged.size()));
    ZImageEntry* entry = registry.Find(ZString("Damaged"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ThrownMessage([&] { ZImageRegistry::GetImage(*entry); }), "Error loading image from a data storage.");
    EXPECT_EQ(ThrownMessage([&] { ZImageRegistry::GetImage(*entry); }), "");
}

TEST(ZImageRegistryTest, FolderLookupsTryTheZimgFileThenThePng)
{
    testsupport::TemporaryFolder folder;
    const ZString folderPath(folder.Path().string().c_str());
    testsupport::WriteFile(folder.File("Dial.zimg"), Zimg(6, 2, 0xFF00FF00u));
    ZBitmap meter;
    LoadPicture(meter, Picture{3, 1, {0xFF010203u, 0xFF040506u, 0xFF070809u}});
    SavePNG(meter, ZString(folder.File("Meter.png").c_str()));
    testsupport::WriteFile(folder.File("Broken.jpg"), "not a picture");

    ZImageRegistry registry;
    ZImageList list;
    const ZColorAdjustments none;
    // The ZIMG file: only its header is read.
    ASSERT_TRUE(ZImageRegistry::FindImage(list, ZString("Dial"), &registry, none, folderPath));
    EXPECT_FALSE(list.GetEntry(0)->loaded);
    EXPECT_EQ(list.GetEntry(0)->bitmap.GetWidth(), 6);
    EXPECT_EQ(ZImageRegistry::GetImage(*list.GetEntry(0)).PixelAt(5, 1), 0xFF00FF00u);
    // No Meter.zimg: Meter.png at once.
    ASSERT_TRUE(ZImageRegistry::FindImage(list, ZString("Meter"), &registry, none, folderPath));
    EXPECT_TRUE(list.GetEntry(0)->loaded);
    EXPECT_EQ(list.GetEntry(0)->bitmap.PixelAt(2, 0), 0xFF070809u);
    // A file that does not load registers nothing.
    EXPECT_FALSE(ZImageRegistry::FindImage(list, ZString("Broken.jpg"), &registry, none, folderPath));
    EXPECT_EQ(registry.Find(ZString("Broken.jpg")), nullptr);
    EXPECT_EQ(list.GetCount(), 2);
    // Without a registry: no file is tried.
    ZImageList other;
    EXPECT_FALSE(ZImageRegistry::FindImage(other, ZString("Dial"), nullptr, none, folderPath));
    EXPECT_FALSE(ZImageRegistry::FindImage(other, ZString("Nothing"), &registry, none, ZString()));
}

TEST(ZImageRegistryTest, AdjustedVariantsAreEntriesOfTheirOwnWithTheBaseSize)
{
    const std::string grey = Zimg(4, 2, 0xFF808080u);
    ZImageRegistry::Global().RegisterImage(ZString("RegistryTestGrey"), grey.data(), int32_t(grey.size()));
    ZImageRegistry local;
    ZColorAdjustments tint;
    tint.enable = true;
    tint.color = ZColor(0xFFFF0000u);
    tint.brightness = 0.25;
    ZImageList list;
    // No registry: global images are found, adjustments are ignored.
    ASSERT_TRUE(ZImageRegistry::FindImage(list, ZString("RegistryTestGrey"), nullptr, tint, ZString()));
    EXPECT_EQ(list.GetEntry(0), ZImageRegistry::Global().Find(ZString("RegistryTestGrey")));
    // With one: the variant, sized before it is loaded, in the local registry.
    ASSERT_TRUE(ZImageRegistry::FindImage(list, ZString("RegistryTestGrey"), &local, tint, ZString()));
    ZImageEntry* variant = list.GetEntry(0);
    EXPECT_NE(variant, list.GetEntry(1));
    EXPECT_FALSE(variant->loaded);
    EXPECT_EQ(variant->bitmap.GetWidth(), 4);
    EXPECT_EQ(variant->source, list.GetEntry(1));
    EXPECT_EQ(local.Find(ZString("RegistryTestGrey#") + tint.GetKey()), variant);
    const ZBitmap& image = ZImageRegistry::GetImage(*variant);
    EXPECT_NE(image.PixelAt(0, 0), 0xFF808080u);
    EXPECT_EQ(ZImageRegistry::GetImage(*list.GetEntry(1)).PixelAt(0, 0), 0xFF808080u);
    // The same adjustments again find the same variant.
    ASSERT_TRUE(ZImageRegistry::FindImage(list, ZString("RegistryTestGrey"), &local, tint, ZString()));
    EXPECT_EQ(list.GetEntry(0), variant);
}

// A picture shown at half size is decoded so without loading its entry: embedded and file ZIMGs of a lone JPEG,
// with the entry's adjustments; copies, other kinds and unreadable files give nothing.
TEST(ZImageRegistryTest, HalfSizeLoadingOfJpegEntries)
{
    testsupport::TemporaryFolder folder;
    const std::string jpeg = Convert(folder, PpmBytes(SmoothPicture(16, 8)), {"cjpeg", "-quality", "95"});
    std::string zimg = "ZIMG";
    for (int32_t v : {16, 8, 0, 1, 0, 0, -1, -1})
        for (int i = 0; i < 4; ++i)
            zimg.push_back(char(uint32_t(v) >> (8 * i)));
    zimg += jpeg;
    ZImageRegistry registry;
    registry.RegisterImage(ZString("Back"), zimg.data(), int32_t(zimg.size()));
    ZImageEntry& embedded = *registry.Find(ZString("Back"));
    ZBitmap half;
    ASSERT_TRUE(ZImageRegistry::LoadHalf(embedded, half));
    EXPECT_EQ(half.GetWidth(), 8);
    EXPECT_EQ(half.GetHeight(), 4);
    EXPECT_FALSE(embedded.loaded);
    EXPECT_EQ(embedded.bitmap.GetPixels(), nullptr);

    testsupport::WriteFile(folder.File("Back.zimg"), zimg);
    ZImageEntry file;
    ZColorAdjustments dark;
    dark.enable = true;
    dark.color = ZColor(0x00000000u);
    dark.brightness = -0.5;
    ZImageRegistry::LoadEntry(file, ZString(folder.File("Back.zimg").c_str()), dark);
    ZBitmap darkHalf;
    ASSERT_TRUE(ZImageRegistry::LoadHalf(file, darkHalf));
    EXPECT_FALSE(file.loaded);
    ZBitmap expected(half);
    expected.ChangeColors(dark);
    EXPECT_NE(darkHalf.PixelAt(7, 3), half.PixelAt(7, 3));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(darkHalf.PixelAt(x, y), expected.PixelAt(x, y)) << x << "," << y;

    const std::string grey = Zimg(4, 2, 0xFF808080u);
    registry.RegisterImage(ZString("Grey"), grey.data(), int32_t(grey.size()));
    ZImageEntry copy;
    copy.source = &embedded;
    ZImageEntry missing;
    missing.path = ZString(folder.File("Missing.zimg").c_str());
    for (const ZImageEntry* entry : {registry.Find(ZString("Grey")), &copy, &missing})
    {
        ZBitmap none(2, 2);
        EXPECT_FALSE(ZImageRegistry::LoadHalf(*entry, none));
        EXPECT_EQ(none.GetPixels(), nullptr);
    }
}

TEST(ZImageRegistryTest, SeriesContinueFromTrailingDigitsAndStopAtTheFirstGap)
{
    ZImageRegistry registry;
    std::vector<std::string> blocks;
    const char* names[] = {"Knob", "Knob2", "Knob4", "SwitchX2", "SwitchX3", "Knob12", "Knob13", "7", "72"};
    for (const char* name : names)
    {
        blocks.push_back(Zimg(2, 2, 0xFF000000u));
        registry.RegisterImage(ZString(name), blocks.back().data(), int32_t(blocks.back().size()));
    }
    for (int i = 2; i <= 70; ++i)
    {
        blocks.push_back(Zimg(2, 2, 0xFF000000u));
        registry.RegisterImage(ZString("Long") + ZString::FromInteger(i), blocks.back().data(),
                               int32_t(blocks.back().size()));
    }
    blocks.push_back(Zimg(2, 2, 0xFF000000u));
    registry.RegisterImage(ZString("Long"), blocks.back().data(), int32_t(blocks.back().size()));
    const struct
    {
        const char* name;
        int32_t found;
    } cases[] = {{"Knob", 2}, {"SwitchX2", 2}, {"Knob12", 2}, {"7", 2}, {"Missing", 0}, {"Long", 63}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZImageList list;
        ZImageRegistry::FindImageSeries(list, ZString(c.name), &registry, ZColorAdjustments(), ZString());
        EXPECT_EQ(list.GetCount(), c.found);
    }
    ZImageList list;
    ZImageRegistry::FindImageSeries(list, ZString("Knob"), &registry, ZColorAdjustments(), ZString());
    EXPECT_EQ(list.GetEntry(0), registry.Find(ZString("Knob2")));
    EXPECT_EQ(list.GetEntry(1), registry.Find(ZString("Knob")));
}

TEST(ZImageRegistryTest, SelectionBySizeAndHalving)
{
    std::vector<std::unique_ptr<ZImageEntry>> entries;
    const auto makeList = [&](std::initializer_list<int32_t> widths)
    {
        ZImageList list;
        for (int32_t width : widths)
        {
            auto entry = std::make_unique<ZImageEntry>();
            entry->loaded = true;
            entry->bitmap.SetSize(width, 4);
            entry->bitmap.Fill(ZColor(0xFF000000u | uint32_t(width)));
            list.InsertAt(list.GetCount(), entry.get());
            entries.push_back(std::move(entry));
        }
        return list;
    };
    ZImageList list = makeList({40, 20, 10});
    EXPECT_EQ(list.SelectForSize(30, false)->GetWidth(), 40);
    list = makeList({10, 20, 40});
    EXPECT_EQ(list.SelectForSize(30, false)->GetWidth(), 40);
    list = makeList({6, 20});
    EXPECT_EQ(list.SelectForSize(1, false)->GetWidth(), 20);
    list = makeList({6});
    EXPECT_EQ(list.SelectForSize(100, false)->GetWidth(), 6);
    // Halving: 40 wide serves 20 (40 / 2 + 2 >= 20), and again 10.
    list = makeList({40});
    EXPECT_EQ(list.SelectForSize(20, true)->GetWidth(), 20);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.SelectForSize(10, true)->GetWidth(), 10);
    EXPECT_EQ(list.SelectForSize(10, true)->PixelAt(0, 0), 0xFF000000u | 40u);
    ZImageList empty;
    EXPECT_EQ(empty.SelectForSize(10, true), nullptr);
    EXPECT_EQ(empty.ChooseForSize(10), nullptr);
    // The choice alone loads nothing.
    ZImageEntry unloaded;
    unloaded.bitmap.SetSizeWithoutPixels(40, 4);
    ZImageList sized;
    sized.InsertAt(0, &unloaded);
    EXPECT_EQ(sized.ChooseForSize(20), &unloaded);
    EXPECT_FALSE(unloaded.loaded);
}
}
