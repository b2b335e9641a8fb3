#include "app/ProgramEnvironment.h"

#include "app/FileLocations.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString OptionOr(const std::optional<QString>& option, const VariableLookup& variable,
                 const char* name) {
    return option ? *option : variable(name);
}

} // namespace

QString EnvironmentVariable(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return {};
    const QString value = qEnvironmentVariable(name);
    return value.isNull() ? QStringLiteral("") : value;
}

std::uint8_t LocaleLanguage(const VariableLookup& variable) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = variable(name);
        if (!value.isEmpty())
            return value.startsWith(QLatin1String("zh")) ? 1 : 0;
    }
    return 0;
}

Environment MakeEnvironment(Face face, const CommandLine& commandLine,
                            const VariableLookup& variable, const ProgramFacts& program) {
    Environment env;
    LocationFacts facts;
    facts.homeOption = OptionOr(commandLine.home, variable, "BRINDLECOVE_HOME");
    facts.programFolder = program.folder;
    // The system's program folders are never a portable copy, though root may write into them.
    const bool systemFolder = QStringList{QStringLiteral("/usr/bin"),
                                          QStringLiteral("/usr/local/bin"), QStringLiteral("/bin")}
                                  .contains(QDir::cleanPath(program.folder));
    facts.programFolderWritable = !systemFolder && QFileInfo(program.folder).isWritable();
    facts.configInProgramFolder =
        QFileInfo::exists(QDir(program.folder).filePath(QStringLiteral("config.inf")));
    facts.xdgConfigHome = variable("XDG_CONFIG_HOME");
    facts.xdgStateHome = variable("XDG_STATE_HOME");
    facts.userHome = variable("HOME");
    const FileLocations files = ChooseFileLocations(facts);
    env.configFile = files.configFile;
    env.runLogFile = files.runLogFile;
    env.home = QFileInfo(files.configFile).absolutePath();
    std::optional<QString> settingsFolder = commandLine.config;
    const QDir service(program.serviceSettingsFolder);
    if (!settingsFolder && commandLine.checkConfig && face == Face::Service &&
        facts.homeOption.isEmpty() && !program.serviceSettingsFolder.isEmpty() &&
        (service.exists(QStringLiteral("config.inf")) ||
         service.exists(QString::fromLatin1(kExtraSettingsFileName))))
        settingsFolder = program.serviceSettingsFolder;
    if (settingsFolder) {
        // The settings are read from the administrator's folder; the state stays at home.
        env.configFile = QDir(*settingsFolder).filePath(QStringLiteral("config.inf"));
        env.configReadOnly = true;
        env.home = QFileInfo(files.runLogFile).absolutePath();
    }
    // Only the XDG folders are made here, and not for a check; a home that was given must
    // already exist, and a settings folder given is never written.
    if (facts.homeOption.isEmpty() && !commandLine.checkConfig) {
        for (const QString& file :
             {env.configReadOnly ? QString() : files.configFile, files.runLogFile})
            if (!file.isEmpty())
                QDir().mkpath(QFileInfo(file).absolutePath());
    }

    env.serialPorts = OptionOr(commandLine.serialPorts, variable, "BRINDLECOVE_SERIAL_PORTS");
    env.sysfsRoot = OptionOr(commandLine.sysfsRoot, variable, "BRINDLECOVE_SYSFS");
    env.devfsRoot = OptionOr(commandLine.devfsRoot, variable, "BRINDLECOVE_DEVFS");
    env.procfsRoot = OptionOr(commandLine.procfsRoot, variable, "BRINDLECOVE_PROCFS");
    // Set to nothing switches the report off; not set at all means the built-in host.
    env.vendorHost = variable("BRINDLECOVE_VENDOR_HOST");
    env.noReport = commandLine.noReport || (!env.vendorHost.isNull() && env.vendorHost.isEmpty());
    if (env.noReport)
        env.vendorHost.clear();
    else if (env.vendorHost.isEmpty())
        env.vendorHost = QStringLiteral(BRINDLECOVE_VENDOR_HOST);
    env.noAutostart = commandLine.noAutostart;
    env.noWebView = face == Face::Service || commandLine.noWebView ||
                    variable("BRINDLECOVE_NO_WEBVIEW") == QLatin1String("1");
    env.language = commandLine.language.value_or(face == Face::Service ? LocaleLanguage(variable)
                                                                       : std::uint8_t{1});
    env.headless = face == Face::Service;
    env.mode = commandLine.keepalive ? RunMode::Keepalive : RunMode::Watch;
    env.computerName = program.computerName;
    // systemd starts the service; only the window writes an autostart entry.
    if (face == Face::Window)
        env.executablePath = program.executablePath;
    env.xdgConfigHome = facts.xdgConfigHome;
    env.userHome = facts.userHome;
    env.extraOptions = commandLine.extra;
    return env;
}
