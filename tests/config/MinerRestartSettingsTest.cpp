#include "config/ExtraSettings.h"
#include "config/MinerRestartValues.h"
#include "support/FuzzCorpus.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// brindlecove.ini and the options → the miner's restart as the program takes it, and what is
// said about what it could not take.
struct MinerRestartCase {
    const char* name;
    QByteArray file;
    ExtraOverrides options;
    QString unit;
    QString command;
    int grace;
    QStringList problems;
};

void PrintTo(const MinerRestartCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kUnitExpected = QStringLiteral(
    "is not a plain systemd unit name ending in .service, as xmrig.service (letters, digits, "
    "- _ . : and @; no path, no blanks) (or nothing)");

QString UnitRefused(const char* value) {
    return QStringLiteral("brindlecove.ini: MinerRestartUnit=%1 %2; the default \"\" applies")
        .arg(QLatin1String(value), kUnitExpected);
}

const QString kBoth = QStringLiteral(
    "MinerRestartCommand and MinerRestartUnit are both set: MinerRestartUnit is used, "
    "MinerRestartCommand is not");

// clang-format off
const MinerRestartCase kMinerRestartCases[] = {
    {"OffByDefault", "", {}, "", "", 120, {}},
    {"Unit", "MinerRestartUnit=xmrig.service\n", {}, "xmrig.service", "", 120, {}},
    {"UnitInstance", "MinerRestartUnit=miner@gpu0.service\n", {}, "miner@gpu0.service", "", 120,
     {}},
    {"UnitWithoutItsSuffix", "MinerRestartUnit=xmrig\n", {}, "", "", 120, {UnitRefused("xmrig")}},
    {"UnitOfAnotherType", "MinerRestartUnit=xmrig.timer\n", {}, "", "", 120,
     {UnitRefused("xmrig.timer")}},
    {"UnitAsAPath", "MinerRestartUnit=/etc/systemd/system/xmrig.service\n", {}, "", "", 120,
     {UnitRefused("/etc/systemd/system/xmrig.service")}},
    {"UnitTemplate", "MinerRestartUnit=xmrig@.service\n", {}, "", "", 120,
     {UnitRefused("xmrig@.service")}},
    {"UnitWithABlank", "MinerRestartUnit=my miner.service\n", {}, "", "", 120,
     {UnitRefused("my miner.service")}},
    {"UnitLikeAnOption", "MinerRestartUnit=--all.service\n", {}, "", "", 120,
     {UnitRefused("--all.service")}},
    {"BadUnitOptionLeavesTheFile", "MinerRestartUnit=xmrig.service\n",
     {{ExtraSettingId::MinerRestartUnit, "xmrig"}}, "xmrig.service", "", 120,
     {QStringLiteral("--miner-restart-unit xmrig ") + kUnitExpected + QStringLiteral("; ignored")}},
    {"Command", "MinerRestartCommand=/usr/bin/systemctl restart xmrig.service\n", {}, "",
     "/usr/bin/systemctl restart xmrig.service", 120, {}},
    // The INI file takes a value's own quotes when the whole value is quoted.
    {"CommandQuotedInTheFile", "MinerRestartCommand=\"/opt/rig/restart \\\"xmrig miner\\\"\"\n", {},
     "", "/opt/rig/restart \"xmrig miner\"", 120, {}},
    {"CommandQuotedAsAnOption", "", {{ExtraSettingId::MinerRestartCommand,
                                     "/opt/rig/restart \"xmrig miner\""}},
     "", "/opt/rig/restart \"xmrig miner\"", 120, {}},
    {"CommandWithAnOpenQuote", "", {{ExtraSettingId::MinerRestartCommand,
                                    "/opt/rig/restart \"xmrig"}}, "", "", 120,
     {"--miner-restart-command /opt/rig/restart \"xmrig is not a command whose words split: at "
      "least one word, every double quote closed (or nothing); ignored"}},
    {"CommandOfNoWords", "", {{ExtraSettingId::MinerRestartCommand, "\"\" \"\""}}, "", "", 120,
     {"--miner-restart-command \"\" \"\" is not a command whose words split: at least one word, "
      "every double quote closed (or nothing); ignored"}},
    {"BothSetTheUnitIsUsed",
     "MinerRestartUnit=xmrig.service\nMinerRestartCommand=/opt/rig/restart\n", {},
     "xmrig.service", "/opt/rig/restart", 120, {kBoth}},
    {"BothSetOneByItsOptionSaidOnce", "MinerRestartUnit=xmrig.service\n",
     {{ExtraSettingId::MinerRestartCommand, "/opt/rig/restart"}}, "xmrig.service",
     "/opt/rig/restart", 120, {kBoth}},
    {"Grace", "MinerRestartGraceSeconds=0\n", {}, "", "", 0, {}},
    {"GraceOutOfRange", "MinerRestartGraceSeconds=3601\n", {}, "", "", 120,
     {"brindlecove.ini: MinerRestartGraceSeconds=3601 is not a whole number from 0 to 3600; the "
      "default 120 applies"}},
};
// clang-format on

class MinerRestartSettings : public ::testing::TestWithParam<MinerRestartCase> {};

TEST_P(MinerRestartSettings, TakesWhatItCanUseAndSaysWhatNot) {
    const MinerRestartCase& c = GetParam();
    TempHome home;
    if (!c.file.isEmpty())
        home.write(QStringLiteral("brindlecove.ini"), c.file);
    const ExtraSettingsLoad load =
        ReadExtraSettings(home.file(QStringLiteral("config.inf")), c.options);
    EXPECT_EQ(load.settings.minerRestartUnit, c.unit);
    EXPECT_EQ(load.settings.minerRestartCommand, c.command);
    EXPECT_EQ(load.settings.minerRestartGraceSeconds, c.grace);
    EXPECT_EQ(load.problems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(Rows, MinerRestartSettings, ::testing::ValuesIn(kMinerRestartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The words the command runs with, as QProcess::splitCommand makes them.
TEST(MinerRestartCommand, SplitsAsTheProcessWillRunIt) {
    EXPECT_EQ(SplitMinerCommand(QStringLiteral("/opt/rig/restart \"xmrig miner\" --now")),
              (QStringList{"/opt/rig/restart", "xmrig miner", "--now"}));
    EXPECT_EQ(SplitMinerCommand(QStringLiteral("echo \"\"\"quoted\"\"\"")),
              (QStringList{"echo", "\"quoted\""}));
    EXPECT_EQ(SplitMinerCommand(QStringLiteral("sh -c \"systemctl restart xmrig; echo done\"")),
              (QStringList{"sh", "-c", "systemctl restart xmrig; echo done"}));
    EXPECT_EQ(SplitMinerCommand(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(SplitMinerCommand(QStringLiteral("a \"b")), std::nullopt);
}

TEST(MinerRestartFuzzCorpus, EverySeedReadsWithoutBreakingARule) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_MINER_RESTART_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
