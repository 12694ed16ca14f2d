#pragma once
// Helpers of the style tests: a style library built from definition text, and the smallest concrete style
// (fixed element borders and caption heights, no painting) to test the base with.

#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/styles/ZStyle.h"

#include <cstdint>
#include <string>

namespace styletest
{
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

#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

namespace styletest
{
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
