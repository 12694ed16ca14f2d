/*
 * Turns a node tree into XML text, indented or compact, and hands it to a stream or a text sink.
 * ElementWriter lays out the tags and pushes each piece into one of two outputs with the same
 * calls: Utf8Output encodes into its own block, CodecOutput passes strings to the sink's codec.
 * The stream entry points write the declaration first, the sink ones just the element. Utf8Output
 * does not flush on destruction, so its users must call Flush last; when a name is refused midway,
 * blocks already sent stay in the target and the unsent text is dropped.
 */
#include "library/io/xml/ZXMLWriter.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/text/ZTextCodec.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLEntityTable.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kMaxIndent = 32;
constexpr int32_t kValueLineChars = 60;
constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
// Tabs copies up to kMaxIndent + 1 characters out of this string, one more than the deepest child
// because a value stands one level inside its element. Raising the cap without lengthening the
// string fails here.
static_assert(sizeof(kTabs) - 1 == kMaxIndent + 1);
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// The entities of the six characters that have one (the entity table's, in its spelling), by code.
constexpr std::array<const char*, 128> MakeEntities()
{
    std::array<const char*, 128> entities{};
    entities['&'] = "&amp;";
    entities['<'] = "&lt;";
    entities['>'] = "&gt;";
    entities['\''] = "&apos;";
    entities['"'] = "&quot;";
    entities['\n'] = "&#10;";
    return entities;
}
constexpr std::array<const char*, 128> kEntities = MakeEntities();

// Units that c takes once escaped: 5 for '&', 1 for 'a'. The range test must come first, since the
// table ends at 127.
int32_t EntityLength(char16_t c)
{
    if (c >= 128 || kEntities[c] == nullptr)
        return 1;
    return int32_t(std::char_traits<char>::length(kEntities[c]));
}

// Filled at compile time from ZXMLNode::IsNameChar, so the quick check in Utf8Output::Name applies
// that same rule per character without a call for each one.
constexpr std::array<bool, 256> MakeNameChars()
{
    std::array<bool, 256> table{};
    for (uint32_t c = 0; c < 256; ++c)
        table[c] = ZXMLNode::IsNameChar(c);
    return table;
}
constexpr std::array<bool, 256> kNameChars = MakeNameChars();

// A value's text form as ZVariant::ToString gives it, for numbers: digits into out, their count returned.
int32_t FormatNumber(const ZVariant& value, char* out, size_t room)
{
    std::to_chars_result r{out, std::errc()};
    switch (value.GetType())
    {
    case ZVariant::kFloat:
    {
        // ZString::FormatDouble with six decimals.
        double x = value.ToFloat();
        // Tiny values become a plain zero, which also drops their sign: -0.0000001 gives
        // "0.000000" and not "-0.000000".
        if (std::fabs(x) < 1e-6)
            x = 0.0;
        r = std::to_chars(out, out + room, x, std::chars_format::fixed, 6);
        break;
    }
    case ZVariant::kDouble:
        // ZString::FormatDouble with twelve significant digits.
        r = std::to_chars(out, out + room, value.ToDouble(), std::chars_format::general, 12);
        break;
    default:
        r = std::to_chars(out, out + room, value.ToInt64());
        break;
    }
    // When the digits do not fit, the count is 0 and the caller writes nothing for the value.
    if (r.ec != std::errc())
        return 0;
    return int32_t(r.ptr - out);
}

[[noreturn]] void ThrowName(const char* pattern, const ZString& name)
{
    ZFormatter message(ZString::Literal(pattern, zstring_detail::LiteralLength(pattern)));
    message.AppendString(name);
    throw ZExceptionFromFormatter(ZString(), message, kErrorInvalidArgument);
}

// UTF-8 into a block that goes to the target whenever it fills, with the entities of the table where
// asked. Text is encoded as ZString::ToUTF8 encodes it (raw-byte characters back to their byte,
// unpaired surrogates dropped).
class Utf8Output
{
public:
    static constexpr int32_t kCapacity = 65536;
    // The most bytes one unit can take: an entity (6) or a pair's four bytes.
    static constexpr int32_t kUnitBytes = 6;
    // Text is encoded in chunks of this many units so that room is checked once per chunk. The
    // worst case, 8192 * 6 = 49152 bytes, must stay within kCapacity.
    static constexpr int32_t kChunkUnits = 8192;

    explicit Utf8Output(ZStream& target) : target_(target), buffer_(new uint8_t[kCapacity]) {}

