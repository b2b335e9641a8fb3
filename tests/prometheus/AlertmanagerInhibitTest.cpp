/*
 * Runs the shipped Alertmanager configuration in a real Alertmanager and checks what it does with
 * alerts posted to its API. The fixture copies the shipped file into a temporary home and points
 * its webhook URL at a local HTTP server. It then starts the daemon on a free loopback port and
 * waits for its readiness endpoint. The inhibit test posts the alerts of every row in one batch,
 * with the row's name as the `instance` label. It then polls the alert list until every posted
 * alert is listed and each row's active set matches. The grouping test posts four alerts and polls
 * the group list until three groups are there.
 */
#include "DebianDaemon.h"
#include "support/HttpTestServer.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using AlertSet = std::set<std::string>;

// One rig's alerts as Prometheus sends them, and those Alertmanager lets through.
struct InhibitCase {
    // Doubles as the `instance` label of every alert in the row, so rows are told apart only by
    // this name.
    const char* name;
    // Alert names posted for this rig; each name becomes a distinct alert because it is paired
    // with the row's instance.
    AlertSet sent;
    // Names expected in state "active"; every other sent name is expected to be listed but not
    // active.
    AlertSet shown;
};

// Each row is a rig of its own; all rows go to one Alertmanager at once, so a row also shows that
// another rig's alerts hide nothing of its own.
const std::vector<InhibitCase>& InhibitCases() {
    // Built once and returned by reference, so the posting loop, the polling check and the final
    // comparison all walk the same rows in the same order.
    static const std::vector<InhibitCase> cases{
        {"AbsentClientHidesWhatItsLastFiguresSaid",
         {"BrindlecoveClientAbsent", "BrindlecoveLinkLost", "BrindlecoveNotFed",
          "BrindlecoveCardLost", "BrindlecoveRestartBudgetSpent", "BrindlecoveCheckFailing",
          "BrindlecoveRestartAsked", "BrindlecovePreviousRunUnexplained"},
         {"BrindlecoveClientAbsent"}},
        {"AbsentClientKeepsTheDaysRestarts",
         {"BrindlecoveClientAbsent", "BrindlecoveRestartsPerDay"},
         {"BrindlecoveClientAbsent", "BrindlecoveRestartsPerDay"}},
        {"LostLinkHidesTheMissedFeed",
         {"BrindlecoveLinkLost", "BrindlecoveNotFed"},
         {"BrindlecoveLinkLost"}},
        {"LostCardHidesItsChecksAndRestarts",
         {"BrindlecoveCardLost", "BrindlecoveCheckFailing", "BrindlecoveRestartAsked",
          "BrindlecoveRestartBudgetSpent"},
         {"BrindlecoveCardLost"}},
        {"SpentBudgetHidesWhatItHoldsBack",
         {"BrindlecoveRestartBudgetSpent", "BrindlecoveCheckFailing", "BrindlecoveRestartAsked",
          "BrindlecoveRestartsPerDay"},
         {"BrindlecoveRestartBudgetSpent"}},
        {"FailingCheckHidesItsRestart",
         {"BrindlecoveCheckFailing", "BrindlecoveRestartAsked"},
         {"BrindlecoveCheckFailing"}},
        {"DaysRestartsHideTheLastOne",
         {"BrindlecoveRestartsPerDay", "BrindlecoveRestartAsked"},
         {"BrindlecoveRestartsPerDay"}},
        {"LinkChecksAndPreviousRunStandSideBySide",
         {"BrindlecoveLinkLost", "BrindlecoveCheckFailing", "BrindlecovePreviousRunUnexplained"},
         {"BrindlecoveLinkLost", "BrindlecoveCheckFailing", "BrindlecovePreviousRunUnexplained"}},
    };
    return cases;
}

