/*
 * Checks that the last system error is kept separately for each thread, and that error numbers
 * turn into texts, with an empty text for 0 and for unknown numbers.
 */
#include "platform/ZSystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

TEST(ZSystemError, TheLastErrorBelongsToTheCallingThread)
{
    platform::SetLastSystemError(ENOENT);
    int seenByOther = -1;
    std::thread(
        [&]
        {
            platform::SetLastSystemError(EACCES);
            seenByOther = platform::LastSystemError();
        })
        .join();
    // The other thread was joined before this read, so its value has arrived and its EACCES must
    // not have replaced this thread's ENOENT.
    EXPECT_EQ(seenByOther, EACCES);
    EXPECT_EQ(platform::LastSystemError(), ENOENT);
    platform::SetLastSystemError(0);
    EXPECT_EQ(platform::LastSystemError(), 0);
}

TEST(ZSystemError, TextsOfKnownAndUnknownNumbers)
{
    EXPECT_EQ(platform::SystemErrorText(0), "");
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(EACCES), "Permission denied");
    EXPECT_EQ(platform::SystemErrorText(100000), "");
    EXPECT_EQ(platform::SystemErrorText(-1), "");
}
