#pragma once

#include "platform/AutostartEntries.h"

#include <QString>

namespace platform {

// The XDG autostart folder: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
class XdgAutostartEntries final : public AutostartEntries {
public:
    explicit XdgAutostartEntries(QString folder);
    bool Read(const QString& fileName, QByteArray* content, QString* error) const override;
    bool Write(const QString& fileName, const QByteArray& content, QString* error) override;
    QString PathOf(const QString& fileName) const override;

    // The folder from the values of XDG_CONFIG_HOME and HOME (an XDG value that is not an
    // absolute path is ignored, as the base directory rules say).
    static QString FolderFor(const QString& xdgConfigHome, const QString& home);

private:
    QString folder_;
};

} // namespace platform
