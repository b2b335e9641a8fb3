#pragma once

#include <QString>

// What the process environment tells the program, read once by main and passed in.
// Empty text means the variable was not set.
struct Environment {
    // The program's folder (config.inf, RunLog.txt): BRINDLECOVE_HOME, else the executable's.
    QString home;
    // BRINDLECOVE_SERIAL_PORTS: the serial devices to search, separated by ":" or ",".
    QString serialPorts;
    // BRINDLECOVE_SYSFS and BRINDLECOVE_DEVFS: roots in place of /sys and /dev.
    QString sysfsRoot;
    QString devfsRoot;
    // BRINDLECOVE_VENDOR_HOST: the vendor's web server in place of the built-in one.
    QString vendorHost;
    // XDG_CONFIG_HOME: where the autostart entry goes (its default is ~/.config).
    QString xdgConfigHome;
    QString userHome; // HOME
};