// Debian's Alertmanager on 127.0.0.1 with the shipped example, its webhook pointed at a server of
// the test's; no cluster, its data in a temporary folder.
class ShippedAlertmanager : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the body may assume the daemon is
        // up.
        if (DebianDaemon::Find(QStringLiteral("prometheus-alertmanager")).isEmpty())
            GTEST_SKIP() << "prometheus-alertmanager is not installed (Debian package "
                            "prometheus-alertmanager, in scripts/packages-test.txt)";
        // BC_PROJECT_DIR comes from the build, so the test reads the file that is shipped, not a
        // copy of it.
        QFile shipped(QStringLiteral(BC_PROJECT_DIR "/data/prometheus/alertmanager.yml"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QByteArray config = shipped.readAll();
        const QByteArray url = "http://127.0.0.1:5001/brindlecove";
        // Asserted first so that a changed URL in the shipped file fails here instead of letting
        // the replace below do nothing.
        ASSERT_TRUE(config.contains(url));
        // The webhook answers 200 with an empty body on that path, so notifications Alertmanager
        // sends are accepted.
        webhook_.respond(QStringLiteral("/brindlecove"), 200, QByteArray());
        config.replace(url, webhook_.url(QStringLiteral("/brindlecove")).toUtf8());
        home_.write(QStringLiteral("alertmanager.yml"), config);

        // `%A` is swapped by DebianDaemon for its own address; the empty cluster listen address
        // keeps this instance out of any cluster.
        alertmanager_ = std::make_unique<DebianDaemon>(
            QStringLiteral("prometheus-alertmanager"),
            QStringList{"--config.file=" + home_.file("alertmanager.yml"),
                        "--storage.path=" + home_.path(), "--web.listen-address=%A",
                        "--cluster.listen-address=", "--log.level=warn"});
        // The daemon's merged output goes into the failure message when it never becomes ready.
        ASSERT_TRUE(alertmanager_->WaitReady(QStringLiteral("/-/ready"))) << alertmanager_->said();
    }

    TempHome home_;
    HttpTestServer webhook_;
    // Declared last, so it is destroyed first: the daemon is stopped before its webhook server and
    // its storage folder go away.
    std::unique_ptr<DebianDaemon> alertmanager_;
};

// The inhibit rules keep the rules' order when alerts overlap: per rig, the alerts left active.
TEST_F(ShippedAlertmanager, InhibitRulesLeaveOneAlertPerFault) {
    // All rows share one request, so a rule that matched across instances would show up as a wrong
    // set in another row.
    QJsonArray alerts;
    for (const InhibitCase& c : InhibitCases())
        for (const std::string& name : c.sent)
            alerts.append(
                QJsonObject{{"labels", QJsonObject{{"alertname", QString::fromStdString(name)},
                                                   {"instance", QString::fromLatin1(c.name)},
                                                   {"severity", "warning"}}},
                            {"annotations", QJsonObject{{"summary", "from the test"}}}});
    const QByteArray body = QJsonDocument(alerts).toJson(QJsonDocument::Compact);
    // Only the HTTP status, the pair's first member, is checked.
    ASSERT_EQ(alertmanager_->Post(QStringLiteral("/api/v2/alerts"), body).first, 200);

    // Both maps are keyed by instance, that is by row name; names are sets, so they come out
    // sorted.
    std::map<std::string, AlertSet> shown;
    std::map<std::string, AlertSet> inhibited;
    // Rebuilds both maps from scratch on each call and reports whether Alertmanager lists as many
    // alerts as were posted. With the rows above that is 8+2+2+4+4+2+2+3 = 27 alerts.
    const auto read = [&] {
        shown.clear();
        inhibited.clear();
        const auto [status, bytes] = alertmanager_->Get(QStringLiteral("/api/v2/alerts"));
        for (const QJsonValue& alert : QJsonDocument::fromJson(bytes).array()) {
            const QJsonObject labels = alert[QStringLiteral("labels")].toObject();
            const std::string rig = labels[QStringLiteral("instance")].toString().toStdString();
            const std::string name = labels[QStringLiteral("alertname")].toString().toStdString();
            // Any state other than "active" counts as inhibited here.
            const bool active =
                alert[QStringLiteral("status")][QStringLiteral("state")].toString() ==
                QStringLiteral("active");
            (active ? shown : inhibited)[rig].insert(name);
        }
        std::size_t total = 0;
        for (const auto& [rig, names] : shown)
            total += names.size();
        for (const auto& [rig, names] : inhibited)
            total += names.size();
        return total == static_cast<std::size_t>(alerts.size());
    };
    // The inhibitor learns of the sources as they come in: wait until the picture holds.
    const bool settled = WaitUntil(
        [&] {
            // An incomplete listing means not all alerts have been taken in yet, so the shown sets
            // cannot be judged.
            if (!read())
                return false;
            for (const InhibitCase& c : InhibitCases())
                if (shown[c.name] != c.shown)
                    return false;
            return true;
        },
        std::chrono::seconds(20));
    for (const InhibitCase& c : InhibitCases()) {
        // The sets are joined into space-separated strings so that a mismatch prints both lists in
        // full. This runs from the last read even when polling timed out.
        std::string expected, got;
        for (const std::string& name : c.shown)
            expected += name + ' ';
        for (const std::string& name : shown[c.name])
            got += name + ' ';
        EXPECT_EQ(got, expected) << c.name;
    }
    // Also fails when every row matched on a read whose count of listed alerts fell short of the
    // number posted.
    EXPECT_TRUE(settled);
}

