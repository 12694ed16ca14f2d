#pragma once
// Helpers of the text tests: a font engine started per test over a global "Fonts" folder in the sandbox that
// holds one pinned Roboto face (so text renders the same everywhere), fonts selected from it, and a drawer that
// answers the style queries a caption asks.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/text/ZFont.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/runtime/ZModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace texttest
{
// Debian's fonts-roboto-unhinted (scripts/setup installs it).
inline const char* const kPinnedRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

inline std::string GlobalFontsFolder() { return ZModule::GetDataPath_Global("Fonts").ToUTF8String(); }
inline std::string FontCachePath()
{
    return ZModule::GetDataPath_File_UserShared("SystemFonts11all.cache", false).ToUTF8String();
}

// Removes a file or folder, but only inside the sandbox root the test main set up (never a real font folder).
inline void RemoveInsideSandbox(const std::string& path)
{
    const char* root = std::getenv("AUROVANE_SYSTEM_ROOT");
    ASSERT_TRUE(root != nullptr && root[0] == '/' && path.rfind(std::string(root) + "/", 0) == 0)
        << path << " lies outside the sandbox";
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Empties the global Fonts folder, the Linux font folders of the sandbox and the cache file.
inline void ClearFontFolders()
{
    RemoveInsideSandbox(GlobalFontsFolder());
    std::filesystem::create_directories(GlobalFontsFolder());
    RemoveInsideSandbox(GetSystemFolder(kFolderFonts).ToUTF8String());
    RemoveInsideSandbox(GetSystemFolder(kFolderProfile).ToUTF8String() + "/.local/share/fonts");
    RemoveInsideSandbox(FontCachePath());
}

inline void CopyPinnedRoboto(const std::string& folder, const std::string& name = "Roboto-Regular.ttf")
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kPinnedRoboto, folder + "/" + name, std::filesystem::copy_options::overwrite_existing);
}

// Each test starts the font engine over a Fonts folder holding only the pinned Roboto and stops it after.
class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kPinnedRoboto)) << kPinnedRoboto << " is missing: run scripts/setup";
        ClearFontFolders();
        CopyPinnedRoboto(GlobalFontsFolder());
        ZFont::InitLibrary();
    }
    void TearDown() override { ZFont::DoneLibrary(); }

    // Roboto at a pixel size (negated) or a character size.
    static void SelectRoboto(ZFont& font, double height)
    {
        ZFontSpec spec;
        spec.family = "Roboto";
        spec.height = height;
        font.Select(spec);
    }
};

// A software drawer with the style answers of a control: fonts, colours, metrics and standard icons.
class StyledDrawer : public ZDrawerToZBitmap
{
public:
    explicit StyledDrawer(ZBitmap& target) : ZDrawerToZBitmap(target) {}
    const ZGlyphLayout* GetFont(ZFontSlot index) override
    {
        const size_t i = index == ZFontSlot::Control ? 0 : size_t(index);
        return i < fonts.size() ? fonts[i] : nullptr;
    }
    ZColor GetColor(int32_t index) override
    {
        return index >= 0 && size_t(index) < colors.size() ? colors[size_t(index)] : ZColor();
    }
    int32_t GetMetric(int32_t index) override
    {
        return index >= 0 && size_t(index) < metrics.size() ? metrics[size_t(index)] : 0;
    }
    const ZAlphaMask* GetStdIcon(int32_t index) override { return index == 0 ? stdIcon : nullptr; }

    std::vector<const ZFont*> fonts;
    std::vector<ZColor> colors{ZColor(0xFFFFFFFFu), ZColor(0xFFFFC040u)};
    std::vector<int32_t> metrics{0, 0, 0, 0};
    const ZAlphaMask* stdIcon = nullptr;
};

// The pixels of a bitmap as words.
inline std::vector<uint32_t> BitmapWords(const ZBitmap& bitmap)
{
    const uint32_t* p = bitmap.GetPixels();
    return std::vector<uint32_t>(p, p + size_t(bitmap.GetWidth()) * bitmap.GetHeight());
}

// The smallest rectangle holding every pixel that differs from the background (empty when none).
inline ZRect InkBounds(const ZBitmap& bitmap, uint32_t background)
{
    ZRect bounds{0, 0, -1, -1};
    bool any = false;
    const std::vector<uint32_t> words = BitmapWords(bitmap);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
        {
            if (words[size_t(y) * bitmap.GetWidth() + x] == background)
                continue;
            if (!any)
                bounds = ZRect{x, y, x, y};
            any = true;
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x);
            bounds.top = std::min(bounds.top, y);
            bounds.bottom = std::max(bounds.bottom, y);
        }
    return bounds;
}
}  // namespace texttest
