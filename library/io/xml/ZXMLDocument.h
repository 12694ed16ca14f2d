#pragma once
// The one writer and the one loader of every structured document: host state chunks, presets,
// settings files, resource and archive indexes, the embedded product documents and the clipboard form.
//
//   ZXMLDocument::Save(root, chunk, true);        // zlib + ZBX (XML text while DisableZBX is set)
//   ZXMLDocument::SaveToFile(root, path, false);  // replaces the file only once the document is complete
//   ZXMLDocument::Load(root, stream);             // any form any writer of the system produced
//
// Load accepts, in this order: a zlib stream holding ZBX, ZBX, a zlib stream holding XML text, XML text,
// and '$' followed by the base64 text of any of these up to the end of the line. It either replaces
// root's content with the document or throws a ZException and leaves root as it was: damaged or foreign
// data never loads as an empty or partial state.

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLLimits.h"

#include <cstdint>

class ZStream;
class ZXMLNode;

class ZXMLDocument
{
public:
    // The global setting DisableZBX (default 0). While non-zero, documents are written as XML text;
    // reading is not affected. Set by the GUI configuration loader; any thread.
    static void SetDisableZBX(uint8_t value);
    static uint8_t GetDisableZBX();

    // Writes root and its subtree to target; compress wraps it in a zlib stream (level 9).
    static void Save(const ZXMLNode& root, ZStream& target, bool compress);
    // Serialises the whole document in memory, then writes it to a new file beside path that replaces
    // path in one rename: a failure at any point leaves an existing file intact.
    static void SaveToFile(const ZXMLNode& root, const ZString& path, bool compress);
    // The same as XML text, whatever DisableZBX says.
    static void SaveXMLTextToFile(const ZXMLNode& root, const ZString& path, bool compress);
    // '$' and the base64 text of the document saved with compression, on one line (the clipboard form).
    static ZString SaveToBinaryText(const ZXMLNode& root);
    // Whether bytes hold the document root is, as Save with compression writes it: a compressed chunk is
    // compared as it reads uncompressed (no compression run for the comparison; a chunk another compressor
    // packed from the same document matches too). Throws the reader's errors for damaged compressed data.
    static bool HoldsSavedDocument(const ZXMLNode& root, const uint8_t* bytes, int64_t count);

    // Replaces root's content with the document read from the rest of source, within limits (what the
    // document may become: see ZXMLLimits; the default fits every document the system writes).
    // Errors: "Could not read the required data from stream." for an empty source, the reader's
    // message for damaged ZBX, compressed data or XML text, a limit's message for a document beyond the
    // limits, "The data is not a document in a known form." for anything else. No other exception
    // leaves it (ZXMLReadGuard).
    static void Load(ZXMLNode& root, ZStream& source);
    static void Load(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits);
    // Load from a file opened for reading; the file is closed afterwards in every case.
    static void LoadFromFile(ZXMLNode& root, const ZString& path);
    static void LoadFromFile(ZXMLNode& root, const ZString& path, const ZXMLLimits& limits);

private:
    static void LoadGuarded(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits);
};
