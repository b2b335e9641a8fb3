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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

long FieldValue(const QByteArray& text, const QByteArray& key) {
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

namespace {

QStringList Tasks(qint64 pid) {
    return QDir(QStringLiteral("/proc/%1/task").arg(pid))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

long long CpuNanoseconds(qint64 pid) {
    long long sum = 0;
    for (const QString& task : Tasks(pid))
        sum += ReadAll(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task))
                   .split(' ')
                   .value(0)
                   .toLongLong();
    return sum;
}

namespace {

long long StatusSum(qint64 pid, const QByteArray& key) {
    long long sum = 0;
    for (const QString& task : Tasks(pid))
        sum +=
            FieldValue(ReadAll(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task)), key);
    return sum;
}

} // namespace

long long Wakeups(qint64 pid) {
    return StatusSum(pid, "voluntary_ctxt_switches:");
}

long long Preemptions(qint64 pid) {
    return StatusSum(pid, "nonvoluntary_ctxt_switches:");
}

ReferenceLoop StartReferenceLoop(bool boardReads) {
    ReferenceLoop reference;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    const std::string slave = ::ptsname(master);
    if (boardReads) {
        reference.reader = ::fork();
        if (reference.reader == 0) {
            char sink[64];
            while (::read(master, sink, sizeof sink) > 0) {
            }
            ::_exit(0);
        }
    }
    reference.loop = ::fork();
    if (reference.loop == 0) {
        const int fd = ::open(slave.c_str(), O_WRONLY | O_NOCTTY);
        const char byte = 0x12;
        for (;;) {
            [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
            ::sleep(1);
            if (!boardReads) { // nobody else reads the master: keep it from filling
                char sink[64];
                [[maybe_unused]] const auto got = ::read(master, sink, sizeof sink);
            }
        }
    }
    ::close(master);
    return reference;
}

void StopReference(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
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
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
