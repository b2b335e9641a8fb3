#include <QFile>
#include <QJSEngine>
#include <QString>

#include <gtest/gtest.h>

namespace {

// The shipped polkit rule, run by a JavaScript engine as polkitd runs its rules: which requests it
// grants, as shipped and once the admin has put the miner's unit in.
QString ShippedRule() {
    QFile file(QStringLiteral(BC_SOURCE_DIR "/data/polkit/50-brindlecove-miner-restart.rules"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Request {
    const char* name;
    const char* action;
    const char* unit;
    const char* verb;
    const char* user;
    bool granted;
};

void PrintTo(const Request& r, std::ostream* os) {
    *os << r.name;
}

const Request kRequests[] = {
    {"TheServiceRestartsTheNamedUnit", "org.freedesktop.systemd1.manage-units", "UNIT", "restart",
     "brindlecove", true},
    {"NotStop", "org.freedesktop.systemd1.manage-units", "UNIT", "stop", "brindlecove", false},
    {"NotStart", "org.freedesktop.systemd1.manage-units", "UNIT", "start", "brindlecove", false},
    {"NotKill", "org.freedesktop.systemd1.manage-units", "UNIT", "kill", "brindlecove", false},
    {"NotAnotherUnit", "org.freedesktop.systemd1.manage-units", "sshd.service", "restart",
     "brindlecove", false},
    {"NotAnotherUser", "org.freedesktop.systemd1.manage-units", "UNIT", "restart", "alice", false},
    {"NotAnotherAction", "org.freedesktop.systemd1.manage-unit-files", "UNIT", "restart",
     "brindlecove", false},
    {"NotAReboot", "org.freedesktop.login1.reboot", "", "", "brindlecove", false},
};

class MinerRestartPolkitRule : public ::testing::TestWithParam<Request> {
protected:
    // What the rule answers polkitd: "yes", or "null" when it leaves the request to the others.
    static QString Ask(const QString& rule, const Request& r, const QString& unit) {
        QJSEngine js;
        js.evaluate(QStringLiteral(
            "var polkit = {Result: {YES: 'yes', NO: 'no', AUTH_ADMIN: 'auth_admin', "
            "NOT_HANDLED: null}, rules: [], addRule: function(f) { this.rules.push(f); }};"));
        const QJSValue loaded = js.evaluate(rule);
        EXPECT_FALSE(loaded.isError()) << loaded.toString().toStdString();
        js.globalObject().setProperty(
            QStringLiteral("request"),
            js.toScriptValue(QVariantMap{
                {QStringLiteral("id"), QString::fromUtf8(r.action)},
                {QStringLiteral("unit"), QString::fromUtf8(r.unit).replace("UNIT", unit)},
                {QStringLiteral("verb"), QString::fromUtf8(r.verb)},
                {QStringLiteral("user"), QString::fromUtf8(r.user)},
            }));
        const QJSValue answer = js.evaluate(QStringLiteral(
            "polkit.rules.length == 1 ? polkit.rules[0]({id: request.id, lookup: function(key) { "
            "return key == 'unit' ? request.unit : key == 'verb' ? request.verb : undefined; }}, "
            "{user: request.user}) : 'not one rule'"));
        EXPECT_FALSE(answer.isError()) << answer.toString().toStdString();
        // Read while the engine lives: its strings go with it.
        return answer.toString();
    }
};

TEST_P(MinerRestartPolkitRule, GrantsOnlyTheRestartOfTheNamedUnitToTheService) {
    const Request& r = GetParam();
    const QString shipped = ShippedRule();
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(Ask(shipped, r, QStringLiteral("xmrig.service")),
              r.granted ? QStringLiteral("yes") : QStringLiteral("null"));

    // The admin's one edit: the miner's unit in place of the example's.
    QString edited = shipped;
    ASSERT_EQ(edited.count(QStringLiteral("\"xmrig.service\"")), 1);
    edited.replace(QStringLiteral("\"xmrig.service\""), QStringLiteral("\"t-rex@gpu0.service\""));
    EXPECT_EQ(Ask(edited, r, QStringLiteral("t-rex@gpu0.service")),
              r.granted ? QStringLiteral("yes") : QStringLiteral("null"));
    EXPECT_EQ(Ask(edited, r, QStringLiteral("xmrig.service")), QStringLiteral("null"))
        << "the example's unit no longer";
}

INSTANTIATE_TEST_SUITE_P(Requests, MinerRestartPolkitRule, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
