#pragma once
// Captions: what a control shows as its label. A text (plain or computed on demand), an icon or bitmap, both
// side by side, a rich-text document or whatever a custom painter draws. Controls, menu items and dialogs hold
// captions by value through a copy-on-write handle: copying is cheap and changing one never touches another.
//
// Threads: reference counts change atomically, so handles may be copied and released on any thread; the data
// is read and changed on the GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawer.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZAlphaMask;
class ZBitmap;
class ZCaption;
class ZFont;
class ZFormatter;
class ZXMLNode;

// Where a caption's icon stands beside its text.
enum class ZIconPosition : int32_t
{
    Right = 0,
    Left = 1,
    Below = 2,
    Above = 3,
};

// Custom painting objects.
class ZCaptionPainter
{
public:
    virtual ~ZCaptionPainter() = default;
    virtual std::unique_ptr<ZCaptionPainter> Clone() const = 0;
    virtual void Paint(const ZCaption& caption, ZDrawer& drawer, const ZRect& rect, uint8_t alpha) = 0;
    virtual void Measure(const ZCaption& caption, ZDrawer& drawer, int32_t& width, int32_t& height) = 0;
    virtual bool CanWrap() const = 0;
    virtual int32_t GetWidthForHeight(const ZCaption& caption, ZDrawer& drawer, int32_t innerHeight) = 0;
    virtual int32_t GetHeightForWidth(const ZCaption& caption, ZDrawer& drawer, int32_t innerWidth, int32_t& width) = 0;
    virtual int32_t GetMinimumWidth(const ZCaption& caption, ZDrawer& drawer) = 0;
    virtual int32_t GetHeight(const ZCaption& caption, ZDrawer& drawer) = 0;
};

// The document of a rich-text caption, as the caption uses it: the rich-text engine implements it. Measures
// are over the document's elements stacked in rows.
class ZCaptionRichText
{
public:
    virtual ~ZCaptionRichText() = default;
    // A new document with the same elements, style state and single-line mark (its layout cache empty).
    virtual std::unique_ptr<ZCaptionRichText> Clone() const = 0;
    virtual void SetSingleLine(bool singleLine) = 0;
    // Empties the document and parses the markup into it; bad markup throws a ZException.
    virtual void SetMarkup(const ZString& markup) = 0;
    virtual bool CanWrap() const = 0;
    // The sum of the element heights at the width, and the widest element.
    virtual int32_t GetHeightForWidth(ZDrawer& drawer, ZFontSlot fontIndex, int32_t width, int32_t& widest) = 0;
    // The sum of the elements' natural heights.
    virtual int32_t GetNaturalHeight(ZDrawer& drawer, ZFontSlot fontIndex) = 0;
    // The largest element minimum width; the largest element width without a limit.
    virtual int32_t GetMinimumWidth(ZDrawer& drawer, ZFontSlot fontIndex) = 0;
    virtual int32_t GetUnlimitedWidth(ZDrawer& drawer, ZFontSlot fontIndex) = 0;
    // Lays the document out for the box, paints its background and its elements in rows from the top.
    virtual void Paint(ZDrawer& drawer, const ZRect& box, ZFontSlot fontIndex, ZColor color) = 0;
};

// Makes the documents of captions built from markup: the rich-text engine's (ZRichText) unless replaced; null
// makes markup captions unavailable.
using ZCaptionRichTextFactory = std::unique_ptr<ZCaptionRichText> (*)();
void SetCaptionRichTextFactory(ZCaptionRichTextFactory factory);
// The installed factory (null: markup captions unavailable).
ZCaptionRichTextFactory GetCaptionRichTextFactory();

// An icon as the drawer answers it: a bitmap or an alpha mask (or neither).
struct ZCaptionIcon
{
    const ZBitmap* bitmap = nullptr;
    const ZAlphaMask* mask = nullptr;
    bool IsEmpty() const { return bitmap == nullptr && mask == nullptr; }
};

class ZCaptionData
{
public:
    // Bits of the flags.
    static constexpr uint16_t kHasText = 1;
    static constexpr uint16_t kHasIcon = 2;
    static constexpr uint16_t kCustomPainting = 4;
    static constexpr uint16_t kRichText = 8;
    static constexpr uint16_t kOwnsPainter = 16;
    static constexpr uint16_t kExplicitBorderX = 32;
    static constexpr uint16_t kExplicitBorderY = 64;

