// Memory and CPU of the headless service against the window without its web view.
//
// Each run starts, side by side, build/brindlecoved and build/brindlecove --no-webview (offscreen),
// each linked to a simulated serial board of its own (brindlecove-boardsim --serial) and
// supervising as the idle goals set it (the video card check on over two cards, the host check on
// localhost, a window to watch, which with no display as on a headless rig is said once and
// skipped), plus a
// reference: a plain C loop that writes one byte a second to a pseudo-terminal (once as it is, once
// with a process reading its bytes as a board reads the feed). Once both clients
// have linked, it samples each process's CPU time (/proc/PID/task/*/schedstat, every second, so
// threads that end inside the window count) over the measuring window, then reads RSS and PSS from
// /proc/PID/smaps_rollup. CPU is given as a share of one core. Three runs by default; the summary
// gives the median and the range. The service runs as its unit has systemd run it: with a notify
// socket, which the bench reads, and the unit's watchdog timeout of 5 s unless another is given.
//
// Usage: brindlecove-bench-service [build dir] [runs] [seconds] [watchdog timeout, µs]

#include "BenchRig.h"
#include "ProcessSampling.h"
#include "support/NotifySocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Client {
    QProcess board;
    QProcess program;
    QTemporaryDir home;
    FakePciTree pci;
};

bool StartClient(Client& client, const QString& buildDir, const QString& name,
                 const QStringList& arguments, const QProcessEnvironment& extra = {}) {
    const QString link = client.home.filePath(QStringLiteral("ttyBOARD"));
    if (!MakeRig(client.pci, client.home.path(), false))
        return false;
    client.board.setProgram(buildDir + QStringLiteral("/brindlecove-boardsim"));
    client.board.setArguments({QStringLiteral("--serial"), QStringLiteral("--link"), link});
    client.board.setStandardOutputFile(QProcess::nullDevice());
    client.board.start();
    if (!client.board.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(5000);
    while (!QFile::exists(link) && !deadline.hasExpired())
        QThread::msleep(20);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("NOTIFY_SOCKET"));
    env.insert(QStringLiteral("BRINDLECOVE_HOME"), client.home.path());
    env.insert(QStringLiteral("BRINDLECOVE_SERIAL_PORTS"), link);
    env.insert(QStringLiteral("BRINDLECOVE_SYSFS"), client.pci.path());
    env.insert(QStringLiteral("BRINDLECOVE_DEVFS"), client.home.filePath(QStringLiteral("dev")));
    env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), QStringLiteral("127.0.0.1:9"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), client.home.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(extra);
    client.program.setProcessEnvironment(env);
    client.program.setStandardErrorFile(QProcess::nullDevice());
    client.program.setStandardOutputFile(QProcess::nullDevice());
    client.program.start(buildDir + QLatin1Char('/') + name, arguments);
    return client.program.waitForStarted(10000);
}

bool Linked(const Client& client) {
    QFile log(QDir(client.home.path()).filePath(QStringLiteral("RunLog.txt")));
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("看门狗已连接");
}

void Stop(Client& client) {
    StopProcess(client.program);
    StopProcess(client.board);
}

struct Figures {
    double cpuPercent;
    double rssMiB;
    double pssMiB;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString buildDir = args.value(1, QCoreApplication::applicationDirPath());
    const int runs = args.value(2, QStringLiteral("3")).toInt();
    const int seconds = args.value(3, QStringLiteral("120")).toInt();
    const QString watchdogUsec = args.value(4, QStringLiteral("5000000"));

    std::map<std::string, std::vector<Figures>> results;
    for (int run = 1; run <= runs; ++run) {
        Client service;
        Client window;
        const QString notifyPath = service.home.filePath(QStringLiteral("notify"));
        NotifySocket notify(notifyPath);
        if (!notify.bound())
            std::perror("notify socket");
        QProcessEnvironment systemd;
        systemd.insert(QStringLiteral("NOTIFY_SOCKET"), notifyPath);
        systemd.insert(QStringLiteral("WATCHDOG_USEC"), watchdogUsec);
        if (!StartClient(service, buildDir, QStringLiteral("brindlecoved"), {}, systemd) ||
            !StartClient(window, buildDir, QStringLiteral("brindlecove"),
                         {QStringLiteral("--no-webview")})) {
            std::fprintf(stderr, "cannot start the clients from %s\n", qPrintable(buildDir));
            return 1;
        }
        ReferenceLoop loop = StartReferenceLoop(false);
        ReferenceLoop readLoop = StartReferenceLoop(true);
        pid_t qtTimer = StartReferenceQtTimer(buildDir);
        QDeadlineTimer deadline(30000);
        while (!(Linked(service) && Linked(window)) && !deadline.hasExpired()) {
            notify.Receive();
            QThread::msleep(100);
        }
        if (!Linked(service) || !Linked(window)) {
            std::fprintf(stderr, "the clients did not link\n");
            return 1;
        }
        QThread::sleep(2); // past start-up
        notify.Receive();
        std::vector<std::pair<std::string, qint64>> measured{
            {"brindlecoved", service.program.processId()},
            {"brindlecove --no-webview", window.program.processId()},
            {kReferenceLoop, loop.loop},
            {kReferenceLoopRead, readLoop.loop}};
        if (qtTimer > 0)
            measured.emplace_back(kReferenceQtTimer, qtTimer);
        std::vector<ProcessTally> tallies;
        for (const auto& [name, pid] : measured)
            tallies.emplace_back(pid);
        int notices = 0;
        for (int second = 0; second < seconds; ++second) {
            QThread::sleep(1);
            notices += static_cast<int>(notify.Receive().size());
            for (ProcessTally& tally : tallies)
                tally.Sample();
        }
        for (std::size_t i = 0; i < measured.size(); ++i) {
            const qint64 pid = measured[i].second;
            const double cpuSeconds = static_cast<double>(tallies[i].CpuNanoseconds()) / 1e9;
            const QByteArray rollup = ReadAll(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
            const Figures f{100.0 * cpuSeconds / seconds, FieldValue(rollup, "Rss:") / 1024.0,
                            FieldValue(rollup, "Pss:") / 1024.0};
            results[measured[i].first].push_back(f);
            std::printf("run %d  %-26s CPU %8.4f %%  RSS %7.1f MiB  PSS %7.1f MiB\n", run,
                        measured[i].first.c_str(), f.cpuPercent, f.rssMiB, f.pssMiB);
            std::fflush(stdout);
        }
        std::printf("run %d  brindlecoved told systemd %.2f times a second\n", run,
                    static_cast<double>(notices) / seconds);
        StopReferenceLoop(loop);
        StopReferenceLoop(readLoop);
        StopReference(qtTimer);
        Stop(service);
        Stop(window);
    }
    std::printf("\n%d runs of %d s (CPU as a share of one core); load average (1 min) at the "
                "end: %s\n",
                runs, seconds, ReadAll(QStringLiteral("/proc/loadavg")).split(' ').value(0).data());
    std::map<std::string, double> medianCpu;
    for (const auto& [name, figures] : results) {
        std::printf("%s\n", name.c_str());
        std::vector<double> cpu, rss, pss;
        for (const Figures& f : figures) {
            cpu.push_back(f.cpuPercent);
            rss.push_back(f.rssMiB);
            pss.push_back(f.pssMiB);
        }
        Summary("CPU %", cpu);
        Summary("RSS MiB", rss);
        Summary("PSS MiB", pss);
        medianCpu[name] = Median(cpu);
    }
    PrintRatios("brindlecoved", "brindlecoved", medianCpu);
    return 0;
}
