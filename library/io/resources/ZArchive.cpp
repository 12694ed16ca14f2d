/*
 * Packs the items of an XML tree into one output stream, followed by an index block and a
 * fixed-size trailer, and reads such archives back. Writing sends each item through StoreItem, on
 * the calling thread or in pool tasks that share one lock, and notes position and size on its
 * element, so the index can be saved only after the last item. Reading runs the other way:
 * LoadIndex starts from the trailer and replaces the archive's state only once the index is
 * accepted. OpenItem then turns an element's attributes into a chain of streams, which extraction
 * copies to disk.
 */
#include "library/io/resources/ZArchive.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/streams/ZBzip2Stream.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/streams/ZHashStream.h"
#include "library/io/streams/ZMappedFile.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr ZXMLKey kFileStart("filestart");
constexpr ZXMLKey kFileSize("filesize");
constexpr ZXMLKey kPath("path");
constexpr ZXMLKey kSourcePath("srcpath");
constexpr int32_t kQuality = 100;
constexpr int64_t kPiece = 65536;
constexpr int32_t kTaskPriority = 2;
// An index document larger than this when decompressed is refused, whatever its stored size.
constexpr int64_t kMaxIndexDocumentBytes = int64_t(64) << 20;

// Used at both ends: WriteIndex rejects its own oversized block with it, LoadIndex an impossible
// size field in the trailer.
[[noreturn]] void ThrowDefinitionSize(int64_t size)
{
    ZFormatter message("Invalid large resource library format (incorrect definition size {0}).");
    message.AppendInteger(size);
    throw ZExceptionFromFormatter(ZString(), message, kErrorInvalidData);
}

[[noreturn]] void ThrowCorrupt()
{
    throw ZException(ZString(), "Resource library file is corrupt.", kErrorInvalidData);
}

[[noreturn]] void ThrowItemPosition(int64_t start)
{
    ZFormatter message("Invalid large resource library format (incorrect item position {0}).");
    message.AppendInteger(start);
    throw ZExceptionFromFormatter(ZString(), message, kErrorInvalidData);
}

// One Read call has to deliver the full count; a shorter result counts as the end of the stream
// and throws.
void ReadExactly(ZStream& source, void* buffer, int64_t count)
{
    if (source.Read(buffer, count) != count)
        ThrowStreamReadError();
}

