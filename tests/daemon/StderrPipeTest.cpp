#include "ServiceHarness.h"
#include "link/WatchdogProtocol.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pipe whose reader holds it open and never reads, full before the service writes a line:
// what journald does when it stalls, or a shell's `2>&1 | stopped-program`.
class UnreadPipe {
public:
    explicit UnreadPipe(const QString& path) : path_(path) {
        if (::mkfifo(path.toLocal8Bit().constData(), 0600) != 0)
            return;
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return;
        ::fcntl(fd_, F_SETPIPE_SZ, 4096);
        const QByteArray block(512, 'x');
        while (::write(fd_, block.constData(), block.size()) > 0) {
        }
        full_ = errno == EAGAIN;
    }
    ~UnreadPipe() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool full() const { return full_; }
    QString path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
    bool full_ = false;
};

TEST(ServiceOutput, AStderrNobodyReadsStopsNeitherTheFeedNorSigterm) {
    ServiceHarness run;
    UnreadPipe pipe(run.home.file(QStringLiteral("stderr.fifo")));
    ASSERT_TRUE(pipe.full());
    run.process.setStandardErrorFile(pipe.path());
    ASSERT_TRUE(run.start("brindlecoved")) << run.process.errorString().toStdString();
    ASSERT_TRUE(run.link()) << run.home.read(QStringLiteral("RunLog.txt")).toStdString();

    const QByteArray fed = run.collect(5000);
    qsizetype feeds = 0;
    for (const char byte : fed)
        feeds += protocol::IsFeedByte(static_cast<std::uint8_t>(byte)) ? 1 : 0;
    EXPECT_GE(feeds, 4) << "fed once a second while standard error stood full";

    EXPECT_TRUE(run.stop()) << "SIGTERM went unanswered";
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
}

qsizetype FeedCount(const QByteArray& bytes) {
    qsizetype feeds = 0;
    for (const char byte : bytes)
        feeds += protocol::IsFeedByte(static_cast<std::uint8_t>(byte)) ? 1 : 0;
    return feeds;
}

// `brindlecoved 2>&1 | head -c 200`: the reader takes its bytes and goes, and every later line
// meets a pipe with no reader. SIGPIPE would end the service there, with the board unfed and no
// end record; the line is dropped instead and the run goes on as if nothing was said.
TEST(ServiceOutput, AStderrWhoseReaderWentStopsNeitherTheFeedNorTheEnd) {
    ServiceHarness run;
    const QString path = run.home.file(QStringLiteral("stderr.fifo"));
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    // Open before the service, so that its open for writing finds a reader.
    int reader = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    run.process.setStandardErrorFile(path);
    ASSERT_TRUE(run.start("brindlecoved")) << run.process.errorString().toStdString();
    // The reader takes the first line, then goes: the link's line comes after it.
    QByteArray read;
    EXPECT_TRUE(WaitUntil([&] {
        char bytes[512];
        const ssize_t n = ::read(reader, bytes, sizeof bytes);
        if (n > 0)
            read.append(bytes, n);
        return !read.isEmpty();
    })) << "the service said nothing on standard error";
    ::close(reader);

    ASSERT_TRUE(run.link()) << "exit status " << run.process.exitStatus() << ", code "
                            << run.process.exitCode() << "\n"
                            << run.home.read(QStringLiteral("RunLog.txt")).toStdString();
    // A reload has its own line: more writes into the broken pipe.
    ::kill(static_cast<pid_t>(run.process.processId()), SIGHUP);
    const QByteArray fed = run.collect(30000);
    EXPECT_EQ(run.process.state(), QProcess::Running)
        << "exit status " << run.process.exitStatus() << ", code " << run.process.exitCode();
    EXPECT_GE(FeedCount(fed), 25) << "fed once a second for 30 s after the reader went";

    ASSERT_TRUE(run.stop()) << "SIGTERM went unanswered";
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    const QByteArray history = run.home.read(QStringLiteral("ResetHistory.jsonl"));
    EXPECT_TRUE(history.trimmed().split('\n').last().contains("\"kind\":\"end\""))
        << history.toStdString();
}

} // namespace
