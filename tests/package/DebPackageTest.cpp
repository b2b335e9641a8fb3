#include "InstalledFiles.h"
#include "PackageTools.h"
#include "support/ConfigExamples.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString kDebName = QStringLiteral("brindlecove_" BC_PACKAGE_VERSION "_amd64.deb");

// One `cpack -G DEB` of this build tree, shared by the suite.
class DebPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out_ = new QTemporaryDir;
        cpack_ = new ToolRun(RunTool(
            QStringLiteral("cpack"),
            {"--config", BuildDir() + "/CPackConfig.cmake", "-G", "DEB", "-B", out_->path()},
            600000));
    }
    static void TearDownTestSuite() {
        delete cpack_;
        delete out_;
    }
    void SetUp() override {
        if (!HasTool(QStringLiteral("dpkg-shlibdeps")))
            GTEST_SKIP() << "dpkg-shlibdeps is not installed (Debian package dpkg-dev, in "
                            "scripts/packages-package.txt)";
        ASSERT_EQ(cpack_->exitCode, 0) << cpack_->said();
        ASSERT_TRUE(QFileInfo::exists(Deb())) << FilesUnder(out_->path()).join(' ').toStdString();
    }
    static QString Deb() { return out_->filePath(kDebName); }

    static QTemporaryDir* out_;
    static ToolRun* cpack_;
};

QTemporaryDir* DebPackage::out_ = nullptr;
ToolRun* DebPackage::cpack_ = nullptr;

TEST_F(DebPackage, ControlFieldsCarryTheWorkedOutDependencies) {
    const ToolRun run =
        RunTool(QStringLiteral("dpkg-deb"), {"-f", Deb(), "Package", "Version", "Architecture"});
    EXPECT_EQ(run.output.toStdString(),
              "Package: brindlecove\nVersion: " BC_PACKAGE_VERSION "\nArchitecture: amd64\n");
    const QByteArray depends = RunTool(QStringLiteral("dpkg-deb"), {"-f", Deb(), "Depends"}).output;
    // dpkg-shlibdeps read the programs: Qt, systemd and libpci come from it, adduser from us.
    for (const char* package :
         {"libc6", "libqt6core6", "libqt6webenginewidgets6", "libsystemd0", "libpci3", "adduser"})
        EXPECT_TRUE(depends.contains(package)) << package << " in " << depends.toStdString();
    EXPECT_FALSE(depends.contains("libqt6serialport6")) << "the serial line is plain termios";
    for (const char* field : {"Maintainer", "Description", "Section", "Homepage"})
        EXPECT_FALSE(RunTool(QStringLiteral("dpkg-deb"), {"-f", Deb(), field}).output.isEmpty())
            << field;
}

TEST_F(DebPackage, ContentsAreTheInstallUnderUsr) {
    const QByteArray listing = RunTool(QStringLiteral("dpkg-deb"), {"-c", Deb()}).output;
    for (const InstalledFile& file : InstalledFiles())
        EXPECT_TRUE(listing.contains(QByteArray(" ./usr/") + file.path + '\n'))
            << file.name << ": " << file.path;
    EXPECT_TRUE(listing.contains("-rwxr-xr-x root/root")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("./usr/include")) << listing.toStdString();
}

TEST_F(DebPackage, LintianFindsNoError) {
    if (!HasTool(QStringLiteral("lintian")))
        GTEST_SKIP() << "lintian is not installed (Debian package lintian, in "
                        "scripts/packages-test.txt)";
    const ToolRun run = RunTool(QStringLiteral("lintian"),
                                {"--fail-on", "error", "--tag-display-limit", "0", Deb()}, 600000);
    // The warnings are left on record in the test's output.
    std::cout << run.said();
    EXPECT_EQ(run.exitCode, 0) << run.said();
    EXPECT_FALSE(run.output.contains("\nE: ") || run.output.startsWith("E: ")) << run.said();
}

// The unpacked service runs from where it lies: its libraries are the system's.
TEST_F(DebPackage, UnpackedServiceChecksAConfig) {
    QTemporaryDir root;
    const ToolRun unpack = RunTool(QStringLiteral("dpkg-deb"), {"-x", Deb(), root.path()});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.said();
    TempHome home;
    home.write(QStringLiteral("config.inf"), kFirstStartConfig);
    const ToolRun check = RunTool(root.filePath(QStringLiteral("usr/bin/brindlecoved")),
                                  {"--check-config", "--home", home.path()}, 60000);
    EXPECT_EQ(check.exitCode, 0) << check.said();
    EXPECT_TRUE(check.output.contains("180")) << check.said();
}

// postinst runs with every command that would change this machine replaced by one that notes
// its arguments: it makes the user and group, and neither enables nor starts the service.
TEST_F(DebPackage, PostinstMakesTheUserAndStartsNothing) {
    QTemporaryDir control;
    ASSERT_EQ(RunTool(QStringLiteral("dpkg-deb"), {"-e", Deb(), control.path()}).exitCode, 0);
    for (const char* script : {"postinst", "prerm", "postrm"})
        EXPECT_TRUE(QFileInfo(control.filePath(QString::fromLatin1(script))).isExecutable())
            << script;

    QTemporaryDir stubs;
    const QString log = stubs.filePath(QStringLiteral("calls"));
    for (const char* command :
         {"getent", "addgroup", "adduser", "install", "udevadm", "systemctl", "deb-systemd-helper",
          "deb-systemd-invoke", "useradd", "groupadd", "usermod"}) {
        QFile stub(stubs.filePath(QString::fromLatin1(command)));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // getent finds nobody, as on a machine without the package.
        stub.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >>'" + log.toLocal8Bit() +
                   "'\n[ \"$(basename \"$0\")\" = getent ] && exit 2\nexit 0\n");
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), stubs.path() + QStringLiteral(":") + env.value("PATH"));
    const ToolRun run =
        RunTool(QStringLiteral("sh"), {control.filePath(QStringLiteral("postinst")), "configure"},
                30000, env);
    EXPECT_EQ(run.exitCode, 0) << run.said();
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QByteArray said = calls.readAll();
    EXPECT_TRUE(said.contains("addgroup --system --quiet brindlecove\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("adduser --system --quiet --ingroup brindlecove"))
        << said.toStdString();
    EXPECT_TRUE(said.contains("adduser --quiet brindlecove dialout\n")) << said.toStdString();
    for (const char* never : {"enable", "start", "deb-systemd-invoke"})
        EXPECT_FALSE(said.contains(never)) << never << " in " << said.toStdString();
}

} // namespace
