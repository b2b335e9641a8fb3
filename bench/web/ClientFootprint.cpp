// Start-up time and memory of the client, with and without its web view.
//
// Starts build/brindlecove several times in fresh program folders, pointed at a small HTTP server
// of its own on 127.0.0.1 that answers the usage report and the advertisement page. Measures the
// time from the start of the process to its first run-log line, then, once the pages have been
// asked for and a few seconds have passed, the resident memory of the client and all its child
// processes (QtWebEngineProcess among them): the sum of their RSS, and of their PSS, which
// counts each shared page once.
//
// Usage: brindlecove-bench-footprint [path/to/brindlecove] [runs]

#include "ProcessSampling.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Memory {
    long rssKiB = 0;
    long pssKiB = 0;
    int processes = 0;
};

long FieldKiB(const QString& path, const QByteArray& key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The process and every descendant, found through the parent ids in /proc/<pid>/stat.
std::vector<qint64> Tree(qint64 root) {
    std::multimap<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name may hold blanks; the fields after its closing ")" do not.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toLongLong(), pid);
    }
    std::vector<qint64> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [from, to] = children.equal_range(tree[i]);
        for (auto it = from; it != to; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

Memory MeasureTree(qint64 root) {
    Memory m;
    for (qint64 pid : Tree(root)) {
        m.rssKiB += FieldKiB(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
        m.pssKiB += FieldKiB(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
        ++m.processes;
    }
    return m;
}

// Answers every request with a small page and counts them.
class PageServer {
public:
    PageServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray head = s->readAll();
                    if (head.contains("/products/watchdog/ad.html"))
                        ++adRequests;
                    const QByteArray body = "<html><body><p>Brindlecove</p></body></html>";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
            }
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    int adRequests = 0;

private:
    QTcpServer server_;
};

void Spin(int ms) {
    QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

struct Run {
    double firstLogMs = -1;
    Memory memory;
};

Run RunOnce(const QString& client, bool webView, PageServer& server) {
    QTemporaryDir home;
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BRINDLECOVE_HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), server.host());
    env.insert(QStringLiteral("BRINDLECOVE_SERIAL_PORTS"), QStringLiteral("/nonexistent"));
    if (!webView)
        env.insert(QStringLiteral("BRINDLECOVE_NO_WEBVIEW"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    const int adsBefore = server.adRequests;
    QElapsedTimer clock;
    clock.start();
    process.start(client, {});
    Run run;
    const QString log = QDir(home.path()).filePath(QStringLiteral("RunLog.txt"));
    while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("] : ")) {
            run.firstLogMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    QDeadlineTimer pages(15000);
    while (server.adRequests == adsBefore && !pages.hasExpired())
        Spin(20);
    Spin(3000); // let the page paint and the processes settle
    run.memory = MeasureTree(process.processId());
    StopProcess(process);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString client =
        args.value(1, QDir(app.applicationDirPath()).filePath(QStringLiteral("brindlecove")));
    const int runs = std::max(1, args.value(2, QStringLiteral("3")).toInt());
    if (!QFile::exists(client)) {
        std::fprintf(stderr, "no client at %s\n", qPrintable(client));
        return 1;
    }
    PageServer server;
    std::printf("%-12s %4s %14s %12s %12s %10s\n", "mode", "run", "first log ms", "RSS MiB",
                "PSS MiB", "processes");
    for (const bool webView : {true, false}) {
        for (int i = 0; i < runs; ++i) {
            const Run r = RunOnce(client, webView, server);
            std::printf("%-12s %4d %14.1f %12.1f %12.1f %10d\n",
                        webView ? "web view" : "no web view", i + 1, r.firstLogMs,
                        r.memory.rssKiB / 1024.0, r.memory.pssKiB / 1024.0, r.memory.processes);
            std::fflush(stdout);
        }
    }
    return 0;
}
