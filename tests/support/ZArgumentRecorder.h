#pragma once
// A program that reports how it was started, for tests of what the system starts (openers, links).
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport
{
// A script that reports its working folder and its arguments through a FIFO that the test holds open
// (read and write, so neither side blocks and nothing is lost when the script ends first).
class ArgumentRecorder
{
public:
    ArgumentRecorder()
    {
        fifo_ = folder_.File("report");
        script_ = folder_.File("record args.sh");
        ::mkfifo(fifo_.c_str(), 0600);
        fd_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        WriteFile(script_, "#!/bin/sh\nprintf '%s\\0' \"$(pwd)\" \"$@\" > '" + fifo_ + "'\nprintf '\\001' > '" + fifo_ +
                               "'\nexit 0\n");
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    }
    ~ArgumentRecorder() { ::close(fd_); }

    const std::string& Script() const { return script_; }
    std::string Folder() const { return folder_.Path().string(); }

    // The next report: the working folder, then the arguments after the program name. Waits at most
    // ten seconds for it (a safety bound, not a timing expectation); empty when none came.
    std::vector<std::string> Next()
    {
        std::string bytes;
        while (bytes.empty() || bytes.back() != '\001')
        {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, 10000) <= 0)
                return {};
            char piece[4096];
            const ssize_t n = ::read(fd_, piece, sizeof(piece));
            if (n > 0)
                bytes.append(piece, size_t(n));
        }
        bytes.pop_back();
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            parts.push_back(bytes.substr(start, end - start));
        return parts;
    }

private:
    TemporaryFolder folder_;
    std::string fifo_;
    std::string script_;
    int fd_ = -1;
};
}  // namespace testsupport
