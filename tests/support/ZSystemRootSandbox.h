#pragma once
// Every test program that includes this points the system folders at a fresh temporary root before any
// test runs, so no test ever creates or reads folders in the real home, and opens no desktop program.
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport
{
class Sandbox : public ::testing::Environment
{
public:
    Sandbox() : root_(UniqueTempPath("aurovane_root_")) { Install(); }
    void SetUp() override { Install(); }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::filesystem::path& Root() const { return root_; }

    static Sandbox& Instance()
    {
        static Sandbox* sandbox = []
        {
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
        // Documents and addresses opened by any test go to a program that does nothing, never to the
        // desktop's opener.
        ::setenv("AUROVANE_SHELL_OPENER", "/bin/true", 1);
    }

    std::filesystem::path root_;
};

// A fixture with a work folder of its own inside the sandbox root, named prefix + the test's name:
// emptied before each test and removed after it (write permission restored first, so tests may lock
// folders inside).
class SandboxFolderTest : public ::testing::Test
{
protected:
    explicit SandboxFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        work_ = Sandbox::Instance().Root() /
                (prefix_ + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(work_);
        std::filesystem::create_directories(work_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(work_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(work_, ignored);
    }
    static std::string Root() { return Sandbox::Instance().Root().string(); }
    // The work folder, or name inside it.
    std::string Work(const std::string& name = "") const
    {
        return name.empty() ? work_.string() : (work_ / name).string();
    }

    std::filesystem::path work_;

private:
    std::string prefix_;
};
}
