#include "support/LinkHarness.h"
#include "support/PtyBoard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// The bytes the client holds on its heap. Under the address sanitizer freed blocks linger in its
// quarantine and swell the resident size, so its own count of live bytes is taken there.
qint64 HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<qint64>(mallinfo2().uordblks);
#endif
}

// A board that never stops sending once linked: what it sends is read and dropped, so the
// client's heap stays where it was. Without that, the serial layer buffers it all (gigabytes
// within a minute); the flood stops as soon as the growth passes the bound. How fast the flood
// goes depends on how busy the machine is, so nothing here asks for a rate: only that the client
// kept reading it to the end, past what the line alone holds.
TEST(FloodingBoardTest, MemoryStaysFlatForThirtySecondsWhileTheFeedGoesOn) {
    constexpr qint64 kBound = 16 * 1024 * 1024;
    // A pseudo-terminal holds up to 64 KiB in its buffers and 4 KiB in the line discipline.
    constexpr qint64 kLineHolds = 68 * 1024;
    TempHome scratch;
    PtyBoard board(scratch.file(QStringLiteral("ttyBOARD")));
    ASSERT_TRUE(board.plug());
    LinkHarness harness({board.linkPath()});
    for (int tick = 0; tick < 40 && !harness.link->Linked(); ++tick) {
        harness.link->Timer1Tick();
        if (harness.serial->PortHandle() == board.linkPath() && !harness.link->Linked()) {
            ASSERT_TRUE(board.answerProbe(0x01, 0x05));
        }
    }
    ASSERT_TRUE(harness.link->Linked());
    ASSERT_EQ(board.receive(1), QByteArray(1, char(0x12))) << "the feed that comes with the link";

    ASSERT_TRUE(board.startFlood());
    QElapsedTimer clock;
    clock.start();
    qint64 start = -1;
    qint64 peak = 0;
    qint64 flooded = 0;
    qint64 floodedByTwoThirds = -1;
    int feeds = 0;
    while (clock.elapsed() < 30000) {
        // The event loop runs between feeds, as in the program.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (clock.elapsed() >= 1000 * (feeds + 1)) {
            harness.link->TMRCommTick();
            ASSERT_EQ(board.receive(1), QByteArray(1, char(0x12))) << "feed " << feeds;
            ++feeds;
            if (feeds == 20)
                floodedByTwoThirds = board.flooded();
            if (feeds == 2)
                start = HeapInUse(); // after the first buffers have settled
        }
        if (start > 0)
            peak = std::max(peak, HeapInUse() - start);
        if (peak > kBound)
            break;
    }
    flooded = board.stopFlood();
    RecordProperty("peak_heap_growth_bytes", std::to_string(peak));
    RecordProperty("flooded_bytes", std::to_string(flooded));
    EXPECT_LE(peak, kBound) << "after " << clock.elapsed() << " ms";
    EXPECT_GT(flooded, kLineHolds) << "the client read the flood, beyond what the line holds";
    EXPECT_GT(flooded, floodedByTwoThirds) << "the client still read the flood in its last third";
    EXPECT_TRUE(harness.link->Linked());
}

} // namespace
