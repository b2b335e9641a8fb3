#pragma once

#include <QString>

// What decides where config.inf and RunLog.txt live, gathered by main.
struct LocationFacts {
    QString homeOption;    // --home, else BRINDLECOVE_HOME; empty when neither is given
    QString programFolder; // the executable's folder
    bool programFolderWritable = false;
    bool configInProgramFolder = false;
    QString xdgConfigHome; // XDG_CONFIG_HOME as set (relative values are ignored)
    QString xdgStateHome;  // XDG_STATE_HOME as set
    QString userHome;      // HOME
};

struct FileLocations {
    QString configFile;
    QString runLogFile;
};

// A given home holds both files. Otherwise the program folder does when it already holds
// config.inf or can be written (a portable copy); else config.inf goes to
// $XDG_CONFIG_HOME/brindlecove and RunLog.txt to $XDG_STATE_HOME/brindlecove, whose defaults are
// ~/.config and ~/.local/state.
FileLocations ChooseFileLocations(const LocationFacts& facts);
