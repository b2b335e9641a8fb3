#pragma once

#include "config/ExtraSettings.h"
#include "core/RunMode.h"

#include <QString>

#include <cstdint>

// What the process environment tells the program, read once by main and passed in.
// Empty text means the variable was not set.
struct Environment {
    // The program's folder (config.inf, RunLog.txt): BRINDLECOVE_HOME, else the executable's.
    QString home;
    // Where config.inf and RunLog.txt go when they are not in `home` (see FileLocations).
    QString configFile;
    QString runLogFile;
    // --config: config.inf and brindlecove.ini are the administrator's, read and never written.
    bool configReadOnly = false;
    // 1 Chinese, 0 English: --language, else the window Chinese and the service the locale's.
    // brindlecove.ini's Language beats this default (ChosenLanguage).
    std::uint8_t language = 1;
    // The service: no window of its own, and a display that cannot be reached skips the
    // application check instead of failing it.
    bool headless = false;
    // --keepalive (the service): the board is linked and fed, nothing is checked or restarted.
    RunMode mode = RunMode::Watch;
    // BRINDLECOVE_SERIAL_PORTS: the serial devices to search, separated by commas
    // (":" would cut /dev/serial/by-path names apart).
    QString serialPorts;
    // BRINDLECOVE_SYSFS, BRINDLECOVE_DEVFS and BRINDLECOVE_PROCFS: roots in place of /sys, /dev
    // and /proc.
    QString sysfsRoot;
    QString devfsRoot;
    QString procfsRoot;
    // The vendor's web server, host or host:port: BRINDLECOVE_VENDOR_HOST, else the built-in one.
    // Empty (tests): no usage report and no advertisement page.
    QString vendorHost;
    // --no-report, or BRINDLECOVE_VENDOR_HOST set to nothing: no usage report, no vendor page.
    bool noReport = false;
    // --no-autostart: no autostart entry is written (a try-out leaves the session as it was).
    bool noAutostart = false;
    // BRINDLECOVE_NO_WEBVIEW=1: no web view in the window; the usage report and the page
    // request still go out, without a screen.
    bool noWebView = false;
    // The computer's name in the usage report: the host name.
    QString computerName;
    // The running executable, for the autostart entry. Empty (tests): no entry is written.
    QString executablePath;
    // XDG_CONFIG_HOME: where the autostart entry goes (its default is ~/.config).
    QString xdgConfigHome;
    QString userHome; // HOME
    // The brindlecove.ini settings given on the command line; they beat the file.
    ExtraOverrides extraOptions;
};
