/*
 * Breaks XML text into tokens, reports tags and character data to a handler, and loads whole
 * documents into a node tree. The tokenizer holds one decoded line and a position in it; its
 * reading methods first make sure that line still has characters left, and they build longer
 * results in one shared scratch buffer. The event parser alternates between text up to the next
 * '<' and the markup after it, and the tree builder is a handler that follows these events with a
 * pointer to the open element. The loaders at the end take another path: they gather all the bytes
 * first and pass them to ZXMLTextReader, so they use neither the tokenizer nor the event parser.
 */
#include "library/io/xml/ZXMLParser.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/text/ZTextCodec.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLEntityTable.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/io/xml/ZXMLTextReader.h"

namespace
{
// The detail must contain '{0}', which the formatter replaces with the argument.
[[noreturn]] void ThrowInvalid(const ZString& detail, const ZString& argument)
{
    ZFormatter formatter("Invalid file contents. "_zs + detail);
    formatter.AppendString(argument);
    throw ZExceptionFromFormatter(ZString(), formatter, kErrorInvalidData);
}

[[noreturn]] void ThrowInvalid(const ZString& detail, char16_t argument)
{
    ThrowInvalid(detail, ZString(&argument, 1));
}

[[noreturn]] void ThrowNoEndingDelimiter()
{
    throw ZException("Invalid file contents. No ending delimiter found.", kErrorInvalidData);
}

// The character that a message shows for what was found: itself, or a space for a word character
// or the end of the input (both reported as 0).
char16_t Shown(char16_t c) { return c == 0 ? u' ' : c; }
}

// ---- ZXMLTokenizer ----

struct ZXMLTokenizer::LineSource
{
    LineSource(ZStream& source, const ZTextCodec& textCodec) : reader(source, kReaderBytes), codec(&textCodec) {}

    ZByteReader reader;
    // Held by pointer so that SetCodec can swap it in the middle of a document; the codec must
    // outlive its use here.
    const ZTextCodec* codec;
};

namespace
{
// Only the characters in the list below are tokens, so '?', '-', '[' and the apostrophe count as
// word characters. That is why "?xml" arrives as one word, which ParseOpeningTag relies on to
// recognise a declaration.
void FillClasses(uint8_t* classes)
{
    for (int c = 0; c < 256; ++c)
        classes[c] = c <= 32 ? ZXMLTokenizer::kSkippedChar : ZXMLTokenizer::kWordChar;
    for (const char c : {'!', '/', '<', '=', '>', '"'})
        classes[static_cast<unsigned char>(c)] = ZXMLTokenizer::kTokenChar;
}
}

// Nothing is read yet. The default length 0 and position 1 make the current line look used up, so
// the first EnsureLine call fetches the first line.
ZXMLTokenizer::ZXMLTokenizer(ZStream& source, const ZTextCodec& codec)
    : source_(std::make_unique<LineSource>(source, codec))
{
    FillClasses(classes_);
}

// Position 0 makes the text the current line at once. As there is no source, EnsureLine sets the
// end flag as soon as that line is used up.
ZXMLTokenizer::ZXMLTokenizer(const ZString& text) : line_(text), position_(0)
{
    FillClasses(classes_);
    UseLine();
}

ZXMLTokenizer::~ZXMLTokenizer() = default;

void ZXMLTokenizer::SetCodec(const ZTextCodec& codec)
{
    if (source_ != nullptr)
        source_->codec = &codec;
}

// Must follow every change of line_, because chars_ and length_ describe its buffer and would
// otherwise be stale.
void ZXMLTokenizer::UseLine()
{
    length_ = line_.Length();
    if (length_ == 0)
    {
        // Keeps chars_[0] readable as 0, the terminator that the scanning loops expect on an empty
        // line too.
        chars_ = u"";
        return;
    }
    if (line_.IsLiteral())
        line_.MakeWritable();
    chars_ = line_.WideText();
}

bool ZXMLTokenizer::EnsureLine()
{
    // A position equal to length_ is still on the line, at its terminator; only length_ + 1 means
    // used up. An empty line therefore counts as a current line with just a terminator, and its
    // line end is still seen as whitespace.
    while (position_ > length_)
    {
        // The end flag is tested first, so no further read is tried once the input has ended.
        if (end_ || source_ == nullptr || !source_->codec->ReadLine(source_->reader, line_))
        {
            end_ = true;
            return false;
        }
        position_ = 0;
        UseLine();
    }
    return true;
}