    void Flush()
    {
        if (used_ > 0)
        {
            // The block counts as empty before the write, so if Write throws, a later Flush does
            // not send the same bytes again.
            const int32_t count = used_;
            used_ = 0;
            target_.Write(buffer_.get(), count);
        }
    }

    void Ascii(const char* bytes, int32_t count)
    {
        while (count > 0)
        {
            // Ensure can make room for one whole block at most, so longer runs are cut to that
            // size.
            const int32_t piece = std::min(count, kCapacity);
            Ensure(piece);
            std::memcpy(buffer_.get() + used_, bytes, size_t(piece));
            used_ += piece;
            bytes += piece;
            count -= piece;
        }
    }
    // Takes character arrays, whose length the type gives. N counts the closing zero, which is
    // left out. The text is not split here, so it must fit in one block.
    template <size_t N>
    void Ascii(const char (&text)[N])
    {
        // Markup pieces: a few bytes copied in place.
        Ensure(int32_t(N - 1));
        uint8_t* out = buffer_.get() + used_;
        for (size_t i = 0; i + 1 < N; ++i)
            out[i] = uint8_t(text[i]);
        used_ += int32_t(N - 1);
    }

    // A name as UTF-8 when it follows the name rule (every character up to U+00FF); false, with nothing
    // written, when it does not.
    template <int N>
    bool Name(const ZStringStorage<N>& name)
    {
        const int32_t length = name.Length();
        // The table judges single characters, so the rules on the whole name stand here. With a
        // leading '?' the tag would read as a processing instruction.
        if (length == 0 || name.At(0) == u'?')
            return false;
        // Twice the length of such a name might not fit in the block, so it is checked in full
        // first and then written in chunks by Text.
        if (length > kChunkUnits)
            return ZXMLNode::IsStorableName(name) && (Text(name, false), true);
        // A storable character is at most U+00FF and takes one or two bytes.
        Ensure(2 * length);
        uint8_t* out = buffer_.get() + used_;
        auto put = [&](uint32_t c)
        {
            if (c < 0x80)
            {
                *out++ = uint8_t(c);
                return;
            }
            *out++ = uint8_t(0xC0 | c >> 6);
            *out++ = uint8_t(0x80 | (c & 0x3F));
        };
        bool valid = true;
        if (name.IsLiteral())
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(name.LiteralText());
            for (int32_t i = 0; i < length; ++i)
            {
                valid &= kNameChars[bytes[i]];
                put(bytes[i]);
            }
        }
        else
        {
            const char16_t* units = name.WideText();
            for (int32_t i = 0; i < length; ++i)
            {
                const char16_t c = units[i];
                // The range test guards the table index. The loop runs on after a bad character,
                // and the mask below keeps that one within two bytes, so the reserved room holds;
                // the bytes are discarded anyway.
                valid &= c < 256 && kNameChars[c];
                put(c & 0xFF);
            }
        }
        // The bytes were put behind used_, so a refused name disappears simply because used_ does
        // not move.
        if (valid)
            used_ = int32_t(out - buffer_.get());
        return valid;
    }

    void Units(const char16_t* units, int32_t count, bool escape)
    {
        // A high surrogate waiting for its other half. It lives outside the chunk loop, so a pair
        // split between two chunks is still joined. It does not outlast the call, so callers must
        // not cut a text inside a pair.
        char16_t pending = 0;
        for (int32_t done = 0; done < count;)
        {
            const int32_t piece = std::min(count - done, kChunkUnits);
            Ensure(piece * kUnitBytes);
            uint8_t* out = buffer_.get() + used_;
            for (int32_t i = done; i < done + piece; ++i)
            {
                const char16_t u = units[i];
                if (u < 0x80)
                {
                    // A high surrogate followed by ASCII has no partner and is dropped.
                    pending = 0;
                    const char* entity = escape ? kEntities[u] : nullptr;
                    if (entity == nullptr)
                    {
                        *out++ = uint8_t(u);
                    }
                    else
                    {
                        while (*entity != 0)
                            *out++ = uint8_t(*entity++);
                    }
                    continue;
                }
                out = Encode(out, u, pending);
            }
            used_ = int32_t(out - buffer_.get());
            done += piece;
        }
    }

    // 8-bit literal text: each byte the character of the same code.
    void Latin1(const char* bytes, int32_t count, bool escape)
    {
        for (int32_t done = 0; done < count;)
        {
            const int32_t piece = std::min(count - done, kChunkUnits);
            Ensure(piece * kUnitBytes);
            uint8_t* out = buffer_.get() + used_;
            for (int32_t i = done; i < done + piece; ++i)
            {
                const auto c = static_cast<unsigned char>(bytes[i]);
                // Codes from 0x80 up take two bytes, 0xE9 becoming C3 A9. They are handled before
                // the entity lookup, whose table has 128 entries.
                if (c >= 0x80)
                {
                    *out++ = uint8_t(0xC0 | c >> 6);
                    *out++ = uint8_t(0x80 | (c & 0x3F));
                    continue;
                }
                const char* entity = escape ? kEntities[c] : nullptr;
                if (entity == nullptr)
                {
                    *out++ = c;
                    continue;
                }
                while (*entity != 0)
                    *out++ = uint8_t(*entity++);
            }
            used_ = int32_t(out - buffer_.get());
            done += piece;
        }
    }

    template <int N>
    void Text(const ZStringStorage<N>& text, bool escape)
    {
        if (text.IsLiteral())
            Latin1(text.LiteralText(), text.Length(), escape);
        else
            Units(text.WideText(), text.Length(), escape);
    }

