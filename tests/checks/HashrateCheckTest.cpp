/*
 * Drives HashrateCheck against local HTTP test servers that play the miner, handing it settings
 * through a function it reads on each run. A parameterised suite serves one answer per case and
 * runs the check three times. It then expects either no count and silence, or exactly one restart
 * request with code miner-hashrate whose words name the failure and end in the count. Further
 * tests cover the count starting again after a good answer, redirect targets that never get a
 * request, and unusable settings that are logged once and never fetch. Every test that reads the
 * logs checks that the bearer token appears in neither.
 */
#include "checks/HashrateCheck.h"
#include "support/HttpTestServer.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Both the parameterised suite and the wiring of settings use this value, and the suite checks
// that it never shows in the box or in RunLog.txt.
const char* const kToken = "tok-7f3c9a51-never-logged";

// The miner's answers, each at a path of its own on a real server; a second server stands for
// another host.
struct HashrateFixture : ::testing::Test {
    TempHome home;
    MonitorState state;
    MemoryLogBox box;
    RunLog log{state, box, home.file("RunLog.txt"), SharedLinuxFiles()};
    HttpTestServer miner;
    HttpTestServer elsewhere;
    HashrateSettings settings;
    // Settings are read through the lambda, so a Point call takes effect on the next run without
    // building a new check; the 1500 ms limit is what the NoAnswer case sees as "no answer within
    // 1 s".
    HashrateCheck check{state, log, [this] { return settings; }, 1500ms};
    std::vector<event::ResetReason> asked;

    HashrateFixture() {
        settings.token = QString::fromLatin1(kToken);
        // Only the restart handler is given; each request's reason is kept in asked, so its size
        // counts the requests.
        check.Connect({{}, [this](const event::ResetReason& reason) { asked.push_back(reason); }});
    }

    // An empty minimum leaves the check's default, which the ZeroAgainstTheDefault case shows
    // rejects 0 itself.
    void Point(const QString& path, const QString& pointer, const QString& minimum = {}) {
        settings.url = miner.url(path);
        settings.pointer = pointer;
        settings.minimum = minimum;
    }

    // As the tick runs it.
    void RunOnce() {
        check.RunScheduled();
        // RunScheduled returns while the fetch is still going, so the test waits on fetching()
        // before it looks at any outcome.
        ASSERT_TRUE(WaitUntil([&] { return !check.fetching(); }, 10s)) << "the fetch never ended";
    }
};

