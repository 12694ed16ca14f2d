#pragma once
// A rich-text document: the markup of help texts, menu rows, messages and "stml" captions parsed into an element
// tree (paragraphs of styled runs, rules, rectangles, indicators, images, table rows and list items) that lays
// itself out for a width and paints through ZDrawer.
//
//   ZRichText document;
//   document.SetText("<b>Decay</b> sets the <cgreen>length</cgreen> of the tail.");
//   ZRichTextPaintContext context{&document, &drawer, -1, textColor};
//   document.Layout(context, width, height);
//   document.Paint(context, rect, false);
//
// Markup is outside input: a syntax error throws the XML parser's ZException, tag sets that expand without
// end or tables nested too deeply throw a ZException of their own; what was built before stays. GUI thread only.

#include "library/gui/text/rich/ZRichTextParagraph.h"
#include "library/gui/text/rich/ZRichTextRow.h"
#include "library/gui/text/rich/ZRichTextSizedElement.h"
#include "library/io/xml/ZXMLParser.h"

#include <array>

class ZAlphaMask;
class ZBitmap;
class ZCaptionRichText;

// Where pictures named in the markup come from ("img" with "id" or "number"): the four-character name packed
// into 32 bits (ZRichTextImage::PackIdentifier) or the number. Null when there is no such picture.
class ZRichTextImageSource
{
public:
    virtual ~ZRichTextImageSource() = default;
    virtual const ZBitmap* FindImage(uint32_t identifier) = 0;
};

// A named alias: a recorded sequence of tags.
struct ZRichTextTagSet
{
    struct Tag
    {
        ZString name;
        ZAttributeList attributes;
        bool closing = false;
    };
    ZString name;
    std::vector<std::unique_ptr<Tag>> tags;
};

class ZRichText : public ZRichTextContainer, private ZXMLHandler
{
public:
    // Tag sets replayed inside tag sets deeper than this are not replayed (an alias naming itself stops here).
    static constexpr int32_t kMaxTagSetDepth = 8;
    // One text may replay at most this many tags from its tag sets in all.
    static constexpr int64_t kMaxReplayedTags = 200000;
    // Rows opened inside open rows: autosized cells are measured twice per level, so the depth stays small.
    static constexpr int32_t kMaxTableDepth = 8;

    // The help texts' aliases ("name", "shortcut", "control", "value", "reference", ...).
    static const ZString& GetHelpTagSets();

    ZRichText();
    // Cloned children, the image table and the single-line default; parsing state as in a new document.
    ZRichText(const ZRichText& other);
    ~ZRichText() override;

    // Clears the parsing state and parses the markup, appending what it builds.
    void SetText(const ZString& markup);
    void Clear();

    void SetDefaultSingleLine(bool singleLine) { defaultSingleLine_ = singleLine ? 1 : 0; }
    bool GetDefaultSingleLine() const { return defaultSingleLine_ != 0; }
    ZTextFlags GetDefaultAlignment() const { return defaultAlignment_; }

    // Pictures by identifier: the document's own table first, then its source, or the default source when it
    // has none (neither owned; either may be null). The default serves documents made inside captions.
    void SetImageSource(ZRichTextImageSource* source) { imageSource_ = source; }
    static void SetDefaultImageSource(ZRichTextImageSource* source);
    const ZBitmap* FindImage(uint32_t identifier) const;

    const std::vector<std::unique_ptr<ZRichTextTagSet>>& GetTagSets() const { return tagSets_; }

    // The markup callbacks.
    void OnTag(const ZString& name, const ZAttributeList& attributes, bool closing);
    void OnTextRun(const ZString& text);

    // The document of an "stml" caption (the captions' default factory).
    static std::unique_ptr<ZCaptionRichText> MakeCaptionDocument();

private:
    bool OnElement(const ZString& name, ZAttributeList& attributes, bool closing) override;
    bool OnText(ZString text) override;

    struct ImageSlot
    {
        int32_t identifier = -1;
        const ZBitmap* bitmap = nullptr;
        const ZAlphaMask* mask = nullptr;
    };

    void NewParagraph();
    void StartRun();
    void AddObjectRun(std::unique_ptr<ZRichTextElement> element);
    void BreakParagraph(const ZAttributeList& attributes, bool closing);
    void PushFont(ZFontSlot slot, bool closing);
    void PushColor(int32_t index, bool closing, ZColor explicitColor);
    void PushAlpha(const ZAttributeList& attributes, bool closing);
    void SetAlignment(ZTextFlags value, const ZAttributeList& attributes, bool closing);
    void OpenRow(const ZAttributeList& attributes, bool closing);
    void OpenCell(const ZAttributeList& attributes, bool closing);
    void OpenListItem(const ZAttributeList& attributes, bool closing);
    void CloseRow();
    void ReplayTagSets(const ZString& name, bool closing);
    bool BuiltInTag(const ZString& name, const ZAttributeList& attributes, bool closing);

    std::array<ImageSlot, 64> images_{};
    std::vector<ZFontSlot> fontStack_;
    std::vector<int32_t> colorIndexStack_;
    std::vector<ZColor> colorStack_;
    std::vector<uint8_t> alphaStack_;
    int32_t contrastCounter_ = 0;
    ZRichTextContainer* currentContainer_ = nullptr;
    ZRichTextParagraph* currentParagraph_ = nullptr;
    std::vector<ZRichTextRow*> openRows_;
    ZTextFlags defaultAlignment_ = ZTextFlags::None;
    uint8_t defaultSingleLine_ = 0;
    std::vector<std::unique_ptr<ZRichTextTagSet>> tagSets_;
    ZRichTextTagSet* recording_ = nullptr;
    int32_t replayDepth_ = 0;
    int64_t replayedTags_ = 0;
    ZRichTextImageSource* imageSource_ = nullptr;
};
