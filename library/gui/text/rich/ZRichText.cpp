/*
 * Turns markup into a tree of paragraphs, rows, cells and objects, and wraps such a tree for use
 * as a caption. The parser's callbacks lead to OnTag and OnTextRun, which append at a cursor: the
 * container being filled and its open paragraph. A null container means that a row is open but no
 * cell is, and content arriving then is dropped; a null paragraph means that the next content
 * starts one. Styles live on stacks whose top is stamped on every new run. Tags that are not built
 * in are looked up among the recorded tag sets and replayed through OnTag.
 */
#include "library/gui/text/rich/ZRichText.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/text/ZCaption.h"

#include <algorithm>

namespace
{
// Returns a reference to the one process-wide pointer, so SetDefaultImageSource can assign through
// it and FindImage sees the change at once.
ZRichTextImageSource*& RichDefaultImageSource()
{
    static ZRichTextImageSource* source = nullptr;
    return source;
}

// One shared empty list for calls that need attributes where the markup gave none: the row behind
// a list item and replayed closing tags.
const ZAttributeList& RichNoAttributes()
{
    static const ZAttributeList none;
    return none;
}

// The first attribute of that name, or null.
const ZXMLAttribute* RichFindAttribute(const ZAttributeList& attributes, const char* name)
{
    for (const ZXMLAttribute* a = attributes.GetFirst(); a != nullptr; a = a->next)
    {
        if (a->key.GetName().ToString().EqualsNoCase(ZString(name)))
            return a;
    }
    return nullptr;
}

struct RichFontTag
{
    const char* name;
    int32_t index;  // the font slot, colour index or alignment
};
// A name listed here is tested before the tag sets, so an alias of the same name is never
// replayed. "normal" pushes slot 0 like any other font tag; it does not pop the stack.
const RichFontTag kRichFontTags[] = {{"b", 1},  {"i", 2},  {"s", 3},  {"l1", 4},
                                     {"l2", 5}, {"l3", 6}, {"l4", 7}, {"normal", 0}};
const RichFontTag kRichColorTags[] = {{"cd", 0}, {"cred", 2}, {"cgreen", 3}, {"cblue", 4}};
// The index is cast straight to ZTextFlags and later combined with SingleLine, so these numbers
// must match the alignment values of that enum.
const RichFontTag kRichAlignTags[] = {{"left", 0}, {"center", 1}, {"right", 2}, {"justify", 3}};
}  // namespace

// SetText drops all tag sets before it parses, so this string has to stand in front of the help
// text in the same markup; parsing it in a call of its own has no effect on the next text.
// "shortcut" starts a paragraph of its own, "shortcutnop" stays in the current one.
const ZString& ZRichText::GetHelpTagSets()
{
    static const ZString sets(
        "<tagset name=\"name\"><l1><cred></tagset><tagset name=\"shortcut\"><p><cgreen></tagset><tagset "
        "name=\"shortcutnop\"><cgreen></tagset><tagset name=\"control\"><cgreen></tagset><tagset "
        "name=\"value\"><cgreen></tagset><tagset name=\"reference\"><cred><i></tagset><tagset "
        "name=\"symbol\"><cgreen></tagset><tagset name=\"example\"><i></tagset><tagset "
        "name=\"range\"><cgreen></tagset><tagset name=\"module\"><b><cred></tagset>");
    return sets;
}

ZRichText::ZRichText() { Clear(); }

// The base class clones the children. The cursor pointers and the tag sets are not taken over:
// they would refer to the other document's tree, so Clear points the cursor at this object
// instead.
ZRichText::ZRichText(const ZRichText& other) : ZRichTextContainer(other)
{
    images_ = other.images_;
    defaultSingleLine_ = other.defaultSingleLine_;
    imageSource_ = other.imageSource_;
    Clear();
}

ZRichText::~ZRichText() = default;

// Resets the parsing state only; the children, the image table, the image source and the
// single-line default stay. Each style stack gets one base entry, which closing tags never pop,
// because StartRun reads the top without a check.
void ZRichText::Clear()
{
    fontStack_.assign(1, ZFontSlot::Control);
    colorIndexStack_.assign(1, -1);
    colorStack_.assign(1, ZColor(0u));
    alphaStack_.assign(1, 255);
    contrastCounter_ = 0;
    currentContainer_ = this;
    currentParagraph_ = nullptr;
    recording_ = nullptr;
    defaultAlignment_ = ZTextFlags::None;
    tagSets_.clear();
    replayDepth_ = 0;
    replayedTags_ = 0;
}

