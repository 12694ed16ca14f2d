#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Starting other programs: always with an argument vector, never through a shell, so no character of an
// argument has a meaning of its own. Errors are system error numbers (0 = success).
namespace platform
{
// Starts arguments[0] with arguments as its argument vector; a program name without '/' is searched on
// the PATH. folder (when not empty) becomes the child's working folder; this process's own folder never
// changes. The child inherits this process's environment and standard input, output and error, and no
// other descriptor; its signal mask is empty and every signal has its default action. A program that
// does not exist, cannot be executed or is no executable format fails here (ENOENT, EACCES, ENOEXEC)
// rather than in the child. Children that are not waited for must be handed to ReleaseProcess.
int StartProcess(const std::vector<std::string>& arguments, const std::string& folder, int64_t& processId);

// Waits for the process to end. exitCode: its exit status, or 128 + the signal number when a signal
// ended it. A process that was reaped elsewhere (SIGCHLD ignored by the host) gives exit code 0.
int WaitForProcess(int64_t processId, int32_t& exitCode);

// Forgets a child that nobody waits for. It is reaped without blocking on the next StartProcess (or
// ReapReleasedProcesses) after it ended, so it leaves no lasting zombie and no thread behind.
void ReleaseProcess(int64_t processId);
// Reaps released children that have ended; returns how many are still running. Any thread.
int32_t ReapReleasedProcesses();
}
