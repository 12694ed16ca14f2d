#pragma once
// A fixture for code that reports through the exception log and takes the library lock.
#include "library/core/ZException.h"
#include "library/core/threads/ZLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport
{
// Records the exception log's texts while a test runs, with the library lock active (it guards the
// event machinery only while the library is started).
class LoggedLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loggedTexts.clear();
        SetExceptionLogHook(&RecordLog);
        SetLibraryLockActive(true);
    }
    void TearDown() override
    {
        SetLibraryLockActive(false);
        SetExceptionLogHook(nullptr);
    }

    static inline std::vector<std::string> loggedTexts;

private:
    static void RecordLog(const ZString& text) { loggedTexts.push_back(text.ToUTF8String()); }
};
}
