#pragma once
#include "library/core/ZException.h"
#include "library/io/ZStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace iotest
{
// A folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("aurovane_io_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A stream that offers only Read and Write, so everything else runs on the interface's defaults.
class PlainStream : public ZStream
{
public:
    explicit PlainStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = std::min<int64_t>(count, int64_t(bytes_.size()) - readPosition_);
        if (n <= 0)
            return 0;
        std::copy_n(bytes_.data() + readPosition_, n, static_cast<char*>(buffer));
        readPosition_ += n;
        return n;
    }
    void Write(const void* bytes, int64_t count) override
    {
        writes.push_back(count);
        written.append(static_cast<const char*>(bytes), size_t(count));
    }

    int64_t ReadPosition() const { return readPosition_; }

    std::vector<int64_t> writes;
    std::string written;

private:
    std::string bytes_;
    int64_t readPosition_ = 0;
};

struct Thrown
{
    bool thrown = false;
    std::string message;
    int32_t code = -1;
};

// What body throws as ZException (nothing thrown: thrown == false).
template <class Body>
Thrown Catch(Body&& body)
{
    try
    {
        body();
    }
    catch (const ZException& e)
    {
        return {true, e.GetMessage().ToUTF8String(), e.GetCode()};
    }
    return {};
}

inline std::string ToStd(const ZString& text)
{
    return text.ToUTF8String();
}

// Reproducible bytes that compress somewhat (text-like with noise).
inline std::string SampleBytes(size_t size, uint32_t seed = 1)
{
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (state >> 28) < 12 ? char('a' + (i % 26)) : char(state >> 24);
    }
    return bytes;
}
}
