/*
 * Runs a pseudo-terminal board on a reader thread that answers probes and stamps feed bytes, then
 * turns the stamps into gap statistics. plug() opens the board and starts the thread, feeds()
 * copies the stamps under the mutex the reader also takes, and the destructor clears running_ and
 * joins. GapsOf works on any such copy and can skip stamps taken before a chosen start.
 */
#include "FeedStampBoard.h"

#include <algorithm>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

FeedStampBoard::FeedStampBoard(const QString& linkPath) : board_(linkPath) {}

// The reader checks running_ at least every 50 ms, because its poll times out, so this join waits
// no longer than about that.
FeedStampBoard::~FeedStampBoard() {
    running_ = false;
    if (reader_.joinable())
        reader_.join();
}

bool FeedStampBoard::plug() {
    if (!board_.plug())
        return false;
    running_ = true;
    reader_ = std::thread([this] { read(); });
    sched_param priority{};
    priority.sched_priority = 10;
    // Without root or CAP_SYS_NICE this fails; reading goes on at normal priority and realTime()
    // reports false.
    realTime_ = ::pthread_setschedparam(reader_.native_handle(), SCHED_FIFO, &priority) == 0;
    return true;
}

std::vector<FeedStampBoard::Clock::time_point> FeedStampBoard::feeds() const {
    const std::lock_guard<std::mutex> held(lock_);
    return feeds_;
}

void FeedStampBoard::read() {
    while (running_) {
        pollfd p{board_.master(), POLLIN, 0};
        // A timeout or an error only loops back to check running_ again.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        // Every byte from one read gets this same stamp.
        const Clock::time_point now = Clock::now();
        unsigned char bytes[64];
        const ssize_t n = ::read(board_.master(), bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            // Byte 0x80 gets a fixed three-byte answer. Bytes 0x01 to 0x7F are stamped as feeds,
            // and 0x00 and 0x81 to 0xFF are ignored.
            if (bytes[i] == 0x80) {
                const unsigned char answer[] = {0x81, 0x01, 0x05};
                (void)!::write(board_.master(), answer, sizeof answer);
            } else if (bytes[i] >= 0x01 && bytes[i] <= 0x7F) {
                const std::lock_guard<std::mutex> held(lock_);
                feeds_.push_back(now);
            }
        }
    }
}

FeedGaps GapsOf(const std::vector<FeedStampBoard::Clock::time_point>& feeds,
                FeedStampBoard::Clock::time_point from) {
    FeedGaps out;
    std::vector<FeedStampBoard::Clock::time_point> kept;
    std::copy_if(feeds.begin(), feeds.end(), std::back_inserter(kept),
                 [from](FeedStampBoard::Clock::time_point t) { return t >= from; });
    // At least two gaps are needed. Feeds at 0, 1.00 and 2.03 s give gaps 1.00 and 1.03. The
    // median is sorted[1] = 1.03, one gap is outside the 0.02 s band and none is over 1.05.
    if (kept.size() < 3)
        return out;
    for (std::size_t i = 1; i < kept.size(); ++i)
        out.seconds.push_back(std::chrono::duration<double>(kept[i] - kept[i - 1]).count());
    std::vector<double> sorted = out.seconds;
    std::sort(sorted.begin(), sorted.end());
    out.min = sorted.front();
    // With an even count this takes the upper of the two middle values.
    out.median = sorted[sorted.size() / 2];
    out.max = sorted.back();
    for (const double g : out.seconds) {
        out.outsideTwoHundredths += (g < 0.98 || g > 1.02) ? 1 : 0;
        out.over105 += g > 1.05 ? 1 : 0;
    }
    return out;
}
