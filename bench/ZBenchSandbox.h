#pragma once
// A benchmark program that reaches the library's data folders (the font engine's system font scan and its cache
// file, the GUI's settings) points them at a temporary root of its own for its run, as the test programs do, so
// that no benchmark reads or writes the real home. One object at namespace scope per program; it removes the root
// when the program ends.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace benchsandbox
{
class Root
{
public:
    Root() : path_(std::filesystem::temp_directory_path() / ("aurovane_bench_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
        ::setenv("AUROVANE_SYSTEM_ROOT", path_.c_str(), 1);
    }
    ~Root()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

private:
    std::filesystem::path path_;
};
}  // namespace benchsandbox
