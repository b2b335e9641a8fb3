// The longest gap between two feeds that a board sees while the supervision runs its checks:
// the monitored window hangs (its process stopped, so _NET_WM_PING goes unanswered) and the
// host lookup stalls (a resolver that never answers). The client is the whole ClientApp, linked
// to a board on a pseudo-terminal that this program plays and time-stamps.
//
// Usage: brindlecove-bench-feed-gap [seconds after the link, default 25]
// Needs an X display with a window manager: BRINDLECOVE_TEST_DISPLAY, else DISPLAY.

#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "platform/HostResolver.h"
#include "platform/linux/XcbWindowService.h"
#include "support/PtyBoard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// A resolver whose lookups never come back, as when the name server does not answer.
class StalledResolver final : public platform::HostResolver {
public:
    int Lookup(const QString&, std::function<void(bool)>) override { return ++last_; }
    void Abandon(int) override {}

private:
    int last_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 25;
    QByteArray display = qgetenv("BRINDLECOVE_TEST_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        std::fprintf(stderr, "no X display: set BRINDLECOVE_TEST_DISPLAY or DISPLAY\n");
        return 2;
    }

    // The monitored window, hung.
    const QString title = QStringLiteral("Hung miner %1").arg(QCoreApplication::applicationPid());
    QProcess window;
    QProcessEnvironment windowEnv = QProcessEnvironment::systemEnvironment();
    windowEnv.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    window.setProcessEnvironment(windowEnv);
    window.start(QStringLiteral(BC_TEST_WINDOW_PROGRAM), {title});
    if (!window.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the test window did not start\n");
        return 1;
    }
    {
        platform::XcbWindowService probe(display);
        QElapsedTimer waited;
        waited.start();
        while (probe.FindTopLevel(title) == 0 && waited.elapsed() < 5000)
            QThread::msleep(20);
    }
    ::kill(static_cast<pid_t>(window.processId()), SIGSTOP);

    QTemporaryDir home;
    PtyBoard board(home.filePath(QStringLiteral("ttyBOARD")));
    if (!board.plug()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    Environment env;
    env.home = home.path();
    env.serialPorts = board.linkPath();
    env.sysfsRoot = home.filePath(QStringLiteral("sys"));
    env.devfsRoot = home.filePath(QStringLiteral("dev"));
    ClientServices services = LinuxClientServices(env);
    services.windows = std::make_unique<platform::XcbWindowService>(display);
    services.resolver = std::make_unique<StalledResolver>();
    ClientApp app(env, std::move(services));
    app.EndProgram = [] {};

    // The board: answers the probe, time-stamps every other byte.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> feeds, resets;
    QSocketNotifier boardIn(board.master(), QSocketNotifier::Read);
    QObject::connect(&boardIn, &QSocketNotifier::activated, [&] {
        unsigned char bytes[64];
        const ssize_t n = ::read(board.master(), bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == 0x80) {
                const unsigned char answer[] = {0x81, 0x01, 0x05};
                (void)!::write(board.master(), answer, sizeof answer);
            } else if (bytes[i] == 0xFF) {
                resets.push_back(clock.elapsed());
            } else {
                feeds.push_back(clock.elapsed());
            }
        }
    });

    app.StartUp();
    // After start-up, which loads config.inf.
    app.settings().setTextAppname(title);
    app.settings().setTextHttpName(QStringLiteral("stalled.example"));

    qint64 linkedAt = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (linkedAt < 0 && app.timer2().isActive()) {
            linkedAt = clock.elapsed();
            // Host check on the 6th tick from here, application check on the 11th.
            app.state().RunSeconds = 44;
        }
        if (linkedAt >= 0 && clock.elapsed() - linkedAt > seconds * 1000)
            qtApp.quit();
    });
    watch.start(10);
    QTimer::singleShot((seconds + 20) * 1000, &qtApp, &QCoreApplication::quit);
    qtApp.exec();

    ::kill(static_cast<pid_t>(window.processId()), SIGKILL);
    window.waitForFinished(2000);
    app.ShutDown();

    if (feeds.size() < 2) {
        std::fprintf(stderr, "the board saw %zu feeds: no link?\n", feeds.size());
        return 1;
    }
    qint64 longest = 0;
    for (std::size_t i = 1; i < feeds.size(); ++i)
        longest = std::max(longest, feeds[i] - feeds[i - 1]);
    std::printf("feeds seen: %zu over %d s after the link; hung window and stalled lookup\n",
                feeds.size(), seconds);
    std::printf("longest gap between two feeds: %lld ms\n", static_cast<long long>(longest));
    for (qint64 r : resets)
        std::printf("reset command at %+lld ms after the link\n",
                    static_cast<long long>(r - linkedAt));
    const QString log = app.runLog().box().text();
    std::printf("run log:\n%s", log.toUtf8().constData());
    return 0;
}
