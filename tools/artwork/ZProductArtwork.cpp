/*
 * Draws the product's images by name and packs them into ZIMG files. Encode calls Draw for the
 * pixels and hands them to EncodeZIMG with the container kind from the image table. Draw picks a
 * drawing function by the image's name and throws when none fits; the background takes a path of
 * its own because it also needs the two XML documents read by the constructor. Those documents are
 * not changed after construction, so images can be drawn in any order.
 */
#include "tools/artwork/ZProductArtwork.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "platform/image/ZJpegEncoder.h"
#include "tools/artwork/ZArtPalette.h"
#include "tools/artwork/ZProductArtworkControls.h"

#include <cstring>
#include <string>

// The rows are included as text, so names, sizes and kinds are kept in the product's list alone. A
// list with more than kCount rows does not compile.
const ZProductImageInfo ZProductArtwork::kImages[kCount] = {
#include "product/ZProductImageList.inc"
};

namespace
{
// Lowest byte first, whatever the machine's byte order: 2048 (0x800) becomes 0, 8, 0, 0.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool Contains(const char* name, const char* part) { return std::strstr(name, part) != nullptr; }

// The colour is part of the image's name. The first match wins, and a name without one of the
// three words gets blue.
const ZArtColor& AccentOf(const char* name)
{
    if (Contains(name, "Orange"))
        return artpalette::kOrange;
    if (Contains(name, "Green"))
        return artpalette::kGreen;
    if (Contains(name, "Pink"))
        return artpalette::kPink;
    return artpalette::kBlue;
}
}  // namespace

ZProductArtwork::ZProductArtwork(const ZString& sourceRoot)
{
    const std::string root = sourceRoot.ToUTF8String();
    ZXMLDocument::LoadFromFile(definition_, ZString((root + "/product/AurovaneDefinition.xml").c_str()));
    ZXMLDocument::LoadFromFile(defaultState_, ZString((root + "/product/AurovaneDefaultState.xml").c_str()));
}

int32_t ZProductArtwork::IndexOf(const char* name)
{
    for (int32_t i = 0; i < kCount; ++i)
        if (std::strcmp(kImages[i].name, name) == 0)
            return i;
    return -1;
}

// Targets count from 1, the state's elements from 0: target 12 looks up MultiParameter11. A target
// below 1, a missing list and a missing element all give an empty string.
ZString ZProductArtwork::GetParameterName(int32_t target) const
{
    const ZXMLNode* list = defaultState_.FindSubItem(ZString("MultiParameters"));
    if (list == nullptr || target < 1)
        return ZString();
    const std::string name = "MultiParameter" + std::to_string(target - 1);
    const ZXMLNode* parameter = list->FindSubItem(ZString(name.c_str()));
    return parameter != nullptr ? parameter->GetAttributeText(ZXMLKey("Name"), ZString()) : ZString();
}

void ZProductArtwork::Draw(int32_t index, ZBitmap& bitmap) const
{
    // The index is not checked; it has to be from 0 to kCount - 1, as IndexOf gives for a listed
    // name.
    const ZProductImageInfo& spec = kImages[index];
    if (std::strcmp(spec.name, "plugin") == 0)
    {
        DrawBackground(bitmap);
        return;
    }
    ZArtCanvas canvas(spec.width, spec.height);
    const char* name = spec.name;
    // Substring tests let the colour variants of a control share one drawing, with AccentOf
    // reading the colour from the same name. The first match wins, so a new name that contains one
    // of these words never reaches the button table.
    if (Contains(name, "KnobBackground"))
        DrawKnobFace(canvas);
    else if (Contains(name, "KnobArc"))
        DrawKnobArc(canvas, AccentOf(name));
    else if (Contains(name, "SliderBackground"))
        DrawSliderTrack(canvas);
    else if (Contains(name, "SliderHighlight"))
        DrawSliderBar(canvas, AccentOf(name));
    else if (std::strcmp(name, "ValueBackground") == 0)
        DrawValueField(canvas);
    else if (std::strcmp(name, "BoxToolbar") == 0)
        DrawToolbarBox(canvas);
    else if (Contains(name, "Cross"))
        DrawCrossHair(canvas, AccentOf(name));
    else if (!DrawButtonImage(canvas, name))
        throw ZException(ZString(("No drawing for the image " + std::string(name) + ".").c_str()));
    canvas.ToBitmap(bitmap);
}

std::vector<uint8_t> ZProductArtwork::Encode(int32_t index) const
{
    ZBitmap bitmap;
    Draw(index, bitmap);
    return EncodeZIMG(bitmap, kImages[index].kind, kJpegQuality);
}

std::vector<uint8_t> EncodeZIMG(const ZBitmap& bitmap, int32_t kind, int32_t jpegQuality)
{
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    std::vector<uint8_t> payload;
    if (kind == 1)
    {
        std::string error;
        if (!platform::WriteJpeg(reinterpret_cast<const uint8_t*>(bitmap.GetPixels()), ptrdiff_t(w) * 4, uint32_t(w),
                                 uint32_t(h), jpegQuality, payload, error))
            throw ZException(ZString(("JPEG encoding failed: " + error).c_str()));
    }
    else
    {
        // Invisible pixels take their neighbours' colours, so that scaling mixes in no black.
        ZBitmap bled(bitmap);
        // Works on a copy, since the caller's bitmap is const and has to keep its pixels.
        bled.BleedTransparentColors();
        ZMemoryStream packed;
        {
            ZZlibStream deflater;
            deflater.Attach(&packed, true, 100);
            // The cast makes the whole product 64-bit, so a large bitmap cannot overflow the byte
            // count.
            deflater.Write(bled.GetPixels(), int64_t(w) * h * 4);
            // Deflate holds back output until it is finished, so this has to come before the
            // payload is taken from packed.
            deflater.Finish();
            deflater.Terminate();
        }
        payload.assign(packed.GetData(), packed.GetData() + packed.GetSize());
    }
    std::vector<uint8_t> out;
    // The header is the four letters and eight 32-bit fields: 4 + 8 * 4 = 36 bytes.
    out.reserve(36 + payload.size());
    for (const char c : {'Z', 'I', 'M', 'G'})
        out.push_back(uint8_t(c));
    PutU32(out, uint32_t(w));
    PutU32(out, uint32_t(h));
    PutU32(out, 0);
    PutU32(out, uint32_t(kind));
    // The payload's length is stored for kind 0. For a JPEG the field is zero, so its length is
    // not found in the header.
    PutU32(out, kind == 0 ? uint32_t(payload.size()) : 0u);
    PutU32(out, 0);
    PutU32(out, 0xFFFFFFFFu);
    PutU32(out, 0xFFFFFFFFu);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
