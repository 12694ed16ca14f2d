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
    Sandbox()
    {
        // A death test's re-run child (or a program a test starts) works inside its parent's root, which the
        // parent removes: the child leaves by _exit and would otherwise leave its own root behind.
        const char* parent = std::getenv(kOwnedRootVariable);
        if (parent != nullptr && *parent != '\0')
        {
            root_ = std::filesystem::path(parent) / ("child_" + std::to_string(::getpid()));
        }
        else
        {
            root_ = UniqueTempPath("aurovane_root_");
            ::setenv(kOwnedRootVariable, root_.c_str(), 1);
            OwnerProcess() = ::getpid();
            // Listing the tests runs no environment's TearDown.
            std::atexit([] { RemoveRoot(); });
        }
        Install();
    }
    void SetUp() override { Install(); }
    void TearDown() override { RemoveRoot(); }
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
    static constexpr const char* kOwnedRootVariable = "AUROVANE_TEST_SANDBOX_ROOT";

    static pid_t& OwnerProcess()
    {
        static pid_t owner = 0;
        return owner;
    }

    static void RemoveRoot()
    {
        // Only the process that made the root removes it; a child's root lies inside its parent's. Called at
        // exit too, after gtest may have deleted the environment, so this reads no member.
        const char* owned = std::getenv(kOwnedRootVariable);
        if (owned == nullptr || OwnerProcess() != ::getpid())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(owned, ignored);
    }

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