// The children are not removed first, so a second call adds its elements after those of the first.
void ZRichText::SetText(const ZString& markup)
{
    Clear();
    // Running out of memory on a huge text reaches the caller as a ZException, like every markup error.
    ZXMLReadGuard(
        [&]
        {
            ZXMLTokenizer tokenizer(markup);
            tokenizer.SetTextAsWritten(true);
            ZXMLParser::Parse(*this, tokenizer);
        });
}

const ZBitmap* ZRichText::FindImage(uint32_t identifier) const
{
    for (const ImageSlot& slot : images_)
    {
        // Unused slots hold -1. Without this test a request for 0xFFFFFFFF would match the first
        // unused slot and return its null bitmap instead of asking the source.
        if (slot.identifier != -1 && uint32_t(slot.identifier) == identifier)
            return slot.bitmap;
    }
    ZRichTextImageSource* source = imageSource_ != nullptr ? imageSource_ : RichDefaultImageSource();
    return source != nullptr ? source->FindImage(identifier) : nullptr;
}

void ZRichText::SetDefaultImageSource(ZRichTextImageSource* source) { RichDefaultImageSource() = source; }

bool ZRichText::OnElement(const ZString& name, ZAttributeList& attributes, bool closing)
{
    OnTag(name, attributes, closing);
    return false;
}

bool ZRichText::OnText(ZString text)
{
    OnTextRun(text);
    return false;
}

// ---- Building ----

void ZRichText::NewParagraph()
{
    auto paragraph = std::make_unique<ZRichTextParagraph>();
    paragraph->flags = defaultAlignment_ | (defaultSingleLine_ != 0 ? ZTextFlags::SingleLine : ZTextFlags::None);
    paragraph->runs.emplace_back();
    // Has to be set before StartRun, which would otherwise call back here without end. The raw
    // pointer stays valid because the container's unique_ptr keeps the paragraph at its address.
    currentParagraph_ = paragraph.get();
    currentContainer_->children.push_back(std::move(paragraph));
    StartRun();
}

// Makes the last run one that is empty and carries the current styles. An empty last run is
// restyled rather than left behind, so "<b><i>x" gives a single run in slot 2, while "a<b>b" gives
// two runs. With no open paragraph it starts one, so a style tag after a closed paragraph already
// opens the next.
void ZRichText::StartRun()
{
    if (currentParagraph_ == nullptr)
    {
        NewParagraph();
        return;
    }
    std::vector<ZRichTextRun>& runs = currentParagraph_->runs;
    if (runs.empty() || !runs.back().text.IsEmpty())
        runs.emplace_back();
    ZRichTextRun& run = runs.back();
    run.fontIndex = fontStack_.back();
    run.colorIndex = colorIndexStack_.back();
    run.explicitColor = colorStack_.back();
    run.alpha = alphaStack_.back();
    run.contrast = contrastCounter_ > 0;
}

// An inline object takes a run of its own, with a single space as its text. The space makes the
// run count as filled, so the second StartRun opens a fresh run and following text cannot join the
// object's.
void ZRichText::AddObjectRun(std::unique_ptr<ZRichTextElement> element)
{
    if (currentContainer_ == nullptr)
        return;
    StartRun();
    ZRichTextRun& run = currentParagraph_->runs.back();
    run.text = ZString(" ");
    run.object = std::move(element);
    StartRun();
}

// A closing tag only forgets the paragraph; the next text or style tag then starts one with the
// default flags. An opening tag starts a new paragraph even when the current one is still empty,
// which is how the header tags make a gap.
void ZRichText::BreakParagraph(const ZAttributeList& attributes, bool closing)
{
    if (closing)
    {
        currentParagraph_ = nullptr;
        return;
    }
    if (currentContainer_ == nullptr)
        return;
    NewParagraph();
    currentParagraph_->ReadAttributes(attributes);
}

// The slot matters only when opening. A closing tag pops whatever is on top, whichever font tag
// pushed it, so "<b>x</i>" also ends the bold run. Surplus closing tags stop at the base entry.
void ZRichText::PushFont(ZFontSlot slot, bool closing)
{
    if (!closing)
        fontStack_.push_back(slot);
    else if (fontStack_.size() > 1)
        fontStack_.pop_back();
    if (currentContainer_ != nullptr)
        StartRun();
}