bool ZXMLTokenizer::SkipSkipped(bool& skippedAny)
{
    for (;;)
    {
        if (!EnsureLine())
            return false;
        // The terminator at position_ == length_ is 0: a skipped character like a line end.
        while (position_ <= length_ && ClassOf(chars_[position_]) == kSkippedChar)
        {
            ++position_;
            skippedAny = true;
        }
        // Otherwise the terminator was passed as well, and the next round fetches another line.
        // Blank lines are crossed this way.
        if (position_ <= length_)
            return true;
    }
}

bool ZXMLTokenizer::SkipSkipped()
{
    bool skippedAny = false;
    return SkipSkipped(skippedAny);
}

ZString ZXMLTokenizer::NextToken()
{
    if (!SkipSkipped())
        return ZString();
    const char16_t c = chars_[position_];
    if (ClassOf(c) == kTokenChar)
    {
        ++position_;
        return ZString(&c, 1);
    }
    const int32_t start = position_;
    while (position_ < length_ && ClassOf(chars_[position_]) == kWordChar)
        ++position_;
    ZString word(chars_ + start, position_ - start);
    // Takes one separator along with the word. At the end of a line that is the terminator, which
    // leaves the line used up. For `a b="1"` the first call returns "a" and moves past the space;
    // the second returns "b" and leaves '=' unread.
    if (ClassOf(chars_[position_]) == kSkippedChar)
        ++position_;
    return word;
}

char16_t ZXMLTokenizer::NextPunctuation()
{
    // Leading whitespace is consumed even when the result is 0. Callers that must tell a word from
    // the end of the input have to look further, as ParseOpeningTag does with its empty name.
    if (!SkipSkipped())
        return 0;
    const char16_t c = chars_[position_];
    if (ClassOf(c) != kTokenChar)
        return 0;
    ++position_;
    return c;
}

ZString ZXMLTokenizer::ReadText(char16_t delimiter)
{
    return textAsWritten_ ? ReadExact(delimiter, false, true) : ReadNormalised(delimiter, false);
}

ZString ZXMLTokenizer::ReadExact(char16_t delimiter, bool throwAtEnd, bool joinWithLineFeed)
{
    scratch_.clear();
    // With no input left at the start the result is empty even when throwAtEnd is set; the
    // exception is for input that runs out after reading has begun.
    if (!EnsureLine())
        return ZString();
    for (;;)
    {
        const int32_t start = position_;
        while (position_ < length_ && chars_[position_] != delimiter)
            ++position_;
        scratch_.append(chars_ + start, static_cast<size_t>(position_ - start));
        if (position_ < length_)
        {
            ++position_;
            break;
        }
        // Marks the line as used up, terminator included, so that EnsureLine fetches the next one.
        // The lines "ab" and "cd<" read up to '<' give "abcd", or "ab", a line feed and "cd" when
        // joined with line feeds.
        position_ = length_ + 1;
        if (!EnsureLine())
        {
            if (throwAtEnd)
                ThrowNoEndingDelimiter();
            break;
        }
        if (joinWithLineFeed)
            scratch_.push_back(u'\n');
    }
    return ZString(scratch_.data(), static_cast<int32_t>(scratch_.size()));
}

// Folds whitespace without trimming it: "  a   b <" read up to '<' gives " a b ", with one space
// kept at each end. Whitespace that runs into the end of the input is dropped instead, so a
// document's trailing blank lines yield empty text.
ZString ZXMLTokenizer::ReadNormalised(char16_t delimiter, bool throwAtEnd)
{
    scratch_.clear();
    // A used-up line is replaced first; that line change is not whitespace.
    if (!EnsureLine())
        return ZString();
    for (;;)
    {
        bool skipped = false;
        if (!SkipSkipped(skipped))
        {
            if (throwAtEnd)
                ThrowNoEndingDelimiter();
            break;
        }
        if (chars_[position_] == delimiter)
        {
            ++position_;
            if (skipped)
                scratch_.push_back(u' ');
            break;
        }
        const int32_t start = position_;
        // Compares with the delimiter rather than the character classes, so other token
        // characters, such as a quotation mark in running text, stay part of the word.
        while (position_ < length_ && chars_[position_] > 32 && chars_[position_] != delimiter)
            ++position_;
        if (skipped || !scratch_.empty())
            scratch_.push_back(u' ');
        scratch_.append(chars_ + start, static_cast<size_t>(position_ - start));
        if (position_ < length_ && chars_[position_] == delimiter)
        {
            ++position_;
            break;
        }
    }
    return ZString(scratch_.data(), static_cast<int32_t>(scratch_.size()));
}

