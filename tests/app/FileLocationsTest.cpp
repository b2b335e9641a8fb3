/*
 * Checks, one row at a time, where ChooseFileLocations puts the configuration file and the run log
 * for a given set of facts. Each LocationCase pairs the facts built by Facts with the two paths it
 * expects, and the one parameterised test compares both. PrintTo and the name generator turn each
 * row's name into its test name. Read in order, the rows give the precedence: a home option comes
 * first, then a program folder that is writable or already holds the config, then absolute XDG
 * values, then their defaults under the user home.
 */
#include "app/FileLocations.h"

#include <gtest/gtest.h>

namespace {

struct LocationCase {
    const char* name;
    LocationFacts facts;
    const char* configFile;
    const char* runLogFile;
};

// Makes gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

class FileLocationTable : public ::testing::TestWithParam<LocationCase> {};

TEST_P(FileLocationTable, PutsEachFileInItsFolder) {
    const FileLocations files = ChooseFileLocations(GetParam().facts);
    EXPECT_EQ(files.configFile, QString::fromUtf8(GetParam().configFile));
    EXPECT_EQ(files.runLogFile, QString::fromUtf8(GetParam().runLogFile));
}

// The program folder and the user home are fixed here, so rows differ only in the home option, the
// two program-folder flags and the XDG values. An empty text stands for an unset variable.
LocationFacts Facts(const char* home, bool writable, bool present, const char* xdgConfig,
                    const char* xdgState) {
    LocationFacts f;
    f.homeOption = QString::fromUtf8(home);
    f.programFolder = QStringLiteral("/opt/bc");
    f.programFolderWritable = writable;
    f.configInProgramFolder = present;
    f.xdgConfigHome = QString::fromUtf8(xdgConfig);
    f.xdgStateHome = QString::fromUtf8(xdgState);
    f.userHome = QStringLiteral("/home/ann");
    return f;
}

// The empty prefix keeps test names as FileLocationTable/RowName. The row with "cfg" and "./state"
// shows that any XDG value that is not absolute falls back to its default, for the config and the
// state folder alike. The trailing-slash row expects "/x/cfg/" to give no doubled slash in the
// path.
INSTANTIATE_TEST_SUITE_P(
    , FileLocationTable,
    ::testing::Values(
        LocationCase{"HomeGivenBeatsAWritableProgramFolder", Facts("/srv/wd", true, true, "", ""),
                     "/srv/wd/config.inf", "/srv/wd/RunLog.txt"},
        LocationCase{"HomeGivenBeatsTheXdgFolders",
                     Facts("/srv/wd", false, false, "/x/cfg", "/x/state"), "/srv/wd/config.inf",
                     "/srv/wd/RunLog.txt"},
        LocationCase{"WritableProgramFolderIsAPortableCopy", Facts("", true, false, "/x/c", ""),
                     "/opt/bc/config.inf", "/opt/bc/RunLog.txt"},
        LocationCase{"ReadOnlyProgramFolderWithItsConfigStaysPortable",
                     Facts("", false, true, "/x/c", "/x/s"), "/opt/bc/config.inf",
                     "/opt/bc/RunLog.txt"},
        LocationCase{"InstalledCopyUsesTheXdgFolders",
                     Facts("", false, false, "/x/cfg", "/x/state"), "/x/cfg/brindlecove/config.inf",
                     "/x/state/brindlecove/RunLog.txt"},
        LocationCase{"InstalledCopyWithoutXdgVariablesUsesTheirDefaults",
                     Facts("", false, false, "", ""), "/home/ann/.config/brindlecove/config.inf",
                     "/home/ann/.local/state/brindlecove/RunLog.txt"},
        LocationCase{"OnlyTheStateVariableSet", Facts("", false, false, "", "/x/state"),
                     "/home/ann/.config/brindlecove/config.inf", "/x/state/brindlecove/RunLog.txt"},
        LocationCase{"RelativeXdgValuesCountAsUnset", Facts("", false, false, "cfg", "./state"),
                     "/home/ann/.config/brindlecove/config.inf",
                     "/home/ann/.local/state/brindlecove/RunLog.txt"},
        LocationCase{"TrailingSlashInAnXdgValue", Facts("", false, false, "/x/cfg/", ""),
                     "/x/cfg/brindlecove/config.inf",
                     "/home/ann/.local/state/brindlecove/RunLog.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
