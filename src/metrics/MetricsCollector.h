#pragma once

#include "core/Events.h"
#include "metrics/MetricsSnapshot.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

// The metrics from the typed events and from what only the running state can say, polled once a
// second. The core's thread feeds it; any thread may take a snapshot (the listener's does), so
// the values sit behind a lock of their own that nothing else takes: the feed's thread never
// comes here, its feeds arrive as the core's FeedSent.
class MetricsCollector {
public:
    using SystemClock = std::function<double()>; // Unix seconds

    struct Identity {
        QString version;
        QString face; // "service" or "window"
        double startTime = 0;
    };

    // What the state says, read on the core's thread each second.
    struct Polled {
        int state = 0;
        std::int64_t supervisedSeconds = 0;
        std::set<QString> checksOn;
        bool budgetSpent = false;
        bool dryRun = false;
        std::optional<MetricsSnapshot::LastRestart> lastRestart;
        std::optional<MetricsSnapshot::VideoCards> videoCards;
    };

    explicit MetricsCollector(Identity identity, SystemClock now = {});

    void Take(const event::Event& event);
    void Poll(const Polled& polled);

    MetricsSnapshot Snapshot() const;
    // Goes up with every change a reader of the file would want at once: a link, a check's
    // outcome, a restart, the state code, the cards. Not with the feeds and the seconds.
    std::uint64_t changes() const;

    static QString EndName(event::PreviousRunVerdict::End end);
    static QString TransportName(event::BoardInfo::Transport transport);

private:
    void changed() { ++changes_; }

    SystemClock now_;
    mutable std::mutex lock_;
    MetricsSnapshot values_;
    std::uint64_t changes_ = 0;
};