ZString ZXMLTokenizer::ReadUntil(char16_t delimiter, bool normalise)
{
    return normalise ? ReadNormalised(delimiter, true) : ReadExact(delimiter, true, false);
}

// Scans one run of non-blank characters at a time, so a match has to lie within a single run and
// cannot cross a space or line end. For "a  b]]> c" and the terminator "]]>" the result is "a b"
// and the position stops at the space before "c".
ZString ZXMLTokenizer::ReadUntilText(const ZString& terminator)
{
    scratch_.clear();
    if (!EnsureLine())
        return ZString();
    const int32_t n = terminator.Length();
    for (;;)
    {
        if (!SkipSkipped())
            ThrowNoEndingDelimiter();
        const int32_t start = position_;
        while (position_ < length_ && chars_[position_] > 32)
            ++position_;
        int32_t found = -1;
        for (int32_t i = start; i + n <= position_ && found < 0; ++i)
        {
            int32_t k = 0;
            while (k < n && LowerAscii(chars_[i + k]) == LowerAscii(terminator.At(k)))
                ++k;
            if (k == n)
                found = i;
        }
        const int32_t wordEnd = found >= 0 ? found : position_;
        // A terminator that starts its word adds nothing, which avoids a trailing space in the
        // result.
        if (wordEnd > start)
        {
            if (!scratch_.empty())
                scratch_.push_back(u' ');
            scratch_.append(chars_ + start, static_cast<size_t>(wordEnd - start));
        }
        if (found >= 0)
        {
            // Goes back to just after the terminator, because the scan above may have run on into
            // markup that follows it without a space.
            position_ = found + n;
            break;
        }
    }
    return ZString(scratch_.data(), static_cast<int32_t>(scratch_.size()));
}

// ---- ZXMLParser ----

namespace
{
// An opening tag after its '<': reads name and attributes and reports it. True when the handler ended
// the parse.
bool ParseOpeningTag(ZXMLHandler& handler, ZXMLTokenizer& tokenizer, const ZXMLEntityTable& table)
{
    const ZString name = tokenizer.NextToken();
    // Parse comes here only when no token character follows the '<', so an empty name means that
    // the input has ended.
    if (name.IsEmpty())
        ThrowInvalid("No element name found. '{0}'", u' ');

    ZAttributeList attributes;  // whatever the handler leaves here is destroyed with it
    bool closing = false;
    for (;;)
    {
        if (!tokenizer.SkipSkipped())
            ThrowInvalid("Invalid character found where attribute was expected. '{0}'", u' ');
        const char16_t e = tokenizer.Peek();
        // Only '>' or '/' followed by '>' may stand where an attribute name is expected.
        // NextPunctuation skips blanks, so "/ >" is accepted as well.
        if (tokenizer.ClassOf(e) == ZXMLTokenizer::kTokenChar)
        {
            tokenizer.Consume();
            if (e == u'>')
                break;
            if (e == u'/')
            {
                const char16_t next = tokenizer.NextPunctuation();
                if (next != u'>')
                    ThrowInvalid("Invalid element finishing sequence. '{0}'", Shown(next));
                closing = true;
                break;
            }
            ThrowInvalid("Special character found where attribute was expected. '{0}'", e);
        }

        const ZString attributeName = tokenizer.NextToken();
        // In `<?xml version="1.0"?>` the '?' after the closing quote is a word of its own, since
        // '>' is a token; it ends the tag in the way '/' does.
        if (attributeName == ZString("?"))
        {
            const char16_t next = tokenizer.NextPunctuation();
            if (next != u'>')
                ThrowInvalid("Invalid special element sequence. '{0}'", Shown(next));
            closing = true;
            break;
        }
        if (!tokenizer.SkipSkipped())
            ThrowInvalid("Invalid character found where attribute was expected. '{0}'", u' ');
        const char16_t equals = tokenizer.Peek();
        // Each attribute needs a value: `<a b>` is refused with '>' in the message, and `<a b
        // c="1">` with a space, because a word character is not shown.
        if (equals != u'=')
        {
            const bool isToken = tokenizer.ClassOf(equals) == ZXMLTokenizer::kTokenChar;
            ThrowInvalid("Invalid character found where attribute was expected. '{0}'", isToken ? equals : u' ');
        }
        tokenizer.Consume();

        if (!tokenizer.SkipSkipped())
            ThrowInvalid("Invalid character found where attribute was expected. '{0}'", u' ');
        ZString value;
        const char16_t first = tokenizer.Peek();
        if (first == u'"')
        {
            tokenizer.Consume();
            // Quoted values keep their blanks, but a line break inside one disappears without
            // leaving a space. Entities are decoded afterwards, so an encoded quotation mark does
            // not end the value.
            value = tokenizer.ReadUntil(u'"', false);
        }
        else
        {
            if (tokenizer.ClassOf(first) == ZXMLTokenizer::kTokenChar)
                tokenizer.Consume();
            value = tokenizer.NextToken();
        }
        attributes.Append(ZXMLAttribute::Create(ZXMLKey(attributeName), ZVariant(table.Unescape(value))));
    }

    // The handler is not told about these tags. The current line has already been decoded, so a
    // new codec takes effect from the next line.
    if (name.At(0) == u'?')
    {
        // A processing instruction: only the encoding of the declaration matters.
        if (const ZXMLAttribute* encoding = attributes.Find(ZXMLKey("encoding")))
            tokenizer.SetCodec(*ZTextCodec::GetByName(encoding->value.ToString()));
        return false;
    }
    // Checked before the handler gets the list, as the handler may take entries out of it.
    if (attributes.GetCount() > 1)
        ZXMLTextReader::RefuseRepeatedAttributes(attributes);
    if (handler.OnElement(name, attributes, false))
        return true;
    // `<a/>` is reported as an opening and a closing, so handlers need no case for empty elements.
    // A fresh list is passed because the first one may still hold attributes.
    if (closing)
    {
        ZAttributeList none;
        if (handler.OnElement(name, none, true))
            return true;
    }
    return false;
}
}

