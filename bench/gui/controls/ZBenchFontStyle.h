#pragma once
// What the control benchmarks paint with: Roboto from Debian's fonts-roboto-unhinted, loaded at a pixel size, and
// the smallest style, one font for every slot.
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace benchfont
{
constexpr const char* kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

inline std::vector<uint8_t> ReadRoboto()
{
    std::ifstream file(kRoboto, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The font engine must be running (ZFont::InitLibrary).
inline void LoadRoboto(ZFont& font, const std::vector<uint8_t>& bytes, int32_t pixelSize)
{
    ZMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
    font.LoadFromStream(stream, false, false, -pixelSize, 0);
}

class BenchStyle : public ZStyle
{
public:
    explicit BenchStyle(ZFont& font) : font_(font) {}
    ZStyleDescription GetDescription() const override { return ZStyleDescription{0, 1, ZString("Bench"), {}}; }
    int32_t GetCaptionHeight(ZControlType, int32_t, bool) override { return 0; }
    ZPoint GetElementBorder(ZControlType, int32_t) override { return ZPoint{}; }
    bool PaintBackground(const ZControl&, ZDrawer&) override { return true; }
    const ZGlyphLayout* GetFont(ZFontSlot, const ZControl*, ZControlState) override { return &font_; }

private:
    ZFont& font_;
};
}  // namespace benchfont
