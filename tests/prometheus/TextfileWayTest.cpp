/*
 * Drives the textfile way end to end with two rigs, "fresh" and "stale". Each rig has its own
 * metrics file, a symbolic link to it in its own textfile folder, and its own node_exporter with
 * only the textfile collector on. The stale file is backdated 300 seconds. A Prometheus with the
 * project's rule file scrapes both exporters every second and evaluates rules every second. The
 * test polls Prometheus queries: first both rigs report through their links, then the absence rule
 * names only the stale rig, and once its link is removed, with another cause.
 */
#include "DebianDaemon.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Prometheus text exposition format: two gauges with their HELP and TYPE lines.
const QByteArray kRigMetrics = R"(# HELP brindlecove_build_info The build.
# TYPE brindlecove_build_info gauge
brindlecove_build_info{version="4.036",face="service"} 1
# HELP brindlecove_board_up 1 while a board is linked, else 0.
# TYPE brindlecove_board_up gauge
brindlecove_board_up 1
)";

// A rig of the README's file way: the client's file in the service's state folder, a symbolic
// link to it in node_exporter's textfile directory, and Debian's node_exporter reading it.
struct TextfileRig {
    // Both folders sit under the rig's name, so the two rigs in one home do not share files.
    TextfileRig(const TempHome& home, const QString& name)
        : state(home.file(name + QStringLiteral("/state"))),
          textfile(home.file(name + QStringLiteral("/textfile"))) {
        QDir().mkpath(state);
        QDir().mkpath(textfile);
        QFile file(state + QStringLiteral("/brindlecove.prom"));
        file.open(QIODevice::WriteOnly);
        file.write(kRigMetrics);
        file.close();
        // The exporter reads the file only through this link, as in the file way being tested.
        QFile::link(state + QStringLiteral("/brindlecove.prom"), Link());
        // Only the textfile collector is on, so the exporter's series are those of the file and
        // what the collector reports about it.
        exporter = std::make_unique<DebianDaemon>(
            QStringLiteral("prometheus-node-exporter"),
            QStringList{"--web.listen-address=%A", "--collector.disable-defaults",
                        "--collector.textfile", "--collector.textfile.directory=" + textfile});
    }
    QString Link() const { return textfile + QStringLiteral("/brindlecove.prom"); }
    // The client stopped writing `seconds` ago.
    void Age(int seconds) const {
        QFile file(state + QStringLiteral("/brindlecove.prom"));
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds),
                         QFileDevice::FileModificationTime);
    }

    QString state;
    QString textfile;
    std::unique_ptr<DebianDaemon> exporter;
};

