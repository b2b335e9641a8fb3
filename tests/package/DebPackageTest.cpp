#include "InstalledFiles.h"
#include "PackageTools.h"
#include "support/ConfigExamples.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString DebName(const QString& package) {
    return package + QStringLiteral("_" BC_PACKAGE_VERSION "_amd64.deb");
}

QByteArray Field(const QString& deb, const char* field) {
    return RunTool(QStringLiteral("dpkg-deb"), {"-f", deb, QString::fromLatin1(field)})
        .output.trimmed();
}

// One `cpack -G DEB` of this build tree, shared by the suite: a package per component.
class DebPackages : public ::testing::Test {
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
    }
    static QString Deb(const QString& package) { return out_->filePath(DebName(package)); }

    static QTemporaryDir* out_;
    static ToolRun* cpack_;
};

QTemporaryDir* DebPackages::out_ = nullptr;
ToolRun* DebPackages::cpack_ = nullptr;

struct PackageCase {
    const char* name;
    const char* package;
    QStringList depends;    // each a part of Depends
    QStringList notDepends; // none of these
    const char* recommends; // the whole field
};

void PrintTo(const PackageCase& c, std::ostream* os) {
    *os << c.name;
}

class DebPackage : public DebPackages, public ::testing::WithParamInterface<PackageCase> {
protected:
    void SetUp() override {
        DebPackages::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo::exists(Deb()))
            << Deb().toStdString() << " among " << FilesUnder(out_->path()).join(' ').toStdString();
    }
    static QString Deb() { return DebPackages::Deb(QString::fromLatin1(GetParam().package)); }
};

// dpkg-shlibdeps read the programs for the libraries; the packages' own links come from us.
TEST_P(DebPackage, ControlFieldsCarryItsDependencies) {
    const PackageCase& c = GetParam();
    EXPECT_EQ(Field(Deb(), "Package").toStdString(), c.package);
    EXPECT_EQ(Field(Deb(), "Version").toStdString(), BC_PACKAGE_VERSION);
    EXPECT_EQ(Field(Deb(), "Architecture").toStdString(), "amd64");
    const QString depends = QString::fromUtf8(Field(Deb(), "Depends"));
    for (const QString& part : c.depends)
        EXPECT_TRUE(depends.contains(part))
            << part.toStdString() << " in " << depends.toStdString();
    for (const QString& part : c.notDepends)
        EXPECT_FALSE(depends.contains(part))
            << part.toStdString() << " in " << depends.toStdString();
    EXPECT_EQ(Field(Deb(), "Recommends").toStdString(), c.recommends);
    for (const char* field : {"Maintainer", "Description", "Section", "Homepage"})
        EXPECT_FALSE(Field(Deb(), field).isEmpty()) << field;
}

// Each file of the install in one package: the settings in /etc, the rest under /usr.
TEST_P(DebPackage, HoldsItsFilesAndNoOther) {
    const QByteArray listing = RunTool(QStringLiteral("dpkg-deb"), {"-c", Deb()}).output;
    for (const InstalledFile& file : InstalledFiles()) {
        const QByteArray path = QByteArray(file.path).startsWith("etc/")
                                    ? QByteArray(" ./") + file.path + '\n'
                                    : QByteArray(" ./usr/") + file.path + '\n';
        EXPECT_EQ(listing.contains(path), qstrcmp(file.package, GetParam().package) == 0)
            << file.name << ": " << file.path;
    }
    EXPECT_FALSE(listing.contains("./usr/include")) << listing.toStdString();
}

TEST_P(DebPackage, LintianFindsNothingToFix) {
    if (!HasTool(QStringLiteral("lintian")))
        GTEST_SKIP() << "lintian is not installed (Debian package lintian, in "
                        "scripts/packages-test.txt)";
    const ToolRun run =
        RunTool(QStringLiteral("lintian"),
                {"--fail-on", "error,warning", "--tag-display-limit", "0", Deb()}, 600000);
    // The notes below warnings are left on record in the test's output.
    std::cout << run.said();
    EXPECT_EQ(run.exitCode, 0) << run.said();
}

