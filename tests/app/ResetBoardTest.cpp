#include "app/RestartSafety.h"
#include "history/ResetHistory.h"
#include "platform/linux/LogindReboot.h"
#include "platform/linux/ProcBootInfo.h"
#include "platform/linux/ThreadedSync.h"
#include "support/HidBoard.h"
#include "support/LinkHarness.h"
#include "support/LinuxFiles.h"
#include "support/PtyBoard.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The link as the program builds it, with the restart safety listening to its run log: the board
// that each reset record names is the one the link said it found.
class ResetBoard : public ::testing::Test {
public:
    ResetBoard() {
        safety = std::make_unique<RestartSafety>(
            harness.state, *harness.log, *harness.link, ExtraSettingsLoad{},
            [] { return QDateTime::currentDateTime(); }, nullptr,
            RestartSafety::Parts{std::make_unique<platform::ProcBootInfo>(QStringLiteral("/proc")),
                                 // The kernel's sync() is no part of what is tested here.
                                 std::make_unique<platform::ThreadedSync>([] {}),
                                 std::make_unique<platform::LogindReboot>(), SharedLinuxFiles()});
        safety->Start();
    }

    void LinkSerial() {
        ASSERT_TRUE(serialBoard.plug());
        for (int tick = 0; tick < 40 && !harness.link->Linked(); ++tick) {
            harness.link->Timer1Tick();
            if (!harness.link->Linked() && harness.serial->PortHandle() == serialBoard.linkPath()) {
                ASSERT_TRUE(serialBoard.answerProbe(0x01, 0x05));
            }
        }
        ASSERT_TRUE(harness.link->Linked());
    }

    void LinkHid() {
        ASSERT_TRUE(hidBoard.plug());
        harness.link->Timer1Tick();
        ASSERT_TRUE(harness.link->Linked());
    }

    // The Reset now button; the record it leaves.
    BoardLink ResetNowRecordsBoard() {
        safety->ResetNow();
        QList<HistoryRecord> records;
        QString error;
        EXPECT_TRUE(ResetHistory(harness.home.path(), LinuxFiles()).Read(&records, &error))
            << error.toStdString();
        if (records.isEmpty() || records.last().kind != HistoryKind::Reset) {
            ADD_FAILURE() << "no reset record";
            return {};
        }
        return records.last().board;
    }

    TempHome scratch;
    PtyBoard serialBoard{scratch.file(QStringLiteral("ttyBOARD"))};
    LinkHarness harness{{serialBoard.linkPath()}};
    HidBoard hidBoard{harness.sysfs(), harness.devfs(), 0};
    std::unique_ptr<RestartSafety> safety;
};

struct BoardRow {
    const char* name;
    std::function<void(ResetBoard&)> link;
    std::function<QString(ResetBoard&)> expectedLink;
    const char* expectedVersion;
};

void PrintTo(const BoardRow& row, std::ostream* os) {
    *os << row.name;
}

class ResetBoardRows : public ResetBoard, public ::testing::WithParamInterface<BoardRow> {
public:
    void LinkAsTheRowSays() { GetParam().link(*this); }
};

TEST_P(ResetBoardRows, TheRecordNamesTheBoardTheLinkFound) {
    ASSERT_NO_FATAL_FAILURE(LinkAsTheRowSays());
    const BoardLink board = ResetNowRecordsBoard();
    EXPECT_EQ(board.link, GetParam().expectedLink(*this));
    EXPECT_EQ(board.version, QString::fromLatin1(GetParam().expectedVersion));
}

INSTANTIATE_TEST_SUITE_P(
    , ResetBoardRows,
    ::testing::Values(
        BoardRow{"SerialWithItsVersion", [](ResetBoard& t) { t.LinkSerial(); },
                 [](ResetBoard& t) { return t.serialBoard.linkPath(); }, "3.0105"},
        // The HID caption carries no version: none is made up from it.
        BoardRow{"HidWithoutVersion", [](ResetBoard& t) { t.LinkHid(); },
                 [](ResetBoard&) { return QStringLiteral("HID"); }, ""},
        BoardRow{"NoneFound", [](ResetBoard&) {}, [](ResetBoard&) { return QString(); }, ""},
        // Unplugged, the next feed loses the link: the record names no board any more.
        BoardRow{"LostAfterTheLink",
                 [](ResetBoard& t) {
                     t.LinkSerial();
                     t.serialBoard.unplug();
                     t.harness.link->TMRCommTick();
                     ASSERT_FALSE(t.harness.link->Linked());
                 },
                 [](ResetBoard&) { return QString(); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