private:
    // Makes room for that many bytes by sending the block when they would not fit. The request
    // must not exceed kCapacity, as an empty block is all that a flush can offer.
    void Ensure(int32_t bytes)
    {
        if (used_ + bytes > kCapacity)
            Flush();
    }

    // Encodes one unit from 0x80 up and returns the new end of the output. A high surrogate writes
    // nothing and waits in pending; the low one that follows writes the whole character. A low
    // surrogate without a partner writes nothing.
    static uint8_t* Encode(uint8_t* out, char16_t u, char16_t& pending)
    {
        if (u >= 0xDC00 && u <= 0xDFFF)
        {
            if (pending != 0)
            {
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
                // F0 9F 98 80.
                const char32_t v = 0x10000 + (char32_t(pending - 0xD800) << 10) + (u - 0xDC00);
                pending = 0;
                // This range stands for raw bytes, so U+10FE80 goes out as the single byte 80 and
                // not as a four-byte sequence.
                if (v >= 0x10FE01 && v <= 0x10FEFF)
                {
                    *out++ = uint8_t(v - 0x10FE00);
                }
                else
                {
                    *out++ = uint8_t(0xF0 | (v >> 18));
                    *out++ = uint8_t(0x80 | ((v >> 12) & 0x3F));
                    *out++ = uint8_t(0x80 | ((v >> 6) & 0x3F));
                    *out++ = uint8_t(0x80 | (v & 0x3F));
                }
            }
            return out;
        }
        // Whatever was waiting did not meet a low surrogate and is dropped, also when another high
        // surrogate follows and takes its place.
        pending = 0;
        if (u >= 0xD800 && u <= 0xDBFF)
        {
            pending = u;
        }
        else if (u < 0x800)
        {
            *out++ = uint8_t(0xC0 | (u >> 6));
            *out++ = uint8_t(0x80 | (u & 0x3F));
        }
        else
        {
            *out++ = uint8_t(0xE0 | (u >> 12));
            *out++ = uint8_t(0x80 | ((u >> 6) & 0x3F));
            *out++ = uint8_t(0x80 | (u & 0x3F));
        }
        return out;
    }

    ZStream& target_;
    std::unique_ptr<uint8_t[]> buffer_;
    int32_t used_ = 0;
};

// The same calls for a sink whose codec is not UTF-8: every piece goes through the codec.
class CodecOutput
{
public:
    explicit CodecOutput(ZXMLTextSink& sink) : sink_(sink) {}

    // Nothing is held here: each piece has already gone to the sink, whose own buffer decides when
    // it reaches the target.
    void Flush() {}
    void Ascii(const char* bytes, int32_t count) { sink_.WriteText(ZString(bytes, count)); }
    template <size_t N>
    void Ascii(const char (&text)[N])
    {
        Ascii(text, int32_t(N - 1));
    }
    void Units(const char16_t* units, int32_t count, bool escape)
    {
        const ZString text(units, count);
        sink_.WriteText(escape ? EscapeXMLText(text) : text);
    }
    template <int N>
    bool Name(const ZStringStorage<N>& name)
    {
        if (!ZXMLNode::IsStorableName(name))
            return false;
        Text(name, false);
        return true;
    }
    template <int N>
    void Text(const ZStringStorage<N>& text, bool escape)
    {
        // The sink and EscapeXMLText work on ZString, while the text may come in another storage
        // size, so it is converted first.
        ZString copy;
        copy.AssignFrom(text);
        sink_.WriteText(escape ? EscapeXMLText(copy) : copy);
    }

private:
    ZXMLTextSink& sink_;
};

