/*
 * Runs a program to its end with a file as standard input, and returns its exit code and
 * everything it wrote to both output streams. RunTool spawns the child, drains both pipes to their
 * end and only then waits for it. A failure to start comes back in the same result as code 127,
 * with the reason in errors. Words makes an argument list from a command line.
 */
#include "tests/support/ZRunTool.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
namespace
{
// Closes the descriptors it holds when it goes.
struct Pipe
{
    // -1 marks an end that is not open, so the destructor never closes a descriptor twice.
    int ends[2] = {-1, -1};
    ~Pipe()
    {
        for (int fd : ends)
            if (fd >= 0)
                ::close(fd);
    }
    void CloseWriteEnd()
    {
        ::close(ends[1]);
        ends[1] = -1;
    }
};
}

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& input)
{
    ToolRun run;
    for (const std::string& word : argv)
        run.command += (run.command.empty() ? "" : " ") + word;
    if (argv.empty())
    {
        run.exitCode = 127;
        run.errors = "no tool named";
        return run;
    }

    Pipe out, err;
    // Close-on-exec keeps the original ends out of the child; the copies made by dup2 at 1 and 2
    // lack the flag and survive.
    if (::pipe2(out.ends, O_CLOEXEC) != 0 || ::pipe2(err.ends, O_CLOEXEC) != 0)
    {
        run.exitCode = 127;
        run.errors = std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // input is a path, opened in the child, not the text itself.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.ends[1], 2);

    std::vector<char*> args;
    for (const std::string& word : argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read never reports end of file and the loop below would
    // not finish.
    out.CloseWriteEnd();
    err.CloseWriteEnd();
    if (spawned != 0)
    {
        run.exitCode = 127;
        run.errors = argv[0] + ": " + std::strerror(spawned);
        return run;
    }

    // Both streams are drained together so that a tool filling one pipe never blocks on it.
    pollfd fds[2] = {{out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}};
    std::string* targets[2] = {&run.output, &run.errors};
    int open = 2;
    while (open > 0)
    {
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0)
                targets[i]->append(buffer, size_t(n));
            else if (n == 0 || errno != EINTR)
            {
                // poll skips negative descriptors; Pipe still holds the real one and closes it.
                fds[i].fd = -1;
                --open;
            }
        }
    }

    int status = 0;
    pid_t waited = 0;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0)
    {
        run.exitCode = -1;
        run.errors += std::string("waitpid: ") + std::strerror(errno);
        return run;
    }
    // Death by signal follows the shell's convention: SIGSEGV, 11, gives 139.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return run;
}

// Splits at spaces only, without quoting; a run of spaces yields no empty word.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find(' ', start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start)
            words.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}
}