// Goes from the last byte to the first, so the result does not depend on the host's byte order.
// For the bytes 10 02 (hex) and count 2, value becomes 0x02 and then 0x0210. A count above 8 would
// shift bytes out.
uint64_t LoadLE(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The inverse of LoadLE: 0x0210 with count 2 is stored as the bytes 10 02.
void StoreLE(uint8_t* bytes, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// Reads source to its end (a read that delivers nothing) into target; the bytes read.
int64_t Pump(ZStream& source, ZStream& target)
{
    std::vector<uint8_t> piece(kPiece);
    int64_t total = 0;
    for (;;)
    {
        const int64_t n = source.Read(piece.data(), kPiece);
        // A short read does not end the loop, so a source may deliver less than a full piece at a
        // time.
        if (n <= 0)
            return total;
        target.Write(piece.data(), n);
        total += n;
    }
}

// The item's bytes as the flags store them, written to output; the bytes read from the source.
int64_t StoreItem(ZStream& source, ZStream& output, int32_t flags)
{
    // Without kCompressItems the bits kBzip2 and kScramble have no effect on the stored bytes.
    if ((flags & ZArchive::kCompressItems) == 0)
        return Pump(source, output);
    if ((flags & ZArchive::kBzip2) != 0)
    {
        auto bzip2 = std::make_unique<ZBzip2Stream>();
        bzip2->Attach(&output, true, kQuality);
        // Pump counts what it reads from the source, so the total is the size before compression.
        // That number becomes "filesize"; the compressed length is not recorded.
        const int64_t total = Pump(source, *bzip2);
        bzip2->Finish();
        bzip2->Terminate();
        return total;
    }
    auto zlib = std::make_unique<ZZlibStream>();
    // Scrambling exists only in the zlib branch. It is set before Attach, the same order in which
    // LoadIndex and PrepareItem set up their readers.
    zlib->SetScramble((flags & ZArchive::kScramble) != 0);
    zlib->Attach(&output, true, kQuality);
    const int64_t total = Pump(source, *zlib);
    zlib->Finish();
    zlib->Terminate();
    return total;
}

// One item of a parallel write: compresses on a worker, then appends under the writer's lock.
class ArchiveTask final : public ZTask
{
public:
    // Takes ownership of the source but only references the element, output and lock, which must
    // outlive the task. Write ensures this by waiting for each batch before it goes on.
    ArchiveTask(ZXMLNode& element, std::unique_ptr<ZStream> source, int32_t flags, ZStream& output, ZLock& lock,
                int64_t archiveStart)
        : element_(element), source_(std::move(source)), flags_(flags), output_(output), lock_(lock),
          archiveStart_(archiveStart)
    {
    }

    // Compresses into memory of its own without the lock, so that workers overlap there and queue
    // only for the append. An exception on the way leaves written_ false, which is how RunBatch
    // recognises a failed item.
    void Execute(ZWorkerPool&, ZWorkerThread&) override
    {
        ZMemoryStream compressed;
        const int64_t size = StoreItem(*source_, compressed, flags_);
        {
            const ZLockGuard guard = ZLockGuard::Wait(lock_);
            // Taking the position and writing must happen under one hold of the lock; otherwise
            // another task could append in between and "filestart" would point at its bytes. With
            // archiveStart_ 100 and position 1124, "filestart" becomes 1024.
            const int64_t position = output_.GetPosition();
            output_.Write(compressed.GetData(), compressed.GetSize());
            element_.SetAttribute(kFileStart, ZVariant(position - archiveStart_));
            element_.SetAttribute(kFileSize, ZVariant(size));
        }
        // Closes the item's stream as soon as it is stored, not when the whole batch is cleared.
        source_.reset();
        written_ = true;
    }

    bool IsWritten() const { return written_; }

private:
    ZXMLNode& element_;
    std::unique_ptr<ZStream> source_;
    int32_t flags_;
    ZStream& output_;
    ZLock& lock_;
    int64_t archiveStart_;
    bool written_ = false;
};

// Posts a batch, waits for every task of it, and returns the first failure's message (empty when all
// were written). The tasks are idle on return, also when posting fails.
ZString RunBatch(ZWorkerPool& pool, std::vector<std::unique_ptr<ArchiveTask>>& batch)
{
    size_t posted = 0;
    try
    {
        for (; posted < batch.size(); ++posted)
            pool.AddTask(batch[posted].get(), kTaskPriority, false);
    }
    catch (...)
    {
        // posted counts the tasks the pool has accepted. If AddTask throws for batch[3], tasks 0
        // to 2 may be running and are waited for, because the caller's unwinding destroys them
        // together with the lock they use.
        for (size_t i = 0; i < posted; ++i)
            batch[i]->WaitWhileState(false);
        throw;
    }
    ZString failure;
    for (const auto& task : batch)
    {
        // The loop goes on waiting after a failure, since the tasks may be destroyed only when all
        // are idle. The message kept is the first in batch order, not in time.
        task->WaitWhileState(false);
        if (!task->IsWritten() && failure.IsEmpty())
        {
            failure = task->GetErrorLog();
            // An empty result means success to the caller, so a failure without a log needs a text
            // of its own.
            if (failure.IsEmpty())
                failure = ZString("Could not write an archive item.");
        }
    }
    batch.clear();
    return failure;
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }
}

ZArchiveItem::ZArchiveItem() = default;

// Takes the chain apart from the reading end: range_ reads from a decompressor, which reads from
// memory_, so each stream goes before the one beneath it.
ZArchiveItem::~ZArchiveItem()
{
    range_.ReleaseTarget();
    zlib_.reset();
    bzip2_.reset();
    memory_.Clear();
}

ZArchive::ZArchive() = default;

// Defined here because deleting file_ needs the complete ZMappedFile, which the header only
// declares.
ZArchive::~ZArchive() = default;

// ---- Writing ----

void ZArchive::Write(void* context, ZXMLNode& root, ZStream& output, ItemSource source, int32_t flags)
{
    const int64_t archiveStart = output.GetPosition();
    ZXMLTreeIterator walk;
    walk.Begin(root);
    // Workers are used only when there is compression to do; plain items take the sequential loop
    // with or without kSequential.
    const bool parallel = (flags & kCompressItems) != 0 && (flags & kSequential) == 0;
    if (!parallel)
    {
        while (walk.Next())
        {
            ZXMLNode& element = *walk.GetCurrent();
            // The unique_ptr takes the stream at once, so it is deleted even when storing throws.
            // An element without a stream stays in the index but gets no position or size here.
            std::unique_ptr<ZStream> item(source(context, element));
            if (item == nullptr)
                continue;
            const int64_t position = output.GetPosition();
            const int64_t size = StoreItem(*item, output, flags);
            element.SetAttribute(kFileStart, ZVariant(position - archiveStart));
            element.SetAttribute(kFileSize, ZVariant(size));
        }
    }
    else
    {
        ZWorkerPool& pool = ZWorkerPool::GetDefault();
        pool.EnsureThreads();
        // Declared before batch, so it is destroyed after the tasks that refer to it.
        ZLock writerLock;
        std::vector<std::unique_ptr<ArchiveTask>> batch;
        auto runBatch = [&]
        {
            const ZString failure = RunBatch(pool, batch);
            if (!failure.IsEmpty())
                throw ZException(ZString(), failure, kErrorInvalidData);
        };
        // Tasks collected here are not posted until runBatch, which returns or throws only when
        // they are idle. An exception from source therefore unwinds over tasks that no worker is
        // using.
        while (walk.Next())
        {
            ZXMLNode& element = *walk.GetCurrent();
            std::unique_ptr<ZStream> item(source(context, element));
            if (item == nullptr)
                continue;
            batch.push_back(
                std::make_unique<ArchiveTask>(element, std::move(item), flags, output, writerLock, archiveStart));
            // Limits how many sources are open and how many compressed items are held in memory at
            // once. 150 items run as batches of 65, 65 and 20.
            if (int32_t(batch.size()) == kBatchTasks)
                runBatch();
        }
        // Runs the last, partly filled batch; with an empty one there is nothing to post or wait
        // for.
        runBatch();
    }
    // Must come last: the index document contains the attributes set while the items were stored.
    WriteIndex(root, output, flags);
}

void ZArchive::WriteIndex(const ZXMLNode& root, ZStream& output, int32_t flags)
{
    ZMemoryStream document;
    ZXMLDocument::Save(root, document, true);
    const int64_t indexStart = output.GetPosition();
    if ((flags & kCompressIndex) == 0)
    {
        output.Write(document.GetData(), document.GetSize());
    }
    else
    {
        // Save leaves the position behind the document, and Pump reads from the current position,
        // so without the rewind nothing would be compressed.
        document.Seek(0, ZStream::kSeekStart);
        // The index is compressed as an item would be.
        StoreItem(document, output, (flags & ~kSequential) | kCompressItems);
    }
    const int64_t indexSize = output.GetPosition() - indexStart;
    // The limit applies to the block as stored: a 5 MiB document that compresses to 1 MiB passes
    // the 2 MiB limit.
    if (indexSize > kMaxIndexBytes)
        ThrowDefinitionSize(indexSize);

    // Hashes the document as it was before compression, because LoadIndex computes its digest
    // after decompressing.
    ZMD5Stream md5;
    md5.Write(document.GetData(), document.GetSize());
    md5.Finish();
    uint8_t trailer[kTrailerBytes];
    md5.CopyDigest(trailer);
    // The digest fills bytes 0 to 15, the size 16 to 23 and the flags 24 to 27, which makes up
    // kTrailerBytes. LoadIndex uses the same offsets.
    StoreLE(trailer + 16, uint64_t(indexSize), 8);
    StoreLE(trailer + 24, uint32_t(flags), 4);
    output.Write(trailer, kTrailerBytes);
}

void ZArchive::AddPathElement(const ZString& path, ZXMLNode& parent)
{
    ZXMLNode& child = parent.AppendChild(DirectoryExists(path) ? ZString("dir") : ZString("file"));
    child.SetAttribute(kPath, ZVariant(path));
}

void ZArchive::AddPathElements(const ZStringArray& paths, ZXMLNode& parent)
{
    for (int32_t i = 0; i < paths.GetCount(); ++i)
        AddPathElement(paths[i], parent);
}

ZStream* ZArchive::ItemFromDescriptor(void* context, ZXMLNode& element)
{
    if (element.GetParent() == nullptr || CompareTextNoCase(element.GetName(), ZString("file")) != 0)
        return nullptr;
    // "srcpath" says where to read the file now, while ExtractItem uses "path" for where it goes.
    // An element with srcpath "tmp/a.xml" and path "presets/a.xml" is read from the first and
    // extracted to the second.
    const ZVariant* attribute = element.FindAttribute(kSourcePath);
    const ZString relative =
        attribute != nullptr ? attribute->ToString() : element.GetRequiredAttribute(kPath).ToString();
    const auto* base = static_cast<const ZString*>(context);
    const ZString path = base != nullptr && !base->IsEmpty() ? CombinePath(*base, relative) : relative;
    return new ZFileStream(path, ZFileStream::kRead);
}

// ---- Reading ----

void ZArchive::Open(const ZString& path)
{
    // Mapping and loading work on locals, so an exception from either leaves the members, and an
    // archive opened earlier, as they were.
    auto file = std::make_unique<ZMappedFile>();
    file->Open(path);
    ZMemoryStream view;
    view.AttachMemory(const_cast<uint8_t*>(file->GetData()), file->GetSize());
    LoadIndex(view);
    data_ = file->GetData();
    source_ = nullptr;
    // Only the owning pointer moves, not the mapping, so data_ stays valid. An earlier mapping is
    // released here, and item readers made from it must be gone by then.
    file_ = std::move(file);
}

void ZArchive::OpenMemory(const uint8_t* data, int64_t size)
{
    ZMemoryStream view;
    view.AttachMemory(const_cast<uint8_t*>(data), size);
    LoadIndex(view);
    file_.reset();
    data_ = data;
    source_ = nullptr;
}

void ZArchive::ReadIndex(ZStream& source)
{
    LoadIndex(source);
    file_.reset();
    // A null data_ is what sends PrepareItem to source_. The stream is not owned and must stay
    // alive while items are read.
    data_ = nullptr;
    source_ = &source;
}

void ZArchive::Close()
{
    index_.Clear();
    index_.SetName(ZString());
    // Item readers hold views into this mapping, so they must be deleted before the archive is
    // closed.
    file_.reset();
    data_ = nullptr;
    source_ = nullptr;
    itemsEnd_ = 0;
    flags_ = 0;
    open_ = false;
}

void ZArchive::LoadIndex(ZStream& source)
{
    const int64_t fileSize = source.GetSize();
    // Also keeps the subtractions of kTrailerBytes below from going negative.
    if (fileSize < kTrailerBytes)
        ThrowStreamReadError();
    uint8_t trailer[kTrailerBytes];
    source.Seek(fileSize - kTrailerBytes, ZStream::kSeekStart);
    ReadExactly(source, trailer, kTrailerBytes);
    const auto indexSize = int64_t(LoadLE(trailer + 16, 8));
    const auto flags = int32_t(uint32_t(LoadLE(trailer + 24, 4)));
    // A stored size with its top bit set turns negative in the conversion, hence the test below
    // zero. A 1000-byte file allows at most 1000 - 28 = 972. The test comes before the buffer of
    // that size is allocated.
    if (indexSize > kMaxIndexBytes || indexSize < 0 || indexSize > fileSize - kTrailerBytes)
        ThrowDefinitionSize(indexSize);

    // The block ends where the trailer begins: with 1000 bytes and an index of 200 it starts at
    // 772, and items may use bytes 0 to 771.
    const int64_t indexStart = fileSize - kTrailerBytes - indexSize;
    ZMemoryStream block;
    if (indexSize > 0)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(indexSize));
        source.Seek(indexStart, ZStream::kSeekStart);
        ReadExactly(source, bytes.data(), indexSize);
        block.Write(bytes.data(), indexSize);
        block.Seek(0, ZStream::kSeekStart);
    }

    ZMemoryStream inflated;
    // Points at whichever stream holds the plain document, so that hashing and parsing below need
    // no second case.
    ZMemoryStream* document = &block;
    if ((flags & kCompressIndex) != 0)
    {
        // A damaged compressed index is as corrupt as one whose digest differs: one message for both.
        try
        {
            if ((flags & kBzip2) != 0)
            {
                auto bzip2 = std::make_unique<ZBzip2Stream>();
                bzip2->Attach(&block, false, kQuality);
                bzip2->SetInflateLimit(kMaxIndexDocumentBytes);
                Pump(*bzip2, inflated);
            }
            else
            {
                auto zlib = std::make_unique<ZZlibStream>();
                zlib->SetScramble((flags & kScramble) != 0);
                zlib->Attach(&block, false, kQuality);
                zlib->SetInflateLimit(kMaxIndexDocumentBytes);
                Pump(*zlib, inflated);
            }
        }
        catch (const ZException&)
        {
            ThrowCorrupt();
        }
        inflated.Seek(0, ZStream::kSeekStart);
        document = &inflated;
    }

    // Hashed before parsing, so the XML loader only gets a document that matches the trailer.
    ZMD5Stream md5;
    md5.Write(document->GetData(), document->GetSize());
    md5.Finish();
    uint8_t digest[ZMD5Stream::kDigestBytes];
    md5.CopyDigest(digest);
    if (std::memcmp(digest, trailer, ZMD5Stream::kDigestBytes) != 0)
        ThrowCorrupt();

    // Parsed into a local node, so that a parse error leaves index_ and the other members
    // untouched.
    ZXMLNode loaded;
    ZXMLDocument::Load(loaded, *document);
    index_.TakeContents(loaded);
    itemsEnd_ = indexStart;
    flags_ = flags;
    open_ = true;
}

