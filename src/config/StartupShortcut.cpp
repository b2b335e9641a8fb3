#include "config/StartupShortcut.h"

#include "config/DesktopEntry.h"

#include <QFileInfo>

std::optional<event::Note> CreateStartupShortcut(platform::AutostartEntries& entries,
                                                 const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    const QString fileName = name + QStringLiteral(".desktop");
    QByteArray content;
    QString error;
    if (entries.Read(fileName, &content, &error) &&
        entries.Write(fileName, desktop_entry::WithExec(content, name, executablePath), &error))
        return std::nullopt;
    return event::Note{event::LineId::AutostartNotWritten, {entries.PathOf(fileName), error}};
}

bool StartupShortcutStartsProgram(const platform::AutostartEntries& entries,
                                  const QString& executablePath) {
    const QString fileName = QFileInfo(executablePath).fileName() + QStringLiteral(".desktop");
    QByteArray content;
    QString error;
    return entries.Read(fileName, &content, &error) &&
           desktop_entry::StartsProgram(content, executablePath);
}