// The index and the explicit colour are pushed and popped together, so both stacks keep the same
// depth and testing one of them is enough.
void ZRichText::PushColor(int32_t index, bool closing, ZColor explicitColor)
{
    if (!closing)
    {
        colorIndexStack_.push_back(index);
        colorStack_.push_back(explicitColor);
    }
    else if (colorIndexStack_.size() > 1)
    {
        colorIndexStack_.pop_back();
        colorStack_.pop_back();
    }
    if (currentContainer_ != nullptr)
        StartRun();
}

void ZRichText::PushAlpha(const ZAttributeList& attributes, bool closing)
{
    if (!closing)
    {
        const ZXMLAttribute* value = RichFindAttribute(attributes, "value");
        // The new alpha replaces the outer one and is not multiplied with it. The cast keeps the
        // low 8 bits: 128 stays 128, 256 becomes 0.
        alphaStack_.push_back(value != nullptr ? uint8_t(value->value.ToInt32()) : uint8_t(255));
    }
    else if (alphaStack_.size() > 1)
    {
        alphaStack_.pop_back();
    }
    if (currentContainer_ != nullptr)
        StartRun();
}

// The value becomes the default for every later paragraph, and the closing tag ends the paragraph
// without restoring the earlier default. Between a row and its cell just the default changes, so
// the next cell's paragraphs take it.
void ZRichText::SetAlignment(ZTextFlags value, const ZAttributeList& attributes, bool closing)
{
    if (closing)
    {
        currentParagraph_ = nullptr;
        return;
    }
    defaultAlignment_ = value;
    if (currentContainer_ != nullptr)
        BreakParagraph(attributes, false);
}

// Needs at least one open row. Filling resumes in the last cell of the enclosing row, or in the
// document itself when the outermost row was closed.
void ZRichText::CloseRow()
{
    openRows_.pop_back();
    currentContainer_ = this;
    if (!openRows_.empty())
    {
        ZRichTextRow* row = openRows_.back();
        currentContainer_ = row->cells.empty() ? nullptr : row->cells.back().get();
    }
    currentParagraph_ = nullptr;
}

void ZRichText::OpenRow(const ZAttributeList& attributes, bool closing)
{
    if (closing)
    {
        if (!openRows_.empty())
            CloseRow();
        return;
    }
    // Between a row and its first cell there is nothing to hold a row: the tag is ignored.
    if (currentContainer_ == nullptr)
        return;
    // Checked before anything is added, so the ninth nested row throws and leaves the tree and the
    // cursor as they were.
    if (int32_t(openRows_.size()) >= kMaxTableDepth)
        throw ZException("The rich text nests tables or lists more than 8 deep.");
    auto row = std::make_unique<ZRichTextRow>();
    row->ReadAttributes(attributes);
    openRows_.push_back(row.get());
    currentContainer_->children.push_back(std::move(row));
    // From here until the first cell opens there is no place for content: text, objects and nested
    // rows are ignored, while style tags still change their stacks.
    currentContainer_ = nullptr;
    currentParagraph_ = nullptr;
}

// Works on the innermost open row and is ignored without one. An opening tag needs no closing tag
// before it: it simply moves the cursor to a new cell. After a closing tag the row stays open with
// no container, as it was before its first cell.
void ZRichText::OpenCell(const ZAttributeList& attributes, bool closing)
{
    if (openRows_.empty())
        return;
    ZRichTextRow* row = openRows_.back();
    if (closing)
    {
        if (!row->cells.empty())
        {
            currentContainer_ = nullptr;
            currentParagraph_ = nullptr;
        }
        return;
    }
    auto cell = std::make_unique<ZRichTextCell>();
    cell->ReadAttributes(attributes);
    currentContainer_ = cell.get();
    row->cells.push_back(std::move(cell));
    currentParagraph_ = nullptr;
}

