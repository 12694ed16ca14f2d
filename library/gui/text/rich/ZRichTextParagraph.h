#pragma once
// A paragraph of styled text runs, and the cursor that feeds its runs to ZTextLayout. Each pass lays the text
// out again through a cursor and a layout on the stack. GUI thread only.

#include "library/gui/text/ZTextLayout.h"
#include "library/gui/text/rich/ZRichTextElement.h"

class ZFont;

// One stretch of text in one style, or an inline object shown in place of a blank.
struct ZRichTextRun
{
    ZRichTextRun() = default;
    ZRichTextRun(const ZRichTextRun& other);
    ZRichTextRun(ZRichTextRun&&) noexcept = default;
    ZRichTextRun& operator=(ZRichTextRun&&) noexcept = default;

    std::unique_ptr<ZRichTextElement> object;
    ZString text;
    ZFontSlot fontIndex = ZFontSlot::Control;  // Control: the context's font
    int32_t colorIndex = -1;  // -1: the context's text colour
    ZColor explicitColor = ZColor(0u);  // alpha 0: none
    uint8_t alpha = 255;
    bool contrast = false;
};

class ZRichTextParagraph : public ZRichTextElement
{
public:
    ZRichTextParagraph() = default;
    ZRichTextParagraph(const ZRichTextParagraph&) = default;

    std::unique_ptr<ZRichTextElement> Clone() const override;
    int32_t Layout(ZRichTextPaintContext& context, int32_t width, int32_t height) override;
    int32_t Measure(ZRichTextPaintContext& context, int32_t width, int32_t& needed) override;
    int32_t GetMinWidth(ZRichTextPaintContext& context) override;
    int32_t GetNaturalHeight(ZRichTextPaintContext& context) override;
    void Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight) override;
    bool IsMultiLine() const override { return !HasAnyFlag(flags, ZTextFlags::SingleLine); }

    // "singleline", then the fill attributes.
    void ReadAttributes(const ZAttributeList& attributes);

    std::vector<ZRichTextRun> runs;
    ZTextFlags flags = ZTextFlags::None;  // the alignment and SingleLine

private:
    int32_t EmptyLineHeight(ZRichTextPaintContext& context) const;
    bool HasText() const;
};

// Reads a paragraph's runs as a text source.
class ZRichTextRunCursor : public ZTextSource
{
public:
    ZRichTextRunCursor(ZRichTextPaintContext& context, ZRichTextParagraph& paragraph);

    bool AtEnd() override;
    bool IsCharacter() override;
    const ZFont* NextChar(char16_t& code) override;
    void GetObjectSize(int32_t& width, int32_t& height) override;
    void SetPosition(int32_t position) override;

    // The current run's font, colour and contrast flag.
    void LoadRunStyle();

    ZColor GetColor() const { return color_; }
    bool GetContrast() const { return contrast_; }
    ZRichTextElement* GetObject() const;

private:
    ZRichTextPaintContext* context_;
    ZRichTextParagraph* paragraph_;
    int32_t charIndex_ = 0;
    int32_t runIndex_ = 0;
    int64_t runStart_ = 0;  // characters in the runs before the current one
    const ZFont* font_ = nullptr;
    ZFontSlot fontIndex_ = ZFontSlot::Normal;  // the slot font_ was asked for
    bool fontLoaded_ = false;
    ZColor color_ = ZColor(0xFFFFFFFFu);
    bool contrast_ = false;
};

// The font the drawer gives for an index, when it is one of the text layer's fonts.
const ZFont* ZRichTextFont(ZDrawer& drawer, ZFontSlot slot);
