#pragma once
// Fonts: a family name, two style flags and a size become a FreeType face with rendered, cached glyphs.
// Faces come from the system font table (filled once by a scan of the font folders, kept between runs in the
// cache file "SystemFonts11all.cache") or from a font file read from a stream. Faces of the same name, style and
// size are shared by reference count, so each glyph is rendered once per size in the process.
//
// Threads: the shared face list has its own lock and every face locks its glyph cache, so glyph lookups are
// safe from any thread. The system font table, the scan and the library start and stop are GUI thread only
// (they must never run on two threads at once). A ZFont object itself has no lock.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZDrawer.h"
#include "platform/freetype/ZFreeType.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZStream;
struct ZStoreContext;

// One entry of the system font table, and the description a face is opened from.
class ZFontFaceInfo
{
public:
    ZFontFaceInfo() = default;
    ZFontFaceInfo(const ZFontFaceInfo&) = default;
    ZFontFaceInfo& operator=(const ZFontFaceInfo&) = default;
    virtual ~ZFontFaceInfo() = default;

    // Reads or writes one "Font" element of the cache file ("Path", "Face", "I" and "B" only when true).
    void Store(const ZStoreContext& context);
    // Face, italic and bold from an opened face; throws "Invalid font family name." without a family name.
    void ReadFromFace(platform::ZFreeTypeFace face);

    ZString path;
    // The family name, then a blank and the style name unless that is "regular", "italic" or "bold".
    ZString face;
    bool italic = false;
    bool bold = false;
};

// One rendered character.
struct ZGlyph
{
    bool loaded = false;
    uint32_t glyphIndex = 0;  // 0: the face has no glyph for the code
    int32_t advanceX = 0;  // 1/64 pixel
    int32_t advanceY = 0;  // whole pixels
    int32_t leftBearing = 0;  // pen position to the mask's left column
    int32_t topBearing = 0;  // baseline up to the mask's top row
    std::unique_ptr<ZAlphaMask> mask;  // null when the glyph has no pixels
};

class ZFontFace : public ZFontFaceInfo
{
public:
    ZFontFace() = default;
    ZFontFace(const ZFontFace&) = delete;
    ZFontFace& operator=(const ZFontFace&) = delete;
    ~ZFontFace() override;

    // A registered face for the description and size (sizes as in ZFontSpec), built when the shared list has
    // none; the caller owns one reference. A face that cannot be built passes its exception on.
    static ZFontFace* FindFace(const ZFontFaceInfo& info, double height, double width);
    // Drops one reference; an unregistered face is deleted at once, a registered one at its last reference.
    void Release();

    // The glyph of a UTF-16 code, loaded on first use; any thread.
    const ZGlyph& GetGlyph(uint32_t code);

    // Building a face: the whole file into the face's memory, FreeType over that memory, synthetic styles, size.
    void OpenFile(const ZString& path);
    // "Invalid file contents. Unknown font file format." / "Invalid file contents. Invalid font file format."
    // (code 256). The data must live as long as the face (the face's own buffer does).
    void OpenFontFile(const uint8_t* data, int64_t size);
    // Takes the bytes as the face's memory and opens them.
    void OpenFontData(std::vector<uint8_t> data);
    // Shears 0.25 for a wanted italic, stretches 1.25 for a wanted bold, when the face lacks the style.
    void ApplySyntheticStyles(bool wantBold, bool wantItalic);
    // Shrinks by 0.9 steps until FreeType accepts the size; "Unable to accept required font size.". A face whose
    // ascent, descent, line height or widest advance at that size is beyond eight ems is refused: "Invalid file
    // contents. The font's metrics are out of proportion to its size." (code 256). Glyphs whose advance or box
    // goes beyond that bound load as missing ones (no advance, no mask).
    void SetPixelSize(double height, double width);

    int32_t GetAscent() const { return ascent_; }
    int32_t GetDescent() const { return descent_; }
    int32_t GetLineHeight() const { return lineHeight_; }
    double GetHeight() const { return height_; }
    double GetWidth() const { return width_; }
    bool IsRegistered() const { return registered_; }
    int32_t GetReferenceCount() const { return refCount_.load(std::memory_order_acquire); }
    // The matrix set by the synthetic styles (16.16; xx = 65536 and xy = 0 without one).
    int32_t GetTransformXX() const { return transformXX_; }
    int32_t GetTransformXY() const { return transformXY_; }

private:
    void LoadGlyph(ZGlyph& glyph, uint32_t code);

    struct GlyphBucket
    {
        std::vector<std::pair<uint32_t, std::unique_ptr<ZGlyph>>> pairs;  // sorted by code
    };
    static constexpr uint32_t kGlyphBuckets = 32;

    std::atomic<int32_t> refCount_{0};
    bool registered_ = false;
    platform::ZFreeTypeFace ftFace_ = nullptr;
    ZLock glyphLock_;
    std::vector<uint8_t> fileData_;
    ZGlyph direct_[256];
    std::atomic<bool> directReady_[256] = {};  // the slot is loaded and published
    std::unique_ptr<GlyphBucket[]> glyphMap_;
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    int32_t lineHeight_ = 0;
    int32_t glyphLimit_ = 0;  // pixels, set with the size
    double height_ = 0;
    double width_ = 0;
    int32_t transformXX_ = 65536;
    int32_t transformXY_ = 0;
};

