/*
 * Tests SystemdUnitRestart over a private dbus-daemon, where StandInSystemd answers in systemd's
 * place and records each restart call. The restart answers through a callback, so AskRestart runs
 * the Qt event loop until it does. The cases cover a taken restart, a refusal, no systemd name on
 * the bus and no bus at all, each answer checked by its text.
 */
#include "platform/linux/SystemdUnitRestart.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Returns an empty string for a taken restart, the error text otherwise, and no value if nothing
// answered within 20 seconds; events run in slices of up to 50 ms so the wait ends soon after the
// callback.
std::optional<QString> AskRestart(platform::SystemdUnitRestart& systemd, const QString& unit) {
    std::optional<QString> answer;
    systemd.Restart(unit, [&](const QString& error) { answer = error; });
    QDeadlineTimer deadline(20000);
    while (!answer && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return answer;
}

class SystemdUnitRestartTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start"; }
    void StartStandIn() { ASSERT_TRUE(systemd_.Start(bus_.address())); }

    PrivateBus bus_;
    StandInSystemd systemd_;
};

TEST_F(SystemdUnitRestartTest, TheUnitIsRestartedReplacingWhatWaits) {
    StartStandIn();
    platform::SystemdUnitRestart systemd(bus_.address());
    const std::optional<QString> answer = AskRestart(systemd, QStringLiteral("xmrig.service"));
    ASSERT_TRUE(answer.has_value()) << "no answer";
    EXPECT_EQ(*answer, QString());
    // Exactly one call, with the unit and the mode "replace".
    EXPECT_EQ(systemd_.calls,
              (QList<QStringList>{{QStringLiteral("xmrig.service"), QStringLiteral("replace")}}));
}

TEST_F(SystemdUnitRestartTest, ARefusalIsSaidInPlainWords) {
    systemd_.refuse = true;
    StartStandIn();
    platform::SystemdUnitRestart systemd(bus_.address());
    const std::optional<QString> answer = AskRestart(systemd, QStringLiteral("xmrig.service"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QStringLiteral("systemd did not take the restart: Access denied"));
}

TEST_F(SystemdUnitRestartTest, NoSystemdOnTheBusIsSaid) {
    platform::SystemdUnitRestart systemd(bus_.address());
    const std::optional<QString> answer = AskRestart(systemd, QStringLiteral("xmrig.service"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->startsWith(QStringLiteral("systemd did not take the restart: ")))
        << answer->toStdString();
    EXPECT_TRUE(answer->contains(QStringLiteral("org.freedesktop.systemd1")))
        << answer->toStdString();
}

TEST(SystemdUnitRestart, NoBusIsSaid) {
    QTemporaryDir dir;
    // A path in a fresh empty temporary folder, where no bus listens; the answer must name this
    // address.
    const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("none"));
    platform::SystemdUnitRestart systemd(address);
    const std::optional<QString> answer = AskRestart(systemd, QStringLiteral("xmrig.service"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->startsWith(QStringLiteral("systemd did not take the restart: cannot "
                                                  "reach ") +
                                   address))
        << answer->toStdString();
}

} // namespace