struct AnswerCase {
    const char* name;
    std::function<void(HashrateFixture&)> serve; // sets the path, pointer and minimum
    const char* seen;                            // in the failure's line; nullptr: it passes
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

struct MinerAnswers : HashrateFixture, ::testing::WithParamInterface<AnswerCase> {};

// The same answer is served for all three runs, so a failing case reaches 3 in a row on the last
// run and asks once.
TEST_P(MinerAnswers, ThreeFailuresInARowAskForTheRestartAndTheTokenIsNeverLogged) {
    const AnswerCase& c = GetParam();
    c.serve(*this);
    for (int run = 1; run <= 3; ++run)
        RunOnce();

    if (!c.seen) {
        EXPECT_EQ(check.failuresInARow(), 0);
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(box.text(), QString()) << "a scheduled pass says nothing";
    } else {
        EXPECT_EQ(check.failuresInARow(), 3);
        ASSERT_EQ(asked.size(), 1u) << box.text().toStdString();
        EXPECT_EQ(asked[0].code, QStringLiteral("miner-hashrate"));
        EXPECT_TRUE(asked[0].words.contains(QString::fromUtf8(c.seen)))
            << asked[0].words.toStdString();
        EXPECT_TRUE(asked[0].words.endsWith(QStringLiteral(" (3 times)")))
            << asked[0].words.toStdString();
        EXPECT_TRUE(
            box.text().contains(QStringLiteral("Miner hashrate: ") + QString::fromUtf8(c.seen)))
            << box.text().toStdString();
        // The file's line can come later than the box's, so it is waited for rather than read at
        // once.
        ASSERT_TRUE(WaitUntil(
            [&] { return home.read(QStringLiteral("RunLog.txt")).contains(" (3 times)"); }, 5s))
            << home.read(QStringLiteral("RunLog.txt")).toStdString();
    }
    // Passing cases are checked too, since the token is sent on every request.
    EXPECT_FALSE(home.read(QStringLiteral("RunLog.txt")).contains(kToken));
    EXPECT_FALSE(box.text().contains(QString::fromLatin1(kToken)));
}

QByteArray Json(const char* text) {
    return QByteArray(text);
}

// `size` zero bytes packed as gzip: a few kilobytes on the wire.
QByteArray GzipOfZeros(qsizetype size) {
    // qCompress puts Qt's own four-byte length before the zlib stream, which mid(4) drops before
    // the stream is cut down at the next steps.
    const QByteArray zlib = qCompress(QByteArray(size, '\0'), 9).mid(4); // past Qt's length
    // CRC-32 of zero bytes: each byte shifts the register through the table's entry for its low
    // byte.
    std::array<quint32, 256> table{};
    // Each entry shifts the byte right eight times, XORing in the polynomial when the dropped bit
    // is 1; 0u - (c & 1u) is all ones or all zeros, so the AND picks the polynomial or nothing
    // without a branch.
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        table[n] = c;
    }
    quint32 crc = 0xffffffffu;
    // The usual step indexes by (crc ^ byte) & 0xff; with every byte zero that is crc & 0xff, so
    // no input bytes are read.
    for (qsizetype i = 0; i < size; ++i)
        crc = table[crc & 0xffu] ^ (crc >> 8);
    crc = ~crc;
    QByteArray gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    gzip += zlib.mid(2, zlib.size() - 6); // the deflate stream between zlib's head and tail
    // The trailer is the CRC and then the unpacked size, each written low byte first; for 16 MiB
    // the size 16777216 goes out as 00 00 00 01.
    for (const quint32 word : {crc, static_cast<quint32>(size)})
        for (int byte = 0; byte < 4; ++byte)
            gzip += static_cast<char>((word >> (8 * byte)) & 0xff);
    return gzip;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, MinerAnswers, ::testing::Values(
    AnswerCase{"TopNumber", [](HashrateFixture& f) {
        f.miner.respond("/summary", 200, Json(R"({"hashrate": 98.5, "uptime": 3600})"));
        f.Point("/summary", "/hashrate", "90");
    }, nullptr},
    AnswerCase{"TotalFirstAverage", [](HashrateFixture& f) {
        f.miner.respond("/summary", 200, Json(R"({"hashrate": {"total": [1234.5, 1200, null]}})"));
        // The pointer walks keys and array indices, so index 0 picks 1234.5 of the list and the
        // later null is never read; 1234.5 is above 1000.
        f.Point("/summary", "/hashrate/total/0", "1000");
    }, nullptr},
    AnswerCase{"PerGpu", [](HashrateFixture& f) {
        f.miner.respond("/api", 200, Json(R"({"gpus": [{"hashrate": 30.1}, {"hashrate": 0}]})"));
        // No minimum is set, so 30.1 passes against the default and the second GPU's 0 is never
        // looked at.
        f.Point("/api", "/gpus/0/hashrate");
    }, nullptr},
    AnswerCase{"BearerTokenSent", [](HashrateFixture& f) {
        f.miner.respond("/summary", 200, Json(R"({"hashrate": 5})"));
        f.miner.require("/summary", QByteArray("Authorization: Bearer ") + kToken);
        f.Point("/summary", "/hashrate");
    }, nullptr},
    AnswerCase{"Low", [](HashrateFixture& f) {
        f.miner.respond("/summary", 200, Json(R"({"hashrate": 0.5})"));
        // 0.5 is below the minimum of 1, giving the words "hashrate 0.5 < 1".
        f.Point("/summary", "/hashrate", "1");
    }, "hashrate 0.5 < 1"},
    AnswerCase{"ZeroAgainstTheDefault", [](HashrateFixture& f) {
        f.miner.respond("/summary", 200, Json(R"({"hashrate": {"total": [0, 812.2]}})"));
        // The value at index 0 is exactly 0, and the default fails it even though 812.2 sits
        // beside it.
        f.Point("/summary", "/hashrate/total/0");
    }, "hashrate 0 is not above 0"},
    AnswerCase{"MissingField", [](HashrateFixture& f) {
        f.miner.respond("/api", 200, Json(R"({"gpus": []})"));
        f.Point("/api", "/gpus/0/hashrate");
    }, "no value at /gpus/0/hashrate"},
    AnswerCase{"StringWithUnit", [](HashrateFixture& f) {
        f.miner.respond("/summary", 200, Json(R"({"hashrate": "98.5 MH/s"})"));
        f.Point("/summary", "/hashrate");
    }, "hashrate \"98.5 MH/s\" is not a number"},
    AnswerCase{"OutOfRange", [](HashrateFixture& f) {
        // 1e400 is beyond a double's range, and the failure quotes the number as the miner wrote
        // it.
        f.miner.respond("/summary", 200, Json(R"({"hashrate": 1e400})"));
        f.Point("/summary", "/hashrate");
    }, "hashrate 1e400 is out of range"},
    AnswerCase{"OutOfRangeBesideTheFigure", [](HashrateFixture& f) {
        // Out-of-range numbers elsewhere in the answer do not fail the check; only the value at
        // the pointer is judged.
        f.miner.respond("/summary", 200, Json(R"({"shares": -1E+999, "hashrate": 98.5, "x": 2e-400})"));
        f.Point("/summary", "/hashrate", "90");
    }, nullptr},
    AnswerCase{"NotJson", [](HashrateFixture& f) {
        f.miner.respond("/summary", 200, Json("<html>miner dashboard</html>"));
        f.Point("/summary", "/hashrate");
    }, "the answer is not JSON"},
    AnswerCase{"ServerError", [](HashrateFixture& f) {
        f.miner.respond("/summary", 500, Json(R"({"hashrate": 98.5})"));
        f.Point("/summary", "/hashrate");
    }, "HTTP 500"},
    AnswerCase{"NoAnswer", [](HashrateFixture& f) {
        f.miner.silent("/summary");
        f.Point("/summary", "/hashrate");
    }, "no answer within 1 s"},
    AnswerCase{"FiveMegabytes", [](HashrateFixture& f) {
        // Five megabytes of digits in brackets is past the 1 MB limit, so the size is what fails,
        // before any parsing.
        f.miner.respond("/summary", 200, "[" + QByteArray(5 * 1024 * 1024, '1') + "]");
        f.Point("/summary", "/0");
    }, "the answer is larger than 1 MB"},
    AnswerCase{"GzipBomb", [](HashrateFixture& f) {
        // Sixteen megabytes of zeros pack to a few kilobytes on the wire; only the start of the
        // message is matched, so the size it names is left open.
        f.miner.respondEncoded("/summary", "gzip", GzipOfZeros(16 * 1024 * 1024));
        f.Point("/summary", "/hashrate");
    }, "unpacking stopped: the gzip answer unpacks to"},
    AnswerCase{"GzipPastOneMegabyte", [](HashrateFixture& f) {
        // Three megabytes unpacked is already past the limit, so unpacking stops at "more than 1
        // MB".
        f.miner.respondEncoded("/summary", "gzip", GzipOfZeros(3 * 1024 * 1024));
        f.Point("/summary", "/hashrate");
    }, "unpacking stopped: the gzip answer unpacks to more than 1 MB"},
    AnswerCase{"RedirectToAnotherPort", [](HashrateFixture& f) {
        f.elsewhere.respond("/summary", 200, Json(R"({"hashrate": 98.5})"));
        f.miner.redirect("/summary", f.elsewhere.url("/summary"));
        f.Point("/summary", "/hashrate");
    }, "redirected to another port: http://127.0.0.1:"},
    AnswerCase{"RedirectToAnotherHost", [](HashrateFixture& f) {
        // Only the port is taken from the other server and the host is written as localhost, so
        // host and port both differ from the miner's and the host is what the failure names.
        f.miner.redirect("/summary", QStringLiteral("http://localhost:") +
                                         f.elsewhere.hostAndPort().section(':', 1) + "/summary");
        f.Point("/summary", "/hashrate");
    }, "redirected to another host: http://localhost:"},
    AnswerCase{"TokenWanted", [](HashrateFixture& f) {
        f.miner.respond("/summary", 200, Json(R"({"hashrate": 5})"));
        // The server wants a different token, so the one sent is answered with 401.
        f.miner.require("/summary", "Authorization: Bearer another-token");
        f.Point("/summary", "/hashrate");
    }, "HTTP 401"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(HashrateFixture, AGoodAnswerStartsTheCountAgain) {
    miner.respond("/low", 200, Json(R"({"hashrate": 0})"));
    miner.respond("/good", 200, Json(R"({"hashrate": 40})"));
    Point("/low", "/hashrate");
    RunOnce();
    // Two low answers leave the count at 2, below the three that ask.
    RunOnce();
    Point("/good", "/hashrate");
    RunOnce();
    EXPECT_EQ(check.failuresInARow(), 0);
    Point("/low", "/hashrate");
    // The count started again at the good answer, so these make 2 in a row although they are the
    // fourth and fifth failures overall.
    RunOnce();
    RunOnce();
    EXPECT_TRUE(asked.empty()) << "four failures, never three in a row";
    // The third low answer in a row asks, and its words carry the count of 3.
    RunOnce();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].words, QStringLiteral("hashrate 0 is not above 0 (3 times)"));
}

TEST_F(HashrateFixture, TheRedirectedHostIsNeverAskedAndNeverGetsTheToken) {
    elsewhere.respond("/summary", 200, Json(R"({"hashrate": 98.5})"));
    miner.redirect("/summary", elsewhere.url("/summary"));
    Point("/summary", "/hashrate");
    RunOnce();
    // The redirect is reported without being followed, so the other server sees no request and the
    // token goes only to the miner.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    ASSERT_EQ(miner.heads().size(), 1);
    EXPECT_TRUE(miner.heads()[0].contains(QByteArray("Bearer ") + kToken));
}

TEST_F(HashrateFixture, NoUrlIsOffAndASettingItCannotUseIsSaidOnceAndNeverRestarts) {
    // With no URL the check is off and writes nothing at all.
    RunOnce();
    EXPECT_EQ(box.text(), QString());

    // An https address is not accepted as an http one; over four runs its line appears once.
    settings.url = QStringLiteral("https://127.0.0.1/summary");
    for (int run = 0; run < 4; ++run)
        RunOnce();
    EXPECT_EQ(box.text().count(QStringLiteral("MinerUrl is not an http address, not checked")), 1)
        << box.text().toStdString();
    // A minimum with a unit is rejected before any fetch, and it too is said once over four runs.
    Point("/summary", "/hashrate", QStringLiteral("98.5 MH/s"));
    for (int run = 0; run < 4; ++run)
        RunOnce();
    EXPECT_EQ(box.text().count(QStringLiteral("MinerMinimum is not a number, not checked")), 1)
        << box.text().toStdString();
    EXPECT_EQ(check.failuresInARow(), 0);
    EXPECT_TRUE(asked.empty());
    // None of the eight runs reached the miner, so both bad settings stop the check before it
    // fetches.
    EXPECT_TRUE(miner.requests().isEmpty());
}

} // namespace
