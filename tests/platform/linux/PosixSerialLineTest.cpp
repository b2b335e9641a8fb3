/*
 * Exercises PosixSerialLine on real pseudo-terminals reached through symlinks in a scratch home. A
 * Pty helper keeps its own descriptors on both ends, so the test can read back the terminal's
 * settings and exclusive mode apart from the line. The open suite maps each kind of node to an
 * expected outcome and user-facing number. On a pseudo-terminal it also checks that a refused open
 * leaves exclusive mode off and lets a later open in. The settings suite compares the termios the
 * terminal holds with what each LineSettings asked for, and the fixture tests, each starting from
 * one open line, cover raw bytes, reads and writes that never wait, the far end going away, a
 * second opener and reopening elsewhere.
 */
#include "platform/linux/PosixSerialLine.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using platform::LineSettings;
using platform::PosixSerialLine;
using Outcome = platform::SerialOpenResult::Outcome;

// A call that should return at once; a generous guard so a blocking call fails the test instead
// of hanging it.
constexpr auto kHangGuard = std::chrono::seconds(10);

// The far end of a real pseudo-terminal, reached through a symlink the way a udev name is. The
// test keeps its own handle on the terminal to look at its settings and its exclusive mode.
class Pty {
public:
    // Each step can fail and return early, leaving terminal_ at -1 so ready() reports false; the
    // link is made only once the terminal side has opened, so a missing link also marks a failed
    // setup.
    explicit Pty(QString linkPath) : link_(std::move(linkPath)) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, and
        // O_NONBLOCK lets drain() stop with an error once nothing is left instead of waiting.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        const char* name = ::ptsname(master_);
        if (!name)
            return;
        // This handle stays open for the test's whole life, so closing the line is never the
        // terminal's last close; settings() and exclusive() query the terminal through it.
        terminal_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (terminal_ >= 0)
            QFile::link(QString::fromLocal8Bit(name), link_);
    }
    // unplug() sets both descriptors to -1, so a test that already unplugged closes nothing a
    // second time here.
    ~Pty() { unplug(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Both are needed: the terminal side must be open and the symlink the line opens by must
    // exist.
    bool ready() const { return terminal_ >= 0 && QFile::exists(link_); }
    QString path() const { return link_; }
    int master() const { return master_; }

    // Closing the master takes the far side away while the line keeps its own descriptor on the
    // terminal; after this the line's write fails and its read returns 0, as the unplug test
    // checks.
    void unplug() {
        if (terminal_ >= 0)
            ::close(terminal_);
        if (master_ >= 0)
            ::close(master_);
        terminal_ = master_ = -1;
    }

    // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
    // void; a failed call is reported and the zeroed termios is returned.
    termios settings() const {
        termios tio{};
        EXPECT_EQ(::tcgetattr(terminal_, &tio), 0);
        return tio;
    }
    // TIOCGEXCL reads back the flag TIOCEXCL sets; nonzero means the terminal is in exclusive
    // mode.
    bool exclusive() const {
        int on = 0;
        EXPECT_EQ(::ioctl(terminal_, TIOCGEXCL, &on), 0);
        return on != 0;
    }
    // Waits until bytes wait on the terminal's side, for the line to read.
    bool arrived() const {
        // Waits at most one second on the terminal side; poll returns 1 only when this one
        // descriptor has input, and a timeout gives 0 and so false. Polling leaves the bytes in
        // place for the line's read.
        pollfd p{terminal_, POLLIN, 0};
        return ::poll(&p, 1, 1000) == 1;
    }
    // Reads the master in 4096-byte pieces until read returns 0 or fails, which, being
    // non-blocking, it does as soon as nothing is buffered; callers poll first because an empty
    // drain returns at once.
    QByteArray drain() const {
        QByteArray out;
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(master_, buf, sizeof buf)) > 0)
            out.append(buf, n);
        return out;
    }

private:
    QString link_;
    int master_ = -1;
    int terminal_ = -1;
};

// Fills only the four fields a case varies; anything else in LineSettings keeps its default.
LineSettings Line(int baud, char parity, int dataBits, int stopBits) {
    LineSettings s;
    s.baudRate = baud;
    s.parity = parity;
    s.dataBits = dataBits;
    s.stopBits = stopBits;
    return s;
}

// ---- What an open gives, per kind of node ----------------------------------------------------

enum class Node { Absent, DanglingLink, RegularFile, Directory, DevNull, Unreadable, Pty };

// One row of the open table; name becomes the test name's suffix, so it must be a valid gtest
// identifier.
struct OpenCase {
    const char* name;
    Node node;
    LineSettings settings;
    Outcome outcome;
    int errorCode; // the number the user's message box shows
};