// A list item is a row of two cells, a self-sizing one with the bullet icon and one that receives
// the content. It therefore counts towards the table depth limit, and its closing tag closes the
// row directly. Without an open row that closing tag throws, whereas a stray closing "tr" is
// ignored.
void ZRichText::OpenListItem(const ZAttributeList& attributes, bool closing)
{
    if (closing)
    {
        if (openRows_.empty())
            throw ZException("Index out of range.");
        CloseRow();
        return;
    }
    if (currentContainer_ == nullptr)
        return;
    const ZXMLAttribute* sizeAttribute = RichFindAttribute(attributes, "size");
    // Size 1 gives "bullet1", 2 or no attribute "bullet2", and every other number "bullet3".
    const int32_t size = sizeAttribute != nullptr ? richtext::ParseDecimal(sizeAttribute->value.ToString()) : 2;
    OpenRow(RichNoAttributes(), false);
    ZRichTextRow* row = openRows_.back();

    auto bulletCell = std::make_unique<ZRichTextCell>();
    bulletCell->autosize = 1;
    bulletCell->valign = 1;
    auto bullet = std::make_unique<ZRichTextImage>();
    bullet->kind = ZRichTextImage::kStdIcon;
    bullet->valign = 1;
    bullet->identifier = uint32_t(ZRichTextImage::StdIconIndex(size == 1   ? ZString("bullet1")
                                                               : size == 2 ? ZString("bullet2")
                                                                           : ZString("bullet3")));
    bulletCell->children.push_back(std::move(bullet));
    row->cells.push_back(std::move(bulletCell));

    auto content = std::make_unique<ZRichTextCell>();
    currentContainer_ = content.get();
    row->cells.push_back(std::move(content));
    currentParagraph_ = nullptr;
}

void ZRichText::OnTextRun(const ZString& text)
{
    if (currentContainer_ == nullptr)
        return;
    if (currentParagraph_ == nullptr)
        NewParagraph();
    std::vector<ZRichTextRun>& runs = currentParagraph_->runs;
    ZString piece = text;
    // Leading blanks go only while the paragraph holds nothing yet. Style tags before the text do
    // not disturb this, since StartRun reuses the empty first run. Blanks after an object or an
    // earlier run are kept, as they separate words.
    if (runs.size() == 1 && runs[0].text.IsEmpty())
        piece.TrimLeft();
    runs.back().text += piece;
}

// ---- Tags ----

void ZRichText::OnTag(const ZString& name, const ZAttributeList& attributes, bool closing)
{
    // Tested before the recording check: otherwise the closing tag would itself be recorded and
    // the recording would never end. An opening tag during a recording starts another set.
    if (name.EqualsNoCase("tagset"))
    {
        if (closing)
        {
            recording_ = nullptr;
            return;
        }
        auto set = std::make_unique<ZRichTextTagSet>();
        if (const ZXMLAttribute* setName = RichFindAttribute(attributes, "name"))
            set->name = setName->value.ToString();
        recording_ = set.get();
        tagSets_.push_back(std::move(set));
        return;
    }
    // Recorded tags have no effect on the document now; they act when the set's name is met as a
    // tag.
    if (recording_ != nullptr)
    {
        auto tag = std::make_unique<ZRichTextTagSet::Tag>();
        tag->name = name;
        tag->attributes.CopyFrom(attributes);
        tag->closing = closing;
        recording_->tags.push_back(std::move(tag));
        return;
    }
    if (!BuiltInTag(name, attributes, closing))
        ReplayTagSets(name, closing);
}

