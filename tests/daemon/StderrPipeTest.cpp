#include "ServiceHarness.h"
#include "link/WatchdogProtocol.h"

#include <gtest/gtest.h>

#include <cerrno>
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

} // namespace
