// Idle cost of the window program without its web view, linked and supervising, against a plain
// C loop that writes one byte a second, and against the same loop with a process reading its
// bytes as a board reads the feed, all measured in the same run.
//
// Each run starts, on the X display of $DISPLAY: a titled window to watch (xmessage), a
// simulated serial board (brindlecove-boardsim --serial) and build/brindlecove --no-webview with
// the video card check on over a fake PCI tree (--sysfs), the host check on localhost and the
// application check on the xmessage window. Once the board is linked and start-up is past, it
// samples every second over the measuring window, for the window program and the loop, so threads
// that end inside the window count: the time on the CPU (/proc/PID/task/*/schedstat) as a share of
// one core, the wakeups a second (each thread's sleeps, its voluntary context switches in
// /proc/PID/task/*/status) and apart from them the times the scheduler preempted a running thread,
// and at the end the resident memory (/proc/PID/smaps_rollup). A second window program, started
// minimised as rigs often run it, an empty Qt program with a one-second timer, and a Qt window that
// only shows a running time, set each second, are measured beside them. The summary gives the
// median and the range, and the load of the machine.
//
// Usage: DISPLAY=:N brindlecove-bench-window-idle [build dir] [runs] [seconds]

#include "BenchRig.h"
#include "ProcessSampling.h"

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
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Window {
    QTemporaryDir home;
    FakePciTree pci;
    QProcess watched;
    QProcess board;
    QProcess program;
};

