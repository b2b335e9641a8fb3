#include "platform/linux/ThreadedSync.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

// Lives as long as the last worker: a hung worker may outlive this object.
struct ThreadedSync::Shared {
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false;
};

ThreadedSync::ThreadedSync(std::function<void()> syncCall, std::chrono::milliseconds limit)
    : syncCall_(syncCall ? std::move(syncCall) : [] { ::sync(); }), limit_(limit),
      shared_(std::make_shared<Shared>()) {}

ThreadedSync::~ThreadedSync() = default;

bool ThreadedSync::SyncAll(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->running) {
        shared_->running = true;
        // Detached: a worker stuck in the kernel cannot be joined, and must not hold the caller.
        try {
            std::thread([shared = shared_, call = syncCall_] {
                call();
                const std::lock_guard done(shared->mutex);
                shared->running = false;
                shared->finished.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: a sync in this one could hang the reset, so none.
            shared_->running = false;
            return false;
        }
    }
    return shared_->finished.wait_for(lock, std::min(limit, limit_),
                                      [this] { return !shared_->running; });
}

} // namespace platform
