#pragma once
// An archive (a "large resource library" in its messages) packs many files into one file with an index
// document that describes them; preset backups ("presetbackup") are archives. Layout, numbers
// little-endian:
//   items        the stored bytes of every item, back to back
//   index block  the index document (saved compressed, as every document), stored as it is or
//                compressed once more (flag kCompressIndex); at most kMaxIndexBytes
//   trailer      28 bytes: the MD5 digest of the index document, the int64 size of the index block as
//                stored, the int32 flags
// Every index element that stands for an item carries "filestart" (its first stored byte, counted from
// where the archive began) and "filesize" (its size before compression).
//
// Reading treats the file as untrusted: the trailer, the index size and every item's position and size
// are checked against the file before anything is read, the index must match its digest, and item paths
// are confined to the target folder when items are extracted. A refused archive leaves the reader as
// it was.
//   ZArchive archive;
//   archive.Open(path);                       // maps the file and reads the index
//   archive.ExtractAll(folder);               // or OpenItem(element) and read its stream

#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZStringArray.h"
#include "library/io/streams/ZSizeStream.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>
#include <memory>

class ZBzip2Stream;
class ZMappedFile;
class ZZlibStream;

// The reader of one item: read it through GetStream, which ends after the item's "filesize" bytes.
// Delete it before its archive.
class ZArchiveItem
{
public:
    ZArchiveItem();
    ZArchiveItem(const ZArchiveItem&) = delete;
    ZArchiveItem& operator=(const ZArchiveItem&) = delete;
    // Ends the decompressor and releases the memory view.
    ~ZArchiveItem();

    ZStream& GetStream() { return range_; }
    // The item's size before compression.
    int64_t GetSize() const { return size_; }

private:
    friend class ZArchive;

    ZMemoryStream memory_;  // attached to the archive's bytes from the item's start
    std::unique_ptr<ZZlibStream> zlib_;
    std::unique_ptr<ZBzip2Stream> bzip2_;
    ZSizeStream range_;
    int64_t size_ = 0;
};

class ZArchive
{
public:
    // Flag bits of the trailer (and of Write).
    static constexpr int32_t kCompressItems = 1;  // zlib, or bzip2 with kBzip2
    static constexpr int32_t kCompressIndex = 2;  // the index block compressed a second time
    static constexpr int32_t kBzip2 = 4;
    static constexpr int32_t kSequential = 8;  // writer only: items one after another on the calling thread
    static constexpr int32_t kScramble = 16;  // zlib data through the byte scrambler
    // The preset backup's flags: zlib items written in parallel, compressed index.
    static constexpr int32_t kBackupFlags = kCompressItems | kCompressIndex;

    static constexpr int64_t kTrailerBytes = 28;
    static constexpr int64_t kMaxIndexBytes = 2097152;
    // Parallel writing posts this many tasks at a time and waits for them.
    static constexpr int32_t kBatchTasks = 65;

    // The stream for one index element, or null when the element is no item. The writer deletes every
    // stream it gets. Called on the writer's calling thread; the stream is read on a worker.
    using ItemSource = ZStream* (*)(void* context, ZXMLNode& element);

    ZArchive();
    ZArchive(const ZArchive&) = delete;
    ZArchive& operator=(const ZArchive&) = delete;
    ~ZArchive();

    // ---- Writing ----

    // Writes every item the source gives for the index tree (visited in pre-order), then the index and
    // the trailer, adding "filestart" and "filesize" to the items' elements. With kCompressItems and
    // without kSequential, items are compressed in parallel on the shared worker pool and lie in the
    // order their compression finished. Any item that cannot be read or written makes the whole call
    // throw (that item's message) after the other items of its batch: a backup never silently lacks
    // an item. The output is left incomplete then.
    static void Write(void* context, ZXMLNode& root, ZStream& output, ItemSource source, int32_t flags);
    // Writes the index block and the trailer. An index block above kMaxIndexBytes, which no reader would
    // accept, throws "Invalid large resource library format (incorrect definition size {0})." before the
    // trailer is written.
    static void WriteIndex(const ZXMLNode& root, ZStream& output, int32_t flags);

    // The preset backup's index: one child of parent per path, named "dir" for an existing folder and
    // "file" otherwise, with the attribute "path".
    static void AddPathElement(const ZString& path, ZXMLNode& parent);
    static void AddPathElements(const ZStringArray& paths, ZXMLNode& parent);
    // The preset backup's item source; context: a const ZString* base folder (or null). Every element
    // named "file" but the root is an item: the file at base + "srcpath" (or the required "path"),
    // opened for reading.
    static ZStream* ItemFromDescriptor(void* context, ZXMLNode& element);

    // ---- Reading ----

    // Opens the file (as a ZMappedFile: "Could not open file {0} for mapping. Error: {1}" and the other
    // mapping errors) and reads its index.
    void Open(const ZString& path);
    // The same over bytes held elsewhere, borrowed: they must outlive the archive's contents.
    void OpenMemory(const uint8_t* data, int64_t size);
    // The same from a stream that can report its size and seek (kept; items are then read from it, one
    // item reader at a time).
    void ReadIndex(ZStream& source);
    // Forgets the index and the file.
    void Close();

    // A reader for an item element. Throws "The large resource library is not open." (258), "Could not
    // find required attribute ({0})." and, for a
    // position or size outside the item area, "Invalid large resource library format (incorrect item
    // position {0})." (256).
    std::unique_ptr<ZArchiveItem> OpenItem(ZXMLNode& element);

    // ---- Extraction ----

    // targetFolder joined with an item's relative path. Throws "Archive item path \"{0}\" leads outside
    // the target folder." (256) for an empty path, an absolute path ('/' or '\' first, or a drive), and a
    // path with a ".." part ('/' and '\' both count as separators).
    static ZString GetExtractionPath(const ZString& targetFolder, const ZString& itemPath);
    // Writes one "file" element's item to its extraction path (folders created, an existing file
    // replaced only once the item was read whole), or creates a "dir" element's folder. An item that
    // delivers fewer bytes than its "filesize" throws "Could not read the required data from stream.".
    void ExtractItem(ZXMLNode& element, const ZString& targetFolder);
    // ExtractItem for every "file" and "dir" element below the index root, in index order.
    void ExtractAll(const ZString& targetFolder);

    ZXMLNode& GetIndex() { return index_; }
    int32_t GetFlags() const { return flags_; }
    bool IsOpen() const { return open_; }

private:
    // Checks and reads trailer and index from source (positioned anywhere); on success the index, flags
    // and item area are replaced.
    void LoadIndex(ZStream& source);
    void PrepareItem(ZArchiveItem& item, int64_t start, int64_t size, int32_t type, bool scrambled);

    ZXMLNode index_;
    std::unique_ptr<ZMappedFile> file_;
    const uint8_t* data_ = nullptr;  // the archive's bytes (mapped or borrowed), null for a stream
    ZStream* source_ = nullptr;  // the stream of ReadIndex
    int64_t itemsEnd_ = 0;  // items lie before the index block
    int32_t flags_ = 0;
    bool open_ = false;
};
