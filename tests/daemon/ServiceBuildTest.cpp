/*
 * Checks the built programs from outside, as processes. readelf shows which shared libraries the
 * service links, and each program's --version and --help output is matched case by case. The
 * shipped unit file, with only its ExecStart path swapped for this build's binary, must pass
 * systemd-analyze verify with no output and keep its sandbox and notify settings. RunProgram is
 * the one runner for all of these, and it returns standard output followed by standard error, so a
 * check can match text from either stream.
 */
#include "ServiceHarness.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs a program for up to 60 s with no DISPLAY and leak checks off, and returns its output and
// its errors joined in that order. exitCode, when given, receives the exit code.
QByteArray RunProgram(const QString& program, const QStringList& arguments,
                      int* exitCode = nullptr) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With DISPLAY removed, every run here shows that the program works without a display.
    env.remove(QStringLiteral("DISPLAY"));
    // With detect_leaks=0, a sanitizer build's leak report stays off the output and cannot change
    // the exit code.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// The service must run where Widgets, WebEngine and even the Gui module are not installed.
TEST(ServiceBuild, LinksNoWidgetsWebEngineOrGui) {
    // readelf -d prints the dynamic section, whose NEEDED entries name each shared library the
    // binary links.
    const QByteArray dynamic =
        RunProgram(QStringLiteral("readelf"), {"-d", ServiceHarness::Program("brindlecoved")});
    ASSERT_TRUE(dynamic.contains("libQt6Core")) << dynamic.toStdString();
    // Each name is a substring match, so Widgets catches libQt6Widgets, and WebEngine catches any
    // of its libraries.
    for (const char* library : {"Widgets", "WebEngine", "Qt6Gui", "Qt6Quick"})
        EXPECT_FALSE(dynamic.contains(library)) << library;
    EXPECT_TRUE(dynamic.contains("libsystemd"));
}

// Gives one program, one option and a piece of text its output must contain. name only labels the
// case in test names and in PrintTo.
struct FaceCase {
    const char* name;
    const char* program;
    const char* option;
    const char* says;
};

// Prints only the label, so a failing case is shown by name and not as raw struct bytes.
void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramOption : public ::testing::TestWithParam<FaceCase> {};

// Both need no display and exit 0.
TEST_P(ProgramOption, PrintsAndExitsZero) {
    int exitCode = -1;
    const QByteArray out = RunProgram(ServiceHarness::Program(GetParam().program),
                                      {QString::fromLatin1(GetParam().option)}, &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    // says is a substring. The version and usage cases include the newline, so the text must end
    // the line there.
    EXPECT_TRUE(out.contains(GetParam().says)) << out.toStdString();
}

// An empty prefix gives names such as ProgramOption.PrintsAndExitsZero/ServiceVersion.
INSTANTIATE_TEST_SUITE_P(
    , ProgramOption,
    ::testing::Values(
        FaceCase{"ServiceVersion", "brindlecoved", "--version", "brindlecoved 4.036\n"},
        FaceCase{"WindowVersion", "brindlecove", "--version", "brindlecove 4.036\n"},
        FaceCase{"ServiceHelp", "brindlecoved", "--help", "Usage: brindlecoved [options]\n"},
        FaceCase{"ServiceHelpListsTheRoots", "brindlecoved", "--help", "--sysfs <DIR>"},
        FaceCase{"WindowHelpHasTheWebViewOption", "brindlecove", "--help", "--no-webview"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceBuild, HelpOfTheServiceLeavesOutTheWebView) {
    // The match is case-sensitive, and any webview text in the service's help fails this test, not
    // just the option.
    EXPECT_FALSE(
        RunProgram(ServiceHarness::Program("brindlecoved"), {"--help"}).contains("webview"));
}

// The unit as shipped, checked by systemd's own verifier; only the program's path is this
// build's.
TEST(ServiceBuild, UnitFilePassesSystemdVerify) {
    // BC_SERVICE_UNIT comes from the build as the path of the shipped unit file.
    QFile shipped(QStringLiteral(BC_SERVICE_UNIT));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray unit = shipped.readAll();
    // The trailing space matters: without it the replace below would not match, and the copy would
    // still name /usr/bin.
    ASSERT_TRUE(unit.contains("ExecStart=/usr/bin/brindlecoved "));
    unit.replace("ExecStart=/usr/bin/brindlecoved ",
                 "ExecStart=" + ServiceHarness::Program("brindlecoved").toUtf8() + ' ');
    QTemporaryDir dir;
    // The copy is named brindlecoved.service because systemd-analyze takes a unit's name and type
    // from its file name.
    QFile copy(dir.filePath(QStringLiteral("brindlecoved.service")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(unit);
    // Closing the copy flushes it to disk before systemd-analyze reads it.
    copy.close();

    int exitCode = -1;
    // Its man page is there once installed, not in the build tree.
    const QByteArray said = RunProgram(QStringLiteral("systemd-analyze"),
                                       {"verify", "--man=no", copy.fileName()}, &exitCode);
    EXPECT_EQ(exitCode, 0) << said.toStdString();
    // A warning need not change the exit code, so empty output is required as well.
    EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
    // These are substring checks on the unit text after the ExecStart swap. WatchdogSec= and User=
    // only need to be present, with any value.
    for (const char* line :
         {"Type=notify", "WatchdogSec=", "Restart=on-failure", "NoNewPrivileges=yes",
          "ProtectSystem=strict", "ProtectHome=yes", "PrivateTmp=yes", "DeviceAllow=char-hidraw",
          "DeviceAllow=char-tty", "StateDirectory=brindlecove", "User="})
        EXPECT_TRUE(unit.contains(line)) << line;
}

} // namespace