class SerialOpenTest : public ::testing::TestWithParam<OpenCase> {};

// A pseudo-terminal is built and asserted ready for every row, even rows that open another node.
// Absent leaves nothing at the path, DanglingLink points at a file never created, DevNull is a
// device that is no terminal, and Unreadable is a file with every permission bit cleared.
TEST_P(SerialOpenTest, GivesTheOutcomeAndTheMessageNumber) {
    const OpenCase& c = GetParam();
    TempHome scratch;
    Pty pty(scratch.file(QStringLiteral("ttyPTY")));
    ASSERT_TRUE(pty.ready());
    QString path = scratch.file(QStringLiteral("node"));
    switch (c.node) {
    case Node::Absent:
        break;
    case Node::DanglingLink:
        ASSERT_TRUE(QFile::link(scratch.file(QStringLiteral("gone")), path));
        break;
    case Node::RegularFile:
        scratch.write(QStringLiteral("node"), QByteArray("x"));
        break;
    case Node::Directory:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Node::DevNull:
        path = QStringLiteral("/dev/null");
        break;
    case Node::Unreadable:
        if (::geteuid() == 0)
            GTEST_SKIP() << "root opens a node whatever its permissions";
        scratch.write(QStringLiteral("node"), QByteArray("x"));
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0), 0);
        break;
    case Node::Pty:
        path = pty.path();
        break;
    }

    PosixSerialLine line;
    const platform::SerialOpenResult result = line.open(path, c.settings);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.errorCode, c.errorCode);
    // The line counts as open exactly when the outcome is Opened, and a reason text is present
    // exactly when it is not.
    EXPECT_EQ(line.isOpen(), c.outcome == Outcome::Opened);
    EXPECT_EQ(result.reason.isEmpty(), c.outcome == Outcome::Opened) << result.reason.toStdString();
    // Only pseudo-terminal rows can show exclusive mode: the Terminal row must have set it, the
    // LineRefused rows must have left it unset. Closing and then opening afresh with default
    // settings shows that whatever the first attempt took on the terminal was given back.
    if (c.node == Node::Pty) {
        EXPECT_EQ(pty.exclusive(), c.outcome == Outcome::Opened)
            << "a refused line leaves the terminal as it found it";
        line.close();
        PosixSerialLine again;
        EXPECT_EQ(again.open(path, LineSettings{}).outcome, Outcome::Opened)
            << "the flock went with the refused line";
    }
}

// Missing gives 1 both for a name never there and for a link whose target is gone; terminal
// refusals give 7, except a directory which gives 8. Of the refused settings only the rate carries
// a number, 7; parity 'x', nine data bits and three stop bits give 0.
INSTANTIATE_TEST_SUITE_P(
    Nodes, SerialOpenTest,
    ::testing::Values(
        OpenCase{"AbsentNode", Node::Absent, {}, Outcome::Missing, 1},
        OpenCase{"UnpluggedUdevName", Node::DanglingLink, {}, Outcome::Missing, 1},
        OpenCase{"RegularFile", Node::RegularFile, {}, Outcome::TerminalRefused, 7},
        OpenCase{"DeviceThatIsNoTerminal", Node::DevNull, {}, Outcome::TerminalRefused, 7},
        OpenCase{"Directory", Node::Directory, {}, Outcome::TerminalRefused, 8},
        OpenCase{"NodeWithoutPermission", Node::Unreadable, {}, Outcome::Denied, 2},
        OpenCase{"Terminal", Node::Pty, {}, Outcome::Opened, 0},
        OpenCase{"RateNoLineHas", Node::Pty, Line(12345, 'n', 8, 1), Outcome::LineRefused, 7},
        OpenCase{"UnknownParity", Node::Pty, Line(9600, 'x', 8, 1), Outcome::LineRefused, 0},
        OpenCase{"NineDataBits", Node::Pty, Line(9600, 'n', 9, 1), Outcome::LineRefused, 0},
        OpenCase{"ThreeStopBits", Node::Pty, Line(9600, 'n', 8, 3), Outcome::LineRefused, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The settings the terminal really holds ---------------------------------------------------

struct SettingsCase {
    // Each row pairs a LineSettings with the termios bits the terminal should hold afterwards.
    const char* name;
    LineSettings settings;
    // The speed constant expected for both input and output.
    speed_t speed;
    tcflag_t parity; // of PARODD and CMSPAR
    // Whether CSTOPB must be set; rows asking for two stop bits expect true.
    bool twoStopBits;
};

class SerialSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// Reads the settings back through the Pty's own handle on the terminal, not through the line, so
// they show what the terminal really holds.
TEST_P(SerialSettingsTest, TerminalHoldsTheRawLine) {
    const SettingsCase& c = GetParam();
    TempHome scratch;
    Pty pty(scratch.file(QStringLiteral("ttyPTY")));
    ASSERT_TRUE(pty.ready());
    PosixSerialLine line;
    ASSERT_EQ(line.open(pty.path(), c.settings).outcome, Outcome::Opened);

    const termios tio = pty.settings();
    // Both directions must match; a line that set only the output speed would fail the second
    // check.
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
    EXPECT_EQ(::cfgetispeed(&tio), c.speed);
    // A pseudo-terminal forces CS8 and clears PARENB whatever it is asked; the rest of the frame
    // stays as the line set it.
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parity);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
    // Both bits must be set, hence the masked value compared with the mask itself rather than with
    // zero.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD)) << "modem lines ignored";
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << "no hardware flow control";
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY), 0u) << "no software flow control";
    EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u) << "bytes come in unchanged";
    EXPECT_EQ(tio.c_oflag & OPOST, 0u) << "bytes go out unchanged";
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "no line discipline";
    EXPECT_TRUE(pty.exclusive());
}