std::unique_ptr<ZArchiveItem> ZArchive::OpenItem(ZXMLNode& element)
{
    if (!open_)
        throw ZException(ZString(), "The large resource library is not open.", kErrorNotInitialized);
    const int64_t start = element.GetRequiredAttribute(kFileStart).ToInt64();
    const int64_t size = element.GetRequiredAttribute(kFileSize).ToInt64();
    // 0 is stored, 1 zlib and 2 bzip2, decided in the same order as in StoreItem. Flags 3 give 1,
    // flags 5 give 2, and flags 6 give 0 because kCompressItems is not set.
    const int32_t type = (flags_ & kCompressItems) == 0 ? 0 : (flags_ & kBzip2) != 0 ? 2 : 1;
    // Stored items must lie wholly in the item area; compressed ones start in it and are cut at its end.
    if (start < 0 || start > itemsEnd_ || size < 0 || (type == 0 && size > itemsEnd_ - start))
        ThrowItemPosition(start);
    auto item = std::make_unique<ZArchiveItem>();
    // PrepareItem relies on the check above: itemsEnd_ - start cannot be negative. A start equal
    // to itemsEnd_ is accepted, as an empty item may sit at the very end.
    PrepareItem(*item, start, size, type, (flags_ & kScramble) != 0);
    return item;
}

