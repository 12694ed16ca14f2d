#pragma once
// The base of the test suites that need an X server: a private Xvfb started once for the suite and stopped after
// it. Where none can start, server_ stays null and reason_ says why; each suite's SetUp skips its tests then.

#include "platform/x11/ZX11Connection.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport
{
class X11ServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server_ = new platform::ZX11TestServer();
        if (!server_->Start(reason_))
        {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    inline static platform::ZX11TestServer* server_ = nullptr;
    inline static std::string reason_;
};
}  // namespace testsupport