// Each round reads the text before a '<' and then one piece of markup. The counter includes
// comments and declarations, so input with text alone returns false.
bool ZXMLParser::Parse(ZXMLHandler& handler, ZXMLTokenizer& tokenizer)
{
    const ZXMLEntityTable& table = ZXMLEntityTable::Shared();
    int32_t count = 0;
    for (;;)
    {
        const ZString text = table.Unescape(tokenizer.ReadText(u'<'));
        if (!text.IsEmpty() && handler.OnText(text))
            break;
        // Tested after the text has been reported, so that characters after the last tag still
        // reach the handler.
        if (tokenizer.IsEnd())
            break;

        const char16_t c = tokenizer.NextPunctuation();
        if (c == u'/')
        {
            const ZString name = tokenizer.NextToken();
            if (tokenizer.NextPunctuation() != u'>')
                ThrowInvalid("Invalid closing element syntax. '{0}'", name);
            ZAttributeList none;
            if (handler.OnElement(name, none, true))
                return true;
        }
        else if (c == u'!')
        {
            if (!tokenizer.SkipSkipped())
                ThrowNoEndingDelimiter();
            // This one character selects the kind: '[' for a marked section, '-' for a comment,
            // and anything else for a declaration such as DOCTYPE.
            const char16_t x = tokenizer.Peek();
            tokenizer.Consume();
            if (x == u'[')
            {
                ZString word = tokenizer.ReadText(u'[');
                word.Trim();
                // Read for every kind of section so that its content is passed over, though only
                // CDATA is reported. Entities stay undecoded here, unlike in ordinary text, while
                // runs of whitespace are folded: `<![CDATA[ x  y ]]>` reports "x y".
                ZString content = tokenizer.ReadUntilText("]]>");
                if (word.EqualsNoCase("CDATA"))
                {
                    content.Trim();
                    if (!content.IsEmpty())
                        handler.OnText(content);
                }
            }
            else if (x == u'-')
            {
                // A '>' inside a comment does not end it. Only the first dash has been consumed;
                // the second is still ahead and is dropped with the comment's words.
                tokenizer.ReadUntilText("-->");
            }
            else
            {
                tokenizer.ReadUntil(u'>', true);
            }
        }
        else if (c == 0)
        {
            if (ParseOpeningTag(handler, tokenizer, table))
                return true;
        }
        ++count;
    }
    return count > 0;
}

// ---- ZXMLTreeBuilder ----

