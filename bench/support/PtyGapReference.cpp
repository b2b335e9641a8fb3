// The machine's own share of the feed gaps: a plain writer that sends one byte a second on the
// absolute clock into a pseudo-terminal, and a reader at a real-time priority that time-stamps
// each byte, as the feed-gap benches' board does. Run beside a batch, its misses are the ones the
// machine makes without any client.
//
// Usage: brindlecove-bench-pty-gap-reference [seconds, default 180]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double Now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 180;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    const int line = ::open(::ptsname(master), O_WRONLY | O_NOCTTY);
    const pid_t writer = ::fork();
    if (writer == 0) {
        timespec next{};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        const char byte = 0x12;
        for (int i = 0; i < seconds; ++i) {
            ++next.tv_sec;
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            [[maybe_unused]] const auto written = ::write(line, &byte, 1);
        }
        ::_exit(0);
    }
    ::close(line);
    sched_param priority{};
    priority.sched_priority = 50;
    const bool realTime = ::sched_setscheduler(0, SCHED_FIFO, &priority) == 0;

    std::vector<double> stamps;
    char buffer[64];
    const double start = Now();
    while (static_cast<int>(stamps.size()) < seconds && ::read(master, buffer, sizeof buffer) > 0)
        stamps.push_back(Now());
    ::waitpid(writer, nullptr, 0);
    if (stamps.size() < 2) {
        std::fprintf(stderr, "the reference saw %zu bytes\n", stamps.size());
        return 1;
    }
    std::vector<double> gaps;
    std::string misses;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double gap = stamps[i] - stamps[i - 1];
        gaps.push_back(gap);
        if (gap < 0.98 || gap > 1.02) {
            char where[64];
            std::snprintf(where, sizeof where, " %.1f s: %.4f;", stamps[i] - start, gap);
            misses += where;
        }
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    std::printf("reference writer and reader%s, no client: gaps %zu, min %.4f median %.4f "
                "greatest %.4f s; off by more than 0.02 s: %zu\n",
                realTime ? " (real-time reader)" : "", gaps.size(), sorted.front(),
                sorted[sorted.size() / 2], sorted.back(),
                static_cast<std::size_t>(std::count_if(
                    gaps.begin(), gaps.end(), [](double g) { return g < 0.98 || g > 1.02; })));
    std::printf("  over 1.05 s: %zu\n",
                static_cast<std::size_t>(
                    std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 1.05; })));
    if (!misses.empty())
        std::printf("  off at (seconds after the start):%s\n", misses.c_str());
    return 0;
}
