#include "platform/ZModulePath.h"

#include <gtest/gtest.h>

#include <filesystem>

// Linked into the test program, the library's own file is the program itself.
TEST(ZModulePathTest, NamesTheExecutableThatHoldsTheLibrary)
{
    const std::string path = platform::GetModuleFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(std::filesystem::equivalent(path, std::filesystem::read_symlink("/proc/self/exe")));
}