// What a font is selected by.
struct ZFontSpec
{
    ZString family;
    bool bold = false;
    bool italic = false;
    // Without a face of the wanted style, take the family's first face (synthetic styles make up the rest).
    bool anyStyle = false;
    // Neither negative: character sizes in pixels (fractions allowed); otherwise whole pixel sizes negated.
    // Width 0 means the same as the height.
    double height = 0;
    double width = 0;

    // Bold, italic and any style equal, sizes within 1e-10, families equal ignoring case and accents.
    bool SameAs(const ZFontSpec& other) const;
};

class ZFont : public ZGlyphLayout
{
public:
    ZFont() = default;
    ZFont(const ZFont&) = delete;
    ZFont& operator=(const ZFont&) = delete;
    ~ZFont() override;

    // ---- The process's font engine (GUI thread only) ----
    // The first start brings up FreeType; the stop that brings the use count to 0 empties the system font
    // table and the shared face list and shuts FreeType down.
    static void InitLibrary();
    static void DoneLibrary();
    // Makes the module object start and stop the font engine with the library.
    static void InstallEngineHooks();
    // Runs the scan once per library lifetime.
    static void EnsureSystemFonts();
    // Builds the system font table and updates the cache file; never throws.
    static void ReScanSystemFonts();
    // The table entry for a face name; "Font {0} was not found in the system." or "Font {0} was not found in
    // the system with correct styles.".
    static void FindSystemFont(const ZString& name, bool bold, bool italic, bool anyStyle, ZFontFaceInfo& info);
    // The table as it stands (sorted by face name, then regular, bold, italic, bold italic).
    static const std::vector<std::unique_ptr<ZFontFaceInfo>>& GetSystemFonts();
    // The families tried, in order, when a wanted one is missing.
    static const ZString* GetFallbackFamilies(int32_t& count);

    // ---- Selection ----
    // Shows the face the spec describes; nothing when the spec is the current one. Errors pass on and leave
    // the previous face (the new spec is stored all the same).
    void Select(const ZFontSpec& spec);
    // Select that never fails the editor: a missing style is made up synthetically, a missing family replaced
    // by the fallback families and then by the first face of the table that opens. False only when no font at
    // all can be opened (the font keeps what it had). A later Select of the same spec does nothing.
    bool SelectWithFallback(const ZFontSpec& spec) noexcept;
    // The first face of a font file read whole from the stream, with synthetic styles and the size; not shared.
    // Errors are ZExceptions ("Out of memory." where an allocation fails); the font is then left without a face.
    void LoadFromStream(ZStream& stream, bool bold, bool italic, double height, double width);
    // Releases the face; never throws.
    void Clear() noexcept;

    ZFontFace* GetFace() const { return face_; }
    const ZFontSpec& GetSpec() const { return spec_; }

    // Added to every glyph's advance (1/64 pixel).
    int32_t GetSpacing() const { return spacing_; }
    void SetSpacing(int32_t spacing) { spacing_ = spacing; }
    // Glyphs are drawn this many pixels higher.
    int32_t GetVerticalShift() const { return verticalShift_; }
    void SetVerticalShift(int32_t shift) { verticalShift_ = shift; }
    // Extra space below each line.
    int32_t GetVerticalSpace() const { return verticalSpace_; }
    void SetVerticalSpace(int32_t space) { verticalSpace_ = space; }
    // Small letters a to z are measured and drawn as capitals.
    bool GetUpperCase() const { return upperCase_; }
    void SetUpperCase(bool upper) { upperCase_ = upper; }

    // The code a character is measured and drawn as.
    uint32_t MapCode(char16_t code) const
    {
        return upperCase_ && code >= 97 && code <= 122 ? uint32_t(code) - 32 : uint32_t(code);
    }
    // Whole pixels, truncated towards zero.
    int32_t GlyphWidth(const ZGlyph& glyph) const { return (glyph.advanceX + spacing_) / 64; }

    // ---- Measuring and rendering (the font must have a face) ----
    // The whole text on one line: every character measured, control characters and newlines included.
    int32_t GetTextWidth(const ZString& text) const;
    // The widest line and the total height of the text laid out without a width limit.
    void MeasureText(const ZString& text, int32_t& width, int32_t& height) const;
    // Characters of the first line when the text is wrapped at the width, and that line's width.
    int32_t GetWrapLength(const ZString& text, int32_t width, int32_t& lineWidth) const;
    // Characters of the first line that fit in the width without word breaking, and the width they use.
    int32_t GetFittingLength(const ZString& text, int32_t width, int32_t& widthUsed) const;
    // Lays the text out and adds it into the mask (nothing when the font has no face).
    static void RenderText(ZAlphaMask& mask, const ZRect& rect, const ZString& text, const ZFont& font,
                           ZTextFlags flags, uint8_t value);
    // A single line turned a quarter turn: left reads bottom to top, otherwise top to bottom.
    void RenderTextToMask(const ZString& text, ZAlphaMask& target, bool turnLeft) const;

    // ---- The drawer's view of a font ----
    bool HasSelectedFace() const override { return face_ != nullptr; }
    void LayOutGlyphs(const ZRect& rect, const ZString& text, ZTextFlags flags, ZGlyphSink& sink) const override;

private:
    // Shows the table entry's face with the spec's styles and size; errors pass on and leave the previous face.
    void SelectEntry(const ZFontFaceInfo& entry, const ZFontSpec& spec);

    ZFontFace* face_ = nullptr;
    int32_t spacing_ = 0;
    int32_t verticalShift_ = 0;
    int32_t verticalSpace_ = 0;
    bool upperCase_ = false;
    ZFontSpec spec_;
};
