// The shell services of ZFile: starting programs, opening documents and addresses, and the choice of a
// file's icon.
#include "library/io/files/ZFile.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/files/ZStaticFileFilters.h"
#include "library/io/files/ZSystemFolders.h"
#include "platform/ZProcess.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr char kOpenerVariable[] = "AUROVANE_SHELL_OPENER";
constexpr char kDefaultOpener[] = "xdg-open";

// ASCII ranges only, so an accented letter is no letter here and cannot be part of a scheme.
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// "scheme:..." with a scheme of at least two characters (so a drive letter is no scheme).
bool IsAddress(const ZString& text)
{
    if (text.IsEmpty() || !IsAsciiLetter(text[0]))
        return false;
    // The first colon decides: in "C:\x" it stands at index 1 and gives false, in "mailto:" at
    // index 6 and gives true. A character that no scheme may hold, such as '/' or a space, ends
    // the scan before a later colon can count.
    for (int32_t i = 1; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        if (c == u':')
            return i >= 2;
        if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}

// The message names file as the caller passed it, even when the path checked was combined with the
// working folder.
[[noreturn]] void ThrowExecuteError(const ZString& file, int error)
{
    ZFormatter message("Could not execute file \"{0}\".");
    message.AppendString(file);
    throw ZException(ZString(), AppendSystemErrorText(message.GetText(), error), kErrorGeneral);
}

// Starts the argument vector; the result as Execute returns it, or -1 with error set when nothing started.
int32_t Start(const std::vector<std::string>& arguments, const ZString& folder, bool wait, int& error)
{
    int64_t processId = 0;
    error = platform::StartProcess(arguments, folder.ToUTF8String(), processId);
    // -1 marks a failed start and is what Execute tests for; the reason travels in error.
    if (error != 0)
        return -1;
    if (!wait)
    {
        platform::ReleaseProcess(processId);
        return 0;
    }
    int32_t exitCode = 0;
    platform::WaitForProcess(processId, exitCode);
    return exitCode;
}
}

ZString ZFile::GetShellOpener()
{
    const char* opener = std::getenv(kOpenerVariable);
    return ZString::FromCString(opener != nullptr && opener[0] != 0 ? opener : kDefaultOpener);
}

int32_t ZFile::Execute(const ZString& file, const ZStringArray* parameters, const ZString& folder, bool wait,
                       bool shellOnly)
{
    // Element 0 is the program to start; the parameters follow in their order, one element each,
    // so spaces or quotes in them need no escaping.
    std::vector<std::string> arguments{file.ToUTF8String()};
    if (parameters != nullptr)
    {
        for (int32_t i = 0; i < parameters->GetCount(); ++i)
            arguments.push_back((*parameters)[i].ToUTF8String());
    }
    int error = 0;
    // Whatever error the direct start gives, control falls through to the opener. The second Start
    // overwrites error, so an exception thrown after it carries the opener's failure.
    if (!shellOnly)
    {
        const int32_t result = Start(arguments, folder, wait, error);
        if (result >= 0)
            return result;
    }
    // A document, folder or address. The opener would start and then fail on its own for a path that
    // is not there; that failure is reported here instead.
    if (!IsAddress(file))
    {
        // A relative file is checked against folder, because the opener will run there: "a.txt"
        // with folder "/home/x" is looked up as "/home/x/a.txt", while the opener still receives
        // "a.txt".
        const ZString path = folder.IsEmpty() || file.IsEmpty() || file[0] == u'/' ? file : CombinePath(folder, file);
        if (file.IsEmpty() || !FileExists(path))
            ThrowExecuteError(file, ENOENT);
    }
    // {file, p1} becomes {opener, file, p1}, so file changes from the program into the opener's
    // first argument.
    arguments.insert(arguments.begin(), GetShellOpener().ToUTF8String());
    const int32_t result = Start(arguments, folder, wait, error);
    if (result < 0)
        ThrowExecuteError(file, error);
    return result;
}

void ZFile::ExecuteWWW(const ZString& address)
{
    if (address.IsEmpty())
        return;
    ZContainExceptions("ZFile::ExecuteWWW", [&] { Execute(address, nullptr, ZString(), false, false); });
}

void ZFile::ExecuteMail(const ZString& address, const ZString& subject)
{
    ZString link("mailto: ");
    link += address;
    if (!subject.IsEmpty())
    {
        link += ZString("?subject=");
        link += subject;
    }
    ZContainExceptions("ZFile::ExecuteMail", [&] { Execute(link, nullptr, ZString(), false, false); });
}

// Folders are settled in the first half and never reach the extension filters. Everything else,
// including a path that does not exist, is judged by its name alone.
ZFile::IconKind ZFile::GetFileIconKind(const ZString& path, ZString& picturePath)
{
    picturePath.Reset();
    if (!path.IsEmpty() && DirectoryExists(path))
    {
        // Walks upwards, for example "/a/b", "/a", "/", so the nearest picture wins and one in a
        // parent also covers its subfolders.
        for (ZString folder = path; !folder.IsEmpty(); folder = GetDirectoryPart(folder))
        {
            const ZString candidate = CombinePath(folder, ".directoryicon");
            if (IsExistingFile(candidate))
            {
                picturePath = candidate;
                return IconKind::FolderPicture;
            }
            // The root has been checked by now; leaving here ends the walk whatever
            // GetDirectoryPart returns for "/".
            if (folder == ZString("/"))
                break;
        }
        const struct
        {
            int32_t folder;
            IconKind kind;
        } standard[] = {{kFolderProfile, IconKind::Home},
                        {kFolderDocuments, IconKind::Documents},
                        {kFolderDownloads, IconKind::Downloads},
                        {kFolderDesktop, IconKind::Desktop}};
        // The order matters when two standard folders share one path: a desktop set to the home
        // folder gets Home.
        for (const auto& entry : standard)
        {
            const ZString standardPath = GetSystemFolder(entry.folder);
            if (!standardPath.IsEmpty() && CompareTextNoCase(path, standardPath) == 0)
                return entry.kind;
        }
        return IconKind::Folder;
    }
    const struct
    {
        // A reference, since filters cannot be copied; the shared filter outlives this table.
        const ZFileTypeFilter& filter;
        IconKind kind;
    } filters[] = {{ZStaticFileFilters::Audio(), IconKind::AudioFile},
                   {ZStaticFileFilters::Image(), IconKind::ImageFile},
                   {ZStaticFileFilters::Text(), IconKind::TextFile}};
    for (const auto& entry : filters)
    {
        if (entry.filter.Accepts(path))
            return entry.kind;
    }
    return IconKind::File;
}
