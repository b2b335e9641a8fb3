/*
 * Checks ProcBootInfo against a /proc tree written into a scratch home, one row per shape of the
 * boot_id and uptime files, and once against this machine's real /proc. An empty expected id or an
 * empty optional uptime marks a row where reading must fail and leave an error text, the id's
 * naming boot_id.
 */
#include "platform/linux/ProcBootInfo.h"
#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct ProcCase {
    const char* name;
    QByteArray bootId; // null: no file
    QByteArray uptime; // null: no file
    QString expectedId;
    std::optional<qint64> expectedUptime;
};

class ProcBootInfoTest : public ::testing::TestWithParam<ProcCase> {};

// The random folder is made for every row, so rows differ only in whether each file exists and
// what it holds. "12345.67 23456.78" gives 12345 and "0.99 1.00" gives 0, so the first field's
// whole seconds are kept; a 38-character id, a non-UUID id and an uptime of -5 all fail.
TEST_P(ProcBootInfoTest, ReadsTheTree) {
    const ProcCase& c = GetParam();
    TempHome proc;
    QDir().mkpath(proc.file(QStringLiteral("sys/kernel/random")));
    if (!c.bootId.isNull())
        proc.write(QStringLiteral("sys/kernel/random/boot_id"), c.bootId);
    if (!c.uptime.isNull())
        proc.write(QStringLiteral("uptime"), c.uptime);
    // The scratch root stands where /proc would be, with the files at the same relative paths.
    platform::ProcBootInfo boot(proc.path());
    QString idError;
    QString uptimeError;
    EXPECT_EQ(boot.BootId(&idError), c.expectedId);
    EXPECT_EQ(boot.SecondsSinceBoot(&uptimeError), c.expectedUptime);
    // Whatever is missing is said, with the file that was read.
    EXPECT_EQ(idError.isEmpty(), !c.expectedId.isEmpty()) << idError.toStdString();
    if (!idError.isEmpty()) {
        EXPECT_TRUE(idError.contains(QStringLiteral("boot_id"))) << idError.toStdString();
    }
    EXPECT_EQ(uptimeError.isEmpty(), c.expectedUptime.has_value()) << uptimeError.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ProcBootInfoTest, ::testing::Values(
    ProcCase{"KernelFiles", "0f3c5a8e-2b1d-4c7e-9a6f-1d2e3f4a5b6c\n", "12345.67 23456.78\n",
             "0f3c5a8e-2b1d-4c7e-9a6f-1d2e3f4a5b6c", 12345},
    ProcCase{"UpperCaseIdIsLowered", "0F3C5A8E-2B1D-4C7E-9A6F-1D2E3F4A5B6C", "0.99 1.00",
             "0f3c5a8e-2b1d-4c7e-9a6f-1d2e3f4a5b6c", 0},
    ProcCase{"NoFiles", QByteArray(), QByteArray(), "", std::nullopt},
    ProcCase{"EmptyFiles", "", "", "", std::nullopt},
    ProcCase{"IdNotAUuid", "not-a-boot-id\n", "abc def\n", "", std::nullopt},
    ProcCase{"IdTooLong", "0f3c5a8e-2b1d-4c7e-9a6f-1d2e3f4a5b6c00", "-5 1", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ProcBootInfo, ReadsThisMachinesProc) {
    // Without a root the real /proc is read; its boot id is 36 characters and reads the same a
    // second time.
    platform::ProcBootInfo boot;
    QString error;
    const QString id = boot.BootId(&error);
    EXPECT_EQ(id.size(), 36) << error.toStdString();
    EXPECT_EQ(boot.BootId(&error), id) << "the boot id stays for the whole boot";
    EXPECT_TRUE(boot.SecondsSinceBoot(&error).has_value()) << error.toStdString();
}

} // namespace