// The file way end to end, with the shipped rules in Debian's Prometheus: the rules read what
// node_exporter makes of the file (its name in the label `file`, the time of the file the
// link points at).
class TextfileWay : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the body from running without both daemons.
        for (const char* program : {"prometheus", "prometheus-node-exporter"})
            if (DebianDaemon::Find(QString::fromLatin1(program)).isEmpty())
                GTEST_SKIP() << program << " is not installed (Debian package " << program
                             << ", in scripts/packages-test.txt)";
        fresh_ = std::make_unique<TextfileRig>(home_, QStringLiteral("fresh"));
        stale_ = std::make_unique<TextfileRig>(home_, QStringLiteral("stale"));
        stale_->Age(300);
        // Prometheus is configured only after both exporters answer on /metrics.
        for (TextfileRig* rig : {fresh_.get(), stale_.get()})
            ASSERT_TRUE(rig->exporter->WaitReady(QStringLiteral("/metrics")))
                << rig->exporter->said();

        // The one-second intervals let rule results appear within the tests' 30-second waits. The
        // scrape targets are the exporters' addresses, which Prometheus uses as the `instance`
        // label.
        home_.write(QStringLiteral("prometheus.yml"),
                    QStringLiteral("global:\n"
                                   "  scrape_interval: 1s\n"
                                   "  evaluation_interval: 1s\n"
                                   "rule_files: ['%1/data/prometheus/brindlecove-rules.yml']\n"
                                   "scrape_configs:\n"
                                   "  - job_name: node\n"
                                   "    static_configs:\n"
                                   "      - targets: ['%2', '%3']\n")
                        .arg(QStringLiteral(BC_PROJECT_DIR), fresh_->exporter->address(),
                             stale_->exporter->address())
                        .toUtf8());
        // Started only after the exporters, since its configuration needs their addresses.
        prometheus_ = std::make_unique<DebianDaemon>(
            QStringLiteral("prometheus"),
            QStringList{"--config.file=" + home_.file("prometheus.yml"),
                        "--storage.tsdb.path=" + home_.file("data"), "--web.listen-address=%A"});
        ASSERT_TRUE(prometheus_->WaitReady(QStringLiteral("/-/ready"))) << prometheus_->said();
    }

    // Each series of `query` as "instance value" or "instance label=value".
    std::map<std::string, std::string> Query(const QString& query, const QString& label = {}) {
        // FullyEncoded escapes characters such as braces and quotes in the query.
        QUrlQuery parameters;
        parameters.addQueryItem(QStringLiteral("query"), query);
        const auto [status, bytes] = prometheus_->Get(QStringLiteral("/api/v1/query?") +
                                                      parameters.toString(QUrl::FullyEncoded));
        std::map<std::string, std::string> out;
        const QJsonArray result =
            QJsonDocument::fromJson(bytes)[QStringLiteral("data")][QStringLiteral("result")]
                .toArray();
        for (const QJsonValue& series : result) {
            const QJsonObject metric = series[QStringLiteral("metric")].toObject();
            // Without `label`, each entry is the sample value, the string at index 1 of the [time,
            // value] pair, for example "1". With `label`, it is "name=value", for example
            // "cause=its series are gone".
            const QString value = label.isEmpty()
                                      ? series[QStringLiteral("value")][1].toString()
                                      : label + QLatin1Char('=') + metric[label].toString();
            // Keyed by instance, so a second series with the same instance replaces the first.
            out[metric[QStringLiteral("instance")].toString().toStdString()] = value.toStdString();
        }
        return out;
    }
    std::string Instance(const TextfileRig& rig) const {
        // Matches the `instance` label Prometheus gives the rig's target.
        return rig.exporter->address().toStdString();
    }

    TempHome home_;
    std::unique_ptr<TextfileRig> fresh_;
    std::unique_ptr<TextfileRig> stale_;
    std::unique_ptr<DebianDaemon> prometheus_;
};

TEST_F(TextfileWay, AStaleFileThenAMissingOneMakeTheClientAbsent) {
    // Both files are read through their links.
    const std::map<std::string, std::string> linked{{Instance(*fresh_), "1"},
                                                    {Instance(*stale_), "1"}};
    // Both rigs at 1 shows that each exporter reads its file through the link. On failure, both
    // exporters' output is printed.
    EXPECT_TRUE(WaitUntil([&] { return Query(QStringLiteral("brindlecove_board_up")) == linked; },
                          std::chrono::seconds(30)))
        << fresh_->exporter->said() << stale_->exporter->said();

    // The file untouched for 5 minutes: the client does not report.
    const QString absent = QStringLiteral("instance:brindlecove_client_absent");
    std::map<std::string, std::string> got;
    // The fresh rig is absent from the expected map, so the rule firing for it too fails the
    // comparison.
    std::map<std::string, std::string> expected{
        {Instance(*stale_), "cause=its metrics file is not written"}};
    EXPECT_TRUE(
        WaitUntil([&] { return (got = Query(absent, QStringLiteral("cause"))) == expected; },
                  std::chrono::seconds(30)));
    EXPECT_EQ(got, expected);

    // The file gone: node_exporter answers without the rig's series.
    ASSERT_TRUE(QFile::remove(stale_->Link()));
    expected = {{Instance(*stale_), "cause=its series are gone"}};
    EXPECT_TRUE(
        WaitUntil([&] { return (got = Query(absent, QStringLiteral("cause"))) == expected; },
                  std::chrono::seconds(30)));
    EXPECT_EQ(got, expected);
}

} // namespace
