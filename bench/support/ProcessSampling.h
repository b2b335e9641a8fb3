#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// What the footprint benches read of a running process, and the reference they measure against.

QByteArray ReadAll(const QString& path);
// The number after `key` in a /proc text ("Rss:", "voluntary_ctxt_switches:"), or -1.
long FieldValue(const QByteArray& text, const QByteArray& key);

// A process's time on the CPU and its context switches over a measuring window, summed over its
// threads: schedstat's nanoseconds are finer than the 10 ms ticks of utime, which a program that
// wakes once a second barely reaches. A sample a second keeps what a thread that ends inside the
// window had used when last seen (a pooled thread that expires): only its last second is lost.
class ProcessTally {
public:
    // The first sample: the window starts here.
    explicit ProcessTally(qint64 pid);
    void Sample();

    long long CpuNanoseconds() const;
    // Each time a thread went to sleep: its wakeups, as each sleep ends in one.
    long long Wakeups() const;
    // Each time the scheduler took the CPU from a running thread: not a wakeup.
    long long Preemptions() const;

private:
    struct Counts {
        long long cpu = 0;
        long long voluntary = 0;
        long long involuntary = 0;
    };
    long long Sum(long long Counts::*field) const;

    qint64 pid_;
    bool started_ = false;
    std::map<QString, std::pair<Counts, Counts>> threads_; // first seen, last seen
};

// The reference: a C loop that writes one byte a second to a pseudo-terminal and sleeps. With
// `boardReads`, a second process waits on the other end and reads each byte as it comes, as a
// board does; the loop's own cost then holds the waking of a reader, as the client's feed does.
inline constexpr char kReferenceLoop[] = "reference C loop";
inline constexpr char kReferenceLoopRead[] = "reference C loop, board reads";
struct ReferenceLoop {
    pid_t loop = -1;
    pid_t reader = -1;
};
ReferenceLoop StartReferenceLoop(bool boardReads);
void StopReferenceLoop(ReferenceLoop& reference);

// The same byte a second from a precise QTimer in an otherwise empty Qt program
// (brindlecove-bench-qt-timer-loop in `buildDir`): the floor for a program that sleeps in Qt's
// event loop. -1 when it cannot be started.
inline constexpr char kReferenceQtTimer[] = "reference Qt timer loop";
pid_t StartReferenceQtTimer(const QString& buildDir);
// The same from a Qt window that shows only a running time and sets it each second
// (brindlecove-bench-qt-window-loop, on the display in DISPLAY): the floor for a shown window.
inline constexpr char kReferenceQtWindow[] = "reference Qt window loop";
pid_t StartReferenceQtWindow(const QString& buildDir);
void StopReference(pid_t& pid);

void Summary(const char* what, std::vector<double> values);
double Median(std::vector<double> values);
// "`who` / reference, CPU (medians): N x" for each reference measured, from the medians by name.
void PrintRatios(const char* who, const std::string& measured,
                 const std::map<std::string, double>& medianCpu);

// SIGTERM, then SIGKILL for a process that does not end within 10 s.
void StopProcess(QProcess& process);
