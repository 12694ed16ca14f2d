#pragma once
// Reading XML text: a line-based tokenizer, an event parser that reports elements and text to a
// handler, and the loaders that build a ZXMLNode tree from a stream.
//
//   LoadXMLText(root, stream);     // zlib-compressed or plain XML text
//   ParseXMLStream(root, stream);  // plain XML text only
//
// A load either succeeds completely or throws a ZException and leaves root as it was. The loaders read
// the document into memory (within the limits of ZXMLLimits) and parse it in one pass (ZXMLTextReader);
// the tokenizer and the event parser serve handlers of their own, such as the rich-text reader.

#include "library/core/streams/ZByteReader.h"
#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLLimits.h"

#include <cstdint>
#include <memory>
#include <string>

class ZStream;
class ZTextCodec;
class ZXMLNode;

// Receives the parser's events. Returning true from either operation ends the parse successfully.
class ZXMLHandler
{
public:
    virtual ~ZXMLHandler() = default;
    // An opening tag with its attributes in order (closing false) or a closing tag (closing true, no
    // attributes). The handler may take entries out of attributes; the parser destroys the rest.
    virtual bool OnElement(const ZString& name, ZAttributeList& attributes, bool closing) = 0;
    // Character data with entities decoded, or the content of a CDATA section.
    virtual bool OnText(ZString text) = 0;
};

// Splits XML text into tokens, one line at a time. Characters 0..32 are skipped, ! / < = > and the
// quotation mark are tokens by themselves, everything else (all codes above 255 too) forms words.
// A line end separates words like a space; no word or token spans two lines.
class ZXMLTokenizer
{
public:
    static constexpr uint8_t kWordChar = 0;
    static constexpr uint8_t kSkippedChar = 1;
    static constexpr uint8_t kTokenChar = 2;
    static constexpr int64_t kReaderBytes = 1024;

    // Reads lines from source (which must outlive the tokenizer) through codec.
    ZXMLTokenizer(ZStream& source, const ZTextCodec& codec);
    // Reads only text, which is the one line.
    explicit ZXMLTokenizer(const ZString& text);
    ZXMLTokenizer(const ZXMLTokenizer&) = delete;
    ZXMLTokenizer& operator=(const ZXMLTokenizer&) = delete;
    ~ZXMLTokenizer();

    // The codec for the lines read from now on; nothing without a line source.
    void SetCodec(const ZTextCodec& codec);
    // Set once the input has no further line.
    bool IsEnd() const { return end_; }

    // A token character, or a word (a skipped character after it is consumed too); empty at the end.
    ZString NextToken();
    // A token character (consumed), or 0 at a word character (nothing consumed) or at the end.
    char16_t NextPunctuation();
    // The text up to delimiter (consumed), every run of whitespace made one space (or kept as written, see
    // SetTextAsWritten). Empty with the end flag when no input is left; at the end of the input, what was read.
    ZString ReadText(char16_t delimiter);
    // Text keeps its blanks and line ends (lines joined by a line feed): rich-text markup lays them out,
    // XML documents fold them.
    void SetTextAsWritten(bool asWritten) { textAsWritten_ = asWritten; }
    // As ReadText with normalise; otherwise the exact characters, lines joined directly. The input
    // ending during the reading throws "No ending delimiter found.".
    ZString ReadUntil(char16_t delimiter, bool normalise);
    // The words up to the first occurrence of terminator inside a word (ignoring ASCII case), joined by
    // single spaces; consumed up to the end of the terminator. Input ends as in ReadUntil.
    ZString ReadUntilText(const ZString& terminator);

    // Passes over skipped characters, reading lines as needed; false (end flag set) when none is left.
    bool SkipSkipped();
    // The next unread character; only after SkipSkipped returned true.
    char16_t Peek() const { return chars_[position_]; }
    void Consume() { ++position_; }
    uint8_t ClassOf(char16_t c) const { return c < 256 ? classes_[c] : kWordChar; }

private:
    struct LineSource;

    // Reads the next line when the current one is used up; false (end flag set) when there is none.
    bool EnsureLine();
    bool SkipSkipped(bool& skippedAny);
    void UseLine();
    ZString ReadNormalised(char16_t delimiter, bool throwAtEnd);
    // The exact characters up to delimiter (consumed); lines joined directly or by a line feed.
    ZString ReadExact(char16_t delimiter, bool throwAtEnd, bool joinWithLineFeed);

    std::unique_ptr<LineSource> source_;
    uint8_t classes_[256];
    ZString line_;
    const char16_t* chars_ = u"";
    int32_t length_ = 0;
    int32_t position_ = 1;  // past the terminator: the first line is still to be read
    bool end_ = false;
    bool textAsWritten_ = false;
    std::u16string scratch_;
};

class ZXMLParser
{
public:
    // Reads markup until the handler ends the parse (true) or the input ends (true when any markup was
    // read). Errors throw ZException code 256, "Invalid file contents. " followed by the detail.
    static bool Parse(ZXMLHandler& handler, ZXMLTokenizer& tokenizer);
};

// The handler that builds a tree into root: the first element names root, later ones become children
// of the current element; character data becomes the current element's value.
class ZXMLTreeBuilder : public ZXMLHandler
{
public:
    // Deeper documents are refused: trees are destroyed, copied and written recursively.
    static constexpr int32_t kMaxDepth = 1024;

    explicit ZXMLTreeBuilder(ZXMLNode& root) : root_(root) {}

    bool OnElement(const ZString& name, ZAttributeList& attributes, bool closing) override;
    bool OnText(ZString text) override;

    // The root element was opened / has been closed.
    bool HasRoot() const { return started_; }
    bool IsComplete() const { return started_ && current_ == nullptr; }
    ZXMLNode* GetCurrent() const { return current_; }

private:
    ZXMLNode& root_;
    ZXMLNode* current_ = nullptr;
    int32_t depth_ = 0;
    bool started_ = false;
};

// Loads one document from plain XML text into root (its former contents replaced; its name becomes the
// document's root name), within limits. Throws on bad or incomplete input and leaves root unchanged then.
// The text is read as ZXMLTextReader reads it (encodings, lossless UTF-8, the name rule).
void ParseXMLStream(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits = ZXMLLimits());
// As ParseXMLStream, accepting zlib-compressed text too.
void LoadXMLText(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits = ZXMLLimits());
// As ParseXMLStream over text held in memory.
void ParseXMLText(ZXMLNode& root, const uint8_t* bytes, int64_t count, const ZXMLLimits& limits = ZXMLLimits());
