#pragma once

#include <vector>

// Every file an install puts under its prefix, and nothing else.
struct InstalledFile {
    const char* name;
    const char* path; // below the prefix
};

inline const std::vector<InstalledFile>& InstalledFiles() {
    static const std::vector<InstalledFile> files{
        {"Window", "bin/brindlecove"},
        {"Service", "bin/brindlecoved"},
#if BRINDLECOVE_WEBVIEW
        {"WebViewModule", "lib/brindlecove/brindlecove-webview.so"},
#endif
        {"DesktopEntry", "share/applications/example.brindlecove.Brindlecove.desktop"},
        {"ScalableIcon", "share/icons/hicolor/scalable/apps/example.brindlecove.Brindlecove.svg"},
        {"Icon48", "share/icons/hicolor/48x48/apps/example.brindlecove.Brindlecove.png"},
        {"Icon256", "share/icons/hicolor/256x256/apps/example.brindlecove.Brindlecove.png"},
        {"Metainfo", "share/metainfo/example.brindlecove.Brindlecove.metainfo.xml"},
        {"UdevRule", "lib/udev/rules.d/70-brindlecove-watchdog.rules"},
        {"SystemdUnit", "lib/systemd/system/brindlecoved.service"},
        {"WindowManPage", "share/man/man1/brindlecove.1.gz"},
        {"ServiceManPage", "share/man/man8/brindlecoved.8.gz"},
        {"Readme", "share/doc/brindlecove/README.md"},
        {"Licence", "share/doc/brindlecove/copyright"},
        {"Changelog", "share/doc/brindlecove/changelog.gz"},
    };
    return files;
}
