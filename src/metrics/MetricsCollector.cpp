/*
 * Keeps a MetricsSnapshot up to date from two sources. Take folds each typed event into counters
 * and the board and verdict fields, and Poll copies the once-a-second state. Both hold the mutex
 * for the whole update, and Snapshot and changes read under it, so readers on other threads see an
 * update whole or not at all. Updates a file reader wants at once bump a change counter. Feed
 * counts, feed times and supervised seconds change the values without bumping it.
 */
#include "metrics/MetricsCollector.h"

#include <QDateTime>

#include <chrono>

namespace {

// Merges the lambdas given to it into one callable, so std::visit picks the one whose parameter
// matches the event's type; the generic lambda last takes every other type.
template <class... Ts> struct MetricsOverloaded : Ts... { using Ts::operator()...; };

// Wall-clock Unix seconds with millisecond steps; this is the default clock.
double SystemSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Only finished stages get a label; Asked yields an empty string, which Take uses to skip the
// event.
QString MinerResult(event::MinerRestart::Stage stage) {
    switch (stage) {
    case event::MinerRestart::Stage::Done:
        return QStringLiteral("done");
    case event::MinerRestart::Stage::Failed:
        return QStringLiteral("failed");
    case event::MinerRestart::Stage::Dry:
        return QStringLiteral("dry");
    case event::MinerRestart::Stage::Asked:
        break;
    }
    return {};
}

} // namespace

MetricsCollector::MetricsCollector(Identity identity, SystemClock now)
    : now_(now ? std::move(now) : SystemClock(SystemSeconds)) {
    values_.version = std::move(identity.version);
    values_.face = std::move(identity.face);
    values_.startTime = identity.startTime;
}

QString MetricsCollector::TransportName(event::BoardInfo::Transport transport) {
    switch (transport) {
    case event::BoardInfo::Transport::Hid:
        return QStringLiteral("hid");
    case event::BoardInfo::Transport::Serial:
        return QStringLiteral("serial");
    case event::BoardInfo::Transport::None:
        break;
    }
    return QStringLiteral("none");
}

QString MetricsCollector::EndName(event::PreviousRunVerdict::End end) {
    using End = event::PreviousRunVerdict::End;
    switch (end) {
    case End::FirstRun:
        return QStringLiteral("first-run");
    case End::RestartedByClient:
        return QStringLiteral("restarted-by-client");
    case End::ResetNotFollowed:
        return QStringLiteral("reset-not-followed");
    case End::EndedCleanly:
        return QStringLiteral("ended-cleanly");
    case End::SilentEarlierBoot:
        return QStringLiteral("silent-earlier-boot");
    case End::SilentThisBoot:
        return QStringLiteral("silent-this-boot");
    }
    return {};
}

void MetricsCollector::Take(const event::Event& event) {
    // The steady clock's feed time as Unix seconds: read before the lock.
    double fedAt = 0;
    // The feed's steady-clock instant becomes wall time as now minus its age: with the wall clock
    // at 1000.0 and a feed 0.25 s old, fedAt is 999.75.
    if (const auto* fed = std::get_if<event::FeedSent>(&event))
        fedAt = now_() -
                std::chrono::duration<double>(std::chrono::steady_clock::now() - fed->at).count();
    const std::lock_guard guard(lock_);
    MetricsSnapshot& v = values_;
    std::visit(
        MetricsOverloaded{
            [&](const event::LinkFound& e) {
                v.board = MetricsSnapshot::Board{TransportName(e.board.transport), e.board.port,
                                                 e.board.version};
                changed();
            },
            [&](const event::LinkLost&) {
                v.board.reset();
                changed();
            },
            [&](const event::FeedSent& e) {
                // A count below 1 still counts as one feed; this branch never calls changed().
                v.feeds += static_cast<std::uint64_t>(std::max(e.count, 1));
                v.lastFeedTime = fedAt;
            },
            [&](const event::CheckOutcome& e) {
                // A check's first outcome only records it. A later outcome that flips the value
                // counts as a change, and every failure counts again.
                const auto [at, added] = v.checkPassed.try_emplace(e.check, e.passed);
                if (!added && at->second != e.passed)
                    changed();
                at->second = e.passed;
                if (!e.passed) {
                    ++v.checkFailures[e.check];
                    changed();
                }
                // A hashrate outcome that carries a value replaces the last figure only when the
                // two differ.
                if (e.check == QLatin1String("hashrate") && e.value && v.hashrate != e.value) {
                    v.hashrate = e.value;
                    changed();
                }
            },
            [&](const event::RestartAsked& e) {
                ++v.restartsAsked[e.reason.code];
                changed();
            },
            [&](const event::RestartHeldBack& e) {
                ++v.restartsHeldBack[e.reason.code];
                changed();
            },
            [&](const event::RestartDry& e) {
                ++v.restartsDry[e.reason.code];
                changed();
            },
            [&](const event::MinerRestart& e) {
                const QString result = MinerResult(e.stage);
                if (result.isEmpty())
                    return;
                ++v.minerRestarts[{e.check, result}];
                changed();
            },
            [&](const event::PreviousRunVerdict& e) {
                // The words are kept only for the two ends that involved a reset; any other end
                // stores an empty string.
                const bool reset = e.end == event::PreviousRunVerdict::End::RestartedByClient ||
                                   e.end == event::PreviousRunVerdict::End::ResetNotFollowed;
                v.previousRun =
                    MetricsSnapshot::PreviousRun{EndName(e.end), reset ? e.words : QString()};
                changed();
            },
            [](const auto&) {},
        },
        event);
}

void MetricsCollector::Poll(const Polled& polled) {
    const std::lock_guard guard(lock_);
    MetricsSnapshot& v = values_;
    // Two absent values are equal, and a present value never equals an absent one.
    const auto sameRestart = [](const std::optional<MetricsSnapshot::LastRestart>& a,
                                const std::optional<MetricsSnapshot::LastRestart>& b) {
        if (a.has_value() != b.has_value())
            return false;
        return !a || (a->time == b->time && a->reason == b->reason && a->asked == b->asked);
    };
    const auto sameCards = [](const std::optional<MetricsSnapshot::VideoCards>& a,
                              const std::optional<MetricsSnapshot::VideoCards>& b) {
        if (a.has_value() != b.has_value())
            return false;
        return !a || (a->count == b->count && a->lost == b->lost);
    };
    // supervisedSeconds takes no part in this test, so its steady climb updates the snapshot
    // without counting as a change.
    if (v.state != polled.state || v.checksOn != polled.checksOn ||
        v.budgetSpent != polled.budgetSpent || v.dryRun != polled.dryRun ||
        !sameRestart(v.lastRestart, polled.lastRestart) ||
        !sameCards(v.videoCards, polled.videoCards))
        changed();
    v.state = polled.state;
    v.supervisedSeconds = polled.supervisedSeconds;
    v.checksOn = polled.checksOn;
    v.budgetSpent = polled.budgetSpent;
    v.dryRun = polled.dryRun;
    v.lastRestart = polled.lastRestart;
    v.videoCards = polled.videoCards;
    // A check turned off forgets its last figure: the next one read is the one shown.
    if (!v.checksOn.contains(QStringLiteral("hashrate")))
        v.hashrate.reset();
}

MetricsSnapshot MetricsCollector::Snapshot() const {
    const std::lock_guard guard(lock_);
    // The whole snapshot is copied under the lock, so a reader never gets values that a Take or
    // Poll has half written.
    return values_;
}

std::uint64_t MetricsCollector::changes() const {
    const std::lock_guard guard(lock_);
    // Read under the same lock as the values.
    return changes_;
}