// Builds the reading chain from the inside out: archive bytes, then a decompressor if there is
// one, then range_, which the caller reads. The item owns the decompressor, while range_ is given
// a plain pointer to it.
void ZArchive::PrepareItem(ZArchiveItem& item, int64_t start, int64_t size, int32_t type, bool scrambled)
{
    item.size_ = size;
    ZStream* input = nullptr;
    if (data_ != nullptr)
    {
        // The view runs to the end of the item area because a compressed item's stored length is
        // unknown; the decompressor finds the end in its own data.
        item.memory_.AttachMemory(const_cast<uint8_t*>(data_ + start), itemsEnd_ - start);
        input = &item.memory_;
    }
    else
    {
        // Moves the position of the shared stream, so preparing another item would disturb one
        // still being read.
        source_->Seek(start, ZStream::kSeekStart);
        input = source_;
    }
    if (type == 0)
    {
        item.range_.Init(input, size, true, false);
        return;
    }
    if (type == 1)
    {
        item.zlib_ = std::make_unique<ZZlibStream>();
        item.zlib_->SetScramble(scrambled);
        item.zlib_->Attach(input, false, kQuality);
        item.zlib_->SetInflateLimit(size);
        item.range_.Init(item.zlib_.get(), size, false, false);
        return;
    }
    item.bzip2_ = std::make_unique<ZBzip2Stream>();
    item.bzip2_->Attach(input, false, kQuality);
    item.bzip2_->SetInflateLimit(size);
    item.range_.Init(item.bzip2_.get(), size, false, false);
}

