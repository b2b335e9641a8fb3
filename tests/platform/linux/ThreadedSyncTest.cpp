#include "platform/linux/ThreadedSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A sync that hangs until the test lets it go, as one on a dead disk does.
struct HangingSync {
    std::latch release{1};
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false};

    std::function<void()> call() {
        return [this] {
            ++calls;
            release.wait();
            returned = true;
        };
    }
    // Lets the worker end before the test's objects go.
    void Finish() {
        release.count_down();
        while (!returned)
            std::this_thread::sleep_for(1ms);
    }
};

TEST(ThreadedSync, WaitsForASyncThatReturns) {
    std::atomic<bool> done{false};
    platform::ThreadedSync sync([&] {
        std::this_thread::sleep_for(200ms);
        done = true;
    });
    EXPECT_TRUE(sync.SyncAll());
    EXPECT_TRUE(done) << "SyncAll returned before the sync had finished";
}

TEST(ThreadedSync, AHungSyncHoldsTheCallerOnlyUpToTheLimit) {
    HangingSync hanging;
    {
        platform::ThreadedSync sync(hanging.call());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sync.SyncAll());
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(hanging.returned) << "the stand-in was let go early";
        EXPECT_GE(waited, platform::ThreadedSync::kLimit - 50ms);
        EXPECT_LT(waited, 30s) << "SyncAll waited for the hung sync";

        // Asked again while the first still hangs: the same worker is waited for, no second one.
        EXPECT_FALSE(sync.SyncAll());
        EXPECT_EQ(hanging.calls, 1);
    }
    // The worker outlives its ThreadedSync without harm.
    hanging.Finish();
}

TEST(ThreadedSync, AfterAHungSyncEndsTheNextCallSyncsAgain) {
    HangingSync hanging;
    platform::ThreadedSync sync(hanging.call(), 100ms);
    EXPECT_FALSE(sync.SyncAll());
    hanging.Finish();
    // The first worker may still be on its way out; a call that finds it waits for it.
    for (int i = 0; i < 100 && hanging.calls < 2; ++i)
        EXPECT_TRUE(sync.SyncAll());
    EXPECT_EQ(hanging.calls, 2);
}

TEST(ThreadedSync, TheKernelsSyncReturns) {
    platform::ThreadedSync sync;
    // A busy disk may take longer than the limit; either way the call comes back.
    const bool finished = sync.SyncAll();
    RecordProperty("finished", finished ? "yes" : "no");
}

} // namespace
