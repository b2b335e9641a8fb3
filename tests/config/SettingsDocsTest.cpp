#include "config/SettingsDocs.h"
#include "config/EtcFiles.h"
#include "support/TestSettingRows.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString SourcePath(const char* name) {
    return QStringLiteral(BC_PROJECT_DIR "/") + QString::fromLatin1(name);
}

QString Source(const char* name) {
    QFile file(SourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// BRINDLECOVE_WRITE_DOCS=1 puts the made block in place of the old one (the whole file for a
// file made whole).
void Rewrite(const char* name, const QString& text, const QString& begin, const QString& old,
             const QString& made) {
    QString updated = text;
    const qsizetype at = begin.isEmpty() ? 0 : updated.indexOf(begin + u'\n') + begin.size() + 1;
    updated.replace(at, old.size(), made);
    QFile file(SourcePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name;
    ASSERT_EQ(file.write(updated.toUtf8()), updated.toUtf8().size()) << name;
}

struct DocCase {
    const char* name;
    const char* file;
    QString begin; // empty: the file is made whole
    QString end;
    QString made;
};

void PrintTo(const DocCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsDocs : public ::testing::TestWithParam<DocCase> {};

// README.md, the man pages and the files shipped in /etc say what the registry holds: a row added,
// changed or dropped there fails here until the documentation is made again.
TEST_P(SettingsDocs, SayWhatTheRegistryHolds) {
    const DocCase& c = GetParam();
    const QString text = Source(c.file);
    if (text.isEmpty() && c.begin.isEmpty() && qEnvironmentVariableIsSet("BRINDLECOVE_WRITE_DOCS"))
        return Rewrite(c.file, text, c.begin, text, c.made);
    ASSERT_FALSE(text.isEmpty()) << c.file;
    const QString block = c.begin.isEmpty() ? text : BlockBetween(text, c.begin, c.end);
    ASSERT_FALSE(block.isNull()) << c.file << " has no lines\n"
                                 << c.begin.toStdString() << "\n"
                                 << c.end.toStdString();
    if (block != c.made && qEnvironmentVariableIsSet("BRINDLECOVE_WRITE_DOCS"))
        Rewrite(c.file, text, c.begin, block, c.made);
    else
        EXPECT_EQ(block.toStdString(), c.made.toStdString())
            << c.file << ": BRINDLECOVE_WRITE_DOCS=1 makes it again";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsDocs,
    ::testing::Values(
        DocCase{"ReadmeConfigInf", "README.md", ReadmeBlockBegin(SettingFile::ConfigInf),
                ReadmeBlockEnd(SettingFile::ConfigInf),
                ReadmeSettingsTable(RowsOf(SettingFile::ConfigInf))},
        DocCase{"ReadmeBrindlecoveIni", "README.md", ReadmeBlockBegin(SettingFile::BrindlecoveIni),
                ReadmeBlockEnd(SettingFile::BrindlecoveIni),
                ReadmeSettingsTable(RowsOf(SettingFile::BrindlecoveIni))},
        DocCase{"WindowManPage", "data/man/brindlecove.1.scd", ManBlockBegin(), ManBlockEnd(),
                ManSettingsEntries(SettingRows())},
        DocCase{"ServiceManPage", "data/man/brindlecoved.8.scd", ManBlockBegin(), ManBlockEnd(),
                ManSettingsEntries(SettingRows())},
        DocCase{"FilesManPageConfigInf", "data/man/brindlecove-settings.5.scd",
                ManFileBlockBegin(SettingFile::ConfigInf), ManFileBlockEnd(SettingFile::ConfigInf),
                ManSettingsEntries(RowsOf(SettingFile::ConfigInf))},
        DocCase{"FilesManPageBrindlecoveIni", "data/man/brindlecove-settings.5.scd",
                ManFileBlockBegin(SettingFile::BrindlecoveIni),
                ManFileBlockEnd(SettingFile::BrindlecoveIni),
                ManSettingsEntries(RowsOf(SettingFile::BrindlecoveIni))},
        DocCase{"ShippedConfigInf",
                "data/etc/config.inf",
                {},
                {},
                ShippedConfigInf(RowsOf(SettingFile::ConfigInf))},
        DocCase{"ShippedSettingsIni",
                "data/etc/brindlecove.ini",
                {},
                {},
                ShippedSettingsIni(RowsOf(SettingFile::BrindlecoveIni))}),
    [](const auto& info) { return std::string(info.param.name); });

// A text row shows as one: what it takes, its length and its empty default.
TEST(SettingsDocsText, ShowsATextRow) {
    const std::span<const SettingRow> text(&kTestSettingRows[kProcessName], 1);
    EXPECT_EQ(
        ReadmeSettingsTable(text),
        QStringLiteral("| Key | Option | Default | Meaning |\n| --- | --- | --- | --- |\n"
                       "| `ProcessName` | `--process-name NAME` | `empty` (not watched) | the "
                       "process that must run (at most 15 characters) |\n"));
    EXPECT_EQ(ManSettingsEntries(text),
              QStringLiteral("*ProcessName*=_NAME_ (in *brindlecove.ini*; *--process-name* "
                             "_NAME_)\n\tThe process that must run. At most 15 characters. "
                             "Default empty (not watched).\n"));
}

TEST(SettingsDocsBlock, IsTheLinesBetweenItsMarkers) {
    EXPECT_EQ(BlockBetween(QStringLiteral("a\n<b>\nx\ny\n<e>\nz\n"), QStringLiteral("<b>"),
                           QStringLiteral("<e>")),
              QStringLiteral("x\ny\n"));
    EXPECT_TRUE(
        BlockBetween(QStringLiteral("a\n<b>\nx\n"), QStringLiteral("<b>"), QStringLiteral("<e>"))
            .isNull());
}

} // namespace