// Returns true when the name was handled, even if the tag did nothing because no container was
// open. False sends the name on to the tag sets.
bool ZRichText::BuiltInTag(const ZString& name, const ZAttributeList& attributes, bool closing)
{
    for (const RichFontTag& tag : kRichFontTags)
    {
        if (name.EqualsNoCase(ZString(tag.name)))
        {
            PushFont(ZFontSlot(tag.index), closing);
            return true;
        }
    }
    for (const RichFontTag& tag : kRichColorTags)
    {
        if (name.EqualsNoCase(ZString(tag.name)))
        {
            PushColor(tag.index, closing, ZColor(0u));
            return true;
        }
    }
    if (name.EqualsNoCase("c"))
    {
        if (closing)
        {
            PushColor(0, true, ZColor(0u));
            return true;
        }
        richtext::ForEachAttribute(attributes,
                                   [&](const ZString& attribute, const ZString& value)
                                   {
                                       if (attribute.EqualsNoCase("color"))
                                           PushColor(0, false, richtext::ParseHexColor(value));
                                   });
        return true;
    }
    if (name.EqualsNoCase("ci"))
    {
        // Openings are counted, so after two of them contrast stays on until both are closed.
        contrastCounter_ += closing ? -1 : 1;
        if (currentContainer_ != nullptr)
            StartRun();
        return true;
    }
    if (name.EqualsNoCase("alpha"))
    {
        PushAlpha(attributes, closing);
        return true;
    }
    for (const RichFontTag& tag : kRichAlignTags)
    {
        if (name.EqualsNoCase(ZString(tag.name)))
        {
            SetAlignment(ZTextFlags(tag.index), attributes, closing);
            return true;
        }
    }
    if (name.EqualsNoCase("p"))
    {
        BreakParagraph(attributes, closing);
        return true;
    }
    const bool header1 = name.EqualsNoCase("header1");
    if (header1 || name.EqualsNoCase("header2"))
    {
        if (!closing)
        {
            if (currentParagraph_ != nullptr)
            {
                // The first break leaves an empty paragraph as a gap and the second starts the
                // heading. At the start of a text or cell no paragraph is open, so there is no
                // gap.
                BreakParagraph(attributes, false);
                BreakParagraph(attributes, false);
            }
            PushFont(header1 ? ZFontSlot::Large1 : ZFontSlot::Large2, false);
        }
        else
        {
            // The slot is ignored when closing; this pops the heading's font before the two
            // breaks, so the gap and the following text are already in the outer font.
            PushFont(ZFontSlot::Normal, true);
            BreakParagraph(attributes, false);
            BreakParagraph(attributes, false);
        }
        return true;
    }
    if (name.EqualsNoCase("tr"))
    {
        OpenRow(attributes, closing);
        return true;
    }
    if (name.EqualsNoCase("td"))
    {
        OpenCell(attributes, closing);
        return true;
    }
    if (name.EqualsNoCase("li"))
    {
        OpenListItem(attributes, closing);
        return true;
    }
    if (name.EqualsNoCase("spacer"))
    {
        // Goes through OnTextRun, so at the start of a paragraph the space is trimmed away again.
        OnTextRun(ZString(" "));
        return true;
    }
    if (closing)
        return false;  // the closing forms of the block tags below are aliases' business
    if (name.EqualsNoCase("img"))
    {
        if (currentContainer_ != nullptr)
        {
            auto image = std::make_unique<ZRichTextImage>();
            // The run takes ownership of the image, so a raw pointer is kept to read the
            // attributes afterwards.
            ZRichTextImage* raw = image.get();
            AddObjectRun(std::move(image));
            raw->ReadAttributes(attributes);
        }
        return true;
    }
    if (name.EqualsNoCase("hline"))
    {
        if (currentContainer_ != nullptr)
        {
            auto line = std::make_unique<ZRichTextHLine>();
            line->ReadAttributes(attributes);
            currentContainer_->children.push_back(std::move(line));
            // Text after the rule must start a new paragraph; with the old one still open it would
            // be added above the rule.
            currentParagraph_ = nullptr;
        }
        return true;
    }
    if (name.EqualsNoCase("rectangle"))
    {
        if (currentContainer_ != nullptr)
        {
            auto rectangle = std::make_unique<ZRichTextRectangle>();
            rectangle->ReadAttributes(attributes);
            // The current paragraph stays open, so text that follows joins the paragraph standing
            // before the rectangle. The same holds for the indicator below.
            currentContainer_->children.push_back(std::move(rectangle));
        }
        return true;
    }
    if (name.EqualsNoCase("indicator"))
    {
        if (currentContainer_ != nullptr)
        {
            auto indicator = std::make_unique<ZRichTextIndicator>();
            indicator->ReadAttributes(attributes);
            currentContainer_->children.push_back(std::move(indicator));
        }
        return true;
    }
    return false;
}

// An opening alias replays its tags in order, with their attributes. A closing one walks them
// backwards, closes each opening tag and skips recorded closing tags: for "reference", recorded as
// cred then i, it closes i first and then cred. When several sets share the name, all are replayed
// in the order they were defined.
void ZRichText::ReplayTagSets(const ZString& name, bool closing)
{
    // An alias reaching itself, directly or through others, stops at the depth limit.
    if (replayDepth_ >= kMaxTagSetDepth)
        return;
    ++replayDepth_;
    // Restores the depth on every way out, including when a nested OnTag throws.
    struct DepthGuard
    {
        int32_t& depth;
        ~DepthGuard() { --depth; }
    } guard{replayDepth_};
    // Replaying may define new tag sets (a recorded "tagset" tag): walk by index over the sets as they stand.
    const size_t setCount = tagSets_.size();
    for (size_t s = 0; s < setCount; ++s)
    {
        ZRichTextTagSet* set = tagSets_[s].get();
        if (!set->name.EqualsNoCase(name))
            continue;
        const size_t tagCount = set->tags.size();
        for (size_t k = 0; k < tagCount; ++k)
        {
            const ZRichTextTagSet::Tag& tag = *set->tags[closing ? tagCount - 1 - k : k];
            if (closing && tag.closing)
                continue;
            // The depth limit alone does not bound the work: a set that names itself 10 times
            // would replay 10 + 100 + ... + 10^8 tags within 8 levels. The count runs over the
            // whole text and is reset by Clear.
            if (++replayedTags_ > kMaxReplayedTags)
                throw ZException("The rich text's tag sets expand to more than 200000 tags.");
            OnTag(tag.name, closing ? RichNoAttributes() : tag.attributes, closing || tag.closing);
        }
    }
}

