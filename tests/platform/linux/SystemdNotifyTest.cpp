#include "platform/linux/SystemdServiceManager.h"
#include "support/NotifySocket.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// The sockets this process holds, by inode.
QSet<QString> OpenSockets() {
    // Each entry in /proc/self/fd is a link; a socket's target holds "socket:" and its inode, and
    // only the last part of the target is kept, so sets from separate calls compare.
    QSet<QString> sockets;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
        const QString target = fd.symLinkTarget();
        if (target.contains(QStringLiteral("socket:")))
            sockets.insert(QFileInfo(target).fileName());
    }
    return sockets;
}

// NOTIFY_SOCKET for one test, as the service manager sets it.
class NotifyVariable {
public:
    // Overwrites any value already set; the destructor unsets it so later tests start without one.
    explicit NotifyVariable(const QByteArray& value) { ::setenv("NOTIFY_SOCKET", value, 1); }
    ~NotifyVariable() { ::unsetenv("NOTIFY_SOCKET"); }
};

struct SocketCase {
    const char* name;
    bool abstract;
};

class SystemdNotify : public ::testing::TestWithParam<SocketCase> {
protected:
    QString address() const {
        // A leading '@' is the NOTIFY_SOCKET form of an abstract address; the pid keeps runs at
        // the same time apart.
        return GetParam().abstract ? QStringLiteral("@brindlecove-notify-test-%1").arg(::getpid())
                                   : home.file(QStringLiteral("notify"));
    }
    TempHome home;
};

// Every message reaches the manager, from one socket that stays open: a socket each message
// costs the service some ten calls every other second.
TEST_P(SystemdNotify, EveryMessageArrivesFromOneSocketKeptOpen) {
    NotifySocket manager(address());
    ASSERT_TRUE(manager.bound());
    const NotifyVariable variable(address().toLocal8Bit());
    // Sockets open before construction are subtracted, so only what the service opened by its
    // first message counts.
    const QSet<QString> before = OpenSockets();
    platform::SystemdServiceManager service;
    EXPECT_EQ(service.Ready(), QString());
    const QSet<QString> opened = OpenSockets() - before;
    EXPECT_EQ(opened.size(), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(service.Watchdog(), QString());
        EXPECT_EQ(service.Status(QStringLiteral("看门狗已连接！\r\nline")), QString());
    }
    EXPECT_EQ(OpenSockets() - before, opened) << "the same socket for every message";

    // One Ready plus five rounds of Watchdog and Status make 11 messages; the status's CR LF
    // arrives as a single space, keeping the text on one line.
    const std::vector<QByteArray> got = manager.Receive();
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got.front(), "READY=1");
    EXPECT_EQ(got.at(1), "WATCHDOG=1");
    EXPECT_EQ(got.at(2), QByteArray("STATUS=看门狗已连接！ line"));
}

INSTANTIATE_TEST_SUITE_P(Addresses, SystemdNotify,
                         ::testing::Values(SocketCase{"Path", false}, SocketCase{"Abstract", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// NOTIFY_SOCKET is cleared first so a value inherited from the environment cannot give this block
// a manager.
TEST(SystemdNotifyErrors, NoSocketSendsNothingAndAManagerGoneIsSaid) {
    {
        ::unsetenv("NOTIFY_SOCKET");
        const QSet<QString> before = OpenSockets();
        platform::SystemdServiceManager service;
        EXPECT_EQ(service.Ready(), QString());
        EXPECT_EQ(service.Watchdog(), QString());
        EXPECT_EQ(OpenSockets(), before) << "nothing opened without a manager";
    }
    TempHome home;
    const NotifyVariable variable(home.file(QStringLiteral("nobody")).toLocal8Bit());
    platform::SystemdServiceManager service;
    EXPECT_FALSE(service.Watchdog().isEmpty()) << "no socket bound at the path";
    // Set while the first variable still lives, it overwrites the value for the next object built.
    const NotifyVariable relative("relative/notify");
    platform::SystemdServiceManager refused;
    EXPECT_FALSE(refused.Ready().isEmpty()) << "an address that is no socket path";
}

} // namespace