bool Start(Window& w, const QString& buildDir, bool minimised) {
    const QString home = w.home.path();
    const QString link = home + QStringLiteral("/ttyBOARD");
    if (!MakeRig(w.pci, home, minimised))
        return false;
    QDir().mkpath(home + QStringLiteral("/dev"));

    w.watched.start(
        QStringLiteral("xmessage"),
        {QStringLiteral("-title"), QString::fromLatin1(kRigAppName), QStringLiteral("mining")});
    w.board.setStandardOutputFile(QProcess::nullDevice());
    w.board.start(buildDir + QStringLiteral("/brindlecove-boardsim"),
                  {QStringLiteral("--serial"), QStringLiteral("--link"), link});
    if (!w.watched.waitForStarted(5000) || !w.board.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(5000);
    while (!QFile::exists(link) && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(500); // the watched window is mapped by now

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("BRINDLECOVE_HOME"), home);
    env.insert(QStringLiteral("BRINDLECOVE_VENDOR_HOST"), QStringLiteral("127.0.0.1:9"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/xdg"));
    w.program.setProcessEnvironment(env);
    w.program.setStandardErrorFile(QProcess::nullDevice());
    w.program.setStandardOutputFile(QProcess::nullDevice());
    w.program.start(buildDir + QStringLiteral("/brindlecove"),
                    {QStringLiteral("--no-webview"), QStringLiteral("--serial-ports"), link,
                     QStringLiteral("--sysfs"), w.pci.path(), QStringLiteral("--devfs"),
                     home + QStringLiteral("/dev")});
    return w.program.waitForStarted(10000);
}

QByteArray RunLog(const Window& w) {
    return ReadAll(w.home.path() + QStringLiteral("/RunLog.txt"));
}

struct Figures {
    double cpuPercent;
    double wakeupsPerSecond;
    double preemptionsPerSecond;
    double rssMiB;
};

const char kShown[] = "brindlecove --no-webview";
const char kMinimised[] = "brindlecove --no-webview, minimised";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString buildDir = args.value(1, QCoreApplication::applicationDirPath());
    const int runs = args.value(2, QStringLiteral("3")).toInt();
    const int seconds = args.value(3, QStringLiteral("120")).toInt();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "DISPLAY is not set: the window needs an X display (Xvfb)\n");
        return 1;
    }

    std::map<std::string, std::vector<Figures>> results;
    std::vector<double> loads;
    for (int run = 1; run <= runs; ++run) {
        Window window;
        Window minimisedWindow;
        if (!Start(window, buildDir, false) || !Start(minimisedWindow, buildDir, true)) {
            std::fprintf(stderr, "cannot start the window, the board or xmessage from %s\n",
                         qPrintable(buildDir));
            return 1;
        }
        ReferenceLoop loop = StartReferenceLoop(false);
        ReferenceLoop readLoop = StartReferenceLoop(true);
        pid_t qtTimer = StartReferenceQtTimer(buildDir);
        pid_t qtWindow = StartReferenceQtWindow(buildDir);
        QDeadlineTimer deadline(60000);
        const auto linked = [](const Window& w) { return RunLog(w).contains("看门狗已连接"); };
        while (!(linked(window) && linked(minimisedWindow)) && !deadline.hasExpired())
            QThread::msleep(100);
        for (const Window* w : {&window, &minimisedWindow}) {
            if (!linked(*w)) {
                std::fprintf(stderr, "the window did not link:\n%s\n", RunLog(*w).constData());
                return 1;
            }
        }
        QThread::sleep(3); // past start-up and the first checks
        std::vector<std::pair<std::string, qint64>> measured{
            {kShown, window.program.processId()},
            {kMinimised, minimisedWindow.program.processId()},
            {kReferenceLoop, loop.loop},
            {kReferenceLoopRead, readLoop.loop}};
        if (qtTimer > 0)
            measured.emplace_back(kReferenceQtTimer, qtTimer);
        if (qtWindow > 0)
            measured.emplace_back(kReferenceQtWindow, qtWindow);
        std::vector<ProcessTally> tallies;
        for (const auto& [name, pid] : measured)
            tallies.emplace_back(pid);
        for (int second = 0; second < seconds; ++second) {
            QThread::sleep(1);
            for (ProcessTally& tally : tallies)
                tally.Sample();
        }
        for (std::size_t i = 0; i < measured.size(); ++i) {
            const qint64 pid = measured[i].second;
            const double cpuSeconds = static_cast<double>(tallies[i].CpuNanoseconds()) / 1e9;
            const double wakeups = static_cast<double>(tallies[i].Wakeups());
            const double preemptions = static_cast<double>(tallies[i].Preemptions());
            const QByteArray rollup = ReadAll(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
            const Figures f{100.0 * cpuSeconds / seconds, wakeups / seconds, preemptions / seconds,
                            FieldValue(rollup, "Rss:") / 1024.0};
            results[measured[i].first].push_back(f);
            std::printf("run %d  %-36s CPU %8.4f %%  wakeups %5.2f /s  preempted %5.2f /s  RSS "
                        "%6.1f MiB\n",
                        run, measured[i].first.c_str(), f.cpuPercent, f.wakeupsPerSecond,
                        f.preemptionsPerSecond, f.rssMiB);
        }
        loads.push_back(ReadAll(QStringLiteral("/proc/loadavg")).split(' ').value(0).toDouble());
        for (const Window* w : {&window, &minimisedWindow}) {
            const QByteArray log = RunLog(*w);
            if (log.contains("重启"))
                std::printf("run %d  note: the run log has a check's line:\n%s\n", run,
                            log.constData());
        }
        std::fflush(stdout);
        StopReferenceLoop(loop);
        StopReferenceLoop(readLoop);
        StopReference(qtTimer);
        StopReference(qtWindow);
        for (Window* w : {&window, &minimisedWindow}) {
            StopProcess(w->program);
            StopProcess(w->board);
            StopProcess(w->watched);
        }
    }

    std::printf("\n%d runs of %d s; CPU as a share of one core; load average (1 min) at the ends"
                " of the runs: median %.2f\n",
                runs, seconds, Median(loads));
    std::map<std::string, double> medianCpu;
    for (const auto& [name, figures] : results) {
        std::printf("%s\n", name.c_str());
        std::vector<double> cpu, wakeups, preemptions, rss;
        for (const Figures& f : figures) {
            cpu.push_back(f.cpuPercent);
            wakeups.push_back(f.wakeupsPerSecond);
            preemptions.push_back(f.preemptionsPerSecond);
            rss.push_back(f.rssMiB);
        }
        Summary("CPU %", cpu);
        Summary("wakeups /s", wakeups);
        Summary("preempted /s", preemptions);
        Summary("RSS MiB", rss);
        medianCpu[name] = Median(cpu);
    }
    PrintRatios("window", kShown, medianCpu);
    PrintRatios("minimised window", kMinimised, medianCpu);
    return 0;
}