// Each rig's alert is a group of its own, sent to the webhook receiver.
TEST_F(ShippedAlertmanager, GroupsByRigAndAlert) {
    // The two CheckFailing alerts of rig2 differ only in `check`, so the expected result below has
    // them in one group of two.
    const QByteArray body = R"([
        {"labels": {"alertname": "BrindlecoveLinkLost", "instance": "rig1"}},
        {"labels": {"alertname": "BrindlecoveLinkLost", "instance": "rig2"}},
        {"labels": {"alertname": "BrindlecoveCheckFailing", "instance": "rig2", "check": "host"}},
        {"labels": {"alertname": "BrindlecoveCheckFailing", "instance": "rig2", "check": "app"}}
    ])";
    ASSERT_EQ(alertmanager_->Post(QStringLiteral("/api/v2/alerts"), body).first, 200);
    std::multiset<std::string> groups;
    const bool all = WaitUntil([&] {
        groups.clear();
        const auto [status, bytes] = alertmanager_->Get(QStringLiteral("/api/v2/alerts/groups"));
        for (const QJsonValue& group : QJsonDocument::fromJson(bytes).array()) {
            const QJsonObject labels = group[QStringLiteral("labels")].toObject();
            // Each group becomes one string of its compact label JSON, receiver name and alert
            // count. The multiset keeps two equal groups from collapsing into one.
            groups.insert(
                QString::fromUtf8(QJsonDocument(labels).toJson(QJsonDocument::Compact))
                    .toStdString() +
                " " +
                group[QStringLiteral("receiver")][QStringLiteral("name")].toString().toStdString() +
                " " + std::to_string(group[QStringLiteral("alerts")].toArray().size()));
        }
        // Polling stops at the first listing with three groups, even if their contents differ; the
        // comparison below then reports the difference.
        return groups.size() == 3;
    });
    EXPECT_TRUE(all);
    EXPECT_EQ(
        groups,
        (std::multiset<std::string>{
            R"({"alertname":"BrindlecoveCheckFailing","instance":"rig2"} brindlecove-webhook 2)",
            R"({"alertname":"BrindlecoveLinkLost","instance":"rig1"} brindlecove-webhook 1)",
            R"({"alertname":"BrindlecoveLinkLost","instance":"rig2"} brindlecove-webhook 1)"}));
}

} // namespace
