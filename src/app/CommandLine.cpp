/*
 * Turns the program's arguments into a CommandLine: whether to run or to exit with output or an
 * error, the folders and device roots given, and the brindlecove.ini settings given as options.
 * Both faces share most options. The window adds --no-webview and the service adds --keepalive,
 * and the help, version and error texts name the program by face. Checks run in a fixed order:
 * parse errors, then stray arguments, then help, then version, then the setting values.
 */
#include "app/CommandLine.h"

#include "app/SettingOptions.h"
#include "core/MonitorState.h"

#include <QCommandLineParser>

namespace {

QString ProgramName(Face face) {
    return face == Face::Window ? QStringLiteral("brindlecove") : QStringLiteral("brindlecoved");
}

} // namespace

QString VersionLine(Face face) {
    // The version always shows three decimals: 1.2 prints as "brindlecove 1.200".
    return ProgramName(face) + QLatin1Char(' ') + QString::number(kProgramVersion, 'f', 3);
}

CommandLine ParseCommandLine(Face face, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        face == Face::Window
            ? QStringLiteral("Feeds the USB watchdog board and watches this PC, in a window.")
            : QStringLiteral("Feeds the USB watchdog board and watches this PC, without a "
                             "display (a systemd service)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption home(
        QStringLiteral("home"),
        QStringLiteral("Folder of config.inf and RunLog.txt (BRINDLECOVE_HOME)."),
        QStringLiteral("DIR"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Read config.inf and brindlecove.ini from DIR and never write there; the "
                       "run log and the history stay in the home folder."),
        QStringLiteral("DIR"));
    const QCommandLineOption serialPorts(
        QStringLiteral("serial-ports"),
        QStringLiteral("Serial devices to search, separated by commas (BRINDLECOVE_SERIAL_PORTS)."),
        QStringLiteral("LIST"));
    // The environment variable appears only in the help text; this parser reads no environment.
    const auto root = [](const char* name, const char* replaced, const char* variable) {
        return QCommandLineOption(QString::fromLatin1(name),
                                  QStringLiteral("Root in place of %1 (%2).")
                                      .arg(QLatin1String(replaced), QLatin1String(variable)),
                                  QStringLiteral("DIR"));
    };
    const QCommandLineOption sysfs = root("sysfs", "/sys", "BRINDLECOVE_SYSFS");
    const QCommandLineOption devfs = root("devfs", "/dev", "BRINDLECOVE_DEVFS");
    const QCommandLineOption procfs = root("procfs", "/proc", "BRINDLECOVE_PROCFS");
    const QCommandLineOption checkConfig(
        QStringLiteral("check-config"),
        QStringLiteral("Check the files named after the options (config.inf or brindlecove.ini, "
                       "told by name or content), else the program's own (the service's: those "
                       "of /etc/brindlecove when it holds them); say how they are understood, "
                       "each finding also on standard error, and exit 0 when all are sound, 1 "
                       "otherwise. Writes nothing."));
    const QCommandLineOption noWebView(
        QStringLiteral("no-webview"),
        QStringLiteral("No web view in the window (BRINDLECOVE_NO_WEBVIEW=1)."));
    const QCommandLineOption keepalive(
        QStringLiteral("keepalive"),
        QStringLiteral("Link and feed the board only: no check runs and no restart is sent "
                       "(maintenance)."));
    const QCommandLineOption history(
        QStringLiteral("history"),
        QStringLiteral("Print the reset history (starts, resets, ends) as a table and exit."));
    // --no-webview and --keepalive are left out here and added per face below, so the other face
    // rejects them as unknown options with exit code 2.
    parser.addOptions(
        {help, version, home, config, serialPorts, sysfs, devfs, procfs, checkConfig, history});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("With --check-config: a file to check."),
                                 QStringLiteral("[FILE...]"));
    // The settings of brindlecove.ini, each an option that beats the file.
    const SettingOptionSet settingOptions(RowsOf(SettingFile::BrindlecoveIni));
    settingOptions.addTo(parser);
    if (face == Face::Window)
        parser.addOption(noWebView);
    else
        parser.addOption(keepalive);

    CommandLine result;
    // Every failure exits with code 2. MESSAGE on the service becomes "brindlecoved: MESSAGE", a
    // line "Try 'brindlecoved --help'." and a final newline.
    const auto fail = [&result, face](const QString& message) {
        result.action = CommandLine::Action::Exit;
        result.exitCode = 2;
        result.error = ProgramName(face) + QStringLiteral(": ") + message +
                       QStringLiteral("\nTry '") + ProgramName(face) +
                       QStringLiteral(" --help'.\n");
        return result;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Files are taken only with --check-config. This check comes before help, so "--help extra"
    // fails instead of printing help.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(checkConfig))
        return fail(QStringLiteral("Unexpected argument '") + parser.positionalArguments().first() +
                    QLatin1Char('\''));
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Exit;
        // The usage line names the program as installed, not by the path it was started with.
        QString text = parser.helpText();
        // The whole first line, up to its newline, is swapped for the fixed usage text.
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        text.replace(0, lineEnd,
                     QStringLiteral("Usage: ") + ProgramName(face) + QStringLiteral(" [options]"));
        result.output = text;
        return result;
    }
    // Help is checked first, so with both help and version set, help wins.
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Exit;
        result.output = VersionLine(face) + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(home))
        result.home = parser.value(home);
    if (parser.isSet(config))
        result.config = parser.value(config);
    if (parser.isSet(serialPorts))
        result.serialPorts = parser.value(serialPorts);
    if (parser.isSet(sysfs))
        result.sysfsRoot = parser.value(sysfs);
    if (parser.isSet(devfs))
        result.devfsRoot = parser.value(devfs);
    if (parser.isSet(procfs))
        result.procfsRoot = parser.value(procfs);
    // Each face's own switch is also tested against the face, so it is false for the other face.
    result.noWebView = face == Face::Window && parser.isSet(noWebView);
    result.checkConfig = parser.isSet(checkConfig);
    // checkFiles stays empty unless --check-config is given.
    if (result.checkConfig)
        result.checkFiles = parser.positionalArguments();
    result.keepalive = face == Face::Service && parser.isSet(keepalive);
    result.history = parser.isSet(history);
    SettingOptions given;
    QString error;
    // A setting value that fails to read ends the parse with that error and exit code 2.
    if (!settingOptions.read(parser, &given, &error))
        return fail(error);
    // Each given setting is stored under its ExtraSettingId, keyed by the option's key cast to
    // that id.
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        result.extra.insert(static_cast<ExtraSettingId>(it.key()), it.value());
    // The packaging's switches also reach what is decided before brindlecove.ini is read.
    result.noAutostart = result.extra.contains(ExtraSettingId::NoAutostart);
    result.noReport = result.extra.contains(ExtraSettingId::NoReport);
    if (const auto language = result.extra.constFind(ExtraSettingId::Language);
        language != result.extra.cend()) {
        // A value that does not parse, or parses below zero, such as -1, leaves language as it
        // was.
        const std::optional<int> chosen =
            ParseExtraValue(ExtraKey(ExtraSettingId::Language), *language);
        if (chosen && *chosen >= 0)
            result.language = static_cast<std::uint8_t>(*chosen);
    }
    return result;
}
