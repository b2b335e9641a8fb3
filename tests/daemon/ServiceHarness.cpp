/*
 * Runs one built program as a child process in throwaway folders, with its board on a pseudo
 * terminal and the host paths it would reach redirected through environment variables. A test
 * calls start first, then link or firstFeed to answer the probe as a board would, then collect to
 * gather feed bytes, then stop. Standard error is appended to errors as it arrives, and stop takes
 * in what is left. The destructor kills any run the test left going.
 */
#include "ServiceHarness.h"

#include "link/WatchdogProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

ServiceHarness::ServiceHarness() {
    // Empty sys and dev folders are handed to the program as its sysfs and devfs roots.
    QDir(roots.path()).mkpath(QStringLiteral("sys"));
    QDir(roots.path()).mkpath(QStringLiteral("dev"));
    // Text arrives here only while events are processed, so during collect, firstFeed or a Qt
    // wait. stop reads whatever is left.
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [this] { errors += process.readAllStandardError(); });
}

ServiceHarness::~ServiceHarness() {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString ServiceHarness::Program(const char* name) {
    // An absolute name is used as is. Any other name is joined to BRINDLECOVE_BUILD_DIR, which
    // must be set, or the path becomes /name.
    if (name[0] == '/') // an installed copy
        return QString::fromLocal8Bit(name);
    return qEnvironmentVariable("BRINDLECOVE_BUILD_DIR") + QLatin1Char('/') +
           QString::fromLatin1(name);
}

bool ServiceHarness::start(const char* program, const QStringList& arguments) {
    // If the board cannot be plugged, start returns false before any process is started.
    if (!board.plug())
        return false;
    // The port comes from a socket that listened and was then closed, so nothing listens on it and
    // the program's vendor connections are refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString vendorHost = QStringLiteral("127.0.0.1:") + QString::number(closed.serverPort());
    closed.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A NOTIFY_SOCKET or display inherited from the test's own environment is dropped. The extras
    // from setVariable, inserted last, can put NOTIFY_SOCKET back.
    for (const char* name : {"DISPLAY", "NOTIFY_SOCKET", "WAYLAND_DISPLAY", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("BRINDLECOVE_HOME"), home.path());
    env.insert(QStringLiteral("BRINDLECOVE_SERIAL_PORTS"), board.linkPath());
    env.insert(QStringLiteral("BRINDLECOVE_SYSFS"), roots.file(QStringLiteral("sys")));
    env.insert(QStringLiteral("BRINDLECOVE_DEVFS"), roots.file(QStringLiteral("dev")));
    env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), vendorHost);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(extra_);
    process.setProcessEnvironment(env);
    QStringList given = arguments;
    // Any argument starting with --language, including a --language=xx form, counts as a choice,
    // and then the default is not added.
    const bool named = std::any_of(given.cbegin(), given.cend(), [](const QString& argument) {
        return argument.startsWith(QLatin1String("--language"));
    });
    if (!named && !language.isEmpty())
        given << QStringLiteral("--language") << language;
    process.start(Program(program), given);
    // This only waits for the process to start, not for it to link.
    return process.waitForStarted(10000);
}

bool ServiceHarness::link(int timeoutMs) {
    // The client reads the answer one search tick (50 ms) after its probe, so a thread of its
    // own answers at once, as a board would, while this one watches the run log.
    std::atomic<bool> linked{false};
    // The thread reads one byte for up to 50 ms at a time, and it replies only when that read ends
    // in the probe byte 0x80.
    std::thread answering([this, &linked] {
        while (!linked) {
            const QByteArray got = board.receive(1, 50);
            if (got.endsWith(char(0x80))) {
                const char reply[3] = {char(0x81), char(0x01), char(0x05)};
                board.send(QByteArray(reply, 3));
            }
        }
    });
    // The wait also ends if the process dies, so a crash does not use up the whole timeout. found
    // is then true but running is false.
    const bool found = WaitUntil(
        [this] {
            const QByteArray log = home.read(QStringLiteral("RunLog.txt"));
            return process.state() != QProcess::Running || log.contains("看门狗已连接") ||
                   log.contains("WatchDog Linked");
        },
        std::chrono::milliseconds(timeoutMs));
    const bool running = process.state() == QProcess::Running;
    // The state is read before the thread is told to stop, and the thread is joined before
    // returning, so only one thread uses board once link returns.
    linked = true;
    answering.join();
    return found && running;
}

bool ServiceHarness::firstFeed(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Runs on the calling thread. processEvents keeps errors growing while it waits, and the wait
    // ends early if the process stops.
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        // One 20 ms read can return several bytes. A probe gets the same three-byte reply as in
        // link, and the first feed byte ends the wait with true.
        for (const char got : board.receive(1, 20)) {
            const auto byte = static_cast<std::uint8_t>(got);
            if (byte == 0x80) {
                const char reply[3] = {char(0x81), char(0x01), char(0x05)};
                board.send(QByteArray(reply, 3));
            } else if (protocol::IsFeedByte(byte)) {
                return true;
            }
        }
        QCoreApplication::processEvents();
    }
    return false;
}

QByteArray ServiceHarness::collect(int windowMs) {
    QByteArray bytes;
    QDeadlineTimer deadline(windowMs);
    // Drains every 20 ms, then once more after the deadline, so a byte that lands during the last
    // sleep is kept.
    while (!deadline.hasExpired()) {
        bytes += board.drain();
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return bytes + board.drain();
}

bool ServiceHarness::stop() {
    process.terminate();
    const bool ended = WaitUntil([this] { return process.state() == QProcess::NotRunning; },
                                 std::chrono::seconds(20));
    // Read once more after the end, because output that came after the last readyRead signal would
    // otherwise be lost.
    errors += process.readAllStandardError();
    return ended;
}
