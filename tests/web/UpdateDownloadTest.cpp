#include "support/HttpTestServer.h"
#include "support/LogLines.h"
#include "support/StreamingHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include "web/UpdateDownload.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

namespace {

const QString kFile = QStringLiteral("/files/new.bin");
const QByteArray kPayload = QByteArray("new program ") + QByteArray(200000, 'x');

// Runs `run` with this process's files limited to `bytes`, as a full disk would stop them: a write
// past it fails with EFBIG instead of raising SIGXFSZ.
template <typename Run> void WithFileSizeLimit(rlim_t bytes, Run run) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    run();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
}

struct DownloadCase {
    const char* name;
    const char* latestVersion;
    const char* fileName; // empty: nothing is fetched
};

void PrintTo(const DownloadCase& c, std::ostream* os) {
    *os << c.name;
}

// Every file below `root`, as paths relative to it.
QStringList FilesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// One download of version 4.1 from `url` into a fresh program folder, with what it shows and logs.
struct Downloading {
    explicit Downloading(const QString& url)
        : download(
              state, home.path(), [this](const QString& text, const QString&) { messages << text; },
              LinesInto(logLines, state.Language)) {
        state.Language = 0;
        state.LatestVersion = QStringLiteral("4.1");
        state.DownloadUrl = url;
    }
    TempHome home;
    MonitorState state;
    QStringList messages;
    QStringList logLines;
    UpdateDownload download;
};

class UpdateDownloadFlow : public ::testing::TestWithParam<DownloadCase> {
protected:
    UpdateDownloadFlow()
        : programFolder(outer.path() + QStringLiteral("/program")),
          download(
              state, programFolder,
              [this](const QString& text, const QString& title) {
                  messages << title + QStringLiteral("|") + text;
              },
              LinesInto(logLines, state.Language)) {
        QDir().mkpath(programFolder);
        server.respond(kFile, 200, kPayload);
        state.DownloadUrl = server.url(kFile);
    }

    TempHome outer; // the program folder sits inside, so a file written beside it would show
    QString programFolder;
    HttpTestServer server;
    MonitorState state;
    QStringList messages;
    QStringList logLines;
    UpdateDownload download;
};