// The element layouts of the indented and the compact form over either output.
template <class Output>
class ElementWriter
{
public:
    // strict: an empty element name is refused in the indented form too.
    ElementWriter(Output& output, bool strict) : out_(output), strict_(strict) {}

    void Indented(const ZXMLNode& element, uint32_t depth);
    void Compact(const ZXMLNode& element, uint32_t depth);

private:
    // The clamp keeps the copy inside kTabs even when a caller starts at a large depth.
    void Tabs(uint32_t count) { out_.Ascii(kTabs, int32_t(std::min(count, kMaxIndent + 1))); }
    void Name(const ZXMLNode& element, bool compact);
    void Attributes(const ZXMLNode& element);
    // Escape(ToString(value)).
    void Value(const ZVariant& value);
    // The value of an indented element in lines of at least 60 characters broken at spaces.
    void ValueLines(const ZVariant& value, uint32_t innerTabs);
    // Decides between "<a/>" and a start and end tag. Attributes do not count as content.
    static bool HasEmptyContent(const ZXMLNode& element)
    {
        return element.GetChildCount() == 0 && element.GetValue().IsEmpty();
    }

    Output& out_;
    bool strict_;
    // Escaped text of the value being broken into lines, kept as a member so that its memory is
    // reused from one element to the next.
    std::vector<char16_t> escaped_;
};

// Writes the element name for a start or an end tag. The output refuses empty and unstorable names
// alike, so the two are told apart only after a refusal: an unstorable name always throws, an
// empty one depends on the form and on strict_.
template <class Output>
void ElementWriter<Output>::Name(const ZXMLNode& element, bool compact)
{
    const ZString& name = element.GetName();
    if (out_.Name(name))
        return;
    if (name.IsEmpty())
    {
        // The indented form writes such an element as "<" and its attributes, which no reader takes:
        // only the documents' writers refuse it there.
        if (compact || strict_)
            throw ZException("XML entity cannot have empty name.", kErrorGeneral);
        return;
    }
    ThrowName("Element name '{0}' cannot be written to a document.", name);
}

template <class Output>
void ElementWriter<Output>::Attributes(const ZXMLNode& element)
{
    for (const ZXMLAttribute* attribute = element.GetAttributes().GetFirst(); attribute != nullptr;
         attribute = attribute->next)
    {
        const ZShortString& name = attribute->key.GetName();
        out_.Ascii(" ");
        // An attribute name has no lenient case: whatever the output refuses, an empty name
        // included, ends the writing.
        if (!out_.Name(name))
            ThrowName("Attribute name '{0}' cannot be written to a document.", name.ToString());
        out_.Ascii("=\"");
        Value(attribute->value);
        out_.Ascii("\"");
    }
}

template <class Output>
void ElementWriter<Output>::Value(const ZVariant& value)
{
    if (value.IsText())
    {
        // Escaping turns quotation marks into entities, so the text cannot end the attribute it
        // stands in. A line feed becomes "&#10;" and so survives as part of the value.
        out_.Text(value.GetText(), true);
        return;
    }
    if (value.IsBinary())
    {
        // "$" and base64: none of its characters has an entity.
        const ZBuffer* buffer = value.GetBuffer();
        out_.Ascii("$");
        const uint8_t* bytes = buffer->GetData();
        const int64_t size = buffer->GetSize();
        char16_t wide[4096];
        char narrow[4096];
        constexpr int64_t kPiece = 3 * 1024;
        // Pieces are a multiple of three bytes, so padding can appear only at the very end and the
        // joined output is one base64 text. A full piece of 3072 bytes gives 4096 characters,
        // exactly the size of the two arrays.
        for (int64_t done = 0; done < size; done += kPiece)
        {
            const int32_t piece = int32_t(std::min(size - done, kPiece));
            const uint32_t count = Base64Encode(bytes + done, piece, wide);
            for (uint32_t i = 0; i < count; ++i)
                narrow[i] = char(wide[i]);
            out_.Ascii(narrow, int32_t(count));
        }
        return;
    }
    // Wide enough for the fixed form of even the largest double, which has 309 digits before the
    // point and six after it.
    char digits[512];
    out_.Ascii(digits, FormatNumber(value, digits, sizeof(digits)));
}

