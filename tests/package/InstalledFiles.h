#pragma once

#include <vector>

// Every file an install puts under its prefix, and nothing else, with the package it goes in.
struct InstalledFile {
    const char* name;
    const char* path;    // below the prefix (etc/ is /etc in the package)
    const char* package; // brindlecoved, brindlecove or brindlecove-webview
};

inline const std::vector<InstalledFile>& InstalledFiles() {
    static const std::vector<InstalledFile> files {
        {"Service", "bin/brindlecoved", "brindlecoved"},
            {"ServiceUnit", "lib/systemd/system/brindlecoved.service", "brindlecoved"},
            {"KeepaliveUnit", "lib/systemd/system/brindlecove-keepalive.service", "brindlecoved"},
            {"UdevRule", "lib/udev/rules.d/70-brindlecove-watchdog.rules", "brindlecoved"},
            {"ConfigInf", "etc/brindlecove/config.inf", "brindlecoved"},
            {"SettingsIni", "etc/brindlecove/brindlecove.ini", "brindlecoved"},
            {"ServiceManPage", "share/man/man8/brindlecoved.8.gz", "brindlecoved"},
            {"SettingsManPage", "share/man/man5/brindlecove-settings.5.gz", "brindlecoved"},
            {"Readme", "share/doc/brindlecoved/README.md", "brindlecoved"},
            {"ServiceLicence", "share/doc/brindlecoved/copyright", "brindlecoved"},
            {"ServiceChangelog", "share/doc/brindlecoved/changelog.gz", "brindlecoved"},
            {"PrometheusRules", "share/doc/brindlecoved/examples/prometheus/brindlecove-rules.yml",
             "brindlecoved"},
            {"AlertmanagerExample", "share/doc/brindlecoved/examples/prometheus/alertmanager.yml",
             "brindlecoved"},
            {"PrometheusReadme", "share/doc/brindlecoved/examples/prometheus/README.md",
             "brindlecoved"},
            {"Window", "bin/brindlecove", "brindlecove"},
            {"DesktopEntry", "share/applications/example.brindlecove.Brindlecove.desktop",
             "brindlecove"},
            {"ScalableIcon",
             "share/icons/hicolor/scalable/apps/example.brindlecove.Brindlecove.svg",
             "brindlecove"},
            {"Icon48", "share/icons/hicolor/48x48/apps/example.brindlecove.Brindlecove.png",
             "brindlecove"},
            {"Icon256", "share/icons/hicolor/256x256/apps/example.brindlecove.Brindlecove.png",
             "brindlecove"},
            {"Metainfo", "share/metainfo/example.brindlecove.Brindlecove.metainfo.xml",
             "brindlecove"},
            {"WindowManPage", "share/man/man1/brindlecove.1.gz", "brindlecove"},
            {"WindowLicence", "share/doc/brindlecove/copyright", "brindlecove"},
            {"WindowChangelog", "share/doc/brindlecove/changelog.gz", "brindlecove"},
#if BRINDLECOVE_WEBVIEW
            {"WebViewModule", "lib/brindlecove/brindlecove-webview.so", "brindlecove-webview"},
            {"WebViewLicence", "share/doc/brindlecove-webview/copyright", "brindlecove-webview"},
            {"WebViewChangelog", "share/doc/brindlecove-webview/changelog.gz",
             "brindlecove-webview"},
            {"WebViewLintianOverrides", "share/lintian/overrides/brindlecove-webview",
             "brindlecove-webview"},
#endif
    };
    return files;
}