TEST_P(UpdateDownloadFlow, DownloadsOnlyNewerIntoProgramFolder) {
    const DownloadCase& c = GetParam();
    state.LatestVersion = QString::fromUtf8(c.latestVersion);
    const QString expected = QString::fromUtf8(c.fileName);

    const bool started = download.Start();
    EXPECT_EQ(started, !expected.isEmpty());
    if (started)
        ASSERT_TRUE(WaitUntil([&] { return !download.Running(); }));
    else
        Settle(std::chrono::milliseconds(200));

    if (expected.isEmpty()) {
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_TRUE(FilesUnder(outer.path()).isEmpty());
        return;
    }
    EXPECT_EQ(FilesUnder(outer.path()), QStringList(QStringLiteral("program/") + expected));
    QFile file(QDir(programFolder).filePath(expected));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kPayload);
    EXPECT_EQ(messages, QStringList(QStringLiteral("Brindlecove|Download ") + expected +
                                    QStringLiteral(" completed!")));
    EXPECT_TRUE(logLines.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, UpdateDownloadFlow,
    ::testing::Values(DownloadCase{"Newer", "4.1", "Brindlecove_V4.1.exe"},
                      DownloadCase{"Empty", "", ""}, DownloadCase{"Same", "4.036", ""},
                      DownloadCase{"Older", "4.0", ""}, DownloadCase{"NotANumber", "beta", ""},
                      DownloadCase{"NewerWithSuffix", "4.04beta", "Brindlecove_V4.04beta.exe"},
                      DownloadCase{"LeadingBlanks", " 4. 2", "Brindlecove_V4.2.exe"},
                      DownloadCase{"PathUpwards", "5/../../../evil",
                                   "Brindlecove_V5......evil.exe"},
                      DownloadCase{"AbsolutePath", "9/tmp/x", "Brindlecove_V9tmpx.exe"},
                      DownloadCase{"Backslashes", "9\\..\\x", "Brindlecove_V9..x.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateDownload, ServerErrorLeavesNoFileAndIsLogged) {
    HttpTestServer server;
    Downloading run(server.url(QStringLiteral("/missing.bin")));
    auto& [home, state, messages, logLines, download] = run;

    ASSERT_TRUE(download.Start());
    ASSERT_TRUE(WaitUntil([&] { return !download.Running(); }));
    EXPECT_TRUE(FilesUnder(home.path()).isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines[0].startsWith(QStringLiteral("Update download failed ")));
    EXPECT_EQ(server.count(QStringLiteral("/missing.bin")), 1);
}

TEST(UpdateDownload, ClickDuringDownloadStartsNoSecond) {
    HttpTestServer server;
    server.respond(QStringLiteral("/new.bin"), 200, "program");
    Downloading run(server.url(QStringLiteral("/new.bin")));
    auto& [home, state, messages, logLines, download] = run;

    ASSERT_TRUE(download.Start());
    EXPECT_FALSE(download.Start());
    ASSERT_TRUE(WaitUntil([&] { return !download.Running(); }));
    Settle(std::chrono::milliseconds(200));
    EXPECT_EQ(server.count(QStringLiteral("/new.bin")), 1);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(FilesUnder(home.path()), QStringList(QStringLiteral("Brindlecove_V4.1.exe")));
}

using Move = std::pair<QString, QString>; // a path and where it moved to, as the server says it

struct RedirectCase {
    const char* name;
    QList<Move> moves; // the download starts at the first path
    QString file;      // where the file is; empty for none
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.name;
}

QList<Move> Chain(int hops) {
    QList<Move> moves;
    for (int i = 0; i < hops; ++i)
        moves << Move{QStringLiteral("/h%1").arg(i), QStringLiteral("/h%1").arg(i + 1)};
    return moves;
}

// A download address that moved: followed as a browser would, a few times (relative places
// included); a loop or a long chain ends with its reason and no file.
class UpdateDownloadRedirect : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(UpdateDownloadRedirect, FollowsAFewHopsAndEndsALoop) {
    const RedirectCase& c = GetParam();
    HttpTestServer server;
    for (const auto& [path, location] : c.moves)
        server.redirect(path, location);
    if (!c.file.isEmpty())
        server.respond(c.file, 200, kPayload);
    Downloading run(server.url(c.moves.first().first));
    auto& [home, state, messages, logLines, download] = run;

    ASSERT_TRUE(download.Start());
    ASSERT_TRUE(WaitUntil([&] { return !download.Running(); }));
    if (!c.file.isEmpty()) {
        EXPECT_TRUE(logLines.isEmpty()) << logLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(home.read(QStringLiteral("Brindlecove_V4.1.exe")), kPayload);
    } else {
        EXPECT_EQ(logLines,
                  QStringList(QStringLiteral("Update download failed ") + state.DownloadUrl +
                              QStringLiteral(": too many or unsafe redirections")));
        EXPECT_TRUE(FilesUnder(home.path()).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hops, UpdateDownloadRedirect,
    ::testing::Values(RedirectCase{"OneHop", {{QStringLiteral("/old.bin"), kFile}}, kFile},
                      RedirectCase{"RelativeHops",
                                   {{QStringLiteral("/a/1.bin"), QStringLiteral("2.bin")},
                                    {QStringLiteral("/a/2.bin"), QStringLiteral("../b/3.bin")}},
                                   QStringLiteral("/b/3.bin")},
                      RedirectCase{"FiveHops", Chain(5), QStringLiteral("/h5")},
                      RedirectCase{
                          "Loop", {{QStringLiteral("/loop.bin"), QStringLiteral("/loop.bin")}}, {}},
                      RedirectCase{"SixHops", Chain(6), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A large file while the window's thread is held up (a slow disk, a busy tick): the server goes
// on sending, but what waits for the file stays at one piece, and the file is whole at the end.
TEST(UpdateDownload, LargeFileGoesToDiskPieceByPieceWithMemoryBounded) {
    constexpr qint64 kSize = 48 * 1024 * 1024;
    StreamingHttpServer server;
    server.respond(QStringLiteral("/big.bin"), kSize);
    Downloading run(server.url(QStringLiteral("/big.bin")));
    auto& [home, state, messages, logLines, download] = run;

    ASSERT_TRUE(download.Start());
    ASSERT_TRUE(WaitUntil([&] { return server.sent() > 0; }));
    // Held: nothing here reads for a while, or until the server could send the whole file.
    server.WaitSent(kSize, 2000);
    ASSERT_TRUE(WaitUntil([&] { return !download.Running(); }, std::chrono::minutes(2)));

    // Qt's network thread may run a few pieces ahead of the reply's limit, never the whole file.
    EXPECT_LE(download.LargestHeld(), 4 * UpdateDownload::kPieceBytes);
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.size(), 1);
    QFile file(home.path() + QStringLiteral("/Brindlecove_V4.1.exe"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(file.size(), kSize);
    for (qint64 offset = 0; offset < kSize; offset += 1024 * 1024) {
        const QByteArray piece = file.read(1024 * 1024);
        ASSERT_EQ(piece, StreamingHttpServer::Pattern(offset, piece.size())) << "at " << offset;
    }
}

// The file cannot grow (here a file size limit, as a full disk would): the download ends at once,
// the log says why in the file's words, and no file is left behind.
TEST(UpdateDownload, FileThatCannotGrowEndsDownloadWithItsReason) {
    StreamingHttpServer server;
    server.respond(QStringLiteral("/big.bin"), StreamingHttpServer::kEndless);
    Downloading run(server.url(QStringLiteral("/big.bin")));
    auto& [home, state, messages, logLines, download] = run;

    bool started = false;
    bool ended = false;
    WithFileSizeLimit(4 * 1024 * 1024, [&] {
        started = download.Start();
        ended = WaitUntil([&] { return !download.Running(); });
    });

    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(logLines, QStringList(QStringLiteral("Update download failed ") + state.DownloadUrl +
                                    QStringLiteral(": File too large")))
        << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(FilesUnder(home.path()).isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
}

// A disk that fills as the last bytes go out (here a file size limit): the write-out before the
// rename fails, so the file already there stays as it was and no completion is shown.
TEST(UpdateDownload, AFullDiskAtTheEndKeepsTheFileThereAndSaysWhy) {
    HttpTestServer server;
    server.respond(QStringLiteral("/new.bin"), 200, "new program");
    Downloading run(server.url(QStringLiteral("/new.bin")));
    auto& [home, state, messages, logLines, download] = run;
    const QString target = download.TargetPath(state.LatestVersion);
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("the whole earlier download");
    earlier.close();

    bool started = false;
    bool ended = false;
    WithFileSizeLimit(4, [&] {
        started = download.Start();
        ended = WaitUntil([&] { return !download.Running(); });
    });

    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logLines, QStringList(QStringLiteral("Update download failed ") + state.DownloadUrl +
                                    QStringLiteral(": File too large")))
        << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(home.read(QFileInfo(target).fileName()), "the whole earlier download");
    EXPECT_EQ(FilesUnder(home.path()), QStringList(QFileInfo(target).fileName()));
}

// A header that never ends: the download stops after a little of it, says why once, and leaves
// no file; what the server could push into the client stays small.
TEST(UpdateDownload, EndlessHeaderEndsDownloadWithItsReason) {
    StreamingHttpServer server;
    server.respond(QStringLiteral("/big.bin"), StreamingHttpServer::kEndlessHeader);
    Downloading run(server.url(QStringLiteral("/big.bin")));
    auto& [home, state, messages, logLines, download] = run;

    ASSERT_TRUE(download.Start());
    constexpr qint64 kGivenUp = 256 * 1024 * 1024;
    ASSERT_TRUE(WaitUntil([&] { return !download.Running() || server.sent() > kGivenUp; },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(WaitUntil([&] { return server.dropped() == 1; }));

    EXPECT_FALSE(download.Running());
    EXPECT_LT(server.sent(), 32 * 1024 * 1024) << server.sent() << " bytes sent";
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(logLines, QStringList(QStringLiteral("Update download failed ") + state.DownloadUrl +
                                    QStringLiteral(": the answer's header is longer than 16 KB")))
        << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(FilesUnder(home.path()).isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
