#include "platform/linux/ProcDeviceHolders.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A /proc tree of the test's own: each process a folder with its fd links, its cmdline and comm.
// The device is reached through a symlink, as a udev name reaches it.
struct HolderRow {
    const char* name;
    QByteArray cmdline; // as the kernel gives it: words ended by NULs
    QByteArray comm;
    qint64 pid;
    const char* fdTarget; // "device", "other" or nullptr for a folder without fd
    bool seen;
    const char* command;
};

void PrintTo(const HolderRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr qint64 kSelf = 4242;

// The bytes of a literal, NULs inside it included.
template <std::size_t N> QByteArray Raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

class ProcHolders : public ::testing::TestWithParam<HolderRow> {
protected:
    void SetUp() override {
        QDir().mkpath(tree.file(QStringLiteral("dev")));
        tree.write(QStringLiteral("dev/ttyUSB0"), "");
        ASSERT_TRUE(QFile::link(tree.file(QStringLiteral("dev/ttyUSB0")),
                                tree.file(QStringLiteral("dev/serial-board"))));
    }
    // A process of the row's kind, beside an unrelated one and this process holding the device.
    // The kernel's links name the device by its own path.
    QString Device() const {
        return QFileInfo(tree.file(QStringLiteral("dev/ttyUSB0"))).canonicalFilePath();
    }
    void MakeProcesses(const HolderRow& row) {
        Process(kSelf, Raw("self\0"), "self\n", Device());
        Process(7, Raw("/usr/bin/other\0"), "other\n", QStringLiteral("/dev/null"));
        const QString target = !row.fdTarget ? QString()
                               : QByteArray(row.fdTarget) == "device"
                                   ? Device()
                                   : QStringLiteral("/dev/ttyS0");
        Process(row.pid, row.cmdline, row.comm, target);
        QDir().mkpath(tree.file(QStringLiteral("proc/self")));
        tree.write(QStringLiteral("proc/self/cmdline"), "x");
    }
    void Process(qint64 pid, const QByteArray& cmdline, const QByteArray& comm,
                 const QString& fdTarget) {
        const QString folder = QStringLiteral("proc/") + QString::number(pid);
        QDir().mkpath(tree.file(folder));
        tree.write(folder + QStringLiteral("/cmdline"), cmdline);
        tree.write(folder + QStringLiteral("/comm"), comm);
        if (fdTarget.isEmpty())
            return;
        QDir().mkpath(tree.file(folder + QStringLiteral("/fd")));
        QFile::link(QStringLiteral("/dev/null"), tree.file(folder + QStringLiteral("/fd/0")));
        QFile::link(fdTarget, tree.file(folder + QStringLiteral("/fd/5")));
    }

    TempHome tree;
};

TEST_P(ProcHolders, FoundByTheLinkToTheDeviceNamedByItsCommand) {
    const HolderRow& row = GetParam();
    MakeProcesses(row);
    const platform::ProcDeviceHolders holders(tree.file(QStringLiteral("proc")), kSelf);
    const std::vector<platform::DeviceHolder> found =
        holders.holders(tree.file(QStringLiteral("dev/serial-board")));
    if (!row.seen) {
        EXPECT_TRUE(found.empty());
        return;
    }
    ASSERT_EQ(found.size(), 1u) << "this process and the unrelated one are left out";
    EXPECT_EQ(found[0].pid, row.pid);
    EXPECT_EQ(found[0].command, QString::fromUtf8(row.command));
}

INSTANTIATE_TEST_SUITE_P(
    Processes, ProcHolders,
    ::testing::Values(
        HolderRow{"ByItsCommandLine", Raw("/usr/sbin/ModemManager\0--debug\0"), "ModemManager\n",
                  812, "device", true, "/usr/sbin/ModemManager --debug"},
        // No command line (a kernel thread, or one that is ending): its name in brackets.
        HolderRow{"ByItsNameWithoutACommandLine", "", "brltty\n", 97, "device", true, "[brltty]"},
        HolderRow{"AnotherDeviceIsNoHolder", Raw("/usr/bin/minicom\0"), "minicom\n", 55, "other",
                  false, ""},
        // Descriptors this user may not read look like none.
        HolderRow{"WithoutReadableDescriptors", Raw("/usr/bin/screen\0"), "screen\n", 56, nullptr,
                  false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
