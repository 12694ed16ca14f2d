/*
 * Runs ZFile's program starter against real programs and checks what the caller gets back and what
 * the started side receives. Where the arguments matter, a recorder script takes the place of the
 * program or of the shell opener, and the test reads its records back one start at a time. The
 * opener is picked through an environment variable, which is state of the whole process, so the
 * fixture saves and restores it and also collects finished children between tests. The last test
 * needs none of that: it checks which icon kind a path gets.
 */
#include "library/io/files/ZFile.h"

#include "library/io/files/ZSystemFolders.h"
#include "platform/ZProcess.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZArgumentRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using iotest::Catch;
using iotest::TemporaryFolder;
using iotest::Thrown;
using testsupport::WriteFile;

using testsupport::ArgumentRecorder;

namespace
{
// The text goes through a C string, so it would end at an embedded null character.
ZString Z(const std::string& text) { return ZString::FromCString(text.c_str()); }

// Keeps the opener variable and the child processes of one test from reaching the next.
class FileShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getenv gives null for an unset variable, which a std::string must not be built from, so
        // unset is stored as empty. TearDown then sets it to empty instead of unsetting it;
        // GetShellOpener answers both with the default.
        const char* opener = std::getenv("AUROVANE_SHELL_OPENER");
        savedOpener_ = opener != nullptr ? opener : "";
    }
    // Children started without waiting may still be running here, so the loop polls until none is
    // left. The round limit makes a stuck child fail the check below instead of hanging the run.
    void TearDown() override
    {
        ::setenv("AUROVANE_SHELL_OPENER", savedOpener_.c_str(), 1);
        // No test leaves a child behind.
        for (int i = 0; i < 1000000 && platform::ReapReleasedProcesses() > 0; ++i)
            std::this_thread::yield();
        EXPECT_EQ(platform::ReapReleasedProcesses(), 0);
    }
    // setenv copies the text, so a temporary string may be passed.
    static void UseOpener(const std::string& program) { ::setenv("AUROVANE_SHELL_OPENER", program.c_str(), 1); }

    std::string savedOpener_;
};
}

TEST_F(FileShellTest, WaitingForAProgramReturnsItsExitCode)
{
    // The script is one list item, so sh gets "exit 3" whole as the operand of -c.
    const ZStringArray exit3 = []
    {
        ZStringArray list;
        list.Add("-c");
        list.Add("exit 3");
        return list;
    }();
    // The fourth argument says whether to wait. With it the result is the program's exit code;
    // without it, 0 means that the start succeeded.
    EXPECT_EQ(ZFile::Execute("/bin/true", nullptr, ZString(), true, false), 0);
    EXPECT_EQ(ZFile::Execute("/bin/false", nullptr, ZString(), true, false), 1);
    EXPECT_EQ(ZFile::Execute("/bin/sh", &exit3, ZString(), true, false), 3);
    EXPECT_EQ(ZFile::Execute("true", nullptr, ZString(), true, false), 0);  // found on the PATH
    EXPECT_EQ(ZFile::Execute("/bin/false", nullptr, ZString(), false, false), 0);  // not waited for
}

