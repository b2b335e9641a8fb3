#include "config/EtcFiles.h"
#include "config/ConfigCheck.h"
#include "config/ConfigFile.h"
#include "config/SettingsFile.h"
#include "support/LinuxFiles.h"
#include "support/TempHome.h"
#include "support/TestSettingRows.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QByteArray ShippedFile(const char* name) {
    QFile file(QStringLiteral(BC_PROJECT_DIR "/data/etc/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shipped config.inf is read by start-up as the defaults but for the scheduled restart, which
// it leaves off (every rig that installs the service would be reset a week later), and start-up
// finds nothing to write: the service may run on it from a folder it cannot write.
TEST(ShippedConfigInf, StartUpReadsTheDefaultsWithoutAScheduleAndWritesNothing) {
    const QByteArray shipped = ShippedFile("config.inf");
    ASSERT_FALSE(shipped.isEmpty());
    TempHome home;
    home.write(QStringLiteral("config.inf"), shipped);
    MonitorState state;
    SettingsControls controls{state};
    QStringList reports;
    ConfigFile config{state, controls, home.file(QStringLiteral("config.inf")), LinuxFiles(),
                      [&](const QString& m) { reports << m; }};
    config.LoadConfig();

    for (const SettingKey& key : kSettingKeys)
        if (key.id != SettingId::TimedRestartDays) {
            EXPECT_EQ(controls.valueText(key.id).toStdString(), key.defaultText) << key.name;
        }
    EXPECT_EQ(state.TimeoutUnits, 18);
    EXPECT_EQ(state.TimedRestartDays, 0);
    EXPECT_EQ(controls.textTimedRst(), QStringLiteral("0"));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    EXPECT_EQ(home.read(QStringLiteral("config.inf")), shipped);
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("config.inf.bak"))));
}

TEST(ShippedConfigInf, CheckConfigCallsItSound) {
    TempHome home;
    home.write(QStringLiteral("config.inf"), ShippedFile("config.inf"));
    const ConfigCheckResult check =
        CheckConfigFile(home.file(QStringLiteral("config.inf")), LinuxFiles());
    EXPECT_TRUE(check.sound) << check.report.toStdString();
}

// A comment naming a key would be read as that key: the reader takes the first place a key's
// name shows up in the lines run together.
TEST(ShippedConfigInf, NoCommentNamesAKey) {
    const QString text = ShippedConfigInf(RowsOf(SettingFile::ConfigInf));
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString comment = line.section(u';', 1);
        for (const SettingKey& key : kSettingKeys)
            EXPECT_FALSE(comment.contains(QLatin1String(key.name))) << line.toStdString();
        EXPECT_FALSE(comment.contains(QLatin1String(kAutorunKey))) << line.toStdString();
    }
}

// Every key of brindlecove.ini stands in the shipped file, commented out at its default: as
// shipped the file gives the defaults, and with the ";" taken away it gives the same values.
TEST(ShippedSettingsIni, ReadsAsTheDefaultsCommentedOutOrNot) {
    const QByteArray shipped = ShippedFile("brindlecove.ini");
    ASSERT_FALSE(shipped.isEmpty());
    const std::span<const SettingRow> rows = RowsOf(SettingFile::BrindlecoveIni);
    const SettingsLoad defaults = DefaultSettings(rows);
    TempHome home;
    home.write(QStringLiteral("brindlecove.ini"), shipped);
    const SettingsLoad asShipped =
        LoadSettingsFile(home.file(QStringLiteral("brindlecove.ini")), rows);
    EXPECT_TRUE(asShipped.problems.isEmpty()) << asShipped.problems.join(u'\n').toStdString();
    EXPECT_EQ(asShipped.values, defaults.values);
    EXPECT_EQ(asShipped.source, defaults.source);

    QString text = QString::fromUtf8(shipped);
    text.replace(QRegularExpression(QStringLiteral("(?m)^;(?=[A-Za-z]+=)")), QString());
    home.write(QStringLiteral("brindlecove.ini"), text.toUtf8());
    const SettingsLoad set = LoadSettingsFile(home.file(QStringLiteral("brindlecove.ini")), rows);
    EXPECT_TRUE(set.problems.isEmpty()) << set.problems.join(u'\n').toStdString();
    EXPECT_EQ(set.values, defaults.values);
    EXPECT_EQ(set.source, std::vector<SettingSource>(rows.size(), SettingSource::File));
}

// The made files for a small table: what a new row of each kind gets.
TEST(EtcFilesText, ShowsEachKindOfRow) {
    EXPECT_EQ(
        ShippedSettingsIni(kTestSettingRows)
            .section(QStringLiteral("[General]\n"), 1)
            .toStdString(),
        std::string("\n; The process is watched. True or false, default true; option --watch.\n"
                    ";Watch=true\n"
                    "\n; Failed looks in a row before the restart. 1 to 9, default 3; option\n"
                    "; --retries N.\n;Retries=3\n"
                    "\n; The process that must run. A text of at most 15 characters, default "
                    "empty\n; (not watched); option --process-name NAME.\n;ProcessName=\n"));
    EXPECT_EQ(ShippedConfigInf(std::span(kTestSettingRows).first(1)).toStdString(),
              "Watch=true;//The process is watched. True or false, default true\r\n");
}

} // namespace