bool ZXMLTreeBuilder::OnElement(const ZString& name, ZAttributeList& attributes, bool closing)
{
    if (!closing)
    {
        if (current_ == nullptr)
        {
            root_.SetName(name);
            current_ = &root_;
            started_ = true;
        }
        else
        {
            // Checked before the child is added. The root counts as level 1, so a child can be
            // added while fewer than 1024 elements are open.
            if (depth_ >= kMaxDepth)
                throw ZException("Invalid file contents. Elements are nested too deeply.", kErrorInvalidData);
            current_ = &current_->AppendChild(name);
        }
        ++depth_;
        current_->AdoptAttributes(attributes);
        return false;
    }
    // A closing tag with nothing open is as wrong as a mismatched one.
    if (current_ == nullptr || CompareTextNoCase(name, current_->GetName()) != 0)
        throw ZException("Invalid file contents. Invalid closing element name.", kErrorInvalidData);
    // Stop at root even when it has a parent of its own.
    current_ = current_ == &root_ ? nullptr : current_->GetParent();
    --depth_;
    // Closing the root returns true, which ends the parse; whatever follows the root element is
    // left unread. Names are compared without regard to case, so `</A>` closes `<a>`.
    return current_ == nullptr;
}

bool ZXMLTreeBuilder::OnText(ZString text)
{
    text.Trim();
    // Returns before the check for an open element, so blank lines between a declaration and the
    // root are accepted.
    if (text.IsEmpty())
        return false;
    if (current_ == nullptr)
    {
        ZFormatter formatter("Text outside of any element. '{0}'");
        // Only the first 32 characters are quoted, which keeps the message short for long stray
        // text.
        formatter.AppendString(text.Left(32));
        throw ZExceptionFromFormatter(ZString(), formatter, kErrorGeneral);
    }
    ZVariant& value = current_->GetValue();
    // Text split by a child or a comment arrives in several pieces, which are joined with a space:
    // `<a>x<b/>y</a>` gives the element the value "x y".
    if (!value.IsEmpty())
        value.AppendText(" ");
    value.AppendText(text);
    return false;
}

// ---- Loaders ----

namespace
{
// Name and flags are not examined, so the caller has to save them itself. A value that is not text
// counts as content.
bool IsBare(const ZXMLNode& node)
{
    return node.GetChildCount() == 0 && node.GetAttributeCount() == 0 && node.GetValue().IsText() &&
           node.GetValue().IsEmpty();
}
}

void ParseXMLText(ZXMLNode& root, const uint8_t* bytes, int64_t count, const ZXMLLimits& limits)
{
    // A new budget for each call, shared by whichever of the two ways below is taken.
    ZXMLBuildBudget budget(limits);
    if (IsBare(root))
    {
        // Nothing to keep but the name and the flags: build in place, and put those back on failure.
        const ZString name = root.GetName();
        const uint8_t flags = root.GetFlags();
        root.Clear();
        try
        {
            ZXMLTextReader::ParseDocument(root, bytes, count, budget);
        }
        catch (...)
        {
            root.Clear();
            root.SetName(name);
            root.SetFlags(flags);
            throw;
        }
        return;
    }
    // Built aside, so that a failure leaves the old content as it was.
    ZXMLNode document(root.GetName());
    ZXMLTextReader::ParseDocument(document, bytes, count, budget);
    // Reached only when parsing succeeded; until then root has not been touched.
    root.TakeContents(document);
}

void ParseXMLStream(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits)
{
    ZXMLReadGuard(
        [&]
        {
            // Declared outside the call because the parser reads through its pointer, so it must
            // live until parsing is done.
            const ZXMLInputBytes input(source, limits);
            ParseXMLText(root, input.GetData(), input.GetSize(), limits);
        });
}

// Tries to inflate the input and falls back to plain text if that fails before producing any
// output. The input is collected first because the source cannot be assumed to rewind: both
// attempts work on the same bytes in memory.
void LoadXMLText(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits)
{
    ZXMLReadGuard(
        [&]
        {
            const ZXMLInputBytes input(source, limits);
            ZMemoryStream packed;
            // The cast is needed because AttachMemory takes a non-const pointer; the stream serves
            // only as the inflater's input.
            packed.AttachMemory(const_cast<uint8_t*>(input.GetData()), input.GetSize());
            ZMemoryStream plain;
            try
            {
                ZZlibStream zlib;
                zlib.Attach(&packed, false, 100);
                ZXMLCollectInput(zlib, plain, limits);
                zlib.Terminate();
            }
            catch (const ZException&)
            {
                // Bytes came out of the inflater: the data was compressed text, and its own error is the
                // one to report. Otherwise it is plain text.
                if (plain.GetSize() > 0)
                    throw;
                ParseXMLText(root, input.GetData(), input.GetSize(), limits);
                return;
            }
            // Kept outside the try block, so that an XML error in the inflated text is not
            // mistaken for a failed inflation and answered by parsing the packed bytes as text.
            ParseXMLText(root, plain.GetData(), plain.GetSize(), limits);
        });
}
