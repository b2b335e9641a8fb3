#include "support/SupervisedClient.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

quint16 ClientFreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The body of GET /metrics, read until the server closes.
QByteArray Scrape(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET /metrics HTTP/1.1\r\nHost: rig\r\n\r\n");
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        all += socket.readAll();
    all += socket.readAll();
    if (!all.startsWith("HTTP/1.1 200"))
        return {};
    return all.mid(all.indexOf("\r\n\r\n") + 4);
}

// What promtool check metrics says of the text; empty when it finds nothing wrong.
QString PromtoolProblems(const QByteArray& text) {
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        return QStringLiteral("no promtool (Debian's prometheus, in packages-test.txt)");
    QProcess check;
    check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    check.waitForStarted();
    check.write(text);
    check.closeWriteChannel();
    check.waitForFinished(30000);
    const QString said = QString::fromUtf8(check.readAll());
    return check.exitCode() == 0 ? QString()
                                 : QStringLiteral("exit %1: ").arg(check.exitCode()) + said;
}

struct ClientMetrics : ::testing::Test, SupervisedClient {
    quint16 port = ClientFreePort();
    QString file = home.file(QStringLiteral("brindlecove.prom"));

    void Settings(const QString& file, const QString& listen) {
        home.write(QStringLiteral("brindlecove.ini"),
                   (QStringLiteral("MetricsFile=") + file + QStringLiteral("\nMetricsListen=") +
                    listen + u'\n')
                       .toUtf8());
    }
};

// Linked, fed, a card lost: the check fails and the restart goes out. Both ways out say so, the
// same text, and promtool finds nothing wrong with it.
TEST_F(ClientMetrics, BothOutputsOfALinkedFedFailedRestartedClient) {
    Settings(file, QStringLiteral("127.0.0.1:") + QString::number(port));
    Make();
    StartLinked();
    app->settings().setCheckVideoCard(1);
    app->FeedNow();
    TickAt(6);
    pci.RemoveDevice(0x02);
    TickAt(7);
    ASSERT_TRUE(ResetArrives()) << runLog().toStdString();
    app->MetricsSecond();
    ASSERT_TRUE(WaitUntil(
        [&] { return home.read(QStringLiteral("brindlecove.prom")).contains("card-lost"); }, 10s));

    const QByteArray written = home.read(QStringLiteral("brindlecove.prom"));
    const QByteArray served = Scrape(port);
    EXPECT_EQ(served, written);
    EXPECT_EQ(PromtoolProblems(written), QString());
    EXPECT_EQ(PromtoolProblems(served), QString());
    const QList<QByteArray> lines = written.split('\n');
    for (const char* line :
         {"brindlecove_build_info{face=\"window\",version=\"4.036\"} 1", "brindlecove_board_up 1",
          "brindlecove_board_info{board_version=\"3.0105\",port=\"" /* the port follows */,
          "brindlecove_feeds_total 2", "brindlecove_supervision_state 3",
          "brindlecove_supervised_seconds 7", "brindlecove_check_up{check=\"video\"} 0",
          "brindlecove_check_failures_total{check=\"video\"} 1",
          "brindlecove_restarts_asked_total{reason=\"card-lost\"} 1",
          "brindlecove_last_restart_info{asked=\"check\",reason=\"card-lost\"} 1",
          "brindlecove_previous_run_info{end=\"first-run\",reason=\"\"} 1",
          "brindlecove_video_cards 1", "brindlecove_video_cards_lost 1"}) {
        const QByteArray wanted(line);
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(),
                                [&](const QByteArray& got) { return got.startsWith(wanted); }))
            << line << "\nin\n"
            << written.toStdString();
    }
}

// Turned on by a reload (SIGHUP, the window's settings read again): served at once, with the
// run counted from its start; turned off again, the port closes.
TEST_F(ClientMetrics, ReloadTurnsThePortOnAndOff) {
    Make();
    StartLinked();
    app->FeedNow();
    EXPECT_TRUE(Scrape(port).isEmpty());
    Settings(QString(), QStringLiteral("127.0.0.1:") + QString::number(port));
    app->ReloadSettings();
    const QByteArray served = Scrape(port);
    EXPECT_TRUE(served.contains("\nbrindlecove_feeds_total 2\n")) << served.toStdString();
    EXPECT_TRUE(served.contains("\nbrindlecove_board_up 1\n")) << served.toStdString();
    Settings(QString(), QString());
    app->ReloadSettings();
    EXPECT_EQ(app->parts().metrics->listener(), nullptr);
    EXPECT_TRUE(Scrape(port).isEmpty());
}

// A port another holds and a folder that is not there: each said once in the run log, in plain
// words, while the client goes on feeding.
TEST_F(ClientMetrics, ProblemsSaidOnceInTheRunLog) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(holder.serverPort());
    const QString missing = home.file(QStringLiteral("no-such-folder/brindlecove.prom"));
    Settings(missing, address);
    Make();
    StartLinked();
    for (std::int32_t second = 1; second <= 40; ++second) {
        TickAt(second);
        app->MetricsSecond();
    }
    app->parts().metrics->writer()->Wait(std::chrono::steady_clock::now() + 10s);
    app->MetricsSecond();
    ASSERT_TRUE(app->io().Drain(std::chrono::steady_clock::now() + 10s));
    const QString log = runLog();
    EXPECT_EQ(log.count(QStringLiteral("Cannot serve the metrics on ") + address +
                        QStringLiteral(" (MetricsListen): ")),
              1)
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Cannot write the metrics file ") + missing +
                        QStringLiteral(": ")),
              1)
        << log.toStdString();
    EXPECT_EQ(app->parts().metrics->listener(), nullptr);
}

// A reload of a file that sets DryRun twice to two values: a dry run from then on, which the
// metrics show, and the run log says once.
TEST_F(ClientMetrics, DryRunOfAnUnclearReloadShows) {
    const QString listen = QStringLiteral("MetricsListen=127.0.0.1:") + QString::number(port);
    home.write(QStringLiteral("brindlecove.ini"), ("DryRun=false\n" + listen + u'\n').toUtf8());
    Make();
    StartLinked();
    app->MetricsSecond();
    EXPECT_TRUE(Scrape(port).contains("\nbrindlecove_dry_run 0\n"));
    home.write(QStringLiteral("brindlecove.ini"),
               ("DryRun=true\n" + listen + QStringLiteral("\nDryRun=false\n")).toUtf8());
    app->ReloadSettings();
    app->MetricsSecond();
    const QByteArray served = Scrape(port);
    EXPECT_TRUE(served.contains("\nbrindlecove_dry_run 1\n")) << served.toStdString();
    ASSERT_TRUE(app->io().Drain(std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(runLog().count(QStringLiteral("Cannot read DryRun in brindlecove.ini: it is set 2 "
                                            "times, on lines 1, 3")),
              1)
        << runLog().toStdString();
}

} // namespace
