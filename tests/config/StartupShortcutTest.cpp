/*
 * Checks the autostart entry the program keeps for itself under the XDG autostart folder.
 * desktop_entry::ExecArgument quotes a path for the Exec key, and StartsProgram decides whether an
 * entry's text would start a given path. WithExec rewrites an entry, or builds one, around that
 * Exec. CreateStartupShortcut ties these together with XdgAutostartEntries, which writes the file.
 * The fixture turns any returned note into its English log line, so an empty string means success.
 */
#include "support/FullFolder.h"
#include "support/TempHome.h"

#include "config/DesktopEntry.h"
#include "config/StartupShortcut.h"
#include "core/EventText.h"
#include "platform/linux/XdgAutostartEntries.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// One path and the exact Exec value the program must write for it.
struct ExecCase {
    const char* name;
    const char* path;
    const char* line; // as it stands in the file
};

void PrintTo(const ExecCase& c, std::ostream* os) {
    *os << c.name;
}

class ExecQuoting : public ::testing::TestWithParam<ExecCase> {};

// Two escapings stack. Inside the quotes, a double quote, dollar sign, backtick or backslash first
// gets a backslash in front, and then every backslash is doubled for the string value. So a double
// quote is written as two backslashes and the quote, and a lone backslash as four backslashes. A
// percent sign is doubled, a newline is written as backslash-n, and non-ASCII text passes
// unchanged.
TEST_P(ExecQuoting, PathQuotedAndEscaped) {
    EXPECT_EQ(desktop_entry::ExecArgument(QString::fromUtf8(GetParam().path)).toStdString(),
              std::string(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExecQuoting,
    ::testing::Values(ExecCase{"Plain", "/opt/bc/brindlecove", R"("/opt/bc/brindlecove")"},
                      ExecCase{"Blank", "/opt/my bc/brindlecove", R"("/opt/my bc/brindlecove")"},
                      ExecCase{"DoubleQuote", "/opt/a\"b/x", R"("/opt/a\\"b/x")"},
                      ExecCase{"Dollar", "/opt/$HOME/x", R"("/opt/\\$HOME/x")"},
                      ExecCase{"Backtick", "/opt/`id`/x", R"("/opt/\\`id\\`/x")"},
                      ExecCase{"Backslash", "/opt/a\\b/x", R"("/opt/a\\\\b/x")"},
                      ExecCase{"Percent", "/opt/100%/x", R"("/opt/100%%/x")"},
                      ExecCase{"Newline", "/opt/a\nb/x", R"("/opt/a\nb/x")"},
                      ExecCase{"NonAscii", "/opt/看门狗/x", "\"/opt/看门狗/x\""}),
    [](const auto& info) { return std::string(info.param.name); });

// What the program writes for a path is read back as starting that path.
TEST_P(ExecQuoting, EntryWrittenForThePathStartsIt) {
    // WithExec on an empty entry builds a whole new one, and StartsProgram must read each escaped
    // path back as the same path.
    const QString path = QString::fromUtf8(GetParam().path);
    EXPECT_TRUE(desktop_entry::StartsProgram(
        desktop_entry::WithExec(QByteArray(), QStringLiteral("brindlecove"), path), path));
}

struct StartsCase {
    const char* name;
    const char* entry;
    bool starts; // "/opt/bc/brindlecove"
};

void PrintTo(const StartsCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryStartsProgram : public ::testing::TestWithParam<StartsCase> {};

// Only keys in the [Desktop Entry] group count. The group must say Type=Application and have an
// Exec whose first argument is exactly the path, quoted or not and with any further arguments. It
// must not be switched off by Hidden=true, wherever that stands in the group, or by
// X-GNOME-Autostart-enabled=false. A longer path sharing the prefix, keys in another group and an
// empty text never start it.
TEST_P(EntryStartsProgram, OnlyAnEnabledApplicationRunningThePath) {
    EXPECT_EQ(desktop_entry::StartsProgram(QByteArray(GetParam().entry),
                                           QStringLiteral("/opt/bc/brindlecove")),
              GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryStartsProgram,
    ::testing::Values(
        StartsCase{"ours", "[Desktop Entry]\nType=Application\nExec=\"/opt/bc/brindlecove\"\n",
                   true},
        StartsCase{"unquotedWithArguments",
                   "[Desktop Entry]\nType=Application\nExec=/opt/bc/brindlecove --no-report\n",
                   true},
        StartsCase{"hiddenFalse",
                   "[Desktop Entry]\nType=Application\nHidden=false\nExec=/opt/bc/brindlecove\n",
                   true},
        StartsCase{"none", "", false},
        StartsCase{"hiddenByTheUser",
                   "[Desktop Entry]\nType=Application\nExec=/opt/bc/brindlecove\nHidden=true\n",
                   false},
        StartsCase{"switchedOffInGnome",
                   "[Desktop Entry]\nType=Application\nExec=/opt/bc/brindlecove\n"
                   "X-GNOME-Autostart-enabled=false\n",
                   false},
        StartsCase{"anotherProgram",
                   "[Desktop Entry]\nType=Application\nExec=\"/old/brindlecove\"\n", false},
        StartsCase{"pathPrefixOnly",
                   "[Desktop Entry]\nType=Application\nExec=\"/opt/bc/brindlecove2\"\n", false},
        StartsCase{"noExec", "[Desktop Entry]\nType=Application\nName=brindlecove\n", false},
        StartsCase{"notAnApplication", "[Desktop Entry]\nType=Link\nExec=/opt/bc/brindlecove\n",
                   false},
        StartsCase{"hiddenInTheMainGroupOnly",
                   "[Desktop Entry]\nType=Application\nHidden=true\nExec=/opt/bc/brindlecove\n"
                   "[Desktop Action x]\nHidden=false\n",
                   false},
        StartsCase{"execInAnotherGroupOnly",
                   "[Desktop Entry]\nType=Application\n[Desktop Action x]\n"
                   "Exec=/opt/bc/brindlecove\n",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

class StartupShortcut : public ::testing::Test {
protected:
    QString Folder() const { return config.path() + QStringLiteral("/autostart"); }
    // Reads an entry whole, or gives an empty array when the file is missing or cannot be opened.
    QByteArray Entry(const QString& name) const {
        QFile f(Folder() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString Create(const QString& exe) {
        // The config path is absolute, so FolderFor uses it and the "/nohome" home is never
        // reached, as AutostartFolder.FromEnvironment shows.
        platform::XdgAutostartEntries entries(
            platform::XdgAutostartEntries::FolderFor(config.path(), QStringLiteral("/nohome")));
        const std::optional<event::Note> problem = CreateStartupShortcut(entries, exe);
        // Language 0 gives the English line.
        return problem ? event::LogLine(*problem, 0) : QString();
    }

    TempHome config; // stands for XDG_CONFIG_HOME
};

// The file is named after the executable's last path part. The path with its space is quoted, and
// the new entry has just Type, Name and Exec.
TEST_F(StartupShortcut, FirstStartWritesEntryNamedAfterExecutable) {
    EXPECT_EQ(Create(QStringLiteral("/opt/rig tools/brindlecove")), QString());
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files),
              QStringList(QStringLiteral("brindlecove.desktop")));
    EXPECT_EQ(Entry(QStringLiteral("brindlecove.desktop")),
              QByteArray("[Desktop Entry]\nType=Application\nName=brindlecove\n"
                         "Exec=\"/opt/rig tools/brindlecove\"\n"));
}

// An entry already there is edited in place. Only the Exec line of [Desktop Entry] takes the new
// path. The leading comment, the user's Name, the other keys, the localized key, the blank line
// and the other group's Exec stay byte for byte.
TEST_F(StartupShortcut, MovedProgramRewritesPathKeepingOtherKeys) {
    QDir().mkpath(Folder());
    QFile old(Folder() + QStringLiteral("/brindlecove.desktop"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(
        "# mine\n[Desktop Entry]\nType=Application\nName=Watchdog\nExec=\"/old/brindlecove\"\n"
        "X-GNOME-Autostart-Delay=10\nComment[de]=Wachhund\n\n[Desktop Action x]\nExec=other\n");
    old.close();

    EXPECT_EQ(Create(QStringLiteral("/new/place/brindlecove")), QString());
    EXPECT_EQ(Entry(QStringLiteral("brindlecove.desktop")),
              QByteArray("# mine\n[Desktop Entry]\nType=Application\nName=Watchdog\n"
                         "Exec=\"/new/place/brindlecove\"\nX-GNOME-Autostart-Delay=10\n"
                         "Comment[de]=Wachhund\n\n[Desktop Action x]\nExec=other\n"));
}

// A different executable name means a different file, so the first entry keeps its path and both
// entries exist.
TEST_F(StartupShortcut, RenamedProgramGetsSecondEntry) {
    EXPECT_EQ(Create(QStringLiteral("/opt/bc/brindlecove")), QString());
    EXPECT_EQ(Create(QStringLiteral("/opt/bc/watchdog2")), QString());
    EXPECT_EQ(
        QDir(Folder()).entryList(QDir::Files),
        QStringList({QStringLiteral("brindlecove.desktop"), QStringLiteral("watchdog2.desktop")}));
    EXPECT_TRUE(
        Entry(QStringLiteral("brindlecove.desktop")).contains("Exec=\"/opt/bc/brindlecove\"\n"));
    EXPECT_TRUE(
        Entry(QStringLiteral("watchdog2.desktop")).contains("Exec=\"/opt/bc/watchdog2\"\n"));
}

// An entry without a group gets the group header, Type, Name and Exec put before its existing
// keys, which then sit inside the group.
TEST_F(StartupShortcut, EntryWithoutGroupOrExecGetsThem) {
    QDir().mkpath(Folder());
    QFile old(Folder() + QStringLiteral("/brindlecove.desktop"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("Hidden=true\n");
    old.close();
    EXPECT_EQ(Create(QStringLiteral("/opt/bc/brindlecove")), QString());
    EXPECT_EQ(Entry(QStringLiteral("brindlecove.desktop")),
              QByteArray("[Desktop Entry]\nType=Application\nName=brindlecove\n"
                         "Exec=\"/opt/bc/brindlecove\"\nHidden=true\n"));
}

// Only the first Exec of the group is replaced and any further Exec is removed. Exec[de] counts as
// another key and stays.
TEST(DesktopEntry, SecondExecInGroupIsDropped) {
    EXPECT_EQ(desktop_entry::WithExec("[Desktop Entry]\nType=Application\nName=x\nExec=a\n"
                                      "Exec=b\nExec[de]=c\n",
                                      QStringLiteral("x"), QStringLiteral("/opt/x")),
              QByteArray("[Desktop Entry]\nType=Application\nName=x\nExec=\"/opt/x\"\n"
                         "Exec[de]=c\n"));
}

TEST_F(StartupShortcut, UnwritableFolderIsReported) {
    // A file where the folder should be: no user, root included, can create the entry.
    QFile blocker(Folder());
    // A plain file at the folder's path blocks the folder. The note must name the full entry path
    // before the system's reason.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString line = Create(QStringLiteral("/opt/bc/brindlecove"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("Cannot write the autostart entry ") + Folder() +
                                QStringLiteral("/brindlecove.desktop: ")))
        << line.toStdString();
}

// A full disk under the autostart folder: the entry there is kept whole, not swapped for an empty
// one, and the failure is said in the system's words.
TEST_F(StartupShortcut, AFullDiskKeepsTheEntryAndSaysWhy) {
    // The first entry is written before the folder is filled. The later write must then fail with
    // the system's reason at the end of the line, leave the old bytes in place and leave no other
    // file beside the entry.
    FullFolder full(Folder());
    ASSERT_EQ(Create(QStringLiteral("/opt/old/brindlecove")), QString());
    const QByteArray before = Entry(QStringLiteral("brindlecove.desktop"));
    ASSERT_TRUE(before.contains("/opt/old/brindlecove"));
    full.fill();
    const QString said = Create(QStringLiteral("/opt/new/brindlecove"));
    EXPECT_TRUE(said.startsWith(QStringLiteral("Cannot write the autostart entry ")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(full.reason())) << said.toStdString();
    EXPECT_EQ(Entry(QStringLiteral("brindlecove.desktop")), before);
    EXPECT_EQ(full.entries(), QStringList(QStringLiteral("brindlecove.desktop")));
}

// An absolute XDG config path gives its autostart subfolder. An empty or relative one is ignored
// and the home's .config is used, as the XDG base directory rules ask.
TEST(AutostartFolder, FromEnvironment) {
    using platform::XdgAutostartEntries;
    EXPECT_EQ(XdgAutostartEntries::FolderFor(QStringLiteral("/x/cfg"), QStringLiteral("/home/u")),
              QStringLiteral("/x/cfg/autostart"));
    EXPECT_EQ(XdgAutostartEntries::FolderFor(QString(), QStringLiteral("/home/u")),
              QStringLiteral("/home/u/.config/autostart"));
    EXPECT_EQ(XdgAutostartEntries::FolderFor(QStringLiteral("rel/cfg"), QStringLiteral("/home/u")),
              QStringLiteral("/home/u/.config/autostart"));
}

} // namespace
