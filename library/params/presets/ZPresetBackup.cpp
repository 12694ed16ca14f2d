/*
 * Packs the user's preset files into one archive and brings such an archive back. Restore works in
 * two stages: it reads the entries and settles their results in memory, then RestoreTransaction
 * writes them in the order planned. An entry looks for planned content before it looks on disk, so
 * several entries for one file build on each other. Files travel as whole byte strings and are
 * parsed into trees only where two versions have to be merged.
 */
#include "library/params/presets/ZPresetBackup.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/resources/ZArchive.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLWriter.h"
#include "library/params/presets/ZPresetMerge.h"

#include <map>
#include <string>
#include <vector>

namespace
{
using Bytes = std::string;

Bytes ReadAll(ZStream& stream)
{
    Bytes bytes;
    char buffer[65536];
    for (;;)
    {
        const int64_t n = stream.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    return bytes;
}

Bytes ReadFile(const ZString& path)
{
    ZFileStream file(path, ZFileStream::kRead);
    return ReadAll(file);
}

void LoadBytes(ZXMLNode& root, const Bytes& bytes)
{
    ZMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    // Writing left the position at the end; without the rewind the load would find nothing to
    // read.
    stream.Seek(0, ZStream::kSeekStart);
    ZXMLDocument::Load(root, stream);
}

// The merged file is XML text, uncompressed, whatever DisableZBX says.
Bytes SaveXMLText(const ZXMLNode& root)
{
    ZMemoryStream stream;
    SaveXMLDocumentText(root, stream, false, false);
    return Bytes(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

void WriteFileAtomically(const ZString& path, const Bytes& bytes)
{
    // A restored file can belong to a folder that does not exist on this machine yet.
    CreateDirectoryPath(GetDirectoryPart(path));
    ZAtomicFileStream out(path);
    out.Write(bytes.data(), int64_t(bytes.size()));
    out.Commit();
}

// A name from an older archive: "Sub/Xpresets.xml" becomes "Sub/X.presets" ("presets.xml" alone stays).
ZString ConvertLegacyName(const ZString& name)
{
    const int32_t at = name.FindNoCase(ZString("presets.xml"), 0);
    // Covers both no match (negative) and a name that starts with the match (0). For
    // "Sub/Xpresets.xml" the match is at 5, so Left keeps "Sub/X".
    if (at <= 0)
        return name;
    return name.Left(at) + ZString(".presets");
}

// The files a restore will write, in order, and how to undo them.
struct PlannedWrite
{
    ZString path;
    Bytes bytes;
};

// Collects file contents by path and writes them in one go. A path is held once, so Commit reads
// its old content before anything of this transaction has replaced it.
class RestoreTransaction
{
public:
    void Plan(const ZString& path, Bytes bytes)
    {
        for (PlannedWrite& write : writes_)
        {
            if (write.path == path)
            {
                // New content for a known path takes the old content's place in the order instead
                // of adding a second write.
                write.bytes = std::move(bytes);
                return;
            }
        }
        writes_.push_back(PlannedWrite{path, std::move(bytes)});
    }
    // The planned content of path, or null.
    const Bytes* Planned(const ZString& path) const
    {
        // The returned pointer goes into writes_, so it must not be used after a further Plan,
        // which can move the entries or replace the bytes.
        for (const PlannedWrite& write : writes_)
        {
            if (write.path == path)
                return &write.bytes;
        }
        return nullptr;
    }
    // Writes everything; on a failure the files written so far get their old contents back (or are removed) and
    // the failure passes on.
    void Commit()
    {
        struct Original
        {
            ZString path;
            bool existed;
            Bytes bytes;
        };
        std::vector<Original> done;
        try
        {
            for (const PlannedWrite& write : writes_)
            {
                // The old content has to be read before the write replaces it; it is held in
                // memory until Commit ends.
                Original original{write.path, IsExistingFile(write.path), Bytes()};
                if (original.existed)
                    original.bytes = ReadFile(write.path);
                WriteFileAtomically(write.path, write.bytes);
                // Recorded only after the write succeeded: a failed one did not replace its file,
                // so there is nothing to put back.
                done.push_back(std::move(original));
            }
        }
        catch (...)
        {
            for (auto it = done.rbegin(); it != done.rend(); ++it)
            {
                // Each file has its own try, so one that cannot be put back does not keep the
                // others from their turn.
                try
                {
                    if (it->existed)
                        WriteFileAtomically(it->path, it->bytes);
                    else
                        ZFile::Delete(it->path);
                }
                catch (const ZException&)
                {
                    // Putting back is best effort; the first failure is the one reported.
                }
            }
            // Rethrows the write failure that started the undo, not one met while undoing.
            throw;
        }
    }

private:
    std::vector<PlannedWrite> writes_;
};
}  // namespace

namespace ZPresetBackup
{
ZStringArray ListPresetFiles()
{
    const ZString user = GetSystemFolder(kFolderUserData);
    ZFileTypeFilter filter;
    filter.AddGroup(ZString(), ZString("presets"));
    ZStringArray files;
    ZFile::GetFileList(kListFiles | kListRecursive, user, user, files, &filter);
    return files;
}

ZStringArray Write(const ZString& archivePath)
{
    const ZString user = GetSystemFolder(kFolderUserData);
    ZStringArray files = ListPresetFiles();
    ZXMLNode index("PresetBackup");
    for (int32_t i = 0; i < files.GetCount(); ++i)
        index.AppendChild("file").SetAttribute(ZXMLKey("path"), ZVariant(files[i]));
    ZAtomicFileStream out(archivePath);
    ZArchive::Write(const_cast<ZString*>(&user), index, out, &ZArchive::ItemFromDescriptor, ZArchive::kBackupFlags);
    // Reached only when packing did not throw; until then an existing archive keeps its place.
    out.Commit();
    return files;
}

RestoreResult Restore(const ZString& archivePath)
{
    const ZString user = GetSystemFolder(kFolderUserData);
    const ZString safety = CombinePath(user, kSafetyFolder);
    RestoreResult result;
    RestoreTransaction transaction;
    ZArchive archive;
    archive.Open(archivePath);
    for (ZXMLNode* element = archive.GetIndex().GetFirstChild(); element != nullptr; element = element->GetNext())
    {
        if (!element->IsNamed("file"))
            continue;
        ZString name = element->GetRequiredAttribute(ZXMLKey("path")).ToString();
        try
        {
            // Called only for its exception; the returned path is not needed. A skipped entry
            // appears neither in the names nor in the errors.
            ZArchive::GetExtractionPath(user, name);
        }
        catch (const ZException&)
        {
            continue;  // would lead outside the user data folder
        }
        // The inner scope closes the item before the next entry is opened.
        Bytes stored;
        {
            std::unique_ptr<ZArchiveItem> item = archive.OpenItem(*element);
            stored = ReadAll(item->GetStream());
        }
        // From here on the new name serves for the target, the safety copy and the report; the
        // item itself was found through its index element.
        name = ConvertLegacyName(name);
        const ZString target = CombinePath(user, name);
        // Two entries can lead to one file: "Xpresets.xml" and "X.presets" both become
        // "X.presets". The second then merges into the first one's result, not into the file on
        // disk.
        const Bytes* planned = transaction.Planned(target);
        if (planned != nullptr || IsExistingFile(target))
        {
            ZXMLNode storedTree;
            LoadBytes(storedTree, stored);
            // Copied, because the Plan calls below can invalidate the pointer.
            const Bytes existing = planned != nullptr ? *planned : ReadFile(target);
            ZXMLNode existingTree;
            LoadBytes(existingTree, existing);
            const ZString safetyCopy = CombinePath(safety, name);
            // Only content read from disk is worth a safety copy; planned content is this
            // restore's own. The copy is planned before the merge, so it is made even when the
            // merge changes nothing.
            if (planned == nullptr && transaction.Planned(safetyCopy) == nullptr)
                transaction.Plan(safetyCopy, existing);
            try
            {
                // The merge works on existingTree in place. With no changes the target is neither
                // written nor counted, though its name is still listed.
                if (MergePresetTrees(existingTree, storedTree, 0, ZPresetMergeMode::kReplaceEqual, false) > 0)
                {
                    transaction.Plan(target, SaveXMLText(existingTree));
                    ++result.processed;
                }
            }
            catch (const ZException& e)
            {
                // This case is recognised by its message text, so the wording must stay the same
                // as in the merge code. Presets without names cannot be matched one by one, so the
                // stored file replaces the whole target.
                if (e.GetMessage() == ZString("Cannot merge presets without names."))
                {
                    transaction.Plan(target, stored);
                    ++result.processed;
                }
                else
                {
                    // Other merge failures are collected and the restore goes on with this target
                    // unplanned. A file that cannot be parsed throws outside this try and ends the
                    // restore before anything is written.
                    result.errors += e.GetMessage();
                    result.errors += u'\n';
                }
            }
        }
        else
        {
            transaction.Plan(target, stored);
            ++result.processed;
        }
        result.names.Add(name);
    }
    archive.Close();
    // The first point at which preset files change; an exception from the loop above leaves them
    // untouched.
    transaction.Commit();
    return result;
}

ZString FormatBackupReport(const ZStringArray& files)
{
    ZFormatter text("Backup has been successful, processed {0} preset files:\n\n{1}");
    text.AppendInteger(files.GetCount());
    text.AppendString(files.Join(ZString(", ")));
    return text.GetText();
}

ZString FormatRestoreReport(const RestoreResult& result)
{
    // The list can be longer than the count: three entries, one of them merged without changes,
    // give a count of 2 and three names.
    const ZString list = result.names.Join(ZString(", "));
    if (result.errors.IsEmpty())
    {
        ZFormatter text("Restore has been successful, processed {0} preset files:\n\n{1}");
        text.AppendInteger(result.processed);
        text.AppendString(list);
        return text.GetText();
    }
    ZFormatter text("There have been errors:\n\n{0}\nProcessed {1} preset files:\n\n{2}");
    text.AppendString(result.errors);
    text.AppendInteger(result.processed);
    text.AppendString(list);
    return text.GetText();
}
}  // namespace ZPresetBackup