// ---- Captions ----

namespace
{
// Adapts a document to the caption interface. The held document never parses markup itself, so its
// cursor never points into the children that SetMarkup replaces. It is given no image source, so
// its pictures come from the default one.
class ZRichTextCaptionDocument : public ZCaptionRichText
{
public:
    ZRichTextCaptionDocument() = default;
    explicit ZRichTextCaptionDocument(const ZRichText& document) : document_(document) {}

    std::unique_ptr<ZCaptionRichText> Clone() const override
    {
        return std::make_unique<ZRichTextCaptionDocument>(document_);
    }
    void SetSingleLine(bool singleLine) override { document_.SetDefaultSingleLine(singleLine); }
    void SetMarkup(const ZString& markup) override
    {
        // A fresh document, taken only when the whole text parses.
        ZRichText parsed;
        parsed.SetDefaultSingleLine(document_.GetDefaultSingleLine());
        parsed.SetText(markup);
        document_.children = std::move(parsed.children);
    }
    bool CanWrap() const override { return document_.IsMultiLine(); }
    int32_t GetHeightForWidth(ZDrawer& drawer, ZFontSlot fontIndex, int32_t width, int32_t& widest) override
    {
        ZRichTextPaintContext context = MakeContext(drawer, fontIndex, ZColor(0xFF000000u));
        return document_.Measure(context, width, widest);
    }
    int32_t GetNaturalHeight(ZDrawer& drawer, ZFontSlot fontIndex) override
    {
        ZRichTextPaintContext context = MakeContext(drawer, fontIndex, ZColor(0xFF000000u));
        return document_.GetNaturalHeight(context);
    }
    int32_t GetMinimumWidth(ZDrawer& drawer, ZFontSlot fontIndex) override
    {
        ZRichTextPaintContext context = MakeContext(drawer, fontIndex, ZColor(0xFF000000u));
        return document_.GetMinWidth(context);
    }
    int32_t GetUnlimitedWidth(ZDrawer& drawer, ZFontSlot fontIndex) override
    {
        ZRichTextPaintContext context = MakeContext(drawer, fontIndex, ZColor(0xFF000000u));
        int32_t needed = 0;
        // Without a width limit the widest line comes back through the last argument; the returned
        // height is not needed.
        document_.Measure(context, ZRichTextElement::kUnlimited, needed);
        return needed;
    }
    void Paint(ZDrawer& drawer, const ZRect& box, ZFontSlot fontIndex, ZColor color) override
    {
        ZRichTextPaintContext context = MakeContext(drawer, fontIndex, color);
        // Painting places children by the heights that Layout stored, so Layout has to run first,
        // for this very box. Box edges are inclusive, hence the + 1: left 10 and right 19 are 10
        // pixels. The sums are done in 64 bits because extreme edges would overflow 32.
        document_.Layout(context, richtext::Clamp32(int64_t(box.right) - box.left + 1),
                         richtext::Clamp32(int64_t(box.bottom) - box.top + 1));
        document_.Paint(context, box, false);
    }

private:
    ZRichTextPaintContext MakeContext(ZDrawer& drawer, ZFontSlot fontIndex, ZColor color)
    {
        // The context points to the held document and the drawer, so it must not outlive the call
        // it was made for.
        return ZRichTextPaintContext{&document_, &drawer, fontIndex, color};
    }

    ZRichText document_;
};

}  // namespace

std::unique_ptr<ZCaptionRichText> ZRichText::MakeCaptionDocument()
{
    return std::make_unique<ZRichTextCaptionDocument>();
}
