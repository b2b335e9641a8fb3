#pragma once

#include "config/ExtraSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The two programs built on the client.
enum class Face { Window, Service };

// What the command line asks for. Unset options stay empty so that main can fall back on the
// environment variable of the same meaning.
struct CommandLine {
    enum class Action { Run, Exit };
    Action action = Action::Run;
    int exitCode = 0;
    QString output; // for standard output (help, version)
    QString error;  // for standard error (a wrong option)

    std::optional<QString> home;
    // --config DIR: config.inf and brindlecove.ini are read from DIR and never written.
    std::optional<QString> config;
    std::optional<QString> serialPorts;
    std::optional<QString> sysfsRoot;
    std::optional<QString> devfsRoot;
    std::optional<QString> procfsRoot;
    bool noWebView = false;
    bool noAutostart = false;
    bool noReport = false;
    std::optional<std::uint8_t> language; // 1 Chinese, 0 English: --language
    bool checkConfig = false;
    // --check-config FILE...: the files to check, config.inf or brindlecove.ini each; none: the
    // program's own.
    QStringList checkFiles;
    // --keepalive (the service): link and feed only.
    bool keepalive = false;
    // --history: print the reset history and exit.
    bool history = false;
    // The brindlecove.ini settings given as options, as typed; they beat the file.
    ExtraOverrides extra;
};

// `arguments` includes the program name first, as QCoreApplication::arguments() gives them.
CommandLine ParseCommandLine(Face face, const QStringList& arguments);

// The one line --version prints, e.g. "brindlecoved 4.036".
QString VersionLine(Face face);
