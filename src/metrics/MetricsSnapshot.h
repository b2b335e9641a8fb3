#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

// What the metrics say at one moment, as plain values: the collector keeps one, the text is made
// from a copy. Times are Unix seconds.
struct MetricsSnapshot {
    struct Board {
        QString transport; // "hid" or "serial"
        QString port;      // the serial device; empty for HID
        QString version;
    };
    struct LastRestart {
        double time = 0;
        QString reason; // the reset reason's code
        QString asked;  // "check", "schedule", "reset-now", "test-button"
    };
    struct PreviousRun {
        QString end;
        QString reason;
    };
    struct VideoCards {
        int count = 0;
        int lost = 0;
    };

    QString version;
    QString face; // "service" or "window"
    double startTime = 0;

    std::optional<Board> board; // while linked
    std::uint64_t feeds = 0;
    double lastFeedTime = 0;

    int state = 0;
    std::int64_t supervisedSeconds = 0;

    // By check id: the checks that are on now, and how each one's last run went.
    std::set<QString> checksOn;
    std::map<QString, bool> checkPassed;
    std::map<QString, std::uint64_t> checkFailures;

    // By the reset reason's code.
    std::map<QString, std::uint64_t> restartsAsked;
    std::map<QString, std::uint64_t> restartsHeldBack;
    std::map<QString, std::uint64_t> restartsDry;
    bool budgetSpent = false;
    // No reset goes out: DryRun, --dry-run, or a brindlecove.ini it could not read.
    bool dryRun = false;
    // By check and result ("done", "failed", "dry").
    std::map<std::pair<QString, QString>, std::uint64_t> minerRestarts;

    std::optional<LastRestart> lastRestart;
    std::optional<PreviousRun> previousRun;
    std::optional<VideoCards> videoCards; // while the video check is on
    std::optional<double> hashrate;       // while its check is on, once a value was read
};
