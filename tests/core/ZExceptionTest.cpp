/*
 * Checks the exception type's texts and code, and the wrapper that runs a body and keeps
 * exceptions from leaving it. The wrapper returns the body's result, or a fallback when the body
 * throws; a ZException is dropped quietly, while other exceptions are logged under the operation
 * name. The fixture installs a log hook that collects those lines in loggedTexts.
 */
#include "library/core/ZException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Global because the hook is a plain function pointer and can carry no state; the fixture empties
// it before a test starts.
std::vector<std::string> loggedTexts;

void RecordLog(const ZString& text) { loggedTexts.push_back(text.ToUTF8String()); }

class ZExceptionContainment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loggedTexts.clear();
        SetExceptionLogHook(&RecordLog);
    }
    // The hook outlives a single test, so it is removed here; otherwise later tests would still
    // write into loggedTexts.
    void TearDown() override { SetExceptionLogHook(nullptr); }
};
}

TEST(ZException, CarriesMessageAndCode)
{
    struct Case
    {
        const char* message;
        int32_t code;
    };
    const Case cases[] = {
        {"Index out of range.", kErrorGeneral},
        {"Invalid seek origin.", kErrorInvalidArgument},
        {"File stream is not initialized.", kErrorNotInitialized},
        {"Invalid HTTP reply header.", kErrorHttpReply},
    };
    for (const Case& c : cases)
    {
        try
        {
            throw ZException(ZString(c.message), c.code);
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), c.message);
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_TRUE(e.GetFirst().IsEmpty());
        }
    }
}

TEST(ZException, DefaultsToGeneralCode) { EXPECT_EQ(ZException("Could not acquire lock.").GetCode(), 0); }

TEST(ZException, CopyKeepsBothTextsAndCode)
{
    const ZException original(ZString("first"), ZString("message"), 257);
    const ZException copy = original;
    EXPECT_EQ(copy.GetFirst().ToUTF8String(), "first");
    EXPECT_EQ(copy.GetMessage().ToUTF8String(), "message");
    EXPECT_EQ(copy.GetCode(), 257);
}

TEST_F(ZExceptionContainment, ReturnsTheBodyResult)
{
    EXPECT_EQ(ZContainExceptions("Test::Body", [] { return 7; }), 7);
    EXPECT_TRUE(loggedTexts.empty());
}

TEST_F(ZExceptionContainment, DropsZExceptionSilently)
{
    // The return type is spelled out because a lambda that only throws would deduce void, and then
    // there would be no result for the fallback -1 to replace.
    const int result = ZContainExceptions(
        "Test::Body", []() -> int { throw ZException("boom"); }, -1);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(loggedTexts.empty());
}

TEST_F(ZExceptionContainment, LogsForeignExceptionsUnderTheOperationName)
{
    // Without a fallback argument the result is false for a bool body. The throw of 42 below shows
    // that types not derived from std::exception are contained too.
    const bool result = ZContainExceptions("ZThreadProc", []() -> bool { throw std::runtime_error("x"); });
    EXPECT_FALSE(result);
    ZContainExceptions("ZWindows::OnTimer", [] { throw 42; });
    ASSERT_EQ(loggedTexts.size(), 2u);
    EXPECT_EQ(loggedTexts[0], "SYSTEM EXCEPTION! ZThreadProc");
    EXPECT_EQ(loggedTexts[1], "SYSTEM EXCEPTION! ZWindows::OnTimer");
}

TEST_F(ZExceptionContainment, AFailingStepDoesNotStopTheFollowingOnes)
{
    int ran = 0;
    const std::vector<int> steps = {0, 1, 2, 3};
    for (int step : steps)
    {
        ZContainExceptions("ZEvent::ExecutePendingEvent",
                           [&]
                           {
                               if (step == 1)
                                   throw std::logic_error("listener failed");
                               if (step == 2)
                                   throw ZException("listener refused");
                               ++ran;
                           });
    }
    // Steps 0 and 3 reach the counter. Step 1 throws a foreign exception and leaves the one log
    // line; step 2 throws a ZException and leaves none.
    EXPECT_EQ(ran, 2);
    ASSERT_EQ(loggedTexts.size(), 1u);
    EXPECT_EQ(loggedTexts[0], "SYSTEM EXCEPTION! ZEvent::ExecutePendingEvent");
}
