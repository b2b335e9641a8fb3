#pragma once

#include "support/PtyBoard.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A board on a pseudo-terminal, read by a thread of its own so that the measure never waits on
// an event loop: it answers the probe and time-stamps every feed byte as it arrives.
class FeedStampBoard {
public:
    using Clock = std::chrono::steady_clock;

    explicit FeedStampBoard(const QString& linkPath);
    ~FeedStampBoard();
    FeedStampBoard(const FeedStampBoard&) = delete;
    FeedStampBoard& operator=(const FeedStampBoard&) = delete;

    bool plug(); // starts reading
    // True when the reader runs at a real-time priority, as a board's own chip would: its
    // stamps then show the client's delays, not the reader's own under load (needs root or
    // CAP_SYS_NICE).
    bool realTime() const { return realTime_; }
    QString linkPath() const { return board_.linkPath(); }
    std::vector<Clock::time_point> feeds() const;

private:
    void read();

    PtyBoard board_;
    mutable std::mutex lock_;
    std::vector<Clock::time_point> feeds_;
    std::atomic<bool> running_{false};
    bool realTime_ = false;
    std::thread reader_;
};

// What a run of feeds says, as one line: the gaps' spread and how many missed the marks.
struct FeedGaps {
    std::vector<double> seconds; // one per pair of feeds, in order
    double min = 0;
    double median = 0;
    double max = 0;
    int outsideTwoHundredths = 0; // outside 1.000 +- 0.02 s
    int over105 = 0;              // longer than 1.05 s
};

// The gaps between feeds from `from` on; empty when fewer than three feeds came.
FeedGaps GapsOf(const std::vector<FeedStampBoard::Clock::time_point>& feeds,
                FeedStampBoard::Clock::time_point from = {});
