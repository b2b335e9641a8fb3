/*
 * Opens a pseudo-terminal board while a helper process started from BC_PORT_HOLDER holds it by
 * flock or exclusive mode. The test checks that SerialPort leaves the port alone, reports the
 * holder once with its PID and command line, and takes the port once the holder exits. SerialPort
 * works on a real POSIX line and a ProcDeviceHolders that reads /proc. Its events are collected
 * into events, and Notes filters them for the checks.
 */
#include "core/EventText.h"
#include "link/SerialPort.h"
#include "link/WatchdogProtocol.h"
#include "platform/linux/PosixSerialLine.h"
#include "platform/linux/ProcDeviceHolders.h"
#include "support/PtyBoard.h"
#include "support/TempHome.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>
#include <vector>

namespace {

// A real pseudo-terminal board held by another real process, claimed the way it names.
struct HeldPortRow {
    const char* name;
    const char* claim; // port_holder's way: flock or exclusive
};

void PrintTo(const HeldPortRow& row, std::ostream* os) {
    *os << row.name;
}

class HeldPort : public ::testing::TestWithParam<HeldPortRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(board.plug());
        holder.start(QStringLiteral(BC_PORT_HOLDER),
                     {board.linkPath(), QString::fromLatin1(GetParam().claim)});
        // The holder prints held only after its claim is in place, so no Open in the test can come
        // before the claim.
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.errorString().toStdString();
        ASSERT_EQ(holder.readAllStandardOutput(), QByteArray("held\n"));
    }
    void TearDown() override {
        if (holder.state() != QProcess::NotRunning) {
            // Closing the holder's standard input is what the test uses to make it let go and
            // exit, both here and in the test itself.
            holder.closeWriteChannel();
            holder.waitForFinished(5000);
        }
    }

    int Open() { return port.OpenPort(protocol::PortName(0), QString::fromLatin1("9600,n,8,1")); }
    std::vector<event::Note> Notes() const {
        std::vector<event::Note> notes;
        for (const event::Event& event : events)
            if (const auto* note = std::get_if<event::Note>(&event))
                notes.push_back(*note);
        return notes;
    }

    TempHome home;
    PtyBoard board{home.file(QStringLiteral("ttyBOARD"))};
    QProcess holder;
    MonitorState state;
    platform::PosixSerialLine line;
    platform::ProcDeviceHolders holders{QStringLiteral("/proc"), ::getpid()};
    std::vector<event::Event> events;
    // The box callback fails the test on any call, so a held port must never raise a box.
    SerialPort port{state,
                    line,
                    SerialPortMap({board.linkPath()}, QStringLiteral("/dev")),
                    [](const QString& box) { ADD_FAILURE() << box.toStdString(); },
                    [this](const event::Event& event) { events.push_back(event); },
                    &holders};
};

TEST_P(HeldPort, LeftAloneAndSaidOnceWithTheHoldersPidThenTakenOnceFree) {
    // Two opens in a row both return 0 and leave no handle, yet the check below expects one note:
    // the report is made once per port, not once per attempt.
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Open(), 0);
    EXPECT_TRUE(port.PortHandle().isEmpty());
    const std::vector<event::Note> notes = Notes();
    ASSERT_EQ(notes.size(), 1u) << "once per port";
    EXPECT_EQ(notes[0].id, event::LineId::SerialPortHeld);
    EXPECT_EQ(event::SeverityOf(notes[0]), event::Severity::Warning);
    const QString expected =
        QStringLiteral("The serial port %1 is held by another program: PID "
                       "%2 (%3 %1 %4); it is left alone and the search goes "
                       "on")
            .arg(board.linkPath())
            .arg(holder.processId())
            .arg(QStringLiteral(BC_PORT_HOLDER), QString::fromLatin1(GetParam().claim));
    EXPECT_EQ(event::LogLine(notes[0], 0), expected);

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(5000));
    // Once the holder has exited, Open returns -1, which the message reads as the port being
    // taken, and no second note is added.
    EXPECT_EQ(Open(), -1) << "the search goes on and takes the port once it is free";
    EXPECT_EQ(Notes().size(), 1u);
}

// Each claim kind runs the whole test, under the names Flock and ExclusiveMode.
INSTANTIATE_TEST_SUITE_P(Claims, HeldPort,
                         ::testing::Values(HeldPortRow{"Flock", "flock"},
                                           HeldPortRow{"ExclusiveMode", "exclusive"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