template <class Output>
void ElementWriter<Output>::ValueLines(const ZVariant& value, uint32_t innerTabs)
{
    // Only texts can hold spaces; anything shorter than a line after escaping is one line.
    int64_t escapedLength = kValueLineChars;
    if (value.IsText())
    {
        const ZShortString& text = value.GetText();
        escapedLength = 0;
        // Counting stops at 60, so a long text is not measured to its end just to learn that it
        // needs breaking.
        for (int32_t i = 0; i < text.Length() && escapedLength < kValueLineChars; ++i)
            escapedLength += EntityLength(text.At(i));
    }
    if (!value.IsText() || escapedLength < kValueLineChars)
    {
        Tabs(innerTabs);
        Value(value);
        out_.Ascii("\n");
        return;
    }
    const ZShortString& text = value.GetText();
    // The text is escaped before it is broken, so line lengths count the entities. An entity holds
    // no space and is therefore never split.
    escaped_.clear();
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text.At(i);
        const char* entity = c < 128 ? kEntities[c] : nullptr;
        if (entity == nullptr)
        {
            escaped_.push_back(c);
            continue;
        }
        for (; *entity != 0; ++entity)
            escaped_.push_back(char16_t(*entity));
    }
    const int32_t length = int32_t(escaped_.size());
    const char16_t* t = escaped_.data();
    int32_t v = 0;
    while (v < length)
    {
        Tabs(innerTabs);
        int32_t stop = length;
        // With fewer than 60 units left the rest is one line; the test also keeps the start of the
        // search inside the text.
        if (length >= v + kValueLineChars)
        {
            // The first space at or after the 60th unit ends the line. With 150 units and spaces
            // at 10, 65 and 130, the lines are 0 to 64, 66 to 129 and 131 to 149. Without such a
            // space the line runs to the end.
            const char16_t* space = std::find(t + v + kValueLineChars, t + length, u' ');
            stop = int32_t(space - t);
        }
        // The entities are already in place; escaping again would turn "&lt;" into "&amp;lt;".
        out_.Units(t + v, stop - v, false);
        out_.Ascii("\n");
        // Skips the space, since the line break and the tabs of the next line stand in its place.
        v = stop + 1;
    }
}

template <class Output>
void ElementWriter<Output>::Indented(const ZXMLNode& element, uint32_t depth)
{
    Tabs(depth);
    out_.Ascii("<");
    Name(element, false);
    Attributes(element);
    if (HasEmptyContent(element))
    {
        out_.Ascii("/>\n");
        return;
    }
    out_.Ascii(">\n");
    if (!element.GetValue().IsEmpty())
        ValueLines(element.GetValue(), depth + 1);
    // Deeper levels share the indentation of level 32. Only the white space is capped, not the
    // nesting.
    const uint32_t childDepth = std::min(depth + 1, kMaxIndent);
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
        Indented(*child, childDepth);
    Tabs(depth);
    out_.Ascii("</");
    Name(element, false);
    out_.Ascii(">\n");
}

template <class Output>
void ElementWriter<Output>::Compact(const ZXMLNode& element, uint32_t depth)
{
    // Checked before the "<", so a nameless element leaves no trace of itself in the output.
    if (element.GetName().IsEmpty())
        throw ZException("XML entity cannot have empty name.", kErrorGeneral);
    out_.Ascii("<");
    Name(element, true);
    Attributes(element);
    if (HasEmptyContent(element))
    {
        out_.Ascii("/>");
    }
    else
    {
        out_.Ascii(">");
        if (!element.GetValue().IsEmpty())
            Value(element.GetValue());
        for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
            Compact(*child, depth + 1);
        out_.Ascii("</");
        Name(element, true);
        out_.Ascii(">");
    }
    // Only the element at depth 0 and its direct children end their line: "<r>" with the children
    // a and b gives "<r><a/>", "<b/>" and "</r>" on three lines. A caller that starts at depth 2
    // or more gets no line breaks.
    if (depth <= 1)
        out_.Ascii("\n");
}

