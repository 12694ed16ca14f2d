/*
 * Starts child programs with posix_spawnp, waits for them and collects those nobody waits for.
 * StartProcess yields an id that can go to WaitForProcess for the exit code or to ReleaseProcess.
 * Released ids stay in one list under a mutex, and each later start or release drops those that
 * have ended, so that they do not remain as zombies.
 */
#include "platform/ZProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{
std::mutex releasedLock;
std::vector<pid_t>& Released()
{
    static std::vector<pid_t> released;
    return released;
}

class SpawnSettings
{
public:
    SpawnSettings()
    {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings()
    {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }

    int Prepare(const std::string& folder)
    {
        if (!folder.empty())
        {
            if (const int error = ::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()))
                return error;
        }
        // A host's descriptors without close-on-exec must not leak into the programs we start.
        if (const int error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3))
            return error;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        // Signals the host ignores (SIGPIPE, SIGCHLD) would stay ignored in the child otherwise.
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        // The signal mask and the default set take effect only with these flags.
        return ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};
}

int StartProcess(const std::vector<std::string>& arguments, const std::string& folder, int64_t& processId)
{
    ReapReleasedProcesses();
    processId = 0;
    if (arguments.empty() || arguments[0].empty())
        return ENOENT;
    // The pointers borrow the strings of arguments, which outlive the spawn call. The closing null
    // marks the end of the child's argv.
    std::vector<char*> vector;
    vector.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        vector.push_back(const_cast<char*>(argument.c_str()));
    vector.push_back(nullptr);

    SpawnSettings settings;
    if (const int error = settings.Prepare(folder))
        return error;
    pid_t child = 0;
    const int error =
        ::posix_spawnp(&child, vector[0], settings.Actions(), settings.Attributes(), vector.data(), environ);
    if (error != 0)
        return error;
    processId = child;
    return 0;
}

int WaitForProcess(int64_t processId, int32_t& exitCode)
{
    exitCode = 0;
    int status = 0;
    for (;;)
    {
        const pid_t result = ::waitpid(pid_t(processId), &status, 0);
        if (result == pid_t(processId))
            break;
        if (result < 0 && errno == EINTR)
            continue;
        // ECHILD means there is no such child left to collect: this counts as success and the exit
        // code stays 0.
        return result < 0 && errno == ECHILD ? 0 : errno;
    }
    // A program that returns 3 gives 3; one killed by SIGKILL (9) gives 128 + 9 = 137, as shells
    // report it.
    if (WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exitCode = 128 + WTERMSIG(status);
    return 0;
}

void ReleaseProcess(int64_t processId)
{
    // waitpid takes 0 and negative ids as groups of children, so such an id in the list could
    // collect a child that another caller waits for.
    if (processId <= 0)
        return;
    {
        // The lock must end with this block: ReapReleasedProcesses takes the same mutex, which is
        // not recursive.
        std::lock_guard<std::mutex> guard(releasedLock);
        Released().push_back(pid_t(processId));
    }
    ReapReleasedProcesses();
}

// Asks for each listed child without waiting. A result of 0 means it still runs and stays listed;
// one that has ended, or was collected elsewhere (ECHILD), leaves the list. Returns how many
// remain.
int32_t ReapReleasedProcesses()
{
    std::lock_guard<std::mutex> guard(releasedLock);
    std::vector<pid_t>& released = Released();
    released.erase(std::remove_if(released.begin(), released.end(),
                                  [](pid_t child)
                                  {
                                      int status = 0;
                                      const pid_t result = ::waitpid(child, &status, WNOHANG);
                                      return result == child || (result < 0 && errno == ECHILD);
                                  }),
                   released.end());
    return int32_t(released.size());
}
}
