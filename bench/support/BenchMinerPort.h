#pragma once

#include <QString>

#include <atomic>
#include <string>
#include <thread>

// The miner's HTTP port on 127.0.0.1, served by a thread of the bench's own so that no event loop
// of the measured program or the bench's stands in: it answers each request with `body` as JSON
// and closes, or, silent, accepts and reads each request and never answers.
class BenchMinerPort {
public:
    enum class Mode { Answer, Silent };

    BenchMinerPort(Mode mode, std::string body = {});
    ~BenchMinerPort();
    BenchMinerPort(const BenchMinerPort&) = delete;
    BenchMinerPort& operator=(const BenchMinerPort&) = delete;

    bool listening() const { return port_ > 0; }
    QString url(const QString& path) const;
    int connections() const { return connections_; }
    int answers() const { return answers_; }
    // The serving thread's own CPU time so far, in nanoseconds.
    long long threadCpuNanoseconds() const;

private:
    void serve();

    Mode mode_;
    std::string response_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<int> answers_{0};
    std::thread thread_;
};

// A miner's summary as such APIs serve it: a total as the first of an array of averages
// (/hashrate/total/0) and eight cards' figures, about 2 KB.
std::string MinerSummaryJson();
