// What the reset history and the sync add between a failed check and the reset byte: the time
// from RestartGate::Request to the moment it hands the byte to the link (the record appended and
// flushed with its folder, sync() waited for up to 2 s), against handing it over at once.
//
// Usage: brindlecove-bench-reset-path [folder for ResetHistory.jsonl, default a temporary one]
//        [runs, default 50]

#include "core/EventText.h"
#include "history/RestartGate.h"
#include "platform/linux/LinuxFileSync.h"
#include "platform/linux/ProcBootInfo.h"
#include "platform/linux/ThreadedSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The graceful reboot is off here; nothing asks it.
class NoReboot final : public platform::GracefulReboot {
public:
    void Reboot(std::function<void(const QString&)>) override {}
};

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-36s median %8.3f ms  worst %8.3f ms  (%zu runs)\n", what, ms[ms.size() / 2],
                ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

    platform::ProcBootInfo boot;
    platform::ThreadedSync sync;
    NoReboot reboot;
    const platform::LinuxFileSync files;
    ResetHistory history(folder, files);
    QStringList problems;
    const auto say = [&](const event::Event& e) {
        if (const QString line = event::LogLine(e, 0); !line.isEmpty())
            problems << line;
    };
    HistoryRecorder recorder(
        history, boot, [] { return QDateTime::currentDateTimeUtc(); }, say);

    QElapsedTimer clock;
    std::vector<double> bare;
    std::vector<double> gated;
    double sentAt = 0;
    const auto send = [&] { sentAt = clock.nsecsElapsed() / 1e6; };
    RestartGate gate({}, {recorder, sync, reboot, [] { return QDateTime::currentDateTimeUtc(); },
                          [&](RestartGate::Deadline) { send(); }, say, [](const QString&, bool) {},
                          [] { return std::uint8_t{0}; },
                          [] {
                              return BoardLink{QStringLiteral("HID"), QStringLiteral("1.0")};
                          }});
    for (int i = 0; i < runs; ++i) {
        clock.start();
        send();
        bare.push_back(sentAt);
        // A reason of its own each run, so that every run writes its record.
        clock.start();
        gate.Request({ResetAsk::Check, QStringLiteral("bench-%1").arg(i),
                      QStringLiteral("benchmark run %1").arg(i)});
        gated.push_back(sentAt);
    }
    std::printf("ResetHistory.jsonl in %s\n", qPrintable(folder));
    Report("without history and sync", bare);
    Report("with history, fsync and sync", gated);
    for (const QString& problem : problems)
        std::printf("said: %s\n", qPrintable(problem));
    return 0;
}
