/*
 * Reads a process's per-thread CPU time and context switches from /proc and prints medians and CPU
 * ratios against reference loops. Those references are started and stopped here: a forked
 * pseudo-terminal writer, an optional reader, and separate Qt programs. ProcessTally's constructor
 * takes the first sample. Later Sample() calls move each thread's last counts forward, and the
 * totals are last minus first, summed over threads.
 */
#include "ProcessSampling.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty array, which FieldValue turns into -1.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

long FieldValue(const QByteArray& text, const QByteArray& key) {
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

ProcessTally::ProcessTally(qint64 pid) : pid_(pid) {
    Sample();
}

void ProcessTally::Sample() {
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid_);
    for (const QString& task : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = taskDir + QLatin1Char('/') + task;
        const QByteArray status = ReadAll(dir + QStringLiteral("/status"));
        const Counts now{
            ReadAll(dir + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong(),
            FieldValue(status, "voluntary_ctxt_switches:"),
            FieldValue(status, "nonvoluntary_ctxt_switches:")};
        // Threads that have ended stay in the map with the counts from their last sample.
        const auto [seen, born] = threads_.try_emplace(task);
        // A thread born inside the window counts from nothing.
        if (born && !started_)
            seen->second.first = now;
        seen->second.second = now;
    }
    started_ = true;
}

long long ProcessTally::Sum(long long Counts::*field) const {
    long long sum = 0;
    for (const auto& [task, counts] : threads_)
        sum += counts.second.*field - counts.first.*field;
    return sum;
}

long long ProcessTally::CpuNanoseconds() const {
    return Sum(&Counts::cpu);
}

long long ProcessTally::Wakeups() const {
    return Sum(&Counts::voluntary);
}

long long ProcessTally::Preemptions() const {
    return Sum(&Counts::involuntary);
}

ReferenceLoop StartReferenceLoop(bool boardReads) {
    ReferenceLoop reference;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    // The parent closes master below, but each forked child keeps its own copy.
    const std::string slave = ::ptsname(master);
    if (boardReads) {
        reference.reader = ::fork();
        // The reader child drains the master until read fails, then exits.
        if (reference.reader == 0) {
            char sink[64];
            while (::read(master, sink, sizeof sink) > 0) {
            }
            ::_exit(0);
        }
    }
    reference.loop = ::fork();
    // The loop child never returns; it ends only through StopReference.
    if (reference.loop == 0) {
        const int fd = ::open(slave.c_str(), O_WRONLY | O_NOCTTY);
        const char byte = 0x12;
        for (;;) {
            [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
            ::sleep(1);
            // Without a reader the master would fill and block the writes.
            if (!boardReads) { // nobody else reads the master: keep it from filling
                char sink[64];
                [[maybe_unused]] const auto got = ::read(master, sink, sizeof sink);
            }
        }
    }
    ::close(master);
    // In the parent, reader stays -1 when boardReads is false, so stopping it does nothing.
    return reference;
}

void StopReference(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Setting -1 after reaping makes a second call a no-op.
        pid = -1;
    }
}

void StopReferenceLoop(ReferenceLoop& reference) {
    StopReference(reference.loop);
    StopReference(reference.reader);
}

namespace {

pid_t StartReferenceProgram(const QString& buildDir, const char* name) {
    const QByteArray program = (buildDir + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit();
    // A missing or non-executable program gives -1, which is also what a failed fork returns.
    if (::access(program.constData(), X_OK) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

} // namespace

pid_t StartReferenceQtTimer(const QString& buildDir) {
    return StartReferenceProgram(buildDir, "brindlecove-bench-qt-timer-loop");
}

pid_t StartReferenceQtWindow(const QString& buildDir) {
    return StartReferenceProgram(buildDir, "brindlecove-bench-qt-window-loop");
}

void Summary(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // The list must hold at least one value. The median is the upper middle one.
    std::printf("  %-22s median %9.4f   range %9.4f .. %9.4f\n", what, values[values.size() / 2],
                values.front(), values.back());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintRatios(const char* who, const std::string& measured,
                 const std::map<std::string, double>& medianCpu) {
    const auto cpu = [&medianCpu](const std::string& name) {
        const auto found = medianCpu.find(name);
        // An absent name reads as 0, so unmeasured references are skipped and an unmeasured
        // subject prints 0.0. For example, 3.0 over 1.5 prints "2.0 x".
        return found == medianCpu.end() ? 0.0 : found->second;
    };
    for (const char* reference :
         {kReferenceLoop, kReferenceLoopRead, kReferenceQtTimer, kReferenceQtWindow}) {
        if (cpu(reference) > 0)
            std::printf("%s / %s, CPU (medians): %.1f x\n", who, reference,
                        cpu(measured) / cpu(reference));
    }
}

void StopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // terminate() sends SIGTERM; kill() follows only after 10 s, and the wait after it is up to 5
    // s more.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
