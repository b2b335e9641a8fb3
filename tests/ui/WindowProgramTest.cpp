#include "support/TempHome.h"
#include "support/X11TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString Program() {
    return qEnvironmentVariable("BRINDLECOVE_BUILD_DIR") + QStringLiteral("/brindlecove");
}

// A display number nobody uses: no socket, abstract or in /tmp, and no lock file.
int FreeDisplayNumber() {
    QFile sockets(QStringLiteral("/proc/net/unix"));
    const QByteArray listening = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : "";
    for (int n = 150; n < 250; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (!QFile::exists(socket) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !listening.contains("@" + socket.toLatin1() + "\n"))
            return n;
    }
    return -1;
}

// The window program in a fresh folder; the vendor's server is a local port nobody listens on.
struct WindowProgram {
    TempHome home;
    TempHome xdgConfig;
    QProcess program;

    QProcessEnvironment Environment(const QString& display) {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const QString vendorHost =
            QStringLiteral("127.0.0.1:") + QString::number(closed.serverPort());
        closed.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env.remove(QString::fromLatin1(name));
        if (display.isNull())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("BRINDLECOVE_HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdgConfig.path());
        env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), vendorHost);
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return env;
    }

    bool Start(const QString& display, const QStringList& arguments) {
        program.setProcessEnvironment(Environment(display));
        program.start(Program(), arguments);
        return program.waitForStarted(10000);
    }

    bool Started() {
        QDeadlineTimer deadline(60000);
        while (!home.read(QStringLiteral("RunLog.txt")).contains("系统开机!") &&
               !deadline.hasExpired() && program.state() == QProcess::Running)
            QThread::msleep(50);
        return home.read(QStringLiteral("RunLog.txt")).contains("系统开机!");
    }

    QByteArray Maps() const {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    }

    ~WindowProgram() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
};

// What the web view brings: Qt WebEngine, Quick and QML, and Mesa's GL with LLVM under it. The
// GL dispatch stubs (libGLX.so.0, libOpenGL.so.0) come with Qt's Gui module itself.
const char* const kWebViewStack[] = {"libQt6WebEngine", "libQt6Quick", "libQt6Qml",
                                     "libGLX_mesa",     "libEGL_mesa", "_dri.so",
                                     "libgallium",      "libLLVM",     "libglapi"};

QStringList Mapped(const QByteArray& maps) {
    QStringList found;
    for (const char* library : kWebViewStack) {
        if (maps.contains(library))
            found << QString::fromLatin1(library);
    }
    return found;
}

TEST(WindowProgram, WithoutTheWebViewMapsNothingOfWebEngineQuickOrGl) {
    if (TestDisplay().isEmpty())
        GTEST_SKIP() << "BRINDLECOVE_TEST_DISPLAY is not set";
    WindowProgram run;
    ASSERT_TRUE(run.Start(QString::fromLocal8Bit(TestDisplay()), {QStringLiteral("--no-webview")}));
    ASSERT_TRUE(run.Started()) << run.home.read(QStringLiteral("RunLog.txt")).toStdString();
    QThread::msleep(1500); // the usage report has gone out by now, without a view
    const QByteArray maps = run.Maps();
    ASSERT_TRUE(maps.contains("libQt6Widgets")) << "the maps were read";
    EXPECT_EQ(Mapped(maps), QStringList());
}

// The same reading sees the stack once a page is shown, from the module beside the program.
TEST(WindowProgram, WithTheWebViewLoadsItForTheFirstPage) {
    if (TestDisplay().isEmpty())
        GTEST_SKIP() << "BRINDLECOVE_TEST_DISPLAY is not set";
    WindowProgram run;
    ASSERT_TRUE(run.Start(QString::fromLocal8Bit(TestDisplay()), {}));
    ASSERT_TRUE(run.Started());
    QDeadlineTimer deadline(30000);
    while (!run.Maps().contains("libQt6WebEngineCore") && !deadline.hasExpired())
        QThread::msleep(100);
    EXPECT_TRUE(Mapped(run.Maps()).contains(QStringLiteral("libQt6WebEngine")));
    EXPECT_FALSE(run.home.read(QStringLiteral("RunLog.txt")).contains("网页视图"))
        << "the module loaded";
}

// What the user's environment says about the web engine's logging, and whether its lines show.
struct EngineLogCase {
    const char* name;
    const char* loggingRules; // QT_LOGGING_RULES, or nullptr
    bool engineLines;
};

