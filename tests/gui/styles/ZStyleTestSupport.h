#pragma once
// Helpers of the style tests: a style library built from definition text, and the smallest concrete style
// (fixed element borders and caption heights, no painting) to test the base with.

#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "tools/artwork/ZStyleArtwork.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace styletest
{
// A picture's pixels, to compare whole.
inline std::vector<uint32_t> PixelsOf(const ZBitmap& bitmap)
{
    return std::vector<uint32_t>(bitmap.GetPixels(),
                                 bitmap.GetPixels() + size_t(bitmap.GetWidth()) * size_t(bitmap.GetHeight()));
}

// A resource library (header, index, no data) whose index document is the XML text; the text's apostrophes stand
// for quotation marks (the reader takes attribute values in quotation marks).
inline void WriteStyleLibrary(ZMemoryStream& stream, std::string definition)
{
    for (char& c : definition)
        if (c == '\'')
            c = '"';
    const auto word = [&stream](uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        stream.Write(b, 4);
    };
    word(0);
    word(uint32_t(definition.size()));
    word(0);
    stream.Write(definition.data(), int64_t(definition.size()));
    stream.Seek(0, ZStream::kSeekStart);
}

// The fonts element every loadable definition needs: Roboto throughout.
inline std::string RobotoFonts()
{
    return "<fonts><normal height='11'><face name='Roboto'/></normal><bold height='12'><face name='Roboto' bold='1'/>"
           "</bold><italic height='11'><face name='Roboto' italic='1'/></italic><small height='9'><face "
           "name='Roboto'/></small><large1 height='16'><face name='Roboto'/></large1><large2 height='19'><face "
           "name='Roboto'/></large2><large3 height='21'><face name='Roboto'/></large3></fonts>";
}

// What a textured style's definition needs besides its fonts: the list check box icons it names.
inline std::string CheckIcons()
{
    return "<controlcheckbox iconon='listCheckOn' iconoff='listCheckOff' icongrayed='listCheckGrayed'/>";
}

// A resource library whose data holds pictures (id and file bytes), listed in a "resources" element put first
// into the definition's root.
inline void WriteStyleLibrary(ZMemoryStream& stream, std::string definition,
                              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& pictures)
{
    std::string entries = "<resources>";
    std::vector<uint8_t> data;
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        entries += "<resource" + std::to_string(i) + " id='" + pictures[i].first + "' offset='" +
                   std::to_string(data.size()) + "' size='" + std::to_string(pictures[i].second.size()) + "'/>";
        data.insert(data.end(), pictures[i].second.begin(), pictures[i].second.end());
    }
    entries += "</resources>";
    definition.insert(definition.find('>') + 1, entries);
    for (char& c : definition)
        if (c == '\'')
            c = '"';
    const auto word = [&stream](uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        stream.Write(b, 4);
    };
    word(0);
    word(uint32_t(definition.size()));
    word(uint32_t(data.size()));
    stream.Write(definition.data(), int64_t(definition.size()));
    stream.Write(data.data(), int64_t(data.size()));
    stream.Seek(0, ZStream::kSeekStart);
}

using Pictures = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A TGA picture of one colour.
inline std::vector<uint8_t> FilledPicture(int32_t width, int32_t height, uint32_t argb)
{
    ZBitmap bitmap(width, height);
    bitmap.Fill(ZColor(argb));
    return EncodeTGA(bitmap);
}

// A textured style from root attributes and children (with the fonts and list icons every definition needs), at
// the size factor, with pictures.
inline std::unique_ptr<ZTexturedStyle> LoadTextured(const std::string& attributes, const std::string& children,
                                                    const Pictures& pictures = {}, double resize = 1)
{
    ZMemoryStream stream;
    WriteStyleLibrary(stream,
                      "<zstyle Resize='" + std::to_string(resize) + "' " + attributes + ">" + RobotoFonts() +
                          CheckIcons() + children + "</zstyle>",
                      pictures);
    auto style = std::make_unique<ZTexturedStyle>();
    style->LoadResources(stream);
    style->LoadDefinition(nullptr);
    return style;
}

class ZPlainStyle : public ZStyle
{
public:
    ZStyleDescription GetDescription() const override { return ZStyleDescription{0, 1, ZString("ZPlainStyle"), {}}; }
    int32_t GetCaptionHeight(ZControlType, int32_t captionSize, bool windowBorder) override
    {
        return captionSize * 10 + (windowBorder ? 0 : 2);
    }
    ZPoint GetElementBorder(ZControlType controlType, int32_t selector) override
    {
        return controlType == ZControlType::Panel ? ZPoint{-2, 4 + selector} : ZPoint{1, 2 + selector};
    }
    bool PaintBackground(const ZControl&, ZDrawer&) override { return true; }

    // Loads the definition "<zstyle attributes>children</zstyle>" with the Roboto fonts.
    void LoadText(const std::string& attributes, const std::string& children = "")
    {
        ZMemoryStream stream;
        WriteStyleLibrary(stream, "<zstyle " + attributes + ">" + RobotoFonts() + children + "</zstyle>");
        LoadResources(stream);
        LoadDefinition(nullptr);
    }
};
}  // namespace styletest

#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/xml/ZXMLKey.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace styletest
{
// The style file "Neon" of the source tree.
inline std::string NeonFileBytes()
{
    std::ifstream in(AUROVANE_SOURCE_ROOT "/library/gui/styles/Neon.zstyle", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A style file in the folder: a definition of the root attributes and children with the fonts and icons.
inline void WriteStyleFile(const std::string& folder, const std::string& file, const std::string& attributes,
                           const std::string& children = "")
{
    ZMemoryStream stream;
    WriteStyleLibrary(stream, "<zstyle " + attributes + ">" + RobotoFonts() + CheckIcons() + children + "</zstyle>");
    std::ofstream(folder + "/" + file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.GetData()), std::streamsize(stream.GetSize()));
}

// An empty styles folder of the name in the test root holding the style file "Neon".
inline std::string MakeNeonFolder(const char* name)
{
    const std::string folder = std::string(std::getenv("AUROVANE_SYSTEM_ROOT")) + "/" + name;
    texttest::RemoveInsideSandbox(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Neon.zstyle", std::ios::binary) << NeonFileBytes();
    return folder;
}

// The module's default style: the named style of the folder, with more settings when given.
inline ZStyle& StartStyleOfFolder(ZWindowsModule& module, const std::string& folder, const char* name,
                                  double resize = 1.0)
{
    auto style = std::make_unique<ZTexturedStyle>();
    style->SetStylesFolder(ZString::FromCString(folder.c_str()));
    ZXMLNode settings;
    settings.SetAttribute(ZXMLKey("Style"), ZVariant(ZString::FromCString(name)));
    settings.SetAttribute(ZXMLKey("Resize"), ZVariant(resize));
    style->ApplySettings(settings);
    module.StartGUI(nullptr, std::move(style));
    return *module.GetDefaultStyle();
}

// Windows in the offscreen window system, with the font engine over the pinned Roboto for the styles.
class StyleGuiFixture : public gui_test::ZGuiFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(texttest::kPinnedRoboto)) << "run scripts/setup";
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        ZFont::InitLibrary();
        gui_test::ZGuiFixture::SetUp();
    }
    // The windows and the styles go before the font engine stops.
    void TearDown() override
    {
        gui_test::ZGuiFixture::TearDown();
        ReleaseStyles();
        ZFont::DoneLibrary();
    }
    virtual void ReleaseStyles() {}
};
}  // namespace styletest
