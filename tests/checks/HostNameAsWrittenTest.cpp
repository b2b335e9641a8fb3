#include "checks/HostCheck.h"
#include "support/SupervisedClient.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct HostNameAsWritten : ::testing::Test, SupervisedClient {};

// "HttpName = localhost ;" as an administrator lines it up: two scheduled rounds look up
// localhost, which resolves, and nothing goes to the board.
TEST_F(HostNameAsWritten, BlanksAroundTheNameNeverReachTheLookup) {
    home.write(QStringLiteral("config.inf"),
               "timeout=180;\r\nTimedRestartDays=0;\r\nHttpName = localhost ;\r\nAppName=;\r\n"
               "VideoCardMonitor=0;\r\nCheck_Minimize=0;");
    Make();
    StartLinked();
    for (int round = 0; round < 2; ++round) {
        bool done = false;
        app->parts().checks.hostCheck->CheckLink(0, [&done] { done = true; });
        ASSERT_TRUE(WaitUntil([&done] { return done; }, 20s));
    }
    EXPECT_EQ(app->state().LinkFailCount, 0);
    EXPECT_FALSE(runLog().contains(QStringLiteral("Cannot link"))) << runLog().toStdString();
    EXPECT_FALSE(ResetArrives(500ms));
}

} // namespace
