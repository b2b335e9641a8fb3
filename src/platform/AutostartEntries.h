#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The files that start programs at the user's log-on, one per program, by file name.
class AutostartEntries {
public:
    virtual ~AutostartEntries() = default;
    // The entry's bytes; an empty array and true when there is none. False with a reason when
    // an entry is there but cannot be read.
    virtual bool Read(const QString& fileName, QByteArray* content, QString* error) const = 0;
    // Replaces the entry whole (never half-written). False with a reason.
    virtual bool Write(const QString& fileName, const QByteArray& content, QString* error) = 0;
    // Where the entry lives, for messages.
    virtual QString PathOf(const QString& fileName) const = 0;
};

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