    // Icon kinds.
    static constexpr int32_t kIconBitmap = 0;
    static constexpr int32_t kIconMask = 1;
    static constexpr int32_t kIconStandard = 2;
    static constexpr int32_t kIconStandardBitmap = 3;
    static constexpr int32_t kIconCallback = 4;

    using TextCallback = void (*)(ZString& text, const ZCaption& caption);
    using IconCallback = const ZBitmap* (*)(const ZCaption& caption, ZDrawer& drawer);
    using PaintCallback = void (*)(const ZCaption& caption, ZDrawer& drawer, const ZRect& rect, uint8_t alpha);

    ZCaptionData();
    ZCaptionData(const ZCaptionData& other);
    ZCaptionData& operator=(const ZCaptionData&) = delete;
    ~ZCaptionData();

    void Reset();
    void SetText(const ZString& text);
    void SetBitmap(const ZBitmap* bitmap);
    // A bitmap the caption data keeps alive (shared with its copies).
    void SetOwnedBitmap(std::shared_ptr<ZBitmap> bitmap);
    void SetIconMask(const ZAlphaMask* mask, int32_t colorIndex);
    void SetStdIcon(int32_t index);
    void SetStdBitmap(int32_t index);
    void SetIconCallback(IconCallback callback);
    void SetTextCallback(TextCallback callback) { textCallback_ = callback; }
    void SetPaintCallback(PaintCallback callback);
    // Owned painters are deleted with the data and cloned into copies; others are shared.
    void SetPainter(ZCaptionPainter* painter, bool owned);
    // Through the rich-text factory (the engine's unless replaced); without one, or for bad markup, throws and leaves
    // the data as it was.
    void SetRichTextFromMarkup(const ZString& markup);
    void SetRichText(std::unique_ptr<ZCaptionRichText> document);
    void SetBorders(int16_t horizontal, int16_t vertical);
    int32_t GetBorderX(ZDrawer& drawer) const;
    int32_t GetBorderY(ZDrawer& drawer) const;

    // Every " # " becomes one blank.
    static ZString PrepareText(const ZString& text);

    void Paint(const ZCaption& caption, ZDrawer& drawer, const ZRect& rect, int32_t alignmentOverride,
               uint8_t alpha) const;
    void MeasureText(const ZCaption& caption, ZDrawer& drawer, int32_t& width, int32_t& height) const;
    int32_t GetHeight(const ZCaption& caption, ZDrawer& drawer) const;
    int32_t GetMinimumWidth(const ZCaption& caption, ZDrawer& drawer) const;
    int32_t GetHeightForWidth(const ZCaption& caption, ZDrawer& drawer, int32_t width, int32_t& widest) const;
    int32_t GetWidthForHeight(const ZCaption& caption, ZDrawer& drawer, int32_t height) const;
    bool CanWrap() const;

    // Reads "stml", "text", "icon", "bitmap", "font", "alignment", "borderx", "bordery" and
    // "spacebetweentextandbitmap" (names and keywords ignoring case).
    void LoadFromXML(ZXMLNode& node);
    // The standard icon names that "icon" values are looked up in (owned by the controls' style).
    static void SetStandardIconNames(const ZString* names, int32_t count);
    // The installed name of a standard icon; empty when none is installed for the index.
    static ZString GetStandardIconName(int32_t index);

    // Fields, in the order of the description.
    uint16_t flags = 0;
    ZString text;
    ZTextFlags textFlags = ZTextFlags::VerticalCentre;
    uint8_t textAlpha = 255;
    int32_t textColorIndex = 0;
    ZColor explicitColor{0xFFFFFFFFu};
    ZFontSlot fontIndex = ZFontSlot::Control;
    ZFitFlags iconFlags = ZFitFlags::Centre;
    uint8_t iconAlpha = 255;
    int32_t iconColorIndex = 1;
    int32_t iconKind = 0;
    const ZBitmap* iconBitmap = nullptr;
    const ZAlphaMask* iconMask = nullptr;
    int32_t iconIndex = 0;
    ZIconPosition iconPosition = ZIconPosition::Left;
    int32_t iconSpacing = 0;
    uint8_t iconMode = 0;
    int16_t borderX = 0;
    int16_t borderY = 0;
    uint8_t contentAlignment = 5;

