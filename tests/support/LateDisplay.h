#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <thread>

// A display of its own in front of a real one that hands on the server's bytes late, as a server
// on a loaded machine answers: every reply and event reaches the client `delay` after the server
// sent it, the client's requests go through at once. Relays on a thread of its own, so the
// caller's event loop may wait on it.
class LateDisplay {
public:
    LateDisplay() = default;
    ~LateDisplay();
    LateDisplay(const LateDisplay&) = delete;
    LateDisplay& operator=(const LateDisplay&) = delete;

    // Listens on a free display number in front of `display` (":N"); false when it cannot.
    bool Start(const QByteArray& display, std::chrono::milliseconds delay);
    QByteArray display() const { return display_; }

private:
    void relay();

    QByteArray display_;
    QByteArray serverSocket_;
    QByteArray listenPath_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::chrono::milliseconds delay_{0};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};
