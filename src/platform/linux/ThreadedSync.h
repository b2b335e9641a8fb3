#pragma once

#include "platform/FileSystemSync.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// sync() in a worker thread, waited for at most `limit`. A sync that hangs on a dead disk keeps
// its thread; the next call waits for that same one rather than starting another.
class ThreadedSync final : public FileSystemSync {
public:
    static constexpr std::chrono::milliseconds kLimit{2000};

    // `syncCall` is ::sync unless a test gives another.
    explicit ThreadedSync(std::function<void()> syncCall = {},
                          std::chrono::milliseconds limit = kLimit);
    ~ThreadedSync() override;

    bool SyncAll(std::chrono::milliseconds limit = kLimit) override;

private:
    struct Shared;
    std::function<void()> syncCall_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<Shared> shared_;
};

} // namespace platform
