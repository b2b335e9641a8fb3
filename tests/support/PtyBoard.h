#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// A serial board played by the test on a real pseudo-terminal. The client reaches it through a
// symlink that survives an unplug, the way a udev name would.
class PtyBoard {
public:
    explicit PtyBoard(QString linkPath);
    ~PtyBoard();
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    bool plug();   // a fresh pseudo-terminal behind the link
    void unplug(); // the client's next write fails
    bool plugged() const { return master_ >= 0; }

    // Waits up to timeoutMs for at least `count` bytes from the client; returns what came.
    QByteArray receive(int count, int timeoutMs = 1000);
    // The times at which bytes arrived within the next `windowMs`, in milliseconds from now: one
    // per byte, so a feed's gaps can be read off.
    std::vector<qint64> arrivalTimes(int windowMs);
    // Everything that has arrived so far, without waiting.
    QByteArray drain();
    bool send(const QByteArray& bytes);
    // Sends, and comes back once the bytes wait on the client's side of the line.
    bool sendToClient(const QByteArray& bytes, int timeoutMs = 1000);
    // Answers a pending 0x80 with 0x81 and the two version bytes.
    bool answerProbe(std::uint8_t high, std::uint8_t low, int timeoutMs = 1000);
    // Without waiting: answers a probe that has arrived since the last call; true when it did.
    bool answerArrivedProbe(std::uint8_t high, std::uint8_t low);

    // Sends to the client without a pause, from a thread of its own, until stopped.
    bool startFlood();
    // The bytes the flood got onto the line so far.
    qint64 flooded() const { return flooded_; }
    // The bytes the flood got onto the line.
    qint64 stopFlood();

    QString linkPath() const { return link_; }
    // The board's end of the line, for a reader on the event loop (the benchmarks); -1 unplugged.
    int master() const { return master_; }

private:
    QString link_;
    int master_ = -1;
    int slave_ = -1;
    std::thread flood_;
    std::atomic<bool> flooding_{false};
    std::atomic<qint64> flooded_{0};
};