// ---- Extraction ----

ZString ZArchive::GetExtractionPath(const ZString& targetFolder, const ZString& itemPath)
{
    const int32_t length = itemPath.Length();
    bool refused = length == 0 || IsSeparator(itemPath[0]) || (length >= 2 && itemPath[1] == u':');
    ZString relative;
    // Rebuilds the path from its parts, joined with '/': "a//./b\c" gives "a/b/c". After the last
    // part begin is length + 1, which ends the loop.
    for (int32_t begin = 0; !refused && begin < length;)
    {
        int32_t end = begin;
        while (end < length && !IsSeparator(itemPath[end]))
            ++end;
        const ZString part = itemPath.Mid(begin, end - begin);
        begin = end + 1;
        if (part.IsEmpty() || part == ZString("."))
            continue;
        // Refused wherever it stands, so "a/../b" fails too although it would stay inside the
        // folder.
        if (part == ZString(".."))
        {
            refused = true;
            break;
        }
        if (!relative.IsEmpty())
            relative += u'/';
        relative += part;
    }
    // A path such as "." passes the loop but leaves no part, and would name the target folder
    // itself.
    if (refused || relative.IsEmpty())
    {
        ZFormatter message("Archive item path \"{0}\" leads outside the target folder.");
        message.AppendString(itemPath);
        throw ZExceptionFromFormatter(ZString(), message, kErrorInvalidData);
    }
    return CombinePath(targetFolder, relative);
}

