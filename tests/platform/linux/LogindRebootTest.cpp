#include "platform/linux/LogindReboot.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A bus of the test's own: dbus-daemon with a config that lets the test own any name.
class PrivateBus {
public:
    PrivateBus() {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(dir_.path())
                       .toUtf8());
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                       QStringLiteral("--nofork")});
        if (!daemon_.waitForStarted(10000))
            return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QString address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// Stands in for systemd-logind: records the call, or refuses it as logind refuses a user
// without the right to reboot.
class StandInLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    QList<bool> calls;
    bool refuse = false;

public slots:
    void Reboot(bool interactive) {
        calls.append(interactive);
        if (refuse)
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Interactive authentication required."));
    }
};

std::optional<QString> Ask(platform::LogindReboot& reboot) {
    std::optional<QString> answer;
    reboot.Reboot([&](const QString& error) { answer = error; });
    QDeadlineTimer deadline(20000);
    while (!answer && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return answer;
}

class LogindRebootTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start"; }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("stand-in")); }

    // Puts the stand-in on the bus as org.freedesktop.login1.
    void StartStandIn() {
        QDBusConnection connection =
            QDBusConnection::connectToBus(bus_.address(), QStringLiteral("stand-in"));
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind_,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    PrivateBus bus_;
    StandInLogind logind_;
};

TEST_F(LogindRebootTest, TheCallArrivesNotInteractive) {
    StartStandIn();
    platform::LogindReboot reboot(bus_.address());
    const std::optional<QString> answer = Ask(reboot);
    ASSERT_TRUE(answer.has_value()) << "no answer";
    EXPECT_EQ(*answer, QString());
    EXPECT_EQ(logind_.calls, QList<bool>{false});
}

TEST_F(LogindRebootTest, ARefusalIsSaidInPlainWords) {
    logind_.refuse = true;
    StartStandIn();
    platform::LogindReboot reboot(bus_.address());
    const std::optional<QString> answer = Ask(reboot);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QStringLiteral("systemd-logind did not take the reboot: Interactive "
                                      "authentication required."));
}

TEST_F(LogindRebootTest, NoLogindOnTheBusIsSaid) {
    platform::LogindReboot reboot(bus_.address());
    const std::optional<QString> answer = Ask(reboot);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->startsWith(QStringLiteral("systemd-logind did not take the reboot: ")))
        << answer->toStdString();
    EXPECT_TRUE(answer->contains(QStringLiteral("org.freedesktop.login1")))
        << answer->toStdString();
}

TEST(LogindReboot, NoBusIsSaid) {
    QTemporaryDir dir;
    const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("none"));
    platform::LogindReboot reboot(address);
    const std::optional<QString> answer = Ask(reboot);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->startsWith(
        QStringLiteral("systemd-logind did not take the reboot: cannot reach ") + address))
        << answer->toStdString();
}

} // namespace

#include "LogindRebootTest.moc"