    TextCallback GetTextCallback() const { return textCallback_; }
    const ZCaptionRichText* GetRichText() const { return richText_.get(); }
    ZCaptionPainter* GetPainter() const { return painter_; }
    ZCaptionIcon GetIcon(const ZCaption& caption, ZDrawer& drawer) const;

private:
    struct Parts;
    Parts Measure(const ZCaption& caption, ZDrawer& drawer) const;
    void PaintIcon(ZDrawer& drawer, const ZCaptionIcon& icon, const ZRect& part, int32_t iconWidth, int32_t iconHeight,
                   uint8_t alpha) const;
    int32_t RichWidthForHeight(ZDrawer& drawer, int32_t height) const;
    void DropPainter();

    TextCallback textCallback_ = nullptr;
    IconCallback iconCallback_ = nullptr;
    PaintCallback paintCallback_ = nullptr;
    ZCaptionPainter* painter_ = nullptr;
    std::unique_ptr<ZCaptionRichText> richText_;
    std::shared_ptr<ZBitmap> ownedBitmap_;
};

// The copy-on-write handle: one pointer to a shared, reference-counted block, or null.
class ZRefHandle
{
public:
    ZRefHandle() = default;
    ZRefHandle(const ZRefHandle& other);
    ZRefHandle& operator=(const ZRefHandle& other);
    virtual ~ZRefHandle();
    // Drops the reference (the last one destroys the block); the handle is empty afterwards.
    void Release() noexcept;
    int32_t GetShareCount() const;

    // The shared block: a reference count and the data of the deriving handle.
    struct Block
    {
        virtual ~Block() = default;
        virtual Block* Copy() const = 0;
        std::atomic<int32_t> count{1};
    };

protected:
    // Without a block, creates one; with a shared one, replaces it by a private copy.
    void MakeUniqueBlock(Block* (*create)());
    Block* block_ = nullptr;
};

class ZCaption : public ZRefHandle
{
public:
    ZCaption() = default;
    ZCaption(const ZString& text, ZTextFlags textFlags);
    ZCaption(const ZFormatter& text, ZTextFlags textFlags);
    static ZCaption ZCaptionFromTextAndIcon(const ZString& text, int32_t standardIcon, ZIconPosition iconPosition);
    // A fresh caption showing the standard icon of the index (arrows and zoom buttons); mode is the icon's drawing
    // mode (0 plain).
    static ZCaption ZCaptionFromStdIcon(int32_t index, uint8_t mode);
    // A fresh caption showing the style's standard bitmap of the index, or a bitmap the caller keeps alive, placed
    // by the picture alignment (ZFitFlags bits).
    static ZCaption ZCaptionFromStdBitmap(int32_t index, uint8_t pictureAlignment);
    static ZCaption ZCaptionFromBitmap(const ZBitmap* bitmap, uint8_t pictureAlignment);
    // A fresh caption that shows and owns a rich-text document already filled (list separators, help texts).
    static ZCaption ZCaptionFromControl(std::unique_ptr<ZCaptionRichText> document);

    // The data for reading (defaults for an empty handle).
    const ZCaptionData& Data() const;
    // Un-shares first: every change goes through here.
    ZCaptionData& Edit();
    void MakeUnique();

    void SetText(const ZString& text);
    // The text callback's result when one is set, else the stored text.
    ZString GetText() const;
    ZCaptionIcon GetIcon(ZDrawer& drawer) const { return Data().GetIcon(*this, drawer); }

    // Alignment override -1: the caption's own content alignment.
    void Paint(ZDrawer& drawer, const ZRect& rect, int32_t alignmentOverride = -1, uint8_t alpha = 255) const
    {
        Data().Paint(*this, drawer, rect, alignmentOverride, alpha);
    }
    void MeasureText(ZDrawer& drawer, int32_t& width, int32_t& height) const
    {
        Data().MeasureText(*this, drawer, width, height);
    }
    int32_t GetHeight(ZDrawer& drawer) const { return Data().GetHeight(*this, drawer); }
    int32_t GetMinimumWidth(ZDrawer& drawer) const { return Data().GetMinimumWidth(*this, drawer); }
    int32_t GetHeightForWidth(ZDrawer& drawer, int32_t width, int32_t& widest) const
    {
        return Data().GetHeightForWidth(*this, drawer, width, widest);
    }
    int32_t GetWidthForHeight(ZDrawer& drawer, int32_t height) const
    {
        return Data().GetWidthForHeight(*this, drawer, height);
    }
    bool CanWrap() const { return Data().CanWrap(); }
    void LoadFromXML(ZXMLNode& node) { Edit().LoadFromXML(node); }
};
