#pragma once
// Reads ZBX documents (see ZBXWriter.h for the format). The input is untrusted: every command, name,
// value and count is checked against the bytes collected, and every fault ends the read with a
// ZException. The reader builds the tree in place without recursion; nesting is limited so that the
// tree can later be copied and destroyed safely.

#include "library/core/streams/ZStream.h"

#include <cstdint>

class ZBuffer;
class ZMemoryStream;
class ZStream;
class ZXMLNode;

class ZBXReader
{
public:
    // Deeper nesting fails with "ZBX elements are nested too deeply."; real documents stay far below.
    static constexpr int32_t kMaxDepth = 1024;

    // Tries the document as a zlib stream holding ZBX, then (from the same position) as plain ZBX.
    // When the inflated bytes carried the ZBX magic, their error is the one reported: the plain attempt
    // cannot succeed then and would only hide it.
    static void ReadBinaryZBX(ZXMLNode& root, ZStream& source);

    // Clears root, checks the magic, collects the rest of source (65536-byte reads, at most
    // kMaxInflatedBytes) and interprets it.
    static void ParseZBX(ZXMLNode& root, ZStream& source);

    // The command interpreter over data from offset (just past the magic). The first 'X' names root;
    // stops at the '~' that closes it. On failure root keeps what was built so far.
    static void ParseZBXCommands(ZXMLNode& root, const ZBuffer& data, int64_t offset);

    // Clears root and parses a whole document held in memory (magic included), without copying it.
    static void ParseDocument(ZXMLNode& root, const uint8_t* bytes, int64_t count);

    static bool HasMagic(const uint8_t* bytes, int64_t count);

    // Appends everything source delivers to collected, in 65536-byte reads until a short one; more than
    // kMaxInflatedBytes in all throws "The document exceeds the limit of {0} bytes.". Document loading uses it for
    // every form of document.
    static void CollectDocumentBytes(ZStream& source, ZMemoryStream& collected, int64_t maxBytes = kMaxInflatedBytes);
};
