#pragma once
// The product's 37 editor images, drawn from code: knob faces and value arcs, slider tracks and their lit bars,
// value fields, buttons with two states stacked (off above, on below), the XY pad's cross-hair and the editor
// background with its panels and captions. Sizes and container kinds come from the product's image list; the
// background places its captions by the controls of the product definition and names them after the default
// state's multiparameters. Encoded as the ZIMG files the product embeds: zlib-compressed pixels, the background
// as JPEG.

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/io/xml/ZXMLNode.h"
#include "product/ZProductImages.h"

#include <cstdint>
#include <vector>

class ZProductArtwork
{
public:
    static constexpr int32_t kCount = ZProductImages::kCount;
    // The product's list, drawn at these sizes (its table, without linking the product).
    static const ZProductImageInfo kImages[kCount];
    // JPEG quality of the background.
    static constexpr int32_t kJpegQuality = 92;

    // Reads product/AurovaneDefinition.xml and product/AurovaneDefaultState.xml below the source root; their
    // loader's exceptions pass on.
    explicit ZProductArtwork(const ZString& sourceRoot);

    // The image's pixels at its listed size.
    void Draw(int32_t index, ZBitmap& bitmap) const;
    // The whole ZIMG file of the image.
    std::vector<uint8_t> Encode(int32_t index) const;
    // The index of a listed name, or -1.
    static int32_t IndexOf(const char* name);

    const ZXMLNode& GetDefinition() const { return definition_; }
    // The default state's name of the multiparameter a definition target (1-based) names; empty when none.
    ZString GetParameterName(int32_t target) const;

private:
    void DrawBackground(ZBitmap& bitmap) const;

    ZXMLNode definition_;
    ZXMLNode defaultState_;
};

// The ZIMG file of a bitmap: the 36-byte header, then the pixels (kind 0, zlib at level 9) or a JPEG stream
// (kind 1, opaque pixels). Throws the JPEG encoder's message on failure.
std::vector<uint8_t> EncodeZIMG(const ZBitmap& bitmap, int32_t kind, int32_t jpegQuality);