INSTANTIATE_TEST_SUITE_P(
    , DebPackage,
    ::testing::Values(
        // A rig without a desktop: Qt Core, Network, D-Bus and HTTP Server (the metrics' port),
        // nothing of a display.
        PackageCase{"Service",
                    "brindlecoved",
                    {"adduser", "pci.ids", "libc6", "libqt6core6", "libqt6network6", "libqt6dbus6",
                     "libqt6httpserver6", "libsystemd0", "libpci3"},
                    {"libqt6widgets6", "libqt6gui6", "libqt6webengine", "libqt6quick",
                     "libqt6opengl", "libgl", "libopengl", "brindlecove",
                     // the serial line is plain termios
                     "libqt6serialport6"},
                    ""},
        PackageCase{"Window",
                    "brindlecove",
                    {"brindlecoved (= " BC_PACKAGE_VERSION ")", "libqt6widgets6", "libqt6gui6"},
                    {"libqt6webengine", "brindlecove-webview"},
                    "brindlecove-webview (= " BC_PACKAGE_VERSION ")"}
#if BRINDLECOVE_WEBVIEW
        ,
        PackageCase{"WebView",
                    "brindlecove-webview",
                    {"brindlecove (= " BC_PACKAGE_VERSION ")", "libqt6webenginewidgets6"},
                    {},
                    ""}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

// The service package unpacked into a folder of its own.
class UnpackedService : public DebPackages {
protected:
    void SetUp() override {
        DebPackages::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const ToolRun unpack = RunTool(QStringLiteral("dpkg-deb"),
                                       {"-x", Deb(QStringLiteral("brindlecoved")), root_.path()});
        ASSERT_EQ(unpack.exitCode, 0) << unpack.said();
    }
    QString Path(const char* relative) const {
        return root_.filePath(QString::fromLatin1(relative));
    }

    QTemporaryDir root_;
};

// Not through a dependency and not through a library's own: every library the service loads
// (ldd, the whole tree) is one that a PC without a display has reason to hold.
TEST_F(UnpackedService, LoadsNoLibraryOfADisplay) {
    const QRegularExpression display(
        QStringLiteral("libQt6(Widgets|Gui|WebEngine\\w*|Quick\\w*|Qml\\w*|OpenGL\\w*)\\.so|"
                       "lib(GL|GLX|EGL|OpenGL)\\.so"));
    const QStringList programs = QDir(Path("usr/bin")).entryList(QDir::Files);
    ASSERT_EQ(programs, QStringList{QStringLiteral("brindlecoved")});
    const QString program = Path("usr/bin/brindlecoved");
    const ToolRun needed = RunTool(QStringLiteral("readelf"), {"-d", "-W", program});
    ASSERT_EQ(needed.exitCode, 0) << needed.said();
    EXPECT_TRUE(needed.output.contains("libQt6Core.so.6")) << needed.said();
    EXPECT_FALSE(display.match(QString::fromUtf8(needed.output)).hasMatch()) << needed.said();
    const ToolRun loaded = RunTool(QStringLiteral("ldd"), {program});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.said();
    EXPECT_FALSE(display.match(QString::fromUtf8(loaded.output)).hasMatch()) << loaded.said();
}

// The unpacked service runs from where it lies: its libraries are the system's.
TEST_F(UnpackedService, ChecksAConfig) {
    TempHome home;
    home.write(QStringLiteral("config.inf"), kFirstStartConfig);
    const ToolRun check =
        RunTool(Path("usr/bin/brindlecoved"), {"--check-config", "--home", home.path()}, 60000);
    EXPECT_EQ(check.exitCode, 0) << check.said();
    EXPECT_TRUE(check.output.contains("180")) << check.said();
}

// The settings in /etc are the checked-in defaults, as conffiles: an upgrade keeps what the
// administrator made of them. The scripts themselves are tested from the source tree.
TEST_F(UnpackedService, ShipsTheSettingsAsConffiles) {
    for (const char* name : {"config.inf", "brindlecove.ini"}) {
        QFile shipped(root_.filePath(QStringLiteral("etc/brindlecove/")) +
                      QString::fromLatin1(name));
        QFile source(QStringLiteral(BC_SOURCE_DIR "/data/etc/") + QString::fromLatin1(name));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << name;
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(shipped.readAll(), source.readAll()) << name;
    }
    QTemporaryDir control;
    ASSERT_EQ(RunTool(QStringLiteral("dpkg-deb"),
                      {"-e", Deb(QStringLiteral("brindlecoved")), control.path()})
                  .exitCode,
              0);
    QFile conffiles(control.filePath(QStringLiteral("conffiles")));
    ASSERT_TRUE(conffiles.open(QIODevice::ReadOnly));
    EXPECT_EQ(conffiles.readAll().toStdString(),
              "/etc/brindlecove/brindlecove.ini\n/etc/brindlecove/config.inf\n");
    for (const char* script : {"postinst", "prerm", "postrm"})
        EXPECT_TRUE(QFileInfo(control.filePath(QString::fromLatin1(script))).isExecutable())
            << script;
}

} // namespace