void SaveText(const ZXMLNode& root, ZStream& target, bool compress, bool compact, bool strict)
{
    if (compress)
    {
        ZZlibStream zlib;
        zlib.Attach(&target, true, kDocumentZlibQuality);
        // The inner call writes the same document into the compressor, with compression off so
        // that it does not recurse again. Compressed documents are always compact, whatever the
        // caller passed.
        SaveText(root, zlib, false, true, strict);
        // Reached only after the inner call has flushed its last block into the compressor. If
        // writing throws, the compressed data is left without this ending.
        zlib.Finish();
        zlib.Terminate();
        return;
    }
    // The UTF-8 codec writes no byte-order mark.
    Utf8Output out(target);
    out.Ascii(kDeclaration);
    ElementWriter<Utf8Output> writer(out, strict);
    if (compact)
        writer.Compact(root, 0);
    else
        writer.Indented(root, 0);
    // Sends the last, partly filled block; without it the end of the document would be lost.
    out.Flush();
}

template <class Write>
void WriteThroughSink(ZXMLTextSink& sink, Write&& write)
{
    // Codecs are compared by address, so only the shared UTF-8 object takes the direct path. Any
    // other codec object goes through CodecOutput.
    if (&sink.GetCodec() == &ZTextCodec::GetUTF8())
    {
        // What the sink holds goes first; then the element in blocks of its own.
        sink.Flush();
        // From here on the bytes bypass the sink's buffer. Had the sink not been flushed, its
        // earlier text would land behind the element.
        Utf8Output out(sink.GetBytes().GetTarget());
        ElementWriter<Utf8Output> writer(out, false);
        write(writer);
        // The block must be out before the caller writes to the sink again, or the order would
        // break at the other end.
        out.Flush();
        return;
    }
    // Here the element stays in order with the sink's other text because it passes through the
    // same buffer. The caller still has to flush the sink.
    CodecOutput out(sink);
    ElementWriter<CodecOutput> writer(out, false);
    write(writer);
}
}  // namespace

// Only the address of the codec is kept, so the codec must outlive the sink.
ZXMLTextSink::ZXMLTextSink(ZStream& target, const ZTextCodec& codec) : bytes_(target, kBufferBytes), codec_(&codec) {}

void ZXMLTextSink::WriteText(const ZString& text) { codec_->WriteText(bytes_, text); }

void ZXMLTextSink::WriteLine(const ZString& text) { codec_->WriteLine(bytes_, text); }

// Lenient about an empty element name, but only in the indented, uncompressed form; the compact
// form refuses it, and compression implies compact.
void SaveXMLText(const ZXMLNode& root, ZStream& target, bool compress, bool compact)
{
    SaveText(root, target, compress, compact, false);
}

// Differs from SaveXMLText in one case: an empty element name is refused in the indented form as
// well.
void SaveXMLDocumentText(const ZXMLNode& root, ZStream& target, bool compress, bool compact)
{
    SaveText(root, target, compress, compact, true);
}

// The entity table argument is not read, since the entities come from kEntities or EscapeXMLText.
// The depth sets the starting indentation, so an element can be placed inside markup the caller
// has already written.
void WriteXMLIndented(const ZXMLNode& element, ZXMLTextSink& writer, const ZXMLEntityTable&, uint32_t depth)
{
    WriteThroughSink(writer, [&](auto& elements) { elements.Indented(element, depth); });
}

// The depth matters only for line breaks, which follow elements at depth 0 and 1. The entity table
// argument is not read here either.
void WriteXMLCompact(const ZXMLNode& element, ZXMLTextSink& writer, const ZXMLEntityTable&, uint32_t depth)
{
    WriteThroughSink(writer, [&](auto& elements) { elements.Compact(element, depth); });
}

void WriteUTF8To(const ZString& text, ZByteWriter& writer, bool terminate)
{
    // Declared outside the branch because bytes may point into it until the write at the end.
    ZBuffer encoded;
    const uint8_t* bytes;
    int64_t count = text.Length() + (terminate ? 1 : 0);
    if (text.IsLiteral())
    {
        // A literal's own bytes, its terminating zero included when asked for.
        bytes = reinterpret_cast<const uint8_t*>(text.LiteralText());
    }
    else
    {
        encoded = text.ToUTF8(terminate);
        bytes = encoded.GetData();
        // The encoded size replaces the first count, as a character may take several bytes.
        count = encoded.GetSize();
    }
    // Text that fits with room to spare is gathered in the writer's buffer. Text that would fill
    // or overflow it goes straight to the target, whatever its length.
    if (writer.GetPosition() + count < writer.GetCapacity())
    {
        writer.WriteBytes(bytes, count);
        return;
    }
    // Earlier bytes must leave the buffer first, or the text would overtake them.
    writer.Flush();
    writer.GetTarget().Write(bytes, count);
}