void PrintTo(const EngineLogCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowProgramEngineLog : public ::testing::TestWithParam<EngineLogCase> {};

// The page cannot load (nobody listens at the vendor's port): the terminal shows nothing of the
// engine's own (GL and sandbox reports, Chromium's errors) unless the user asks for its logs.
TEST_P(WindowProgramEngineLog, StartWithTheWebViewPrintsOnlyWhatTheUserAsksFor) {
    const EngineLogCase& c = GetParam();
    if (TestDisplay().isEmpty())
        GTEST_SKIP() << "BRINDLECOVE_TEST_DISPLAY is not set";
    WindowProgram run;
    TempHome runtime; // a desktop session has its XDG_RUNTIME_DIR
    QFile(runtime.path())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = run.Environment(QString::fromLocal8Bit(TestDisplay()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const char* name : {"QT_LOGGING_RULES", "QT_LOGGING_CONF", "QTWEBENGINE_CHROMIUM_FLAGS"})
        env.remove(QString::fromLatin1(name));
    if (c.loggingRules)
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(c.loggingRules));
    run.program.setProcessEnvironment(env);
    run.program.start(Program(), {});
    ASSERT_TRUE(run.program.waitForStarted(10000));
    ASSERT_TRUE(run.Started());
    QDeadlineTimer deadline(30000);
    while (!run.Maps().contains("libQt6WebEngineCore") && !deadline.hasExpired())
        QThread::msleep(100);
    ASSERT_TRUE(run.Maps().contains("libQt6WebEngineCore"));
    QThread::msleep(4000); // the page has failed by now
    run.program.terminate();
    ASSERT_TRUE(run.program.waitForFinished(20000));

    const QByteArray error = run.program.readAllStandardError();
    if (c.engineLines)
        EXPECT_TRUE(error.contains("qt.webenginecontext")) << error.toStdString();
    else
        EXPECT_EQ(error, QByteArray()) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, WindowProgramEngineLog,
                         ::testing::Values(EngineLogCase{"QuietByDefault", nullptr, false},
                                           EngineLogCase{"TheUsersRulesWin",
                                                         "qt.webenginecontext.info=true", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoDisplayCase {
    const char* name;
    bool unset; // DISPLAY unset, else naming a display with no server
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowProgramWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(WindowProgramWithoutDisplay, SaysSoInOneLineAndExitsNonZero) {
    WindowProgram run;
    const QString display =
        GetParam().unset ? QString() : QStringLiteral(":%1").arg(FreeDisplayNumber());
    ASSERT_TRUE(run.Start(display, {QStringLiteral("--no-webview")}));
    ASSERT_TRUE(run.program.waitForFinished(30000));
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_NE(run.program.exitCode(), 0);
    const QByteArray error = run.program.readAllStandardError();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.endsWith('\n'));
    EXPECT_TRUE(error.startsWith("brindlecove: no display")) << error.toStdString();
    EXPECT_TRUE(error.contains("brindlecoved")) << error.toStdString();
    EXPECT_TRUE(run.program.readAllStandardOutput().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, WindowProgramWithoutDisplay,
                         ::testing::Values(NoDisplayCase{"DisplayUnset", true},
                                           NoDisplayCase{"NoServerOnTheDisplay", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowProgram, AKilledXServerIsInTheRunLogBeforeTheProgramEnds) {
    PrivateXServer server;
    ASSERT_TRUE(server.Start());
    WindowProgram run;
    ASSERT_TRUE(run.Start(QString::fromLatin1(server.display()), {QStringLiteral("--no-webview")}));
    ASSERT_TRUE(run.Started()) << run.home.read(QStringLiteral("RunLog.txt")).toStdString();
    QThread::msleep(500);
    server.Kill();
    ASSERT_TRUE(run.program.waitForFinished(30000));
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit) << "no crash";
    EXPECT_NE(run.program.exitCode(), 0);
    const QByteArray log = run.home.read(QStringLiteral("RunLog.txt"));
    // With its time, as every line has: the stamp is made while the program ends.
    static const QRegularExpression lastLine(QStringLiteral(
        "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] : 显示已断开 \\(与 X 服务器的连接中断\\)，"
        "程序退出\r\n$"));
    EXPECT_TRUE(lastLine.match(QString::fromUtf8(log)).hasMatch()) << log.toStdString();
}

} // namespace