// Even parity sets neither PARODD nor CMSPAR, so Even7Bits2Stops expects 0 like the no-parity row;
// odd is PARODD alone, mark both, space CMSPAR alone, and 'S' is taken like 's'. Data bits of 7, 6
// and 5 go unchecked because the pseudo-terminal forces CS8.
INSTANTIATE_TEST_SUITE_P(
    Lines, SerialSettingsTest,
    ::testing::Values(SettingsCase{"Board9600N81", Line(9600, 'n', 8, 1), B9600, 0, false},
                      SettingsCase{"Even7Bits2Stops", Line(19200, 'e', 7, 2), B19200, 0, true},
                      SettingsCase{"Odd", Line(115200, 'o', 8, 1), B115200, PARODD, false},
                      SettingsCase{"Mark", Line(4800, 'm', 6, 1), B4800, PARODD | CMSPAR, false},
                      SettingsCase{"SpaceUpperCase", Line(2400, 'S', 5, 2), B2400, CMSPAR, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One open line on a pseudo-terminal ------------------------------------------------------

class SerialLineTest : public ::testing::Test {
protected:
    // A failing ASSERT here ends the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(pty.ready());
        ASSERT_EQ(line.open(pty.path(), LineSettings{}).outcome, Outcome::Opened);
    }

    TempHome scratch;
    // Declared after scratch so the folder for the symlink exists first, and before line so the
    // line is destroyed before the terminal it holds.
    Pty pty{scratch.file(QStringLiteral("ttyBOARD"))};
    PosixSerialLine line;
};

// The high bytes 0x80 and 0xff would lose their top bit under ISTRIP; the length is passed as 8 so
// every byte is sent.
TEST_F(SerialLineTest, BytesPassUnchangedBothWays) {
    // Bytes a cooked terminal would turn, swallow or signal on: CR, LF, ^C, XON, XOFF, ^D.
    const QByteArray bytes("\r\n\x03\x11\x13\x04\x80\xff", 8);
    ASSERT_TRUE(line.write(reinterpret_cast<const std::uint8_t*>(bytes.constData()), 8));
    // The written bytes may not show on the master at once and drain() does not wait, so wait up
    // to a second for input first.
    pollfd p{pty.master(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_EQ(pty.drain(), bytes);

    // The reverse direction: bytes written at the master reach the terminal side and must come out
    // of one read with room for 16.
    ASSERT_EQ(::write(pty.master(), bytes.constData(), 8), 8);
    ASSERT_TRUE(pty.arrived());
    std::uint8_t got[16] = {};
    EXPECT_EQ(line.read(got, sizeof got), 8);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got), 8), bytes);
}

// The read runs on another thread so a blocking read is reported after kHangGuard rather than
// freezing the test. Of "0123456789", a read of 4 takes "0123" and leaves 6; the next read returns
// those 6, then 0, and a read asking for 0 bytes returns 0.
TEST_F(SerialLineTest, ReadNeverWaitsAndTakesAtMostWhatIsAsked) {
    std::uint8_t got[64] = {};
    auto empty = std::async(std::launch::async, [&] { return line.read(got, sizeof got); });
    ASSERT_EQ(empty.wait_for(kHangGuard), std::future_status::ready) << "a read with nothing waits";
    EXPECT_EQ(empty.get(), 0);

    ASSERT_EQ(::write(pty.master(), "0123456789", 10), 10);
    ASSERT_TRUE(pty.arrived());
    EXPECT_EQ(line.read(got, 4), 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got), 4), QByteArray("0123"));
    EXPECT_EQ(line.read(got, sizeof got), 6) << "the rest stays for the next read";
    EXPECT_EQ(line.read(got, sizeof got), 0);
    EXPECT_EQ(line.read(got, 0), 0);
}