TEST_F(FileShellTest, ArgumentsReachTheProgramExactlyAndNoShellReadsThem)
{
    ArgumentRecorder recorder;
    TemporaryFolder work;
    // Each of the awkward items would arrive changed if a shell read it: $HOME replaced, `id` run,
    // the empty one dropped, the tab and line break taken as separators.
    const std::vector<std::string> arguments = {
        "-a", "b c",       "$HOME",      "x; touch '" + work.File("pwned") + "'", "`id`", "\"quoted\" and 'single'",
        "",   "tab\there", "line\nbreak"};
    ZStringArray list;
    for (const std::string& argument : arguments)
        list.Add(Z(argument));
    const std::string before = std::filesystem::current_path().string();

    EXPECT_EQ(ZFile::Execute(Z(recorder.Script()), &list, Z(work.Path().string()), true, false), 0);
    // A record starts with the working folder of the started program, followed by its arguments.
    std::vector<std::string> expected = {work.Path().string()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(recorder.Next(), expected);
    // The fourth argument would have created this file had its semicolon ended a command.
    EXPECT_FALSE(std::filesystem::exists(work.File("pwned")));
    // The started program had its own working folder; ours did not change.
    EXPECT_EQ(std::filesystem::current_path().string(), before);

    // Without waiting, the same arguments arrive as well.
    EXPECT_EQ(ZFile::Execute(Z(recorder.Script()), &list, ZString(), false, false), 0);
    // Nine arguments and the working folder make ten entries.
    EXPECT_EQ(recorder.Next().size(), arguments.size() + 1);
}

TEST_F(FileShellTest, DocumentsAndAddressesGoToTheOpenerAsOneArgument)
{
    ArgumentRecorder recorder;
    UseOpener(recorder.Script());
    TemporaryFolder documents;
    // The spaces and the semicolon would break this name into several words or commands if it were
    // not passed as one argument.
    const std::string document = documents.File("read me; now.txt");
    WriteFile(document, "text");
    const std::string cwd = std::filesystem::current_path().string();

    // A document is no program: the direct start fails and the opener gets the path.
    EXPECT_EQ(ZFile::Execute(Z(document), nullptr, ZString(), false, false), 0);
    // An empty folder argument leaves the child in the caller's working folder.
    EXPECT_EQ(recorder.Next(), (std::vector<std::string>{cwd, document}));

    const std::string address = "https://example.org/a b?x=1&y=$(id)";
    EXPECT_EQ(ZFile::Execute(Z(address), nullptr, ZString(), true, false), 0);
    EXPECT_EQ(recorder.Next(), (std::vector<std::string>{cwd, address}));

    // Only the opener: the parameters follow the file, each as one argument.
    ZStringArray parameters;
    parameters.Add("-a");
    parameters.Add("b c");
    // /bin/true could be started directly, but the last argument sends it to the opener, so the
    // record shows it as a plain parameter.
    EXPECT_EQ(ZFile::Execute("/bin/true", &parameters, Z(documents.Path().string()), true, true), 0);
    EXPECT_EQ(recorder.Next(), (std::vector<std::string>{documents.Path().string(), "/bin/true", "-a", "b c"}));

    // A document named relative to the folder.
    EXPECT_EQ(ZFile::Execute("read me; now.txt", nullptr, Z(documents.Path().string()), true, false), 0);
    // The name is handed over as written, not joined to the folder. It resolves because the opener
    // runs in that folder.
    EXPECT_EQ(recorder.Next(), (std::vector<std::string>{documents.Path().string(), "read me; now.txt"}));
}

TEST_F(FileShellTest, FailuresToStartAreReported)
{
    TemporaryFolder folder;
    const std::string missing = folder.File("missing.txt");
    const Thrown thrown = Catch([&] { ZFile::Execute(Z(missing), nullptr, ZString(), false, false); });
    EXPECT_EQ(thrown.message, "Could not execute file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(thrown.code, kErrorGeneral);
    // A bare name that the PATH search does not find fails with the same text, quoted as the
    // caller gave it.
    EXPECT_EQ(Catch([&] { ZFile::Execute("no-such-program-here", nullptr, ZString(), true, false); }).message,
              "Could not execute file \"no-such-program-here\". No such file or directory");

    // The opener itself cannot start.
    const std::string document = folder.File("doc.txt");
    WriteFile(document, "x");
    UseOpener(folder.File("no opener"));
    // The document exists, so the system's reason is about the opener, while the message still
    // names the document the caller asked for.
    EXPECT_EQ(Catch([&] { ZFile::Execute(Z(document), nullptr, ZString(), false, false); }).message,
              "Could not execute file \"" + document + "\". No such file or directory");
    // An opener that starts and fails reports its exit code when waited for.
    UseOpener("/bin/false");
    // The text file cannot be started itself, so the 1 comes from /bin/false acting as the opener.
    EXPECT_EQ(ZFile::Execute(Z(document), nullptr, ZString(), true, false), 1);
}

TEST_F(FileShellTest, WebAndMailLinksOpenQuietly)
{
    ArgumentRecorder recorder;
    UseOpener(recorder.Script());
    const std::string cwd = std::filesystem::current_path().string();

    // Had this started the opener, its record would come before the one expected next.
    ZFile::ExecuteWWW(ZString());  // nothing at all
    ZFile::ExecuteWWW("http://example.org/help");
    EXPECT_EQ(recorder.Next(), (std::vector<std::string>{cwd, "http://example.org/help"}));
    ZFile::ExecuteMail("support@example.org", ZString());
    // An empty subject leaves out the whole "?subject=" part.
    EXPECT_EQ(recorder.Next(), (std::vector<std::string>{cwd, "mailto: support@example.org"}));
    ZFile::ExecuteMail("support@example.org", "Hi there");
    // The subject joins the address in one argument, its space included.
    EXPECT_EQ(recorder.Next(), (std::vector<std::string>{cwd, "mailto: support@example.org?subject=Hi there"}));

    // Nothing reaches the caller when no program handles the link.
    UseOpener("/no/such/opener");
    // These calls need no expectation: an exception leaving either of them fails the test.
    ZFile::ExecuteWWW("http://example.org/");
    ZFile::ExecuteMail(ZString(), ZString());
}

TEST_F(FileShellTest, TheOpenerIsTheDesktopsUnlessOverridden)
{
    UseOpener("/opt/x/open");
    EXPECT_EQ(ZFile::GetShellOpener().ToUTF8String(), "/opt/x/open");
    ::unsetenv("AUROVANE_SHELL_OPENER");
    EXPECT_EQ(ZFile::GetShellOpener().ToUTF8String(), "xdg-open");
    // A variable that is set but empty counts as not set.
    UseOpener("");
    EXPECT_EQ(ZFile::GetShellOpener().ToUTF8String(), "xdg-open");
}

TEST(ZFileIconKind, FolderPicturesStandardFoldersAndFileTypes)
{
    TemporaryFolder folder;
    const std::string root = folder.Path().string();
    std::filesystem::create_directories(root + "/styled/inner/deep");
    std::filesystem::create_directories(root + "/plain");
    WriteFile(root + "/styled/.directoryicon", "png");
    ZString picture;
    // The picture lies two levels above the folder asked about, so the search has to climb from
    // deep through inner to styled.
    EXPECT_EQ(ZFile::GetFileIconKind(Z(root + "/styled/inner/deep"), picture), ZFile::IconKind::FolderPicture);
    EXPECT_EQ(picture.ToUTF8String(), root + "/styled/.directoryicon");
    EXPECT_EQ(ZFile::GetFileIconKind(Z(root + "/plain"), picture), ZFile::IconKind::Folder);
    // The variable still held the path from the call before, so this shows that the output is
    // cleared when no picture is found.
    EXPECT_TRUE(picture.IsEmpty());

    const struct
    {
        // Nothing is created at these paths, so the kind has to come from the name. Case does not
        // matter (.WAV), and an unknown extension gives the same kind as none.
        const char* path;
        ZFile::IconKind kind;
    } files[] = {{"/x/song.WAV", ZFile::IconKind::AudioFile},
                 {"/x/cover.jpeg", ZFile::IconKind::ImageFile},
                 {"/x/notes.txt", ZFile::IconKind::TextFile},
                 {"/x/readme", ZFile::IconKind::File},
                 {"/x/preset.aurovane", ZFile::IconKind::File}};
    for (const auto& f : files)
        EXPECT_EQ(ZFile::GetFileIconKind(f.path, picture), f.kind) << f.path;

    const struct
    {
        int32_t index;
        ZFile::IconKind kind;
    } standard[] = {{kFolderProfile, ZFile::IconKind::Home},
                    {kFolderDocuments, ZFile::IconKind::Documents},
                    {kFolderDownloads, ZFile::IconKind::Downloads},
                    {kFolderDesktop, ZFile::IconKind::Desktop}};
    for (const auto& s : standard)
    {
        const ZString path = GetSystemFolder(s.index);
        // The folder may not exist yet on the machine running the test.
        CreateDirectoryPath(path);
        EXPECT_EQ(ZFile::GetFileIconKind(path, picture), s.kind) << path.ToUTF8String();
    }
}
