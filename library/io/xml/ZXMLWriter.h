#pragma once
// Writing a ZXMLNode tree as XML text: UTF-8 without byte-order mark, LF line ends, the declaration line,
// then the root element in the indented form (files people read) or the compact form (inside
// compressed data). Every value is written as text, so it reads back as a text value.
//
//   SaveXMLText(root, fileStream, false, false);   // indented text file
//   SaveXMLText(root, memoryStream, true, true);   // zlib-compressed compact text
//
// Output is byte for byte the text that the codec-based writer produces, written in blocks of 64 KiB.
// The tree must not change while it is written. Stream errors pass through.

#include "library/core/streams/ZByteReader.h"
#include "library/core/strings/ZString.h"

#include <cstdint>

class ZStream;
class ZTextCodec;
class ZXMLEntityTable;
class ZXMLNode;

// The text sink of the element writers: a 1024-byte byte writer over the target and the codec that
// encodes the texts. The owner calls Flush at the end.
class ZXMLTextSink
{
public:
    static constexpr int64_t kBufferBytes = 1024;

    ZXMLTextSink(ZStream& target, const ZTextCodec& codec);

    void WriteText(const ZString& text);
    // The text and one LF.
    void WriteLine(const ZString& text);
    void Flush() { bytes_.Flush(); }

    ZByteWriter& GetBytes() { return bytes_; }
    const ZTextCodec& GetCodec() const { return *codec_; }

private:
    ZByteWriter bytes_;
    const ZTextCodec* codec_;
};

// The zlib quality of compressed documents: 71, which ZZlibStream::Attach maps to level 7. Measured on
// the 1 MB state of the benchmarks (as ZBX): level 9 takes 74 ms for 91.8 KB, level 7 17 ms for 92.7 KB,
// level 6 17 ms for 96.2 KB, level 2 4 ms for 109 KB. Any level gives a standard zlib stream that every
// reader takes.
inline constexpr int32_t kDocumentZlibQuality = 71;

// Writes the whole document. compress: compact text through a zlib stream into target. Names follow
// ZXMLNode::IsStorableName ("Element name '{0}' cannot be written to a document.", "Attribute name '{0}'
// cannot be written to a document.", code 2), except that the indented form writes an element with an
// empty name as "<" and its attributes.
void SaveXMLText(const ZXMLNode& root, ZStream& target, bool compress, bool compact);
// SaveXMLText for documents: the empty element name is refused in both forms ("XML entity cannot have
// empty name."), so that everything written loads back.
void SaveXMLDocumentText(const ZXMLNode& root, ZStream& target, bool compress, bool compact);

// One element with its subtree; depth 0 is the root. Indented: one tab per level (at most 32), long
// values broken at spaces into lines of at least 60 characters.
void WriteXMLIndented(const ZXMLNode& element, ZXMLTextSink& writer, const ZXMLEntityTable& table, uint32_t depth);
// Compact: only the root and its children end a line. Throws "XML entity cannot have empty name.".
void WriteXMLCompact(const ZXMLNode& element, ZXMLTextSink& writer, const ZXMLEntityTable& table, uint32_t depth);

// The text's bytes (8-bit literal as is, otherwise UTF-8), with terminate one zero byte after them.
// Buffered when they fit; otherwise the buffered bytes go out first and the text's bytes directly.
void WriteUTF8To(const ZString& text, ZByteWriter& writer, bool terminate);
