#pragma once
// Every test program that links this points the system folders at a fresh temporary root before any
// test runs, so no test ever creates or reads folders in the real home.
#include "library/core/ZSystemFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace systemroot
{
class Sandbox : public ::testing::Environment
{
public:
    Sandbox()
    {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("aurovane_root_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        Install();
    }
    void SetUp() override { Install(); }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::filesystem::path& Root() const { return root_; }

    static Sandbox& Instance()
    {
        static Sandbox* sandbox = [] {
            auto* created = new Sandbox;
            ::testing::AddGlobalTestEnvironment(created);  // gtest owns it
            return created;
        }();
        return *sandbox;
    }

private:
    void Install()
    {
        std::filesystem::create_directories(root_);
        ::setenv("AUROVANE_SYSTEM_ROOT", root_.c_str(), 1);
        ReloadSystemFolders();
    }

    std::filesystem::path root_;
};

// Registers the sandbox while the program starts, before main runs any test.
inline const bool kRegistered = (Sandbox::Instance(), true);
}