// Up to 100000 writes of 256 zero bytes, about 25 MB; the lambda returns the index of the first
// refused write, or -1 if every write went in, which EXPECT_GT then rejects.
TEST_F(SerialLineTest, WriteToALineThatNeverDrainsFailsInsteadOfWaiting) {
    const std::uint8_t chunk[256] = {};
    // The far end never reads: the kernel's buffer fills, and then a write must say so at once.
    auto fill = std::async(std::launch::async, [&] {
        for (int i = 0; i < 100000; ++i)
            if (!line.write(chunk, sizeof chunk))
                return i;
        return -1;
    });
    ASSERT_EQ(fill.wait_for(kHangGuard), std::future_status::ready) << "a write waited";
    const int accepted = fill.get();
    EXPECT_GT(accepted, 0) << "the first writes went through";
    EXPECT_TRUE(line.isOpen()) << "a full line is no reason to close it";

    // The kernel moves what it held towards the far end in steps of its own: drain until it is
    // through.
    bool took = false;
    // Up to 500 rounds of draining the master and trying one byte, waiting up to 10 ms for more
    // output when refused, which gives the pseudo-terminal about five seconds to pass on what it
    // held.
    for (int i = 0; i < 500 && !took; ++i) {
        pty.drain();
        took = line.write(chunk, 1);
        pollfd p{pty.master(), POLLIN, 0};
        if (!took)
            ::poll(&p, 1, 10);
    }
    EXPECT_TRUE(took) << "drained, the line takes bytes again";
}

// Both ends of the pseudo-terminal go away under the open line: the write must fail, the read on
// another thread must return 0 rather than block, and after close() the line is closed and still
// refuses writes.
TEST_F(SerialLineTest, UnplugFailsTheWriteAndTheReadReturns) {
    pty.unplug();
    const std::uint8_t feed = 0x12;
    EXPECT_FALSE(line.write(&feed, 1));
    std::uint8_t got[8] = {};
    auto read = std::async(std::launch::async, [&] { return line.read(got, sizeof got); });
    ASSERT_EQ(read.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(read.get(), 0);
    line.close();
    EXPECT_FALSE(line.isOpen());
    EXPECT_FALSE(line.write(&feed, 1)) << "closed";
}

// The fixture's line holds the terminal; a second object gets Busy with number 2, must not disturb
// the holder's exclusive mode, and the holder can still write.
TEST_F(SerialLineTest, SecondOpenerIsBusyAndTheHolderKeepsTheLine) {
    PosixSerialLine second;
    const platform::SerialOpenResult busy = second.open(pty.path(), LineSettings{});
    EXPECT_EQ(busy.outcome, Outcome::Busy);
    EXPECT_EQ(busy.errorCode, 2);
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(pty.exclusive()) << "the refused opener left the holder's exclusive mode alone";
    const std::uint8_t feed = 0x12;
    EXPECT_TRUE(line.write(&feed, 1));

    // After the holder closes, exclusive mode must be gone although the Pty's handle keeps the
    // terminal open; the roles then swap, the second object opening and the first getting Busy.
    line.close();
    EXPECT_FALSE(line.isOpen());
    EXPECT_FALSE(pty.exclusive()) << "the exclusive mode outlives the close while others hold "
                                     "the terminal, and locks out every later opener";
    EXPECT_EQ(second.open(pty.path(), LineSettings{}).outcome, Outcome::Opened);
    EXPECT_EQ(line.open(pty.path(), LineSettings{}).outcome, Outcome::Busy);
}

// open() on an object already holding a line must release the first terminal: its exclusive mode
// goes off and another object can open it.
TEST_F(SerialLineTest, OpenAgainClosesTheHeldLineFirst) {
    Pty other(scratch.file(QStringLiteral("ttyOTHER")));
    ASSERT_TRUE(other.ready());
    ASSERT_EQ(line.open(other.path(), LineSettings{}).outcome, Outcome::Opened);
    EXPECT_FALSE(pty.exclusive());
    PosixSerialLine second;
    EXPECT_EQ(second.open(pty.path(), LineSettings{}).outcome, Outcome::Opened)
        << "the first terminal was let go";
}

} // namespace