void ZArchive::ExtractItem(ZXMLNode& element, const ZString& targetFolder)
{
    // The path is checked first, before a folder or file is created.
    const ZString target = GetExtractionPath(targetFolder, element.GetRequiredAttribute(kPath).ToString());
    if (CompareTextNoCase(element.GetName(), ZString("dir")) == 0)
    {
        CreateDirectoryPath(target);
        return;
    }
    std::unique_ptr<ZArchiveItem> item = OpenItem(element);
    CreateDirectoryPath(GetDirectoryPart(target));
    ZAtomicFileStream output(target);
    // Throwing here skips Commit, so a file already at the target keeps its content.
    if (Pump(item->GetStream(), output) != item->GetSize())
        ThrowStreamReadError();
    // The archive still holds the item: no device flush per file (a restore writes thousands).
    output.Commit(false);
}

void ZArchive::ExtractAll(const ZString& targetFolder)
{
    // The first failing element ends the walk with its exception; files extracted before it stay
    // on disk.
    ZXMLTreeIterator walk;
    walk.Begin(index_);
    while (walk.Next())
    {
        ZXMLNode& element = *walk.GetCurrent();
        // The root is no item even when it is named "file", as in ItemFromDescriptor.
        if (&element == &index_)
            continue;
        if (CompareTextNoCase(element.GetName(), ZString("file")) == 0 ||
            CompareTextNoCase(element.GetName(), ZString("dir")) == 0)
            ExtractItem(element, targetFolder);
    }
}
